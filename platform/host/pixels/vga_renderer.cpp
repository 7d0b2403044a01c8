#include "platform/host/pixels/vga_renderer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/host/palette.h"

namespace host {
namespace {

constexpr int TextColumns = 80;
constexpr int Cells = 2000;
constexpr int RowStride = PixelWidth;  // in pixels

// Frames of the 70 Hz VGA picture by ms: ms * 70 / 1000.
int64_t FrameAt(int64_t ms) { return ms <= 0 ? 0 : ms * 7 / 100; }

// The palette as pixels in memory order R, G, B, A, whatever the byte
// order. Constant-initialised, so a renderer made during static start-up
// (a global host) already sees it.
constexpr uint32_t PixelOf(uint32_t rgb) {
  const uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  if constexpr (std::endian::native == std::endian::little) return r | g << 8 | b << 16 | 0xFFu << 24;
  return r << 24 | g << 16 | b << 8 | 0xFFu;
}
constexpr std::array<uint32_t, 16> MakePixelPalette() {
  std::array<uint32_t, 16> palette{};
  for (int i = 0; i < 16; ++i) palette[i] = PixelOf(VgaRgb[i]);
  return palette;
}
constexpr std::array<uint32_t, 16> PixelPalette = MakePixelPalette();

// For each row pattern of 8 glyph pixels, the 8 masks (all ones where the
// pixel is foreground): a row is then bg ^ (diff & mask), no branches.
struct RowMasks {
  uint32_t mask[256][8] = {};
  constexpr RowMasks() {
    for (int bits = 0; bits < 256; ++bits) {
      for (int x = 0; x < 8; ++x) mask[bits][x] = (bits >> (7 - x)) & 1 ? 0xFFFFFFFFu : 0;
    }
  }
};
constexpr RowMasks Masks;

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

bool ScreenBlinks(const uint8_t* video, const CursorState& cursor) {
  if (cursor.visible && (cursor.startLine & 0x20) == 0) return true;
  for (int i = 1; i < 4000; i += 2) {
    if (video[i] & 0x80) return true;
  }
  return false;
}

void VgaRenderer::Invalidate() { valid_ = false; }

DirtyRows VgaRenderer::Render(const uint8_t* video, const CursorState& cursor, BlinkPhase phase) {
  // Scan lines are the low five bits of the CRTC registers; bit 5 of the
  // start register switches the cursor off.
  uint8_t start = cursor.startLine & 0x1F;
  uint8_t end = cursor.endLine & 0x1F;
  // Cursor emulation: a shape within the 8 lines of a CGA cell (the 6/7 the
  // machine reports at start) is placed on the 16-line cell as a VGA BIOS
  // shows it, lines of the lower half anchored to the bottom: 6/7 is 13/14.
  if (start <= 7 && end <= 7) {
    const auto scale = [](uint8_t line) { return static_cast<uint8_t>(line < 4 ? line : line + 7); };
    start = scale(start);
    end = scale(end);
  }
  end = std::min<uint8_t>(end, CellHeight - 1);
  int cursorCell = -1;
  if (cursor.visible && phase.cursorOn && !(cursor.startLine & 0x20) && start <= end && cursor.column >= 1 &&
      cursor.column <= TextColumns && cursor.row >= 1 && cursor.row <= 25) {
    cursorCell = (cursor.row - 1) * TextColumns + (cursor.column - 1);
  }
  // A new shape redraws the cell that shows it.
  const bool shapeChanged = start != drawnCursorStart_ || end != drawnCursorEnd_;
  drawnCursorStart_ = start;
  drawnCursorEnd_ = end;

  // Unless the text phase flipped, a cell looks new only when its bytes
  // changed or the cursor came, went or changed shape there: whole groups
  // of four unchanged cells are passed over with one comparison.
  const bool textFlipped = phase.textOn != drawnTextOn_;
  const bool skimmable = valid_ && !textFlipped;
  const int cursorGroup = cursorCell < 0 ? -1 : cursorCell / 4;
  const int drawnCursorGroup = drawnCursorCell_ < 0 ? -1 : drawnCursorCell_ / 4;

  DirtyRows dirty;
  dirty.firstRow = PixelHeight;
  for (int group = 0; group < Cells / 4; ++group) {
    if (skimmable && group != cursorGroup && group != drawnCursorGroup) {
      uint64_t now = 0, before = 0;
      std::memcpy(&now, video + 8 * group, 8);
      std::memcpy(&before, drawn_ + 8 * group, 8);
      if (now == before) continue;
    }
    for (int cell = 4 * group; cell < 4 * group + 4; ++cell) {
      const uint8_t character = video[2 * cell];
      const uint8_t attribute = video[2 * cell + 1];
      uint8_t look = (attribute & 0x80) && !phase.textOn ? LookHidden : 0;
      if (cell == cursorCell) look |= LookCursor;
      if (valid_ && drawn_[2 * cell] == character && drawn_[2 * cell + 1] == attribute && drawnLook_[cell] == look &&
          !(shapeChanged && (look & LookCursor))) {
        continue;
      }
      DrawCell(cell, character, attribute, look);
      const int top = (cell / TextColumns) * CellHeight;
      dirty.firstRow = std::min(dirty.firstRow, top);
      dirty.lastRow = std::max(dirty.lastRow, top + CellHeight - 1);
    }
  }
  valid_ = true;
  drawnTextOn_ = phase.textOn;
  drawnCursorCell_ = cursorCell;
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

  uint32_t* out = reinterpret_cast<uint32_t*>(pixels_.data()) + (cell / TextColumns) * CellHeight * RowStride +
                  (cell % TextColumns) * CellWidth;
  for (int y = 0; y < CellHeight; ++y, out += RowStride) {
    const bool cursorLine = (look & LookCursor) && y >= drawnCursorStart_ && y <= drawnCursorEnd_;
    const uint8_t bits = cursorLine ? 0xFF : glyph[y];
    const uint32_t* mask = Masks.mask[bits];
    for (int x = 0; x < GlyphWidth; ++x) out[x] = background ^ (diff & mask[x]);
    out[GlyphWidth] = cursorLine || (ninth && (bits & 1)) ? foreground : background;
  }
}

}  // namespace host
