// Zakreken title-screen sound and score-file write rules, checked step by step.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/score_entry.h"
#include "game/game_state.h"
#include "game/title_screens.h"
#include "reset/reset_program.h"
#include "console/toolkit.h"
#include "tests/harness.h"
#include "tests/score_test_dir.h"

namespace {

int RunTitleWithSound() {
  Console().SoundOn = 1;
  Zakreken().NoScreenReadback = 0;
  uint8_t key = 0;
  ShowTitleScreen(key);
  return key;
}

int RunScoreListOf16() {
  Console().SoundOn = 0;
  Console().EscPressed = 0;
  UpdateScoreList(0, 2, 16);
  return 0;
}

}  // namespace

// The letters' reveal has no silence of its own: its last tone (row 5,
// column 76) sounds its 20 ms and the credit bar's first tone follows it.
TEST(ScoreReviewTitle, RevealToneRunsOnIntoTheCreditBar) {
  const HeadlessRun run = RunProgram(RunTitleWithSound, "x");
  ASSERT_EQ(run.status, 'x');
  const std::vector<host::ToneEvent>& t = run.tones;
  size_t bar = 0;
  while (bar < t.size() && t[bar].frequencyHz != 108) ++bar;
  ASSERT_GT(bar, 0u);
  ASSERT_LT(bar, t.size());
  EXPECT_EQ(t[bar - 1].frequencyHz, 560 + 8 * (76 - 60));
  EXPECT_EQ(t[bar].ms - t[bar - 1].ms, 20);
}

// A read-only WEEGFILE.DAT is refused as DOS refuses to rewrite it: the
// game says so and keeps the file, weegcln ends with run-time error 5.
class ScoreReviewFile : public ScoreDirTest {
 protected:
  void PutReadOnlyDefaults() {
    old_ = Encoded(DefaultScoreList());
    old_[ScoreRecordBytes * 12 - 1] = 0x5A;  // a mark the defaults do not have
    Put("WEEGFILE.DAT", old_);
    std::filesystem::permissions("WEEGFILE.DAT", std::filesystem::perms::owner_read);
  }
  void ExpectUntouched() {
    EXPECT_EQ(Bytes("WEEGFILE.DAT"), old_);
    EXPECT_EQ(Names(), std::vector<std::string>{"WEEGFILE.DAT"});
    EXPECT_EQ(std::filesystem::status("WEEGFILE.DAT").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read);
  }
  std::vector<uint8_t> old_;
};

TEST_F(ScoreReviewFile, GameReportsAReadOnlyListAndKeepsIt) {
  PutReadOnlyDefaults();
  HeadlessRun run = RunProgram(RunScoreListOf16, "Tom{Enter}");
  EXPECT_EQ(run.status, 75);  // waits on the message
  EXPECT_TRUE(run.Shows("De scorelijst kan niet worden bewaard."));
  EXPECT_TRUE(run.Shows("alleen lezen?"));
  run = RunProgram(RunScoreListOf16, "Tom{Enter}x");
  EXPECT_EQ(run.status, 0);
  ExpectUntouched();
}

TEST_F(ScoreReviewFile, WeegclnEndsWithAccessDeniedOnAReadOnlyList) {
  PutReadOnlyDefaults();
  const HeadlessRun run = RunProgram(WeegClnMain, "j");
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.message, "Runtime error 5: WEEGFILE.DAT kan niet worden geschreven");
  ExpectUntouched();
}
