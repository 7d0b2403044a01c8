/*
 * Drives exercise 4 with strings of keys and checks the screen, the bar cells, the score and the
 * tones. The tests mostly find the equation by playing the keys so far and reading the line off
 * the screen with ReadLine. SortKeys then works out the keys that rearrange it and updates the
 * same Line, from which SumsOf takes the answers to type. Each run starts again from the
 * beginning, so a script grows by appending and must be replayed with the same clock, which
 * settles the equations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "exercises/display.h"
#include "exercises/entry.h"
#include "exercises/exercises.h"
#include "console/toolkit.h"
#include "tests/equation_scene.h"

namespace {

// Exercise4Program takes no arguments, so RunExercise hands it the sound choice through this
// global, set afresh for each run.
bool SoundWanted = true;

// Starts the exercise directly, without the menus. It returns 0 once RunExercise4 comes back, so
// the tests read status 0 as the exercise having ended, for instance after Esc or N.
int Exercise4Program() {
  SaveCursorShape();
  Console().SoundOn = SoundWanted ? 1 : 0;
  RunExercise4(ExerciseRun().Progress[4]);
  return 0;
}

// At this start the first equation is 6x + 2 = 4x + 8.
constexpr const char* SampleClock = "08:00:53.58";

HeadlessRun RunExercise(const std::string& keys, const char* clock = "12:00:00.00", bool sound = true) {
  SoundWanted = sound;
  RunScene([] {}, "");  // fresh globals, as at program start
  return RunProgram(Exercise4Program, keys, clock);
}

// The line being rearranged, read off the screen: positions 1..5.
using Line = std::array<Term, 6>;

// A position is a cell six columns wide, the first at work column 3, so position 3 covers columns
// 15 to 20. Element 0 is left unused so that indexes match positions.
Line ReadLine(const HeadlessRun& run, int row = 5) {
  Line line{};
  for (int p = 1; p <= 5; ++p) {
    std::string cell;
    // Blanks are dropped so that sign and number join: "  - 4x" becomes "-4x" and ends up as {-4,
    // XTerm}.
    for (const char c : WorkText(run, 3 + 6 * (p - 1), row, 6)) {
      if (c != ' ') cell += c;
    }
    if (cell == "=") {
      line[p] = {0, EqualsSign};
      continue;
    }
    const bool negative = !cell.empty() && cell[0] == '-';
    if (!cell.empty() && (cell[0] == '-' || cell[0] == '+')) cell.erase(0, 1);
    const bool x = !cell.empty() && cell.back() == 'x';
    if (x) cell.pop_back();
    // A bare x has no digits left and counts as 1x. An empty cell would also get here and read as
    // the number 1, so the line must be read while all five positions are filled.
    const int magnitude = cell.empty() ? 1 : std::stoi(cell);
    line[p] = {static_cast<int16_t>(negative ? -magnitude : magnitude), static_cast<int16_t>(x ? XTerm : Number)};
  }
  return line;
}

bool SameLine(const Line& a, const Line& b) {
  for (int p = 1; p <= 5; ++p) {
    if (a[p].kind != b[p].kind || a[p].value != b[p].value) return false;
  }
  return true;
}

// Positions start at 1, so 0 can mean that there is no equals sign.
int EqualsAt(const Line& line) {
  for (int p = 1; p <= 5; ++p) {
    if (line[p].kind == EqualsSign) return p;
  }
  return 0;
}

// Keys that choose the term at `from` and walk it to `to`, changing its sign
// with Page Down where it crosses; the model follows.
std::string MoveKeys(Line& line, int from, int to) {
  std::string keys;
  // Each choosing opens with the highlight on "=", so the steps are counted from there.
  for (int sel = EqualsAt(line); sel != from; sel += sel < from ? 1 : -1) keys += sel < from ? "{Right}" : "{Left}";
  keys += "{Enter}";
  for (int sel = from; sel != to;) {
    const int next = to > sel ? sel + 1 : sel - 1;
    keys += to > sel ? "{Right}" : "{Left}";
    // Meeting the equals sign opens the sign dialogue, which has to be answered before the next
    // arrow key.
    if (line[next].kind == EqualsSign) {
      keys += "{PgDn}{Enter}";
      line[sel].value = static_cast<int16_t>(-line[sel].value);
    }
    // The neighbour takes the place the term has left, so a term going right across "=" shifts "="
    // one position to the left. The next move is worked out from this model and would go wrong if
    // it lagged behind the screen.
    std::swap(line[sel], line[next]);
    sel = next;
  }
  return keys + "{Enter}";
}

// Two right moves: the left number to the far right, then the right x-term
// just across the equals sign.
std::string SortKeys(Line& line) {
  // Takes for granted that each side has one number and one x-term, in either order. 6x + 2 = 4x +
  // 8 first becomes 6x = 4x + 8 - 2 and then 6x - 4x = 8 - 2.
  int number = 0;
  for (int p = 1; p < EqualsAt(line); ++p) {
    if (line[p].kind == Number) number = p;
  }
  std::string keys = MoveKeys(line, number, 5);
  // Looked up only now, because the first move has brought "=" from position 3 to 2 and the x-term
  // one place to the left.
  int xterm = 0;
  for (int p = EqualsAt(line) + 1; p <= 5; ++p) {
    if (line[p].kind == XTerm) xterm = p;
  }
  // Moving to the position of "=" itself carries the term just across it, which puts "=" back at
  // 3.
  return keys + MoveKeys(line, xterm, EqualsAt(line));
}

// The right answers in the order in which the three typed steps ask for them.
struct Sums {
  int numbers, xterms, solution;
};
// Needs the line as SortKeys leaves it, with x-terms at 1 and 2 and numbers at 4 and 5. For 6x -
// 4x = 8 - 2 it gives 6, 2 and 3. The division drops a remainder and cannot take x-terms that
// cancel out, so it suits only equations with a whole solution.
Sums SumsOf(const Line& sorted) {
  const int numbers = sorted[4].value + sorted[5].value;
  const int xterms = sorted[1].value + sorted[2].value;
  return {numbers, xterms, numbers / xterms};
}

// Keys for one equation answered perfectly, from its choosing prompt to its
// summary; `script` is what led to that equation.
std::string PerfectEquation(const std::string& script, const char* clock) {
  // One run is spent on finding out which equation comes up. The script must end at the choosing
  // prompt, with the line not yet rearranged.
  Line line = ReadLine(RunExercise(script, clock));
  // SortKeys changes the line to its sorted order, which SumsOf relies on. The extra Enter ends
  // the wait after the rearranging.
  std::string keys = SortKeys(line) + "{Enter}";
  const Sums s = SumsOf(line);
  // One Enter hands in the answer, the other ends the wait on the feedback.
  keys += std::to_string(s.numbers) + "{Enter}{Enter}";
  keys += std::to_string(s.xterms) + "{Enter}{Enter}";
  return keys + std::to_string(s.solution) + "{Enter}{Enter}";
}

// Columns and rows count from 1 at the panel's corner, hence the - 1.
std::string PanelText(const HeadlessRun& run, int column, int row, int length) {
  return run.Text(FeedbackPanel.x1 + column - 1, FeedbackPanel.y1 + row - 1, length);
}
std::string StatusText(const HeadlessRun& run, int length) { return run.Text(WideStatusBoxArea.x1 + 2, 24, length); }

// The bar as cell codes, 30 of them from Progress[4].
std::string CellCodes() {
  std::string codes;
  // 0 is an open cell, 4 a missed one and 9 an earned one; being single digits, they put cell n at
  // string index n - 1.
  for (int cell = 1; cell <= BarCells; ++cell) codes += static_cast<char>('0' + ExerciseRun().Progress[4].Cells[cell]);
  return codes;
}

}  // namespace

// Exercise 4's own fields, opened at work (10, 8) over a row of letters, so
// that what each write blanks or leaves shows.
TEST(Exercise4, SinglePlaceFieldsEchoBlankAndBeep) {
  const struct {
    bool xField;
    const char* keys;
    const char* text;
    const char* row;  // work columns 10..19 afterwards
    int cursorColumn;
    int beeps;
  } cases[] = {
      {false, "-12{Enter}", "-12", "-12DEFGHIJ", 13, 0},
      {false, "1234{Enter}", "123", "123DEFGHIJ", 13, 1},         // a fourth digit beeps, is dropped
      {false, "12{Backspace}{Enter}", "1", "1   EFGHIJ", 11, 0},  // 4 blanks, then the text
      {false, "-{Backspace}-3{Enter}", "-3", "-3  EFGHIJ", 12, 0},
      {true, "2{Enter}", "2", "2 xDEFGHIJ", 11, 0},  // the cursor on the blank before x
      {true, "-12{Enter}", "-12", "-12 xFGHIJ", 13, 0},
      {true, "-12{Backspace}{Enter}", "-1", "-1 x FGHIJ", 12, 0},  // 5 blanks, text " x", text
      {true, "1234{Enter}", "123", "123 xFGHIJ", 13, 1},
  };
  for (const auto& c : cases) {
    std::string typed = "(none)";
    const HeadlessRun run = RunScene(
        [&] {
          Console().SoundOn = 1;
          SelectWorkWindow(ColorWhite);
          // A column the field leaves alone keeps its letter, so the row "-1 x FGHIJ" shows that A
          // to E were overwritten and nothing beyond.
          WriteAt(10, 8, "ABCDEFGHIJ");
          MoveCursor(10, 8);
          if (c.xField) {
            ReadXCoefficientField(3, typed);
          } else {
            ReadNumberField(3, typed);
          }
        },
        c.keys);
    EXPECT_EQ(typed, c.text) << c.keys;
    EXPECT_EQ(WorkText(run, 10, 8, 10), c.row) << c.keys;
    EXPECT_EQ(WorkAttr(run, 10, 8), 0x1E) << c.keys;  // the field writes yellow on blue
    EXPECT_EQ(run.cursor.column, WorkWindow.x1 + c.cursorColumn - 1) << c.keys;
    // A refused key sounds at 500, so this counts the keys that were turned down.
    const std::vector<int> hz = run.Frequencies();
    EXPECT_EQ(std::count(hz.begin(), hz.end(), 500), c.beeps) << c.keys;
  }
  // Esc leaves the text as it was; a pending Esc returns before anything.
  for (const bool xField : {false, true}) {
    // The marker differs from anything typed here, so finding it again shows that the string was
    // neither assigned nor cleared.
    std::string typed = "(none)";
    RunScene(
        [&] {
          MoveCursor(10, 8);
          xField ? ReadXCoefficientField(3, typed) : ReadNumberField(3, typed);
        },
        "12{Esc}");
    EXPECT_EQ(typed, "(none)");
    const HeadlessRun run = RunScene(
        [&] {
          // With the flag already set, the waiting keys must not be echoed, so the columns stay
          // blank.
          Console().EscPressed = 1;
          MoveCursor(10, 8);
          xField ? ReadXCoefficientField(3, typed) : ReadNumberField(3, typed);
        },
        "12{Enter}");
    EXPECT_EQ(typed, "(none)");
    EXPECT_EQ(WorkText(run, 10, 8, 2), "  ");
  }
}

TEST(Exercise4, IntroductionThenTheChoosingScreen) {
  HeadlessRun run = RunExercise("");
  EXPECT_EQ(run.Text(20, 7, 38), "In oefening 4 ga je twee eerstegraads-");
  EXPECT_EQ(run.Text(20, 12, 24), "        ax + b = cx + d ");
  EXPECT_EQ(run.Text(20, 16, 21), "het teken veranderen.");
  EXPECT_EQ(run.Text(20, 18, 31), "Druk op [Enter] om te beginnen.");
  EXPECT_EQ(run.Char(14, 4), 201);
  EXPECT_EQ(run.Char(66, 21), 188);
  EXPECT_FALSE(ExerciseRun().ExerciseActive[4]);
  EXPECT_EQ(RunExercise("{Esc}").status, 0);

  run = RunExercise("{Enter}");
  EXPECT_TRUE(ExerciseRun().ExerciseActive[4]);
  EXPECT_EQ(run.Text(31, 2, 15), "     Oefening 4");
  const Line line = ReadLine(run);
  EXPECT_EQ(EqualsAt(line), 3);
  // One number and one x-term on the left is what SortKeys counts on.
  EXPECT_NE(line[1].kind, line[2].kind);
  EXPECT_EQ(run.Attr(19, 9), 0x71);  // the choosing starts on "="
  EXPECT_EQ(WorkText(run, 5, 16, 3), "▒▒▒");
  EXPECT_EQ(StatusText(run, 54), "  Kies met [←] of [→] en druk op [Enter]  (F1=theorie)");
  EXPECT_EQ(run.Char(11, 23), 201);
  EXPECT_EQ(run.Char(70, 25), 188);
}

TEST(Exercise4, RearrangingScoresBySixMinusTheWrongMoves) {
  const struct {
    int wrongMoves;
    int score;
    const char* cells;
    const char* panelLine;
  } cases[] = {
      {0, 6, "999999", " Uitstekend! "},
      {2, 4, "449999", " Uitstekend! "},
      {6, 0, "444444", " De vergelijking is vereen-"},
      {7, 0, "444444", " De vergelijking is vereen-"},
  };
  // A wrong move marks one of the six cells with 4, and finishing the line turns the rest to 9, so
  // two wrong moves give 449999 and 4 points. A seventh finds no cell left, and the score stays at
  // 0.
  for (const auto& c : cases) {
    std::string keys = "{Enter}";
    for (int i = 0; i < c.wrongMoves; ++i) keys += "{Enter}{Enter}";  // Enter on "=", then the wait
    Line line = ReadLine(RunExercise(keys));
    keys += SortKeys(line);
    const HeadlessRun run = RunExercise(keys);
    EXPECT_EQ(ExerciseRun().Progress[4].Score, c.score) << c.wrongMoves;
    EXPECT_EQ(CellCodes(), std::string(c.cells) + std::string(24, '0')) << c.wrongMoves;
    EXPECT_TRUE(run.Shows(c.panelLine)) << c.wrongMoves;
    EXPECT_EQ(StatusText(run, 39), "                     Druk op [Enter]   ");
    // The sorted line, without a highlight.
    EXPECT_TRUE(SameLine(ReadLine(run), line));
    // Screen columns 5 to 34 are the five cells of six columns, so a highlight left on any term
    // would show.
    for (int column = 5; column <= 34; ++column) ASSERT_EQ(run.Attr(column, 9), 0x1E) << column;
  }
}

// Follows one equation through all its steps. The keys only grow, and each stage replays them from
// the introduction on.
TEST(Exercise4, SumsAndSolutionOf6xPlus2Is4xPlus8) {
  std::string keys = "{Enter}";
  Line line = ReadLine(RunExercise(keys, SampleClock));
  // The numbers below hold for this equation alone, so the test stops here if another one comes
  // up.
  ASSERT_EQ(WorkText(RunExercise(keys, SampleClock), 3, 5, 30), "    6x   + 2    =   + 4x   + 8");
  keys += SortKeys(line) + "{Enter}";
  HeadlessRun run = RunExercise(keys, SampleClock);
  EXPECT_EQ(WorkText(run, 3, 5, 30), "    6x  - 4x    =    + 8   - 2");
  EXPECT_EQ(WorkText(run, 17, 8, 11), "8 - 2 =  ? ");
  EXPECT_EQ(PanelText(run, 7, 5, 23), "Trek de getallen in het");
  EXPECT_EQ(StatusText(run, 54), "   Tik een getal in en druk op [Enter]  (F1=theorie)  ");
  // The "?" is the tenth character from work column 17, so it stands at column 26, which is x1 +
  // 25.
  EXPECT_EQ(run.cursor.column, WorkWindow.x1 + 25);
  EXPECT_EQ(run.cursor.row, WorkWindow.y1 + 7);

  keys += "6{Enter}";
  run = RunExercise(keys, SampleClock);
  // The sum has taken the place of both numbers in the equation itself.
  EXPECT_EQ(WorkText(run, 3, 5, 30), "    6x  - 4x    =   6         ");
  EXPECT_EQ(WorkText(run, 17, 8, 10), "8 - 2 =  6");
  EXPECT_EQ(WorkAttr(run, 26, 8), 0x17);
  EXPECT_EQ(PanelText(run, 7, 5, 5), "Goed!");
  // A typed step is worth three cells, so an answer right at once adds 999 to the six of the
  // rearranging.
  EXPECT_EQ(CellCodes().substr(0, 9), "999999999");

  keys += "{Enter}";
  run = RunExercise(keys, SampleClock);
  EXPECT_EQ(WorkText(run, 10, 8, 14), "6x - 4x =  ? x");
  EXPECT_EQ(PanelText(run, 7, 5, 24), "Trek de x-termen in het ");
  EXPECT_EQ(run.cursor.column, WorkWindow.x1 + 20);

  keys += "2{Enter}";
  run = RunExercise(keys, SampleClock);
  EXPECT_EQ(WorkText(run, 2, 5, 22), "          2x     =   6");
  EXPECT_EQ(WorkText(run, 10, 8, 14), "6x - 4x =  2x ");
  EXPECT_EQ(ExerciseRun().Progress[4].Score, 12);

  keys += "{Enter}";
  run = RunExercise(keys, SampleClock);
  EXPECT_EQ(WorkText(run, 15, 8, 8), "x   =  ?");
  EXPECT_EQ(PanelText(run, 7, 5, 20), "Wat is de oplossing?");
  EXPECT_EQ(run.cursor.column, WorkWindow.x1 + 21);

  keys += "3{Enter}";
  run = RunExercise(keys, SampleClock);
  EXPECT_EQ(PanelText(run, 7, 5, 10), "Heel goed!");
  EXPECT_EQ(StatusText(run, 39), "                    Druk op  [Enter]   ");
  // 6 + 3 + 3 + 3, full marks for one equation.
  EXPECT_EQ(ExerciseRun().Progress[4].Score, 15);

  // The summary: as generated, as rearranged, 2x = 6, x = 6 over 2, x = 3.
  run = RunExercise(keys + "{Enter}", SampleClock);
  EXPECT_EQ(PanelText(run, 5, 4, 30), "Hiernaast staat nog eens weer-");
  EXPECT_EQ(WorkText(run, 3, 4, 30), "    6x   + 2    =   + 4x   + 8");
  EXPECT_EQ(WorkText(run, 3, 6, 30), "    6x  - 4x    =    + 8   - 2");
  EXPECT_EQ(WorkText(run, 13, 8, 12), "2x    =    6");
  // The fraction takes three rows: 6 on row 10, the bar on row 11 and 2 on row 12.
  EXPECT_EQ(WorkText(run, 24, 10, 1), "6");
  EXPECT_EQ(WorkText(run, 14, 11, 13), " x   =   ────");
  EXPECT_EQ(WorkText(run, 24, 12, 1), "2");
  EXPECT_EQ(WorkText(run, 14, 14, 9), " x   =  3");
  EXPECT_EQ(StatusText(run, 49), "    Druk op [Enter] voor de volgende vergelijking");
}

TEST(Exercise4, WrongAnswersCostARedCellEachAndTheThirdShowsTheAnswer) {
  std::string keys = "{Enter}";
  Line line = ReadLine(RunExercise(keys, SampleClock));
  keys += SortKeys(line) + "{Enter}";

  // Step 2: wrong, wrong, then right at the third attempt.
  HeadlessRun run = RunExercise(keys + "7{Enter}", SampleClock);
  EXPECT_EQ(PanelText(run, 5, 7, 30), "Probeer het nog maar een keer.");
  EXPECT_EQ(run.Attr(FeedbackPanel.x1 + 8, FeedbackPanel.y1 + 4), 0x4E);
  EXPECT_TRUE(ContainsRun(run.Frequencies(), {480, 460, 440, 420, 400, 380, 360, 340, 320, 300}));
  run = RunExercise(keys + "7{Enter}{Enter}", SampleClock);
  EXPECT_EQ(WorkText(run, 17, 8, 11), "8 - 2 =  ? ");  // the row is blanked and drawn again
  // -6 has the right size but the wrong sign and must count as a miss.
  keys += "7{Enter}{Enter}-6{Enter}{Enter}6{Enter}{Enter}";
  run = RunExercise(keys, SampleClock);
  // Two misses and a hit make 449, so this step adds one point to the six.
  EXPECT_EQ(CellCodes().substr(0, 10), "9999994490");
  EXPECT_EQ(ExerciseRun().Progress[4].Score, 7);

  // Step 3: three wrong answers; the right sum is shown in light red.
  keys += "1{Enter}{Enter}1{Enter}{Enter}1{Enter}";
  run = RunExercise(keys, SampleClock);
  EXPECT_EQ(PanelText(run, 7, 5, 24), "Helaas nog steeds Fout! ");
  EXPECT_EQ(PanelText(run, 7, 8, 10), "hiernaast.");
  // An answer filled in by the program keeps the blank before x, while a typed one closes up to
  // "2x ".
  EXPECT_EQ(WorkText(run, 10, 8, 14), "6x - 4x =  2 x");
  EXPECT_EQ(WorkAttr(run, 21, 8), 0x1C);
  EXPECT_EQ(WorkAttr(run, 3, 8), 0x1C);  // the row was blanked in light red too
  // Even after three misses the right sum goes into the equation, so the solution can still be
  // asked for.
  EXPECT_EQ(WorkText(run, 2, 5, 22), "          2x     =   6");
  EXPECT_EQ(CellCodes().substr(0, 13), "9999994494440");

  // Step 4: three wrong answers; the solution is shown and the summary's bar
  // is one character longer.
  keys += "{Enter}1{Enter}{Enter}1{Enter}{Enter}1{Enter}";
  run = RunExercise(keys, SampleClock);
  EXPECT_EQ(PanelText(run, 7, 9, 11), "    x  =  3");
  EXPECT_EQ(PanelText(run, 7, 11, 20), "Dit is de oplossing.");
  run = RunExercise(keys + "{Enter}", SampleClock);
  EXPECT_EQ(WorkText(run, 14, 11, 13), " x   =  ─────");
  EXPECT_EQ(CellCodes(), "999999449444444" + std::string(15, '0'));
  EXPECT_EQ(ExerciseRun().Progress[4].Score, 7);
}

TEST(Exercise4, TwoPerfectEquationsGiveFullMarksThenJOrN) {
  std::string keys = "{Enter}";
  // The Enter added here leaves the first summary for the second equation. The second gets none,
  // so the run stops at the J/N question.
  keys += PerfectEquation(keys, "12:00:00.00") + "{Enter}";
  keys += PerfectEquation(keys, "12:00:00.00");
  HeadlessRun run = RunExercise(keys, "12:00:00.00", true);
  EXPECT_EQ(ExerciseRun().Progress[4].Score, 30);
  EXPECT_EQ(CellCodes(), std::string(30, '9'));
  EXPECT_EQ(StatusText(run, 49), "    Nog een keer 2 vergelijkingen oplossen? (J/N)");
  // The full-marks tune, and no good sound of its own after it.
  std::vector<int> fanfare = {200};
  for (int i = 1; i <= 10; ++i) fanfare.push_back(200 + 60 * i);
  const std::vector<int> hz = run.Frequencies();
  // A shorter list would put the iterator below ahead of begin(), so the test has to stop first.
  ASSERT_GE(hz.size(), fanfare.size());
  EXPECT_TRUE(std::equal(fanfare.begin(), fanfare.end(), hz.end() - static_cast<long>(fanfare.size())));
  // The block takes several bytes in UTF-8, so it is appended as a string; std::string(30, c)
  // repeats a single char only.
  std::string fullBar;
  for (int i = 0; i < 30; ++i) fullBar += "█";
  EXPECT_EQ(WorkText(run, 5, 16, 30), fullBar);
  EXPECT_EQ(WorkAttr(run, 34, 16), 0x19);

  // J: the same title, an empty bar and a new equation.
  run = RunExercise(keys + "j", "12:00:00.00");
  EXPECT_EQ(run.Text(31, 2, 15), "     Oefening 4");
  EXPECT_EQ(ExerciseRun().Progress[4].Score, 0);
  EXPECT_EQ(CellCodes(), std::string(30, '0'));
  EXPECT_EQ(WorkText(run, 5, 16, 1), "▒");
  EXPECT_EQ(run.Attr(19, 9), 0x71);
  // N: back to the menu with what was earned.
  run = RunExercise(keys + "N", "12:00:00.00");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ExerciseRun().Progress[4].Score, 30);
}

TEST(Exercise4, EverythingWrongFillsTheBarRedAndPlaysTheFallingSequence) {
  // Per equation: six wrong moves (Enter on "="), the rearranging, then three
  // wrong answers at each typed step.
  std::string keys = "{Enter}";
  // An equation uses 6 + 3 * 3 = 15 cells, so two of them fill all 30.
  for (int equation = 1; equation <= 2; ++equation) {
    for (int i = 0; i < 6; ++i) keys += "{Enter}{Enter}";
    // Read anew in each round, since the second equation has its own terms.
    Line line = ReadLine(RunExercise(keys));
    keys += SortKeys(line) + "{Enter}";
    // Relies on 99 being the right answer to none of the typed steps.
    for (int i = 0; i < 9; ++i) keys += "99{Enter}{Enter}";
    if (equation == 1) keys += "{Enter}";
  }
  const HeadlessRun run = RunExercise(keys);
  EXPECT_EQ(StatusText(run, 49), "    Nog een keer 2 vergelijkingen oplossen? (J/N)");
  EXPECT_EQ(ExerciseRun().Progress[4].Score, 0);
  EXPECT_EQ(CellCodes(), std::string(30, '4'));
  std::vector<int> falling = {900};
  for (int i = 1; i <= 10; ++i) falling.push_back(900 - 70 * i);
  EXPECT_TRUE(ContainsRun(run.Frequencies(), falling));
  EXPECT_EQ(WorkAttr(run, 34, 16), 0x14);
}

TEST(Exercise4, EscInAFieldEndsTheExerciseAndF1OpensPage9) {
  std::string keys = "{Enter}";
  Line line = ReadLine(RunExercise(keys));
  keys += SortKeys(line) + "{Enter}";
  HeadlessRun run = RunExercise(keys + "{F1}");
  EXPECT_TRUE(run.Shows("blz.9"));
  // Esc closes the theory page and returns to the waiting field; pressed in the field itself, as
  // below, it ends the exercise.
  run = RunExercise(keys + "{F1}{Esc}");
  EXPECT_TRUE(run.Shows("=  ? "));
  EXPECT_EQ(StatusText(run, 54), "   Tik een getal in en druk op [Enter]  (F1=theorie)  ");
  // Looking at the theory has cost no cell.
  EXPECT_EQ(CellCodes().substr(0, 7), "9999990");
  run = RunExercise(keys + "{Esc}");
  EXPECT_EQ(run.status, 0);
  // The points earned before Esc are kept.
  EXPECT_EQ(ExerciseRun().Progress[4].Score, 6);
  // Esc in the sign-change dialogue of 6x + 2 = 4x + 8, and in its wait.
  EXPECT_EQ(RunExercise("{Enter}{Left}{Enter}{Right}{Esc}", SampleClock).status, 0);
  // Enter without Page Down leaves the sign unchanged; the program then waits for a key, and that
  // is where the Esc arrives.
  EXPECT_EQ(RunExercise("{Enter}{Left}{Enter}{Right}{Enter}{Esc}", SampleClock).status, 0);
}

// Goes through the whole program in one run, so the score has to survive the way from the exercise
// back to the menu and on to the overview.
TEST(Exercise4, FromTheExerciseMenuToItsBarInTheOverview) {
  std::string keys = ToMenu(false) + "34";
  // The Enter that leaves the introduction is only lent to this run; the keys themselves get it in
  // the next statement.
  Line line = ReadLine(RunWeeg(keys + "{Enter}"));
  keys += "{Enter}" + SortKeys(line) + "{Enter}{Esc}5";
  const HeadlessRun run = RunWeeg(keys);
  ASSERT_EQ(run.status, 75);
  EXPECT_EQ(run.Text(17, 5, 24), "Overzicht van de scores:");
  // The overview's bar starts at column 30, so cell n is at 29 + n. The six cells of the
  // rearranging are filled, and column 36, the seventh, is still open.
  for (int cell = 1; cell <= 6; ++cell) EXPECT_EQ(run.Char(29 + cell, 15), 219) << cell;
  EXPECT_EQ(run.Char(36, 15), 177);
}
