// The VGA picture of the text screen, checked pixel by pixel against the
// glyph table and the palette.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/palette.h"
#include "platform/host/pixels/vga_renderer.h"
#include "tests/test_screen.h"

namespace {

using host::BlinkPhase;
using host::CursorState;
using host::VgaRenderer;
using test_screen::Hidden;
using Video = test_screen::TestScreen;

// Coordinates count from 0 over the whole image. Each pixel read is also checked to be opaque, so
// the comparisons that use the packed 0xRRGGBB value need not look at alpha.
uint32_t PixelAt(const uint8_t* pixels, int x, int y) {
  const uint8_t* p = pixels + (static_cast<size_t>(y) * host::PixelWidth + x) * 4;
  EXPECT_EQ(p[3], 255);
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

// Whether pixel (x, y) of a cell is the foreground, straight from the rules
// of the VGA text mode: glyph bits, the 9th column, the cursor's lines.
bool IsForeground(uint8_t character, int x, int y, bool cursorLine) {
  // The cursor comes before the glyph and fills all 9 columns, whatever character stands there.
  if (cursorLine) return true;
  const uint8_t row = host::Cp437Glyphs[character][y];
  // Bit 7 is the leftmost pixel, so x = 0 shifts by 7 and x = 7 by 0.
  if (x < 8) return (row >> (7 - x)) & 1;
  // The glyph has no ninth bit. Characters 0xC0 to 0xDF repeat their eighth pixel there, so the
  // line of 0xC4 meets the next cell; others, such as 0xB2, leave it blank.
  return character >= 0xC0 && character <= 0xDF && (row & 1);
}

// Every pixel of the cell at (column, row) against what it must show.
void ExpectCell(const uint8_t* pixels, int column, int row, uint8_t character, uint8_t attribute, bool shown,
                int cursorFirst = -1, int cursorLast = -2, const std::string& what = "") {
  // The default cursor lines, -1 to -2, form an empty range, so no line counts as the cursor's.
  const uint32_t fg = host::VgaRgb[attribute & 0x0F];
  const uint32_t bg = host::VgaRgb[(attribute >> 4) & 0x07];
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 9; ++x) {
      // A cell that is not shown loses its cursor lines as well as its glyph, so all of it must be
      // background.
      const bool on = shown && IsForeground(character, x, y, y >= cursorFirst && y <= cursorLast);
      // The fatal check leaves this function at the first wrong pixel, so a bad cell gives one
      // message and not up to 144. The calling test goes on with its next cell.
      ASSERT_EQ(PixelAt(pixels, (column - 1) * 9 + x, (row - 1) * 16 + y), on ? fg : bg)
          << what << " cell " << column << "," << row << " pixel " << x << "," << y;
    }
  }
}

TEST(PixelRenderer, CellsDrawGlyphColoursNinthColumnAndBlink) {
  struct Case {
    const char* what;
    uint8_t character;
    uint8_t attribute;
    // The text phase the case is drawn in; it also decides which of the two screens below the case
    // goes on.
    bool textOn;
    bool shown;  // the foreground appears
  };
  const Case cases[] = {
      {"letter, yellow on blue", 'A', 0x1E, true, true},
      {"box line in 0xC0-0xDF joins into the 9th column", 0xC4, 0x1F, true, true},
      {"double frame corner in range", 0xCB, 0x1F, true, true},
      {"full block in range", 0xDB, 0x04, true, true},
      {"first of the range", 0xC0, 0x1F, true, true},
      {"last of the range", 0xDF, 0x3E, true, true},
      {"shade outside the range: 9th column blank", 0xB2, 0x2E, true, true},
      {"vertical line outside the range", 0xB3, 0x1F, true, true},
      {"blinking, on phase", 0x02, 0x9E, true, true},
      {"blinking, off phase: foreground drawn as background", 0x02, 0x9E, false, false},
      {"blinking box line, off phase", 0xCD, 0xCB, false, false},
      {"not blinking, off phase: unchanged", 'x', 0x4F, false, true},
      {"bit 7 is blink, not a bright background", 0xDB, 0xF1, true, true},
      {"blank with coloured background", ' ', 0x60, true, true},
  };
  // The range boundary has to be seen by the 9th column: both glyphs need
  // their 8th column set somewhere.
  ASSERT_TRUE(host::Cp437Glyphs[0xB2][0] & 1 || host::Cp437Glyphs[0xB2][1] & 1);
  // One drawing has one blink phase for the whole screen, so the cases are split over two screens.
  for (bool textOn : {true, false}) {
    Video video;
    int column = 1;
    for (const Case& c : cases) {
      if (c.textOn == textOn) video.Put(column, 3, c.character, c.attribute);
      // The column moves on for skipped cases too, so the checking loop finds each case by the
      // same steps. Taking every second column leaves an untouched cell to the right of each case.
      column += 2;
    }
    auto renderer = std::make_unique<VgaRenderer>();
    renderer->Render(video.video, Hidden(), BlinkPhase{textOn, true});
    column = 1;
    for (const Case& c : cases) {
      if (c.textOn == textOn) {
        ExpectCell(renderer->Pixels(), column, 3, c.character, c.attribute, c.shown, -1, -2, c.what);
        // Its right neighbour stays a plain blank.
        ExpectCell(renderer->Pixels(), column + 1, 3, ' ', 0x07, true, -1, -2, c.what);
      }
      column += 2;
    }
  }
}

TEST(PixelRenderer, CursorFromItsScanLinesInTheCellsForeground) {
  struct Case {
    const char* what;
    uint8_t start, end;
    bool visible, cursorOn, textOn;
    uint8_t attribute;
    // Counted in lines of the 16-line cell, unlike start and end, which are the values given to
    // the cursor.
    int first, last;  // lines drawn, none when first > last
  };
  const Case cases[] = {
      {"the start-up 6/7, placed as a VGA emulates it", 6, 7, true, true, true, 0x1E, 13, 14},
      {"an 8-line full block grows to the cell", 0, 7, true, true, true, 0x1E, 0, 14},
      {"lines past the CGA cell are taken as they are", 6, 8, true, true, true, 0x1E, 6, 8},
      {"underline", 14, 15, true, true, true, 0x1E, 14, 15},
      {"full block", 0, 15, true, true, true, 0x4A, 0, 15},
      {"end past the cell is cut at line 15", 12, 31, true, true, true, 0x1E, 12, 15},
      {"bit 5 of the start hides it", 0x20, 0x00, true, true, true, 0x1E, 0, -1},
      {"bit 5 with lines that would show", 0x26, 0x07, true, true, true, 0x1E, 0, -1},
      {"start below the end draws nothing", 9, 3, true, true, true, 0x1E, 0, -1},
      {"invisible cursor", 6, 7, false, true, true, 0x1E, 0, -1},
      {"cursor's off phase", 6, 7, true, false, true, 0x1E, 0, -1},
      {"blinking cell: on phase shows it", 6, 7, true, true, true, 0x9E, 13, 14},
      {"blinking cell: off phase hides it with the glyph", 6, 7, true, true, false, 0x9E, 0, -1},
  };
  for (const Case& c : cases) {
    Video video;
    video.Put(40, 12, '?', c.attribute);
    CursorState cursor;
    cursor.column = 40;
    cursor.row = 12;
    cursor.visible = c.visible;
    cursor.startLine = c.start;
    cursor.endLine = c.end;
    auto renderer = std::make_unique<VgaRenderer>();
    renderer->Render(video.video, cursor, BlinkPhase{c.textOn, c.cursorOn});
    // Without the blink bit the cell shows in both phases. For 0x9E with the text off this is
    // false, and ExpectCell then wants no cursor either.
    const bool shown = !(c.attribute & 0x80) || c.textOn;
    ExpectCell(renderer->Pixels(), 40, 12, '?', c.attribute, shown, c.first, c.last, c.what);
    // The cursor's lines must end at its own ninth column and not run into the next cell.
    ExpectCell(renderer->Pixels(), 41, 12, ' ', 0x07, true, -1, -2, c.what);
  }
}

TEST(PixelRenderer, ScreenCornersAndCursorInTheLastCell) {
  Video video;
  video.Put(1, 1, 0xC9, 0x1E);
  video.Put(80, 25, 0xBC, 0x1E);
  CursorState cursor;
  cursor.column = 80;
  cursor.row = 25;
  cursor.startLine = 14;
  cursor.endLine = 15;
  auto renderer = std::make_unique<VgaRenderer>();
  renderer->Render(video.video, cursor, BlinkPhase{});
  ExpectCell(renderer->Pixels(), 1, 1, 0xC9, 0x1E, true);
  ExpectCell(renderer->Pixels(), 80, 25, 0xBC, 0x1E, true, 14, 15);
  // A cursor off the screen draws nowhere.
  cursor.column = 81;
  // The same renderer draws again, so it must also wipe the cursor it left in the last cell.
  renderer->Render(video.video, cursor, BlinkPhase{});
  ExpectCell(renderer->Pixels(), 80, 25, 0xBC, 0x1E, true);
}

// After every step the image drawn bit by bit must equal a fresh full
// drawing, and the rows reported must cover every pixel that changed.
TEST(PixelRenderer, OnlyChangedCellsRedrawnAndTheImageStaysExact) {
  Video video;
  // 2000 cells of 80 by 25, each a character byte followed by its attribute. Neither attribute has
  // bit 7 set, so none of these cells blinks.
  for (int i = 0; i < 2000; ++i) {
    video.video[2 * i] = static_cast<uint8_t>(i * 7);
    video.video[2 * i + 1] = static_cast<uint8_t>(i % 3 == 0 ? 0x1E : 0x70);
  }
  video.Put(10, 5, 0x01, 0x8E);  // the one blinking cell
  CursorState cursor;
  cursor.column = 3;
  cursor.row = 20;

  auto incremental = std::make_unique<VgaRenderer>();
  std::vector<uint8_t> before(host::PixelWidth * host::PixelHeight * 4);
  // Draws the current screen and compares it with a fresh renderer's picture and the expected
  // dirty pixel rows. Text row r covers pixel rows (r - 1) * 16 to r * 16 - 1, so row 11 is 160 to
  // 175; 0 to -1 means that nothing was redrawn. Each step builds on the state left by the one
  // before, so their order matters.
  const auto step = [&](const std::string& what, BlinkPhase phase, int firstRow, int lastRow) {
    // The copy has to be taken before Render, which changes the image in place.
    std::memcpy(before.data(), incremental->Pixels(), before.size());
    const host::DirtyRows dirty = incremental->Render(video.video, cursor, phase);
    auto full = std::make_unique<VgaRenderer>();
    // A new renderer has no earlier frame to rely on and draws every cell, which makes it the
    // reference.
    full->Render(video.video, cursor, phase);
    ASSERT_EQ(std::memcmp(incremental->Pixels(), full->Pixels(), before.size()), 0) << what;
    EXPECT_EQ(dirty.firstRow, firstRow) << what;
    EXPECT_EQ(dirty.lastRow, lastRow) << what;
    for (int y = 0; y < host::PixelHeight; ++y) {
      // With the empty range 0 to -1 no row is skipped, so the whole image must be unchanged.
      if (y >= dirty.firstRow && y <= dirty.lastRow) continue;
      const size_t at = static_cast<size_t>(y) * host::PixelWidth * 4;
      ASSERT_EQ(std::memcmp(&before[at], incremental->Pixels() + at, host::PixelWidth * 4), 0)
          << what << ": row " << y << " changed outside the dirty rows";
    }
  };
  const BlinkPhase on{true, true};
  step("first frame draws everything", on, 0, 399);
  step("nothing changed", on, 0, -1);
  video.Put(50, 11, 'Q', 0x1E);
  step("one character", on, 160, 175);
  video.Put(50, 11, 'Q', 0x1C);
  step("one attribute", on, 160, 175);
  step("text blink off: the blinking cell", BlinkPhase{false, true}, 64, 79);
  step("cursor blink off: the cursor cell", BlinkPhase{false, false}, 304, 319);
  // Dirty rows are a single span. The blinking cell in row 5 and the cursor in row 20 together
  // give 64 to 319, although the rows between them did not change.
  step("both back on", on, 64, 319);
  cursor.row = 2;
  // The old cell has to be redrawn too, to remove the cursor there, so the span runs from row 2
  // down to row 20.
  step("cursor moved from row 20 to row 2", on, 16, 319);
  cursor.startLine = 0;
  step("cursor shape changed in place", on, 16, 31);
  cursor.startLine = 0x20;
  step("cursor hidden", on, 16, 31);
  video.Put(10, 5, 0x01, 0x0E);
  step("blink attribute dropped, same look in the on phase: redrawn all the same", on, 64, 79);
  step("no blinking cell left: a phase flip changes nothing", BlinkPhase{false, true}, 0, -1);
  incremental->Invalidate();
  // Nothing blinks and the cursor is hidden, so the change of phase alone would redraw nothing;
  // the full range comes from Invalidate.
  step("invalidated", on, 0, 399);
}

TEST(PixelRenderer, BlinkPhasesAtTheVgaRates) {
  // 70 frames a second: the cursor flips every 8 frames (114.3 ms), the
  // text every 16 (228.6 ms).
  struct Case {
    int64_t ms;
    bool textOn, cursorOn;
  };
  // The times lie on both sides of each flip: 8 frames end at 114.3 ms, 16 at 228.6, 24 at 342.9
  // and 32 at 457.1, where both phases start over. A negative time counts as both on.
  const Case cases[] = {{0, true, true},     {114, true, true},  {115, true, false},
                        {228, true, false},  {229, false, true}, {342, false, true},
                        {343, false, false}, {458, true, true},  {-5, true, true}};
  for (const Case& c : cases) {
    const BlinkPhase p = host::BlinkPhaseAt(c.ms);
    EXPECT_EQ(p.textOn, c.textOn) << c.ms;
    EXPECT_EQ(p.cursorOn, c.cursorOn) << c.ms;
  }
  // The next flip is exactly where either phase first changes.
  for (int64_t ms = 0; ms < 3000;) {
    const int64_t next = host::NextBlinkFlipMs(ms);
    // The walk continues from next, so without this check a value that did not advance would loop
    // forever.
    ASSERT_GT(next, ms);
    const BlinkPhase p = host::BlinkPhaseAt(ms);
    for (int64_t t = ms; t < next; ++t) {
      ASSERT_EQ(host::BlinkPhaseAt(t).textOn, p.textOn) << t;
      ASSERT_EQ(host::BlinkPhaseAt(t).cursorOn, p.cursorOn) << t;
    }
    // Looking at the cursor is enough: 16 frames are twice 8, so each text flip falls together
    // with a cursor flip.
    ASSERT_NE(host::BlinkPhaseAt(next).cursorOn, p.cursorOn) << next;
    ms = next;
  }
}

}  // namespace
