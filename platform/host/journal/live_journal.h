// A journal that grows while its session goes on: whole lines come in
// batches (from the class server, or from a page watching a pupil) and
// become events of one Journal that a ReplayHost follows (its awaitLines).
#pragma once
#include <string>
#include <string_view>

#include "platform/host/journal/journal.h"

namespace journal {

class LiveJournal {
 public:
  // Adds whole lines, each ending in '\n' (a part line waits for its end).
  // False, with *error, when the journal so far is no journal: nothing of
  // the batch is then taken.
  bool Add(std::string_view text, std::string* error);

  // Events are only ever added at the end, so a replay's place holds.
  const Journal& Current() const { return journal_; }
  Journal& Current() { return journal_; }
  int Lines() const { return journal_.lines; }
  bool HasStart() const { return hasStart_; }

 private:
  std::string partial_;  // a line still without its end
  LineState state_;
  Journal journal_;
  bool hasStart_ = false;
};

}  // namespace journal
