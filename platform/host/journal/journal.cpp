/*
 * Reads, checks and writes a journal of timed events, one to a line. ParseLine holds the rules for
 * a line, and ParseJournal, ParseMoreLines and CheckLine all go through it, with LineState
 * carrying the line number, the running time and whether the start and end were seen. Lines must
 * therefore reach it in order with the same state. EscapeName and EncodeBytes keep names and bytes
 * free of blanks so that each stays one field, and their counterparts undo this. Writer sends
 * finished lines to a file or to a sink.
 */
#include "platform/host/journal/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/utf8.h"

namespace journal {
namespace {

constexpr char Hex[] = "0123456789abcdef";
constexpr int MinRun = 4;  // shorter runs are cheaper written out

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The fields are views into line, so they must not outlive its text. Runs of blanks count as one
// separator, which means an empty field cannot be expressed.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// Digits only, at most 15 of them: a time or a count, never negative.
bool Number(std::string_view text, int64_t* value) {
  // Fifteen digits always fit in an int64_t, so the sum below cannot overflow.
  if (text.empty() || text.size() > 15) return false;
  int64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

// Invisible characters that reorder or hide what follows: the bidirectional
// marks, embeddings, overrides and isolates, zero-width ones, the BOM.
bool InvisibleFormat(char32_t c) {
  return c == 0x061C || c == 0x00AD || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF;
}

bool LineOrControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

// Names are for reading: a longer one is cut, at a character's start.
constexpr size_t MaxNameBytes = 200;

std::string ShortName(std::string name) {
  if (name.size() <= MaxNameBytes) return name;
  // Steps back while the first byte to be cut is a UTF-8 continuation byte. If a three-byte
  // character starts at byte 199, end moves from 200 to 199 and the whole character goes.
  size_t end = MaxNameBytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  name.resize(end);
  return name;
}

}  // namespace

// Makes text fit for one line of display: bad UTF-8 becomes the replacement character, controls
// and line separators become blanks, invisible formatting is dropped, and blanks at both ends are
// trimmed. Text with nothing else left comes back empty.
std::string SafeText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const int n = host::DecodeUtf8(text.substr(i), c);
    if (n <= 0) {
      out += "\xEF\xBF\xBD";
      // A negative result gives the number of bytes to skip. Zero would never advance the loop, so
      // it ends the scan.
      i = n == 0 ? text.size() : i + static_cast<size_t>(-n);
      continue;
    }
    if (LineOrControl(c)) {
      out += ' ';
    } else if (!InvisibleFormat(c)) {
      out.append(text, i, static_cast<size_t>(n));
    }
    i += static_cast<size_t>(n);
  }
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

bool ReadJournalFile(const std::string& path, std::string* text, std::string* error) {
  // Not blocking on a FIFO's open; a regular file never blocks.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  // Asks about the open descriptor, not the path, so the file checked is the file read even if the
  // path changes in between.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "not a regular file";
    close(fd);
    return false;
  }
  text->clear();
  char buffer[1 << 16];
  // Reading goes on until the limit is exceeded, not merely reached. A file of exactly
  // MaxJournalBytes passes, and a larger one costs at most one buffer beyond the limit.
  while (text->size() <= MaxJournalBytes) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    text->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (text->size() > MaxJournalBytes) {
    *error = std::string("larger than ") + JournalLimitText;
    text->clear();
    return false;
  }
  return true;
}

// Escapes blanks, controls and the percent sign itself; bytes of 0x80 and above pass unchanged.
// "Ann B" becomes "Ann%20B".
std::string EscapeName(std::string_view name) {
  std::string out;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == '%' || c == 0x7f) {
      out += '%';
      out += Hex[c >> 4];
      out += Hex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

bool UnescapeName(std::string_view text, std::string* name) {
  name->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *name += text[i];
      continue;
    }
    // Two digits must follow the percent sign. On failure *name keeps the part decoded so far, so
    // callers must not use it.
    if (i + 2 >= text.size()) return false;
    const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    *name += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

// A run of at least MinRun equal bytes becomes the byte, a star, the count and a comma; five zeros
// and 0x41 give "00*5,41". The comma is needed because the next byte's hex digits could otherwise
// be read as part of the count.
std::string EncodeBytes(const uint8_t* bytes, size_t size) {
  std::string out;
  for (size_t i = 0; i < size;) {
    size_t run = 1;
    while (i + run < size && bytes[i + run] == bytes[i]) ++run;
    const uint8_t b = bytes[i];
    if (run >= MinRun) {
      out += Hex[b >> 4];
      out += Hex[b & 15];
      out += '*';
      out += std::to_string(run);
      out += ',';
      i += run;
    } else {
      out += Hex[b >> 4];
      out += Hex[b & 15];
      ++i;
    }
  }
  // An empty result would vanish as a field, so a dash stands for no bytes.
  return out.empty() ? "-" : out;
}

bool DecodeBytes(std::string_view text, std::vector<uint8_t>* bytes) {
  bytes->clear();
  if (text == "-") return true;
  size_t i = 0;
  while (i < text.size()) {
    if (i + 1 >= text.size()) return false;
    const int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    const auto b = static_cast<uint8_t>(hi * 16 + lo);
    i += 2;
    if (i < text.size() && text[i] == '*') {
      const size_t comma = text.find(',', i);
      int64_t run = 0;
      // The size is checked before the run is expanded, since a few characters can ask for an
      // enormous count. A run may not take the total past 1048576 bytes.
      if (comma == std::string_view::npos || !Number(text.substr(i + 1, comma - i - 1), &run) || run < 1 ||
          bytes->size() + run > (1u << 20)) {
        return false;
      }
      bytes->insert(bytes->end(), static_cast<size_t>(run), b);
      i = comma + 1;
    } else {
      bytes->push_back(b);
    }
  }
  return true;
}

// Empty optional values are left out entirely: a pupil line without a name would have one field,
// and ParseLine refuses that.
std::string HeaderLines(std::string_view program, int64_t startTimeOfDayMs, std::string_view date,
                        std::string_view pupil, std::string_view pupilId) {
  std::string out = std::string(Magic) + " " + std::to_string(Version) + " " + std::string(program) + "\n";
  out += "start " + std::to_string(startTimeOfDayMs) + "\n";
  if (!date.empty()) out += "date " + std::string(date) + "\n";
  if (!pupil.empty()) out += "pupil " + EscapeName(pupil) + "\n";
  if (!pupilId.empty()) out += "pupil-id " + EscapeName(pupilId) + "\n";
  return out;
}

namespace {

// One line of a journal after the lines before it (state), into journal;
// false with why when the line is wrong.
bool ParseLine(std::string_view line, LineState* state, Journal* journal, std::string* why) {
  // The line is counted before it is checked, so a refused line has a number for its message too.
  const int lineNumber = ++state->line;
  const auto fail = [&](const std::string& reason) {
    *why = reason;
    return false;
  };
  // Accepts files with CR LF line ends.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::vector<std::string_view> f = Fields(line);
  // The first line must be the magic line; not even a blank or a comment may come before it.
  if (lineNumber == 1) {
    int64_t version = 0;
    if (f.size() != 3 || f[0] != Magic) return fail("not a WEEG journal");
    if (!Number(f[1], &version) || version != Version) {
      return fail("journal version " + std::string(f[1]) + " is not known (this is version " + std::to_string(Version) +
                  ")");
    }
    journal->program = std::string(f[2]);
    return true;
  }
  // Blank lines and comments are skipped before the check for the end, so they may follow it.
  if (f.empty() || f[0][0] == '#') return true;
  if (state->ended) return fail("events after the end");
  const std::string_view tag = f[0];
  if (tag == "start") {
    if (f.size() != 2 || !Number(f[1], &journal->startTimeOfDayMs) || journal->startTimeOfDayMs >= 24LL * 3600 * 1000) {
      return fail("a start needs the time of day in ms");
    }
    state->haveStart = true;
    return true;
  }
  if (tag == "date") {
    // Takes everything after the five characters of "date ", so blanks inside the date survive.
    journal->date = line.size() > 5 ? ShortName(SafeText(line.substr(5))) : std::string();
    return true;
  }
  if (tag == "pupil") {
    if (f.size() != 2 || !UnescapeName(f[1], &journal->pupil)) return fail("a bad pupil name");
    // Cleaned after unescaping, because an escape such as %0a can bring in a control character
    // that the raw line did not show.
    journal->pupil = ShortName(SafeText(journal->pupil));
    return true;
  }
  if (tag == "pupil-id") {
    if (f.size() != 2 || !UnescapeName(f[1], &journal->pupilId)) return fail("a bad pupil id");
    journal->pupilId = ShortName(SafeText(journal->pupilId));
    return true;
  }
  if (!state->haveStart) return fail("an event before the start line");
  Event e;
  e.line = lineNumber;
  if (tag.size() != 1) return fail("not an event: '" + std::string(line.substr(0, 40)) + "'");
  e.type = tag[0];
  // Keys and jumps say how long after the last of them they came; the
  // score list's answers only keep their order; the end says its moment.
  int64_t v = 0;
  int64_t& lastMs = state->lastMs;
  if (e.type == 'k' || e.type == 'j' || e.type == 't' || e.type == 'e') {
    // Built by appending: GCC 12 warns falsely (-Wrestrict) of "'" + string here.
    if (f.size() < 2 || !Number(f[1], &v)) {
      return fail(std::string(1, '\'').append(tag).append("' needs its time in ms"));
    }
    // The end's time is absolute and is held against the whole limit; the others are added to
    // lastMs, so they get what is left of it.
    if (v > MaxJournalMs - (e.type == 'e' ? 0 : lastMs)) return fail("the times add up to more than a year");
    // With lastMs at 1000, "k 250 65" happens at 1250, while an end line with 1250 means 1250
    // itself.
    e.ms = e.type == 'e' ? v : lastMs + v;
    // An end earlier than lastMs gives a negative gap and passes here; its own case below refuses
    // it. The late flag lets ParseJournal tell this failure from a malformed line.
    if (e.ms - lastMs > MaxGapMs) {
      state->late = true;
      return fail(LateLineText);
    }
  } else {
    e.ms = lastMs;
  }
  switch (e.type) {
    case 'k':
      if (f.size() < 3 || f.size() > 4) return fail("a key needs one or two bytes");
      for (size_t i = 2; i < f.size(); ++i) {
        if (!Number(f[i], &v) || v > 255) return fail("a key byte must be 0 to 255");
        e.bytes.push_back(static_cast<uint8_t>(v));
      }
      // Two bytes are allowed exactly when the first is 0: "k 10 0 72" passes, "k 10 0" and "k 10
      // 65 66" do not.
      if ((e.bytes.size() == 2) != (e.bytes[0] == 0)) return fail("an extended key is 0 and a scan code");
      lastMs = e.ms;
      break;
    case 't':  // time passed, and no key came
      if (f.size() != 2) return fail("a time line needs only its ms");
      lastMs = e.ms;
      break;
    case 'j':
      if (f.size() != 3 || !Number(f[2], &e.number) || e.number == 0) return fail("a jump needs its ms");
      if (e.number > MaxJournalMs - e.ms) return fail("the times add up to more than a year");
      // The event keeps the moment the jump starts, and later times count from where it lands.
      // From 1000, "j 200 5000" starts at 1200 and leaves lastMs at 6200.
      lastMs = e.ms + e.number;
      break;
    case 'f':
      if (f.size() != 2 || !UnescapeName(f[1], &e.name)) return fail("a find needs a name or -");
      if (e.name == "-") e.name.clear();
      break;
    case 'r':
      if (f.size() != 4 || !Number(f[1], &e.number) || e.number > 255 || !Number(f[2], &v) || v > 1 ||
          !DecodeBytes(f[3], &e.bytes)) {
        return fail("a read needs error, more and the bytes");
      }
      e.more = v == 1;
      break;
    case 'w':
      if (f.size() != 2 || !Number(f[1], &e.number) || e.number > 255) return fail("a write needs its error");
      break;
    case 'l':
      if (f.size() != 2 || !Number(f[1], &e.number) || e.number == 0 || e.number > 255) {
        return fail("a lock needs its error");
      }
      break;
    case 'e':
      if (f.size() != 4 || !Number(f[2], &v) || v > 255 || f[3].size() != 1 ||
          std::string_view("xkdp").find(f[3][0]) == std::string_view::npos) {
        return fail("an end needs the status and x, k, d or p");
      }
      // Equal times are allowed, so a program may end at the very moment of its last key.
      if (e.ms < lastMs) return fail("the end comes before the last key");
      state->ended = journal->ended = true;
      journal->endMs = e.ms;
      journal->endStatus = static_cast<int>(v);
      journal->endPlace = f[3][0];
      // The end goes into the journal's own fields and is not added to events.
      return true;
    default:
      return fail("unknown event '" + std::string(tag) + "'");
  }
  journal->events.push_back(std::move(e));
  return true;
}

}  // namespace

// Keeps the good part of a journal whose tail is unusable. After the start line, an unfinished
// last line or a late one stops the reading and still returns true, with cutAtLine or lateAtLine
// set. Other bad lines fail the whole journal.
bool ParseJournal(std::string_view text, Journal* journal, std::string* error) {
  *journal = Journal{};
  LineState state;
  size_t pos = 0;
  std::string why;
  const auto fail = [&](int lineNumber, const std::string& reason) {
    *error = "line " + std::to_string(lineNumber) + ": " + reason;
    return false;
  };
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) {
      // A full disk or a crash in the middle of a line: what came before
      // holds; the line itself may be any part of what was meant.
      if (!state.haveStart) return fail(state.line + 1, "the line is cut off (the journal is incomplete)");
      journal->cutAtLine = state.line + 1;
      break;
    }
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!ParseLine(line, &state, journal, &why)) {
      if (!state.late || !state.haveStart) return fail(state.line, why);
      journal->lateAtLine = state.line--;
      break;
    }
  }
  journal->lines = state.line;
  if (state.line == 0) return fail(1, "the journal is empty");
  if (!state.haveStart) return fail(state.line, "no start line");
  return true;
}

// Continues a journal from the state its earlier lines left. Unlike ParseJournal it takes a last
// line without a line break as complete, and treats a late line as an error. Events added before a
// failing line stay in *journal.
bool ParseMoreLines(std::string_view text, LineState* state, Journal* journal, std::string* error) {
  std::string why;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    if (!ParseLine(text.substr(pos, end - pos), state, journal, &why)) {
      *error = "line " + std::to_string(state->line) + ": " + why;
      return false;
    }
    pos = end + 1;
  }
  journal->lines = state->line;
  return true;
}

bool CheckLine(std::string_view line, LineState* state, std::string* why) {
  // ParseLine splits at blanks only and would not notice a line break, yet a reader of the file
  // would see two lines.
  if (line.find('\n') != std::string_view::npos) {
    ++state->line;
    *why = "a line holds a line break";
    return false;
  }
  // The parsed event is thrown away; what remains is the advanced state, ready for the next line.
  Journal scratch;
  return ParseLine(line, state, &scratch, why);
}

Writer::~Writer() { Close(); }

bool Writer::Open(const std::string& path, bool exclusive) {
  Close();
  path_ = path;
  error_.clear();
  // With exclusive set, an existing file makes the open fail; otherwise its old contents are
  // dropped.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
  // A pupil's session is for the pupil and the teacher, not for everyone
  // on a shared computer.
  const int fd = open(path.c_str(), flags, 0600);
  if (fd < 0 || (file_ = fdopen(fd, "w")) == nullptr) {
    error_ = std::strerror(errno);
    // When fdopen fails the descriptor is still ours to close. The error text is taken first
    // because close may change errno.
    if (fd >= 0) close(fd);
    return false;
  }
  return true;
}

// Closing first means a writer has a file or a sink, not both.
void Writer::Open(Sink sink) {
  Close();
  error_.clear();
  sink_ = std::move(sink);
}

void Writer::Line(const std::string& line) {
  if (sink_) {
    // One line each: the header comes as several.
    std::string_view rest = line;
    for (size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
      sink_(rest.substr(0, end));
    }
    // The remainder is passed on even when empty, so text ending in a line break yields a final
    // empty line, which ParseLine skips. The views point into line and hold only during the call.
    sink_(rest);
    return;
  }
  // After a failure later lines are dropped, so the file does not continue past a gap.
  if (file_ == nullptr || Failed()) return;
  // Flushing after each line hands it to the system at once, so a crash of the program costs at
  // most the line being written.
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fputc('\n', file_) == EOF ||
      std::fflush(file_) != 0) {
    error_ = std::strerror(errno);
  }
}

void Writer::Close() {
  sink_ = nullptr;
  if (file_ == nullptr) return;
  // Closing can fail too, but an earlier error is kept because it names the first cause. The
  // stream is gone either way, so file_ is cleared and a second Close does nothing.
  if (std::fclose(file_) != 0 && error_.empty()) error_ = std::strerror(errno);
  file_ = nullptr;
}

}  // namespace journal
