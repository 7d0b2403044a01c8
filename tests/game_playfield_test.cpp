#include <gtest/gtest.h>

#include <string>

#include "tests/game_fixtures.h"

namespace {

using CellKind::Number;
using CellKind::XTerm;

// x + 12x - 5 - x = 3 - 12x + 7 on a fresh playfield with nine rows.
int DrawAFullEquation() {
  ClearBoard(Zakreken().GameBoard);
  Zakreken().GameEscape = 0;
  Zakreken().NoScreenReadback = 0;
  DrawPlayfield();
  DrawFieldGrid(9, 0);
  const Equation e = MakeEquation(
      {{1, 1, XTerm}, {2, 12, XTerm}, {3, -5, Number}, {4, -1, XTerm}, {5, 3, Number}, {6, -12, XTerm}, {7, 7, Number}},
      1);
  ShowGameEquation(9, e, Zakreken().GameBoard);
  HighlightPickedTerm(1, 2, 9);
  DrawComponent(XCell(1), 2, 3, Zakreken().GameBoard);
  DrawComponent(NumberCell(-42), 8, 5, Zakreken().GameBoard);
  return 0;
}

TEST(GamePlayfield, EquationLineFrameAndGrid) {
  const HeadlessRun run = RunProgram(DrawAFullEquation, "");
  ASSERT_EQ(run.status, 0);
  // With nine rows the equation is on screen row 22, its "=" at column 42;
  // first terms of a side carry no "+", the x of 1 and -1 has no digit.
  EXPECT_EQ(run.Text(20, 22, 40), "   x +12x  - 5  - x   =     3 -12x  + 7 ");
  EXPECT_EQ(run.Char(42, 22), '=');
  // Nothing is written under it: the frame's bottom edge stays.
  EXPECT_EQ(run.Text(16, 23, 4), "░▒▓█");
  EXPECT_EQ(run.Text(16, 3, 53), run.Text(16, 23, 53));
  EXPECT_EQ(run.Char(69, 3), ' ');
  // The build row's grid with its white "=", and the separator under it.
  EXPECT_EQ(run.Text(20, 20, 45), "    │    │    │    │  = │    │    │    │     ");
  EXPECT_EQ(run.Attr(42, 20), 0x0F);
  EXPECT_EQ(run.Attr(41, 20), 0x08);
  EXPECT_EQ(run.Text(20, 21, 45), "────┴────┴────┴────┴────┴────┴────┴────┴─────");
  // The legend.
  EXPECT_EQ(run.Text(7, 25, 72), "←:links   →:rechts     ↑:groter  ↓:kleiner     End:snel    Page Down:+/-");
  EXPECT_EQ(run.Attr(7, 25), 11);
  EXPECT_EQ(run.Attr(8, 25), 3);
  // The picked term (slot 2) glows light cyan, the rest of the line is white.
  for (int c = 25; c <= 28; ++c) EXPECT_EQ(run.Attr(c, 22), 11) << c;
  EXPECT_EQ(run.Attr(24, 22), 15);
  EXPECT_EQ(run.Attr(29, 22), 15);
  // Falling components always show their sign.
  EXPECT_EQ(run.Text(25, 6, 4), " + x");
  EXPECT_EQ(run.Text(55, 8, 4), " -42");
}

// Three-digit numbers (grown to 100 or shrunk to -100) keep their sign in
// front, one column further left, on the equation line and falling.
int DrawHundreds() {
  ClearBoard(Zakreken().GameBoard);
  Zakreken().GameEscape = 0;
  Zakreken().NoScreenReadback = 1;
  DrawPlayfield();
  DrawFieldGrid(9, 0);
  const Equation e = MakeEquation({{1, 100, Number}, {2, -100, Number}, {5, 100, Number}, {6, 7, Number}}, 1);
  ShowGameEquation(9, e, Zakreken().GameBoard);
  DrawComponent(NumberCell(100), 2, 3, Zakreken().GameBoard);
  DrawComponent(NumberCell(-100), 8, 5, Zakreken().GameBoard);
  DrawComponent(NumberCell(-99), 4, 7, Zakreken().GameBoard);
  return 0;
}

TEST(GamePlayfield, HundredsShowTheirSign) {
  const HeadlessRun run = RunProgram(DrawHundreds, "");
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.Text(20, 22, 9), " 100 -100");
  EXPECT_EQ(run.Text(45, 22, 9), " 100  + 7");
  const struct {
    int column, row;
    const char* shown;
  } falling[] = {{25, 6, "+100"}, {55, 8, "-100"}, {35, 10, " -99"}};
  for (const auto& f : falling) EXPECT_EQ(run.Text(f.column, f.row, 4), f.shown) << f.shown;
}

TEST(GamePlayfield, EquationMirroredIntoTheBoard) {
  RunProgram(DrawAFullEquation, "");
  EXPECT_EQ(Zakreken().GameBoard[EqualsColumn][9].kind, CellKind::EqualsBlock);
  const int kinds[] = {0, 5, 5, 4, 5, 6, 4, 5, 4, 6};
  for (int c = 1; c <= 9; ++c) EXPECT_EQ(Zakreken().GameBoard[c][10].kind, kinds[c]) << "column " << c;
  EXPECT_EQ(Zakreken().GameBoard[6][10].value, 3);
  EXPECT_EQ(Zakreken().GameBoard[9][10].value, 100);
  EXPECT_EQ(Zakreken().GameBoard[8][3].value, -42);
}

TEST(GamePlayfield, NoHighlightWithoutScreenReadback) {
  const HeadlessRun run = RunProgram(
      [] {
        ClearBoard(Zakreken().GameBoard);
        Zakreken().GameEscape = 0;
        Zakreken().NoScreenReadback = 1;
        const Equation e = MakeEquation({{3, 2, XTerm}, {4, 3, Number}, {5, 7, Number}}, 2);
        ShowGameEquation(9, e, Zakreken().GameBoard);
        HighlightPickedTerm(1, 3, 9);
        Zakreken().NoScreenReadback = 0;
        return 0;
      },
      "");
  for (int c = 20; c <= 63; ++c) EXPECT_EQ(run.Attr(c, 22), 15) << c;
}

int StatusAndRedBars() {
  ShowStatusLine(123, 4, 2, 2);
  DrawFieldGrid(7, 2);
  return 0;
}

TEST(GamePlayfield, StatusLineAndRedBar) {
  const HeadlessRun run = RunProgram(StatusAndRedBars, "");
  EXPECT_EQ(run.Text(3, 1, 10), "Score: 123");
  EXPECT_EQ(run.Attr(3, 1), 14);
  EXPECT_EQ(run.Attr(10, 1), 15);
  EXPECT_EQ(run.Text(38, 1, 6), "Nog: 2");
  EXPECT_EQ(run.Text(72, 1, 7), "Niv.: 4");
  EXPECT_EQ(run.Text(72, 3, 7), "Rood: 2");
  EXPECT_EQ(run.Attr(78, 3), 12);
  // The red bar right under an unstepped equation (on screen row 18).
  for (int c = 20; c <= 64; ++c) {
    EXPECT_EQ(run.Char(c, 19), 219) << c;
    EXPECT_EQ(run.Attr(c, 19), 4) << c;
  }
  EXPECT_EQ(run.Char(42, 16), '=');
  EXPECT_EQ(run.Text(20, 17, 5), "────┴");
}

}  // namespace
