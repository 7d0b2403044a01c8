#include "platform/host/pixels/png_file.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace host {
namespace {

bool AllOpaque(const uint8_t* rgba, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i) {
    if (rgba[4 * i + 3] != 255) return false;
  }
  return true;
}

// The image as indices into at most 256 colours (RGB); false when it has
// more. A text screen has at most 16, which libpng packs four bits a pixel.
bool ToColourMap(const uint8_t* rgba, size_t pixels, std::vector<uint8_t>* indices, std::vector<uint8_t>* colourMap) {
  uint32_t colours[256];
  int count = 0, last = 0;
  indices->resize(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    const uint32_t c = uint32_t{rgba[4 * i]} << 16 | uint32_t{rgba[4 * i + 1]} << 8 | rgba[4 * i + 2];
    if (count == 0 || colours[last] != c) {
      last = 0;
      while (last < count && colours[last] != c) ++last;
      if (last == count) {
        if (count == 256) return false;
        colours[count++] = c;
      }
    }
    (*indices)[i] = static_cast<uint8_t>(last);
  }
  colourMap->clear();
  for (int i = 0; i < count; ++i) {
    colourMap->insert(colourMap->end(), {static_cast<uint8_t>(colours[i] >> 16), static_cast<uint8_t>(colours[i] >> 8),
                                         static_cast<uint8_t>(colours[i])});
  }
  return true;
}

}  // namespace

// libpng's simplified API: it keeps its setjmp error handling to itself, so
// no longjmp crosses this C++ code.
std::string EncodePng(const uint8_t* rgba, int width, int height) {
  if (rgba == nullptr || width <= 0 || height <= 0) return {};
  const size_t pixels = static_cast<size_t>(width) * height;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);

  // An opaque image of few colours (every screen) is stored with a colour
  // map: a third of the work and of the size; else RGB, or RGBA when some
  // pixel is not opaque.
  std::vector<uint8_t> pixelsOut, colourMap;
  const void* buffer = rgba;
  const void* colourMapData = nullptr;
  if (!AllOpaque(rgba, pixels)) {
    image.format = PNG_FORMAT_RGBA;
  } else if (ToColourMap(rgba, pixels, &pixelsOut, &colourMap)) {
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = static_cast<png_uint_32>(colourMap.size() / 3);
    buffer = pixelsOut.data();
    colourMapData = colourMap.data();
  } else {
    pixelsOut.resize(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) std::memcpy(&pixelsOut[3 * i], &rgba[4 * i], 3);
    buffer = pixelsOut.data();
    image.format = PNG_FORMAT_RGB;
  }

  // One pass into a buffer of the largest size the picture can take
  // (asking libpng for the exact size first would encode it twice), kept
  // for the next picture; what is returned holds only the picture, as a
  // report keeps thousands of them.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  thread_local std::string scratch;
  if (scratch.size() < size) scratch.resize(size);
  if (!png_image_write_to_memory(&image, scratch.data(), &size, 0, buffer, 0, colourMapData)) {
    png_image_free(&image);
    return {};
  }
  return std::string(scratch.data(), size);
}

bool WritePng(const std::string& path, const uint8_t* rgba, int width, int height) {
  const std::string png = EncodePng(rgba, width, height);
  if (png.empty()) return false;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  return std::fclose(file) == 0 && written;
}

bool DecodePng(const std::string& png, std::vector<uint8_t>* rgba, int* width, int* height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
  image.format = PNG_FORMAT_RGBA;
  rgba->resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return true;
}

}  // namespace host
