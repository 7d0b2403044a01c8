/*
 * Checks exercise 2 panel by panel and then as complete runs. The step tests let StepPlayer reach
 * a field and use Show with extra keys to see the panels behind an entry; Show leaves the player
 * where it is, so one position serves for many looks, and Type moves on. Expected texts are built
 * from the equation read off the screen, with a choice by sign where the wording differs. The run
 * tests cover score, bar, fanfares, help and the ways out. ExerciseRun() holds the state of the
 * latest run, so its checks must come before the next Show.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "shell/exercise_menu.h"
#include "tests/equation_scene.h"
#include "tests/exercise2_play.h"

namespace {

// The spaces are part of the check: the line is compared over the 50 characters that Status reads,
// so leftovers of a longer text would show.
const std::string EnterStatus = "                 Druk op [Enter]                  ";

std::string Status(const HeadlessRun& run) { return run.Text(16, 24, 50); }

// Panel texts name a number without its sign, because the wording says whether it is added or
// subtracted.
std::string Abs(int n) { return std::to_string(std::abs(n)); }

}  // namespace

TEST(Exercise2Steps, IntroductionThenTheFirstNumberField) {
  StepPlayer player(2);
  HeadlessRun run = player.ShowFromStart("");
  EXPECT_EQ(run.Text(20, 7, 38), "In oefening 2 ga je drie eerstegraads-");
  EXPECT_EQ(run.Text(20, 8, 24), "vergelijkingen oplossen.");
  EXPECT_EQ(run.Text(20, 12, 24), "        ax + b = cx + d ");
  EXPECT_EQ(run.Text(20, 15, 31), "Druk op [Enter] om te beginnen.");
  EXPECT_EQ(run.Text(14, 18, 1), "╚");
  EXPECT_EQ(run.Attr(20, 7), YellowOnBlue);

  run = player.Show();
  EXPECT_EQ(ExerciseRun().ExerciseActive[2], 1);
  EXPECT_EQ(run.Text(31, 2, 14), "    Oefening 2");
  const PosedEquation p = ReadPosedEquation(run);
  EXPECT_NE(p.b, 0);
  EXPECT_NE(p.c, 0);
  EXPECT_GE(std::abs(p.a()), 2);
  // x() divides integers, so this equality holds only if the solution is a whole number; a
  // remainder would break it.
  EXPECT_EQ(p.b + p.e * p.x(), p.c * p.x() + p.d);
  EXPECT_EQ(WorkText(run, 14, 6, 1), "?");
  EXPECT_EQ(WorkText(run, 34, 6, 1), "?");
  // The track starts one column right of the bar's first cell.
  std::string track;
  // The 26 cells run from work column 6 to 31; columns 5 and 32 stay blank.
  for (int i = 0; i < 26; ++i) track += "▒";
  EXPECT_EQ(WorkText(run, 5, 16, 28), " " + track + " ");
  EXPECT_EQ(Status(run), " Tik een getal in en druk op [Enter]  (F1=theorie)");
  // With the window's corner at 3, 5 this is work column 14, row 6: the left "?".
  EXPECT_EQ(run.cursor.column, 3 + 13);
  EXPECT_EQ(run.cursor.row, 5 + 5);
  EXPECT_EQ(ExerciseRun().Progress[2].Score, 0);
  ExpectCells(2, {});
}

TEST(Exercise2Steps, WrongNumbersGetTheirPanelAndARedResultOnRow8) {
  StepPlayer player(2);
  const PosedEquation p = player.Posed();
  // With equal numbers on both sides, cancelling the right one would cancel the left one too and
  // be the right answer.
  ASSERT_NE(p.b, p.d);
  const std::string cancelsRight = std::to_string(-p.d);
  const struct {
    const char* name;
    std::string typed;
    uint8_t attr;
    int row;
    const char* text;
    bool unchanged;  // the result equals the equation as posed
  } cases[] = {
      {"zero", "0", YellowOnRed, 9, "Laat eerst het getal in het ", true},
      {"the right number", cancelsRight, LightRedOnBlue, 9, "Nu laat je juist het getal in", false},
  };
  for (const auto& c : cases) {
    const HeadlessRun run = player.Show(c.typed + "{Enter}");
    EXPECT_EQ(FeedbackText(run, 5, 4, 30), "Zorg ervoor dat in het linker-") << c.name;
    EXPECT_EQ(FeedbackText(run, 5, c.row, std::string(c.text).size()), c.text) << c.name;
    EXPECT_EQ(FeedbackAttr(run, 5, 4), c.attr) << c.name;
    EXPECT_EQ(run.Frequencies().front(), 480) << c.name;
    // Adding 0 to both sides leaves the equation as posed, so row 8 must repeat row 4; adding -d
    // must change it.
    EXPECT_EQ(WorkText(run, 2, 8, 28) == WorkText(run, 2, 4, 28), c.unchanged) << c.name;
    EXPECT_EQ(WorkAttr(run, 18, 8), LightRedOnBlue) << c.name;
    EXPECT_EQ(Status(run), EnterStatus) << c.name;
    EXPECT_EQ(ExerciseRun().Progress[2].Score, 0) << c.name;
    // An attempt is worth one cell in this exercise, and a step has three.
    ExpectCells(2, {4});
    EXPECT_EQ(WorkAttr(run, 5, 16), RedOnBlue) << c.name;
  }
  // Cancelling the right number at the third attempt is just still wrong.
  player.Type("0");
  // This is the second of three attempts; the entry in the Show below is the third.
  player.Type(cancelsRight);
  const HeadlessRun run = player.Show(cancelsRight + "{Enter}");
  EXPECT_EQ(FeedbackText(run, 5, 4, 32), "Jammer, nog steeds niet goed!   ");
  EXPECT_EQ(FeedbackAttr(run, 5, 4), YellowOnRed);
  EXPECT_FALSE(run.Shows("Nu laat je"));
  // The eleven tones at the end belong to the third attempt, which starts at 700 where the first
  // one started at 480.
  EXPECT_EQ(Tail(run.Frequencies(), 11).front(), 700);
  ExpectCells(2, {4, 4, 4});
}

// After a third wrong entry the program fills in the answer and explains it in two parts, first
// the left side, then the right. head is the third entry plus the Enter that opens the reveal, and
// each further Enter goes one panel on.
TEST(Exercise2Steps, ThreeWrongNumbersRevealAndExplainTheRightOne) {
  StepPlayer player(2);
  const PosedEquation p = player.Posed();
  const std::string right = std::to_string(-p.b);
  player.Type("0");
  player.Type("0");
  const std::string head = "0{Enter}{Enter}";
  HeadlessRun run = player.Show(head);
  EXPECT_EQ(WorkText(run, 14, 6, right.size()), right);
  EXPECT_EQ(WorkText(run, 34, 6, right.size()), right);
  EXPECT_EQ(FeedbackText(run, 5, 4, 27), "Je had het volgende moeten ");
  EXPECT_EQ(FeedbackText(run, 5, 8, 13 + Abs(p.b).size()), "vergelijking " + Abs(p.b));
  EXPECT_TRUE(run.Shows(p.b < 0 ? " op te tellen" : " af te trekken"));
  EXPECT_EQ(FeedbackAttr(run, 5, 4), YellowOnRed);
  // For b = -6 this reads "( -6 + 6 =  0 )".
  const std::string removed = "( " + std::to_string(p.b) + " + " + right + " =  0 )";
  EXPECT_EQ(WorkText(run, 9, 8, removed.size()), removed);
  EXPECT_EQ(WorkAttr(run, 9, 8), LightCyanOnBlue);
  EXPECT_EQ(WorkText(run, 20, 10, 15), std::string(15, ' '));  // the right side waits

  run = player.Show(head + "{Enter}");
  // With b = -6 and d = 2 this reads "( 2 + 6 = 8 )", as d - b = 8.
  const std::string balanced = "( " + std::to_string(p.d) + " + " + right + " = " + std::to_string(p.d - p.b) + " )";
  EXPECT_EQ(WorkText(run, 12, 8, balanced.size()), balanced);
  EXPECT_EQ(WorkAttr(run, 34, 8), LightCyanOnBlue);  // the row was blanked in light cyan too
  EXPECT_EQ(FeedbackText(run, 5, 6, 28), p.b < 0 ? "gelijkwaardig te maken, tel " : "gelijkwaardig te maken, trek");
  EXPECT_EQ(FeedbackAttr(run, 5, 6), YellowOnRed);

  run = player.Show(head + "{Enter}{Enter}");
  EXPECT_EQ(FeedbackText(run, 5, 4, 29), "De vergelijking is nu vereen-");
  EXPECT_EQ(WorkAttr(run, 18, 8), YellowOnBlue);
  EXPECT_EQ(WorkText(run, 2, 10, 32), std::string(32, ' '));

  // The next step starts from the right result.
  player.Type("0");
  // Type has now added the third entry with its four Enters, so this run stops at the x-term
  // field.
  run = player.Show();
  EXPECT_EQ(ReadPosedEquation(run).b, p.b);  // row 4 keeps the equation as posed
  EXPECT_EQ(WorkText(run, 18, 6, 1), "=");
  EXPECT_EQ(WorkText(run, 2, 6, 9), std::string(9, ' '));  // the left number is gone
  EXPECT_TRUE(FeedbackText(run, 5, 4, 30).starts_with("Ga door met het vereenvoudigen"));
  ExpectCells(2, {4, 4, 4});
}

// Follows a right number and then a right x-term through their explanations. The number is removed
// on the left and then balanced on the right; the x-term goes the other way round, removed on the
// right and balanced on the left.
TEST(Exercise2Steps, RightStepsAreExplainedOnTheEquation) {
  for (const char* clock : {"12:00:00.00", "09:13:27.51"}) {
    StepPlayer player(2, false, clock);
    const PosedEquation p = player.Posed();
    const std::string number = player.Right();
    HeadlessRun run = player.Show(number + "{Enter}");
    EXPECT_EQ(FeedbackText(run, 5, 4, 29), "Goed!                        ") << clock;
    EXPECT_EQ(FeedbackText(run, 5, 6, 31), "Hiermee vereenvoudig je de ver-") << clock;
    EXPECT_EQ(run.Frequencies().front(), 200) << clock;
    // A right first attempt earns the three cells of its step, one point each.
    EXPECT_EQ(ExerciseRun().Progress[2].Score, 3) << clock;
    ExpectCells(2, {9, 9, 9});

    run = player.Show(number + "{Enter}{Enter}");
    const std::string removed = "( " + std::to_string(p.b) + " + " + number + " =  0 )";
    EXPECT_EQ(WorkText(run, 9, 8, removed.size()), removed) << clock;
    EXPECT_EQ(WorkAttr(run, 9, 8), LightCyanOnBlue) << clock;
    EXPECT_EQ(FeedbackText(run, 5, 5, 30),
              p.b < 0 ? "Door bij het linkerlid van de " : "Door van het linkerlid van de ")
        << clock;

    run = player.Show(number + "{Enter}{Enter}{Enter}");
    EXPECT_EQ(FeedbackText(run, 5, 7, 26), p.b < 0 ? "je bij het rechterlid ook " : "je van het rechterlid ook ")
        << clock;
    EXPECT_EQ(FeedbackText(run, 5, 8, Abs(p.b).size() + 1), Abs(p.b) + " ") << clock;
    EXPECT_EQ(FeedbackAttr(run, 5, 5), YellowOnBlue) << clock;

    // So far the entry was passed to Show only, which leaves the player at the number; this call
    // moves it to the x-term.
    player.Type(number);
    const std::string xTerm = player.Right();
    run = player.Show(xTerm + "{Enter}{Enter}");
    // With 3x on the right this reads "( 3x + -3x =  0 )".
    const std::string cancelled = "( " + std::to_string(p.c) + "x + " + xTerm + "x =  0 )";
    EXPECT_EQ(WorkText(run, 14, 10, cancelled.size()), cancelled) << clock;
    EXPECT_EQ(WorkAttr(run, 2, 10), LightCyanOnBlue) << clock;           // blanked in light cyan
    EXPECT_EQ(WorkText(run, 2, 12, 15), std::string(15, ' ')) << clock;  // the left side waits
    EXPECT_EQ(FeedbackText(run, 5, 6, 13 + Abs(p.c).size() + 1), "vergelijking " + Abs(p.c) + "x") << clock;

    run = player.Show(xTerm + "{Enter}{Enter}{Enter}");
    // With 5x on the left and 3x on the right this reads "( 5x + -3x = 2x )", where 2 is the
    // divisor of the next step.
    const std::string balanced = "( " + std::to_string(p.e) + "x + " + xTerm + "x = " + std::to_string(p.a()) + "x )";
    EXPECT_EQ(WorkText(run, 9, 10, balanced.size()), balanced) << clock;
    EXPECT_EQ(WorkAttr(run, 34, 10), LightCyanOnBlue) << clock;
    EXPECT_EQ(FeedbackText(run, 5, 7, 25), p.c < 0 ? "je bij het linkerlid ook " : "je van het linkerlid ook ")
        << clock;

    run = player.Show(xTerm + "{Enter}{Enter}{Enter}{Enter}");
    EXPECT_EQ(FeedbackText(run, 5, 5, 29), "Bedenk hoe je de vergelijking") << clock;
    EXPECT_EQ(WorkText(run, 2, 12, 33), std::string(33, ' ')) << clock;
    EXPECT_EQ(WorkText(run, 18, 10, 1), "=") << clock;
    ExpectCells(2, {9, 9, 9, 9, 9, 9});
  }
}

// Typing -e clears the x-term on the left, where it should stay. It can't coincide with the right
// entry -c, since e and c differ by at least 2.
TEST(Exercise2Steps, CancellingTheLeftXTermShowsZeroX) {
  StepPlayer player(2);
  const PosedEquation p = player.Posed();
  player.Type(player.Right());
  const std::string cancelsLeft = std::to_string(-p.e);
  HeadlessRun run = player.Show(cancelsLeft + "{Enter}");
  EXPECT_EQ(FeedbackText(run, 5, 8, 28), "Nu laat je de x-term in het ");
  EXPECT_EQ(FeedbackAttr(run, 5, 8), LightRedOnBlue);
  EXPECT_EQ(WorkText(run, 13, 10, 2), "0x");
  EXPECT_EQ(WorkAttr(run, 13, 10), LightRedOnBlue);
  EXPECT_EQ(WorkText(run, 2, 10, 11), std::string(11, ' '));

  // Any other wrong x-term gets the hint with its method.
  run = player.Show("0{Enter}");
  // This is still the first attempt, as the earlier Show did not move the player.
  EXPECT_EQ(FeedbackText(run, 5, 4, 26), "Zorg ervoor dat je in het ");
  EXPECT_EQ(FeedbackText(run, 5, 9, 28), "Verwijder de x-term uit het ");
  EXPECT_EQ(FeedbackAttr(run, 5, 4), YellowOnRed);
  EXPECT_NE(WorkText(run, 13, 10, 2), "0x");

  // Uses up the first attempt, and the zero the second. The third repeats -e and now gets the
  // general text, while row 10 still shows 0x.
  player.Type(cancelsLeft);
  player.Type("0");
  run = player.Show(cancelsLeft + "{Enter}");
  EXPECT_EQ(FeedbackText(run, 5, 4, 29), "Jammer, nog steeds niet goed!");
  EXPECT_EQ(WorkText(run, 13, 10, 2), "0x");
  // Three cells from the number step, then one red cell for each x-term attempt.
  ExpectCells(2, {9, 9, 9, 4, 4, 4});

  // The reveal fills in the right x-term in both places.
  run = player.Show(cancelsLeft + "{Enter}{Enter}");
  const std::string right = std::to_string(-p.c) + "x";
  EXPECT_EQ(WorkText(run, 13, 8, right.size()), right);
  EXPECT_EQ(WorkText(run, 33, 8, right.size()), right);
  EXPECT_EQ(FeedbackText(run, 5, 7, 30), p.c < 0 ? "Door bij het rechterlid van de" : "Door van het rechterlid van de");

  // Then the left side's balance, further left than after a right step.
  run = player.Show(cancelsLeft + "{Enter}{Enter}{Enter}");
  const std::string balanced = "( " + std::to_string(p.e) + "x + " + right + " = " + std::to_string(p.a()) + "x )";
  EXPECT_EQ(WorkText(run, 5, 10, balanced.size()), balanced);
  EXPECT_EQ(WorkAttr(run, 34, 10), LightCyanOnBlue);
  EXPECT_EQ(FeedbackText(run, 5, 6, 28), p.c < 0 ? "gelijkwaardig te maken, tel " : "gelijkwaardig te maken, trek");
}

// Each case gives the same wrong entry at all three attempts: Show looks at the panel, then Type
// uses up the attempt.
TEST(Exercise2Steps, WrongDivisorsOfferAnotherTryTwiceThenTheAnswer) {
  // This player serves only to read the coefficient from which the cases are built; with the same
  // clock, the players below get the same equation.
  StepPlayer start(2);
  const PosedEquation p = start.Posed();
  const int a = p.a();
  const struct {
    const char* name;
    std::string typed;
    int firstHz;
    uint8_t attr;
    const char* tryAgain;  // row 9 on attempts 1 and 2
  } cases[] = {
      {"-a", std::to_string(-a), 480, LightRedOnBlue, "Probeer het nog een keer."},
      {"non-divisor", std::to_string(NonDivisor(a)), 700, YellowOnRed, "Probeer het nog een keer.     "},
      {"-0", "-0", 900, YellowOnRed, nullptr},
      {"000", "000", 900, YellowOnRed, nullptr},
  };
  for (const auto& c : cases) {
    StepPlayer player(2);
    player.TypeRightUntil(Step::Division);
    for (int attempt = 1; attempt <= 3; ++attempt) {
      const HeadlessRun run = player.Show(c.typed + "{Enter}");
      const std::string label = std::string(c.name) + " attempt " + std::to_string(attempt);
      if (attempt < 3) {
        EXPECT_EQ(FeedbackAttr(run, 5, 5), c.attr) << label;
        if (c.tryAgain != nullptr) {
          const std::string line = c.tryAgain;
          // Padding to 30 characters also checks that nothing of an earlier text is left behind
          // the line.
          EXPECT_EQ(FeedbackText(run, 5, 9, 30), line + std::string(30 - line.size(), ' ')) << label;
        } else {
          EXPECT_EQ(FeedbackText(run, 5, 5, 30), "Je mag nooit door nul delen!  ") << label;
          const std::string times = "met 0 levert " + std::to_string(a) + " op.";
          EXPECT_EQ(FeedbackText(run, 5, 9, times.size()), times) << label;
        }
        EXPECT_EQ(Status(run), EnterStatus) << label;
      } else {
        EXPECT_EQ(FeedbackText(run, 5, 4, 29), "Jammer, nog steeds niet goed!") << label;
        EXPECT_FALSE(run.Shows("Probeer")) << label;
        EXPECT_EQ(Status(run), "    Druk op [Enter] voor het juiste antwoord      ") << label;
      }
      player.Type(c.typed);
    }
    // Six cells from the two right steps, then one red cell per attempt.
    ExpectCells(2, {9, 9, 9, 9, 9, 9, 4, 4, 4});
  }
  // The first panel of each kind has its own sound.
  StepPlayer player(2);
  player.TypeRightUntil(Step::Division);
  // The loop uses Show alone, so each entry is tried as the first attempt.
  for (const auto& c : cases) {
    // The two right steps have sounded already. The number of tones before the entry is therefore
    // the index of the first tone after it.
    const HeadlessRun before = player.Show();
    const HeadlessRun run = player.Show(c.typed + "{Enter}");
    EXPECT_EQ(run.Frequencies()[before.Frequencies().size()], c.firstHz) << c.name;
  }
}

// Two zeros go in through Type and the third through Show, whose second Enter leaves the last
// panel and opens the reveal.
TEST(Exercise2Steps, ThirdWrongDivisorRevealsTheDivisionInLightRed) {
  StepPlayer player(2);
  const PosedEquation p = player.Posed();
  const int a = p.a();
  const int x = p.x();
  player.TypeRightUntil(Step::Division);
  player.Type("0");
  player.Type("0");
  const HeadlessRun run = player.Show("0{Enter}{Enter}");
  const std::string answer = " x   =  " + std::to_string(x);
  EXPECT_EQ(WorkText(run, 13, 14, answer.size()), answer);
  EXPECT_EQ(WorkAttr(run, 14, 14), LightRedOnBlue);
  const std::string as = std::to_string(a);
  const int left = a > 0 ? 13 : 12;
  // A minus sign is drawn one column before the digits: -2 starts at 12 and 6 at 13. The divisor
  // under the second bar stands nine columns further.
  EXPECT_EQ(WorkText(run, left, 12, as.size()), as);
  EXPECT_EQ(WorkText(run, left + 9, 12, as.size()), as);
  EXPECT_EQ(WorkAttr(run, 13, 12), LightRedOnBlue);
  // 26 counts the fixed text together with its colon.
  EXPECT_EQ(FeedbackText(run, 5, 3, 26 + as.size()), "Je had moeten delen door " + as + ":");
  EXPECT_EQ(FeedbackAttr(run, 5, 3), LightRedOnBlue);
  const std::string found = "vereenvoudigd tot x = " + std::to_string(x);
  EXPECT_EQ(FeedbackText(run, 5, 11, found.size()), found);
  EXPECT_EQ(run.Text(16, 24, 51), "   Druk op [Enter] voor de volgende vergelijking   ");
  // Three points each for the number and the x-term; the division earned none.
  EXPECT_EQ(ExerciseRun().Progress[2].Score, 6);
}

TEST(Exercise2Steps, RightDivisorShowsTheSolution) {
  StepPlayer player(2);
  const PosedEquation p = player.Posed();
  player.TypeRightUntil(Step::Division);
  const std::string divisor = player.Right();
  HeadlessRun run = player.Show(divisor + "{Enter}");
  EXPECT_EQ(FeedbackText(run, 5, 5, 5), "Goed!");
  // 11 and 10 are the lengths of the fixed text before and after the divisor.
  EXPECT_EQ(FeedbackText(run, 5, 7, 11 + divisor.size() + 10), "Delen door " + divisor + " maakt de ");
  ExpectCells(2, {9, 9, 9, 9, 9, 9, 9, 9, 9});
  run = player.Show(divisor + "{Enter}{Enter}");
  const std::string answer = " x   =  " + std::to_string(p.x());
  EXPECT_EQ(WorkText(run, 13, 14, answer.size()), answer);
  // The same line as after a reveal, but yellow, where the reveal has it in light red.
  EXPECT_EQ(WorkAttr(run, 14, 14), YellowOnBlue);
  EXPECT_EQ(FeedbackText(run, 5, 3, 24), "Je hebt ook de oplossing");
  const std::string solution = "De oplossing is: x = " + std::to_string(p.x());
  EXPECT_EQ(FeedbackText(run, 5, 13, solution.size()), solution);
  // a over a is 1 ; p over a is x.
  const std::string product = std::to_string(p.a() * p.x());
  // -8 starts at 23 and 8 at 24, so the digits line up.
  EXPECT_EQ(FeedbackText(run, p.a() * p.x() < 0 ? 23 : 24, 6, product.size()), product);
  EXPECT_EQ(FeedbackText(run, 5, 7, 15), " ────  =  1 ;  ");
  EXPECT_EQ(FeedbackText(run, 23, 7, 9 + std::to_string(p.x()).size()), "────  =  " + std::to_string(p.x()));
}

TEST(Exercise2Run, PerfectRunScores27WithTheRisingFanfare) {
  StepPlayer player(2);
  player.PlayToEnd([](StepPlayer& s) { return s.Right(); });
  const HeadlessRun run = player.Show();
  // 3 equations x 3 steps x 3 points = 27.
  EXPECT_EQ(ExerciseRun().Progress[2].Score, 27);
  ExpectCells(2, std::vector<int16_t>(27, 9));
  // The last "Goed!" sound, then the fanfare.
  std::vector<int> twice = RisingTune;
  // The last answer and the fanfare use the same eleven tones, so the final 22 must be the tune
  // twice.
  twice.insert(twice.end(), RisingTune.begin(), RisingTune.end());
  EXPECT_EQ(Tail(run.Frequencies(), 22), twice);
  // Only 27 cells are earned, yet the closing bar is filled over 30 columns, 5 to 34.
  for (int column = 5; column <= 34; ++column) {
    EXPECT_EQ(WorkText(run, column, 16, 1), "█") << column;
    EXPECT_EQ(WorkAttr(run, column, 16), LightBlueOnBlue) << column;
  }
  EXPECT_EQ(Status(run).substr(0, 44), "            Nog een keer ? (J/N)            ");
}

TEST(Exercise2Run, AllWrongRunPlaysTheFallingFanfare) {
  StepPlayer player(2);
  player.PlayToEnd([](StepPlayer&) { return std::string("0"); });
  const HeadlessRun run = player.Show();
  EXPECT_EQ(ExerciseRun().Progress[2].Score, 0);
  // Each wrong attempt takes one cell: 3 equations x 3 steps x 3 attempts = 27.
  ExpectCells(2, std::vector<int16_t>(27, 4));
  EXPECT_EQ(Tail(run.Frequencies(), 11), FallingTune);
  for (int column = 5; column <= 34; ++column) EXPECT_EQ(WorkAttr(run, column, 16), RedOnBlue) << column;
}

TEST(Exercise2Run, AgainStartsAFreshRunAndNoOrEscReturns) {
  StepPlayer player(2);
  // A wrong first entry at each number step makes an equation worth 2 + 3 + 3 = 8 points and the
  // run 24. A score other than 0 lets the checks below tell a kept result from a reset one.
  player.PlayToEnd([](StepPlayer& s) { return s.Attempt() == 1 && s.CurrentStep() == Step::Number ? "0" : s.Right(); });
  HeadlessRun run = player.Show("j");
  EXPECT_EQ(run.status, 75);
  EXPECT_EQ(ExerciseRun().Progress[2].Score, 0);
  ExpectCells(2, {});
  // A blank in column 5 and a shaded cell in column 6 are the start of an empty track, as in a
  // first run.
  EXPECT_EQ(WorkText(run, 5, 16, 2), " ▒");
  EXPECT_EQ(WorkText(run, 14, 6, 1), "?");  // a new equation, without the introduction
  EXPECT_EQ(run.Text(31, 2, 14), "    Oefening 2");

  for (const char* key : {"N", "n", "{Esc}"}) {
    run = player.Show(std::string("x") + key);  // other keys are refused
    EXPECT_EQ(run.status, 0) << key;
    EXPECT_EQ(ExerciseRun().Progress[2].Score, 24) << key;
  }
}

TEST(Exercise2Run, EscKeepsWhatWasEarnedForTheOverview) {
  // Goes through the menus, because the 5 behind Esc is a menu key that opens the overview.
  StepPlayer player(2, true);
  HeadlessRun run = player.ShowFromStart("{Esc}5");
  EXPECT_EQ(ExerciseRun().Progress[2].Cells[1], 2);  // nothing was reset before the run started
  EXPECT_EQ(ExerciseRun().ExerciseActive[2], 0);

  player.Type("0");
  player.Type(player.Right());
  run = player.Show("{Esc}5");
  // The wrong first attempt costs one of the three points of the step.
  EXPECT_EQ(ExerciseRun().Progress[2].Score, 2);
  ExpectCells(2, {4, 9, 9});
  // The overview's row of exercise 2: the bar from screen column 30.
  EXPECT_EQ(run.Text(30, 11, 4), "███▒");
  // The mask keeps the low four bits, the foreground colour: 4 is red and 9 light blue.
  EXPECT_EQ(run.Attr(30, 11) & 0x0F, 4);
  EXPECT_EQ(run.Attr(31, 11) & 0x0F, 9);
}

TEST(Exercise2Run, HelpInAFieldKeepsTheScreenAndTheBar) {
  StepPlayer player(2);
  // Leaves a red first cell and a red result on row 8, so both are on screen when the help opens.
  player.Type("0");
  const std::string number = player.Right();
  // Types only the first character and no Enter, so the field is still open when the help is
  // called.
  const HeadlessRun before = player.Show(number.substr(0, 1));
  const HeadlessRun after = player.Show(number.substr(0, 1) + "{F1}{Esc}");
  ASSERT_EQ(after.status, 75);
  for (int row = 1; row <= 25; ++row) {
    // Row 20 is work row 16, the bar, in a window that starts at row 5. It is drawn differently
    // after the help and is checked separately below.
    if (row != 20) {
      EXPECT_EQ(after.Row(row), before.Row(row)) << row;
    }
  }
  // The bar comes back from Cells: all 30 cells, where the run's track
  // showed 26 from column 6.
  EXPECT_EQ(WorkText(after, 1, 16, 31), WorkText(before, 1, 16, 31));
  EXPECT_EQ(WorkText(after, 32, 16, 3), "▒▒▒");
  EXPECT_EQ(WorkAttr(after, 5, 16), RedOnBlue);
  EXPECT_EQ(WorkAttr(after, 6, 16), LightBlueOnBlue);
  EXPECT_EQ(WorkAttr(after, 18, 8), YellowOnBlue);  // the red result comes back yellow
  // For a number of one digit substr(1) is empty, and only the Enter follows the help.
  const HeadlessRun done = player.Show(number.substr(0, 1) + "{F1}{Esc}" + number.substr(1) + "{Enter}");
  EXPECT_EQ(done.status, 75);
  EXPECT_EQ(FeedbackText(done, 5, 4, 5), "Goed!");
  // The zero cost one point; the visit to the help costs nothing.
  EXPECT_EQ(ExerciseRun().Progress[2].Score, 2);
}
