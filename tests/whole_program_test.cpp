// Roads through the whole program, from start-up, as a pupil takes them.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness.h"

TEST(WholeProgram, NineRightInTheQuizGreysItsEntry) {
  std::string keys = ToMenu(false) + "22";
  for (const char answer : std::string("211211112")) keys += std::string(1, answer) + "{Enter}";
  keys += "{wait 3000}x";  // a key ends the final screen
  const HeadlessRun run = RunWeeg(keys);
  EXPECT_EQ(run.status, 75);
  EXPECT_TRUE(run.Shows("Theorie oefenen"));
  EXPECT_EQ(run.Attr(24, 12), 0x17);  // grey on blue
  EXPECT_EQ(run.Attr(24, 10), 0x1E);
}
