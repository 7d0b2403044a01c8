// The journal of a session: everything the outside world gave the program,
// in plain text, one event a line. The program sees time advance only while
// it waits, so the moments of its keys, the clock's jumps on a held-up
// machine and the answers of the score-list file are all a replay needs.
//
//   weeg-journal 1 weeg        version and program
//   start 43200000             time of day at the start, ms after midnight
//   date 2026-12-23 15:30:12   when it was recorded (for the report only)
//   pupil Anouk%20V            who (for the report only), %XX-escaped
//   pupil-id 4f2a              the class server's id of the pupil, so two
//                              pupils of one name stay two
//   k 1234 13                  a key 1234 ms after the last key (or jump,
//                              or the start): its bytes
//   k 250 0 72                 an extended key: 0 and its scan code
//   j 500 350                  the wait ending 500 ms after the last key
//                              ended 350 ms later (a held-up machine)
//   f WEEGFILE.DAT             the score list's name as found ("-": none)
//   r 0 0 4a6f*3,00*255,       its read: error, more, bytes (hex, runs *n,)
//   w 0                        its replacement: error (replays write nothing)
//   l 33                       the score list's lock could not be had: why
//                              (no such line: it was had)
//   e 9500 0 x                 the end at virtual ms 9500: status, where (x
//                              exit, k key wait, d delay or idle, p key poll)
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace journal {

constexpr std::string_view Magic = "weeg-journal";
constexpr int Version = 1;

// A journal file is read only when it is a regular file of at most this
// size: a school year of one pupil's sessions takes a few MB.
constexpr size_t MaxJournalBytes = 16u << 20;
constexpr const char* JournalLimitText = "16 MB";
// Times in a journal add up to at most this (a year), so that no sum of
// them can overflow.
constexpr int64_t MaxJournalMs = 366LL * 24 * 3600 * 1000;
// No line comes more than a day after the key or jump before it: a host
// holds the program's clock after a day without a key, so a replay never
// ticks through more than a day of waiting (a year-long gap costs nothing).
constexpr int64_t MaxGapMs = 24LL * 3600 * 1000;
constexpr const char* LateLineText = "comes more than 24 hours after the line before";

struct Event {
  char type = 0;               // k j t f r w l
  int64_t ms = 0;              // virtual time (the file's answers: that of the key before)
  std::vector<uint8_t> bytes;  // k: the key; r: the bytes read
  int64_t number = 0;          // j: the jump; r, w, l: the error number
  bool more = false;           // r: the file had further bytes
  std::string name;            // f: the name found, empty for none
  int line = 0;                // where it stood in the file
};

struct Journal {
  std::string program;
  int64_t startTimeOfDayMs = 0;
  std::string date;     // "YYYY-MM-DD HH:MM:SS", may be empty
  std::string pupil;    // may be empty
  std::string pupilId;  // may be empty (journals made outside a class server)
  std::vector<Event> events;
  bool ended = false;  // false: broken off (the process was killed)
  int cutAtLine = 0;   // a last line without its line break (a full disk): its number
  int lateAtLine = 0;  // a line more than a day after the one before: the journal stops before it
  int64_t endMs = 0;
  int endStatus = 0;
  char endPlace = 'x';
  int lines = 0;
};

// Parses a journal; on failure *error says which line is wrong and why. A
// last line cut off in the middle is left out (cutAtLine says which), and
// so is everything from a line more than a day after the one before
// (lateAtLine says which).
// Names and the date are made safe (SafeText) and cut at 200 bytes.
bool ParseJournal(std::string_view text, Journal* journal, std::string* error);

// What a line-wise check carries from one line to the next: small, so a
// server can keep it with a session that arrives in pieces.
struct LineState {
  int line = 0;  // lines checked so far
  bool haveStart = false;
  bool ended = false;
  int64_t lastMs = 0;
  bool late = false;  // the failure was a line too long after the one before
};

// Checks the next line (without its line break) as ParseJournal would,
// advancing state; on failure *why says what is wrong (line number not
// included: it is state->line). A journal whose every line passes is one
// ParseJournal takes, once it has its start line.
bool CheckLine(std::string_view line, LineState* state, std::string* why);

// Parses whole lines (each ending in '\n') that follow those state has
// seen, into journal: its events are appended. On failure *error says
// which line is wrong and why, and the journal may hold part of the text.
bool ParseMoreLines(std::string_view text, LineState* state, Journal* journal, std::string* error);

// Reads a journal file: a regular file (never a FIFO or a device) of at most
// MaxJournalBytes. On failure *error says why, in a few words.
bool ReadJournalFile(const std::string& path, std::string* text, std::string* error);

// A name or other text from outside as it may be shown anywhere (a report's
// line, a file name, HTML, CSV): control characters and line breaks become
// blanks, bidirectional overrides and other invisible format characters go,
// bytes that are not UTF-8 become U+FFFD, and blanks at either end go.
std::string SafeText(std::string_view text);

// Names and bytes on a line.
std::string EscapeName(std::string_view name);
bool UnescapeName(std::string_view text, std::string* name);
std::string EncodeBytes(const uint8_t* bytes, size_t size);
bool DecodeBytes(std::string_view text, std::vector<uint8_t>* bytes);

// The header lines of a new journal.
std::string HeaderLines(std::string_view program, int64_t startTimeOfDayMs, std::string_view date,
                        std::string_view pupil, std::string_view pupilId = {});

// Appends whole lines to a journal file, each flushed as written, so a
// session that is killed leaves every line up to its last. A failed write
// never disturbs the session: the journal stops and the error is kept.
// Or hands each line to a sink instead (the browser's page, which numbers,
// keeps and sends them).
class Writer {
 public:
  using Sink = std::function<void(std::string_view line)>;

  Writer() = default;
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // exclusive: fail when the file exists (log folders never overwrite).
  bool Open(const std::string& path, bool exclusive);
  void Open(Sink sink);
  void Line(const std::string& line);
  void Close();
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }
  const std::string& Path() const { return path_; }
  bool IsOpen() const { return file_ != nullptr; }

 private:
  std::FILE* file_ = nullptr;
  Sink sink_;
  std::string path_;
  std::string error_;
};

}  // namespace journal
