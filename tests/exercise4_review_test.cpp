#include <gtest/gtest.h>

#include <string>

#include "exercises/display.h"
#include "tests/equation_scene.h"
#include "tests/harness.h"

namespace {

// From start-up at this time exercise 4's first equation is
// -3 - 10x = -x - 12; these keys rearrange it to -10x + x = -12 + 3 and
// answer the numbers' sum, -9, leaving the x-terms' question on row 8.
constexpr const char* TenAndOneClock = "09:02:16.00";
std::string ToXTermQuestion() {
  return ToMenu(false) + "34{Enter}" +
         "{Left}{Left}{Enter}{Right}{Right}{PgDn}{Enter}{Right}{Right}{Enter}"  // -3 to the far right
         "{Right}{Enter}{Left}{PgDn}{Enter}{Enter}"                             // -x across to the left
         "{Enter}-9{Enter}{Enter}";
}

}  // namespace

// A coefficient 1 in the x-terms' question shows as x alone: its "1" is
// blanked in blue, while the "1" of a 10 stays. The blanking holds when the
// question is drawn again in light grey with the answer, and in light red
// with the answer shown after three wrong tries.
TEST(Exercise4Review, XTermQuestionBlanksALoneOneButNotTen) {
  const std::string keys = ToXTermQuestion();
  HeadlessRun run = RunWeeg(keys, TenAndOneClock);
  ASSERT_EQ(WorkText(run, 3, 5, 22), "  -10x   + x    =   -9");
  EXPECT_EQ(WorkText(run, 10, 8, 16), "-10x +  x =  ? x");
  EXPECT_EQ(WorkAttr(run, 11, 8), 0x1E);             // the 1 of -10
  EXPECT_EQ(WorkAttr(run, 17, 8), 0x11);             // the 1 of + 1x
  EXPECT_EQ(run.cursor.column, WorkWindow.x1 + 22);  // on the "?"

  const struct {
    const char* answers;
    const char* row;
    uint8_t color;
  } cases[] = {
      {"-9{Enter}", "-10x +  x =  -9x   ", 0x17},
      {"5{Enter}{Enter}5{Enter}{Enter}5{Enter}", "-10x +  x =  -9x   ", 0x1C},
  };
  for (const auto& c : cases) {
    run = RunWeeg(keys + c.answers, TenAndOneClock);
    EXPECT_EQ(WorkText(run, 10, 8, 19), c.row) << c.answers;
    EXPECT_EQ(WorkAttr(run, 11, 8), c.color) << c.answers;
    EXPECT_EQ(WorkAttr(run, 17, 8), 0x11) << c.answers;
    EXPECT_EQ(WorkText(run, 12, 5, 3), "-9x") << c.answers;
  }
}
