/*
 * Checks the game's rules by calling them on hand-built boards and equations: the verdict on a
 * build row, the next equation, the solved test, the order of the falling terms, and the delays
 * and bonuses by level. Rules that need a screen, clock or speaker run inside RunProgram. It takes
 * a function without arguments, so such tests pass their cases in and read results back through
 * file-level variables. The flags behind Zakreken() and Console() outlive a test, so a test that
 * raises one sets it to 0 again when done.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/game_fixtures.h"

namespace {

using CellKind::Number;
using CellKind::XTerm;

// 2x + 3 = 7, solution 2, as the exercises' layout holds it.
const Equation TwoXPlus3Is7 = MakeEquation({{3, 2, XTerm}, {4, 3, Number}, {5, 7, Number}}, 2);

// One build row judged against TwoXPlus3Is7. Columns below the equals sign's form the left side,
// columns above it the right side.
struct RowCase {
  const char* name;
  std::vector<std::pair<int, BoardCell>> buildRow;  // column, cell
  bool aboveOccupied;
  bool valid;
  bool stacked;
};

// A row is valid when both sides hold a term and it solves to the equation's whole solution, 2. 2x
// = 4 passes; 2x = 6 gives 3 and fails. 2x - 4 with an empty right side fails although 2x - 4 = 0
// would also give 2. Gaps between terms do not matter: 3 + x = 5 is valid with its terms in
// columns 1, 2 and 9.
TEST(GameJudge, BuildRowVerdicts) {
  const RowCase cases[] = {
      {"2x = 4", {{4, XCell(2)}, {6, NumberCell(4)}}, false, true, false},
      {"2x = 5: 5 mod 2", {{4, XCell(2)}, {6, NumberCell(5)}}, false, false, false},
      {"x + 3 = x: a = 0", {{3, XCell(1)}, {4, NumberCell(3)}, {6, XCell(1)}}, false, false, false},
      {"2x = 6: wrong solution", {{4, XCell(2)}, {6, NumberCell(6)}}, false, false, false},
      {"2x - 4 on the left only", {{3, XCell(2)}, {4, NumberCell(-4)}}, false, false, false},
      {"-4 = -2x on the right only", {{6, NumberCell(-4)}, {7, XCell(-2)}}, false, false, false},
      {"3 + x = 5 spread out", {{1, NumberCell(3)}, {2, XCell(1)}, {9, NumberCell(5)}}, false, true, false},
      {"-x = -2 across", {{4, NumberCell(-2)}, {6, XCell(-1)}}, false, true, false},
      {"x = 2, negative a", {{4, XCell(-1)}, {6, NumberCell(-2)}}, false, true, false},
      {"valid but stacked", {{4, XCell(2)}, {6, NumberCell(4)}}, true, true, true},
      {"nothing yet, stacked", {}, true, false, true},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    ClearBoard(board);
    const int16_t fieldRows = 6;
    board[EqualsColumn][fieldRows] = {EmptyValue, CellKind::EqualsBlock};
    for (const auto& [column, cell] : c.buildRow) board[column][fieldRows] = cell;
    // Stacked depends on the field right above the equals sign. The 3x put there lies outside the
    // build row, so it must not change the sum.
    if (c.aboveOccupied) board[EqualsColumn][fieldRows - 1] = XCell(3);
    // A raised flag would make JudgeBuildRow leave both results as they are, as the next test
    // shows.
    Zakreken().GameEscape = 0;
    // Both start as true, so an expected false passes only if the call writes it.
    bool valid = true, stacked = true;
    JudgeBuildRow(fieldRows, board, TwoXPlus3Is7, valid, stacked);
    EXPECT_EQ(valid, c.valid);
    EXPECT_EQ(stacked, c.stacked);
  }
}

// The row holds 2x = 4, which is valid, and nothing lies above the equals sign. Both results start
// with the opposite values and must keep them while GameEscape is set.
TEST(GameJudge, EscLeavesTheVerdictAlone) {
  Board board;
  ClearBoard(board);
  board[4][6] = XCell(2);
  board[6][6] = NumberCell(4);
  Zakreken().GameEscape = 1;
  bool valid = false, stacked = true;
  JudgeBuildRow(6, board, TwoXPlus3Is7, valid, stacked);
  Zakreken().GameEscape = 0;
  EXPECT_FALSE(valid);
  EXPECT_TRUE(stacked);
}

// The left terms close up against the middle in slots 3 and 4, the right ones in slots 5 and 6,
// each side keeping its order. The field then loses a row, from 6 to 5, the board is emptied and
// the equals block moves into the new build row.
TEST(GameJudge, NewEquationIsPackedTowardsTheEqualsSign) {
  Board board;
  ClearBoard(board);
  int16_t fieldRows = 6;
  // Build row: 3 _ -x _ | = | _ 2 _ 4x; something stray in the field above.
  board[1][6] = NumberCell(3);
  board[3][6] = XCell(-1);
  board[5][6] = {EmptyValue, CellKind::EqualsBlock};
  board[7][6] = NumberCell(2);
  board[9][6] = XCell(4);
  board[2][2] = XCell(7);
  Equation e = TwoXPlus3Is7;
  TakeNewEquation(fieldRows, board, e);
  EXPECT_EQ(fieldRows, 5);
  // Entry 0 is a filler, so that the index is the slot number.
  const BoardCell expected[] = {{0, 0},        EmptyCell, EmptyCell, NumberCell(3), XCell(-1),
                                NumberCell(2), XCell(4),  EmptyCell, EmptyCell};
  for (int s = 1; s <= 8; ++s) {
    EXPECT_EQ(e.slot[s].kind, expected[s].kind) << "slot " << s;
    // For an empty slot only the kind counts; its value is left unchecked.
    if (expected[s].kind != CellKind::Empty) {
      EXPECT_EQ(e.slot[s].value, expected[s].value) << "slot " << s;
    }
  }
  EXPECT_EQ(e.slot[9].value, 2);  // the solution stays
  EXPECT_EQ(board[2][2].kind, CellKind::Empty);
  EXPECT_EQ(board[EqualsColumn][5].kind, CellKind::EqualsBlock);

  // With one row left nothing changes.
  fieldRows = 1;
  const Equation before = e;
  TakeNewEquation(fieldRows, board, e);
  EXPECT_EQ(fieldRows, 1);
  EXPECT_EQ(e.slot[4].value, before.slot[4].value);
}

struct SolvedCase {
  Equation equation;
  bool solved;
};
// Filled by the test before the run. The two lists below get one entry per case in the same order,
// so index i belongs to the same case in all three.
std::vector<SolvedCase> SolvedCases;
std::vector<int> ScoresAfter;
std::vector<bool> SolvedResults;

int CheckEverySolvedCase() {
  for (const SolvedCase& c : SolvedCases) {
    int16_t score = 10;
    // Starts as the opposite of the expected result, so CheckSolved has to write it in either
    // case.
    bool solved = !c.solved;
    CheckSolved(c.equation, score, solved);
    ScoresAfter.push_back(score);
    SolvedResults.push_back(solved);
  }
  return 0;
}

// Solved means exactly 1x in slot 4 and the solution in slot 5. So -x = -2 and 2 = x are not
// solved yet, though both have solution 2. A solved equation adds 5 points: 10 becomes 15.
TEST(GameJudge, OnlyXIsSolutionIsSolved) {
  SolvedCases = {
      {MakeEquation({{4, 1, XTerm}, {5, 2, Number}}, 2), true},
      {MakeEquation({{4, -1, XTerm}, {5, -2, Number}}, 2), false},
      {MakeEquation({{4, 2, Number}, {5, 1, XTerm}}, 2), false},
      {MakeEquation({{4, 1, XTerm}, {5, 3, Number}}, 2), false},
      // Further terms are not looked at: 2x + x = 1 + 2 with solution 1.
      {MakeEquation({{3, 2, XTerm}, {4, 1, XTerm}, {5, 1, Number}, {6, 2, Number}}, 1), true},
  };
  const HeadlessRun run = RunProgram(CheckEverySolvedCase, "");
  ASSERT_EQ(run.status, 0);
  for (size_t i = 0; i < SolvedCases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(SolvedResults[i], SolvedCases[i].solved);
    EXPECT_EQ(ScoresAfter[i], SolvedCases[i].solved ? 15 : 10);
  }
  // "Goed!" was shown and blanked again; the score is written in white.
  EXPECT_EQ(run.Text(3, 3, 5), "     ");
  EXPECT_EQ(run.Text(10, 1, 2), "15");
  EXPECT_EQ(run.Attr(10, 1), 0x0F);
}

// The picks take turns between the left slots 1-4 and the right slots 5-8: here 2, 1, 3, 4 on the
// left and 8, 7, 6, 5 on the right. In both equations the left side opens with an x-term and the
// right side with a number.
TEST(GamePicks, OrderOfTheFallingTerms) {
  // 3 + 2x + 4 - x = x + 5 + 2x + 6
  const Equation e = MakeEquation({{1, 3, Number},
                                   {2, 2, XTerm},
                                   {3, 4, Number},
                                   {4, -1, XTerm},
                                   {5, 1, XTerm},
                                   {6, 5, Number},
                                   {7, 2, XTerm},
                                   {8, 6, Number}},
                                  1);
  Zakreken().NoScreenReadback = 1;  // no highlight: no screen needed
  // Carries the slots already taken from one call to the next, so the same array must be passed
  // for a whole attempt, with n counting up from 1.
  int16_t picked[9];
  BoardCell component;
  const int expected[] = {0, 2, 8, 1, 7, 3, 6, 4, 5};
  for (int n = 1; n <= 8; ++n) {
    PickNextComponent(n, e, component, picked);
    EXPECT_EQ(picked[n], expected[n]) << "pick " << n;
    EXPECT_EQ(component.value, e.slot[expected[n]].value);
  }
  // A new attempt starts afresh; four terms in slots 3-6.
  const Equation four = MakeEquation({{3, 5, Number}, {4, 2, XTerm}, {5, -3, XTerm}, {6, 7, Number}}, 1);
  const int expectedFour[] = {0, 4, 6, 3, 5};
  for (int n = 1; n <= 4; ++n) {
    PickNextComponent(n, four, component, picked);
    EXPECT_EQ(picked[n], expectedFour[n]) << "pick " << n;
  }
  // The first attempt left slot 3 here; the 0 shows that a new attempt wipes the older picks.
  EXPECT_EQ(picked[5], 0);
  Zakreken().NoScreenReadback = 0;
}

TEST(GameLevels, FallDelaysAndBonusTable) {
  // The delay shrinks as the level rises, with 18 and 19 sharing 110 ms. Level 77 stands for the
  // levels past the table's end, which keep level 20's 108 ms.
  const std::pair<int, int> delays[] = {{1, 1000}, {2, 800},  {9, 370},  {15, 180}, {16, 140},
                                        {17, 120}, {18, 110}, {19, 110}, {20, 108}, {77, 108}};
  for (const auto& [level, ms] : delays) {
    int16_t fallDelay = 0;
    FallDelayForLevel(static_cast<int16_t>(level), fallDelay);
    EXPECT_EQ(fallDelay, ms) << "level " << level;
  }
  // The pairs sit on the edges of the steps: 20 and 29 both give 100, 30 gives 150. Level 90 still
  // gets level 50's 300.
  const std::pair<int, int> bonuses[] = {{1, 1},    {2, 1},    {4, 2},    {9, 5},    {11, 8},   {13, 20},
                                         {15, 40},  {19, 80},  {20, 100}, {29, 100}, {30, 150}, {39, 175},
                                         {44, 200}, {45, 250}, {50, 300}, {90, 300}};
  for (const auto& [level, points] : bonuses) {
    EXPECT_EQ(LevelBonusPoints(static_cast<int16_t>(level)), points) << "level " << level;
  }
}

// The figures fit bonus * (120 - seconds) / 90, rounded, with the full bonus up to 30 s and
// nothing from 120 s on. 40 points at 32 s give 39.1, so 39; 300 at 100 s give 66.7, so 67; the
// half point left of 1 at 75 s becomes 0.
TEST(GameLevels, SpeedRule) {
  struct Case {
    int bonus;
    long seconds;
    int points;
  };
  const Case cases[] = {{40, 25, 40}, {40, 31, 40}, {40, 32, 39}, {40, 75, 20},  {40, 120, 0},
                        {40, 121, 0}, {1, 75, 0},   {2, 75, 1},   {300, 100, 67}};
  for (const Case& c : cases) {
    EXPECT_EQ(SpeedAdjustedBonus(c.bonus, c.seconds), c.points) << c.bonus << " in " << c.seconds << " s";
  }
}

// One level's end, from a prepared board and clock.
struct BonusCase {
  int level;
  int redLines;
  int seconds;
  int scoreBefore;
};
BonusCase Bonus;
int16_t BonusScore;

int RunLevelBonus() {
  Board board;
  ClearBoard(board);
  // Red lines fill the field from the bottom: 2 of them take rows 9 and 10, and with 0 the loop
  // starts at 11 and does nothing.
  for (int r = 11 - Bonus.redLines; r <= 10; ++r) {
    for (int c = 1; c <= 9; ++c) board[c][r] = {EmptyValue, CellKind::RedCell};
  }
  // The start is stamped before the delay, so LevelBonus finds that many seconds gone by. The
  // clock is virtual, so the test itself does not wait.
  Zakreken().LevelStartTime = GetTimeOfDay();
  Delay(Bonus.seconds * 1000);
  BonusScore = static_cast<int16_t>(Bonus.scoreBefore);
  LevelBonus(board, static_cast<int16_t>(Bonus.level), BonusScore);
  return 0;
}

TEST(GameLevels, LevelBonusSums) {
  struct Case {
    BonusCase bonus;
    int scoreAfter;
  };
  const Case cases[] = {
      {{1, 0, 25, 15}, 26},    // 15 + 10 rows + 1
      {{15, 2, 75, 15}, 43},   // 15 + 8 rows + (40 - 20)
      {{15, 2, 121, 15}, 23},  // no level bonus after 120 s, still the rows
      {{30, 0, 10, 0}, 160},   // 10 rows + 150
  };
  for (const Case& c : cases) {
    Bonus = c.bonus;
    // A run per case gives each its own host and clock.
    const HeadlessRun run = RunProgram(RunLevelBonus, "");
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(BonusScore, c.scoreAfter) << "level " << c.bonus.level;
    EXPECT_EQ(run.Text(10, 1, std::to_string(c.scoreAfter).size()), std::to_string(c.scoreAfter));
  }
}

TEST(GameLevels, LevelBonusSoundsAndCountUp) {
  Console().SoundOn = 1;
  Bonus = {1, 8, 10, 0};  // two rows, bonus 1
  const HeadlessRun run = RunProgram(RunLevelBonus, "");
  // Switched off before the checks, so that a failing one cannot leave the sound on for later
  // tests.
  Console().SoundOn = 0;
  const std::vector<int> f = run.Frequencies();
  // Row bonus over three field lines, the frame closing, one count-up step.
  const std::vector<int> head(f.begin(), f.begin() + 4);
  EXPECT_EQ(head, (std::vector<int>{190, 230, 270, 1028}));
  EXPECT_EQ(std::count(f.begin(), f.end(), 505), 2);
  EXPECT_EQ(std::count(f.begin(), f.end(), 520), 1);
  EXPECT_EQ(f.back(), 1066 - 22 * 4);
  // The frame has opened again over an empty field.
  EXPECT_EQ(run.Text(16, 3, 4), "░▒▓█");
  EXPECT_EQ(run.Text(16, 22, 53), "░▒▓█" + std::string(45, ' ') + "█▓▒░");
}

int BonusTextPoints = 0;
// The x's show how far the bonus text reaches: cells it does not write keep their x.
int WriteOneBonusText() {
  SetWindow(1, 1, 80, 25);
  WriteAt(33, 5, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
  WriteBonusText(BonusTextPoints);
  return 0;
}

// The text is followed by 18 blanks, which wipe a longer older one. With 0 points only the blanks
// are written, from column 33 to 50, and the x's from column 51 on remain.
TEST(GameLevels, BonusText) {
  const std::string blanks(18, ' ');
  const std::pair<int, std::string> cases[] = {
      {1, "1 punt bonus " + blanks}, {12, "12 punten bonus " + blanks}, {0, blanks + "xxxxxxxxxxxx"},  // nothing shows
  };
  for (const auto& [points, text] : cases) {
    BonusTextPoints = points;
    const HeadlessRun run = RunProgram(WriteOneBonusText, "");
    EXPECT_EQ(run.Text(33, 5, static_cast<int>(text.size())), text) << points;
  }
}

}  // namespace
