// No lost score: a save goes into the list as the file holds it at that
// moment, under a lock that weeg and weegcln both take.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/score_entry.h"
#include "platform/host/headless.h"
#include "platform/machine.h"
#include "platform/record_file.h"
#include "console/toolkit.h"
#include "tests/harness.h"
#include "tests/score_stress.h"
#include "tests/score_test_dir.h"

namespace {

// The headless host, with something done to the score list the moment the
// program first waits for a key: at the name entry, after the table is shown.
class MeddlingHost : public host::HeadlessHost {
 public:
  MeddlingHost(host::KeyScript script, std::function<void()> meddle)
      : HeadlessHost(std::move(script), 12LL * 3600 * 1000), meddle_(std::move(meddle)) {}
  uint8_t ReadKeyByte() override {
    if (meddle_) std::exchange(meddle_, nullptr)();
    return HeadlessHost::ReadKeyByte();
  }

 private:
  std::function<void()> meddle_;
};

int ScoreListOfFiftyAtLevelThree() {
  Console().SoundOn = 0;
  UpdateScoreList(0, 3, 50);
  return 0;
}

HeadlessRun RunMeddled(const std::string& keys, std::function<void()> meddle) {
  std::string error;
  auto script = host::ParseKeyScript(keys, &error);
  EXPECT_TRUE(script.has_value()) << error;
  MeddlingHost h(std::move(*script), std::move(meddle));
  HeadlessRun run;
  run.status = RunMachine(h, ScoreListOfFiftyAtLevelThree, &run.message);
  std::memcpy(run.video, VideoMemory(), sizeof run.video);
  return run;
}

ScoreList ListOf(uint16_t score, const char* name) {
  ScoreList list = DefaultScoreList();
  for (ScoreEntry& entry : list) {
    entry.Score = score;
    SetScoreName(entry, name);
  }
  return list;
}

// The list with an entry put in at place; the twelfth falls out.
ScoreList With(ScoreList list, int place, uint16_t score, const char* name, int16_t level) {
  for (int i = ScoreEntryCount - 1; i >= place; --i) list[i] = list[i - 1];
  list[place - 1] = ScoreEntry{};
  list[place - 1].Score = score;
  list[place - 1].Level = level;
  SetScoreName(list[place - 1], name);
  return list;
}

// A file as "score name level" per place (bytes after a name left out);
// empty when it holds no list.
std::vector<std::string> Places(const std::vector<uint8_t>& bytes) {
  ScoreList list;
  if (!DecodeScoreFile(bytes.data(), bytes.size(), list)) return {};
  std::vector<std::string> places;
  for (const ScoreEntry& e : list) {
    places.push_back(std::to_string(e.Score) + " " + std::string(ScoreName(e)) + " " + std::to_string(e.Level));
  }
  return places;
}

// Whether pid is waiting for a lock, as the kernel's lock table shows
// ("N: -> FLOCK ADVISORY WRITE pid ..."); false once it has ended.
bool WaitsForALock(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
      std::istringstream fields(line);
      std::string number, arrow, kind, mode, access, owner;
      fields >> number >> arrow >> kind >> mode >> access >> owner;
      if (arrow == "->" && owner == std::to_string(pid)) return true;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    usleep(1000);
  }
  return false;
}

}  // namespace

using ScoreLockTest = ScoreDirTest;

TEST_F(ScoreLockTest, TheSaveUsesTheListAsItIsAfterTheNameEntry) {
  struct Case {
    const char* what;
    ScoreList before;                // when the table is shown (50 points: place 6 on the defaults)
    std::vector<uint8_t> meanwhile;  // written while the name is typed
    std::optional<ScoreList> after;  // the file in the end; nothing: left as meanwhile
    bool failureShown;
  };
  const ScoreList defaults = DefaultScoreList();
  const Case cases[] = {
      {"another game saved 90 points", defaults, Encoded(With(defaults, 1, 90, "Eva", 4)),
       With(With(defaults, 1, 90, "Eva", 4), 7, 50, "Tom", 3), false},
      {"weegcln reset the list", ListOf(1, "oud"), Encoded(defaults), With(defaults, 6, 50, "Tom", 3), false},
      {"twelve better scores came in", defaults, Encoded(ListOf(100, "Top")), std::nullopt, false},
      {"the file was cut short", defaults, std::vector<uint8_t>(100, 7), std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("WEEGFILE.DAT", Encoded(c.before));
    const HeadlessRun run = RunMeddled("Tom{Enter}", [&] {
      EXPECT_FALSE(Exists(".WEEGFILE.DAT.lock"));  // the name entry holds no lock
      Put("WEEGFILE.DAT", c.meanwhile);
    });
    EXPECT_EQ(run.status, c.failureShown ? 75 : 0);  // a failure waits on its message
    EXPECT_EQ(run.Shows("De scorelijst kan niet worden bewaard."), c.failureShown);
    if (c.failureShown) {
      EXPECT_TRUE(run.Shows("het bestand is te kort (100 van de 3120 bytes)."));
    }
    if (c.after) {
      EXPECT_EQ(Places(Bytes("WEEGFILE.DAT")), Places(Encoded(*c.after)));
    } else {
      EXPECT_EQ(Bytes("WEEGFILE.DAT"), c.meanwhile);
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"WEEGFILE.DAT"});  // no lock or temporary left
  }
}

// The test holds the lock while weeg or weegcln gets to its save; both wait,
// and what was saved meanwhile is then taken into account or replaced.
TEST_F(ScoreLockTest, EachProgramWaitsWhileAnotherHoldsTheLock) {
  if (!std::ifstream("/proc/locks")) GTEST_SKIP() << "no kernel lock table to see a waiting program in";
  const std::string dir = std::filesystem::current_path().string();
  const ScoreList eva = With(ListOf(0, "leeg"), 1, 90, "Eva", 4);
  const ScoreList evaAndAnn = With(eva, 2, score_stress::GameScore, "Ann", 1);
  struct Case {
    std::vector<std::string> command;
    ScoreList after;
  };
  const Case cases[] = {
      {{WEEG_BINARY, "--headless", "--data-dir", dir, "--keys", score_stress::GameKeys("Ann")}, evaAndAnn},
      {{WEEGCLN_BINARY, "--headless", "--data-dir", dir, "--keys", "j{Enter}"}, DefaultScoreList()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command[0]);
    Put("WEEGFILE.DAT", score_stress::EmptyList());
    pid_t pid = 0;
    {
      const RecordFileLock held(ScoreFileName);
      ASSERT_TRUE(held.Held());
      pid = score_stress::Start(c.command);
      ASSERT_NE(pid, 0);
      ASSERT_TRUE(WaitsForALock(pid));
      EXPECT_EQ(Bytes("WEEGFILE.DAT"), score_stress::EmptyList());
      Put("WEEGFILE.DAT", Encoded(eva));  // another save, under the lock
    }
    EXPECT_EQ(score_stress::Finish(pid), 0);
    EXPECT_EQ(Places(Bytes("WEEGFILE.DAT")), Places(Encoded(c.after)));
    EXPECT_EQ(Names(), std::vector<std::string>{"WEEGFILE.DAT"});
  }
}

TEST_F(ScoreLockTest, EightGamesSavingSideBySideLoseNoScore) {
  const std::string dir = std::filesystem::current_path().string();
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    const score_stress::Round r = score_stress::PlayRound(WEEG_BINARY, dir, round, 8);
    EXPECT_EQ(r.failedRuns, 0);
    EXPECT_EQ(r.savedScores, 8);
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"WEEGFILE.DAT"});
}

// A lock file left behind (by a holder that could not remove it) is simply
// taken, and removed by its last holder.
TEST_F(ScoreLockTest, LockFileIsTakenOverAndRemovedByItsLastHolder) {
  Put(".WEEGFILE.DAT.lock", {});
  {
    const RecordFileLock lock(ScoreFileName);
    EXPECT_TRUE(lock.Held());
    EXPECT_TRUE(Exists(".WEEGFILE.DAT.lock"));
  }
  EXPECT_FALSE(Exists(".WEEGFILE.DAT.lock"));
}
