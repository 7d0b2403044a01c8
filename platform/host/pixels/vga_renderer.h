// The VGA picture of the 80 x 25 text screen: video memory, cursor and
// blink phase in, RGBA pixels out. One renderer for every outlet that draws
// pixels (PNG files, the window, the browser).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/host/host.h"

namespace host {

constexpr int GlyphWidth = 8;
constexpr int CellWidth = 9;  // the 9th column: see the renderer
constexpr int CellHeight = 16;
constexpr int PixelWidth = 80 * CellWidth;    // 720
constexpr int PixelHeight = 25 * CellHeight;  // 400

// The VGA card's rates, from its 70 Hz frame: the blink attribute flips
// every 16 frames, the cursor every 8.
constexpr double VgaFrameHz = 70.0;
constexpr int BlinkFrames = 16;
constexpr int CursorBlinkFrames = 8;

// The phases at a moment (ms since the host started showing the screen):
// both start on.
struct BlinkPhase {
  bool textOn = true;    // blinking cells show their foreground
  bool cursorOn = true;  // the cursor is drawn
};
BlinkPhase BlinkPhaseAt(int64_t ms);
// The first moment after ms at which either phase flips.
int64_t NextBlinkFlipMs(int64_t ms);

// Whether the picture changes with the blink phases at all: a shown cursor
// or a blinking cell. A host needs no blink timer otherwise.
bool ScreenBlinks(const uint8_t* video, const CursorState& cursor);

// 256 glyphs of 16 rows, 8 pixels a row, the leftmost pixel in bit 7.
// Generated at build time from GNU Unifont by cp437_glyphs.cmake (plain
// CMake) into generated/cp437_glyphs.cpp of the build folder.
extern const uint8_t Cp437Glyphs[256][CellHeight];

// Rows of the image that a Render changed (firstRow > lastRow: none).
struct DirtyRows {
  int firstRow = 0;
  int lastRow = -1;
  bool Any() const { return firstRow <= lastRow; }
};

class VgaRenderer {
 public:
  VgaRenderer();

  // Brings the image up to (video, cursor, phase), redrawing only the cells
  // whose character, attribute or blink/cursor look changed. video is 4000
  // bytes, character then attribute, row after row.
  // The cursor (when visible and cursorOn) fills scan lines startLine to
  // endLine of its cell (a shape within lines 0..7 scaled to the 16-line
  // cell as a VGA BIOS's cursor emulation does: 6/7 shows as 13/14), all 9 columns, in the cell's foreground colour, as
  // a VGA ORs it into the glyph: bit 5 of startLine hides it, a start below
  // the end draws nothing, lines past 15 fall outside the cell, and a
  // blinking cell's off phase hides it with the glyph.
  DirtyRows Render(const uint8_t* video, const CursorState& cursor, BlinkPhase phase);
  // The next Render draws every cell.
  void Invalidate();

  // PixelWidth x PixelHeight pixels, row after row, each 4 bytes in memory
  // order R, G, B, A (A always 255).
  const uint8_t* Pixels() const { return pixels_.data(); }

 private:
  void DrawCell(int cell, uint8_t character, uint8_t attribute, uint8_t look);

  // On the heap: 1.1 MB would not fit a browser build's stack.
  std::vector<uint8_t> pixels_;
  uint8_t drawn_[4000] = {};      // what each cell shows now
  uint8_t drawnLook_[2000] = {};  // its blink/cursor look when drawn
  uint8_t drawnCursorStart_ = 0;  // the cursor's scan lines when drawn
  uint8_t drawnCursorEnd_ = 0;
  int drawnCursorCell_ = -1;  // where the cursor was drawn, -1 nowhere
  bool drawnTextOn_ = true;   // the text phase last drawn
  bool valid_ = false;
};

}  // namespace host
