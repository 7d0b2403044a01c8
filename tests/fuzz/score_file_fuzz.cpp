// Fuzz target for the score-file reader: any bytes either are refused as too
// short or give twelve records that encode back to the same 3120 bytes, and
// placing a score keeps the list ordered where it was ordered.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/score_entry.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScoreList list;
  if (!DecodeScoreFile(data, size, list)) {
    Check(size < ScoreFileBytes);
    return 0;
  }
  uint8_t encoded[ScoreFileBytes];
  EncodeScoreFile(list, encoded);
  Check(std::memcmp(encoded, data, ScoreFileBytes) == 0);
  for (const ScoreEntry& entry : list) Check(ScoreName(entry).size() == entry.Name[0]);

  // The bytes after the file image choose the new score.
  const uint16_t score = size >= ScoreFileBytes + 2
                             ? static_cast<uint16_t>(data[ScoreFileBytes] | data[ScoreFileBytes + 1] << 8)
                             : list[11].Score;
  const ScoreList before = list;
  const int place = PlaceScore(list, score, 7);
  Check(place >= 0 && place <= ScoreEntryCount);
  if (place == 0) {
    Check(score == 0 || score <= before[11].Score);
    Check(std::memcmp(&list, &before, sizeof list) == 0);
    return 0;
  }
  Check(list[place - 1].Score == score && list[place - 1].Level == 7);
  for (int i = 0; i < place - 1; ++i) Check(before[i].Score >= score);
  Check(before[place - 1].Score < score);
  for (int i = place; i < ScoreEntryCount; ++i) Check(std::memcmp(&list[i], &before[i - 1], sizeof list[i]) == 0);
  return 0;
}
