// Where the 720 x 400 picture goes in a window of a given size (and the
// clock the program reads from a window that can be minimised).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/host/pausable_clock.h"

namespace host {

// How the picture is shown: as VGA pixels, or 4 wide by 3 high, as a
// monitor of its time showed the 720 x 400 lines.
enum class WindowLook { Vga, FourThree };

// The picture centred, the rest black: at a whole-number scale where that
// leaves little of the window unused, else as large as fits, each window
// pixel the share of the picture's pixels it covers (the picture scaled up
// by a whole number and down smoothly: no edge blurred by more than one
// pixel).
struct ImagePlacement {
  int scale = 1;  // the whole-number scale; 0 when scaled smoothly
  int x = 0;      // left edge in the window; never negative (a too small window cuts the picture)
  int y = 0;
  int width = 0;  // the picture's size in the window
  int height = 0;
};
ImagePlacement PlaceImage(int windowWidth, int windowHeight, WindowLook look = WindowLook::Vga);

// A whole-number scale is kept when it reaches this share of the largest
// scale that fits.
constexpr double WholeScaleEnough = 0.875;

// For one axis of a smooth scale: each shown pixel takes source pixel
// `from` with weight/256 and the next one with the rest.
struct AxisTap {
  int from;
  int weight;
};
std::vector<AxisTap> AxisTaps(int sourceLength, int shownLength);

// The window's size when it opens: the picture twice, or as large as fits
// the desktop when that is smaller.
struct WindowSize {
  int width, height;
};
WindowSize OpeningSize(int desktopWidth, int desktopHeight, WindowLook look = WindowLook::Vga);
// The whole-number scale of the VGA picture a new window opens at.
int OpeningScale(int desktopWidth, int desktopHeight);

}  // namespace host
