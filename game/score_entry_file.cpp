/*
 * Reads, saves and resets the score list kept on disk. ReadScoreFile takes no lock, so the list it
 * returns can be out of date by the time a score is saved. SaveScore and ResetScoreFile therefore
 * hold one RecordFileLock from their first look at the file to their last, and work on what they
 * find then.
 */
#include "game/score_entry.h"
#include "platform/record_file.h"

ScoreFileResult ReadScoreFile(ScoreList& list) {
  ScoreFileResult result;
  // Filled in before anything can fail, so a missing or unreadable file still leaves the caller
  // twelve entries.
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

ScoreSaveResult SaveScore(uint16_t score, int16_t level, std::string_view cp437Name) {
  const RecordFileLock lock(ScoreFileName);
  ScoreSaveResult result;
  if (!lock.Held()) {
    result.file.fileName = std::string(ScoreFileName);
    result.errorNumber = lock.Error();
    return result;
  }
  ScoreList list;
  result.file = ReadScoreFile(list);
  switch (result.file.status) {
    case ScoreFileStatus::Read:
    // With no file yet, the score is placed among the default entries and the write creates
    // WEEGFILE.DAT.
    case ScoreFileStatus::Missing:
      break;
    case ScoreFileStatus::TooShort:
      // The read itself succeeded, so its errorNumber is FileOk; passing that on would look like a
      // successful save.
      result.errorNumber = DiskReadError;
      return result;
    case ScoreFileStatus::Failed:
      result.errorNumber = result.file.errorNumber;
      return result;
  }
  result.place = PlaceScore(list, score, level);
  if (result.place == 0) return result;
  SetScoreName(list[result.place - 1], cp437Name);
  result.errorNumber = WriteScoreFile(result.file.fileName, list);
  // A place counts only once it is on disk.
  if (result.errorNumber != FileOk) result.place = 0;
  return result;
}

ScoreFileResult ResetScoreFile(ScoreList& list, int* writeError) {
  const RecordFileLock lock(ScoreFileName);
  std::string fileName = std::string(ScoreFileName);
  if (!lock.Held()) {
    *writeError = lock.Error();
    ScoreFileResult failed;
    failed.fileName = fileName;
    return failed;
  }
  // Keeps the spelling found: writing WEEGFILE.DAT beside an existing weegfile.dat could leave two
  // files.
  if (const std::string found = FindFileIgnoringCase(ScoreFileName); !found.empty()) fileName = found;
  *writeError = WriteScoreFile(fileName, DefaultScoreList());
  if (*writeError != FileOk) {
    ScoreFileResult failed;
    failed.fileName = fileName;
    return failed;
  }
  return ReadScoreFile(list);
}
