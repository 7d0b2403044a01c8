#!/bin/sh
# Installs the Debian packages a task needs, only those that are missing.
#   install-deps.sh run    building and running weeg and weegcln
#   install-deps.sh klas   the above and the class server weegklas
#   install-deps.sh page   building weeg's browser page (make web): emscripten
#   install-deps.sh test   run, klas and what the tests and benchmarks use
#   install-deps.sh web    the above, the page's build and its browser tests
#   install-deps.sh deb    run and what building the Debian package uses
set -e
run="g++ cmake make pkg-config libncurses-dev libsdl2-dev libpng-dev libxlsxwriter-dev unifont"
klas="libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev libsqlite3-dev libpq-dev libsodium-dev libqrencode-dev libssl-dev libicu-dev libcjose-dev libjansson-dev libcurl4-openssl-dev libcsv-dev libzip-dev"
page="emscripten esbuild nodejs"
# nginx-light and systemd: the package's checks behind a proxy and of its service;
# faketime: a server whose clock is off.
test="python3 clang-format clang-tidy python3-openpyxl sqlite3 openssl postgresql-15 postgresql-client-15 libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev xvfb xauth xdotool imagemagick dpkg-dev file man-db desktop-file-utils nginx-light systemd faketime"
web="$page npm chromium"
deb="dpkg-dev file fakeroot lintian man-db desktop-file-utils imagemagick"
case "${1:-run}" in
  run) packages="$run" ;;
  klas) packages="$run $klas" ;;
  page) packages="$run $page" ;;
  test) packages="$run $klas $test" ;;
  web) packages="$run $klas $test $web" ;;
  deb) packages="$run $deb" ;;
  *) echo "usage: $0 run|klas|page|test|web|deb" >&2; exit 2 ;;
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
install="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends$missing"
# As root, else through sudo, else su (a minimal Debian has no sudo: su asks
# for root's password once). The names are this script's own, never input.
if [ "$(id -u)" -eq 0 ]; then
  sh -c "$install"
elif command -v sudo >/dev/null 2>&1; then
  sudo sh -c "$install"
elif command -v su >/dev/null 2>&1; then
  echo "No sudo here: su asks for root's password to install them."
  su root -c "$install"
else
  echo "Cannot install as root (no sudo, no su): as root, run apt-get install$missing" >&2
  exit 1
fi
