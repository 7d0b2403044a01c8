#include "game/score_entry.h"
#include "platform/record_file.h"

ScoreFileResult ReadScoreFile(ScoreList& list) {
  ScoreFileResult result;
  list = DefaultScoreList();
  result.fileName = FindFileIgnoringCase(ScoreFileName);
  if (result.fileName.empty()) {
    result.fileName = std::string(ScoreFileName);
    result.status = ScoreFileStatus::Missing;
    return result;
  }
  uint8_t bytes[ScoreFileBytes];
  bool more = false;  // records past the twelfth are ignored
  result.errorNumber = ReadFileBytes(result.fileName, bytes, sizeof bytes, &result.sizeBytes, &more);
  if (result.errorNumber == FileNotFound) {
    result.status = ScoreFileStatus::Missing;  // gone since it was found
  } else if (result.errorNumber != FileOk) {
    result.status = ScoreFileStatus::Failed;
  } else if (!DecodeScoreFile(bytes, result.sizeBytes, list)) {
    result.status = ScoreFileStatus::TooShort;
  } else {
    result.status = ScoreFileStatus::Read;
  }
  return result;
}

int WriteScoreFile(const std::string& fileName, const ScoreList& list) {
  uint8_t bytes[ScoreFileBytes];
  EncodeScoreFile(list, bytes);
  return ReplaceFileBytes(fileName, bytes, sizeof bytes);
}
