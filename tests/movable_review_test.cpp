#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "exercises/display.h"
#include "exercises/movable_equation.h"
#include "console/toolkit.h"
#include "tests/equation_scene.h"

namespace {

// One choice and one move on the exercise screen, sound on; the line as it
// stood at the end and the wrong moves counted.
struct Crossing {
  bool finished = false;
  Equation equation{};
  int wrongMoves = 0;
  HeadlessRun run;
};

Crossing Cross(int leftNumber, const std::string& keys) {
  Equation start{};
  for (Term& t : start.slot) t = {100, Empty};
  start.slot[1] = {3, XTerm};
  start.slot[2] = {static_cast<int16_t>(leftNumber), Number};
  start.slot[3] = {100, EqualsSign};
  start.slot[4] = {2, XTerm};
  start.slot[5] = {10, Number};
  Crossing c;
  c.run = RunScene(
      [&] {
        Console().SoundOn = 1;
        ExerciseRun().ExerciseActive[4] = 1;
        OpenWorkWindow();
        BarTally tally;
        StartSeries(ExerciseRun().Progress[4], tally);
        Rearranging r{start, 3, 0, ExerciseRun().Progress[4], tally};
        ChooseTerm(r);
        if (!Console().EscPressed) MoveTerm(r);
        c.finished = !Console().EscPressed;
        c.equation = r.equation;
        c.wrongMoves = r.WrongMoveCount;
      },
      keys);
  return c;
}

std::string Line(const HeadlessRun& run) { return run.Text(5, 9, 30); }
std::string PanelRow(const HeadlessRun& run, int row, int length) {
  return run.Text(FeedbackPanel.x1 + 4, FeedbackPanel.y1 + row - 1, length);
}

std::vector<int> Toggle() {
  std::vector<int> hz;
  for (int i = 1; i <= 10; ++i) hz.insert(hz.end(), {300 + 14 * i, 320 + 14 * i});
  return hz;
}
const std::vector<int> Hint = {480, 460, 440, 420, 400, 380, 360, 340, 320, 300};

std::vector<int> Concat(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const std::string OpenRight = "{Left}{Enter}{Right}";  // the number at 2 meets "="

}  // namespace

TEST(MovableReview, SignKeysToggleOnlyTheirWayAndTheArrowConfirms) {
  // "-" on -4 changes nothing but still sounds; the arrow with the sign
  // unchanged is a forgotten change; "+" makes it 4 and the arrow crosses.
  Crossing c = Cross(-4, OpenRight + "-{Right}{Enter}+{Right}{Enter}");
  ASSERT_TRUE(c.finished);
  EXPECT_EQ(c.wrongMoves, 1);
  EXPECT_EQ(Line(c.run), "    3x    =    + 4  + 2x  + 10");
  EXPECT_EQ(c.run.Frequencies(), Concat({Toggle(), Hint, Toggle(), {180}}));

  // Crossing back: the dialogue starts from the sign the term has now and
  // points left, the sign next to the digits; "+" and Left bring the line back as it was.
  c = Cross(4, OpenRight + "{PgDn}{Enter}{Left}");
  EXPECT_EQ(WorkText(c.run, 11, 7, 6), "←  -4 ");
  EXPECT_EQ(WorkAttr(c.run, 14, 7), 0xB0);
  c = Cross(4, OpenRight + "{PgDn}{Enter}{Left}+{Left}{Enter}");
  ASSERT_TRUE(c.finished);
  EXPECT_EQ(c.wrongMoves, 0);
  EXPECT_EQ(Line(c.run), "    3x   + 4    =   + 2x  + 10");
}

TEST(MovableReview, AfterTwoFailuresAnyKeyBackToTheOldSignFails) {
  const std::string twoForgotten = OpenRight + "{Enter}{Enter}{Enter}{Enter}";
  // A first Page Down changes the sign: no failure, the request again.
  Crossing c = Cross(4, twoForgotten + "{PgDn}");
  EXPECT_EQ(PanelRow(c.run, 5, 30), "Je verplaatst de term naar de ");
  EXPECT_EQ(WorkText(c.run, 15, 7, 1), "-");
  // A second one turns it back: the program changes the sign itself.
  c = Cross(4, twoForgotten + "{PgDn}{PgDn}");
  EXPECT_EQ(PanelRow(c.run, 4, 29), "Jammer dat het je niet gelukt");
  c = Cross(4, twoForgotten + "{PgDn}{PgDn}{Enter}{Enter}");
  ASSERT_TRUE(c.finished);
  EXPECT_EQ(c.wrongMoves, 3);
  EXPECT_EQ(Line(c.run), "    3x    =    - 4  + 2x  + 10");
  EXPECT_EQ(ExerciseRun().Progress[4].Cells[3], 4);
  EXPECT_EQ(ExerciseRun().Progress[4].Cells[4], 0);
}
