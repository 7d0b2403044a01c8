// The score list's lock in a shared folder (sticky, writable by all), where
// anyone can take the lock file's name with a link or a folder, or hold
// the lock and never let go: no save goes on without a lock, no wait lasts
// longer than its bound, and a score that cannot be saved is told.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <chrono>
#include <filesystem>
#include <string>

#include "game/score_entry.h"
#include "platform/record_file.h"
#include "reset/reset_program.h"
#include "tests/harness.h"
#include "tests/score_stress.h"
#include "tests/score_test_dir.h"

namespace {

std::atomic<bool> NoLocks{false};

}  // namespace

// A share without locks: while NoLocks is set, every flock in this test
// program fails as it does there.
extern "C" int flock(int fd, int operation) noexcept {
  if (NoLocks) {
    errno = ENOLCK;
    return -1;
  }
  return static_cast<int>(syscall(SYS_flock, fd, operation));
}

namespace {

class SharedFolderLockTest : public ScoreDirTest {
 protected:
  void SetUp() override {
    ScoreDirTest::SetUp();
    mkdir("shared", 01777);
    chmod("shared", 01777);
    shared_ = (std::filesystem::current_path() / "shared").string();
    setenv("WEEG_LOCK_WAIT_MS", "300", 1);  // the real bound is 10 s
  }
  void TearDown() override {
    unsetenv("WEEG_LOCK_WAIT_MS");
    ScoreDirTest::TearDown();
  }
  std::string shared_;
};

// An outsider's flock, on the lock file or on the folder itself, that is
// never let go while it lives.
struct OutsideHolder {
  int fd = -1;
  explicit OutsideHolder(const std::string& path) {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && flock(fd, LOCK_EX) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~OutsideHolder() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

// A link or a folder in the lock file's place: the folder's own lock still
// keeps every save of games saving side by side.
TEST_F(SharedFolderLockTest, ALinkOrAFolderInTheLockFilesPlaceLosesNoScore) {
  for (const char* kind : {"link", "folder"}) {
    SCOPED_TRACE(kind);
    const std::string lock = shared_ + "/.WEEGFILE.DAT.lock";
    std::filesystem::remove_all(lock);
    if (std::string(kind) == "link") {
      ASSERT_EQ(symlink("/nonexistent/elsewhere", lock.c_str()), 0);
    } else {
      ASSERT_EQ(mkdir(lock.c_str(), 0755), 0);
    }
    const score_stress::Round r = score_stress::PlayRound(WEEG_BINARY, shared_, 1, 8);
    EXPECT_EQ(r.failedRuns, 0);
    EXPECT_EQ(r.savedScores, 8);
    const RecordFileLock taken(ScoreFileName);  // in-process, the same rule
    EXPECT_TRUE(taken.Held());
  }
}

// Held by someone who never lets go (the lock file, or the folder): the
// game waits its bound, says the list is busy with the score it could not
// keep, and goes on; weegcln leaves the list and says so.
TEST_F(SharedFolderLockTest, ALockHeldForEverEndsInTheProgramsOwnMessage) {
  ASSERT_TRUE(SetDataDirectory(shared_, nullptr));
  struct Restore {
    ~Restore() { SetDataDirectory("", nullptr); }
  } restore;
  const std::vector<uint8_t> empty = score_stress::EmptyList();
  for (const std::string& held : {shared_ + "/.WEEGFILE.DAT.lock", shared_}) {
    SCOPED_TRACE(held);
    Put(shared_ + "/WEEGFILE.DAT", empty);
    Put(shared_ + "/.WEEGFILE.DAT.lock", {});
    const OutsideHolder holder(held);
    ASSERT_GE(holder.fd, 0);
    std::string toName = score_stress::GameKeys("Ann");
    toName.resize(toName.size() - std::string("{wait 3000}x9").size());
    const HeadlessRun shown = RunWeeg(toName);  // the message waits for its key
    EXPECT_EQ(shown.status, 75);
    EXPECT_TRUE(shown.Shows("De scorelijst kan niet worden bewaard."));
    EXPECT_TRUE(shown.Shows("de lijst is bezet: een ander spel bewaart er net in."));
    EXPECT_TRUE(shown.Shows("De score van dit spel (5 punten) is niet in de lijst opgenomen."));
    EXPECT_EQ(RunWeeg(toName + "{wait 3000}{Enter}x9").status, 0);  // and the game goes on
    EXPECT_EQ(Bytes(shared_ + "/WEEGFILE.DAT"), empty);

    HeadlessRun reset = RunProgram(WeegClnMain, "j");
    EXPECT_EQ(reset.status, 75);
    EXPECT_TRUE(reset.Shows("De scorelijst is bezet: een spel bewaart er net in."));
    EXPECT_TRUE(reset.Shows("De lijst is niet schoongemaakt: probeer het later."));
    reset = RunProgram(WeegClnMain, "j{Enter}");
    EXPECT_EQ(reset.status, LockBusy);
    EXPECT_EQ(Bytes(shared_ + "/WEEGFILE.DAT"), empty);
  }
}

// Where no lock at all can be had (neither the folder's nor the lock
// file's), weegcln leaves the list as it is and says why.
TEST_F(SharedFolderLockTest, WhereNoLockIsPossibleWeegclnLeavesTheListAndSaysSo) {
  ASSERT_TRUE(SetDataDirectory(shared_, nullptr));
  struct Restore {
    ~Restore() {
      NoLocks = false;
      SetDataDirectory("", nullptr);
    }
  } restore;
  ScoreList kept = DefaultScoreList();
  kept[0].Score = 99;
  Put(shared_ + "/WEEGFILE.DAT", Encoded(kept));
  NoLocks = true;
  EXPECT_EQ(RecordFileLock(ScoreFileName).Error(), LockUnusable);
  HeadlessRun reset = RunProgram(WeegClnMain, "j");
  EXPECT_EQ(reset.status, 75);  // the message waits for its key
  EXPECT_TRUE(reset.Shows("De scorelijst kan hier niet op slot."));
  EXPECT_TRUE(reset.Shows("De lijst is niet schoongemaakt: probeer het later."));
  EXPECT_FALSE(reset.Shows("is nu schoongemaakt"));
  reset = RunProgram(WeegClnMain, "j{Enter}");
  EXPECT_EQ(reset.status, LockUnusable);
  EXPECT_EQ(Bytes(shared_ + "/WEEGFILE.DAT"), Encoded(kept));
}

// Another user who makes every temporary name a save could use first no
// longer makes it fail: the names cannot be guessed.
TEST_F(SharedFolderLockTest, GuessedTemporaryNamesCannotStopASave) {
  for (int n = 0; n < 100; ++n) {
    Put(".WEEGFILE.DAT." + std::to_string(getpid()) + "." + std::to_string(n) + ".tmp", {});
  }
  ASSERT_EQ(WriteScoreFile("WEEGFILE.DAT", DefaultScoreList()), FileOk);
  EXPECT_EQ(Bytes("WEEGFILE.DAT"), Encoded(DefaultScoreList()));
  EXPECT_EQ(Names().size(), 100u + 2);  // the list and the shared folder: no temporary file left
  // A new list is made as open() makes a file: readable by others per the umask.
  std::filesystem::remove("WEEGFILE.DAT");
  const mode_t mask = umask(022);
  ASSERT_EQ(WriteScoreFile("WEEGFILE.DAT", DefaultScoreList()), FileOk);
  umask(mask);
  struct stat made {};
  ASSERT_EQ(stat("WEEGFILE.DAT", &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0644u);
}

// Every other test shortens the wait; this one keeps the real bound once.
// Held by an outsider, the lock is waited for 10 s of real time, then the
// save goes on without it as a busy list; a wait given by the environment
// counts only below that bound.
class DefaultLockWaitTest : public ScoreDirTest {};

TEST_F(DefaultLockWaitTest, TheLockIsWaitedForTenSecondsThenBusy) {
  unsetenv("WEEG_LOCK_WAIT_MS");
  EXPECT_EQ(LockWaitMs(), 10000);
  for (const auto& [text, ms] : std::vector<std::pair<const char*, int>>{
           {"300", 300}, {"0", 0}, {"10000", 10000}, {"10001", 10000}, {"-1", 10000}, {"3s", 10000}, {"", 10000}}) {
    setenv("WEEG_LOCK_WAIT_MS", text, 1);
    EXPECT_EQ(LockWaitMs(), ms) << text;
  }
  unsetenv("WEEG_LOCK_WAIT_MS");
  const OutsideHolder holder(std::filesystem::current_path().string());
  ASSERT_GE(holder.fd, 0);
  const auto t0 = std::chrono::steady_clock::now();
  const RecordFileLock lock(ScoreFileName);
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(lock.Error(), LockBusy);
  EXPECT_GE(waited, std::chrono::milliseconds(9900));
  EXPECT_LT(waited, std::chrono::seconds(20));
}
