// WEEGFILE.DAT on disk: found regardless of letter case, read whatever its
// state, and replaced so that it is always the old or the new list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "game/score_entry.h"
#include "platform/record_file.h"
#include "tests/score_test_dir.h"

using ScoreFileTest = ScoreDirTest;

// Tests the reading and writing of WEEGFILE.DAT below the game's screens: finding the name,
// loading a ScoreList and replacing the file. Each test sets up files or directories in the
// current folder, makes its calls, and compares the result code with the bytes and names on disk.
// The rename hook and the umask belong to the whole process, so a test that changes one puts it
// back before it checks anything.
TEST_F(ScoreFileTest, LookupIgnoresCasePrefersTheExactNameAndSkipsDirectories) {
  EXPECT_EQ(FindFileIgnoringCase("WEEGFILE.DAT"), "");
  std::filesystem::create_directory("WEEGFILE.DAT");
  EXPECT_EQ(FindFileIgnoringCase("WEEGFILE.DAT"), "");
  Put("weegfile.dat", {1});
  EXPECT_EQ(FindFileIgnoringCase("WEEGFILE.DAT"), "weegfile.dat");
  // W (0x57) sorts before w (0x77), so this file now wins over weegfile.dat.
  Put("WEEGFILE.dat", {2});
  EXPECT_EQ(FindFileIgnoringCase("WEEGFILE.DAT"), "WEEGFILE.dat");  // first in byte order
  // The directory has to go before a regular file can take the exact name.
  std::filesystem::remove("WEEGFILE.DAT");
  Put("WEEGFILE.DAT", {3});
  EXPECT_EQ(FindFileIgnoringCase("WEEGFILE.DAT"), "WEEGFILE.DAT");
  // The whole name has to match; one letter short finds nothing.
  EXPECT_EQ(FindFileIgnoringCase("WEEGFILE.DA"), "");
}

TEST_F(ScoreFileTest, ReadReportsEveryStateOfTheFile) {
  ScoreList list;
  ScoreFileResult r = ReadScoreFile(list);
  EXPECT_EQ(r.status, ScoreFileStatus::Missing);
  // A missing file still gets a name in the result, the standard one.
  EXPECT_EQ(r.fileName, "WEEGFILE.DAT");
  EXPECT_EQ(list[0].Score, 80);  // the defaults stand in

  struct Case {
    size_t size;
    ScoreFileStatus status;
  };
  // The sizes lie around the list's 3120 bytes: one byte less is too short, anything more is read
  // and the rest ignored.
  for (const Case c :
       {Case{0, ScoreFileStatus::TooShort}, Case{3119, ScoreFileStatus::TooShort}, Case{3120, ScoreFileStatus::Read},
        Case{3121, ScoreFileStatus::Read}, Case{9000, ScoreFileStatus::Read}}) {
    SCOPED_TRACE(c.size);
    // With 0x11 in every byte a 16-bit score reads as 0x1111 in either byte order.
    std::vector<uint8_t> bytes(c.size, 0x11);
    Put("weegfile.DAT", bytes);
    r = ReadScoreFile(list);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.fileName, "weegfile.DAT");
    // The reported size stops at 3120: a file of 3119 bytes gives 3119, one of 9000 gives 3120.
    EXPECT_EQ(r.sizeBytes, std::min<size_t>(c.size, ScoreFileBytes));
    // After a short file place 12 holds the default 15, not part of the file's bytes.
    EXPECT_EQ(list[11].Score, c.status == ScoreFileStatus::Read ? 0x1111 : 15);
  }
}

TEST_F(ScoreFileTest, ReadingADirectoryIsAnErrorNotACrash) {
  std::filesystem::create_directory("d");
  uint8_t buffer[16];
  // Starts at 99 so that the 0 expected below must have been set by the call.
  size_t size = 99;
  bool more = true;
  EXPECT_EQ(ReadFileBytes("d", buffer, sizeof buffer, &size, &more), FileAccessDenied);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(ReadFileBytes("none", buffer, sizeof buffer, &size, &more), FileNotFound);
}

TEST_F(ScoreFileTest, RewriteReplacesTheFileAndKeepsItsName) {
  // Longer than a list, so writing over it in place without cutting it would leave a tail of 0xAA.
  Put("weegfile.dat", std::vector<uint8_t>(5000, 0xAA));
  ScoreList list = DefaultScoreList();
  list[3].Score = 999;
  ASSERT_EQ(WriteScoreFile("weegfile.dat", list), FileOk);
  EXPECT_EQ(Bytes("weegfile.dat"), Encoded(list));
  EXPECT_EQ(Names(), std::vector<std::string>{"weegfile.dat"});  // no temporary left behind
}

TEST_F(ScoreFileTest, RewriteKeepsTheOldFilesPermissions) {
  Put("WEEGFILE.DAT", std::vector<uint8_t>(ScoreFileBytes, 1));
  // Mode 0640, which must survive although the file's contents are replaced.
  std::filesystem::permissions("WEEGFILE.DAT", std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_write |
                                                   std::filesystem::perms::group_read);
  ASSERT_EQ(WriteScoreFile("WEEGFILE.DAT", DefaultScoreList()), FileOk);
  EXPECT_EQ(
      std::filesystem::status("WEEGFILE.DAT").permissions() & std::filesystem::perms::all,
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
}

// The browser's file system reports a umask of 0777: a new list must still
// be one its owner can read back.
TEST_F(ScoreFileTest, ANewListStaysTheOwnersToReadAndWriteUnderAUmaskThatTakesEverything) {
  const mode_t old = umask(0777);
  const int written = WriteScoreFile("WEEGFILE.DAT", DefaultScoreList());
  // Put back before the ASSERT, which leaves the test at once when it fails.
  umask(old);
  ASSERT_EQ(written, FileOk);
  ScoreList list;
  EXPECT_EQ(ReadScoreFile(list).status, ScoreFileStatus::Read);
  // The mode is checked as well, because root could read the file back whatever its mode.
  EXPECT_EQ(std::filesystem::status("WEEGFILE.DAT").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(ScoreFileTest, FailureBeforeTheRenameLeavesTheOldFileByteForByte) {
  // One byte more than a list and filled with a pattern, so a rewrite would show in both length
  // and contents.
  std::vector<uint8_t> old(3121);
  for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(i * 7);
  Put("WEEGFILE.DAT", old);
  // Static, because a lambda without captures cannot reach an ordinary local.
  static bool called = false;
  SetBeforeRenameHook([] {
    called = true;
    // False stops the save just before the rename, and WriteScoreFile then returns DiskWriteError.
    return false;
  });
  const int error = WriteScoreFile("WEEGFILE.DAT", DefaultScoreList());
  SetBeforeRenameHook(nullptr);
  EXPECT_TRUE(called);
  EXPECT_EQ(error, DiskWriteError);
  EXPECT_EQ(Bytes("WEEGFILE.DAT"), old);
  EXPECT_EQ(Names(), std::vector<std::string>{"WEEGFILE.DAT"});
}

TEST_F(ScoreFileTest, ReplacingADirectoryFailsAndCreatesNothing) {
  std::filesystem::create_directory("WEEGFILE.DAT");
  EXPECT_EQ(WriteScoreFile("WEEGFILE.DAT", DefaultScoreList()), FileAccessDenied);
  EXPECT_TRUE(std::filesystem::is_directory("WEEGFILE.DAT"));
  // The refused save must also leave no temporary file beside the directory.
  EXPECT_EQ(Names(), std::vector<std::string>{"WEEGFILE.DAT"});
}
