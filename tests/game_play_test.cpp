/*
 * Plays the falling-term game with scripted keys and checks the board, the screen, the tones and
 * the clock afterwards. Some tests start at the main menu; others run a small function that sets
 * up the shared Zakreken() state, calls one stage of the game and returns. Such functions take no
 * arguments, so test cases and results travel through globals set before the run and read after
 * it. A game still going when the script runs out is expected to end with status 75, a function
 * that returns with 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/game_fixtures.h"

namespace {

using CellKind::Number;
using CellKind::XTerm;

long HundredthsOfHour(const TimeOfDay& t) { return (t.minute * 60L + t.second) * 100 + t.hundredth; }

const std::vector<int> RedLineTones = {750, 700, 650, 600, 550, 500, 450, 400, 350, 300, 600, 300};

// --- Whole games from the main menu.

TEST(GamePlay, UntouchedComponentLandsOnTheEqualsSignAndCostsARedLine) {
  // A level-1 component passes a row in 2 x 1000 ms; it lands after ~15 s.
  const HeadlessRun run = RunWeeg(ToMenu(true) + "4{Enter}{Enter}1{Enter}{wait 17000}");
  EXPECT_EQ(run.status, 75);
  EXPECT_EQ(Zakreken().RedLines, 1);
  // Nine rows less one red line. With f rows the equation stands on screen row 2f + 4 and the
  // build row on 2f + 2, here 20 and 18, which is where the checks below look.
  EXPECT_EQ(Zakreken().FieldRows, 8);
  EXPECT_EQ(run.Text(72, 3, 7), "Rood: 1");
  EXPECT_TRUE(ContainsRun(run.Frequencies(), RedLineTones));
  // The equation now sits a row higher, with the "=" block above it.
  EXPECT_EQ(Zakreken().GameBoard[EqualsColumn][8].kind, CellKind::EqualsBlock);
  EXPECT_EQ(Zakreken().GameBoard[EqualsColumn][9].kind, CellKind::EquationGap);
  EXPECT_EQ(run.Char(42, 2 * 8 + 4), '=');
  for (int c = 1; c <= 9; ++c) EXPECT_EQ(Zakreken().GameBoard[c][10].kind, CellKind::RedCell);
  // No trace of the stacked term in the new build row.
  EXPECT_EQ(run.Text(20, 2 * 8 + 2, 45).find('x'), std::string::npos);
}

TEST(GamePlay, RedLinesDownToOneRowEndInGameOver) {
  // Every untouched component stacks; eight red lines leave one row.
  const HeadlessRun run = RunWeeg(ToGame(1) + "{wait 75000}");
  EXPECT_EQ(run.status, 75);
  // Red lines and field rows add up to nine throughout, so eight red lines leave the one row.
  EXPECT_EQ(Zakreken().RedLines, 8);
  EXPECT_EQ(Zakreken().FieldRows, 1);
  EXPECT_TRUE(run.Shows("Druk op [Enter]"));
  EXPECT_TRUE(run.Shows("█▀▀▀ █▀▀█ █▄ ▄█ █▀▀▀   █▀▀█ █   █ █▀▀▀ █▀▀█"));
  EXPECT_EQ(run.Text(72, 3, 7), "Rood: 8");
  // Column 78 holds the digit of the count. 12 is light red and the top bit of a text attribute
  // makes it blink.
  EXPECT_EQ(run.Attr(78, 3), 0x80 | 12);
}

TEST(GamePlay, LevelChoiceAsksAgainOutsideOneToFifteen) {
  // 0, 16 and 99 are refused, a third digit is ignored, a letter beeps.
  const HeadlessRun run =
      RunWeeg(ToMenu(true) + "4{Enter}{Enter}0{Enter}16{Enter}99{Enter}a123{Backspace}{Backspace}123{Enter}{wait 100}");
  // Typing 123 leaves 12, the two backspaces empty the field, and the second 123 gives 12 again. A
  // digit left over from the first try would change the level.
  EXPECT_EQ(Zakreken().GameLevel, 12);
  EXPECT_EQ(Zakreken().FallDelay, 300);
  EXPECT_EQ(run.Text(72, 1, 8), "Niv.: 12");
  const std::vector<int> tones = run.Frequencies();
  EXPECT_GE(std::count(tones.begin(), tones.end(), 500), 1);
}

// The leftovers differ from a new game's values, so a field that PlayGame fails to reset shows up
// in the test. GameEscape matters as well: the run must still be in play when its keys end.
int PlayAfterAnEarlierGame() {
  // What an earlier game left behind.
  Zakreken().GameScore = 77;
  Zakreken().LevelsPlayed = 5;
  Zakreken().FieldRows = 3;
  Zakreken().RedLines = 6;
  Zakreken().GameEscape = 1;
  PlayGame();
  return 0;
}

TEST(GamePlay, ANewGameStartsAfresh) {
  const HeadlessRun run = RunProgram(PlayAfterAnEarlierGame, "2{Enter}{wait 500}");
  EXPECT_EQ(run.status, 75);
  EXPECT_EQ(Zakreken().GameLevel, 2);
  EXPECT_EQ(Zakreken().LevelsPlayed, 1);
  EXPECT_EQ(Zakreken().GameScore, 0);
  EXPECT_EQ(Zakreken().RedLines, 0);
  EXPECT_EQ(Zakreken().FieldRows, 9);
  EXPECT_EQ(Zakreken().FallDelay, 800);
  EXPECT_EQ(run.Text(3, 1, 8), "Score: 0");
  EXPECT_EQ(run.Text(72, 3, 7), "Rood: 0");
  EXPECT_EQ(run.Text(38, 1, 6), "Nog: 3");
}

TEST(GamePlay, XOnTheTitleScreenLeavesWithoutPlaying) {
  // A new game sets LevelsPlayed to 1, so an unchanged 42 shows that none was started.
  Zakreken().LevelsPlayed = 42;
  const HeadlessRun run = RunProgram(
      [] {
        RunGameMenu();
        return 0;
      },
      "{Enter}x");
  ASSERT_EQ(run.status, 0) << run.message;
  EXPECT_EQ(Zakreken().LevelsPlayed, 42);
  // Light grey on black, and empty.
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(run.Row(row), std::string(80, ' ')) << row;
    // ASSERT stops at the first wrong cell, which avoids up to 2000 failures for one badly cleared
    // screen.
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(run.Attr(c, row), 0x07) << c << "," << row;
  }
}

int16_t ChosenLevel;
int ChooseOnly() {
  // The level is passed by reference. The 7 must survive Esc even though a 1 has been typed and is
  // on screen by then.
  ChosenLevel = 7;
  Zakreken().GameEscape = 0;
  ChooseLevel(ChosenLevel);
  return 0;
}

TEST(GamePlay, EscAtTheLevelChoice) {
  const HeadlessRun run = RunProgram(ChooseOnly, "1{Esc}");
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(Zakreken().GameEscape, 1);
  EXPECT_EQ(ChosenLevel, 7);
  EXPECT_EQ(run.Text(19, 12, 26), "Kies het niveau (1-15):  1");
  EXPECT_TRUE(run.Shows("Let op! Je kan een term maar één keer groter"));
  EXPECT_EQ(run.Text(19, 7, 17), "     » ZAKREKEN «");
}

// --- Keys during one fall step.

struct KeyCase {
  const char* name;
  int column;
  std::vector<std::pair<int, int>> occupied;  // column, row
  const char* keys;
  int calls;
  int expectColumn;
  int expectLine;
  int expectValue;
  int expectKey;  // -1: not checked
};
// Points into the test's own table, so it is valid only while that test runs.
const KeyCase* CurrentKeyCase = nullptr;
int KeyColumn, KeyLine, KeyValue, KeyAfter;

// A component 3 at line 5 (row 3) of the given column, keys handled.
int HandleOneCase() {
  const KeyCase& c = *CurrentKeyCase;
  ClearBoard(Zakreken().GameBoard);
  // The obstacles go in after the board is cleared and before the component is drawn, since
  // DrawComponent stores the component in its cell as well.
  for (const auto& [column, row] : c.occupied) Zakreken().GameBoard[column][row] = NumberCell(1);
  Zakreken().NumberRange = 10;
  Zakreken().FallDelay = 200;
  Zakreken().GameEscape = 0;
  BoardCell component = NumberCell(3);
  int column = c.column;
  int line = 5;
  uint8_t key = GameKeyNone;
  // These flags live outside the loop because they carry over from one call to the next: the
  // second Up of a case must find that the component has already grown.
  bool grown = false, shrunk = false;
  DrawComponent(component, column, line, Zakreken().GameBoard);
  for (int i = 0; i < c.calls; ++i) {
    while (!KeyPressed()) IdleWait();
    HandleGameKeys(Zakreken().GameBoard, column, line, component, key, grown, shrunk);
  }
  KeyColumn = column;
  KeyLine = line;
  KeyValue = component.value;
  KeyAfter = key;
  return 0;
}

TEST(GameKeys, SidewaysSignAndFastDrop) {
  const KeyCase cases[] = {
      {"left at column 1", 1, {}, "{Left}", 1, 1, 5, 3, -1},
      {"right at column 9", 9, {}, "{Right}", 1, 9, 5, 3, -1},
      {"left free", 5, {}, "{Left}", 1, 4, 5, 3, GameKeyNone},
      {"right free", 5, {}, "{Right}", 1, 6, 5, 3, GameKeyNone},
      {"left beside a term", 5, {{4, 3}}, "{Left}", 1, 5, 5, 3, -1},
      {"left while resting on a term", 5, {{5, 4}}, "{Left}", 1, 5, 5, 3, -1},
      {"left where it would rest at once", 5, {{4, 4}}, "{Left}", 1, 5, 5, 3, -1},
      {"right where it would rest at once", 5, {{6, 4}}, "{Right}", 1, 5, 5, 3, -1},
      {"K is Left", 5, {}, "K", 1, 4, 5, 3, -1},
      {"a key during the move's wait is dropped", 5, {}, "{Left}{wait 50}{Up}", 1, 4, 5, 3, GameKeyNone},
      {"End during the move's wait drops", 5, {{4, 8}}, "{Left}{wait 50}{End}", 1, 4, 13, 3, KeyEnd},
      {"only the last waiting key counts", 5, {}, "{Right}{Left}", 1, 4, 5, 3, -1},
      {"fast drop to the upper line of the resting row", 7, {{7, 9}}, "w", 1, 7, 15, 3, 'w'},
      {"fast drop on something does nothing", 7, {{7, 4}}, "{Home}", 1, 7, 5, 3, KeyHome},
      {"Page Down flips the sign", 5, {}, "{PgDn}", 1, 5, 5, -3, -1},
      {"Tab, +, - and Page Up flip too", 5, {}, "{Tab}{wait 10}+{wait 10}-{wait 10}{PgUp}", 4, 5, 5, 3, -1},
      {"a sign key twice gives the value back", 5, {}, "{PgDn}{wait 100}{PgDn}", 2, 5, 5, 3, -1},
      {"Up once grows by one", 5, {}, "{Up}", 1, 5, 5, 4, GameKeyNone},
      {"Down once shrinks by one", 5, {}, "{Down}", 1, 5, 5, 2, GameKeyNone},
      {"a second Up in the same fall does nothing", 5, {}, "{Up}{wait 2000}{Up}", 2, 5, 5, 4, KeyUp},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    CurrentKeyCase = &c;
    // The long wait at the end keeps the script going while the handler sits out its own delays;
    // otherwise the run could end before the function returns.
    const HeadlessRun run = RunProgram(HandleOneCase, std::string(c.keys) + "{wait 5000}");
    ASSERT_EQ(run.status, 0) << run.message;
    EXPECT_EQ(KeyColumn, c.expectColumn);
    EXPECT_EQ(KeyLine, c.expectLine);
    EXPECT_EQ(KeyValue, c.expectValue);
    if (c.expectKey >= 0) {
      EXPECT_EQ(KeyAfter, c.expectKey);
    }
    // Drawn where it is, and stored in its cell.
    EXPECT_EQ(Zakreken().GameBoard[KeyColumn][(KeyLine + 1) / 2].value, KeyValue);
    // A column's four characters start at screen column 5 * column + 15 and the sign is the second
    // of them. Line n is drawn on screen row n + 3.
    EXPECT_EQ(run.Char(5 * KeyColumn + 15 + 1, KeyLine + 3), KeyValue < 0 ? '-' : '+');
  }
}

// --- One whole fall down column 5 onto the "=" block.

int16_t FallRange = 10;
BoardCell Landed;
int LandedAtMs;

// Shows 2x = 4 and lets a 3 fall. The equation has to be shown first, as that puts the "=" block
// in row 9 of column 5, where it stops the fall in row 8. FallDelay is not set here, so a caller
// must set it before the run.
int DropOntoTheEqualsBlock() {
  ClearBoard(Zakreken().GameBoard);
  Zakreken().FieldRows = 9;
  Zakreken().NumberRange = FallRange;
  Zakreken().GameEscape = 0;
  const Equation e = MakeEquation({{4, 2, XTerm}, {5, 4, Number}}, 2);
  ShowGameEquation(Zakreken().FieldRows, e, Zakreken().GameBoard);
  BoardCell component = NumberCell(3);
  DropComponent(Zakreken().FieldRows, component, Zakreken().GameBoard);
  Landed = component;
  LandedAtMs = static_cast<int>(HundredthsOfHour(GetTimeOfDay())) * 10;
  return 0;
}

// Imitates a key held down by repeating it every 30 ms, well within a fall step of the tests here.
// 120 presses last 3.6 seconds after the first wait.
std::string HeldKey(const char* key, int presses) {
  std::string keys = "{wait 100}";
  for (int i = 0; i < presses; ++i) keys += std::string(key) + "{wait 30}";
  return keys;
}

TEST(GameFall, GrowAndShrinkOncePerComponent) {
  struct Case {
    const char* name;
    int16_t range;
    std::string keys;
    int value;
  };
  // Separate presses 1500 ms apart count once per direction: Up, Down, Up, Down gives 4, 3, 3, 3.
  // A held key goes on to twice the range, 20 for range 10, but never past 99, which is why range
  // 60 stops there and not at 120.
  const Case cases[] = {
      {"Up twice", 10, "{wait 100}{Up}{wait 1500}{Up}", 4},
      {"Down twice", 10, "{wait 100}{Down}{wait 1500}{Down}", 2},
      {"Up and Down once each", 10, "{wait 100}{Up}{wait 1500}{Down}{wait 1500}{Up}{wait 1500}{Down}", 3},
      {"Up held climbs to twice the range", 10, HeldKey("{Up}", 120), 20},
      {"Up held stops at 99", 60, HeldKey("{Up}", 400), 99},
      {"Down held climbs down to minus twice the range", 10, HeldKey("{Down}", 120), -20},
  };
  Zakreken().FallDelay = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FallRange = c.range;
    const HeadlessRun run = RunProgram(DropOntoTheEqualsBlock, c.keys + "{wait 60000}");
    ASSERT_EQ(run.status, 0) << run.message;
    EXPECT_EQ(Landed.value, c.value);
    // It rests on the "=" block, one row above the build row.
    EXPECT_EQ(Zakreken().GameBoard[EqualsColumn][8].value, c.value);
    EXPECT_EQ(Zakreken().GameBoard[EqualsColumn][8].kind, Number);
  }
}

TEST(GameFall, ASecondUpOnlyShortensTheNextStep) {
  // The second Up changes nothing but makes the next step wait 100 ms
  // instead of a whole fall step; a key the fall ignores does neither.
  FallRange = 10;
  Zakreken().FallDelay = 300;
  RunProgram(DropOntoTheEqualsBlock, "{wait 100}{Up}{wait 1500}{Up}{wait 60000}");
  const int secondUpMs = LandedAtMs;
  EXPECT_EQ(Landed.value, 4);
  RunProgram(DropOntoTheEqualsBlock, "{wait 100}{Up}{wait 1500}z{wait 60000}");
  EXPECT_EQ(Landed.value, 4);
  // An ordinary step at this delay takes 280 ms, and the second Up cuts one step to 100 ms. The
  // run with the ignored z therefore lands about 180 ms later; 25 ms is the tolerance.
  EXPECT_NEAR(LandedAtMs - secondUpMs, 280 - 100, 25);
}

TEST(GameFall, EscEndsTheFallAtOnce) {
  FallRange = 10;
  Zakreken().FallDelay = 300;
  const HeadlessRun run = RunProgram(DropOntoTheEqualsBlock, "{wait 1000}{Esc}{wait 60000}");
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(Zakreken().GameEscape, 1);
  // A fall that isn't broken off takes 4200 ms at this delay, so landing before 1500 ms means that
  // Esc, pressed at 1000 ms, ended it.
  EXPECT_LT(LandedAtMs, 1500);
  EXPECT_EQ(Zakreken().GameBoard[EqualsColumn][8].kind, CellKind::Empty);
}

TEST(GameFall, UntouchedFallTakesTwoStepsARow) {
  FallRange = 10;
  Zakreken().FallDelay = 300;
  const HeadlessRun run = RunProgram(DropOntoTheEqualsBlock, "{wait 60000}");
  ASSERT_EQ(run.status, 0);
  // Lines 1 to 15, each step waiting until 10 x elapsed > 300 - 24.
  EXPECT_EQ(LandedAtMs, 15 * 280);
  EXPECT_EQ(run.Text(5 * 5 + 15, 15 + 3, 4), " + 3");  // sign at x - 3, digit at x - 1
}

// --- The level after the fifteenth.

int16_t DelayAfter;
int DelayStepMs;

// Finishes level 15 with two red lines on the board and starts the next level, then times one step
// at the new pace. The red cells fill board rows 9 and 10 to match RedLines.
int FinishLevelFifteen() {
  ClearBoard(Zakreken().GameBoard);
  Zakreken().GameLevel = 15;
  Zakreken().LevelsPlayed = 1;
  Zakreken().GameScore = 0;
  Zakreken().RedLines = 2;
  for (int c = 1; c <= 9; ++c)
    Zakreken().GameBoard[c][9] = Zakreken().GameBoard[c][10] = {EmptyValue, CellKind::RedCell};
  // Taken right before FinishLevel, so that time reckoned from it is next to nothing and can't
  // vary between runs.
  Zakreken().LevelStartTime = GetTimeOfDay();
  FinishLevel();
  StartLevel();
  DelayAfter = Zakreken().FallDelay;
  // One fall step at the new level's pace.
  const TimeOfDay before = GetTimeOfDay();
  WaitOrKey(Zakreken().FallDelay);
  const TimeOfDay after = GetTimeOfDay();
  DelayStepMs = static_cast<int>(HundredthsOfHour(after) - HundredthsOfHour(before)) * 10;
  ShowStatusLine(Zakreken().GameScore, Zakreken().GameLevel, Zakreken().RedLines, 1);
  return 0;
}

TEST(GameLevels, GameGoesOnPastLevelFifteen) {
  const HeadlessRun run = RunProgram(FinishLevelFifteen, "{wait 60000}");
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(Zakreken().GameLevel, 16);
  EXPECT_EQ(Zakreken().LevelsPlayed, 2);
  EXPECT_EQ(DelayAfter, 140);
  // 116 is the delay of 140 less 24: 11 hundredths give 110, which is too little, and 12 give 120.
  EXPECT_EQ(DelayStepMs, 120);  // the first hundredth with 10 x elapsed > 116
  EXPECT_EQ(Zakreken().GameScore, 8 + 40);
  EXPECT_EQ(run.Text(72, 1, 8), "Niv.: 16");
  // The level's red lines are forgotten: the next level starts without.
  EXPECT_EQ(Zakreken().RedLines, 0);
  EXPECT_EQ(run.Text(72, 3, 7), "Rood: 0");
  EXPECT_EQ(RangeFor(Zakreken().LevelsPlayed, Zakreken().GameLevel), 30);
  EXPECT_EQ(TermCountFor(Zakreken().LevelsPlayed, Zakreken().GameLevel), 6);
}

// --- Holding the game up.

struct OverrunCase {
  int16_t fieldRows;
  int line;
  std::vector<int> scores;
  int16_t fieldRowsAfter;
  int lineAfter;
};
const OverrunCase* CurrentOverrun = nullptr;
std::vector<int> OverrunScores;
int OverrunLine;

int ApplyOverrun() {
  const OverrunCase& c = *CurrentOverrun;
  ClearBoard(Zakreken().GameBoard);
  Zakreken().FieldRows = c.fieldRows;
  // Keeps red lines and field rows adding up to nine, as they do in a real game.
  Zakreken().RedLines = static_cast<int16_t>(9 - c.fieldRows);
  Zakreken().GameScore = 10;
  Zakreken().NumberRange = 10;
  BoardCell component = XCell(2);
  int column = 3, line = c.line, startRow = (line + 1) / 2;
  DrawComponent(component, column, line, Zakreken().GameBoard);
  OverrunScores.clear();
  for (int i = 0; i < 4; ++i) {
    // Field rows, line and start row are passed on from call to call, so each penalty starts from
    // what the one before left.
    OverrunPenalty(Zakreken().FieldRows, column, line, startRow, component, Zakreken().GameBoard);
    OverrunScores.push_back(Zakreken().GameScore);
  }
  OverrunLine = line;
  // These checks run inside the program because startRow and column are gone once it returns. A
  // component that is moved up must take its start row and its board cell with it.
  EXPECT_EQ(startRow, (line + 1) / 2);
  EXPECT_EQ(Zakreken().GameBoard[column][startRow].kind, XTerm);
  return 0;
}

TEST(GameFall, OverrunCostsFourRedLinesAndAFifthOfTheScoreEachTime) {
  // A fifth comes off and the rest is rounded to the nearest whole: 10, 8, 6.4 to 6, 4.8 to 5, 4.
  // The line ends no lower than 2 * rows - 1, so five rows turn 17 into 9 but leave 3 alone. From
  // three rows only two penalties fit, after which score and field stay as they are.
  const OverrunCase cases[] = {
      {9, 17, {8, 6, 5, 4}, 5, 9},  // near the bottom it is moved up each time
      {9, 3, {8, 6, 5, 4}, 5, 3},   // high up it stays
      {3, 3, {8, 6, 6, 6}, 1, 1},   // only as long as the field allows
  };
  for (const OverrunCase& c : cases) {
    CurrentOverrun = &c;
    const HeadlessRun run = RunProgram(ApplyOverrun, "");
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(OverrunScores, c.scores);
    EXPECT_EQ(Zakreken().FieldRows, c.fieldRowsAfter);
    EXPECT_EQ(Zakreken().RedLines, 9 - c.fieldRowsAfter);
    EXPECT_EQ(OverrunLine, c.lineAfter);
    const std::string score = std::to_string(c.scores.back());
    // The padding to seven characters checks that the second digit of the old score of 10 is
    // wiped.
    EXPECT_EQ(run.Text(10, 1, 7), score + std::string(7 - score.size(), ' '));
    EXPECT_EQ(run.Attr(10, 1), 12);
  }
}

}  // namespace

namespace {

// x + 1 = 3 at level 1 speed 300 ms: x goes left, 3 goes right and shrinks.
bool SolvedIt;
int SolveXPlus1Is3() {
  ClearBoard(Zakreken().GameBoard);
  Zakreken().FieldRows = 9;
  Zakreken().RedLines = 0;
  Zakreken().GameScore = 0;
  Zakreken().GameLevel = 1;
  Zakreken().EquationsDone = 1;
  Zakreken().NumberRange = 10;
  Zakreken().FallDelay = 300;
  Zakreken().GameEscape = 0;
  // Slots 3 and 4 are on the left, slot 5 on the right. The solution, 2, is what the x must end up
  // equal to.
  Zakreken().CurrentEquation = MakeEquation({{3, 1, XTerm}, {4, 1, Number}, {5, 3, Number}}, 2);
  DrawFieldGrid(Zakreken().FieldRows, Zakreken().RedLines);
  SolvedIt = SolveEquation();
  return 0;
}

TEST(GamePlay, AValidRowThatReadsXIsSSolvesTheEquation) {
  Console().SoundOn = 1;
  const HeadlessRun run = RunProgram(SolveXPlus1Is3, "{wait 100}{Left}{wait 6000}{Right}{wait 300}{Down}{wait 60000}");
  // Switched off before the first ASSERT, which may leave the test early; otherwise sound would
  // stay on for the tests that follow.
  Console().SoundOn = 0;
  ASSERT_EQ(run.status, 0) << run.message;
  EXPECT_TRUE(SolvedIt);
  EXPECT_EQ(Zakreken().GameScore, 5);
  EXPECT_EQ(Zakreken().RedLines, 0);
  EXPECT_EQ(Zakreken().FieldRows, 8);  // the new equation sits in the former build row
  // Board columns 1-4 are slots 1-4, and past the "=" in column 5, columns 6-9 are slots 5-8. The
  // x landed in column 4 and the 3, shrunk to 2, in column 6, so the new equation reads x = 2.
  EXPECT_EQ(Zakreken().CurrentEquation.slot[4].kind, XTerm);
  EXPECT_EQ(Zakreken().CurrentEquation.slot[4].value, 1);
  EXPECT_EQ(Zakreken().CurrentEquation.slot[5].value, 2);
  const std::vector<int> tones = run.Frequencies();
  EXPECT_TRUE(ContainsRun(tones, {100, 500, 204, 208, 212}));
  EXPECT_EQ(run.Text(10, 1, 1), "5");
  // Both steps stay on screen: the landed row above the old equation.
  EXPECT_EQ(run.Text(35, 20, 14), " + x│  = │ + 2");
  // Row 22 is where the equation stood with nine rows; its "=" must survive the move up to row 20.
  EXPECT_EQ(run.Char(42, 22), '=');
}

}  // namespace
