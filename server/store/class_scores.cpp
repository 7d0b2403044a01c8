/*
 * Works out which entries a saved list adds to the base it started from, by cancelling equal
 * records, and places those entries in the current list before encoding it again.
 */
#include "server/store/class_scores.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/score_entry.h"

namespace klas {
namespace {

bool Decode(const std::string& bytes, ScoreList* list) {
  return DecodeScoreFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), *list);
}

std::string Record(const ScoreEntry& e) {
  std::string r(ScoreRecordBytes, '\0');
  EncodeScoreEntry(e, reinterpret_cast<uint8_t*>(r.data()));
  return r;
}

std::string Encode(const ScoreList& list) {
  std::string out(ScoreFileBytes, '\0');
  EncodeScoreFile(list, reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

}  // namespace

std::string DefaultScoreBytes() { return Encode(DefaultScoreList()); }

bool MergeScores(const std::string& current, const std::string& base, const std::string& list, std::string* merged) {
  ScoreList now, read, written;
  if (!Decode(base, &read) || !Decode(list, &written)) return false;
  // An unreadable current image gives way to the default list, whereas a bad base or list ends the
  // merge with *merged untouched.
  if (!Decode(current, &now)) now = DefaultScoreList();
  std::vector<std::string> before;
  for (const ScoreEntry& e : read) before.push_back(Record(e));
  for (const ScoreEntry& e : written) {
    const std::string r = Record(e);
    const auto seen = std::find(before.begin(), before.end(), r);
    if (seen != before.end()) {
      // A match uses up one record, so an entry read once but written twice still counts as one
      // addition.
      before.erase(seen);
      continue;
    }
    const int place = PlaceScore(now, e.Score, e.Level);
    if (place > 0) now[place - 1] = e;  // its name and the bytes behind it, as the game wrote them
  }
  *merged = Encode(now);
  return true;
}

}  // namespace klas
