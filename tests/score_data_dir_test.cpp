// The score list's folder: --data-dir or WEEG_DATA_DIR, else with
// --user-data the user's data folder, else the current one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/score_entry.h"
#include "platform/record_file.h"
#include "reset/reset_program.h"
#include "console/toolkit.h"
#include "tests/harness.h"
#include "tests/score_test_dir.h"

namespace {

// Checks which folder WEEGFILE.DAT is read from and saved in, first through calls in this process
// and then through the built programs started by a shell. The fixture puts a folder and a plain
// file in the current directory. The tests choose a folder, run the game's list or weegcln, and
// compare directory listings and file bytes to see what was touched. The choice made with
// SetDataDirectory is shared by the whole process, so it has to be undone after each test.
int ScoreListOf16() {
  Console().SoundOn = 0;
  // 16 points beat the 15 in place 12 of the default list, so the run asks for a name and saves.
  UpdateScoreList(0, 2, 16);
  return 0;
}

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order; sorting lets the result be compared with a fixed vector.
  std::sort(names.begin(), names.end());
  return names;
}

class ScoreDataDirTest : public ScoreDirTest {
 protected:
  void SetUp() override {
    ScoreDirTest::SetUp();
    std::filesystem::create_directory("lijst");
    Put("een-bestand", {1});
  }
  void TearDown() override {
    std::string problem;
    // The empty string goes back to the current folder; without this the choice would carry over
    // into later tests of this process.
    SetDataDirectory("", &problem);
    ScoreDirTest::TearDown();
  }
};

}  // namespace

TEST_F(ScoreDataDirTest, ChoosingAFolderThatIsNotThereIsRefusedAndChangesNothing) {
  std::string problem;
  // A valid choice comes first, so that each refusal below has a setting it could wrongly change.
  ASSERT_TRUE(SetDataDirectory("lijst", &problem));
  struct Case {
    std::string dir;
    std::string problem;
  };
  const Case cases[] = {
      {"geen", "score-list folder 'geen' does not exist"},
      {"een-bestand", "score-list folder 'een-bestand' is not a folder"},
      {"een-bestand/x", "score-list folder 'een-bestand/x' is not a folder"},
      {"\x1b]0;x\x07", "score-list folder '\x1b]0;x\x07' does not exist"},  // escaped where it is shown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    // Emptied for each case, so a message left by the previous one cannot pass for this one.
    problem.clear();
    EXPECT_FALSE(SetDataDirectory(c.dir, &problem));
    EXPECT_EQ(problem, c.problem);
    EXPECT_EQ(DataDirectory(), "lijst");
  }
  EXPECT_TRUE(SetDataDirectory("", &problem));
  EXPECT_EQ(DataPath("WEEGFILE.DAT"), "WEEGFILE.DAT");
  // The slash at the end is not doubled when the file name is joined on.
  EXPECT_TRUE(SetDataDirectory("lijst/", &problem));
  EXPECT_EQ(DataPath("WEEGFILE.DAT"), "lijst/WEEGFILE.DAT");
}

// The list is found in the folder whatever its letter case, and the save,
// its temporary file and its lock all stay in there.
TEST_F(ScoreDataDirTest, TheGameAndWeegclnUseTheListInTheChosenFolder) {
  std::string problem;
  ASSERT_TRUE(SetDataDirectory("lijst", &problem));
  ScoreList old = DefaultScoreList();
  // The name marks this list, so it can be told from the default one in the current folder.
  SetScoreName(old[0], "Hier");
  Put("lijst/WeegFile.dat", Encoded(old));
  Put("WEEGFILE.DAT", Encoded(DefaultScoreList()));  // the current folder's list is not used

  const HeadlessRun run = RunProgram(ScoreListOf16, "Tom{Enter}");
  ASSERT_EQ(run.status, 0);
  // One name means the save went to the existing spelling: no second WEEGFILE.DAT, temporary file
  // or lock is left.
  EXPECT_EQ(NamesIn("lijst"), std::vector<std::string>{"WeegFile.dat"});
  ScoreList list;
  std::vector<uint8_t> bytes = Bytes("lijst/WeegFile.dat");
  ASSERT_TRUE(DecodeScoreFile(bytes.data(), bytes.size(), list));
  EXPECT_EQ(ScoreName(list[0]), "Hier");
  EXPECT_EQ(ScoreName(list[11]), "Tom");

  // j answers weegcln's question; the list then holds the defaults again, and Hier and Tom are
  // gone.
  ASSERT_EQ(RunProgram(WeegClnMain, "j{Enter}").status, 0);
  EXPECT_EQ(NamesIn("lijst"), std::vector<std::string>{"WeegFile.dat"});
  EXPECT_EQ(Bytes("lijst/WeegFile.dat"), Encoded(DefaultScoreList()));
  EXPECT_EQ(Names(), (std::vector<std::string>{"WEEGFILE.DAT", "een-bestand", "lijst"}));
  EXPECT_EQ(Bytes("WEEGFILE.DAT"), Encoded(DefaultScoreList()));
}

TEST_F(ScoreDataDirTest, TheOptionTheVariableAndTheirMistakesInTheBuiltPrograms) {
  std::filesystem::create_directory("ander");
  // The single quotes are for the shell, which must pass the key script on as one argument.
  const std::string weegcln = std::string(WEEGCLN_BINARY) + " --headless --keys 'j{Enter}'";
  const std::string weeg = std::string(WEEG_BINARY) + " --headless --keys '{Enter}{Enter}9'";
  // XDG_DATA_HOME counts only as an absolute path: with "relatief" the list lands under HOME in
  // .local/share/weeg instead.
  const std::string here = std::filesystem::current_path().string();
  struct Case {
    std::string command;
    int status;
    std::string where;  // the folder that gets the list, "" for none
    std::string stderrText;
  };
  // The option goes before the variable: with ander in the variable and lijst in the option, lijst
  // gets the list. An empty variable counts as not set.
  const Case cases[] = {
      {weegcln + " --data-dir lijst", 0, "lijst", ""},
      {"WEEG_DATA_DIR=lijst " + weegcln, 0, "lijst", ""},
      {"WEEG_DATA_DIR=ander " + weegcln + " --data-dir lijst", 0, "lijst", ""},
      {"WEEG_DATA_DIR= " + weegcln, 0, ".", ""},
      {weegcln + " --data-dir geen", 2, "", "weegcln: score-list folder 'geen' does not exist (--data-dir)\n"},
      {std::string(WEEGCLN_BINARY) + " --data-dir geen", 2, "",  // refused before the terminal is taken
       "weegcln: score-list folder 'geen' does not exist (--data-dir)\n"},
      {"WEEG_DATA_DIR=een-bestand " + weeg, 2, "",
       "weeg: score-list folder 'een-bestand' is not a folder (WEEG_DATA_DIR)\n"},
      // Menu starts: the user's data folder, made when missing, unless
      // the option or the variable names another.
      {"XDG_DATA_HOME=" + here + "/xdg " + weegcln + " --user-data", 0, "xdg/weeg", ""},
      {"HOME=" + here + "/thuis XDG_DATA_HOME=relatief " + weegcln + " --user-data", 0, "thuis/.local/share/weeg", ""},
      {"WEEG_DATA_DIR=lijst XDG_DATA_HOME=" + here + "/xdg " + weegcln + " --user-data", 0, "lijst", ""},
      {"XDG_DATA_HOME=" + here + "/xdg " + weegcln + " --user-data --data-dir lijst", 0, "lijst", ""},
      {"XDG_DATA_HOME=" + here + "/een-bestand " + weegcln + " --user-data", 2, "",
       "weegcln: cannot make the folder '" + here + "/een-bestand/weeg': Not a directory (--user-data)\n"},
      {weeg + " --data-dir lijst", 0, "", ""},      // a run without a game leaves the list alone
      {weeg + " --data-dir '\x1b]0;x\x07'", 2, "",  // control bytes shown escaped, once
       "weeg: score-list folder '\\e]0;x\\a' does not exist (--data-dir)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const int status = std::system((c.command + " </dev/null 2>stderr.txt").c_str());
    // system() returns a wait status, which holds an exit code only if the shell ended normally.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    const std::vector<uint8_t> err = Bytes("stderr.txt");
    EXPECT_EQ(std::string(err.begin(), err.end()), c.stderrText);
    for (const std::string dir : {".", "lijst", "ander", "xdg/weeg", "thuis/.local/share/weeg"}) {
      // Checks both ways: the expected folder has the list and the other four do not. With "" no
      // folder matches, so the list may be in none of them.
      EXPECT_EQ(Exists(dir + "/WEEGFILE.DAT"), dir == c.where) << dir;
      // Removed after each case, or the next one would find this list and be misjudged.
      std::filesystem::remove(dir + "/WEEGFILE.DAT");
    }
  }
}
