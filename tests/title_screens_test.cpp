// The Zakreken splash screen, title screen and info pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_state.h"
#include "game/title_screens.h"
#include "console/toolkit.h"
#include "tests/harness.h"

namespace {

// Inputs for RunTitle, which takes no arguments; Title sets both before each run.
uint8_t StartSound = 0;
uint8_t StartNoReadback = 0;

// The key returned, and the sound switch after it in the next byte.
int RunTitle() {
  // The switches are set within the run, before the title screen draws, because both change which
  // tones it plays.
  Console().SoundOn = StartSound;
  Zakreken().NoScreenReadback = StartNoReadback;
  uint8_t key = 0;
  ShowTitleScreen(key);
  // The key fills the low byte and the sound switch the bit above it: x with sound on gives 120 +
  // 256 = 376.
  return key | Console().SoundOn << 8;
}

// Starts from 7, which is neither answer, so a status of 0 shows that ShowSplash itself stored the
// result as well as returned.
int RunSplash() {
  Console().SoundOn = 1;
  Zakreken().NoScreenReadback = 7;
  ShowSplash(Zakreken().NoScreenReadback);
  return Zakreken().NoScreenReadback;
}

int RunInfo() {
  ShowGameInfo();
  return 0;
}

// With no keys the run stops at the first wait for one, with status 75, and the screen and tones
// up to that point can be checked.
HeadlessRun Title(const std::string& keys, uint8_t sound, uint8_t noReadback = 0) {
  StartSound = sound;
  StartNoReadback = noReadback;
  HeadlessRun run = RunProgram(RunTitle, keys);
  StartNoReadback = 0;
  return run;
}

// The sound state on the menu: column 22, row 6 of the window at (39, 12).
std::string SoundShown(const HeadlessRun& run) { return run.Text(60, 17, 3); }

}  // namespace

TEST(TitleScreen, ReturnsOnlyEnterF1AndX) {
  struct Case {
    const char* keys;
    int key;
  };
  // The ';' has code 59, the same as the scan code of F1, so the two cannot be told apart. In the
  // last case q, Up, Esc and the blank must all be passed over before x is returned.
  for (const Case c : {Case{"x", 'x'}, Case{"X", 'X'}, Case{"{Enter}", 13}, Case{"{F1}", 59}, Case{";", 59},
                       Case{"q{Up}{Esc} x", 'x'}}) {
    SCOPED_TRACE(c.keys);
    const HeadlessRun run = Title(c.keys, 0);
    // The mask drops the sound bit. A run still waiting would give 75, which is none of the
    // expected keys.
    EXPECT_EQ(run.status & 0xFF, c.key);
  }
}

TEST(TitleScreen, F2TwiceLeavesTheSoundAsItWasAndShowsEachState) {
  for (const uint8_t sound : {0, 1}) {
    SCOPED_TRACE(sound);
    const char* other = sound == 1 ? "Uit" : "Aan";
    const char* same = sound == 1 ? "Aan" : "Uit";
    EXPECT_EQ(SoundShown(Title("", sound)), same);
    EXPECT_EQ(SoundShown(Title("{F2}", sound)), other);
    EXPECT_EQ(SoundShown(Title("{F2}<", sound)), same);  // '<' is F2's code
    const HeadlessRun run = Title("{F2}{F2}x", sound);
    // Two presses must restore the switch itself, not just the word on the menu, so the returned
    // state is compared too.
    EXPECT_EQ(run.status, 'x' | sound << 8);
    EXPECT_EQ(run.Attr(60, 17), 0x0F);
  }
  // Switching on plays its two short tones, even from silence.
  const std::vector<int> f = Title("{F2}", 0).Frequencies();
  // The list holds the whole run, so this also shows that drawing the title with sound off played
  // nothing.
  EXPECT_EQ(f, (std::vector<int>{600, 900}));
}

TEST(TitleScreen, LettersAreRevealedWithTonesOnTheMiddleRow) {
  const HeadlessRun run = Title("", 1);
  EXPECT_EQ(run.Char(7, 3), 219);
  EXPECT_EQ(run.Attr(7, 3), 0x4F);             // white on the red bricks
  EXPECT_EQ(run.Char(8, 8), 193);              // a brick below the letters
  EXPECT_EQ(run.Text(44, 13, 8), "Zakreken");  // the credit line stays
  EXPECT_EQ(run.Text(15, 21, 14), "Enter - Spelen");
  const std::vector<int> f = run.Frequencies();
  ASSERT_GE(f.size(), 3u);
  // The first blocks of row 5 are at columns 9, 10 and 11.
  EXPECT_EQ(std::vector<int>(f.begin(), f.begin() + 3), (std::vector<int>{263, 270, 277}));
  // The pitch climbs by 7, 8 and 7 Hz. The four are searched for as an unbroken row anywhere in
  // the list, since the tones of the letters come first.
  const std::vector<int> bar = {108, 115, 123, 130};  // the sliding credit bar
  EXPECT_NE(std::search(f.begin(), f.end(), bar.begin(), bar.end()), f.end());
}

TEST(TitleScreen, WithoutReadbackTheLettersAreDrawnAndTheRevealIsSilent) {
  // Two runs that differ only in the readback switch: the letters on rows 3 to 7 must come out the
  // same in characters and colours, whichever way they were put there.
  const HeadlessRun shown = Title("", 1);
  const HeadlessRun drawn = Title("", 1, 1);
  for (int row = 3; row <= 7; ++row) {
    EXPECT_EQ(drawn.Row(row), shown.Row(row)) << row;
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(drawn.Attr(column, row), shown.Attr(column, row)) << column << "," << row;
    }
  }
  // Nothing was revealed, so the first tones are the sliding credit bar's.
  const std::vector<int> f = drawn.Frequencies();
  ASSERT_GE(f.size(), 2u);
  EXPECT_EQ(std::vector<int>(f.begin(), f.begin() + 2), (std::vector<int>{108, 115}));
}

TEST(Splash, FindsReadbackAndEndsOnAKeyFromItsSet) {
  struct Case {
    const char* keys;
    int status;
  };
  // Tab and '!' are not in the set: the run is still waiting after them.
  for (const Case c : {Case{"{Enter}", 0}, Case{"{F1}", 0}, Case{" ", 0}, Case{"{Tab}!", 75}}) {
    SCOPED_TRACE(c.keys);
    // The status is the readback switch that RunSplash returns, so 0 checks two things at once:
    // the key ended the splash, and readback was found to work.
    EXPECT_EQ(RunProgram(RunSplash, c.keys).status, c.status);
  }
}

TEST(Splash, LettersKeepTheirGradientWhileThePatternSparkles) {
  // The wait gives the pattern time to sparkle before Enter ends the splash; the letters are
  // checked after that.
  const HeadlessRun run = RunProgram(RunSplash, "{wait 900}{Enter}");
  ASSERT_EQ(run.status, 0);
  struct Cell {
    int column, row;
    uint8_t code, attr;
  };
  for (const Cell c : {Cell{17, 3, 220, 0x01}, Cell{17, 4, 219, 0x09}, Cell{20, 6, 220, 0x0B}, Cell{10, 16, 219, 0x0B},
                       Cell{10, 19, 223, 0x01}}) {
    // Packs the cell into one number for the failure message: column 17, row 3 reads 1703.
    SCOPED_TRACE(c.column * 100 + c.row);
    EXPECT_EQ(run.Char(c.column, c.row), c.code);
    EXPECT_EQ(run.Attr(c.column, c.row), c.attr);
  }
  EXPECT_EQ(run.Text(26, 25, 15), "Enter = Verder ");
  EXPECT_EQ(run.Attr(26, 25), 0x0B);
  // Column 32 is the '=' after the key's name, in a darker colour than the name.
  EXPECT_EQ(run.Attr(32, 25), 0x03);
  EXPECT_EQ(run.Text(79, 25, 2), "  ");
  // Which cells are lit is left open, so the loop checks that each light red one is a corner, 217
  // or 218. The count makes sure there was at least one to check.
  int lightRed = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (run.Attr(column, row) == 0x0C) {
        EXPECT_TRUE(run.Char(column, row) == 217 || run.Char(column, row) == 218);
        ++lightRed;
      }
    }
  }
  EXPECT_GT(lightRed, 0);
}

TEST(GameInfo, PagesAlternateWithTheirOwnKeysOnly) {
  struct Case {
    const char* keys;
    int page;
  };
  // Page 1 obeys only the keys forward and page 2 only those back, so a second PgDn stays on page
  // 2. P and H stand for Down and Up here as well.
  const Case cases[] = {{"", 1},
                        {"{PgUp}{Up}", 1},
                        {"{PgDn}", 2},
                        {"{Down}", 2},
                        {"P", 2},
                        {"{PgDn}{PgDn}", 2},
                        {"{Down}{PgUp}", 1},
                        {"{PgDn}H", 1},
                        {"{PgDn}{Up}{Down}", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const HeadlessRun run = RunProgram(RunInfo, c.keys);
    EXPECT_EQ(run.status, 75);
    // Each text must show exactly when its page is up, so remains of the other page fail the test
    // too.
    EXPECT_EQ(run.Shows("ZAKREKEN is een leuk"), c.page == 1);
    EXPECT_EQ(run.Shows("De vallende componenten"), c.page == 2);
  }
  // Esc leaves from the second page directly, without a return to the first.
  EXPECT_EQ(RunProgram(RunInfo, "{PgDn}{Esc}").status, 0);
}

TEST(GameInfo, FrameAndKeyNamesInTheirColours) {
  const HeadlessRun run = RunProgram(RunInfo, "{PgDn}");
  EXPECT_EQ(run.Text(25, 1, 15), "ZAKREKEN   Info");
  EXPECT_EQ(run.Char(1, 2), 196);
  EXPECT_EQ(run.Char(80, 24), 196);
  EXPECT_EQ(run.Attr(80, 24), 0x0C);
  EXPECT_EQ(run.Text(5, 25, 11), "[Esc] terug");
  EXPECT_EQ(run.Text(10, 8, 18), "←      =  naar lin");
  EXPECT_EQ(run.Attr(10, 8), 0x0B);
  // Column 17 is the '=', seven cells after the arrow, where the colour has changed from the key's
  // to that of the explanation.
  EXPECT_EQ(run.Attr(17, 8), 0x0F);
  EXPECT_EQ(run.Text(6, 18, 9), "Page Down");
  // Columns 14 and 15 are the last letter of "Page Down" and the cell after it, so the colour must
  // change exactly there.
  EXPECT_EQ(run.Attr(14, 18), 0x0B);
  EXPECT_EQ(run.Attr(15, 18), 0x0F);
}
