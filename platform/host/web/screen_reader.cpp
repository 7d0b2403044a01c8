#include "platform/host/web/screen_reader.h"

#include "platform/cp437.h"

namespace host {
namespace {

constexpr int Columns = 80;
constexpr int Rows = 25;

uint8_t CharAt(const uint8_t* video, int column, int row) { return video[(row * Columns + column) * 2]; }

bool IsBlank(uint8_t c) { return c == ' ' || c == 0 || c == 255 || c == 250; }

// Frames (single and double lines, 179-218), shades (176-178) and the
// solid blocks (219-223) draw; they say nothing.
bool IsDrawing(uint8_t c) { return c >= 176 && c <= 223; }

// The backdrop strews blue '.' on black between blanks and frames, alone or
// in little runs; a full stop or an ellipsis stands against a word or in
// another colour.
constexpr uint8_t BackdropAttribute = 0x01;

bool IsBackdropDot(const uint8_t* video, int column, int row) {
  if (CharAt(video, column, row) != '.' || video[(row * Columns + column) * 2 + 1] != BackdropAttribute) {
    return false;
  }
  int left = column, right = column;
  while (left > 0 && CharAt(video, left - 1, row) == '.') --left;
  while (right < Columns - 1 && CharAt(video, right + 1, row) == '.') ++right;
  const auto silent = [&](int c) { return IsBlank(CharAt(video, c, row)) || IsDrawing(CharAt(video, c, row)); };
  const bool blankBefore = left == 0 || silent(left - 1);
  const bool blankAfter = right == Columns - 1 || silent(right + 1);
  return blankBefore && blankAfter;
}

}  // namespace

std::string ReadableRow(const uint8_t* video, int row) {
  std::string text;
  bool pendingBlank = false;
  for (int column = 0; column < Columns; ++column) {
    const uint8_t c = CharAt(video, column, row);
    if (IsBlank(c) || IsDrawing(c) || IsBackdropDot(video, column, row)) {
      pendingBlank = !text.empty();
      continue;
    }
    if (pendingBlank) text += ' ';
    pendingBlank = false;
    text += Cp437GlyphUtf8(c);
  }
  return text;
}

std::vector<std::string> ChangedLines(const uint8_t* oldVideo, const uint8_t* newVideo) {
  std::vector<std::string> lines;
  for (int row = 0; row < Rows; ++row) {
    std::string now = ReadableRow(newVideo, row);
    if (now.empty()) continue;
    if (oldVideo != nullptr && ReadableRow(oldVideo, row) == now) continue;
    lines.push_back(std::move(now));
  }
  return lines;
}

}  // namespace host
