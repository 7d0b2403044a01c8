#!/bin/sh
# setup.sh on a machine like a minimal Debian: no make, no sudo, not root.
# Fake dpkg-query, apt-get, id and su stand in for the system's; the check
# is that make gets installed through su and then runs the target.
#   setup_test.sh SOURCE_DIR
set -eu
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bin=$scratch/bin
mkdir -p "$bin"
for tool in sh dirname grep cat chmod; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
cat >"$bin/id" <<'FAKE'
#!/bin/sh
echo 1000
FAKE
# Nothing is installed but what apt-get puts here.
cat >"$bin/dpkg-query" <<'FAKE'
#!/bin/sh
exit 1
FAKE
cat >"$bin/apt-get" <<FAKE
#!/bin/sh
echo "apt-get \$*" >>"$scratch/log"
printf '#!/bin/sh\necho "make \$*" >>"$scratch/log"\n' >"$bin/make"
chmod +x "$bin/make"
FAKE
cat >"$bin/su" <<FAKE
#!/bin/sh
echo "su \$1 \$2" >>"$scratch/log"
shift 2
sh -c "\$1"
FAKE
chmod +x "$bin"/id "$bin"/dpkg-query "$bin"/apt-get "$bin"/su
mkdir -p "$scratch/tree"
cp -R "$source/setup.sh" "$source/scripts" "$scratch/tree/"
PATH=$bin sh "$scratch/tree/setup.sh" test JOBS=2 >"$scratch/out" 2>&1 || { cat "$scratch/out"; echo "FAIL: setup.sh failed"; exit 1; }
fail() {
  echo "FAIL: $*"
  cat "$scratch/log"
  exit 1
}
grep -q '^su root -c$' "$scratch/log" || fail "no su without sudo"
grep -q '^apt-get update$' "$scratch/log" || fail "no apt-get update"
grep -q '^apt-get install -y --no-install-recommends .*\bmake\b' "$scratch/log" || fail "make was not installed"
[ "$(tail -1 "$scratch/log")" = "make test JOBS=2" ] || fail "make did not get the target"
echo "ok: setup"
