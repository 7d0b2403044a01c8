#!/bin/sh
# Installs the Debian packages a task needs, only those that are missing.
#   install-deps.sh run    building and running weeg and weegcln
#   install-deps.sh test   the above and what the tests and benchmarks use
#   install-deps.sh web    the above and the browser build and its tests
#   install-deps.sh deb    the above and what building the Debian package uses
set -e
run="g++ cmake make pkg-config libncurses-dev libsdl2-dev libpng-dev unifont"
test="python3 libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev xvfb xauth xdotool imagemagick dpkg-dev man-db desktop-file-utils"
web="emscripten nodejs npm chromium"
deb="dpkg-dev fakeroot lintian man-db desktop-file-utils imagemagick"
case "${1:-run}" in
  run) packages="$run" ;;
  test) packages="$run $test" ;;
  web) packages="$run $test $web" ;;
  deb) packages="$run $deb" ;;
  *) echo "usage: $0 run|test|web|deb" >&2; exit 2 ;;
esac
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" && continue
  # Some Node.js builds (e.g. NodeSource's) bring npm themselves and refuse
  # Debian's npm package beside them.
  [ "$p" = npm ] && command -v npm >/dev/null 2>&1 && continue
  missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
