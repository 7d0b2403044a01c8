// What a screen reader should hear of the 80 x 25 text screen: the text of
// its lines without the drawing around it (frames, shades, the starry
// backdrop), blanks collapsed. A plain function of video memory, so any host
// can announce with it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// One row of video memory (4000 bytes, character then attribute) as UTF-8
// words: box drawing, shades and backdrop dots become blanks, runs of
// blanks one blank, none at either end. Empty when nothing readable is left.
std::string ReadableRow(const uint8_t* video, int row);

// The readable rows that differ between two screens, top to bottom (rows
// that became empty are left out). oldVideo may be nullptr: the whole screen.
std::vector<std::string> ChangedLines(const uint8_t* oldVideo, const uint8_t* newVideo);

}  // namespace host
