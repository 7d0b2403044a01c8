// The Zakreken score list as it is stored in WEEGFILE.DAT: twelve records of
// 260 bytes, best score first. Shared by weeg and weegcln.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t ScoreRecordBytes = 260;
constexpr int ScoreEntryCount = 12;
constexpr size_t ScoreFileBytes = ScoreRecordBytes * ScoreEntryCount;  // 3120
constexpr std::string_view ScoreFileName = "WEEGFILE.DAT";

// One record, little-endian: score at 0, the name at 2 (length byte, then
// up to 255 code page 437 characters), level at 258.
struct ScoreEntry {
  uint16_t Score = 0;
  uint8_t Name[256] = {};  // Name[0] is the length; bytes past it are kept as read
  int16_t Level = 0;
};

// Places 1..12 at indices 0..11.
using ScoreList = std::array<ScoreEntry, ScoreEntryCount>;

ScoreEntry DecodeScoreEntry(const uint8_t* record);
void EncodeScoreEntry(const ScoreEntry& entry, uint8_t* record);

// Reads the first twelve records of a file image; false when it is shorter.
bool DecodeScoreFile(const uint8_t* bytes, size_t size, ScoreList& list);
void EncodeScoreFile(const ScoreList& list, uint8_t* bytes);

// The name's characters (code page 437 bytes) and setting them; a longer
// name is cut at 255 characters.
std::string_view ScoreName(const ScoreEntry& entry);
void SetScoreName(ScoreEntry& entry, std::string_view cp437);

// The twelve entries weegcln writes, which also stand for a missing file.
ScoreList DefaultScoreList();

// --- The file in the data folder (the current directory unless chosen).

enum class ScoreFileStatus {
  Read,      // twelve records read
  Missing,   // no such file: the list is the default one
  TooShort,  // fewer than 3120 bytes
  Failed,    // could not be opened or read: see errorNumber
};

struct ScoreFileResult {
  ScoreFileStatus status = ScoreFileStatus::Failed;
  std::string fileName;  // the file found, or WEEGFILE.DAT when there is none
  size_t sizeBytes = 0;  // bytes read (at most 3120)
  int errorNumber = 0;
};

// Finds WEEGFILE.DAT regardless of letter case and reads it into list; for
// any status other than Read the list is the default one.
ScoreFileResult ReadScoreFile(ScoreList& list);

// Replaces the file atomically with the twelve records; 0 or an error number.
int WriteScoreFile(const std::string& fileName, const ScoreList& list);

// Saves a game's score with its player's name into the list as the file
// holds it now, under the score list's lock: the file is read again, the
// score placed among what is there (another game or a reset may have saved
// since the list was shown, so the place may differ), and the file replaced.
// Nothing is written when the score no longer makes the list, nor when the
// lock cannot be had (errorNumber LockBusy or LockUnusable).
struct ScoreSaveResult {
  ScoreFileResult file;  // the read under the lock
  int place = 0;         // where the score went, 0 when it was not placed
  int errorNumber = 0;   // 0, or why it was not saved (also a failed read)
};
ScoreSaveResult SaveScore(uint16_t score, int16_t level, std::string_view cp437Name);

// Under the same lock, replaces the file (or creates WEEGFILE.DAT) with the
// default list and reads it back into list; when the lock cannot be had,
// *writeError says why and nothing is written.
ScoreFileResult ResetScoreFile(ScoreList& list, int* writeError);

// Places a new score in the list: before the first entry with a smaller
// score (as unsigned 16-bit numbers), after all equal or greater ones; the
// entries below move down and the twelfth falls out. The new entry's name is
// 18 blanks. Returns its place 1..12, or 0 when the score is not placed.
int PlaceScore(ScoreList& list, uint16_t score, int16_t level);
