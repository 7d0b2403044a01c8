#include <gtest/gtest.h>

#include "tests/harness.h"

TEST(Smoke, NineEndsWithBlackScreen) {
  const HeadlessRun run = RunWeeg(ToMenu(false) + "9");
  EXPECT_EQ(run.status, 0);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(run.Char(column, row), ' ');
      ASSERT_EQ(run.Attr(column, row), 0x07);
    }
  }
}
