#include "platform/host/journal/live_journal.h"

namespace journal {

// Only the new lines are parsed, by the parser that checks every journal,
// and their events appended: a batch costs what its lines cost, however
// long the session has gone on.
bool LiveJournal::Add(std::string_view text, std::string* error) {
  std::string lines = partial_;
  lines.append(text);
  const size_t end = lines.rfind('\n');
  if (end == std::string::npos) {
    partial_ = std::move(lines);
    return true;
  }
  // What a batch that is no journal must leave as it was.
  Journal& j = journal_;
  const LineState before = state_;
  const size_t events = j.events.size();
  Journal header;
  header.program = j.program;
  header.startTimeOfDayMs = j.startTimeOfDayMs;
  header.date = j.date;
  header.pupil = j.pupil;
  header.pupilId = j.pupilId;
  header.ended = j.ended;
  header.endMs = j.endMs;
  header.endStatus = j.endStatus;
  header.endPlace = j.endPlace;
  header.lines = j.lines;
  if (!ParseMoreLines(std::string_view(lines).substr(0, end + 1), &state_, &j, error)) {
    state_ = before;
    j.events.resize(events);
    header.events = std::move(j.events);
    j = std::move(header);
    return false;
  }
  partial_ = lines.substr(end + 1);
  hasStart_ = state_.haveStart;
  return true;
}

}  // namespace journal
