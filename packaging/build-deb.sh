#!/bin/sh
# Builds the Debian packages from a release build with Debian's own compiler
# and hardening flags, and checks them with lintian: weeg, and weegklas
# where its libraries are there and make web has built its page.
#   packaging/build-deb.sh [BUILD_DIR [JOBS]]
set -e
dir=${1:-build/deb}
jobs=${2:-$(nproc)}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags=$(dpkg-buildflags --get CXXFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DWEEG_TESTS=OFF -DWEEG_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_STRIP="$PWD/packaging/strip.sh" >/dev/null
cmake --build "$dir" -j "$jobs"
rm -f "$dir"/*.deb
only=
if [ -x "$dir/weegklas" ] && [ ! -f build/web/index.html ]; then
  echo "note: no page in build/web (make web), so no weegklas package: a server without its page serves no pupil"
  only="-D CPACK_COMPONENTS_ALL=weeg;debian"
fi
# shellcheck disable=SC2086
(cd "$dir" && cpack -G DEB $only >/dev/null)
for deb in "$dir"/*.deb; do
  if command -v lintian >/dev/null; then
    lintian --fail-on error "$deb"
  fi
  echo "Package: $deb"
done
