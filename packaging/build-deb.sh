#!/bin/sh
# Builds the Debian package from a release build with Debian's own compiler
# and hardening flags, and checks it with lintian.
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
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls "$dir"/*.deb)
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb"
fi
echo "Package: $deb"
