// The ScoreEntry record's bytes and the placement of a new score.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "game/score_entry.h"

namespace {

// Pins down the 260-byte score record, the file image of twelve records and the rule that gives a
// new score its place. The record tests take bytes through decoding and encoding, so that both
// directions are held to one layout. The placement tests start from the default list and look at
// what PlaceScore did to it; it returns a place from 1 to 12, or 0 when the score does not get in,
// while list indexes start at 0.
std::vector<uint16_t> Scores(const ScoreList& list) {
  std::vector<uint16_t> scores;
  for (const ScoreEntry& e : list) scores.push_back(e.Score);
  return scores;
}

}  // namespace

TEST(ScoreEntryRecord, FieldsSitAtOffsetsZeroTwoAnd258LittleEndian) {
  uint8_t record[ScoreRecordBytes] = {};
  record[0] = 0x34;
  record[1] = 0x12;
  record[2] = 3;
  std::memcpy(record + 3, "Ann", 3);
  record[258] = 0xFE;  // level -2
  record[259] = 0xFF;
  // 0x34 0x12 reads as 0x1234, and 0xFE 0xFF as 0xFFFE, which is -2 when signed. Byte 2 is the
  // name's length and its text starts at byte 3.
  const ScoreEntry entry = DecodeScoreEntry(record);
  EXPECT_EQ(entry.Score, 0x1234);
  EXPECT_EQ(ScoreName(entry), "Ann");
  EXPECT_EQ(entry.Level, -2);

  uint8_t again[ScoreRecordBytes] = {};
  EncodeScoreEntry(entry, again);
  EXPECT_EQ(std::memcmp(record, again, sizeof record), 0);
}

TEST(ScoreEntryRecord, NameOf255CharactersFillsTheField) {
  ScoreEntry entry;
  SetScoreName(entry, std::string(300, '\xDB'));  // cut to the longest a length byte holds
  entry.Score = 7;
  entry.Level = 9;
  uint8_t record[ScoreRecordBytes] = {};
  EncodeScoreEntry(entry, record);
  EXPECT_EQ(record[2], 255);
  // The text runs from byte 3 to 3 + 255 - 1 = 257, right up against the level at 258.
  EXPECT_EQ(record[257], 0xDB);
  EXPECT_EQ(record[258], 9);  // the name does not run into the level
  const ScoreEntry back = DecodeScoreEntry(record);
  EXPECT_EQ(ScoreName(back), std::string(255, '\xDB'));
  EXPECT_EQ(back.Level, 9);
}

TEST(ScoreEntryRecord, FileImageIsTwelveRecordsAndExtraBytesAreIgnored) {
  std::vector<uint8_t> bytes(ScoreFileBytes + 1, 0);
  std::mt19937 random(5);
  // The fixed seed gives the same bytes on every run. Names get random lengths, so the comparison
  // also covers the bytes behind a name's end.
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  ScoreList list;
  ASSERT_TRUE(DecodeScoreFile(bytes.data(), bytes.size(), list));
  std::vector<uint8_t> again(ScoreFileBytes);
  EncodeScoreFile(list, again.data());
  EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin()));  // the 3121st byte dropped
  EXPECT_EQ(list[11].Score, bytes[11 * 260] | bytes[11 * 260 + 1] << 8);

  EXPECT_FALSE(DecodeScoreFile(bytes.data(), ScoreFileBytes - 1, list));
  EXPECT_FALSE(DecodeScoreFile(bytes.data(), 0, list));
}

TEST(ScoreEntryRecord, DefaultListHasTheLengthsThatLineUpWeegcln) {
  const ScoreList list = DefaultScoreList();
  EXPECT_EQ(Scores(list), (std::vector<uint16_t>{80, 70, 60, 55, 50, 45, 40, 35, 30, 25, 20, 15}));
  for (int place = 1; place <= 12; ++place) {
    SCOPED_TRACE(place);
    const std::string_view name = ScoreName(list[place - 1]);
    // A one-digit place with 13 characters and a two-digit place with 12 both come to 14 columns.
    EXPECT_EQ(name.size(), place <= 9 ? 13u : 12u);
    EXPECT_NE(name.front(), ' ');
    EXPECT_EQ(name.back(), ' ');
    EXPECT_EQ(list[place - 1].Level, 1);
  }
}

TEST(ScorePlacement, NewScoreGoesBeforeTheFirstSmallerOne) {
  struct Case {
    int score;
    int place;
  };
  // 56 goes between 60 and 55, at place 4. 80 equals the first score and comes below it, at 2; 15
  // equals the last, would be thirteenth, and so gets 0.
  const Case cases[] = {{16, 12}, {15, 0}, {81, 1}, {80, 2}, {56, 4}, {0, 0}, {14, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    ScoreList list = DefaultScoreList();
    const ScoreList before = list;
    const int place = PlaceScore(list, static_cast<uint16_t>(c.score), 4);
    EXPECT_EQ(place, c.place);
    if (place == 0) {
      EXPECT_EQ(Scores(list), Scores(before));
      continue;
    }
    EXPECT_EQ(list[place - 1].Score, c.score);
    EXPECT_EQ(list[place - 1].Level, 4);
    EXPECT_EQ(ScoreName(list[place - 1]), std::string(18, ' '));
    // Everything below moved one down; the old twelfth fell out.
    for (int i = place; i < 12; ++i) EXPECT_EQ(ScoreName(list[i]), ScoreName(before[i - 1]));
  }
}

TEST(ScorePlacement, EqualScoreIsPlacedBelowTheEarlierOne) {
  ScoreList list = DefaultScoreList();
  // The default 50 is at place 5, so the first new 50 gets 6 and the second 7.
  ASSERT_EQ(PlaceScore(list, 50, 2), 6);
  SetScoreName(list[5], "first");
  ASSERT_EQ(PlaceScore(list, 50, 3), 7);
  EXPECT_EQ(ScoreName(list[5]), "first");
  EXPECT_EQ(list[6].Level, 3);
}

TEST(ScorePlacement, ScoresAbove32767CountAsUnsignedAndCannotBeBeaten) {
  ScoreList list = DefaultScoreList();
  list[0].Score = 40000;
  // As a signed 16-bit number 40000 would be -25536, and 32767 would take place 1.
  EXPECT_EQ(PlaceScore(list, 32767, 1), 2);
  EXPECT_EQ(list[0].Score, 40000);
}
