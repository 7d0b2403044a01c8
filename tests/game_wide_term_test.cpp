// A falling x-term of 100 is five cells wide ("-100x"): its "x" stands on
// the grid's separator column, and every erase must give the grid back.
#include <gtest/gtest.h>

#include <string>

#include "tests/game_fixtures.h"

namespace {

const std::string GridRow = "    │    │    │    │    │    │    │    │     ";
const std::string BuildGridRow = "    │    │    │    │  = │    │    │    │     ";

enum class After { Landing, Clearing, RedLine };

BoardCell Falling;
After Stop = After::Landing;

// 2x + 3 = 7 under a nine-row field; one term falls (steered by the
// script's keys), then it is cleared as after an attempt, or first a red
// line is added as after a stacked one.
int FallOnce() {
  ClearBoard(Zakreken().GameBoard);
  Zakreken().GameEscape = 0;
  Zakreken().NoScreenReadback = 0;
  Zakreken().NumberRange = 50;
  Zakreken().FallDelay = 100;
  Zakreken().RedLines = 0;
  Zakreken().FieldRows = 9;
  DrawPlayfield();
  DrawFieldGrid(Zakreken().FieldRows, Zakreken().RedLines);
  const Equation e = MakeEquation({{3, 2, CellKind::XTerm}, {4, 3, CellKind::Number}, {5, 7, CellKind::Number}}, 2);
  ShowGameEquation(Zakreken().FieldRows, e, Zakreken().GameBoard);
  BoardCell component = Falling;
  DropComponent(Zakreken().FieldRows, component, Zakreken().GameBoard);
  if (Stop == After::Landing) return 0;
  if (Stop == After::RedLine) {
    AddRedLine(Zakreken().RedLines, Zakreken().GameBoard, Zakreken().FieldRows);
    ShowGameEquation(Zakreken().FieldRows, e, Zakreken().GameBoard);
  }
  ClearLandedComponents(Zakreken().GameBoard);
  return 0;
}

HeadlessRun Fall(int value, After stop, const std::string& keys) {
  Falling = XCell(value);
  Stop = stop;
  return RunProgram(FallOnce, keys + "{wait 100000}");
}

// Field lines first..last read as the grid, separators in dark grey.
void ExpectGrid(const HeadlessRun& run, int first, int last, const std::string& row) {
  for (int line = first; line <= last; ++line) {
    EXPECT_EQ(run.Text(20, line + 3, 45), row) << "field line " << line;
    for (int c = 1; c <= 8; ++c) EXPECT_EQ(run.Attr(5 * c + 19, line + 3), 0x08) << c << ", " << line;
  }
}

}  // namespace

TEST(GameWideTerm, MovedFallingAndClearedLeavesTheGridWhole) {
  struct Case {
    int value;
    const char* shown;  // screen columns 35-39 of the build row once landed
  };
  const Case cases[] = {{-100, "-100x"}, {100, "+100x"}, {-99, "-99x│"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Moved left off column 5 at once, it falls down column 4 into the build row.
    const HeadlessRun landed = Fall(c.value, After::Landing, "{Left}");
    ASSERT_EQ(landed.status, 0) << landed.message;
    ExpectGrid(landed, 1, 16, GridRow);
    EXPECT_EQ(landed.Text(35, 20, 5), c.shown);
    // Cleared after the attempt, the build row's line is the grid again.
    const HeadlessRun cleared = Fall(c.value, After::Clearing, "{Left}");
    ASSERT_EQ(cleared.status, 0) << cleared.message;
    ExpectGrid(cleared, 17, 17, BuildGridRow);
  }
}

TEST(GameWideTerm, AStackedTermGoesWithTheRedLinesBlanking) {
  // Left alone it lands on the "=" block in column 5, its "x" on the
  // separator at screen column 44; the red line blanks the field above.
  const HeadlessRun stacked = Fall(-100, After::Landing, "");
  EXPECT_EQ(stacked.Text(40, 18, 5), "-100x");
  const HeadlessRun run = Fall(-100, After::RedLine, "");
  ASSERT_EQ(run.status, 0) << run.message;
  EXPECT_EQ(Zakreken().FieldRows, 8);
  ExpectGrid(run, 1, 15, GridRow);
}
