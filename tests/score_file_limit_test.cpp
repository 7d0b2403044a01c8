// Under a file-size limit (ulimit -f) that WEEGFILE.DAT does not fit, with
// SIGXFSZ ignored as both programs do: the save fails like a full disk.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/score_entry.h"
#include "console/toolkit.h"
#include "tests/harness.h"
#include "tests/score_stress.h"
#include "tests/score_test_dir.h"

namespace {

constexpr rlim_t LimitBytes = 2048;  // less than the list's 3120

int ScoreListOf16() {
  Console().SoundOn = 0;
  UpdateScoreList(0, 2, 16);
  return 0;
}

// Runs the game's score list in a child under the limit; what the child saw
// comes back as bits of its exit status.
enum Seen { WaitedOnMessage = 1, ToldNotSaved = 2, ToldWhy = 4 };
int ScoreListUnderTheLimit(const std::string& keys) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{LimitBytes, LimitBytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    const HeadlessRun run = RunProgram(ScoreListOf16, keys);
    _exit((run.status == 75 ? WaitedOnMessage : 0) |
          (run.Shows("De scorelijst kan niet worden bewaard.") ? ToldNotSaved : 0) |
          (run.Shows("er kan niet op de schijf worden geschreven (vol?).") ? ToldWhy : 0));
  }
  return score_stress::Finish(pid);
}

}  // namespace

using ScoreFileLimitTest = ScoreDirTest;

TEST_F(ScoreFileLimitTest, TheGameSaysTheListCannotBeWrittenAndKeepsIt) {
  for (const bool fileThere : {false, true}) {
    SCOPED_TRACE(fileThere);
    if (fileThere) Put("WEEGFILE.DAT", Encoded(DefaultScoreList()));
    EXPECT_EQ(ScoreListUnderTheLimit("Tom{Enter}"), WaitedOnMessage | ToldNotSaved | ToldWhy);
    // Neither a cut temporary file nor the lock is left; the old list stays.
    if (fileThere) {
      EXPECT_EQ(Names(), std::vector<std::string>{"WEEGFILE.DAT"});
      EXPECT_EQ(Bytes("WEEGFILE.DAT"), Encoded(DefaultScoreList()));
    } else {
      EXPECT_EQ(Names(), std::vector<std::string>{});
    }
  }
}

TEST_F(ScoreFileLimitTest, WeegclnEndsWithItsWriteError) {
  const std::vector<uint8_t> old(5000, 0x42);  // too big for the limit, but already there
  for (const bool fileThere : {false, true}) {
    SCOPED_TRACE(fileThere);
    if (fileThere) Put("WEEGFILE.DAT", old);
    const std::string command = "ulimit -f " + std::to_string(LimitBytes / 512) + "; trap '' XFSZ; exec " +
                                WEEGCLN_BINARY + " --headless --keys j 2>stderr.txt";
    const int status = std::system(("sh -c \"" + command + "\"").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 101);
    const std::vector<uint8_t> stderrBytes = Bytes("stderr.txt");
    EXPECT_EQ(std::string(stderrBytes.begin(), stderrBytes.end()),
              "Runtime error 101: WEEGFILE.DAT kan niet worden geschreven\n");
    std::filesystem::remove("stderr.txt");
    if (fileThere) {
      EXPECT_EQ(Names(), std::vector<std::string>{"WEEGFILE.DAT"});
      EXPECT_EQ(Bytes("WEEGFILE.DAT"), old);
    } else {
      EXPECT_EQ(Names(), std::vector<std::string>{});
    }
  }
}
