/*
 * Works out, by arithmetic alone, how large the window opens and where the picture lies in it.
 * PlaceImage picks a whole-number or smooth scale; for a smooth one, AxisTaps gives the blend
 * along one axis. Nothing is kept between calls.
 */
#include "platform/host/window/window_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/host/pixels/vga_renderer.h"

namespace host {
namespace {

// The 4:3 look's height for the picture's 720 columns.
constexpr int FourThreeHeight = PixelWidth * 3 / 4;  // 540

}  // namespace

ImagePlacement PlaceImage(int windowWidth, int windowHeight, WindowLook look) {
  ImagePlacement p;
  const int shapeHeight = look == WindowLook::FourThree ? FourThreeHeight : PixelHeight;
  const double fit =
      std::min(static_cast<double>(windowWidth) / PixelWidth, static_cast<double>(windowHeight) / shapeHeight);
  const int whole = static_cast<int>(std::floor(fit));
  // At 1600 x 900 fit is 2.22 and 2 / 2.22 = 0.9, so scale 2 stays; at 1366 x 768, 1 / 1.90 = 0.53
  // goes smooth.
  if (fit < 1.0 || (look == WindowLook::Vga && whole / fit >= WholeScaleEnough)) {
    p.scale = std::max(1, whole);
    p.width = PixelWidth * p.scale;
    p.height = PixelHeight * p.scale;
    if (look == WindowLook::FourThree && fit < 1.0) p.scale = 1;  // too small for the look: plain pixels, cut
  } else {
    p.scale = 0;
    p.width = std::min(windowWidth, static_cast<int>(std::lround(PixelWidth * fit)));
    p.height = std::min(windowHeight, static_cast<int>(std::lround(shapeHeight * fit)));
  }
  // A picture larger than the window starts at 0, so its right and bottom are cut.
  p.x = std::max(0, (windowWidth - p.width) / 2);
  p.y = std::max(0, (windowHeight - p.height) / 2);
  return p;
}

std::vector<AxisTap> AxisTaps(int sourceLength, int shownLength) {
  std::vector<AxisTap> taps(static_cast<size_t>(std::max(0, shownLength)));
  const int64_t s = sourceLength, d = shownLength;
  for (int64_t o = 0; o < d; ++o) {
    // Shown pixel o covers [o, o + 1) * s / d of the source; scaled by d.
    const int64_t start = o * s, end = start + s;
    const int64_t from = start / d;
    const int64_t boundary = (from + 1) * d;
    int weight = 256;
    // Two taps suffice only while shownLength is at least sourceLength. From 2 to 3 pixels the
    // weights are 256, 128, 256: the middle one straddles both.
    if (end > boundary && from + 1 < s) weight = static_cast<int>((boundary - start) * 256 / s);
    taps[static_cast<size_t>(o)] = AxisTap{static_cast<int>(std::min<int64_t>(from, s - 1)), weight};
  }
  return taps;
}

int OpeningScale(int desktopWidth, int desktopHeight) {
  // Integer division rounds down; a desktop smaller than the picture still gets 1.
  return std::clamp(std::min(desktopWidth / PixelWidth, desktopHeight / PixelHeight), 1, 2);
}

WindowSize OpeningSize(int desktopWidth, int desktopHeight, WindowLook look) {
  if (look == WindowLook::Vga) {
    const int scale = OpeningScale(desktopWidth, desktopHeight);
    return {PixelWidth * scale, PixelHeight * scale};
  }
  const int scale = std::clamp(std::min(desktopWidth / PixelWidth, desktopHeight / FourThreeHeight), 1, 2);
  return {PixelWidth * scale, FourThreeHeight * scale};
}

}  // namespace host
