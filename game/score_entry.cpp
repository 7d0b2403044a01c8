/*
 * Converts the score list between its stored bytes and ScoreEntry values, and handles names,
 * placing and the default list in memory. Decoding and encoding go record by record at fixed
 * offsets and mirror each other, so a change to one needs the same change in the other. No file is
 * opened here: callers pass in buffers, and PlaceScore leaves a blank name for the caller to fill
 * with SetScoreName.
 */
#include "game/score_entry.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t ScoreOffset = 0;
constexpr size_t NameOffset = 2;
// The name takes 256 bytes from offset 2, so the level starts at 258 and the record ends at 260.
constexpr size_t LevelOffset = 258;

struct DefaultEntry {
  std::string_view name;  // with its trailing blanks
  uint16_t score;
};

// Eleven scientists and a comic-strip hero; 13 characters for places 1-9
// and 12 for the two-digit places, so the scores line up in weegcln.
constexpr std::array<DefaultEntry, ScoreEntryCount> DefaultEntries = {{
    {"Einstein     ", 80},
    {"Newton       ", 70},
    {"Pythagoras   ", 60},
    {"Archimedes   ", 55},
    {"Euclides     ", 50},
    {"Descartes    ", 45},
    {"Pascal       ", 40},
    {"Gauss        ", 35},
    {"Euler        ", 30},
    {"Leibniz     ", 25},
    {"Huygens     ", 20},
    {"Bommel      ", 15},
}};

}  // namespace

ScoreEntry DecodeScoreEntry(const uint8_t* record) {
  ScoreEntry entry;
  // The number is put together byte by byte, so the result does not depend on the machine's own
  // byte order.
  entry.Score = static_cast<uint16_t>(record[ScoreOffset] | record[ScoreOffset + 1] << 8);
  std::memcpy(entry.Name, record + NameOffset, sizeof entry.Name);
  entry.Level = static_cast<int16_t>(record[LevelOffset] | record[LevelOffset + 1] << 8);
  return entry;
}

void EncodeScoreEntry(const ScoreEntry& entry, uint8_t* record) {
  record[ScoreOffset] = static_cast<uint8_t>(entry.Score & 0xFF);
  record[ScoreOffset + 1] = static_cast<uint8_t>(entry.Score >> 8);
  std::memcpy(record + NameOffset, entry.Name, sizeof entry.Name);
  const auto level = static_cast<uint16_t>(entry.Level);
  record[LevelOffset] = static_cast<uint8_t>(level & 0xFF);
  record[LevelOffset + 1] = static_cast<uint8_t>(level >> 8);
}

// A short image leaves list as it was; ReadScoreFile counts on this to keep the defaults it has
// filled in.
bool DecodeScoreFile(const uint8_t* bytes, size_t size, ScoreList& list) {
  if (size < ScoreFileBytes) return false;
  for (int i = 0; i < ScoreEntryCount; ++i) list[i] = DecodeScoreEntry(bytes + i * ScoreRecordBytes);
  return true;
}

void EncodeScoreFile(const ScoreList& list, uint8_t* bytes) {
  for (int i = 0; i < ScoreEntryCount; ++i) EncodeScoreEntry(list[i], bytes + i * ScoreRecordBytes);
}

// The view points into entry and lasts no longer than entry does. The length byte is at most 255,
// so the view stays inside Name.
std::string_view ScoreName(const ScoreEntry& entry) {
  return {reinterpret_cast<const char*>(entry.Name + 1), entry.Name[0]};
}

// Bytes past the new length are not cleared; PlaceScore starts from a fresh entry, so no part of
// the previous holder's name stays behind there.
void SetScoreName(ScoreEntry& entry, std::string_view cp437) {
  const size_t length = std::min<size_t>(cp437.size(), 255);
  entry.Name[0] = static_cast<uint8_t>(length);
  std::memcpy(entry.Name + 1, cp437.data(), length);
}

int PlaceScore(ScoreList& list, uint16_t score, int16_t level) {
  // In the default list a score of 60 passes 80, 70 and the equal 60, stops at 55 and gets place
  // 4.
  int place = 0;
  while (place < ScoreEntryCount && score <= list[place].Score) ++place;
  if (place == ScoreEntryCount) return 0;
  // Moving from the bottom up copies each entry before it is overwritten.
  for (int i = ScoreEntryCount - 1; i > place; --i) list[i] = list[i - 1];
  list[place] = ScoreEntry{};
  list[place].Score = score;
  SetScoreName(list[place], "                  ");
  list[place].Level = level;
  return place + 1;
}

ScoreList DefaultScoreList() {
  ScoreList list;
  for (int i = 0; i < ScoreEntryCount; ++i) {
    SetScoreName(list[i], DefaultEntries[i].name);
    list[i].Score = DefaultEntries[i].score;
    list[i].Level = 1;
  }
  return list;
}
