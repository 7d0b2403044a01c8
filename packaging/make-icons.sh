#!/bin/sh
# Makes the icon from the program's own picture: the small box of the game's
# title screen (a falling x above 2x-3=1 in a red frame), cut from a headless
# screenshot, in the sizes under share/icons/. Run by `make icon`; the icons
# are kept in the repository, so building needs neither this nor ImageMagick.
#   packaging/make-icons.sh path/to/weeg
set -e
weeg=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
icons=$(cd "$(dirname "$0")/.." && pwd)/share/icons
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Intro, no sound, main menu choice 4, splash: the title screen. The keys run
# out there (75), which is expected.
status=0
(cd "$scratch" && "$weeg" --headless --keys '{Enter}{Enter}4{Enter}' --png-phase on --png title.png 2>/dev/null) ||
  status=$?
[ "$status" -eq 75 ] || { echo "make-icons: weeg ended with $status, not at the title screen" >&2; exit 1; }

# The red frame spans x 135-242, y 200-311 of the 720x400 screen; 128 pixels
# square around it take in the frame and a little of the black box.
convert "$scratch/title.png" -crop 128x128+125+192 +repage "$scratch/icon.png"
for size in 32 48 64 128 256; do
  mkdir -p "$icons/${size}x$size"
  # Enlarging repeats pixels (sharp); shrinking averages them.
  if [ "$size" -ge 128 ]; then filter=Point; else filter=Box; fi
  convert "$scratch/icon.png" -filter "$filter" -resize "${size}x$size" -strip \
    -define png:exclude-chunks=date,time "$icons/${size}x$size/weeg.png"
done
echo "Icons in share/icons: $(ls "$icons" | tr '\n' ' ')"
