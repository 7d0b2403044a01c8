#include "platform/host/pixels/vga_renderer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/host/palette.h"

namespace host {
namespace {

constexpr int TextColumns = 80;
constexpr int Cells = 2000;
constexpr int RowStride = PixelWidth;  // in pixels

// Frames of the 70 Hz VGA picture by ms: ms * 70 / 1000.
int64_t FrameAt(int64_t ms) { return ms <= 0 ? 0 : ms * 7 / 100; }

// The palette as pixels in memory order R, G, B, A, whatever the byte order.
std::array<uint32_t, 16> MakePixelPalette() {
  std::array<uint32_t, 16> palette{};
  for (int i = 0; i < 16; ++i) {
    const uint8_t rgba[4] = {static_cast<uint8_t>(VgaRgb[i] >> 16),
                             static_cast<uint8_t>(VgaRgb[i] >> 8),
                             static_cast<uint8_t>(VgaRgb[i]), 255};
    std::memcpy(&palette[i], rgba, 4);
  }
  return palette;
}
const std::array<uint32_t, 16> PixelPalette = MakePixelPalette();

// For each row pattern of 8 glyph pixels, the 8 masks (all ones where the
// pixel is foreground): a row is then bg ^ (diff & mask), no branches.
struct RowMasks {
  uint32_t mask[256][8];
  RowMasks() {
    for (int bits = 0; bits < 256; ++bits) {
      for (int x = 0; x < 8; ++x) mask[bits][x] = (bits >> (7 - x)) & 1 ? 0xFFFFFFFFu : 0;
    }
  }
};
const RowMasks Masks;

// The line-graphics codes whose 9th column continues the 8th, so that
// horizontal lines and blocks join across cells.
bool RepeatsEighthColumn(uint8_t character) { return character >= 0xC0 && character <= 0xDF; }

// Look bits: what besides character and attribute decides a cell's pixels.
constexpr uint8_t LookHidden = 1;  // blinking cell in its off phase
constexpr uint8_t LookCursor = 2;  // the cursor is drawn here

}  // namespace

BlinkPhase BlinkPhaseAt(int64_t ms) {
  const int64_t frame = FrameAt(ms);
  return BlinkPhase{(frame / BlinkFrames) % 2 == 0, (frame / CursorBlinkFrames) % 2 == 0};
}

int64_t NextBlinkFlipMs(int64_t ms) {
  // Text flips at multiples of 16 frames, which are multiples of 8 too.
  const int64_t next = (FrameAt(ms) / CursorBlinkFrames + 1) * CursorBlinkFrames;
  // The first ms whose frame is next: ceil(next * 1000 / 70).
  return (next * 100 + 6) / 7;
}

VgaRenderer::VgaRenderer() : pixels_(static_cast<size_t>(PixelWidth) * PixelHeight * 4) {}

void VgaRenderer::Invalidate() { valid_ = false; }

DirtyRows VgaRenderer::Render(const uint8_t* video, const CursorState& cursor, BlinkPhase phase) {
  // Scan lines are the low five bits of the CRTC registers; bit 5 of the
  // start register switches the cursor off.
  const uint8_t start = cursor.startLine & 0x1F;
  const uint8_t end = std::min<uint8_t>(cursor.endLine & 0x1F, CellHeight - 1);
  int cursorCell = -1;
  if (cursor.visible && phase.cursorOn && !(cursor.startLine & 0x20) && start <= end &&
      cursor.column >= 1 && cursor.column <= TextColumns && cursor.row >= 1 && cursor.row <= 25) {
    cursorCell = (cursor.row - 1) * TextColumns + (cursor.column - 1);
  }
  // A new shape redraws the cell that shows it.
  const bool shapeChanged = start != drawnCursorStart_ || end != drawnCursorEnd_;
  drawnCursorStart_ = start;
  drawnCursorEnd_ = end;

  DirtyRows dirty;
  dirty.firstRow = PixelHeight;
  for (int cell = 0; cell < Cells; ++cell) {
    const uint8_t character = video[2 * cell];
    const uint8_t attribute = video[2 * cell + 1];
    uint8_t look = (attribute & 0x80) && !phase.textOn ? LookHidden : 0;
    if (cell == cursorCell) look |= LookCursor;
    if (valid_ && drawn_[2 * cell] == character && drawn_[2 * cell + 1] == attribute &&
        drawnLook_[cell] == look && !(shapeChanged && (look & LookCursor))) {
      continue;
    }
    DrawCell(cell, character, attribute, look);
    const int top = (cell / TextColumns) * CellHeight;
    dirty.firstRow = std::min(dirty.firstRow, top);
    dirty.lastRow = std::max(dirty.lastRow, top + CellHeight - 1);
  }
  valid_ = true;
  if (!dirty.Any()) dirty = DirtyRows{};
  return dirty;
}

void VgaRenderer::DrawCell(int cell, uint8_t character, uint8_t attribute, uint8_t look) {
  drawn_[2 * cell] = character;
  drawn_[2 * cell + 1] = attribute;
  drawnLook_[cell] = look;

  const uint32_t background = PixelPalette[(attribute >> 4) & 0x07];
  // The off phase draws the foreground (glyph and cursor) as background.
  const uint32_t foreground = look & LookHidden ? background : PixelPalette[attribute & 0x0F];
  const uint32_t diff = foreground ^ background;
  const uint8_t* glyph = Cp437Glyphs[character];
  const bool ninth = RepeatsEighthColumn(character);

  uint32_t* out = reinterpret_cast<uint32_t*>(pixels_.data()) +
                  (cell / TextColumns) * CellHeight * RowStride + (cell % TextColumns) * CellWidth;
  for (int y = 0; y < CellHeight; ++y, out += RowStride) {
    const bool cursorLine = (look & LookCursor) && y >= drawnCursorStart_ && y <= drawnCursorEnd_;
    const uint8_t bits = cursorLine ? 0xFF : glyph[y];
    const uint32_t* mask = Masks.mask[bits];
    for (int x = 0; x < GlyphWidth; ++x) out[x] = background ^ (diff & mask[x]);
    out[GlyphWidth] = cursorLine || (ninth && (bits & 1)) ? foreground : background;
  }
}

}  // namespace host
