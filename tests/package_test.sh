#!/usr/bin/env bash
# Installing and packaging, checked on the programs of this build tree:
#   package_test.sh install|deb|man|desktop BUILD_DIR SOURCE_DIR
# Exit status 77 means the check's tool is not on this machine (skipped).
set -euo pipefail

mode=$1
build=$(cd "$2" && pwd)
source=$(cd "$3" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
skip() {
  echo "SKIP: $*"
  exit 77
}

# The package's version is the project's; the programs say their own.
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || fail "no package version in CPackConfig.cmake"

# The icon sizes the source tree holds (share/icons/<size>/weeg.png).
icon_sizes() {
  local icon
  for icon in "$source"/share/icons/*/weeg.png; do
    [ -e "$icon" ] && basename "$(dirname "$icon")"
  done
  return 0
}

# Runs the installed programs from a scratch folder: the version, a
# headless run to the main menu (its keys run out there: 75), one that ends
# with 9, and weegcln making a fresh score list.
run_installed() {
  local bin=$1 run=$scratch/run status
  mkdir -p "$run"
  for program in weeg weegcln; do
    [ "$("$bin/$program" --version)" = "$("$build/$program" --version)" ] || fail "the installed $program --version"
    "$bin/$program" --version | grep -q "^$program [0-9]" || fail "$program --version says no version"
  done
  status=0
  (cd "$run" && "$bin/weeg" --headless --keys '{Enter}{Enter}' --screen menu.txt 2>/dev/null) || status=$?
  [ "$status" -eq 75 ] || fail "headless run to the main menu ended with $status, not 75"
  grep -q 'Kies een mogelijkheid.' "$run/menu.txt" || fail "the headless run did not reach the main menu"
  (cd "$run" && "$bin/weeg" --headless --keys '{Enter}{Enter}9') || fail "choosing 9 at the main menu ended with $?"
  (cd "$run" && "$bin/weegcln" --headless --keys 'j ') || fail "weegcln ended with $?"
  [ "$(stat -c %s "$run/WEEGFILE.DAT")" -eq 3120 ] || fail "weegcln did not write twelve records"
}

# The class server is built where its libraries are; its page is make web's,
# installed with it when it is there (WEEG_WEB_DIR of this build tree).
klas=false
[ -x "$build/weegklas" ] && klas=true
web_dir=$(sed -n 's/^WEEG_WEB_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")
has_page=false
[ -f "$web_dir/index.html" ] && has_page=true
# The page's files as installed (weeg-usb.js, for a copy on disk, stays out).
page_files() {
  $has_page || return 0
  (cd "$web_dir" && find . -type f ! -name weeg-usb.js | sed "s|^\./|$1/|")
}

# The installed weegklas: its version, and serve on a free port with a fresh
# store, started from the installed tree, which must serve the installed
# page (or say where it looked). SIGTERM ends it with 0.
run_installed_klas() {
  local bin=$1 share=$2 out=$scratch/klas.out err=$scratch/klas.err pid address status reply
  [ "$("$bin/weegklas" --version)" = "$("$build/weegklas" --version)" ] || fail "the installed weegklas --version"
  "$bin/weegklas" --version | grep -q '^weegklas [0-9]' || fail "weegklas --version says no version"
  (cd "$scratch" && exec "$bin/weegklas" serve --listen 127.0.0.1:0 --data "$scratch/klasdata" >"$out" 2>"$err") &
  pid=$!
  until grep -q '^weegklas: listening on ' "$out"; do
    kill -0 "$pid" 2>/dev/null || { cat "$err" >&2; fail "weegklas serve ended before it listened"; }
    sleep 0.05
  done
  address=$(sed -n 's|^weegklas: listening on http://||p' "$out")
  [ -f "$scratch/klasdata/weegklas.db" ] || fail "no store in --data"
  if $has_page; then
    exec 3<>"/dev/tcp/${address%:*}/${address##*:}"
    printf 'GET / HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n' "$address" >&3
    reply=$(cat <&3)
    exec 3<&-
    grep -q '^HTTP/1.1 200' <<<"$reply" || fail "GET / from the installed weegklas: $(head -1 <<<"$reply")"
    grep -qF '<title>WEEG: vergelijkingen oplossen</title>' <<<"$reply" || fail "the installed weegklas did not serve the page"
    [ ! -s "$err" ] || fail "weegklas serve said: $(cat "$err")"
  else
    grep -qF "no page in $share/weeg/web " "$err" || fail "without a page weegklas said: $(cat "$err")"
  fi
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "weegklas serve ended with $status after SIGTERM"
}

# The package's service: its unit passes systemd-analyze verify (with the
# package's program in place, the machine's own units beside it), and the
# server starts as the unit starts it: its command line with the packaged
# settings (the store and the port moved into the scratch folder), as a user
# of its own without new privileges, in its state folder. The admin's
# commands then find that store through the same settings, as root too,
# leaving nothing of root's in it; without a store they make none.
check_service() {
  local root=$1 unit=$1/lib/systemd/system/weegklas.service conf=$1/etc/weegklas/weegklas.conf
  local control=$scratch/control state=$scratch/state/weegklas out=$scratch/service.out err=$scratch/service.err
  local exec_start pid address reply status user=() found
  for line in User=weegklas StateDirectory=weegklas ProtectSystem=strict NoNewPrivileges=yes \
    'ExecStart=/usr/bin/weegklas serve --config /etc/weegklas/weegklas.conf'; do
    grep -qxF "$line" "$unit" || fail "the unit lacks $line"
  done
  grep -qx 'data = /var/lib/weegklas' "$conf" || fail "the settings do not keep the store in /var/lib/weegklas"
  dpkg-deb -e "$2" "$control"
  grep -qx /etc/weegklas/weegklas.conf "$control/conffiles" || fail "the settings are not a conffile"
  for script in postinst prerm postrm; do sh -n "$control/$script" || fail "$script is not sh"; done
  grep -q 'adduser --system --group .* weegklas' "$control/postinst" || fail "postinst makes no user"
  grep -q 'action=restart' "$control/postinst" || fail "postinst does not restart on an upgrade"
  if command -v systemd-analyze >/dev/null; then
    mkdir -p "$scratch/sd/usr/bin" "$scratch/sd/lib/systemd"
    cp -a /lib/systemd/system "$scratch/sd/lib/systemd/"
    cp "$unit" "$scratch/sd/lib/systemd/system/"
    cp "$root/usr/bin/weegklas" "$scratch/sd/usr/bin/"
    systemd-analyze verify --man=no --root="$scratch/sd" /lib/systemd/system/weegklas.service >"$scratch/verify" 2>&1 ||
      fail "systemd-analyze verify: $(cat "$scratch/verify")"
    [ ! -s "$scratch/verify" ] || fail "systemd-analyze verify: $(cat "$scratch/verify")"
  else
    echo "note: systemd-analyze is not installed, the unit is not verified"
  fi

  exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
  exec_start=${exec_start//\/usr\/bin\//$root/usr/bin/}
  exec_start=${exec_start//\/etc\/weegklas\/weegklas.conf/$scratch/weegklas.conf}
  sed -e "s|^data = /var/lib/weegklas|data = $state|" -e 's|^listen = .*|listen = 127.0.0.1:0|' \
    -e "s|^# *web = .*||" "$conf" >"$scratch/weegklas.conf"
  echo "web = $root/usr/share/weeg/web" >>"$scratch/weegklas.conf"
  mkdir -p "$state"
  chmod 755 "$scratch" "$scratch/state"
  if [ "$(id -u)" -eq 0 ]; then
    # StateDirectory= makes the folder the user's; User= and NoNewPrivileges=.
    chown nobody:nogroup "$state"
    user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --no-new-privs)
  fi
  chmod 700 "$state"
  chmod 644 "$scratch/weegklas.conf"
  # shellcheck disable=SC2086
  (cd "$state" && umask 0077 && exec "${user[@]}" $exec_start >"$out" 2>"$err") &
  pid=$!
  until grep -q '^weegklas: listening on ' "$out"; do
    kill -0 "$pid" 2>/dev/null || fail "the service ended before it listened: $(cat "$err")"
    sleep 0.05
  done
  address=$(sed -n 's|^weegklas: listening on http://||p' "$out")
  [ -f "$state/weegklas.db" ] || fail "the service made no store in its state folder"
  if $has_page; then
    exec 3<>"/dev/tcp/${address%:*}/${address##*:}"
    printf 'GET / HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n' "$address" >&3
    reply=$(cat <&3)
    exec 3<&-
    grep -q '^HTTP/1.1 200' <<<"$reply" || fail "GET / from the service: $(head -1 <<<"$reply")"
  fi
  # The admin, as root where the test is, in another folder, through the settings.
  (cd "$scratch" && echo 'a long password' | "$root/usr/bin/weegklas" teacher add Beheer --admin --config "$scratch/weegklas.conf") ||
    fail "teacher add through the service's settings"
  if [ "$(id -u)" -eq 0 ]; then
    found=$(find "$state" ! -user nobody)
    [ -z "$found" ] || fail "root's files in the store: $found"
  fi
  [ "$(stat -c %a "$state/weegklas.db")" = 600 ] || fail "the store is not the service's alone: $(stat -c %a "$state/weegklas.db")"
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "the service ended with $status after SIGTERM: $(cat "$err")"
  # No store where the settings point, and none in a folder without them.
  sed "s|^data = .*|data = $scratch/nothing|" "$scratch/weegklas.conf" >"$scratch/empty.conf"
  status=0
  (cd "$scratch" && "$root/usr/bin/weegklas" sessions 2A --config "$scratch/empty.conf" 2>"$scratch/looked") || status=$?
  [ "$status" -eq 1 ] || fail "sessions without a store ended with $status"
  grep -qF "there is no store in $scratch/nothing/weegklas.db (as $scratch/empty.conf says)" "$scratch/looked" ||
    fail "sessions without a store said: $(cat "$scratch/looked")"
  mkdir -p "$scratch/elsewhere"
  status=0
  (cd "$scratch/elsewhere" && "$root/usr/bin/weegklas" sessions 2A 2>"$scratch/looked") || status=$?
  [ "$status" -eq 1 ] || fail "sessions in a folder without a store ended with $status"
  grep -qF "there is no store in $scratch/elsewhere/klasdata/weegklas.db" "$scratch/looked" ||
    fail "sessions in a folder without a store said: $(cat "$scratch/looked")"
  status=0
  (cd "$scratch/elsewhere" && "$root/usr/bin/weegklas" restore "$state/weegklas.db" 2>"$scratch/looked") || status=$?
  [ "$status" -eq 1 ] && grep -qF 'give --data DIR to restore into a new one' "$scratch/looked" ||
    fail "restore without a store ended with $status: $(cat "$scratch/looked")"
  [ ! -e "$scratch/nothing" ] && [ ! -e "$scratch/elsewhere/klasdata" ] || fail "a command other than serve made a store"
}

# Every file under a root, relative to it, sorted.
files_under() {
  (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
}

# A PNG's width x height, from its header chunk.
png_size() {
  local hex
  hex=$(od -An -tx1 -j16 -N8 "$1" | tr -d ' \n')
  echo "$((16#${hex:0:8}))x$((16#${hex:8:8}))"
}

# gzip -n leaves the name and the time out of the header (bytes 4-7 zero).
check_gzip() {
  gzip -t "$1" || fail "$1 is not gzip"
  [ "$(od -An -tx1 -j4 -N4 "$1" | tr -d ' \n')" = "00000000" ] || fail "$1 carries a time stamp"
}

case "$mode" in
install)
  # make install: cmake --install with a prefix and DESTDIR.
  root=$scratch/root
  DESTDIR=$root cmake --install "$build" --prefix /usr/local >/dev/null
  {
    echo usr/local/bin/weeg
    echo usr/local/bin/weegcln
    echo usr/local/share/applications/weeg.desktop
    echo usr/local/share/applications/weegcln.desktop
    echo usr/local/share/doc/weeg/copyright
    for size in $(icon_sizes); do echo "usr/local/share/icons/hicolor/$size/apps/weeg.png"; done
    echo usr/local/share/man/man6/weeg.6.gz
    echo usr/local/share/man/man6/weegcln.6.gz
    if $klas; then
      echo usr/local/bin/weegklas
      echo usr/local/share/doc/weegklas/copyright
      echo usr/local/share/man/man8/weegklas.8.gz
      page_files usr/local/share/weeg/web
    fi
  } | LC_ALL=C sort >"$scratch/expected"
  files_under "$root" >"$scratch/installed"
  diff -u "$scratch/expected" "$scratch/installed" || fail "make install put other files in place"
  [ -n "$(icon_sizes)" ] || fail "no icon in share/icons"
  for size in $(icon_sizes); do
    [ "$(png_size "$source/share/icons/$size/weeg.png")" = "$size" ] || fail "the $size icon is not $size"
  done
  check_gzip "$root/usr/local/share/man/man6/weeg.6.gz"
  run_installed "$root/usr/local/bin"
  if $klas; then
    check_gzip "$root/usr/local/share/man/man8/weegklas.8.gz"
    run_installed_klas "$root/usr/local/bin" "$root/usr/local/share"
  else
    echo "note: weegklas is not built here, so not installed"
  fi

  # make uninstall removes exactly what was installed, under the DESTDIR of
  # that install even when none is given now; a file of someone else's in
  # the same folders stays. Another DESTDIR is refused, with nothing removed.
  echo "not ours" >"$root/usr/local/bin/other"
  uninstall=(cmake -DMANIFEST="$build/install_manifest.txt" -P "$source/cmake/uninstall.cmake")
  if DESTDIR=$scratch/elsewhere "${uninstall[@]}" >/dev/null 2>&1; then fail "uninstall took another DESTDIR"; fi
  [ "$(files_under "$root" | wc -l)" -eq "$(($(wc -l <"$scratch/expected") + 1))" ] || fail "a refused uninstall removed files"
  "${uninstall[@]}" >/dev/null
  [ "$(files_under "$root")" = "usr/local/bin/other" ] || fail "uninstall left or took: $(files_under "$root")"
  [ ! -e "$build/install_manifest.txt" ] || fail "the manifest outlived the uninstall"
  # A second uninstall finds nothing to do and is no error.
  "${uninstall[@]}" >/dev/null
  ;;

deb)
  # The package of this build tree, as make deb makes it from a release build.
  command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed"
  options=()
  if ! command -v dpkg-shlibdeps >/dev/null; then
    echo "note: dpkg-shlibdeps (dpkg-dev) missing, Depends not checked"
    options=(-D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF)
  fi
  (cd "$build" && cpack -G DEB --config CPackConfig.cmake -B "$scratch/out" "${options[@]}" >"$scratch/cpack.log") ||
    { cat "$scratch/cpack.log"; fail "cpack failed"; }
  deb=$scratch/out/weeg_${version}-1_$(dpkg --print-architecture).deb
  [ -f "$deb" ] || fail "no $(basename "$deb") made: $(ls "$scratch/out")"
  klasdeb=$scratch/out/weegklas_${version}-1_$(dpkg --print-architecture).deb
  if $klas; then
    [ -f "$klasdeb" ] || fail "no $(basename "$klasdeb") made: $(ls "$scratch/out")"
  fi
  [ "$(find "$scratch/out" -maxdepth 1 -name '*.deb' | wc -l)" -eq "$($klas && echo 2 || echo 1)" ] ||
    fail "other packages made: $(ls "$scratch/out")"

  [ "$(dpkg-deb -f "$deb" Package)" = weeg ] || fail "package name"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "version $(dpkg-deb -f "$deb" Version)"
  [ "$(dpkg-deb -f "$deb" Section)" = education ] || fail "section"
  dpkg-deb -f "$deb" Recommends | grep -qw 'libsdl2-2.0-0' || fail "SDL2 is not recommended"
  if [ ${#options[@]} -eq 0 ]; then
    depends=$(dpkg-deb -f "$deb" Depends)
    for lib in libc6 libstdc++6 libncursesw6 libxlsxwriter4; do
      grep -qw "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
    done
    # The server's libraries are weegklas's alone.
    for lib in libsqlite3-0 libpq5 libsodium23 libqrencode4 libssl3 'libboost[a-z-]*'; do
      if grep -qE "(^|[ ,])$lib( |,|$)" <<<"$depends"; then fail "weeg depends on $lib: $depends"; fi
    done
  fi
  dpkg-deb -f "$deb" Description | sed -n 1p | grep -q 'equations in x' || fail "description"

  # Owned by root, nothing writable but by its owner.
  dpkg-deb -c "$deb" >"$scratch/contents"
  if awk '$2 != "root/root" || substr($1, 6, 1) == "w" || substr($1, 9, 1) == "w"' "$scratch/contents" | grep .; then
    fail "entries above are not root's or are writable by others"
  fi

  root=$scratch/root
  dpkg -x "$deb" "$root"
  {
    echo usr/bin/weeg
    echo usr/bin/weegcln
    echo usr/share/applications/weeg.desktop
    echo usr/share/applications/weegcln.desktop
    echo usr/share/doc/weeg/changelog.Debian.gz
    echo usr/share/doc/weeg/copyright
    for size in $(icon_sizes); do echo "usr/share/icons/hicolor/$size/apps/weeg.png"; done
    echo usr/share/man/man6/weeg.6.gz
    echo usr/share/man/man6/weegcln.6.gz
  } | LC_ALL=C sort >"$scratch/expected"
  files_under "$root" >"$scratch/packed"
  diff -u "$scratch/expected" "$scratch/packed" || fail "the package holds other files"
  for page in weeg.6.gz weegcln.6.gz; do check_gzip "$root/usr/share/man/man6/$page"; done
  check_gzip "$root/usr/share/doc/weeg/changelog.Debian.gz"
  zcat "$root/usr/share/doc/weeg/changelog.Debian.gz" | head -1 | grep -qF "weeg ($version-1)" ||
    fail "the changelog's first entry is not $version-1"
  grep -q 'common-licenses/GPL-3' "$root/usr/share/doc/weeg/copyright" || fail "copyright names no licence"
  for program in weeg weegcln; do
    if readelf -S "$root/usr/bin/$program" | grep -qE '\.symtab|\.debug_'; then fail "$program is not stripped"; fi
  done
  run_installed "$root/usr/bin"
  $klas || { echo "note: weegklas is not built here, so not packaged"; echo "ok: $mode"; exit 0; }

  # The second package: the server, its man page and its page.
  [ "$(dpkg-deb -f "$klasdeb" Package)" = weegklas ] || fail "weegklas package name"
  [ "$(dpkg-deb -f "$klasdeb" Version)" = "$version-1" ] || fail "weegklas version $(dpkg-deb -f "$klasdeb" Version)"
  [ "$(dpkg-deb -f "$klasdeb" Source)" = weeg ] || fail "weegklas is not of the source weeg"
  [ -z "$(dpkg-deb -f "$klasdeb" Recommends)" ] || fail "weegklas recommends $(dpkg-deb -f "$klasdeb" Recommends)"
  dpkg-deb -f "$klasdeb" Description | sed -n 1p | grep -q 'class server' || fail "weegklas description"
  if [ ${#options[@]} -eq 0 ]; then
    depends=$(dpkg-deb -f "$klasdeb" Depends)
    for lib in libc6 libstdc++6 libsqlite3-0 libpq5 libsodium23 libqrencode4 libssl3; do
      grep -qw "$lib" <<<"$depends" || fail "weegklas Depends lacks $lib: $depends"
    done
  fi
  dpkg-deb -c "$klasdeb" >"$scratch/contents"
  if awk '$2 != "root/root" || substr($1, 6, 1) == "w" || substr($1, 9, 1) == "w"' "$scratch/contents" | grep .; then
    fail "weegklas entries above are not root's or are writable by others"
  fi
  if awk 'substr($1, 1, 1) == "-" && $6 !~ /usr\/bin\// && substr($1, 4, 1) == "x"' "$scratch/contents" | grep .; then
    fail "weegklas entries above are executable outside bin/"
  fi
  klasroot=$scratch/klasroot
  dpkg -x "$klasdeb" "$klasroot"
  {
    echo etc/weegklas/weegklas.conf
    echo lib/systemd/system/weegklas.service
    echo usr/bin/weegklas
    echo usr/share/doc/weegklas/changelog.Debian.gz
    echo usr/share/doc/weegklas/copyright
    echo usr/share/man/man8/weegklas.8.gz
    page_files usr/share/weeg/web
  } | LC_ALL=C sort >"$scratch/expected"
  files_under "$klasroot" >"$scratch/packed"
  diff -u "$scratch/expected" "$scratch/packed" || fail "the weegklas package holds other files"
  check_gzip "$klasroot/usr/share/man/man8/weegklas.8.gz"
  if readelf -S "$klasroot/usr/bin/weegklas" | grep -qE '\.symtab|\.debug_'; then fail "weegklas is not stripped"; fi
  run_installed_klas "$klasroot/usr/bin" "$klasroot/usr/share"
  check_service "$klasroot" "$klasdeb"
  ;;

man)
  command -v groff >/dev/null || skip "groff is not installed"
  for page in "$source"/man/*.[68]; do
    warnings=$(groff -ww -man -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
    if command -v man >/dev/null; then
      warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
      [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
    fi
  done
  # Every option the programs' help lists is in their man page.
  for program in weeg weegcln; do
    for option in $("$build/$program" --help | grep -oE '^ +--[a-z-]+' | sort -u); do
      grep -qF -- "$(sed 's/-/\\-/g' <<<"$option")" "$source/man/$program.6" ||
        fail "$program --help lists $option, its man page does not"
    done
  done
  # weegklas: every command and every option of its help, in its page.
  [ -x "$build/weegklas" ] || { echo "note: weegklas is not built here"; echo "ok: $mode"; exit 0; }
  klaspage=$source/man/weegklas.8
  for command in $("$build/weegklas" --help | grep -oE '^  [a-z]+' | sort -u); do
    grep -q "^\.B weegklas $command\b" "$klaspage" || fail "weegklas --help has $command, its man page's synopsis does not"
  done
  options_section=$(sed -n '/^\.SH OPTIONS/,/^\.SH SECURITY/p' "$klaspage")
  for option in $("$build/weegklas" --help | sed "s/weeg --[a-z-]*//g" | grep -oE -- "--[a-z-]+" | sort -u); do
    grep -qE -- "(^|[ ])${option//-/\\\\-}([^a-z\\]|$)" <<<"$options_section" ||
      fail "weegklas --help lists $option, its man page's options do not"
  done
  ;;

desktop)
  command -v desktop-file-validate >/dev/null || skip "desktop-file-validate (desktop-file-utils) is not installed"
  # Menu starts open a window and keep the score list in the user's data folder.
  for program in weeg weegcln; do
    desktop-file-validate "$source/share/$program.desktop" || fail "$program.desktop does not validate"
    grep -qx "Exec=$program --window --user-data" "$source/share/$program.desktop" ||
      fail "the $program entry does not start the window with the user's score list"
  done
  ;;

*)
  fail "unknown check '$mode'"
  ;;
esac
echo "ok: $mode"
