/*
 * Checks the exercise in which the terms of an equation are moved across the equals sign: how the
 * line is drawn, which lines count as sorted, what the generator produces, and the dialogues for
 * choosing and moving a term. The drawing and rule functions are called directly or in a small
 * scene. The dialogues go through RunMoves, which prepares exercise 4, feeds the keys to
 * ChooseTerm and MoveTerm, and leaves the result in Last. Last is overwritten by the next
 * RunMoves, and so is the progress that the tests read through ExerciseRun, so both must be
 * checked before another run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "exercises/display.h"
#include "exercises/movable_equation.h"
#include "platform/machine.h"
#include "console/toolkit.h"
#include "tests/equation_scene.h"

namespace {

// The equals sign carries the value 100, as the empty slots do, so a slot's kind has to be looked
// at before its value is used in a sum.
constexpr Term Eq{100, EqualsSign};
constexpr Term N(int v) { return {static_cast<int16_t>(v), Number}; }
constexpr Term X(int v) { return {static_cast<int16_t>(v), XTerm}; }

Equation Line(Term p1, Term p2, Term p3, Term p4, Term p5) {
  Equation e{};
  // Positions count from 1, so slot 0 stays Empty, as do the slots after the fifth.
  for (Term& t : e.slot) t = {100, Empty};
  e.slot[1] = p1;
  e.slot[2] = p2;
  e.slot[3] = p3;
  e.slot[4] = p4;
  e.slot[5] = p5;
  return e;
}

// 3x + 4 = 2x + 10, the x-term first on both sides.
const Equation Sample = Line(X(3), N(4), Eq, X(2), N(10));

// Row argument 5 of DrawMovableEquation lands on this screen row, and row argument 4 on row 8.
constexpr int LineScreenRow = 9;

// Five positions of six cells make 30 columns, starting at screen column 5.
std::string LineText(const HeadlessRun& run) { return run.Text(5, LineScreenRow, 30); }
std::string PanelText(const HeadlessRun& run, int column, int row, int length) {
  // Column and row count from 1 within the panel, frame included, so (1,1) is the corner of the
  // frame.
  return run.Text(FeedbackPanel.x1 + column - 1, FeedbackPanel.y1 + row - 1, length);
}
// The status line from its first character (screen column 13).
std::string StatusText(const HeadlessRun& run, int length) { return run.Text(WideStatusBoxArea.x1 + 2, 24, length); }

// What the rearranging left when the moves ran to their end.
struct Outcome {
  // False when the keys ran out, in which case the other fields keep their defaults, and also when
  // the rounds ended with Esc pending.
  bool finished = false;
  Equation equation{};
  int wrongMoves = 0;
};
Outcome Last;

// Choose-and-move rounds on the exercise screen with exercise 4 active.
HeadlessRun RunMoves(const Equation& start, const std::string& keys, int rounds = 1, bool sound = false) {
  // Cleared first, because a scene that stops for lack of keys does not reach the assignment at
  // its end and would leave the result of an earlier run.
  Last = {};
  return RunScene(
      [=] {
        // The scene skips the welcome screen, where the sound is normally chosen, so it is set
        // here.
        Console().SoundOn = sound ? 1 : 0;
        ExerciseRun().ExerciseActive[4] = 1;
        ShowTitleBox("     Oefening 4");
        OpenWorkWindow();
        BarTally tally;
        StartSeries(ExerciseRun().Progress[4], tally);
        // The progress record is the shared one of exercise 4, not a copy. That is why the tests
        // can read cells and score after the scene has ended, even when it stopped halfway.
        Rearranging r{start, 3, 0, ExerciseRun().Progress[4], tally};
        for (int i = 0; i < rounds && !Console().EscPressed; ++i) {
          ChooseTerm(r);
          // Esc during the choosing leaves no chosen term to move, so the second half of the round
          // is skipped.
          if (!Console().EscPressed) MoveTerm(r);
        }
        Last = {!Console().EscPressed, r.equation, r.WrongMoveCount};
      },
      keys);
}

// Ten tones falling by 20 Hz. The tests look for them as a run within all the tones, so other
// sounds may come before or after.
const std::vector<int> HintSound = {480, 460, 440, 420, 400, 380, 360, 340, 320, 300};

}  // namespace

TEST(MovableLine, SixCharacterCellsOfEveryForm) {
  // The plus is dropped only at position 1: 2x at position 4 keeps it, although it comes first
  // after the equals sign. A minus stays everywhere. A coefficient of 1 shows as a bare x, and a
  // two-digit one closes up to its sign, "+10x" against "+ 10", to stay within six characters.
  const struct {
    Term term;
    int position;
    const char* text;
  } cases[] = {
      {N(4), 1, "     4"},  {N(4), 2, "   + 4"},   {N(10), 1, "    10"},  {N(10), 5, "  + 10"},  {N(-4), 1, "   - 4"},
      {N(-4), 3, "   - 4"}, {N(-10), 1, "  - 10"}, {N(-15), 4, "  - 15"}, {X(1), 1, "     x"},   {X(1), 2, "   + x"},
      {X(-1), 1, "   - x"}, {X(-1), 4, "   - x"},  {X(3), 1, "    3x"},   {X(2), 4, "  + 2x"},   {X(10), 1, "   10x"},
      {X(10), 2, "  +10x"}, {X(-3), 1, "  - 3x"},  {X(-3), 5, "  - 3x"},  {X(-10), 1, "  -10x"}, {X(-10), 3, "  -10x"},
      {Eq, 1, "    = "},    {Eq, 3, "    = "},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(MovableCellText(c.term, c.position).data(), c.text) << c.term.value << " at " << c.position;
  }
}

TEST(MovableLine, DrawnOnRow9WithChoosingAndMovingHighlights) {
  HeadlessRun run = RunScene([] { DrawMovableEquation(3, 5, Highlight::Choosing, 3, Sample); });
  EXPECT_EQ(LineText(run), "    3x   + 4    =   + 2x  + 10");
  // Position i lies on columns 6i-1 .. 6i+4; the highlight covers 6i+1 .. 6i+4.
  for (int column = 5; column <= 34; ++column) {
    const bool lit = column >= 19 && column <= 22;
    EXPECT_EQ(run.Attr(column, LineScreenRow), lit ? 0x71 : 0x1E) << column;
  }

  run = RunScene([] { DrawMovableEquation(3, 5, Highlight::Moving, 2, Sample); });
  EXPECT_EQ(LineText(run), "    3x   + 4    =   + 2x  + 10");
  EXPECT_EQ(run.Attr(12, LineScreenRow), 0x1E);
  // For position 2 the highlight runs from 6 * 2 + 1 = 13 to 16. Columns 12 and 17 are checked as
  // well, to pin both of its edges.
  for (int column = 13; column <= 16; ++column) EXPECT_EQ(run.Attr(column, LineScreenRow), 0x30) << column;
  EXPECT_EQ(run.Attr(17, LineScreenRow), 0x1E);

  // The summary rows carry no highlight; nothing is drawn while Esc is pending.
  run = RunScene([] { DrawMovableEquation(3, 4, Highlight::None, 1, Sample); });
  EXPECT_EQ(run.Text(5, 8, 30), "    3x   + 4    =   + 2x  + 10");
  EXPECT_EQ(run.Attr(9, 8), 0x1E);
  run = RunScene([] {
    Console().EscPressed = 1;
    DrawMovableEquation(3, 5, Highlight::None, 1, Sample);
  });
  // With Esc pending the row must stay blank, so that a screen being left is not drawn over.
  EXPECT_EQ(LineText(run), std::string(30, ' '));
}

TEST(MovableRules, SortedAndSides) {
  // Sorted means x-terms on the left and numbers on the right. A single term on the wrong side,
  // such as the x at the end of the last case, is enough to fail.
  const struct {
    Equation e;
    bool sorted;
  } sortCases[] = {
      {Line(X(3), X(-2), Eq, N(-4), N(10)), true},
      {Line(X(3), N(4), Eq, X(2), N(10)), false},
      {Line(X(3), Eq, X(-2), N(-4), N(10)), false},  // three terms on the right
      {Line(X(3), X(-2), Eq, N(10), X(1)), false},
  };
  for (const auto& c : sortCases) EXPECT_EQ(TermsSorted(c.e), c.sorted);

  const Equation e = Line(X(3), Eq, N(-4), X(2), N(10));
  // Index 0 is unused. The equals sign stands at position 2 and belongs to neither side, so both
  // tables are false there.
  const bool left[] = {false, true, false, false, false, false};
  const bool right[] = {false, false, false, true, true, true};
  for (int p = 1; p <= 5; ++p) {
    EXPECT_EQ(IsOnLeftSide(e, p), left[p]) << p;
    EXPECT_EQ(IsOnRightSide(e, p), right[p]) << p;
  }
  EXPECT_EQ(EqualsPosition(e), 2);
}

TEST(MovableGenerator, SolvableSmallEquationsInTheMovableLayout) {
  int xFirst[2] = {0, 0};
  for (uint32_t seed = 0; seed < 5000; ++seed) {
    // The multiplication, which wraps at 32 bits, spreads neighbouring seeds far apart: seed 2
    // becomes 1013904231. The sequence is fixed, so a failure comes back on the next run.
    SetRandomSeed(seed * 2654435761u + 5);
    Equation e{};
    PickMovableEquation(10, e);
    ASSERT_EQ(e.slot[3].kind, EqualsSign);
    // Each side must hold two different kinds, so two x-terms or two numbers on one side are
    // refused.
    ASSERT_NE(e.slot[1].kind, e.slot[2].kind);
    ASSERT_NE(e.slot[4].kind, e.slot[5].kind);
    // The slots after the five positions carry extra data. Slots 6 and 9 both hold the solution,
    // which is used below to work out the two sides.
    const int x = e.slot[9].value;
    ASSERT_EQ(e.slot[6].value, x);
    ASSERT_EQ(e.slot[7].value, 3);
    for (const int s : {8, 10}) {
      ASSERT_EQ(e.slot[s].value, 100);
      ASSERT_EQ(e.slot[s].kind, Empty);
    }
    int side[2] = {0, 0};  // value of each side at the solution
    for (int p : {1, 2, 4, 5}) {
      const Term& t = e.slot[p];
      ASSERT_NE(t.value, 0);
      if (t.kind == Number && p > 3) ASSERT_LE(std::abs(t.value), 15);
      if (t.kind == XTerm && p < 3) ASSERT_LE(std::abs(t.value), 10);
      // The comparison serves as index: positions 1 and 2 add to side[0], 4 and 5 to side[1]. For
      // 3x + 4 = 2x + 10 with x = 6 both sides come to 22.
      side[p > 3] += t.kind == XTerm ? t.value * x : t.value;
    }
    ASSERT_EQ(side[0], side[1]) << "seed " << seed;
    // The x-coefficients differ, or the equation would have no single solution.
    xFirst[0] += e.slot[1].kind == XTerm;
    xFirst[1] += e.slot[4].kind == XTerm;
  }
  for (const int count : xFirst) {
    // An even choice puts the x-term first in about 2500 of 5000 equations. The wide margin still
    // catches a generator that favours one order.
    EXPECT_GT(count, 2000);
    EXPECT_LT(count, 3000);
  }
}

TEST(MovableChoosing, WrongChoicesCostOneMoveEachAndKeepTheSelection) {
  // The selection starts on the equals sign at position 3, so two arrows reach either end. There
  // the 3x and the 10 already stand on the side where they belong, which makes choosing them a
  // wrong move.
  const struct {
    const char* keys;
    int position;
    const char* panel;
    uint8_t panelAttr;
  } cases[] = {
      {"{Enter}", 3, "Het \"=teken\" kun je niet ", 0x1C},
      {"{Right}{Right}{Enter}", 5, "verplaatsen!", 0x4E},  // the 10 on the right
      {"{Left}{Left}{Enter}", 1, "verplaatsen!", 0x4E},    // the 3x on the left
  };
  for (const auto& c : cases) {
    HeadlessRun run = RunMoves(Sample, c.keys, 1, true);
    EXPECT_TRUE(run.Shows(c.panel)) << c.keys;
    EXPECT_EQ(run.Attr(FeedbackPanel.x1 + 10, FeedbackPanel.y1 + 4), c.panelAttr) << c.keys;
    // The frame takes the colours the panel was cleared in (light red for "=").
    EXPECT_EQ(run.Char(FeedbackPanel.x1, FeedbackPanel.y1), 201) << c.keys;
    EXPECT_EQ(run.Attr(FeedbackPanel.x1, FeedbackPanel.y1), c.panelAttr) << c.keys;
    EXPECT_EQ(StatusText(run, 48), "                    Druk op [Enter]             ") << c.keys;
    EXPECT_TRUE(ContainsRun(run.Frequencies(), HintSound)) << c.keys;
    // One red cell, no points.
    EXPECT_EQ(run.Char(7, 20), 219);
    EXPECT_EQ(run.Attr(7, 20), 0x14);
    // Code 4 marks a wrong move in the bar. The next cell must still be 0, since one mistake fills
    // one cell.
    EXPECT_EQ(ExerciseRun().Progress[4].Cells[1], 4);
    EXPECT_EQ(ExerciseRun().Progress[4].Cells[2], 0);
    EXPECT_EQ(ExerciseRun().Progress[4].Score, 0);

    // After Enter the choosing goes on from the same position.
    run = RunMoves(Sample, std::string(c.keys) + "{Enter}");
    EXPECT_EQ(PanelText(run, 5, 5, 29), "Kies de term die je wilt gaan") << c.keys;
    // The first highlighted column is 19 for position 3, 31 for position 5 and 7 for position 1.
    EXPECT_EQ(run.Attr(6 * c.position + 1, LineScreenRow), 0x71) << c.keys;
  }
  HeadlessRun run = RunMoves(Sample, "{Right}{Right}{Enter}");
  EXPECT_EQ(PanelText(run, 4, 5, 27), "Dit getal kun je beter niet");
  EXPECT_EQ(PanelText(run, 4, 11, 34), "en de x-termen naar het linkerlid.");
  run = RunMoves(Sample, "{Left}{Left}{Enter}");
  EXPECT_EQ(PanelText(run, 4, 5, 29), "Deze x-term kun je beter niet");
  EXPECT_EQ(PanelText(run, 4, 12, 11), "rechterlid.");
}

TEST(MovableChoosing, ChoosingScreenAndTheEndsOfTheLine) {
  // Starts on the equals sign with its panel and status.
  HeadlessRun run = RunMoves(Sample, "");
  EXPECT_EQ(run.Attr(19, LineScreenRow), 0x71);
  EXPECT_EQ(PanelText(run, 5, 6, 26), "verplaatsen.              ");
  EXPECT_EQ(StatusText(run, 54), "  Kies met [←] of [→] en druk op [Enter]  (F1=theorie)");
  // The arrows are characters 27 and 26, codes that also serve as control characters. The raw
  // cells show that they were stored as glyphs and not acted upon.
  EXPECT_EQ(run.Char(25, 24), 27);
  EXPECT_EQ(run.Char(32, 24), 26);
  // No arrow leads off the line: a third Left beeps and stays on position 1.
  run = RunMoves(Sample, "{Left}{Left}{Left}", 1, true);
  EXPECT_EQ(run.Attr(7, LineScreenRow), 0x71);
  // The list is compared whole, so the two arrows that did move must be silent.
  EXPECT_EQ(run.Frequencies(), std::vector<int>({500}));
}

TEST(MovableMoving, PlusFourCrossesRightWithPageDownThenEnter) {
  // The dialogue opens at the equals sign.
  HeadlessRun run = RunMoves(Sample, "{Left}{Enter}{Right}");
  EXPECT_EQ(PanelText(run, 5, 5, 30), "Je verplaatst de term naar de ");
  EXPECT_EQ(PanelText(run, 5, 12, 29), "hebt, dan druk je op [Enter].");
  EXPECT_EQ(StatusText(run, 51), "    Druk op [Page Down] en daarna op [Enter] of [→]");
  // The term's place greyed, its characters kept; under it the term with a
  // blinking sign and an arrow to the right.
  EXPECT_EQ(LineText(run), "    3x   + 4    =   + 2x  + 10");
  for (int column = 12; column <= 17; ++column) EXPECT_EQ(run.Attr(column, LineScreenRow), 0x17) << column;
  EXPECT_EQ(WorkText(run, 15, 7, 6), "+ 4  →");
  // 0xB0 is 0x30 with the blink bit set, so only the sign blinks and the digit beside it stands
  // still.
  EXPECT_EQ(WorkAttr(run, 15, 7), 0xB0);
  EXPECT_EQ(WorkAttr(run, 17, 7), 0x30);
  EXPECT_EQ(WorkAttr(run, 20, 7), 0x17);

  run = RunMoves(Sample, "{Left}{Enter}{Right}{PgDn}");
  EXPECT_EQ(WorkText(run, 15, 7, 1), "-");

  // Page Down changes the sign, the first Enter lets the term cross and the second puts it down,
  // which ends MoveTerm.
  run = RunMoves(Sample, "{Left}{Enter}{Right}{PgDn}{Enter}{Enter}", 1, true);
  ASSERT_TRUE(Last.finished);
  EXPECT_EQ(LineText(run), "    3x    =    - 4  + 2x  + 10");
  EXPECT_EQ(WorkText(run, 2, 7, 36), std::string(36, ' '));
  EXPECT_EQ(Last.wrongMoves, 0);
  // The term takes position 3 with its sign changed, and the equals sign moves back to position 2.
  EXPECT_EQ(Last.equation.slot[3].value, -4);
  EXPECT_EQ(Last.equation.slot[2].kind, EqualsSign);
  // The toggle sound, then the tick of the crossing.
  std::vector<int> toggle;
  for (int i = 1; i <= 10; ++i) toggle.insert(toggle.end(), {300 + 14 * i, 320 + 14 * i});
  toggle.push_back(180);
  // Exact equality: ten pairs from 314 and 334 up to 440 and 460, then 180. Opening the dialogue
  // and putting the term down add no tone.
  EXPECT_EQ(run.Frequencies(), toggle);
  EXPECT_EQ(ExerciseRun().Progress[4].Cells[1], 0);
}

TEST(MovableMoving, AnXTermCrossesLeftWithItsArrowOnTheOtherSide) {
  HeadlessRun run = RunMoves(Sample, "{Right}{Enter}{Left}");
  EXPECT_EQ(StatusText(run, 51), "    Druk op [Page Down] en daarna op [Enter] of [←]");
  // Going left, the arrow comes before the term, so the sign stands at column 20 instead of 15.
  EXPECT_EQ(WorkText(run, 17, 7, 6), "←  +2x");
  EXPECT_EQ(WorkAttr(run, 17, 7), 0x17);
  EXPECT_EQ(WorkAttr(run, 20, 7), 0xB0);
  EXPECT_EQ(WorkAttr(run, 21, 7), 0x30);

  run = RunMoves(Sample, "{Right}{Enter}{Left}{PgDn}{Enter}{Enter}");
  ASSERT_TRUE(Last.finished);
  EXPECT_EQ(LineText(run), "    3x   + 4  - 2x    =   + 10");
  EXPECT_EQ(Last.wrongMoves, 0);
}

TEST(MovableMoving, UnchangedSignTwiceForgottenThenChangedByTheProgram) {
  const std::string open = "{Left}{Enter}{Right}";
  HeadlessRun run = RunMoves(Sample, open + "{Enter}", 1, true);
  EXPECT_EQ(PanelText(run, 5, 5, 25), "Vergeet niet het teken te");
  EXPECT_EQ(run.Attr(FeedbackPanel.x1 + 10, FeedbackPanel.y1 + 4), 0x4E);
  EXPECT_EQ(StatusText(run, 31), "                Druk op [Enter]");
  EXPECT_TRUE(ContainsRun(run.Frequencies(), HintSound));
  EXPECT_EQ(ExerciseRun().Progress[4].Cells[1], 4);

  // The dialogue comes back after each; the third unchanged Enter fails it.
  run = RunMoves(Sample, open + "{Enter}{Enter}{Enter}");
  EXPECT_EQ(PanelText(run, 5, 5, 25), "Vergeet niet het teken te");
  EXPECT_EQ(ExerciseRun().Progress[4].Cells[2], 4);
  // Enter alternates between offering the unchanged sign and closing the panel, so the fifth one
  // makes the third mistake and shows the other text.
  run = RunMoves(Sample, open + "{Enter}{Enter}{Enter}{Enter}{Enter}");
  EXPECT_EQ(PanelText(run, 5, 4, 29), "Jammer dat het je niet gelukt");
  EXPECT_EQ(PanelText(run, 5, 12, 23), "             2 = -3 + 5");
  EXPECT_EQ(ExerciseRun().Progress[4].Cells[3], 4);

  // The sixth Enter closes the panel. The program has then changed the sign itself and brought the
  // term across, and the seventh puts it down.
  run = RunMoves(Sample, open + "{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}");
  ASSERT_TRUE(Last.finished);
  EXPECT_EQ(Last.wrongMoves, 3);
  EXPECT_EQ(LineText(run), "    3x    =    - 4  + 2x  + 10");
  EXPECT_EQ(ExerciseRun().Progress[4].Score, 0);
  EXPECT_EQ(ExerciseRun().Progress[4].Cells[3], 4);
  EXPECT_EQ(ExerciseRun().Progress[4].Cells[4], 0);

  // After two failures "+" on the positive term fails the same way.
  RunMoves(Sample, open + "{Enter}{Enter}{Enter}{Enter}+{Enter}{Enter}");
  ASSERT_TRUE(Last.finished);
  EXPECT_EQ(Last.wrongMoves, 3);
  EXPECT_EQ(Last.equation.slot[3].value, -4);
}

TEST(MovableMoving, PlusOnAPositiveTermCostsNothing) {
  RunMoves(Sample, "{Left}{Enter}{Right}+{PgDn}{Enter}{Enter}");
  ASSERT_TRUE(Last.finished);
  EXPECT_EQ(Last.wrongMoves, 0);
  EXPECT_EQ(Last.equation.slot[3].value, -4);
  // "-" then "+" brings the sign back: Enter then counts as forgotten.
  RunMoves(Sample, "{Left}{Enter}{Right}-+{Enter}{Enter}{PgDn}{Enter}{Enter}");
  ASSERT_TRUE(Last.finished);
  EXPECT_EQ(Last.wrongMoves, 1);
  EXPECT_EQ(Last.equation.slot[3].value, -4);
}

TEST(MovableMoving, ATermMovedWithinItsSideStaysThere) {
  HeadlessRun run = RunMoves(Sample, "{Left}{Enter}{Left}{Enter}", 1, true);
  ASSERT_TRUE(Last.finished);
  // Only the order changes: the 4 loses its plus at position 1 and the 3x gains one at position 2,
  // while the values keep their signs.
  EXPECT_EQ(LineText(run), "     4  + 3x    =   + 2x  + 10");
  EXPECT_EQ(Last.wrongMoves, 0);
  EXPECT_EQ(Last.equation.slot[1].value, 4);
  EXPECT_EQ(Last.equation.slot[1].kind, Number);
  EXPECT_EQ(run.Frequencies(), std::vector<int>({200}));  // the flash's tick
  // The moving highlight follows the term.
  run = RunMoves(Sample, "{Left}{Enter}{Left}");
  for (int column = 7; column <= 10; ++column) EXPECT_EQ(run.Attr(column, LineScreenRow), 0x30) << column;
  EXPECT_EQ(PanelText(run, 5, 5, 26), "Verplaats de gekozen term.");
  EXPECT_EQ(StatusText(run, 57), " Verplaats met [←] of [→] en druk op [Enter] (F1=theorie)");
}

TEST(MovableChoosing, F1OpensPage9AndReturnsToTheChoosing) {
  HeadlessRun run = RunMoves(Sample, "{F1}");
  EXPECT_TRUE(run.Shows("blz.9"));
  // This Esc closes the theory page and must not remain pending, or the loop in RunMoves would end
  // and the line would not be drawn again.
  run = RunMoves(Sample, "{F1}{Esc}");
  EXPECT_EQ(LineText(run), "    3x   + 4    =   + 2x  + 10");
  EXPECT_EQ(run.Attr(19, LineScreenRow), 0x71);
  EXPECT_EQ(PanelText(run, 5, 5, 29), "Kies de term die je wilt gaan");
  EXPECT_EQ(run.Attr(12, 24), 0x1E);  // the wide status box is put back
  // The loop goes on: Enter on "=" is judged as before.
  run = RunMoves(Sample, "{F1}{Esc}{Enter}");
  EXPECT_TRUE(run.Shows("Het \"=teken\" kun je niet"));
  // And from the moving loop.
  run = RunMoves(Sample, "{Left}{Enter}{F1}{Esc}");
  EXPECT_EQ(PanelText(run, 5, 5, 26), "Verplaats de gekozen term.");
  // Column 13 is the first highlighted one of position 2, so the term is still picked up after the
  // theory page.
  EXPECT_EQ(run.Attr(13, LineScreenRow), 0x30);
}
