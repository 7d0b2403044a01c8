#!/bin/sh
# setup.sh on a fresh Debian 12 as debootstrap --variant=minbase makes it:
# the source goes in without git (git archive, as a tarball would), and
# `sh setup.sh TARGET` runs there from nothing. As root, with debootstrap:
#   sh scripts/minbase-proof.sh DIR [TARGET [JOBS]]    (TARGET: test, klas, run)
# DIR is made when missing (and kept, for another run).
set -eu
dir=$1
target=${2:-test}
jobs=${3:-6}
[ "$(id -u)" -eq 0 ] || { echo "minbase-proof.sh runs as root (debootstrap, chroot)" >&2; exit 2; }
if [ ! -x "$dir/usr/bin/apt-get" ]; then
  debootstrap --variant=minbase bookworm "$dir" http://deb.debian.org/debian
  printf '%s\n' 'deb http://deb.debian.org/debian bookworm main' \
    'deb http://deb.debian.org/debian bookworm-updates main' \
    'deb http://deb.debian.org/debian-security bookworm-security main' >"$dir/etc/apt/sources.list"
fi
# Only private mounts: nothing of the host's /dev is in the tree, so
# removing it later cannot reach the host.
mounted=""
cleanup() {
  for m in $mounted; do umount "$dir/$m" 2>/dev/null || umount -l "$dir/$m" || true; done
}
trap cleanup EXIT INT TERM
for m in proc sys dev/pts dev/shm; do
  mkdir -p "$dir/$m"
  case $m in
    proc) mount -t proc proc "$dir/proc" ;;
    sys) mount -t sysfs sysfs "$dir/sys" ;;
    dev/pts) mount -t devpts -o newinstance,ptmxmode=0666 devpts "$dir/dev/pts" ;;
    dev/shm) mount -t tmpfs -o size=2g tmpfs "$dir/dev/shm" ;;
  esac
  mounted="$m $mounted"
done
rm -rf "$dir/root/weeg"
mkdir -p "$dir/root/weeg"
git archive HEAD | tar -x -C "$dir/root/weeg"
echo "base: $(chroot "$dir" dpkg-query -W -f='${Status}\n' | grep -c 'install ok installed') packages"
chroot "$dir" env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
  sh -c "cd /root/weeg && sh setup.sh $target JOBS=$jobs"
echo "after: $(chroot "$dir" dpkg-query -W -f='${Status}\n' | grep -c 'install ok installed') packages"
