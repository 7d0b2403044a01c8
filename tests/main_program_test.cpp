// Start-up, intro, welcome screen, main menu and the joke screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

// Plays key scripts through the program on the headless machine and checks what is left:
// characters and colours of the 80 by 25 text screen, recorded tones, console bells, the cursor
// and the exit status. Each test builds its own runs with RunWeeg, using ToMenu for the keys that
// lead to the main menu, so no test depends on another. Screen positions are given column first
// and count from 1. A run stops when the program ends, when the script has no more keys, or at the
// virtual time passed as third argument.
const std::string MenuTitle = "BalansWegersOefenprogramma";

}  // namespace

TEST(MainProgram, NineEndsWithBlackScreenAndHiddenCursor) {
  const HeadlessRun run = RunWeeg(ToMenu(false) + "9");
  EXPECT_EQ(run.status, 0);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // ASSERT stops at the first wrong cell. With EXPECT, a screen that was not cleared could
      // report two failures for each of its 2000 cells.
      ASSERT_EQ(run.Char(column, row), ' ');
      ASSERT_EQ(run.Attr(column, row), 0x07);
    }
  }
  EXPECT_FALSE(run.cursor.visible);
}

TEST(MainProgram, StartUpAsksToWaitWhileCalibrating) {
  // 100 virtual ms in, the five calibration waits of 50 ms are still running.
  const HeadlessRun run = RunWeeg("", "12:00:00.00", 100);
  EXPECT_EQ(run.Text(24, 14, 23), "Please wait a moment...");
  for (int column = 24; column < 47; ++column) EXPECT_EQ(run.Attr(column, 14), 0x09) << column;
  EXPECT_FALSE(run.cursor.visible);
}

TEST(MainProgram, IntroTwinklesUntilAKeyThenWantsEnter) {
  // No key: the banner keeps twinkling; the intro's texts stand in yellow on blue.
  const HeadlessRun waiting = RunWeeg("{wait 20000}x");
  EXPECT_EQ(waiting.Text(24, 23, 15), "druk op [Enter]");
  EXPECT_EQ(waiting.Attr(24, 23), 0x1E);
  EXPECT_EQ(waiting.Text(20, 3, 19), "2x - 3 = x + 2 - 4x");
  EXPECT_EQ(waiting.Text(61, 8, 7), "3x = 12");
  EXPECT_EQ(waiting.Text(53, 21, 17), "-5 - 7x = -2x + 1");
  int coloured = 0, blocks = 0;
  for (int row = 6; row <= 15; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const uint8_t c = waiting.Char(column, row);
      // 219, 220 and 223 are the full, lower half and upper half blocks of code page 437. The low
      // four bits of an attribute are the foreground, where 7 is light grey and 1 is blue.
      if (c == 219 || c == 220 || c == 223) {
        ++blocks;
        coloured += (waiting.Attr(column, row) & 0x0F) != 7;
        EXPECT_NE(waiting.Attr(column, row) & 0x0F, 1) << "blue on blue is never picked";
      }
    }
  }
  EXPECT_GT(blocks, 100);
  EXPECT_GT(coloured, 0);
  // The key stops the pass within one cell's wait and beeps: sound is on in the intro.
  ASSERT_FALSE(waiting.tones.empty());
  // The x comes after a wait of 20000 virtual ms, so the first tone must start between 20000 and
  // 20060. An earlier one would mean that the banner itself makes sound.
  EXPECT_EQ(waiting.tones[0].frequencyHz, 500);
  EXPECT_GE(waiting.tones[0].ms, 20000);
  EXPECT_LE(waiting.tones[0].ms, 20060);
  // 75 is the status of a run whose keys ran out. The x did not leave the intro, which still waits
  // for Enter.
  EXPECT_EQ(waiting.status, 75);
  EXPECT_EQ(waiting.Text(24, 23, 15), "druk op [Enter]");
  // Esc ends the intro like Enter.
  EXPECT_TRUE(RunWeeg("{Esc}").Shows("Welkom in dit programma!"));
}

TEST(MainProgram, WelcomeTakesOnlyEnterAndJ) {
  const HeadlessRun welcome = RunWeeg("{Enter}nN{Esc}");
  EXPECT_TRUE(welcome.Shows("Welkom in dit programma!"));
  // Window coordinates count from 1 too, so the screen position is 12 + 11 - 1 = 22 and 3 + 5 - 1
  // = 7.
  EXPECT_EQ(welcome.Text(22, 7, 24), "Welkom in dit programma!");  // window (12,3), at (11,5)
  EXPECT_EQ(welcome.Text(22, 15, 25), "Anders druk op  [Enter] .");
  EXPECT_EQ(welcome.Attr(22, 7), 0x1E);
  EXPECT_EQ(welcome.Text(12, 3, 1), "╔");
  EXPECT_EQ(welcome.Text(70, 21, 1), "╝");
  EXPECT_EQ(welcome.ToneStarts(500), 2);  // n and N
  EXPECT_EQ(welcome.Bells(), 1);          // Esc rings the console bell
  EXPECT_FALSE(welcome.cursor.visible);

  for (const char* answer : {"j", "J", "{Enter}"}) {
    const HeadlessRun menu = RunWeeg(std::string("{Enter}") + answer + "{Esc}x");
    EXPECT_TRUE(menu.Shows(MenuTitle)) << answer;
    // The answer on the welcome screen decides the sound: j and J keep it on, Enter turns it off.
    // The same two keys at the menu must then give both tones or neither.
    const bool sound = std::string(answer) != "{Enter}";
    EXPECT_EQ((menu.TonesOf(600, 10) > 0), sound) << answer;
    EXPECT_EQ((menu.TonesOf(500, 20) > 0), sound) << answer;
  }
}

TEST(MainProgram, MainMenuLayout) {
  const HeadlessRun run = RunWeeg(ToMenu(false));
  // Window (12,3)-(68,20): texts at window column 16 are screen column 27.
  const std::vector<std::pair<int, std::string>> lines = {
      {7, MenuTitle},
      {10, "1 =  Instructies"},
      {11, "2 =  Theorie"},
      {12, "3 =  Oefenen"},
      {13, "4 =  Zakreken Spelen "},
      {14, "9 =  Einde programma"},
      {17, "Kies een mogelijkheid."},
  };
  for (const auto& [row, text] : lines) {
    // The byte length serves as the cell count, which holds because these texts are plain ASCII. A
    // box character takes one cell but several bytes.
    EXPECT_EQ(run.Text(27, row, static_cast<int>(text.size())), text) << row;
    EXPECT_EQ(run.Attr(27, row), 0x1E);
  }
  EXPECT_EQ(run.Text(12, 3, 1), "╔");
  EXPECT_EQ(run.Text(68, 20, 1), "╝");
  EXPECT_EQ(run.Text(15, 23, 1), "╔");
  EXPECT_EQ(run.Text(65, 25, 1), "╝");
  // The starry backdrop: blue dots on black around the boxes.
  int stars = 0;
  for (int row = 1; row <= 25; ++row) {
    // Columns 1 to 10 lie left of both boxes, so a full stop in a menu text cannot be mistaken for
    // a star.
    for (int column = 1; column <= 10; ++column) {
      const uint8_t c = run.Char(column, row);
      if (c == 250 || c == '.') {
        ++stars;
        EXPECT_EQ(run.Attr(column, row), 0x01);
      }
    }
  }
  EXPECT_GT(stars, 10);
}

TEST(MainProgram, JokeScreenTwiceThenKBeeps) {
  const std::vector<std::string> messages = {"Just kidding",         "   grapje  ",      "  grapke",
                                             "  a little joke",      "  are you bored?", "  una broma   ",
                                             "  beetje melig niet?", "  flauw niet?   ", "  just joking  "};
  const HeadlessRun first = RunWeeg(ToMenu(true) + "k", "12:00:00.00", 1500);
  bool found = false;
  // The text is picked at random, so one match is enough. The padding blanks belong to the
  // comparison.
  for (const auto& m : messages) found |= first.Text(34, 12, static_cast<int>(m.size())) == m;
  EXPECT_TRUE(found) << first.Row(12);
  EXPECT_EQ(first.Attr(34, 12), 0x1F);
  // A rising tone of 101 steps, 8 ms apart: 2i + 200 Hz.
  const std::vector<int> f = first.Frequencies();
  ASSERT_EQ(f.size(), 101u);
  // The start varies but the climb does not: 101 tones make 100 steps of 2 Hz, so a run from 398
  // ends at 598.
  for (size_t i = 1; i < f.size(); ++i) EXPECT_EQ(f[i] - f[i - 1], 2);
  EXPECT_GE(f.front(), 200);
  EXPECT_LE(f.front(), 398);
  // Smileys blink in yellow on black.
  int smileys = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // Characters 1 and 2 are the smileys of code page 437. In 0x8E the top bit is the blinking.
      if (first.Char(column, row) == 1 || first.Char(column, row) == 2) {
        ++smileys;
        EXPECT_EQ(first.Attr(column, row), 0x8E);
      }
    }
  }
  EXPECT_GT(smileys, 20);

  const HeadlessRun second = RunWeeg(ToMenu(false) + "kk", "12:00:00.00", 500);
  // Either warning may appear on the second k.
  EXPECT_TRUE(second.Shows("Denk er om, niet te vaak op deze toets drukken!") ||
              second.Shows("Pas op, niet te vaak doen!!"));
  EXPECT_EQ(second.Text(15, 10, 1), "╔");
  EXPECT_EQ(second.Attr(30, 12), 0x40);

  const HeadlessRun third = RunWeeg(ToMenu(true) + "kkk{wait 100}");
  EXPECT_TRUE(third.Shows(MenuTitle));
  EXPECT_TRUE((third.TonesOf(500, 20) > 0));
}
