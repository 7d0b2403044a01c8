// Where the 720 x 400 picture goes in a window of a given size (and the
// clock the program reads from a window that can be minimised).
#pragma once
#include <cstdint>

#include "platform/host/pausable_clock.h"

namespace host {

// The picture at a whole-number scale, centred, the rest black.
struct ImagePlacement {
  int scale = 1;
  int x = 0;  // left edge in the window; never negative (a too small window cuts the picture)
  int y = 0;
};
ImagePlacement PlaceImage(int windowWidth, int windowHeight);

// The scale a new window opens at: twice the VGA picture, or the largest
// that fits the desktop when that is smaller.
int OpeningScale(int desktopWidth, int desktopHeight);

}  // namespace host
