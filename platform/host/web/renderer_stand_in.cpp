// Stands in for the pixel renderer until it is built: each cell in its
// background colour, a bar of its foreground colour where a glyph stands.
#include <cstring>

#include "platform/host/palette.h"
#include "platform/host/pixels/vga_renderer.h"

namespace host {

// Counts 70 frames a second; both flags start true and flip after their own number of frames.
BlinkPhase BlinkPhaseAt(int64_t ms) {
  const int64_t frame = ms * 70 / 1000;
  return BlinkPhase{(frame / BlinkFrames) % 2 == 0, (frame / CursorBlinkFrames) % 2 == 0};
}

// Rounds up so that BlinkPhaseAt already sees the new frame at the returned time: frame 8 gives
// 115 ms, while 114 ms still counts as frame 7.
int64_t NextBlinkFlipMs(int64_t ms) {
  const int64_t frame = ms * 70 / 1000;
  const int64_t next = (frame / CursorBlinkFrames + 1) * CursorBlinkFrames;
  return (next * 1000 + 69) / 70;
}

VgaRenderer::VgaRenderer() { std::memset(pixels_, 0, sizeof pixels_); }

void VgaRenderer::Invalidate() { valid_ = false; }

// Cursor and blink phase are ignored, so a blink alone leaves no row dirty.
DirtyRows VgaRenderer::Render(const uint8_t* video, const CursorState&, BlinkPhase) {
  DirtyRows dirty;
  for (int cell = 0; cell < 2000; ++cell) {
    // After Invalidate, drawn_ no longer counts and every cell is painted again.
    if (valid_ && drawn_[cell * 2] == video[cell * 2] && drawn_[cell * 2 + 1] == video[cell * 2 + 1]) continue;
    drawn_[cell * 2] = video[cell * 2];
    drawn_[cell * 2 + 1] = video[cell * 2 + 1];
    const uint8_t c = video[cell * 2], a = video[cell * 2 + 1];
    // Attribute 0x1E gives foreground 14 on background 1; bit 7 is masked out.
    const uint32_t fg = VgaRgb[a & 15], bg = VgaRgb[(a >> 4) & 7];
    const int x0 = (cell % 80) * CellWidth, y0 = (cell / 80) * CellHeight;
    for (int y = 0; y < CellHeight; ++y) {
      for (int x = 0; x < CellWidth; ++x) {
        const bool ink = c != ' ' && c != 0 && x > 1 && x < 7 && y > 3 && y < 13;
        const uint32_t rgb = ink ? fg : bg;
        uint8_t* p = &pixels_[((y0 + y) * PixelWidth + x0 + x) * 4];
        p[0] = rgb >> 16;
        p[1] = (rgb >> 8) & 255;
        p[2] = rgb & 255;
        p[3] = 255;
      }
    }
    if (!dirty.Any()) dirty.firstRow = y0;
    // Cells run top to bottom, so the last one painted sets the inclusive end.
    dirty.lastRow = y0 + CellHeight - 1;
    if (dirty.firstRow > y0) dirty.firstRow = y0;
  }
  valid_ = true;
  return dirty;
}

}  // namespace host
