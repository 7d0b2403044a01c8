#include <gtest/gtest.h>

#include <array>
#include <string>

#include "shell/exercise_menu.h"
#include "console/toolkit.h"
#include "tests/harness.h"

namespace {

constexpr uint8_t OnBlue(int color) { return static_cast<uint8_t>(0x10 | color); }
constexpr uint8_t Yellow = OnBlue(14), Grey = OnBlue(7), LightBlue = OnBlue(9), Red = OnBlue(4);

// Progress the exercise menu starts from in MenuWithProgress.
std::array<ExerciseProgress, ExerciseCount + 1> Fixture;

int MenuWithProgress() {
  for (int e = 1; e <= ExerciseCount; ++e) {
    ExerciseRun().Progress[e] = Fixture[e];
    ExerciseRun().ExerciseActive[e] = 1;
  }
  Console().SoundOn = 1;
  RunExerciseMenu();
  return 0;
}

void SetFixture(std::array<int, 4> scores, int cellCode) {
  for (int e = 1; e <= ExerciseCount; ++e) {
    Fixture[e].Score = static_cast<int16_t>(scores[e - 1]);
    for (int c = 1; c <= BarCells; ++c) Fixture[e].Cells[c] = static_cast<int16_t>(cellCode);
  }
}

// Menu entries lie in the window (17, 3)-(70, 21).
uint8_t EntryAttr(const HeadlessRun& run, int entry) { return run.Attr(30, 6 + 2 * entry); }

}  // namespace

TEST(ExerciseMenuScreen, FreshProgramShowsEveryEntryYellow) {
  const HeadlessRun run = RunWeeg(ToMenu(false) + "3");
  ASSERT_EQ(run.status, 75);
  EXPECT_EQ(run.Text(17, 3, 1), "╔");
  EXPECT_EQ(run.Text(70, 21, 1), "╝");
  EXPECT_EQ(run.Text(24, 5, 11), "      Kies:");
  const char* entries[] = {"1   =  Oefening 1", "2   =  Oefening 2", "3   =  Oefening 3", "4   =  Oefening 4",
                           "5   =  Overzicht"};
  for (int entry = 1; entry <= 5; ++entry) {
    EXPECT_EQ(run.Text(30, 6 + 2 * entry, 17).substr(0, std::string(entries[entry - 1]).size()), entries[entry - 1]);
    EXPECT_EQ(EntryAttr(run, entry), Yellow) << entry;
  }
  EXPECT_EQ(run.Text(24, 18, 37), "    [Esc] =  Terug naar het hoofdmenu");
  EXPECT_EQ(run.Attr(40, 18), Yellow);
  EXPECT_FALSE(run.cursor.visible);
}

TEST(ExerciseMenuScreen, GreyEntriesFollowTheScores) {
  struct Case {
    std::array<int, 4> scores;
    std::array<bool, 5> grey;  // entries 1..5
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {false, false, false, false, false}},
      {{30, 27, 27, 30}, {true, true, true, true, true}},
      {{29, 26, 26, 29}, {false, false, false, false, false}},
      {{0, 27, 0, 0}, {false, true, false, false, false}},
      // Above full marks still greys the exercise, but the overview entry
      // wants the four scores exactly.
      {{31, 27, 27, 30}, {true, true, true, true, false}},
      {{30, 28, 27, 30}, {true, true, true, true, false}},
  };
  for (const Case& c : cases) {
    SetFixture(c.scores, 0);
    const HeadlessRun run = RunProgram(MenuWithProgress, "");
    ASSERT_EQ(run.status, 75);
    for (int entry = 1; entry <= 5; ++entry) {
      EXPECT_EQ(EntryAttr(run, entry), c.grey[entry - 1] ? Grey : Yellow)
          << "entry " << entry << " with scores " << c.scores[0] << "," << c.scores[1] << "," << c.scores[2] << ","
          << c.scores[3];
    }
    EXPECT_EQ(run.Attr(40, 18), Yellow);  // the Esc line is yellow whatever the scores
  }
}

TEST(ExerciseMenuScreen, KeysAndWaysBack) {
  // Other keys beep and are ignored; a greyed entry still opens.
  SetFixture({30, 27, 27, 30}, 0);
  HeadlessRun run = RunProgram(MenuWithProgress, "x6{Enter}");
  EXPECT_EQ(run.status, 75);
  EXPECT_EQ(run.Frequencies(), (std::vector<int>{500, 500, 500}));
  EXPECT_TRUE(run.Shows("5   =  Overzicht"));
  for (int e = 1; e <= ExerciseCount; ++e) EXPECT_EQ(ExerciseRun().ExerciseActive[e], 0) << e;

  // Esc on the menu returns from it.
  run = RunProgram(MenuWithProgress, "{Esc}");
  EXPECT_EQ(run.status, 0);

  // Esc and Enter on the overview go back to the exercise menu, Esc there to the main menu.
  run = RunWeeg(ToMenu(false) + "35{Esc}");
  EXPECT_TRUE(run.Shows("5   =  Overzicht"));
  run = RunWeeg(ToMenu(false) + "35{Enter}");
  EXPECT_TRUE(run.Shows("5   =  Overzicht"));
  run = RunWeeg(ToMenu(false) + "35{Esc}{Esc}");
  EXPECT_TRUE(run.Shows("Kies een mogelijkheid."));
}

// The overview lies in the window (9, 3)-(67, 21): its bars start at
// column 30 of the screen, on rows 9, 11, 13 and 15.
TEST(ExerciseMenuOverview, FreshProgramShowsShadeRowsOf30And27) {
  const HeadlessRun run = RunWeeg(ToMenu(true) + "35");
  ASSERT_EQ(run.status, 75);
  EXPECT_EQ(run.Text(17, 5, 24), "Overzicht van de scores:");
  EXPECT_EQ(run.Text(17, 18, 14), "[Esc] =  Terug");
  const int lengths[] = {30, 27, 27, 30};
  for (int e = 1; e <= ExerciseCount; ++e) {
    const int row = 7 + 2 * e;
    EXPECT_EQ(run.Text(17, row, 13), "Oefening " + std::to_string(e) + "   ");
    for (int column = 17; column < 27; ++column) EXPECT_EQ(run.Attr(column, row), Yellow) << e;
    for (int cell = 1; cell <= 31; ++cell) {
      const int column = 29 + cell;
      if (cell <= lengths[e - 1]) {
        EXPECT_EQ(run.Char(column, row), 177) << e << " cell " << cell;
        EXPECT_EQ(run.Attr(column, row), LightBlue) << e << " cell " << cell;
      } else {
        EXPECT_EQ(run.Char(column, row), ' ') << e << " cell " << cell;
      }
    }
  }
  EXPECT_FALSE(run.cursor.visible);
  // Only Enter and Esc are allowed on the overview.
  EXPECT_EQ(RunWeeg(ToMenu(true) + "35a1").Frequencies(), (std::vector<int>{500, 500}));
}

TEST(ExerciseMenuOverview, BarsShowTheCellCodes) {
  // Exercise 1: a run left partway (right, wrong, then open); exercise 2: all
  // right, of which cells 28..30 are hidden; exercise 3: unknown codes draw
  // as open; exercise 4: unstarted cells write nothing and keep the cursor,
  // so the later cells move left over the shade.
  SetFixture({0, 0, 0, 0}, 0);
  for (int c = 1; c <= 3; ++c) Fixture[1].Cells[c] = 9;
  Fixture[1].Cells[4] = 4;
  Fixture[1].Score = 3;
  for (int c = 1; c <= BarCells; ++c) Fixture[2].Cells[c] = 9;
  Fixture[2].Score = 27;
  Fixture[3].Cells[1] = 7;
  Fixture[3].Cells[2] = -1;
  for (int c = 1; c <= 5; ++c) Fixture[4].Cells[c] = 2;
  for (int c = 6; c <= 10; ++c) Fixture[4].Cells[c] = 4;

  const HeadlessRun run = RunProgram(MenuWithProgress, "5");
  ASSERT_EQ(run.status, 75);
  auto bar = [&](int row, int cell) { return std::pair{run.Char(29 + cell, row), run.Attr(29 + cell, row)}; };
  using Cell = std::pair<uint8_t, uint8_t>;
  const Cell right{219, LightBlue}, wrong{219, Red}, open{177, LightBlue};

  EXPECT_EQ(bar(9, 1), right);
  EXPECT_EQ(bar(9, 3), right);
  EXPECT_EQ(bar(9, 4), wrong);
  EXPECT_EQ(bar(9, 5), open);
  EXPECT_EQ(bar(9, 30), open);

  EXPECT_EQ(bar(11, 1), right);
  EXPECT_EQ(bar(11, 27), right);
  for (int cell = 28; cell <= 31; ++cell) EXPECT_EQ(run.Char(29 + cell, 11), ' ') << cell;

  EXPECT_EQ(bar(13, 1), open);
  EXPECT_EQ(bar(13, 2), open);

  for (int cell = 1; cell <= 5; ++cell) EXPECT_EQ(bar(15, cell), wrong) << cell;
  for (int cell = 6; cell <= 25; ++cell) EXPECT_EQ(bar(15, cell), open) << cell;
  for (int cell = 26; cell <= 30; ++cell) EXPECT_EQ(bar(15, cell), open) << cell;  // the pre-written shade

  for (int e = 1; e <= ExerciseCount; ++e) {
    EXPECT_EQ(run.Text(17, 7 + 2 * e, 10), "Oefening " + std::to_string(e));
    EXPECT_EQ(run.Attr(17, 7 + 2 * e), Yellow);
  }
}
