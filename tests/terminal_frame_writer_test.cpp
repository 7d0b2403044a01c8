/*
 * Checks the exact bytes sent to a terminal to bring it from one text screen to the next. Most
 * tests render into a SentFrame, which remembers what the terminal already shows, so a second
 * render with the same SentFrame yields only the difference. The order of renders therefore
 * decides the expected output, and a fresh SentFrame stands for a terminal whose contents are
 * unknown. Other tests look directly at the pieces a frame is built from: colour changes between
 * two attributes, and the glyph for each character code in a given charset.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/host/terminal/frame_writer.h"
#include "tests/test_screen.h"
#include "tests/text_count.h"

namespace {

using host::CursorState;
using host::FrameOptions;
using host::RenderFrame;
using host::SentFrame;
using test_screen::Hidden;
using Screen = test_screen::TestScreen;

// Visibility is left at its default, which is on: the cursor test below gets the show sequence for
// such a state.
CursorState VisibleAt(int column, int row) {
  CursorState c;
  c.column = column;
  c.row = row;
  return c;
}

// The terminal has been sent `screen`; what does `next` cost?
std::string Update(const Screen& screen, const Screen& next, const CursorState& cursor = Hidden(),
                   const FrameOptions& options = {}) {
  // The first render is only there to fill sent, and its bytes are dropped. The cursor and options
  // are the same in both renders, so what remains comes from the changed cells, and from putting a
  // visible cursor back after them.
  SentFrame sent;
  RenderFrame(sent, screen.video, cursor, options);
  return RenderFrame(sent, next.video, cursor, options);
}

// The output without its CSI sequences: what the terminal prints.
std::string Printed(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      // The bracket must be skipped first, since 0x5B itself lies in the range of final bytes,
      // 0x40 to 0x7E. For ESC [5;10HA the inner loop starts at the 5 and stops on the H, and the
      // outer loop's step then lands on the A.
      i += 2;
      while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7E)) ++i;
      continue;
    }
    out += bytes[i];
  }
  return out;
}

TEST(TerminalFrameWriter, OneChangedCellIsAMoveAndItsGlyph) {
  const Screen before;
  Screen after;
  after.Put(10, 5, 'A', 0x07);
  // The sequence names the row first, so column 10, row 5 is sent as 5;10.
  EXPECT_EQ(Update(before, after), "\x1b[5;10HA");
  // A visible cursor is put back where the machine has it.
  EXPECT_EQ(Update(before, after, VisibleAt(1, 1)), "\x1b[5;10HA\x1b[1H");
  after.Put(11, 5, 'B', 0x07);  // a run moves the cursor once
  // Printing A already leaves the terminal's cursor in column 11, so B needs no move.
  EXPECT_EQ(Update(before, after), "\x1b[5;10HAB");
}

TEST(TerminalFrameWriter, NothingChangedWritesNothing) {
  Screen screen;
  screen.Put(3, 3, 0xC9, 0x1E);
  EXPECT_EQ(Update(screen, screen), "");
  // The first render already left the cursor at column 7, row 9.
  EXPECT_EQ(Update(screen, screen, VisibleAt(7, 9)), "");
}

TEST(TerminalFrameWriter, ColourCodesOnlyWhereTheAttributeChanges) {
  const Screen before;
  Screen after;
  after.Put(1, 2, 'a', 0x1E);  // yellow on blue
  after.Put(2, 2, 'b', 0x1E);
  after.Put(3, 2, 'c', 0x9E);  // the same, blinking
  after.Put(4, 2, 'd', 0x14);  // red on blue, not blinking
  // The attribute's low four bits are the foreground, the next three the background and the top
  // bit blinking. From 0x9E to 0x14 the background stays 1, so only blinking off (25) and red (31)
  // are sent. Column 1 is the default and is left out of the move.
  EXPECT_EQ(Update(before, after), "\x1b[2H\x1b[93;44mab\x1b[5mc\x1b[25;31md");

  FrameOptions exact;
  exact.trueColor = true;
  Screen one;
  one.Put(1, 1, 'x', 0x1E);
  EXPECT_EQ(Update(before, one, Hidden(), exact), "\x1b[1H\x1b[38;2;255;255;85;48;2;0;0;170mx");
}

TEST(TerminalFrameWriter, BiosColoursBecomeAnsiColours) {
  struct Case {
    uint8_t attr;
    const char* sgr;  // from light grey on black
  };
  const Case cases[] = {
      {0x01, "\x1b[34m"}, {0x04, "\x1b[31m"}, {0x06, "\x1b[33m"}, {0x03, "\x1b[36m"},
      {0x08, "\x1b[90m"}, {0x09, "\x1b[94m"}, {0x0C, "\x1b[91m"}, {0x0F, "\x1b[97m"},
      {0x47, "\x1b[41m"}, {0x17, "\x1b[44m"}, {0x87, "\x1b[5m"},  {0x70, "\x1b[30;47m"},
  };
  // The BIOS counts blue as 1 and red as 4, ANSI the other way round: 0x01 gives 34, 0x04 gives
  // 31, and 0x06 gives 33. The bright bit moves a foreground from the 30s to the 90s. Only the
  // part that differs from 0x07 is sent, so 0x47 gives just 41.
  for (const Case& c : cases) {
    EXPECT_EQ(host::AttrChange(0x07, c.attr, false), c.sgr) << int(c.attr);
  }
  // With -1 for an unknown attribute nothing can be left out, so blinking off is sent too.
  EXPECT_EQ(host::AttrChange(-1, 0x07, false), "\x1b[25;37;40m");
}

TEST(TerminalFrameWriter, BlanksIgnoreTheirForeground) {
  const Screen before;  // grey on black
  Screen after;
  after.Put(5, 5, ' ', 0x01);  // looks the same: not written
  EXPECT_EQ(Update(before, after), "");
  after.Put(6, 5, ' ', 0x11);  // blue background: written, no foreground code
  after.Put(7, 5, '*', 0x19);
  // The blank in column 5 is skipped, so the move goes to column 6. The blue foreground waits
  // until the star, the first cell where it can be seen.
  EXPECT_EQ(Update(before, after), "\x1b[5;6H\x1b[44m \x1b[94m*");
}

TEST(TerminalFrameWriter, EveryByteIsAGlyphNeverAControlCharacter) {
  Screen all;
  // The 256 codes run on from row to row, 80 to each; code 255 lands in column 16 of row 4.
  for (int code = 0; code < 256; ++code) all.Put(code % 80 + 1, code / 80 + 1, static_cast<uint8_t>(code), 0x07);
  for (const bool ascii : {false, true}) {
    FrameOptions options;
    options.asciiOnly = ascii;
    SentFrame sent;
    const std::string printed = Printed(RenderFrame(sent, all.video, Hidden(), options));
    for (const char c : printed) {
      // The cast matters where char is signed: the bytes of a UTF-8 glyph would be negative there
      // and fail the comparison with 0x20.
      ASSERT_TRUE(static_cast<uint8_t>(c) >= 0x20 && c != 0x7F) << "ascii " << ascii << " byte " << int(c);
    }
  }
  struct Case {
    uint8_t code;
    const char* utf8;
    const char* ascii;
  };
  const Case cases[] = {
      {0x00, " ", " "}, {0x01, "☺", "@"}, {0x07, "•", "."},      {0x0A, "◙", "#"}, {0x0D, "♪", "!"}, {0x1B, "←", "<"},
      {0x1F, "▼", "v"}, {0x7F, "⌂", "^"}, {0xB3, "│", "|"},      {0xC9, "╔", "+"}, {0xCD, "═", "="}, {0xDB, "█", "#"},
      {0xFA, "·", "."}, {0xFD, "²", "2"}, {0xFF, "\u00A0", " "}, {0x82, "é", "e"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::CellGlyph(c.code, false), c.utf8) << int(c.code);
    EXPECT_EQ(host::CellGlyph(c.code, true), c.ascii) << int(c.code);
  }
}

TEST(TerminalFrameWriter, FullFramePositionsEveryRowStart) {
  Screen busy;
  for (int row = 1; row <= 25; ++row) {
    // Neighbouring cells always differ and none is blank, so each cell has to be written.
    for (int column = 1; column <= 80; ++column) busy.Put(column, row, 0xB0 + (column + row) % 3, 0x07);
  }
  SentFrame sent;
  const std::string bytes = RenderFrame(sent, busy.video, Hidden(), {});
  EXPECT_EQ(Count(bytes, "H"), 25);
  for (int row = 1; row <= 25; ++row) EXPECT_NE(bytes.find("\x1b[" + std::to_string(row) + "H"), std::string::npos);
  // 2000 cells, and each of these shade characters takes three bytes in UTF-8.
  EXPECT_EQ(Printed(bytes).size(), 2000u * 3);
}

TEST(TerminalFrameWriter, CursorVisibilityIsSentOnlyWhenItChanges) {
  const Screen screen;
  SentFrame sent;
  // A fresh SentFrame also brings the whole screen along, so this looks for the hide sequence
  // instead of comparing all the bytes.
  EXPECT_NE(RenderFrame(sent, screen.video, Hidden(), {}).find("\x1b[?25l"), std::string::npos);
  // The move precedes the show sequence, so the cursor doesn't light up at its old place first.
  EXPECT_EQ(RenderFrame(sent, screen.video, VisibleAt(3, 4), {}), "\x1b[4;3H\x1b[?25h");
  EXPECT_EQ(RenderFrame(sent, screen.video, VisibleAt(3, 4), {}), "");
  EXPECT_EQ(RenderFrame(sent, screen.video, Hidden(), {}), "\x1b[?25l");
}

}  // namespace

// Where the charset has no lines, the terminal's line set draws them (as
// terminfo's acsc names it); what the charset has stays its own.
TEST(TerminalFrameWriter, LinesTheCharsetLacksComeFromTheTerminalsLineSet) {
  // The string is read in pairs: the line set's name for a glyph, then the character that draws
  // it. Here the two are the same.
  const std::string acsc = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  host::GlyphTable ascii = host::MakeGlyphTable("ANSI_X3.4-1968");
  host::GlyphTable latin1 = host::MakeGlyphTable("ISO-8859-1");
  // The last two arguments switch the line set on and off. Each borrowed glyph carries both, so
  // the text after it prints normally.
  for (host::GlyphTable* table : {&ascii, &latin1}) host::UseLineSet(*table, acsc, "\x1b(0", "\x1b(B");
  const struct {
    uint8_t code;
    std::string ascii, latin1;
  } cases[] = {
      {201, "\x1b(0l\x1b(B", "\x1b(0l\x1b(B"},                        // ╔ as ┌
      {205, "\x1b(0q\x1b(B", "\x1b(0q\x1b(B"},                        // ═ as ─
      {179, "\x1b(0x\x1b(B", "\x1b(0x\x1b(B"},                        // │
      {177, "\x1b(0a\x1b(B", "\x1b(0a\x1b(B"},                        // ▒, the progress bars
      {248, "\x1b(0f\x1b(B", "\xb0"},                                 // °: Latin-1 has its own
      {250, "\x1b(0~\x1b(B", "\xb7"},                                 // ·
      {219, host::CellGlyph(219, true), host::CellGlyph(219, true)},  // █: not in this acsc
      {'A', "A", "A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ascii[c.code], c.ascii) << int(c.code);
    EXPECT_EQ(latin1[c.code], c.latin1) << int(c.code);
  }
  // No line set, or one that names controls: the stand-ins stay.
  host::GlyphTable plain = host::MakeGlyphTable("ANSI_X3.4-1968");
  host::UseLineSet(plain, "", "\x1b(0", "\x1b(B");
  // This maps q, the horizontal line, to Esc, which must not reach the screen as a glyph.
  host::UseLineSet(plain, "q\x1b", "\x1b(0", "\x1b(B");
  EXPECT_EQ(plain[205], host::CellGlyph(205, true));
  // x², ½ and ¼: Latin-1 has them, ASCII does not.
  EXPECT_TRUE(host::ShowsAll(latin1, "\xFD\xAB\xAC"));
  EXPECT_FALSE(host::ShowsAll(ascii, "\xFD\xAB\xAC"));
}
