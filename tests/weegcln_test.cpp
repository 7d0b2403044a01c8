// WEEGCLN, the score-list reset program.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/game.h"
#include "game/score_entry.h"
#include "reset/reset_program.h"
#include "console/toolkit.h"
#include "tests/harness.h"
#include "tests/score_test_dir.h"

namespace {

// Program body for RunProgram in place of WeegClnMain: it enters a score of 16 straight into the
// list, without playing a game.
int ScoreListAfterAGameOf16() {
  Console().SoundOn = 0;
  UpdateScoreList(0, 2, 16);
  return 0;
}

// All 80 by 25 cells must be blanks in attribute 0x07, light grey on black; a blank left in
// another colour fails too.
bool ClearedGrey(const HeadlessRun& run) {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (run.Char(column, row) != ' ' || run.Attr(column, row) != 0x07) return false;
    }
  }
  return true;
}

}  // namespace

using WeegClnTest = ScoreDirTest;

TEST_F(WeegClnTest, NoLeavesTheFileByteForByte) {
  const std::vector<uint8_t> old(777, 0x42);
  Put("WEEGFILE.DAT", old);
  // The last case shows that other keys, even a two-byte one, leave the question open for the n
  // that follows.
  for (const char* keys : {"n", "N", "{Esc}", "x{Up}n"}) {
    SCOPED_TRACE(keys);
    const HeadlessRun run = RunProgram(WeegClnMain, keys);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(ClearedGrey(run));
    EXPECT_EQ(Bytes("WEEGFILE.DAT"), old);
  }
}

TEST_F(WeegClnTest, QuestionBeepsAtOtherKeys) {
  const HeadlessRun run = RunProgram(WeegClnMain, "x{Enter}{Up}");
  EXPECT_EQ(run.status, 75);
  EXPECT_TRUE(run.Shows("Program WEEGCLN.EXE"));
  EXPECT_TRUE(run.Shows("  Scorelijst van Zakreken schoonmaken? (J/N)"));
  // One beep per byte: x and Enter give one each and Up two, so four.
  EXPECT_EQ(run.Frequencies(), (std::vector<int>{600, 600, 600, 600}));  // Up is two bytes
  EXPECT_EQ(run.Attr(6, 2), 0x47);                                       // the red border around the black panel
  EXPECT_EQ(run.Attr(12, 3), 0x0C);
  // No file may appear before the question is answered.
  EXPECT_EQ(Names(), std::vector<std::string>{});
}

TEST_F(WeegClnTest, YesWritesTheDefaultsAndListsThemWithRisingTones) {
  HeadlessRun run = RunProgram(WeegClnMain, "j");
  EXPECT_EQ(run.status, 75);  // waiting at "Druk op een toets"
  EXPECT_EQ(Bytes("WEEGFILE.DAT"), Encoded(DefaultScoreList()));
  const ScoreList defaults = DefaultScoreList();
  for (int place = 1; place <= 12; ++place) {
    SCOPED_TRACE(place);
    // The prefix grows from four characters to five at place 10, so the length compared follows
    // it.
    const std::string number = std::to_string(place) + " : ";
    EXPECT_EQ(run.Text(24, place + 4, static_cast<int>(number.size())), number);
    // Every score starts in the same column.
    EXPECT_EQ(run.Text(44, place + 4, 3), std::to_string(defaults[place - 1].Score) + " ");
  }
  // One tone per place, at 100 + 60 * place: 160 for the first, 820 for the twelfth.
  EXPECT_EQ(run.Frequencies(), (std::vector<int>{160, 220, 280, 340, 400, 460, 520, 580, 640, 700, 760, 820}));
  EXPECT_TRUE(run.Shows("Het bestand  WEEGFILE.DAT  met de scorelijst  van"));
  EXPECT_TRUE(run.Shows("Zakreken is nu schoongemaakt."));

  // This run starts from the file the first one wrote; Enter answers the closing wait, so it ends
  // with status 0.
  run = RunProgram(WeegClnMain, "J{Enter}");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(ClearedGrey(run));
}

TEST_F(WeegClnTest, ReplacesTheFileTheGameFindsAndTheGameThenUsesIt) {
  // On a case-sensitive file system a second, upper-case file could appear beside this one; the
  // single name below rules that out.
  Put("weegfile.dat", std::vector<uint8_t>(5000, 0xEE));
  ASSERT_EQ(RunProgram(WeegClnMain, "j{Enter}").status, 0);
  EXPECT_EQ(Names(), std::vector<std::string>{"weegfile.dat"});
  EXPECT_EQ(Bytes("weegfile.dat"), Encoded(DefaultScoreList()));

  ASSERT_EQ(RunProgram(ScoreListAfterAGameOf16, "{Esc}").status, 0);
  ScoreList list;
  const std::vector<uint8_t> bytes = Bytes("weegfile.dat");
  ASSERT_TRUE(DecodeScoreFile(bytes.data(), bytes.size(), list));
  // Index 11 is the twelfth place.
  EXPECT_EQ(list[11].Score, 16);
  EXPECT_EQ(ScoreName(list[11]), "Jan Klaasen");
}

TEST_F(WeegClnTest, UnwritableFileEndsWithTheRunTimeErrorReport) {
  // A directory under the file's name makes opening it for writing fail even for root, which
  // permission bits would not.
  std::filesystem::create_directory("WEEGFILE.DAT");
  const HeadlessRun run = RunProgram(WeegClnMain, "j");
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.message, "Runtime error 5: WEEGFILE.DAT kan niet worden geschreven");
  EXPECT_TRUE(std::filesystem::is_directory("WEEGFILE.DAT"));
}

TEST_F(WeegClnTest, TheBuiltProgramRunsHeadless) {
  const std::string command = std::string(WEEGCLN_BINARY) + " --headless --keys 'j{Enter}' 2>/dev/null";
  // system() returns a wait status, so the exit code counts only once WIFEXITED holds. The child
  // inherits the working directory.
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Bytes("WEEGFILE.DAT"), Encoded(DefaultScoreList()));
}
