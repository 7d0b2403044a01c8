/*
 * Plays exercise 3 with scripted answers and checks what they leave behind: text and colours on
 * the screen, cells and score in ExerciseRun(), and the tones sounded. The StepPlayer holds the
 * script. Type adds an answer to it and moves the player on, while keys given to Show are tried on
 * top and then dropped, so one position can be probed with several answers in turn. Right and
 * Posed answer for the place the script has reached, so they are called after the moves that lead
 * there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/exercise_menu.h"
#include "tests/equation_scene.h"
#include "tests/exercise2_play.h"

namespace {

// One more than the solution differs from it whichever equation is posed. Call it while the player
// stands at that equation.
std::string WrongSolution(StepPlayer& player) { return std::to_string(player.Posed().x() + 1); }

}  // namespace

TEST(Exercise3Steps, IntroductionAndTheShorterPanels) {
  StepPlayer player(3);
  HeadlessRun run = player.ShowFromStart("");
  EXPECT_EQ(run.Text(20, 7, 38), "In oefening 3 ga je drie eerstegraads-");
  EXPECT_EQ(run.Text(20, 14, 34), "Deze oefening lijkt op oefening 2,");
  EXPECT_EQ(run.Text(20, 15, 24), "maar is iets moeilijker.");
  EXPECT_EQ(run.Text(20, 17, 31), "Druk op [Enter] om te beginnen.");
  EXPECT_EQ(run.Text(14, 20, 1), "╚");

  run = player.Show();
  EXPECT_EQ(ExerciseRun().ExerciseActive[3], 1);
  EXPECT_EQ(run.Text(31, 2, 18), "    Oefening 3    ");
  EXPECT_EQ(FeedbackText(run, 5, 4, 30), "Vereenvoudig de vergelijking. ");
  // The prompt takes a single line here, so the second row has to be empty.
  EXPECT_EQ(FeedbackText(run, 5, 5, 30), std::string(30, ' '));

  // A wrong number: only the goal, no method.
  run = player.Show("0{Enter}");
  EXPECT_EQ(FeedbackText(run, 5, 4, 30), "Zorg ervoor dat in het linker-");
  EXPECT_EQ(FeedbackAttr(run, 5, 4), YellowOnRed);
  EXPECT_EQ(FeedbackText(run, 5, 9, 30), std::string(30, ' '));
  EXPECT_EQ(WorkAttr(run, 18, 8), LightRedOnBlue);

  // A right number: "Goed!" at column 8, then the result without explanation.
  const std::string number = player.Right();
  run = player.Show(number + "{Enter}");
  EXPECT_EQ(FeedbackText(run, 5, 4, 26), "   Goed!                  ");
  EXPECT_EQ(FeedbackText(run, 5, 6, 10), std::string(10, ' '));
  // front() is the first tone of the whole run, so this also shows that nothing sounded before it.
  EXPECT_EQ(run.Frequencies().front(), 200);
  // The first Enter hands in the number, the second ends the wait after "Goed!", and by then work
  // rows 8 and 10 have to be blank again.
  run = player.Show(number + "{Enter}{Enter}");
  EXPECT_EQ(WorkText(run, 18, 6, 1), "=");
  EXPECT_EQ(WorkAttr(run, 18, 6), YellowOnBlue);
  EXPECT_EQ(WorkText(run, 2, 8, 34), std::string(34, ' '));
  EXPECT_EQ(WorkText(run, 2, 10, 34), std::string(34, ' '));
  EXPECT_EQ(FeedbackText(run, 8, 4, 5), "Goed!");  // the panel stays

  player.Type(number);
  run = player.Show();
  EXPECT_EQ(FeedbackText(run, 5, 5, 20), "van de vergelijking.");
  run = player.Show("0{Enter}");
  EXPECT_EQ(FeedbackText(run, 5, 7, 17), "alleen een getal.");
  EXPECT_EQ(FeedbackText(run, 5, 9, 30), std::string(30, ' '));
  // The wrong 0 in the second step takes nothing away: the three points of the first step stand.
  EXPECT_EQ(ExerciseRun().Progress[3].Score, 3);
}

TEST(Exercise3Steps, WrongDivisorsHaveTheirOwnTryAgainLines) {
  StepPlayer player(3);
  player.TypeRightUntil(Step::Division);
  const int a = player.Posed().a();
  HeadlessRun run = player.Show();
  const std::string prompt = FeedbackText(run, 5, 5, 29);
  EXPECT_TRUE(prompt == "Vereenvoudig de vergelijking " || prompt == "Maak de vergelijking nog een-") << prompt;
  run = player.Show(std::to_string(NonDivisor(a)) + "{Enter}");
  EXPECT_EQ(FeedbackText(run, 5, 9, 30), "Probeer het nog maar een keer.");
  EXPECT_EQ(FeedbackAttr(run, 5, 9), YellowOnRed);
  // -a divides ax without remainder but would leave -x on the left, so it is wrong in another way
  // than the number above. The two replies differ in word order and colour, which tells the cases
  // apart.
  run = player.Show(std::to_string(-a) + "{Enter}");
  EXPECT_EQ(FeedbackText(run, 5, 9, 30), "Probeer het nog een maar keer.");
  EXPECT_EQ(FeedbackAttr(run, 5, 9), LightRedOnBlue);
}

TEST(Exercise3Steps, TheDivisorIsRecordedOneAttemptLaterAndTheSolutionEarnsTheRest) {
  const struct {
    int divisorAttempt;  // 1..3
    bool solutionFound;
    // 9 is an earned cell and 4 a missed one, and the score counts the 9s: {4, 9, 9, 0} gives 6 +
    // 2 = 8. Cell 10 belongs to the next equation and has to stay 0.
    std::vector<int16_t> cells;  // cells 7..10, after the first two steps' six
    int score;
  } cases[] = {
      {1, true, {9, 9, 9, 0}, 9},  {1, false, {9, 9, 0, 0}, 8}, {2, true, {4, 9, 9, 0}, 8},
      {2, false, {4, 9, 0, 0}, 7}, {3, true, {4, 4, 9, 0}, 7},
  };
  for (const auto& c : cases) {
    const std::string label =
        "divisor at " + std::to_string(c.divisorAttempt) + (c.solutionFound ? ", solution" : ", no solution");
    StepPlayer player(3);
    player.TypeRightUntil(Step::Division);
    // Brings the player to the attempt under test: two zeros for attempt 3, none for attempt 1.
    for (int wrong = 1; wrong < c.divisorAttempt; ++wrong) player.Type("0");
    const std::string divisor = player.Right();
    HeadlessRun run = player.Show(divisor + "{Enter}");
    EXPECT_EQ(FeedbackText(run, 5, 5, 5), "Goed!") << label;
    // Show only tried the divisor, so it has to be typed as well before the player stands at the
    // solution step.
    player.Type(divisor);
    run = player.Show();
    EXPECT_EQ(FeedbackText(run, 5, 6, 24), "Wat is de oplossing?    ") << label;
    EXPECT_EQ(WorkText(run, 13, 10, 9), " x   =  ?") << label;
    EXPECT_EQ(WorkText(run, 11, 11, 3), "   ") << label;  // the division template is gone
    // The cursor waits on the "?", the ninth character from work column 13 and so column 21 of row
    // 10. With the window's corner at (3, 5) that is screen column 3 + 20 and row 5 + 9.
    EXPECT_EQ(run.cursor.column, 3 + 20) << label;
    EXPECT_EQ(run.cursor.row, 5 + 9) << label;

    if (c.solutionFound) {
      run = player.Show(player.Right() + "{Enter}");
    } else {
      const std::string wrong = WrongSolution(player);
      player.Type(wrong);
      player.Type(wrong);
      // The first Enter hands in the third wrong solution, the second asks for the right answer to
      // be shown.
      run = player.Show(wrong + "{Enter}{Enter}");
    }
    for (int cell = 7; cell <= 10; ++cell) {
      EXPECT_EQ(ExerciseRun().Progress[3].Cells[cell], c.cells[cell - 7]) << label << " cell " << cell;
    }
    EXPECT_EQ(ExerciseRun().Progress[3].Score, c.score) << label;
    const std::string x = std::to_string(player.Posed().x());
    if (!c.solutionFound) {
      EXPECT_EQ(FeedbackText(run, 5, 5, 23), "De juiste oplossing is ") << label;
      EXPECT_EQ(FeedbackText(run, 5, 7, 10 + x.size()), "    x  =  " + x) << label;
      EXPECT_EQ(FeedbackAttr(run, 5, 5), YellowOnRed) << label;
      EXPECT_EQ(WorkText(run, 13, 10, 8 + x.size()), " x   =  " + x) << label;
      EXPECT_EQ(WorkAttr(run, 14, 10), LightRedOnBlue) << label;
    } else {
      EXPECT_EQ(FeedbackText(run, 8, 5, 5), "Goed!") << label;
      EXPECT_EQ(run.Text(16, 24, 51), "   Druk op [Enter] voor de volgende vergelijking   ") << label;
    }
  }
}

TEST(Exercise3Steps, ADivisorOnlyAtTheThirdAttemptLeavesTheSolutionNothing) {
  StepPlayer player(3);
  player.TypeRightUntil(Step::Division);
  player.Type("0");
  player.Type("0");
  player.Type(player.Right());
  // Ends just before the solution is handed in, to compare the tones with those of the next run.
  const HeadlessRun before = player.Show();
  const HeadlessRun run = player.Show(player.Right() + "{Enter}");
  EXPECT_EQ(ExerciseRun().Progress[3].Score, 7);
  for (int cell = 7; cell <= 10; ++cell) {
    EXPECT_EQ(ExerciseRun().Progress[3].Cells[cell], (std::vector<int16_t>{4, 4, 9, 0})[cell - 7]) << cell;
  }
  // Cell n of the bar stands at work column 4 + n, so column 14 is cell 10.
  EXPECT_EQ(WorkText(run, 14, 16, 1), "▒");  // no cell past the ninth
  // The "Goed!" still sounds on the first equation.
  EXPECT_EQ(Tail(run.Frequencies(), 11), RisingTune);
  // The divisor's "Goed!" plays the same tune, so the tail alone could come from there; the longer
  // list shows that the solution sounded too.
  EXPECT_GT(run.Frequencies().size(), before.Frequencies().size());
}

TEST(Exercise3Steps, WrongSolutionsTryTwiceThenTellTheAnswer) {
  StepPlayer player(3);
  player.TypeRightUntil(Step::Division);
  player.Type(player.Right());
  const std::string wrong = WrongSolution(player);
  HeadlessRun run = player.Show(wrong + "{Enter}");
  EXPECT_EQ(FeedbackText(run, 5, 5, 18), "Helaas, niet goed!");
  EXPECT_EQ(FeedbackText(run, 5, 7, 30), "Probeer het nog maar een keer.");
  EXPECT_EQ(FeedbackAttr(run, 5, 5), YellowOnRed);
  EXPECT_EQ(run.Frequencies().back(), 300);  // the hint sound
  EXPECT_EQ(run.Text(16, 24, 50), "                 Druk op [Enter]                  ");
  // ExerciseRun() shows the state of the latest run, so the score is copied before more answers
  // are played.
  const int score = ExerciseRun().Progress[3].Score;
  player.Type(wrong);
  player.Type(wrong);
  run = player.Show(wrong + "{Enter}");
  EXPECT_EQ(FeedbackText(run, 5, 5, 29), "Jammer, maar nog steeds fout!");
  EXPECT_FALSE(run.Shows("Probeer"));
  EXPECT_EQ(run.Text(16, 24, 50), "   Druk op [Enter] voor het juiste antwoord       ");
  // A wrong solution costs no cell.
  EXPECT_EQ(ExerciseRun().Progress[3].Score, score);
  // The cell a right solution would have earned stays 0 instead of turning 4.
  EXPECT_EQ(ExerciseRun().Progress[3].Cells[9], 0);
}

TEST(Exercise3Run, PerfectRunEndsWithTheFanfareAndASilentGoed) {
  StepPlayer player(3);
  player.PlayToEnd([](StepPlayer& s) { return s.Right(); });
  const HeadlessRun run = player.Show();
  EXPECT_EQ(ExerciseRun().Progress[3].Score, 27);
  ExpectCells(3, std::vector<int16_t>(27, 9));
  // The divisor's "Goed!", then the fanfare, and nothing after it.
  std::vector<int> twice = RisingTune;
  twice.insert(twice.end(), RisingTune.begin(), RisingTune.end());
  EXPECT_EQ(Tail(run.Frequencies(), 22), twice);
  EXPECT_EQ(FeedbackText(run, 8, 5, 5), "Goed!");
  // The bar is 30 columns wide although 27 cells are recorded; with full marks the whole width
  // changes colour.
  for (int column = 5; column <= 34; ++column) EXPECT_EQ(WorkAttr(run, column, 16), LightBlueOnBlue) << column;
  EXPECT_EQ(run.Text(16, 24, 44), "            Nog een keer ? (J/N)            ");
}

// The wrong answer at the start keeps the score below full marks, so no fanfare is due. The rest
// is answered right up to the third equation's solution.
TEST(Exercise3Run, TheLastSolutionIsSilentWhateverTheScore) {
  StepPlayer player(3);
  player.Type("0");
  while (player.EquationNumber() < 3 || player.CurrentStep() != Step::Solution) player.Type(player.Right());
  const HeadlessRun before = player.Show();
  const HeadlessRun run = player.Show(player.Right() + "{Enter}");
  EXPECT_EQ(FeedbackText(run, 8, 5, 5), "Goed!");
  // The lists must match in full, so a single extra tone from the last answer would fail here.
  EXPECT_EQ(run.Frequencies(), before.Frequencies());
  EXPECT_EQ(ExerciseRun().Progress[3].Score, 26);
  // Column 5 is cell 1, the one lost to the opening 0.
  EXPECT_EQ(WorkAttr(run, 5, 16), RedOnBlue);
}

TEST(Exercise3Run, AllWrongEndsRedWithoutASolutionStep) {
  StepPlayer player(3);
  player.PlayToEnd([](StepPlayer&) { return std::string("0"); });
  const HeadlessRun run = player.Show();
  EXPECT_EQ(ExerciseRun().Progress[3].Score, 0);
  // Three misses at each of three steps use up nine cells an equation, 27 in all, which leaves
  // none for a solution.
  ExpectCells(3, std::vector<int16_t>(27, 4));
  EXPECT_FALSE(run.Shows("Wat is de oplossing?"));
  EXPECT_EQ(Tail(run.Frequencies(), 11), FallingTune);
}
