#include "platform/host/journal/live_journal.h"

namespace journal {

// The lines so far are parsed again as a whole: the parser is the one that
// checks every journal, and a session's journal is small (about 1 KB a
// minute), while the batches come seconds apart.
bool LiveJournal::Add(std::string_view text, std::string* error) {
  std::string lines = partial_;
  lines.append(text);
  const size_t end = lines.rfind('\n');
  if (end == std::string::npos) {
    partial_ = std::move(lines);
    return true;
  }
  std::string whole = text_ + lines.substr(0, end + 1);
  Journal parsed;
  if (!ParseJournal(whole, &parsed, error)) {
    // The header may come in parts: before its start line it is no journal yet.
    if (whole.find("\nstart ") == std::string::npos && whole.size() < 4096) {
      text_ = std::move(whole);
      partial_ = lines.substr(end + 1);
      error->clear();
      return true;
    }
    return false;
  }
  text_ = std::move(whole);
  partial_ = lines.substr(end + 1);
  hasStart_ = text_.find("\nstart ") != std::string::npos;
  // The header's fields, then the new events, appended to the ones a replay holds.
  const size_t had = journal_.events.size();
  std::vector<Event> events = std::move(journal_.events);
  journal_.events = std::move(parsed.events);
  for (size_t i = 0; i < had && i < journal_.events.size(); ++i) journal_.events[i] = std::move(events[i]);
  parsed.events.clear();
  Journal& j = journal_;
  j.program = parsed.program;
  j.startTimeOfDayMs = parsed.startTimeOfDayMs;
  j.date = parsed.date;
  j.pupil = parsed.pupil;
  j.pupilId = parsed.pupilId;
  j.ended = parsed.ended;
  j.endMs = parsed.endMs;
  j.endStatus = parsed.endStatus;
  j.endPlace = parsed.endPlace;
  j.lines = parsed.lines;
  return true;
}

}  // namespace journal
