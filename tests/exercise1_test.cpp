/*
 * Plays exercise 1 from scripted keys and checks the screen, the score, the bar cells and the
 * sounds. Each look at the game is a complete replay: RunExercise resets the globals, starts the
 * program at the time in Clock and feeds it the whole key string, and the run stops where the keys
 * run out. The same clock and keys pose the same equation, so a test reads the coefficient off one
 * run and builds the next key string from it. Clock and SoundWanted are shared by the helpers, and
 * the fixture puts Clock back before each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "exercises/display.h"
#include "exercises/exercises.h"
#include "console/toolkit.h"
#include "tests/equation_scene.h"

namespace {

// Handed to Exercise1Program through a global, since the program function takes no arguments.
bool SoundWanted = true;

int Exercise1Program() {
  SaveCursorShape();
  Console().SoundOn = SoundWanted ? 1 : 0;
  RunExercise1(ExerciseRun().Progress[1]);
  return 0;
}

std::string Clock = "12:00:00.00";

HeadlessRun RunExercise(const std::string& keys, bool sound = true) {
  SoundWanted = sound;
  // Fresh globals as at program start.
  RunScene([] {}, "");
  // ExerciseRun() is global and afterwards holds the progress of this run. The next run overwrites
  // it, so checks of score and cells must come before another call.
  return RunProgram(Exercise1Program, keys, Clock);
}

// The equation ax = p on work row 5, as the pupil reads it.
int Coefficient(const HeadlessRun& run) { return std::stoi(WorkText(run, 11, 5, 3)); }
// The number on the right is a times x, so the division leaves no remainder: -2x = -8 gives -8 /
// -2 = 4.
int Solution(const HeadlessRun& run) { return std::stoi(WorkText(run, 21, 5, 4)) / Coefficient(run); }

// Start clocks whose first equations are -2x = -8 and 6x = -12: a negative
// and a positive coefficient with a proper factor.
const char* const Clocks[] = {"12:00:00.00", "08:56:44.32"};

// A proper factor of a, or -a when there is none.
int OtherFactor(int a) {
  // The absolute value lets a negative a have factors too: 6 returns 2, while -2 never enters the
  // loop and returns 2 through -a. The result is never a itself.
  for (int n = 2; n < std::abs(a); ++n) {
    if (a % n == 0) return n;
  }
  return -a;
}

// A number between 2 and 9 that does not divide a.
int NonDivisor(int a) {
  // a must not be 0, which every n divides, or the search would not end. For 6 it passes 2 and 3
  // and stops at 4; for -2 it stops at 3.
  int n = 2;
  while (a % n == 0) ++n;
  return n;
}

// What to type at an attempt, given the coefficient on screen.
using Answer = std::function<std::string(int a, int equation, int attempt)>;

std::string Right(int a) { return std::to_string(a); }

// Plays equations 1..count, each to its end, reading every equation off the
// screen; the script then stands at the next prompt.
std::string PlayScript(const Answer& answer, int count, bool sound = true) {
  std::string script = "{Enter}";
  for (int equation = 1; equation <= count; ++equation) {
    for (int attempt = 1; attempt <= 3; ++attempt) {
      // Replays everything typed so far, as the coefficient of a later equation is known only once
      // a run has reached it.
      const HeadlessRun run = RunExercise(script, sound);
      const int a = Coefficient(run);
      const std::string typed = answer(a, equation, attempt);
      // The first Enter submits the entry, the second leaves the panel that comments on it.
      script += typed + "{Enter}{Enter}";
      // An entry of only minus signs and zeros can't be right, and testing for it first keeps an
      // empty string or a lone "-" from std::stoi, which would throw.
      if (typed.find_first_not_of("-0") != std::string::npos && std::stoi(typed) == a) break;
    }
    // A finished equation waits for one more Enter, except the fifth, where the closing question
    // stands in its place.
    if (equation < 5) script += "{Enter}";
  }
  return script;
}

int CountOf(const std::vector<int>& hz, int value) { return static_cast<int>(std::count(hz.begin(), hz.end(), value)); }

std::string PanelText(const HeadlessRun& run, int column, int row, int length) {
  return run.Text(FeedbackPanel.x1 + column - 1, FeedbackPanel.y1 + row - 1, length);
}
uint8_t PanelAttr(const HeadlessRun& run, int column, int row) {
  return run.Attr(FeedbackPanel.x1 + column - 1, FeedbackPanel.y1 + row - 1);
}

class Exercise1 : public ::testing::Test {
 protected:
  // Tests that loop over Clocks leave the last one set; without this the next test would start on
  // another equation.
  void SetUp() override { Clock = Clocks[0]; }
};

}  // namespace

// An empty key string stops the run at the introduction and a single Enter stops it at the first
// prompt, so two runs show the two screens.
TEST_F(Exercise1, IntroductionThenTheFirstEquationAndItsDivisionPrompt) {
  HeadlessRun run = RunExercise("");
  EXPECT_EQ(run.Text(24, 8, 32), "In oefening 1 ga je vijf eerste-");
  EXPECT_EQ(run.Text(24, 13, 15), "        ax = p ");
  EXPECT_EQ(run.Attr(24, 8), 0x1E);

  run = RunExercise("{Enter}");
  EXPECT_EQ(run.Text(31, 2, 18), "     Oefening 1   ");
  const int a = Coefficient(run);
  const int x = Solution(run);
  EXPECT_GE(std::abs(a), 2);
  EXPECT_LE(std::abs(a * x), 64);
  EXPECT_EQ(WorkText(run, 14, 5, 5), "x   =");
  // Division rows 7 to 9: ax over a bar, "=" at 17, p over a bar, "?" at 13 and 21.
  EXPECT_EQ(WorkText(run, 14, 7, 1), "x");
  EXPECT_EQ(std::stoi(WorkText(run, 11, 7, 3)), a);
  EXPECT_EQ(std::stoi(WorkText(run, 20, 7, 4)), a * x);
  EXPECT_EQ(WorkText(run, 12, 8, 11), "───  =  ───");
  EXPECT_EQ(WorkText(run, 13, 9, 9), "?       ?");
  std::string emptyBar;
  for (int i = 0; i < 30; ++i) emptyBar += "▒";
  EXPECT_EQ(WorkText(run, 5, 16, 30), emptyBar);
  EXPECT_EQ(run.Text(16, 24, 50), " Tik een getal in en druk op [Enter]  (F1=theorie)");
  // The cursor waits on the left "?", and the instruction panel is one of three.
  EXPECT_TRUE(run.cursor.visible);
  // x1 + 12 is work column 13 and y1 + 8 is work row 9.
  EXPECT_EQ(run.cursor.column, WorkWindow.x1 + 12);
  EXPECT_EQ(run.cursor.row, WorkWindow.y1 + 8);
  const std::string first = PanelText(run, 5, 5, 20);
  EXPECT_TRUE(first == "Vereenvoudig de verg" || first == "Maak de vergelijking") << first;
  EXPECT_EQ(ExerciseRun().ExerciseActive[1], 1);
}

// Checks that the text as typed, not its numeric value, is put under both bars and into the panel,
// while the number still counts as right. Playing both clocks tries the zero in front of a
// positive number and behind a minus sign.
TEST_F(Exercise1, RightWithALeadingZeroIsEchoedAsTyped) {
  for (const char* clock : Clocks) {
    Clock = clock;
    const std::string start = "{Enter}";
    HeadlessRun run = RunExercise(start);
    const int a = Coefficient(run);
    const int x = Solution(run);
    // The zero goes behind the minus: 6 becomes 06 and -2 becomes -02.
    const std::string typed = a > 0 ? "0" + std::to_string(a) : "-0" + std::to_string(-a);
    run = RunExercise(start + typed + "{Enter}");
    EXPECT_EQ(WorkText(run, 13, 9, typed.size()), typed);
    EXPECT_EQ(WorkText(run, 21, 9, typed.size()), typed);
    EXPECT_EQ(PanelText(run, 5, 5, 5), "Goed!");
    EXPECT_EQ(PanelText(run, 5, 7, 15 + typed.size()), "Delen door " + typed + " maa");
    EXPECT_EQ(ExerciseRun().Progress[1].Score, 6);
    // A right first attempt fills six cells with 9, one for each point.
    for (int cell = 1; cell <= 30; ++cell) EXPECT_EQ(ExerciseRun().Progress[1].Cells[cell], cell <= 6 ? 9 : 0) << cell;
    EXPECT_EQ(WorkAttr(run, 5, 16), 0x19);
    // Cell 1 sits in work column 5, so the sixth cell is column 10 and column 11 is still empty.
    EXPECT_EQ(WorkText(run, 10, 16, 1), "█");
    EXPECT_EQ(WorkText(run, 11, 16, 1), "▒");
    // The rising sound: 200 Hz, then 260 up to 800.
    EXPECT_EQ(run.Frequencies().front(), 200);
    EXPECT_EQ(run.Frequencies().back(), 800);

    // A second Enter replaces the "Goed!" panel by the one with the solution.
    run = RunExercise(start + typed + "{Enter}{Enter}");
    EXPECT_EQ(WorkText(run, 13, 11, 7 + std::to_string(x).size()), " x  =  " + std::to_string(x));
    EXPECT_EQ(PanelText(run, 5, 3, 24), "Je hebt ook de oplossing");
    // 23 is the length of the fixed text before the number and 2 that of " ." behind it.
    EXPECT_EQ(PanelText(run, 5, 11, 23 + std::to_string(x).size() + 2),
              "vereenvoudigd tot  x = " + std::to_string(x) + " .");
    const std::string check = std::to_string(a) + "." + std::to_string(x) + "  =  " + std::to_string(a * x);
    EXPECT_EQ(PanelText(run, 5, 15, check.size()), check);
    // a over a is 1, p over a is x.
    EXPECT_EQ(PanelText(run, 7, 6, std::to_string(a).size()), std::to_string(a));
    // A minus sign moves the start one column to the left, so the digits begin at 24 either way:
    // -12 has its sign at 23.
    EXPECT_EQ(PanelText(run, a * x < 0 ? 23 : 24, 6, std::to_string(a * x).size()), std::to_string(a * x));
    EXPECT_EQ(PanelText(run, 5, 7, 15), " ────  =  1 ;  ");
    EXPECT_EQ(run.Text(16, 24, 49), "   Druk op [Enter] voor de volgende vergelijking ");
  }
}

// Each kind of wrong entry is told apart by its first tone and panel colour, and the zeros by
// their opening words too. The cases hold functions instead of strings, since an entry such as -a
// depends on the coefficient that the clock yields.
TEST_F(Exercise1, WrongAnswersEachGetTheirPanelSoundAndTwoRedCells) {
  const struct {
    const char* name;
    std::function<std::string(int)> typed;
    int firstHz;
    uint8_t textAttr;
    const char* panelStart;  // a variant-independent start, or ""
  } cases[] = {
      {"0", [](int) { return std::string("0"); }, 900, 0x4E, "Je mag nooit door nul delen!"},
      {"00", [](int) { return std::string("00"); }, 900, 0x4E, "Je mag nooit door nul delen!"},
      {"-0", [](int) { return std::string("-0"); }, 900, 0x4E, "Je mag nooit door nul delen!"},
      {"non-divisor", [](int a) { return std::to_string(NonDivisor(a)); }, 700, 0x4E, ""},
      {"-a", [](int a) { return std::to_string(-a); }, 480, 0x1C, ""},
      {"1", [](int) { return std::string("1"); }, 480, 0x1C, ""},
      {"-1", [](int) { return std::string("-1"); }, 480, 0x1C, ""},
      {"proper factor", [](int a) { return std::to_string(OtherFactor(a)); }, 480, 0x1C, ""},
  };
  for (const char* clock : Clocks) {
    Clock = clock;
    const HeadlessRun start = RunExercise("{Enter}");
    const int a = Coefficient(start);
    for (const auto& c : cases) {
      const std::string typed = c.typed(a);
      const HeadlessRun run = RunExercise("{Enter}" + typed + "{Enter}");
      // The run has a single attempt, so the first tone heard belongs to the entry under test.
      EXPECT_EQ(run.Frequencies().front(), c.firstHz) << c.name;
      EXPECT_EQ(PanelAttr(run, 5, 5), c.textAttr) << c.name;
      // The 0x1C panel has a frame in another colour than its text; the 0x4E panels use one
      // attribute for both.
      EXPECT_EQ(PanelAttr(run, 1, 1), c.textAttr == 0x1C ? 0x1E : c.textAttr) << c.name;  // frame yellow
      if (*c.panelStart) {
        EXPECT_EQ(PanelText(run, 5, 5, 28), c.panelStart) << c.name;
      }
      EXPECT_EQ(ExerciseRun().Progress[1].Score, 0) << c.name;
      // A wrong attempt takes two cells, so cell 2 is red and cell 3 must still be 0.
      EXPECT_EQ(ExerciseRun().Progress[1].Cells[2], 4) << c.name;
      EXPECT_EQ(ExerciseRun().Progress[1].Cells[3], 0) << c.name;
      EXPECT_EQ(WorkAttr(run, 6, 16), 0x14) << c.name;
      EXPECT_EQ(run.Text(16, 24, 50), "                 Druk op [Enter]                  ") << c.name;
      // A wrong attempt offers another.
      const bool zero = c.firstHz == 900;
      if (!zero) {
        EXPECT_TRUE(run.Shows("Probeer het nog een keer.")) << c.name;
      }
    }
    // The zero panel names the coefficient.
    const HeadlessRun run = RunExercise("{Enter}0{Enter}");
    // 17 is the length of "met 0 levert " and " op." together.
    EXPECT_EQ(PanelText(run, 5, 9, 17 + std::to_string(a).size()), "met 0 levert " + std::to_string(a) + " op.");
    // A non-divisor panel repeats the typed text.
    const std::string n = std::to_string(NonDivisor(a));
    EXPECT_TRUE(RunExercise("{Enter}" + n + "{Enter}").Shows("door " + n + " "));
  }
}

// A wrong first attempt costs two of the six cells, so the right second one earns the remaining
// four.
TEST_F(Exercise1, RightAtTheSecondAttemptAfterARedStart) {
  const std::string script =
      PlayScript([](int a, int, int attempt) { return attempt == 1 ? std::to_string(-a) : Right(a); }, 1);
  const HeadlessRun run = RunExercise(script);
  EXPECT_EQ(ExerciseRun().Progress[1].Score, 4);
  // The seventh value belongs to the next equation and must still be 0.
  const int expected[] = {4, 4, 9, 9, 9, 9, 0};
  for (int cell = 1; cell <= 7; ++cell) EXPECT_EQ(ExerciseRun().Progress[1].Cells[cell], expected[cell - 1]) << cell;
  EXPECT_EQ(WorkAttr(run, 5, 16), 0x14);
  EXPECT_EQ(WorkAttr(run, 7, 16), 0x19);
}

TEST_F(Exercise1, ThreeWrongAttemptsRevealTheDivisionInLightRed) {
  const HeadlessRun first = RunExercise("{Enter}");
  const int a = Coefficient(first);
  const int x = Solution(first);
  std::string script =
      "{Enter}" + std::to_string(-a) + "{Enter}{Enter}1{Enter}{Enter}" + std::to_string(NonDivisor(a)) + "{Enter}";
  // The script holds three different wrong entries: -a, 1 and a non-divisor. The last has only its
  // own Enter, so this run stops at its panel, before the answer is revealed.
  HeadlessRun run = RunExercise(script);
  EXPECT_FALSE(run.Shows("Probeer het nog een keer."));
  EXPECT_EQ(run.Text(16, 24, 50), "    Druk op [Enter] voor het juiste antwoord      ");
  EXPECT_EQ(ExerciseRun().Progress[1].Score, 0);
  // Three attempts of two cells use up the six cells of this equation.
  for (int cell = 1; cell <= 7; ++cell) EXPECT_EQ(ExerciseRun().Progress[1].Cells[cell], cell <= 6 ? 4 : 0) << cell;

  run = RunExercise(script + "{Enter}");
  const std::string as = std::to_string(a);
  EXPECT_EQ(PanelText(run, 5, 3, 19 + as.size()), "Delen door " + as + " levert:");
  EXPECT_EQ(PanelAttr(run, 5, 3), 0x1C);
  // The divisor under both bars, one column further left when negative.
  const int left = a > 0 ? 13 : 12;
  // The digits stay in column 13: for -2 the minus is drawn in column 12, so the comparison starts
  // there.
  EXPECT_EQ(WorkText(run, left, 9, as.size()), as);
  EXPECT_EQ(WorkText(run, left + 8, 9, as.size()), as);
  EXPECT_EQ(WorkAttr(run, 13, 9), 0x1C);
  EXPECT_EQ(WorkText(run, 13, 11, 7 + std::to_string(x).size()), " x  =  " + std::to_string(x));
  EXPECT_EQ(WorkAttr(run, 14, 11), 0x1C);
  EXPECT_EQ(run.Text(16, 24, 49), "   Druk op [Enter] voor de volgende vergelijking ");
}

TEST_F(Exercise1, FiveRightFirstAnswersPlayTheFullMarksTuneInsteadOfTheLastGoodSound) {
  const std::string script = PlayScript([](int a, int, int) { return Right(a); }, 5);
  const HeadlessRun run = RunExercise(script);
  EXPECT_EQ(ExerciseRun().Progress[1].Score, 30);
  for (int cell = 1; cell <= 30; ++cell) ASSERT_EQ(ExerciseRun().Progress[1].Cells[cell], 9);
  EXPECT_EQ(run.Text(16, 24, 42), "              Nog een keer ? (J/N)        ");
  // Four rising "Goed!" sounds and the tune: five runs 200, 260 .. 800.
  const std::vector<int> hz = run.Frequencies();
  EXPECT_EQ(CountOf(hz, 200), 5);
  EXPECT_EQ(CountOf(hz, 800), 5);
  // A rising run has 11 tones, 200 to 800 in steps of 60, and 5 x 11 = 55 leaves no room for other
  // sounds.
  EXPECT_EQ(hz.size(), 55u);
  for (int column = 5; column <= 34; ++column) ASSERT_EQ(WorkAttr(run, column, 16), 0x19);
  EXPECT_EQ(WorkText(run, 34, 16, 1), "█");
}

TEST_F(Exercise1, FifteenWrongAttemptsPlayTheFallingRedTune) {
  const std::string script = PlayScript([](int, int, int) { return std::string("0"); }, 5);
  const HeadlessRun run = RunExercise(script);
  EXPECT_EQ(ExerciseRun().Progress[1].Score, 0);
  // 5 equations x 3 attempts x 2 cells = 30, the whole bar.
  for (int cell = 1; cell <= 30; ++cell) ASSERT_EQ(ExerciseRun().Progress[1].Cells[cell], 4);
  const std::vector<int> hz = run.Frequencies();
  // After the last zero sound: 900, then 830 down to 200.
  const std::vector<int> tune = {900, 830, 760, 690, 620, 550, 480, 410, 340, 270, 200};
  // The slice below starts 22 tones before the end, so the list must hold at least 11 + 11 of
  // them; with fewer, the iterator would lie before begin().
  ASSERT_GE(hz.size(), tune.size() + 11);
  const std::vector<int> tail(hz.end() - 22, hz.end() - 11);
  EXPECT_EQ(tail, tune);
  for (int column = 5; column <= 34; ++column) ASSERT_EQ(WorkAttr(run, column, 16), 0x14);
}

TEST_F(Exercise1, AgainStartsAFreshSeriesAndNoReturnsOnAClearedScreen) {
  // Recorded with sound off because it is replayed with sound off, so the answers in it come from
  // runs under the same conditions.
  const std::string script = PlayScript([](int a, int, int) { return Right(a); }, 5, false);
  HeadlessRun run = RunExercise(script + "j", false);
  // Status 75 means that the program still waits for a key, here in the new series; the 0 further
  // down means that it returned.
  EXPECT_EQ(run.status, 75);
  EXPECT_EQ(ExerciseRun().Progress[1].Score, 0);
  for (int cell = 1; cell <= 30; ++cell) ASSERT_EQ(ExerciseRun().Progress[1].Cells[cell], 0);
  EXPECT_EQ(WorkText(run, 5, 16, 1), "▒");
  EXPECT_EQ(WorkText(run, 34, 16, 1), "▒");

  run = RunExercise(script + "x{Esc}", false);  // other keys are refused
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ExerciseRun().Progress[1].Score, 30);

  run = RunExercise(script + "N", false);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ExerciseRun().Progress[1].Score, 30);
  for (int row = 1; row <= 25; ++row) ASSERT_EQ(run.Row(row), std::string(80, ' '));
}

TEST_F(Exercise1, EscKeepsWhatWasEarned) {
  // At the introduction nothing has been reset.
  HeadlessRun run = RunExercise("{Esc}");
  EXPECT_EQ(run.status, 0);
  // RunScene seeds the cells with 2, so a 2 here proves that leaving at the introduction wrote
  // nothing.
  EXPECT_EQ(ExerciseRun().Progress[1].Cells[1], 2);
  EXPECT_EQ(ExerciseRun().ExerciseActive[1], 0);

  // One right answer, then Esc in the next field.
  const std::string script = PlayScript([](int a, int, int) { return Right(a); }, 1);
  // PlayScript ends with the Enter that opens equation 2, so Esc falls in its empty field.
  run = RunExercise(script + "{Esc}");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ExerciseRun().Progress[1].Score, 6);
  for (int cell = 1; cell <= 30; ++cell) ASSERT_EQ(ExerciseRun().Progress[1].Cells[cell], cell <= 6 ? 9 : 0);

  // Esc at a wait for Enter, after a wrong attempt.
  run = RunExercise(script + "0{Enter}{Esc}");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ExerciseRun().Progress[1].Score, 6);
  // The wrong attempt adds red cells 7 and 8 behind the six earned ones, and the score does not
  // drop.
  EXPECT_EQ(ExerciseRun().Progress[1].Cells[8], 4);
}

TEST_F(Exercise1, HelpInsideTheDivisorFieldReturnsToTheSameField) {
  const HeadlessRun start = RunExercise("{Enter}");
  const std::string a = std::to_string(Coefficient(start));
  // Only the first character is typed before the help opens: for -2 that is the minus, and the 2
  // follows once the help is closed.
  const std::string head = "{Enter}" + a.substr(0, 1);
  const HeadlessRun before = RunExercise(head);
  EXPECT_TRUE(RunExercise(head + "{F1}").Shows("blz.3"));
  const HeadlessRun after = RunExercise(head + "{F1}{Esc}");
  // Had Esc ended the exercise, the status would be 0 and comparing the screens would mean
  // nothing, hence ASSERT.
  ASSERT_EQ(after.status, 75);
  for (int row = 1; row <= 25; ++row) ASSERT_EQ(after.Row(row), before.Row(row)) << row;
  EXPECT_EQ(after.cursor.column, before.cursor.column);
  EXPECT_EQ(after.cursor.row, before.cursor.row);
  // Typing goes on in the same field, and the Esc that closed the help
  // does not end the exercise.
  const HeadlessRun done = RunExercise(head + "{F1}{Esc}" + a.substr(1) + "{Enter}");
  EXPECT_EQ(done.status, 75);
  EXPECT_EQ(PanelText(done, 5, 5, 5), "Goed!");
  EXPECT_EQ(ExerciseRun().Progress[1].Score, 6);
}

TEST_F(Exercise1, FromTheMainMenuEscKeepsThePointsInTheOverview) {
  // In the menus 3 and then 1 lead to the exercise, and Enter passes its introduction.
  const std::string toField = ToMenu(false) + "31{Enter}";
  HeadlessRun run = RunWeeg(toField);
  // Read from a run through the menus, because the equation belongs to this route and not to that
  // of RunExercise.
  const std::string a = std::to_string(Coefficient(run));
  // The three Enters submit the entry, leave the "Goed!" panel and open equation 2. Esc then
  // returns to the menu, where 5 shows the overview.
  run = RunWeeg(toField + a + "{Enter}{Enter}{Enter}{Esc}5");
  EXPECT_TRUE(run.Shows("Overzicht van de scores:"));
  // Overview bar of exercise 1 at screen column 30, row 9: six right cells.
  for (int cell = 1; cell <= 30; ++cell) {
    ASSERT_EQ(run.Text(29 + cell, 9, 1), cell <= 6 ? "█" : "▒") << cell;
    ASSERT_EQ(run.Attr(29 + cell, 9), 0x19) << cell;
  }
  EXPECT_EQ(ExerciseRun().Progress[1].Score, 6);
}
