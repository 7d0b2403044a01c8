// The high-score table at the end of a game, driven on the headless host.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "game/game.h"
#include "game/game_state.h"
#include "game/score_entry.h"
#include "platform/record_file.h"
#include "console/toolkit.h"
#include "tests/harness.h"
#include "tests/score_test_dir.h"

namespace {

// Runs the end-of-game score table and checks what it shows, plays and stores. RunProgram is given
// a function without arguments, so Run first puts the arguments in the shared Call, from which
// RunScoreList passes them to UpdateScoreList. The tests then look at the screen, the tones and
// the status in the HeadlessRun, and at the file on disk. Status 75 means the keys ran out while
// the program still waited for one, which is how a test stops at a message or halfway through a
// name; 0 means it returned. A file the run should find must be put there before Run.
struct ListCall {
  uint8_t noScreenReadback = 0;
  int16_t level = 3;
  int16_t score = 16;
};
ListCall Call;

int RunScoreList() {
  // Sound is on because the banner test compares the tones that were played.
  Console().SoundOn = 1;
  // Cleared before the run, so the name-entry test can see that Esc in the table leaves it at 0.
  Console().EscPressed = 0;
  UpdateScoreList(Call.noScreenReadback, Call.level, Call.score);
  return 0;
}

// Screen positions of the table window (columns 4-76, rows 11-22).
constexpr int ScreenColumn(int tableColumn) { return tableColumn + 3; }
// Table row 1 is screen row 11 and row 12 is row 22; in the same way table column 1 is screen
// column 4.
constexpr int ScreenRow(int tableRow) { return tableRow + 10; }

class ScoreListTest : public ScoreDirTest {
 protected:
  HeadlessRun Run(const std::string& keys, int score, uint8_t noScreenReadback = 0) {
    Call = ListCall{noScreenReadback, 3, static_cast<int16_t>(score)};
    return RunProgram(RunScoreList, keys);
  }
  static ScoreList FileList(const std::string& name = "WEEGFILE.DAT") {
    ScoreList list;
    const std::vector<uint8_t> bytes = Bytes(name);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value; after a
    // failed decode the test goes on with whatever the list holds.
    EXPECT_TRUE(DecodeScoreFile(bytes.data(), bytes.size(), list));
    return list;
  }
};

}  // namespace

TEST_F(ScoreListTest, SixteenPointsOnTheDefaultListTakePlaceTwelveWithTheTypedName) {
  // The last two default scores are 20 and 15, so 16 points pass place 12 alone.
  const HeadlessRun run = Run("Piet{Enter}", 16);
  EXPECT_EQ(run.status, 0);  // returns without waiting for another key
  const ScoreList list = FileList();
  EXPECT_EQ(list[11].Score, 16);
  EXPECT_EQ(list[11].Level, 3);
  EXPECT_EQ(ScoreName(list[11]), "Piet");
  EXPECT_EQ(list[10].Score, 20);  // the 15 fell out
  // Place 12 is the last row of the right half; the name was typed there.
  EXPECT_EQ(run.Text(ScreenColumn(41), ScreenRow(9), 2), "12");
  EXPECT_EQ(run.Attr(ScreenColumn(41), ScreenRow(9)), 0x04);
  EXPECT_EQ(run.Text(ScreenColumn(45), ScreenRow(9), 4), "Piet");
  EXPECT_EQ(run.Attr(ScreenColumn(45), ScreenRow(9)), 0x0E);
  // Scores are aligned on the right: in this half the last digit stands in table column 65, so a
  // score of two digits starts at 64.
  EXPECT_EQ(run.Text(ScreenColumn(64), ScreenRow(9), 2), "16");
}

TEST_F(ScoreListTest, NameEntryRules) {
  struct Case {
    const char* keys;
    std::string name;
  };
  // A blank is refused as the very first key: " Q" becomes "Q". In "A{Backspace}{Enter} B" the A
  // came before it, so the blank is kept and " B" is stored. Of the 17 letters a to q, the q is
  // dropped.
  const Case cases[] = {
      {"{Esc}", "Jan Klaasen"},                                // Esc at once keeps the default
      {"abcdefghijklmnopq{Enter}", "abcdefghijklmnop"},        // 16 characters at most
      {"Pi{Esc}", "Pi"},                                       // later Esc keeps what was typed
      {"P{Backspace}{Esc}", ""},                               //   even nothing
      {"A{Backspace}{Enter} B{Enter}", " B"},                  // Enter waits for a character
      {" Q{Enter}", "Q"},                                      // the first may not be a blank
      {"\xC3\xA9t\xC3\xA9{Enter}", std::string("\x82t\x82")},  // typed UTF-8 is stored as CP437
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // Each case starts from the default list again, where 90 points beat the 80 in first place; a
    // list kept from the previous case would already hold a 90.
    std::filesystem::remove("WEEGFILE.DAT");
    const HeadlessRun run = Run(c.keys, 90);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(ScoreName(FileList()[0]), c.name);
    // Esc here is the game's own: the toolkit's flag is left alone.
    EXPECT_EQ(Zakreken().GameEscape, std::string(c.keys).find("{Esc}") != std::string::npos);
    EXPECT_EQ(Console().EscPressed, 0);
  }
}

TEST_F(ScoreListTest, BackspaceRedrawsTheNameOverEighteenBlanks) {
  // There is no Enter, so the keys run out during name entry and the screen shows the unfinished
  // name.
  const HeadlessRun run = Run("Karel{Backspace}{Backspace}", 90);
  ASSERT_EQ(run.status, 75);
  // Karel less two letters is Kar; the other 17 columns must be blank, with no e or l left behind.
  EXPECT_EQ(run.Text(ScreenColumn(7), ScreenRow(4), 20), "Kar                 ");
  EXPECT_TRUE(run.cursor.visible);
  // The name starts in table column 7, so after three letters the cursor stands in column 10.
  EXPECT_EQ(run.cursor.column, ScreenColumn(10));
}

TEST_F(ScoreListTest, ScoreZeroShowsTheListWaitsAndWritesNothing) {
  HeadlessRun run = Run("", 0);
  EXPECT_EQ(run.status, 75);  // waiting for a key
  EXPECT_TRUE(run.Shows("+ Zakreken +"));
  run = Run("x", 0);
  EXPECT_EQ(run.status, 0);
  // No file existed before, and looking at the list does not make one.
  EXPECT_EQ(Names(), std::vector<std::string>{});
}

TEST_F(ScoreListTest, TableColumnsFollowThePlaceAndTheNumbersWidths) {
  ScoreList list = DefaultScoreList();
  list[0].Score = 12345;
  list[0].Level = 12;
  list[1].Score = 1500;
  list[2].Score = 150;
  // More than the places before it have, yet it stays in place 7: the table shows the stored order
  // and does not sort.
  list[6].Score = 2000;
  list[6].Level = 10;
  Put("WEEGFILE.DAT", Encoded(list));
  const HeadlessRun run = Run("", 0);
  struct Cell {
    int tableColumn, tableRow;
    const char* text;
    uint8_t attr;
  };
  // Places 1 to 6 fill rows 4 to 9 on the left, 7 to 12 the same rows on the right. Left-hand
  // scores end in column 28, so 1500 starts at 25, 150 at 26 and 55 at 27. With five digits 12345
  // also starts at 25 and runs on into column 29. Levels end in column 33 on the left and 70 on
  // the right.
  const Cell cells[] = {
      {4, 4, "1", 0x04},
      {7, 4, "Einstein", 0x0E},
      {25, 4, "12345", 0x02},
      {32, 4, "12", 0x03},
      {25, 5, "1500", 0x02},
      {26, 6, "150", 0x02},
      {27, 7, "55", 0x02},
      {33, 7, "1", 0x03},
      {42, 4, "7", 0x04},
      {45, 4, "Pascal", 0x0E},
      {62, 4, "2000", 0x02},
      {69, 4, "10", 0x03},
      {41, 7, "10", 0x04},
      {45, 7, "Leibniz", 0x0E},
      {64, 7, "25", 0x02},
      {70, 7, "1", 0x03},
      {3, 2, "    Van ", 0x0F},
      {22, 2, "   Punt.", 0x0A},
      {4, 11, "       + Zakreken +", 0x04},
      {41, 11, "       + Zakreken + ", 0x04},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.text);
    const int length = static_cast<int>(std::string(c.text).size());
    EXPECT_EQ(run.Text(ScreenColumn(c.tableColumn), ScreenRow(c.tableRow), length), c.text);
    EXPECT_EQ(run.Attr(ScreenColumn(c.tableColumn), ScreenRow(c.tableRow)), c.attr);
  }
  // Character 219 is the solid block of code page 437; here it forms the bar between the two
  // halves, unbroken over all twelve rows.
  for (int row = 1; row <= 12; ++row) EXPECT_EQ(run.Char(ScreenColumn(37), ScreenRow(row)), 219) << row;
}

TEST_F(ScoreListTest, BannerAndSoundsWithAndWithoutScreenReadback) {
  const HeadlessRun shown = Run("", 0, 0);
  // The same run with noScreenReadback set; screen rows 4 to 8 and the tones must come out the
  // same either way.
  const HeadlessRun drawn = Run("", 0, 1);
  for (int row = 4; row <= 8; ++row) {
    EXPECT_EQ(shown.Row(row), drawn.Row(row)) << row;
    for (int column = 1; column <= 80; ++column) {
      // ASSERT stops at the first cell that differs, instead of reporting up to 400 of them.
      ASSERT_EQ(shown.Attr(column, row), drawn.Attr(column, row)) << column << "," << row;
    }
  }
  EXPECT_EQ(shown.Char(4, 4), 219);
  EXPECT_EQ(shown.Attr(4, 4), 0x4F);  // white on red
  EXPECT_EQ(shown.Char(2, 23), 193);  // the bricks around it
  EXPECT_EQ(shown.Frequencies(), drawn.Frequencies());

  const std::vector<int> f = shown.Frequencies();
  // Column 1: a tone and a click for each of its five cells; column 21: one pair.
  ASSERT_GE(f.size(), 12u);
  EXPECT_EQ(std::vector<int>(f.begin(), f.begin() + 4), (std::vector<int>{217, 400, 217, 400}));
  // The first 20 columns give 5 cells of 2 tones each, 200 in all, so column 21 starts at index
  // 200. Columns 21 to 80 give one pair each, 120 more, which puts the sliding bar at 320.
  EXPECT_EQ(std::vector<int>(f.begin() + 200, f.begin() + 204), (std::vector<int>{558, 300, 576, 300}));
  // The sliding bar, then one tone per place falling from 860 Hz.
  EXPECT_EQ(std::vector<int>(f.begin() + 320, f.begin() + 322), (std::vector<int>{265, 330}));
  // Counted from the end, so the test need not know how many tones the bar plays. Twelve places in
  // steps of 60 go from 860 down to 200.
  EXPECT_EQ(std::vector<int>(f.end() - 12, f.end()),
            (std::vector<int>{860, 800, 740, 680, 620, 560, 500, 440, 380, 320, 260, 200}));
}

TEST_F(ScoreListTest, ShortFileGivesAMessageAndIsLeftAlone) {
  for (const size_t size : {size_t{0}, size_t{3119}}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> bytes(size, 0x33);
    Put("weegfile.dat", bytes);
    // 90 points would take first place, but the run stops at the message and asks for no name.
    HeadlessRun run = Run("", 90);
    EXPECT_EQ(run.status, 75);
    EXPECT_TRUE(run.Shows("De scorelijst kan niet worden gelezen."));
    EXPECT_TRUE(run.Shows("Bestand: weegfile.dat"));
    EXPECT_TRUE(run.Shows("het bestand is te kort (" + std::to_string(size) + " van de 3120 bytes)."));
    // One Enter closes the message and the run ends; no name follows and nothing is saved.
    run = Run("{Enter}", 90);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Bytes("weegfile.dat"), bytes);
    EXPECT_EQ(Names(), std::vector<std::string>{"weegfile.dat"});
  }
}

TEST_F(ScoreListTest, ExtraBytesAreReadAndDroppedWhenRewritten) {
  std::vector<uint8_t> bytes = Encoded(DefaultScoreList());
  // One byte too many makes 3121; the save below brings the file back to 3120.
  bytes.push_back(0x5A);
  Put("WeegFile.Dat", bytes);
  ASSERT_EQ(Run("Ria{Enter}", 16).status, 0);
  EXPECT_EQ(Names(), std::vector<std::string>{"WeegFile.Dat"});  // the same file, rewritten
  EXPECT_EQ(Bytes("WeegFile.Dat").size(), ScoreFileBytes);
  EXPECT_EQ(ScoreName(FileList("WeegFile.Dat")[11]), "Ria");
}

TEST_F(ScoreListTest, RandomRecordsAreShownWithoutScrollingTheTable) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(11);
  std::vector<uint8_t> bytes(ScoreFileBytes);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  // In each record of 260 bytes, byte 2 is the length of the name and the text follows from byte
  // 3.
  for (int i = 0; i < 12; ++i) bytes[i * ScoreRecordBytes + 2] = 255;  // every name as long as it gets
  bytes[2 + 1] = 7;  // a bell, a line feed and a carriage return in the first name
  bytes[2 + 2] = 10;
  bytes[2 + 3] = 13;
  Put("WEEGFILE.DAT", bytes);
  const HeadlessRun run = Run("", 0);
  EXPECT_EQ(run.status, 75);
  EXPECT_EQ(run.Bells(), 0);
  EXPECT_EQ(run.Char(ScreenColumn(7), ScreenRow(4)), 7);  // stored bytes are cells, not controls
  EXPECT_EQ(run.Char(ScreenColumn(8), ScreenRow(4)), 10);
  // The rows the names do not reach are as always.
  EXPECT_EQ(run.Text(ScreenColumn(3), ScreenRow(2), 8), "    Van ");
  EXPECT_EQ(run.Text(ScreenColumn(4), ScreenRow(11), 19), "       + Zakreken +");
  // The names stand in rows 4 to 9 and may run over the bar there, so it is checked in rows they
  // must not reach.
  for (const int row : {1, 3, 10, 12}) EXPECT_EQ(run.Char(ScreenColumn(37), ScreenRow(row)), 219) << row;
  EXPECT_EQ(run.Char(ScreenColumn(1), ScreenRow(4)), ' ');
  // Table column 74 is screen column 77, one past the window's edge at 76: a name of 255
  // characters must be cut off before it.
  EXPECT_EQ(run.Char(ScreenColumn(74), ScreenRow(4)), 196);  // the bricks right of the window
  EXPECT_EQ(run.Char(4, 4), 219);
  EXPECT_EQ(Bytes("WEEGFILE.DAT"), bytes);
}

TEST_F(ScoreListTest, UnwritableListSaysSoAndKeepsTheOldFile) {
  const std::vector<uint8_t> old = Encoded(DefaultScoreList());
  Put("WEEGFILE.DAT", old);
  // Makes every save fail at its last step; it stays set for both runs below.
  SetBeforeRenameHook([] { return false; });
  HeadlessRun run = Run("Tom{Enter}", 16);
  EXPECT_EQ(run.status, 75);
  EXPECT_TRUE(run.Shows("De scorelijst kan niet worden bewaard."));
  EXPECT_TRUE(run.Shows("Bestand: WEEGFILE.DAT"));
  EXPECT_TRUE(run.Shows("Het bestand is niet veranderd."));
  // The x closes the message, after which the game goes on and ends with status 0.
  run = Run("Tom{Enter}x", 16);
  SetBeforeRenameHook(nullptr);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Bytes("WEEGFILE.DAT"), old);
  EXPECT_EQ(Names(), std::vector<std::string>{"WEEGFILE.DAT"});
}

TEST_F(ScoreListTest, ADirectoryInThePlaceOfTheFileIsReportedNotFatal) {
  std::filesystem::create_directory("WEEGFILE.DAT");
  // The x is there for the message about the save; status 0 shows that the game carries on after
  // it.
  const HeadlessRun run = Run("Tom{Enter}x", 16);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(std::filesystem::is_directory("WEEGFILE.DAT"));
}
