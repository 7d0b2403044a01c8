// What the live region reads: the screen's text without its drawing, and
// only the lines that changed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/host/web/screen_reader.h"
#include "tests/test_screen.h"

namespace {

struct Screen : test_screen::TestScreen {
  // UTF-8 text at a 1-based column and row; dots in the backdrop's blue on
  // black.
  Screen& Put(int column, int row, const std::string& utf8) {
    const std::string cp437 = Utf8ToCp437(utf8);
    for (size_t i = 0; i < cp437.size(); ++i) {
      uint8_t* cell = &video[((row - 1) * 80 + column - 1 + i) * 2];
      cell[0] = cp437[i];
      cell[1] = cp437[i] == '.' ? 0x01 : 0x1E;
    }
    return *this;
  }
};

TEST(ScreenReaderTest, RowsLoseFramesShadesBlocksAndBackdropButKeepTheirWords) {
  struct Case {
    const char* row;
    const char* read;
  } cases[] = {
      {"║   Welkom in dit programma!        ║", "Welkom in dit programma!"},
      {"Een ogenblik geduld...", "Een ogenblik geduld..."},
      {"·  .   ..  · ╚══════╝ .  ·", ""},  // backdrop and frame only
      {"░▒▓ 3x = 12 ▀▄█", "3x = 12"},
      {"1 =  Instructies  .║", "1 = Instructies"},
      {"x² + ½", "x² + ½"},
  };
  for (const Case& c : cases) {
    Screen s;
    s.Put(1, 10, c.row);
    EXPECT_EQ(host::ReadableRow(s.video, 9), c.read) << c.row;
  }
  // A window's own full stop after a blank is text, not backdrop.
  Screen s;
  s.Put(1, 3, "druk dan op  J .");
  s.video[((3 - 1) * 80 + 15) * 2 + 1] = 0x1E;
  EXPECT_EQ(host::ReadableRow(s.video, 2), "druk dan op J .");
}

TEST(ScreenReaderTest, OnlyChangedReadableLinesAreAnnouncedTopToBottom) {
  Screen before;
  before.Put(5, 2, "Kies een mogelijkheid.").Put(5, 4, "1 =  Instructies").Put(1, 20, "·  .");
  Screen after = before;
  after.Put(5, 4, "2 =  Theorie     ").Put(1, 20, " ·  ..").Put(1, 25, "║ Druk op [Enter] ║");
  // Row 2 is unchanged, row 20 changed only its backdrop.
  EXPECT_EQ(host::ChangedLines(before.video, after.video),
            (std::vector<std::string>{"2 = Theorie", "Druk op [Enter]"}));
  EXPECT_TRUE(host::ChangedLines(after.video, after.video).empty());
  // Colours alone say nothing new.
  Screen recoloured = after;
  for (int i = 1; i < 80 * 2 * 5; i += 2) recoloured.video[i] = 0x4F;
  EXPECT_TRUE(host::ChangedLines(after.video, recoloured.video).empty());
  // No old screen: every readable line.
  EXPECT_EQ(host::ChangedLines(nullptr, after.video),
            (std::vector<std::string>{"Kies een mogelijkheid.", "2 = Theorie", "Druk op [Enter]"}));
}

}  // namespace
