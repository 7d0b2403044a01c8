#include "platform/host/window/window_layout.h"

#include <algorithm>

#include "platform/host/pixels/vga_renderer.h"

namespace host {

ImagePlacement PlaceImage(int windowWidth, int windowHeight) {
  ImagePlacement p;
  p.scale = std::max(1, std::min(windowWidth / PixelWidth, windowHeight / PixelHeight));
  p.x = std::max(0, (windowWidth - PixelWidth * p.scale) / 2);
  p.y = std::max(0, (windowHeight - PixelHeight * p.scale) / 2);
  return p;
}

int OpeningScale(int desktopWidth, int desktopHeight) {
  return std::clamp(std::min(desktopWidth / PixelWidth, desktopHeight / PixelHeight), 1, 2);
}

}  // namespace host
