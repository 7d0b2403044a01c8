#include "platform/host/journal/replay_host.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/learning_events.h"
#include "platform/record_file.h"

namespace journal {
namespace {

// The host of the run whose files are asked for.
ReplayHost* Active() { return static_cast<ReplayHost*>(RecordFileInterceptorContext()); }

constexpr int64_t PaceStepMs = 20;  // how often a paused or waiting replay looks at its keys
constexpr double FastestSpeed = 64, SlowestSpeed = 0.25;

std::string FindAnswered(std::string_view) {
  const Event* e = Active()->NextFileEvent('f');
  return e->name;
}

int ReadAnswered(const std::string&, uint8_t* buffer, size_t maxBytes, size_t* size, bool* more) {
  const Event* e = Active()->NextFileEvent('r');
  *size = std::min(maxBytes, e->bytes.size());
  std::memcpy(buffer, e->bytes.data(), *size);
  *more = e->more || e->bytes.size() > maxBytes;
  return static_cast<int>(e->number);
}

int ReplaceDiscarded(const std::string&, const uint8_t*, size_t) {
  return static_cast<int>(Active()->NextFileEvent('w')->number);
}

int LockAnswered() { return Active()->LockAnswer(); }

constexpr RecordFileInterceptor Answering = {FindAnswered, ReadAnswered, ReplaceDiscarded, LockAnswered, nullptr};

bool IsTimeEvent(const Event& e) { return e.type == 'k' || e.type == 'j' || e.type == 't'; }

// Past its last key or jump (or its end) a replay is followed this far at
// most: the program reaches a score-list answer only right after a key, so
// one it has not asked for by then never comes (a journal of another kind).
constexpr int64_t RunOnLimitMs = 60 * 1000;

// A cell the viewer's line may cover: black, and blank or the backdrop's
// stars, never a box's edge or the program's text.
bool Free(const uint8_t* video, int row, int column) {
  const uint8_t c = video[(row * 80 + column) * 2];
  const uint8_t attr = video[(row * 80 + column) * 2 + 1];
  return (attr & 0x70) == 0 && (c == ' ' || c == 0 || c == 255 || c == 250 || c == '.');
}

// The viewer's line goes where it hides nothing of the program's: the
// rightmost run of free cells long enough, on the bottom row, else the top
// one, else the one above the bottom; failing all, at the bottom right.
void Overlay(uint8_t* video, std::string_view text) {
  const int length = static_cast<int>(text.size());
  int row = 24, column = 80 - length;
  for (const int r : {24, 0, 23}) {
    int run = 0, found = -1;
    for (int c = 79; c >= 0 && found < 0; --c) {
      run = Free(video, r, c) ? run + 1 : 0;
      if (run >= length) found = c;
    }
    if (found >= 0) {
      row = r;
      column = found;
      break;
    }
  }
  for (int i = 0; i < length; ++i) {
    video[(row * 80 + column + i) * 2] = static_cast<uint8_t>(text[i]);
    video[(row * 80 + column + i) * 2 + 1] = 0x70;
  }
}

std::string Clock(int64_t ms) {
  const int64_t seconds = std::max<int64_t>(0, ms) / 1000;
  const std::string ss = std::to_string(seconds % 60);
  return std::to_string(seconds / 60) + ":" + (ss.size() < 2 ? "0" : "") + ss;
}

std::string Speed(double speed) {
  if (speed >= 1) return std::string(1, 'x').append(std::to_string(static_cast<int>(speed)));
  return speed >= 0.5 ? "x0.5" : "x0.25";
}

bool WrongStep(const LearningEvent& e) {
  return (e.kind == LearningEventKind::StepJudged || e.kind == LearningEventKind::QuizAnswered) && !e.right;
}

}  // namespace

ReplayHost::ReplayHost(const Journal& journal, host::Host* live) : journal_(journal), live_(live) {
  for (size_t i = 0; i < journal_.events.size(); ++i) {
    if (!IsTimeEvent(journal_.events[i])) fileEventsEnd_ = i + 1;
  }
  if (!journal_.events.empty()) lastEventMs_ = journal_.events.back().ms;
  SetRecordFileInterceptor(&Answering, this);
  if (live_ != nullptr) {
    realBaseMs_ = live_->ElapsedMs();
    // The viewer's "next wrong step" stops where the program judges one.
    SetLearningListener([](const LearningEvent& e, void* self) { static_cast<ReplayHost*>(self)->Heard(e); }, this);
  }
}

ReplayHost::~ReplayHost() {
  if (live_ != nullptr) SetLearningListener(nullptr, nullptr);
  SetRecordFileInterceptor(nullptr);
}

int64_t LastLineMs(const Journal& journal) {
  for (auto e = journal.events.rbegin(); e != journal.events.rend(); ++e) {
    if (e->type == 'k' || e->type == 't') return e->ms;
    if (e->type == 'j') return e->ms + e->number;
  }
  return 0;
}

int64_t ReplayHost::LastLineMs() const { return journal::LastLineMs(journal_); }

bool ReplayHost::AwaitLines() {
  if (!awaitLines || closed_ || journal_.ended) return false;
  const size_t before = journal_.events.size();
  if (!awaitLines()) {
    closed_ = true;
    return false;
  }
  const std::vector<Event>& events = journal_.events;
  for (size_t i = before; i < events.size(); ++i) {
    const Event& e = events[i];
    if ((e.type == 'j' && e.ms <= std::max(passedMs_, polledMs_)) || (e.type == 'k' && e.ms <= polledMs_)) {
      overran_ = true;
      mismatch_ = "line " + std::to_string(e.line) + " came after the replay had gone past its moment";
      throw host::ProgramExit{0, {}};
    }
  }
  for (size_t i = before; i < events.size(); ++i) {
    if (!IsTimeEvent(events[i])) fileEventsEnd_ = i + 1;
  }
  if (!events.empty()) lastEventMs_ = events.back().ms;
  while (next_ < events.size() && !IsTimeEvent(events[next_])) ++next_;
  return true;
}

bool ReplayHost::Following() const { return awaitLines && !closed_ && !journal_.ended; }

int ReplayHost::LockAnswer() {
  const std::vector<Event>& events = journal_.events;
  size_t i = nextFile_;
  for (;;) {
    while (i < events.size() && IsTimeEvent(events[i])) ++i;
    if (i < events.size() || !AwaitLines()) break;  // live: the lock's line may be still to come
  }
  if (i >= events.size() || events[i].type != 'l') return 0;
  nextFile_ = i + 1;
  return static_cast<int>(events[i].number);
}

bool ReplayHost::Exhausted() const { return next_ >= journal_.events.size() && nextFile_ >= fileEventsEnd_; }

// A wrong step is judged before its panel is drawn: the pause comes at the
// program's next key read, with the panel on the screen.
void ReplayHost::Heard(const LearningEvent& e) {
  if (seeking_ && WrongStep(e)) wrongStepHeard_ = true;
}

void ReplayHost::PauseAtWrongStep() {
  wrongStepHeard_ = false;
  if (!seeking_) return;
  seeking_ = false;
  paused_ = true;
  live_->Speaker(0);
  virtualBaseMs_ = static_cast<double>(nowMs_);
  realBaseMs_ = live_->ElapsedMs();
  PresentLive();
  Pace();
}

std::string ReplayHost::ViewerLine() const {
  int64_t totalMs = journal_.ended ? journal_.endMs : 0;
  if (!journal_.ended && !journal_.events.empty()) totalMs = journal_.events.back().ms;
  const std::string where = Speed(speed_) + " " + Clock(shownMs_) + "/" + Clock(totalMs) + " ";
  if (seeking_) return " zoekt de volgende fout " + where;
  return (paused_ ? " PAUZE (spatie) " : " ") + where;
}

const Event* ReplayHost::NextFileEvent(char type) {
  const std::vector<Event>& events = journal_.events;
  for (;;) {
    while (nextFile_ < events.size() && IsTimeEvent(events[nextFile_])) ++nextFile_;
    if (nextFile_ < events.size() || !AwaitLines()) break;
  }
  if (nextFile_ >= events.size() || events[nextFile_].type != type) {
    mismatch_ = "the program used the score list where the journal has ";
    mismatch_ +=
        nextFile_ >= events.size() ? std::string("nothing more") : "line " + std::to_string(events[nextFile_].line);
    End('x');
  }
  return &events[nextFile_++];
}

void ReplayHost::Present(const uint8_t* video, const host::CursorState& cursor) {
  video_ = video;
  cursor_ = cursor;
  shownMs_ = nowMs_;
  if (live_ != nullptr) PresentLive();
}

void ReplayHost::PresentLive() {
  if (video_ == nullptr) return;
  shownMs_ = std::min(shownMs_, nowMs_);
  uint8_t shown[4000];
  std::memcpy(shown, video_, sizeof shown);
  Overlay(shown, ViewerLine());
  live_->Present(shown, cursor_);
}

void ReplayHost::Reveal() {
  const std::vector<Event>& events = journal_.events;
  while (next_ < events.size()) {
    const Event& e = events[next_];
    if (!IsTimeEvent(e)) {
      ++next_;
      continue;
    }
    if (e.type == 't' && e.ms <= nowMs_) {
      ++next_;  // the session's time went on without a key
      continue;
    }
    if (e.type != 'k' || e.ms > nowMs_) break;
    visible_.insert(visible_.end(), e.bytes.begin(), e.bytes.end());
    ++next_;
  }
  while (next_ < events.size() && !IsTimeEvent(events[next_])) ++next_;
}

void ReplayHost::AfterWait() {
  Reveal();
  const std::vector<Event>& events = journal_.events;
  if (next_ < events.size() && events[next_].type == 'j' && events[next_].ms <= nowMs_) {
    nowMs_ += events[next_].number;
    ++next_;
    Reveal();
  }
  if (next_ >= events.size() && journal_.ended && journal_.endPlace == 'd' && nowMs_ >= journal_.endMs) End('d');
  if (next_ >= events.size() && awaitLines && !journal_.ended) passedMs_ = nowMs_;
  // Past the end, or far past the last line of a session broken off: the
  // replay is over wherever the program is (a live one waits for lines).
  if (!Following() && Exhausted() && journal_.ended && nowMs_ > journal_.endMs) End('d');
  if (!Following() && next_ >= events.size() &&
      nowMs_ > (journal_.ended ? journal_.endMs : lastEventMs_) + RunOnLimitMs) {
    if (mismatch_.empty() && nextFile_ < fileEventsEnd_) {
      mismatch_ = "the program never came to the score-list answer of line " + std::to_string(events[nextFile_].line);
    }
    End('d');
  }
  Pace();
}

uint8_t ReplayHost::ReadKeyByte() {
  if (onKeyRead) onKeyRead();
  if (wrongStepHeard_) PauseAtWrongStep();
  if (visible_.empty()) {
    const std::vector<Event>& events = journal_.events;
    for (;;) {
      while (next_ >= events.size() && AwaitLines()) {
      }
      if (next_ >= events.size()) End('k');
      if (events[next_].type != 't') break;
      nowMs_ = std::max(nowMs_, events[next_++].ms);  // no key until then
      Pace();
    }
    if (events[next_].type != 'k') {
      mismatch_ =
          "the program waited for a key where the journal has a jump (line " + std::to_string(events[next_].line) + ")";
      End('k');
    }
    nowMs_ = std::max(nowMs_, events[next_].ms);
    Reveal();
    Pace();
  }
  const uint8_t byte = visible_.front();
  visible_.pop_front();
  readMs_ = nowMs_;
  return byte;
}

// A poll with nothing left to come: a session broken off (a closed
// terminal, a kill) ends here, at the first poll after its last line, as a
// key wait would end it; one that ended does at its end.
bool ReplayHost::KeyWaiting() {
  // Live: whether a key came at the last wait is told by the lines of its
  // moment, which come together (they are written before the program goes
  // on); past the moment of the last line, by the lines still to come.
  const auto beyond = [this] { return next_ >= journal_.events.size() && nowMs_ > LastLineMs(); };
  while (visible_.empty() && beyond() && AwaitLines()) Reveal();
  if (visible_.empty() && closed_) End('p');
  if (visible_.empty() && awaitLines && next_ >= journal_.events.size()) polledMs_ = std::max(polledMs_, nowMs_);
  // A session broken off ends at the first poll past its last line and
  // past the moment its last key was read: the game reads a key and polls
  // again before it draws, and the pupil saw it drawn.
  if (!Following() && visible_.empty() && Exhausted() &&
      (!journal_.ended ? nowMs_ > std::max(LastLineMs(), readMs_)
                       : (journal_.endPlace == 'p' ? nowMs_ >= journal_.endMs : nowMs_ > journal_.endMs))) {
    End('p');
  }
  return !visible_.empty();
}

void ReplayHost::DelayMs(int ms) {
  nowMs_ += ms;
  AfterWait();
}

// A poll that read no clock can find nothing new before the next key or
// jump: waiting costs nothing, however long it lasted.
void ReplayHost::Idle() { IdleUntil(std::numeric_limits<int64_t>::max()); }

// As far as the clock's next reading, but no further than the journal's
// next key or jump, or its end: there the live session saw something new.
void ReplayHost::IdleUntil(int64_t untilMs) {
  const std::vector<Event>& events = journal_.events;
  int64_t toMs = untilMs;
  if (next_ < events.size()) {
    toMs = std::min(toMs, events[next_].ms);
  } else if (Following()) {
    // Live, past the last line: the pupil's next key may come at any
    // moment, so no leap ahead of it, a millisecond at a time as ever.
    toMs = nowMs_ + 1;
  } else {
    toMs = std::min(toMs, journal_.ended ? journal_.endMs : lastEventMs_ + RunOnLimitMs + 1);
  }
  nowMs_ = std::max(nowMs_ + 1, toMs);
  AfterWait();
}

void ReplayHost::Speaker(int frequencyHz) {
  tones_.push_back(host::ToneEvent{nowMs_, frequencyHz});
  if (live_ != nullptr) live_->Speaker(paused_ || seeking_ ? 0 : frequencyHz);
}

void ReplayHost::Bell() {
  tones_.push_back(host::ToneEvent{nowMs_, -1});
  if (live_ != nullptr) live_->Bell();
}

void ReplayHost::End(char where) {
  if (journal_.ended) {
    nowMs_ = std::max(nowMs_, journal_.endMs);
    if (mismatch_.empty() && where != journal_.endPlace && journal_.endPlace == 'x') {
      mismatch_ = "the program went on after the end of the journal";
    }
  }
  if (live_ != nullptr && video_ != nullptr) {
    paused_ = false;
    uint8_t shown[4000];
    std::memcpy(shown, video_, sizeof shown);
    Overlay(shown, " Einde van de opname: druk op een toets ");
    live_->Speaker(0);
    live_->Present(shown, cursor_);
    live_->ReadKeyByte();
    while (live_->KeyWaiting()) live_->ReadKeyByte();
  }
  throw host::ProgramExit{journal_.ended ? journal_.endStatus : 0, {}};
}

void ReplayHost::Controls(uint8_t key) {
  const int64_t real = live_->ElapsedMs();
  const double shown = paused_ ? virtualBaseMs_ : virtualBaseMs_ + (real - realBaseMs_) * speed_;
  switch (key) {
    case 27: {
      live_->Speaker(0);
      throw host::ProgramExit{0, {}};
    }
    case 'f':
    case 'F':  // on to the next wrong step, as fast as it goes, and pause there
      seeking_ = true;
      paused_ = false;
      live_->Speaker(0);
      PresentLive();
      break;
    case ' ':
      paused_ = !paused_ && !seeking_;
      seeking_ = false;
      live_->Speaker(0);
      if (!paused_ && !tones_.empty() && tones_.back().frequencyHz > 0) live_->Speaker(tones_.back().frequencyHz);
      PresentLive();
      break;
    case '+':
    case '=':
      speed_ = std::min(FastestSpeed, speed_ * 2);
      PresentLive();
      break;
    case '-':
      speed_ = std::max(SlowestSpeed, speed_ / 2);
      PresentLive();
      break;
    case 0:
      if (live_->KeyWaiting()) live_->ReadKeyByte();  // an extended key does nothing
      break;
    default:
      break;
  }
  virtualBaseMs_ = std::min(shown, static_cast<double>(nowMs_));
  realBaseMs_ = real;
}

void ReplayHost::Pace() {
  if (live_ == nullptr) return;
  for (;;) {
    while (live_->KeyWaiting()) Controls(live_->ReadKeyByte());
    if (seeking_) return;
    const int64_t real = live_->ElapsedMs();
    if (!paused_) {
      const double shown = virtualBaseMs_ + (real - realBaseMs_) * speed_;
      if (shown >= nowMs_) {
        // Far ahead (the program was busy): start the rhythm afresh.
        if (shown > nowMs_ + 100) {
          virtualBaseMs_ = static_cast<double>(nowMs_);
          realBaseMs_ = real;
        }
        return;
      }
      // While the pupil thought, the position runs on by the second.
      if (static_cast<int64_t>(shown) / 1000 != shownMs_ / 1000) {
        shownMs_ = static_cast<int64_t>(shown);
        PresentLive();
      }
      const auto leftMs = static_cast<int64_t>((nowMs_ - shown) / speed_) + 1;
      live_->DelayMs(static_cast<int>(std::min(leftMs, PaceStepMs)));
    } else {
      live_->DelayMs(PaceStepMs);
    }
  }
}

}  // namespace journal
