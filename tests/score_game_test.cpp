// A whole Zakreken game through the real program: from main-menu choice 4 to
// a name typed into the high-score table and kept in WEEGFILE.DAT.
#include <gtest/gtest.h>

#include <string>

#include "game/score_entry.h"
#include "tests/harness.h"
#include "tests/score_test_dir.h"

using ScoreGameTest = ScoreDirTest;

TEST_F(ScoreGameTest, ASolvedEquationEntersTheListUnderTheTypedName) {
  // The last three places hold 1 point, so one solved equation (5) is enough.
  ScoreList old = DefaultScoreList();
  for (int place = 10; place <= 12; ++place) old[place - 1].Score = 1;
  Put("WEEGFILE.DAT", Encoded(old));

  // At 12:00 level 1 poses -8 + 4x = -7 + 3x (x = 1). The first term, 4x, is
  // shrunk three times to x and moved next to "="; the second, -7, gets its
  // sign flipped and is shrunk six times to 1 and moved right of "=": the
  // row x = 1 solves the equation. Esc during the next fall ends the game.
  std::string keys = ToMenu(false) + "4{Enter}{Enter}1{Enter}{wait 100}{Down}";
  for (int i = 0; i < 2; ++i) keys += "{wait 300}{Down}";
  keys += "{wait 1000}{Left}{wait 300}{End}{wait 3000}{Tab}{wait 200}{Down}";
  for (int i = 0; i < 5; ++i) keys += "{wait 300}{Down}";
  keys += "{wait 1000}{Right}{wait 300}{End}{wait 5000}{Esc}";
  // The score list, the name, then out through the title screen and the menu.
  keys += "{wait 8000}Ria{Enter}{wait 3000}x9";

  const HeadlessRun run = RunWeeg(keys);
  ASSERT_EQ(run.status, 0) << run.message;
  EXPECT_EQ(Names(), std::vector<std::string>{"WEEGFILE.DAT"});
  const std::vector<uint8_t> bytes = Bytes("WEEGFILE.DAT");
  ASSERT_EQ(bytes.size(), ScoreFileBytes);
  ScoreList list;
  ASSERT_TRUE(DecodeScoreFile(bytes.data(), bytes.size(), list));
  EXPECT_EQ(list[9].Score, 5);
  EXPECT_EQ(list[9].Level, 1);
  EXPECT_EQ(ScoreName(list[9]), "Ria");
  for (int place = 1; place <= 9; ++place) EXPECT_EQ(ScoreName(list[place - 1]), ScoreName(old[place - 1]));
  EXPECT_EQ(ScoreName(list[10]), ScoreName(old[9]));  // the rest moved down one place
  EXPECT_EQ(ScoreName(list[11]), ScoreName(old[10]));
}
