// The game screen's less travelled paths: falling terms of two digits, the
// highlight after a step, the grid under a stepped equation, the sound and
// picture of a solved equation, and the GAME OVER screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game_fixtures.h"

namespace {

using CellKind::Number;
using CellKind::XTerm;

std::vector<host::ToneEvent> Sounding(const HeadlessRun& run) {
  std::vector<host::ToneEvent> started;
  for (const host::ToneEvent& t : run.tones) {
    if (t.frequencyHz > 0) started.push_back(t);
  }
  return started;
}

// 2x + 3 = 7 stepped once to 2x = 4: the field now has eight rows.
int OneStepTaken() {
  ClearBoard(Zakreken().GameBoard);
  Zakreken().GameEscape = 0;
  Zakreken().NoScreenReadback = 0;
  DrawPlayfield();
  int16_t fieldRows = 9;
  DrawFieldGrid(fieldRows, 0);
  Equation e = MakeEquation({{3, 2, XTerm}, {4, 3, Number}, {5, 7, Number}}, 2);
  ShowGameEquation(fieldRows, e, Zakreken().GameBoard);
  HighlightPickedTerm(1, 4, fieldRows);
  DrawComponent(XCell(2), 2, 17, Zakreken().GameBoard);
  DrawComponent(NumberCell(4), 8, 17, Zakreken().GameBoard);
  TakeNewEquation(fieldRows, Zakreken().GameBoard, e);
  DrawFieldGrid(fieldRows, 0);
  ShowGameEquation(fieldRows, e, Zakreken().GameBoard);
  HighlightPickedTerm(2, 5, fieldRows);  // not the first pick: the old line keeps its glow
  // Falling terms of two digits carry their sign one column further left.
  DrawComponent(XCell(12), 1, 1, Zakreken().GameBoard);
  DrawComponent(XCell(-12), 3, 1, Zakreken().GameBoard);
  DrawComponent(NumberCell(7), 9, 1, Zakreken().GameBoard);
  DrawComponent(NumberCell(-3), 6, 3, Zakreken().GameBoard);
  EraseComponent(6, 3, Zakreken().GameBoard);
  return 0;
}

TEST(GameFieldReview, SteppedEquationAndFallingTerms) {
  const HeadlessRun run = RunProgram(OneStepTaken, "");
  ASSERT_EQ(run.status, 0);
  // The new equation in the former build row, the old one two lines below;
  // the separator of the old build row is blanked.
  EXPECT_EQ(run.Text(20, 20, 45), "                 2x   =     4                ");
  EXPECT_EQ(run.Text(20, 21, 45), std::string(45, ' '));
  EXPECT_EQ(run.Text(20, 22, 45), "            2x  + 3   =     7                ");
  EXPECT_EQ(run.Text(20, 19, 45), "────┴────┴────┴────┴────┴────┴────┴────┴─────");
  EXPECT_EQ(run.Char(42, 18), '=');
  EXPECT_EQ(run.Attr(42, 18), 0x0F);
  // Slot 5 glows from window column 26; the old line still glows at slot 4,
  // because only a first pick repaints it.
  for (int c = 45; c <= 48; ++c) EXPECT_EQ(run.Attr(c, 20), 11) << c;
  EXPECT_EQ(run.Attr(44, 20), 15);
  EXPECT_EQ(run.Attr(49, 20), 15);
  for (int c = 35; c <= 38; ++c) EXPECT_EQ(run.Attr(c, 22), 11) << c;
  EXPECT_EQ(run.Text(20, 4, 4), "+12x");
  EXPECT_EQ(run.Text(30, 4, 4), "-12x");
  EXPECT_EQ(run.Text(60, 4, 4), " + 7");
  EXPECT_EQ(run.Text(45, 6, 4), "    ");
  EXPECT_EQ(Zakreken().GameBoard[6][2].kind, CellKind::Empty);
  EXPECT_EQ(Zakreken().GameBoard[1][1].value, 12);
  EXPECT_EQ(Zakreken().GameBoard[EqualsColumn][8].kind, CellKind::EqualsBlock);
}

int SolveXIs2() {
  Console().SoundOn = 1;
  Zakreken().GameScore = 10;
  bool solved = false;
  CheckSolved(MakeEquation({{4, 1, XTerm}, {5, 2, Number}}, 2), Zakreken().GameScore, solved);
  return solved ? 0 : 1;
}

TEST(GameFieldReview, SolvedSweepAndCountUp) {
  // 300 ms in: the sweep is over and four of the five points are counted.
  const HeadlessRun during = RunProgram(SolveXIs2, "", "12:00:00.00", 300);
  ASSERT_EQ(during.status, 0);
  EXPECT_EQ(during.Text(3, 3, 5), "Goed!");
  EXPECT_EQ(during.Attr(3, 3), 0x80 | 11);
  EXPECT_EQ(during.Text(10, 1, 2), "14");
  const std::vector<host::ToneEvent> sweep = Sounding(during);
  ASSERT_EQ(sweep.size(), 100u);
  for (int i = 1; i <= 100; ++i) {
    EXPECT_EQ(sweep[i - 1].frequencyHz, 200 + 4 * i);
    EXPECT_EQ(sweep[i - 1].ms, 2 * (i - 1));
  }
  // Then a second's pause before "Goed!" goes again.
  EXPECT_GE(during.endMs, 1300);
}

// The top row is taken by the "=" block once the field is down to one row.
int16_t OverResult = -1;
int EndOfTheField() {
  ClearBoard(Zakreken().GameBoard);
  Zakreken().RedLines = 3;
  DrawPlayfield();
  OverResult = GameOverCheck(Zakreken().GameBoard) ? 1 : 0;  // an empty top row: nothing happens
  Zakreken().GameBoard[EqualsColumn][1] = {EmptyValue, CellKind::EqualsBlock};
  OverResult = static_cast<int16_t>(OverResult * 10 + (GameOverCheck(Zakreken().GameBoard) ? 1 : 0));
  return 0;
}

int EndOfTheFieldWithSound() {
  Console().SoundOn = 1;
  return EndOfTheField();
}

int EndOfTheFieldQuietly() {
  Console().SoundOn = 0;
  return EndOfTheField();
}

TEST(GameFieldReview, GameOverTuneFrameAndKeys) {
  // Another key does not end the screen; Enter does.
  const HeadlessRun run = RunProgram(EndOfTheFieldWithSound, "{wait 2500}a{wait 300}{Enter}");
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(OverResult, 1);
  const std::vector<host::ToneEvent> tones = Sounding(run);
  const int tune[] = {700, 700, 600, 780, 700, 600};
  ASSERT_EQ(tones.size(), 6u + 18u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(tones[i].frequencyHz, tune[i]) << i;
  for (int i = 6; i < 24; ++i) EXPECT_EQ(tones[i].frequencyHz, i % 2 == 0 ? 400 : 390) << i;
  // Each note of the tune stops, then 10 ms of silence.
  for (size_t i = 0; i + 1 < run.tones.size() && run.tones[i + 1].frequencyHz != 400; ++i) {
    if (run.tones[i].frequencyHz == 0) {
      EXPECT_EQ(run.tones[i + 1].ms - run.tones[i].ms, 10) << i;
    }
  }
  EXPECT_EQ(tones[7].ms - tones[6].ms, 35);
  EXPECT_GE(run.endMs, 2800);  // the "a" at 2500 ms did not end it
  // The frame has closed to three edges in the middle.
  const std::string edge = run.Text(16, 12, 53);
  EXPECT_EQ(edge.substr(0, 12), "░▒▓█");
  for (int row = 12; row <= 14; ++row) EXPECT_EQ(run.Text(16, row, 53), edge) << row;
  for (const int row : {4, 9, 11, 15, 20, 23}) EXPECT_EQ(run.Text(16, row, 53), std::string(53, ' ')) << row;
  EXPECT_EQ(run.Attr(16, 12), 1);
  EXPECT_EQ(run.Text(33, 18, 15), "Druk op [Enter]");
  EXPECT_EQ(run.Attr(33, 18), 4);
  EXPECT_EQ(run.Attr(41, 18), 12);
  EXPECT_EQ(run.Text(22, 6, 4), "█▀▀▀");
  EXPECT_EQ(run.Attr(22, 6), 14);
  EXPECT_EQ(run.Text(72, 3, 7), "Rood: 3");
  EXPECT_EQ(run.Attr(72, 3), 4);
  EXPECT_EQ(run.Attr(78, 3), 0x80 | 12);
}

TEST(GameFieldReview, GameOverWithoutSoundKeepsItsPaceAndEscEnds) {
  // Esc, typed early, ends the screen once the frame has closed (about 2.1 s
  // of tune and frame, silent or not).
  const HeadlessRun quiet = RunProgram(EndOfTheFieldQuietly, "{wait 1000}{Esc}");
  ASSERT_EQ(quiet.status, 0);
  EXPECT_EQ(OverResult, 1);
  EXPECT_TRUE(Sounding(quiet).empty());
  EXPECT_TRUE(quiet.Shows("Druk op [Enter]"));
  EXPECT_GT(quiet.endMs, 2100);
}

}  // namespace
