// PNG pictures of the screen (through libpng), for headless screenshots and
// for pages that embed them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// rgba: width x height pixels, row after row, 4 bytes each (R, G, B, A).
// An opaque picture of at most 256 colours (a text screen) is stored with a
// colour map, other opaque ones as RGB, the rest as RGBA. Empty on failure.
std::string EncodePng(const uint8_t* rgba, int width, int height);

// Writes EncodePng's picture to path; false when it cannot.
bool WritePng(const std::string& path, const uint8_t* rgba, int width, int height);

// Decodes any PNG into 8-bit RGBA pixels; false when it is not one.
bool DecodePng(const std::string& png, std::vector<uint8_t>* rgba, int* width, int* height);

}  // namespace host
