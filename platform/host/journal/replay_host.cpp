#include "platform/host/journal/replay_host.h"

#include <algorithm>
#include <cstring>

#include "platform/record_file.h"

namespace journal {
namespace {

ReplayHost* active = nullptr;

constexpr int64_t PaceStepMs = 20;  // how often a paused or waiting replay looks at its keys
constexpr double FastestSpeed = 64, SlowestSpeed = 0.25;

std::string FindAnswered(std::string_view) {
  const Event* e = active->NextFileEvent('f');
  return e->name;
}

int ReadAnswered(const std::string&, uint8_t* buffer, size_t maxBytes, size_t* size, bool* more) {
  const Event* e = active->NextFileEvent('r');
  *size = std::min(maxBytes, e->bytes.size());
  std::memcpy(buffer, e->bytes.data(), *size);
  *more = e->more || e->bytes.size() > maxBytes;
  return static_cast<int>(e->number);
}

int ReplaceDiscarded(const std::string&, const uint8_t*, size_t) {
  return static_cast<int>(active->NextFileEvent('w')->number);
}

constexpr RecordFileInterceptor Answering = {FindAnswered, ReadAnswered, ReplaceDiscarded, true};

bool IsTimeEvent(const Event& e) { return e.type == 'k' || e.type == 'j'; }

void Overlay(uint8_t* video, std::string_view text) {
  const int column = 80 - static_cast<int>(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    video[(24 * 80 + column + i) * 2] = static_cast<uint8_t>(text[i]);
    video[(24 * 80 + column + i) * 2 + 1] = 0x70;
  }
}

}  // namespace

ReplayHost::ReplayHost(const Journal& journal, host::Host* live) : journal_(journal), live_(live) {
  active = this;
  SetRecordFileInterceptor(&Answering);
  if (live_ != nullptr) realBaseMs_ = live_->ElapsedMs();
}

ReplayHost::~ReplayHost() {
  SetRecordFileInterceptor(nullptr);
  active = nullptr;
}

int64_t ReplayHost::LastLineMs() const {
  for (auto e = journal_.events.rbegin(); e != journal_.events.rend(); ++e) {
    if (e->type == 'k') return e->ms;
    if (e->type == 'j') return e->ms + e->number;
  }
  return 0;
}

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
  while (next_ < events.size() && !IsTimeEvent(events[next_])) ++next_;
  return true;
}

const Event* ReplayHost::NextFileEvent(char type) {
  const std::vector<Event>& events = journal_.events;
  for (;;) {
    while (nextFile_ < events.size() && IsTimeEvent(events[nextFile_])) ++nextFile_;
    if (nextFile_ < events.size() || !AwaitLines()) break;
  }
  if (nextFile_ >= events.size() || events[nextFile_].type != type) {
    mismatch_ = "the program used the score list where the journal has ";
    mismatch_ += nextFile_ >= events.size() ? std::string("nothing more")
                                            : "line " + std::to_string(events[nextFile_].line);
    End('x');
  }
  return &events[nextFile_++];
}

void ReplayHost::Present(const uint8_t* video, const host::CursorState& cursor) {
  video_ = video;
  cursor_ = cursor;
  if (live_ != nullptr) PresentLive();
}

void ReplayHost::PresentLive() {
  if (video_ == nullptr) return;
  if (!paused_) {
    live_->Present(video_, cursor_);
    return;
  }
  uint8_t shown[4000];
  std::memcpy(shown, video_, sizeof shown);
  Overlay(shown, " PAUZE (spatie) ");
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
  Pace();
}

uint8_t ReplayHost::ReadKeyByte() {
  if (onKeyRead) onKeyRead();
  if (visible_.empty()) {
    const std::vector<Event>& events = journal_.events;
    while (next_ >= events.size() && AwaitLines()) {
    }
    if (next_ >= events.size()) End('k');
    if (events[next_].type != 'k') {
      mismatch_ = "the program waited for a key where the journal has a jump (line " +
                  std::to_string(events[next_].line) + ")";
      End('k');
    }
    nowMs_ = std::max(nowMs_, events[next_].ms);
    Reveal();
    Pace();
  }
  const uint8_t byte = visible_.front();
  visible_.pop_front();
  return byte;
}

bool ReplayHost::KeyWaiting() {
  // Live: whether a key came at the last wait is told by the lines of its
  // moment, which come together (they are written before the program goes
  // on); past the moment of the last line, by the lines still to come.
  const auto beyond = [this] { return next_ >= journal_.events.size() && nowMs_ > LastLineMs(); };
  while (visible_.empty() && beyond() && AwaitLines()) Reveal();
  if (visible_.empty() && closed_) End('p');
  if (visible_.empty() && awaitLines && next_ >= journal_.events.size()) polledMs_ = std::max(polledMs_, nowMs_);
  if (visible_.empty() && next_ >= journal_.events.size() && journal_.ended && journal_.endPlace == 'p' &&
      nowMs_ >= journal_.endMs) {
    End('p');
  }
  return !visible_.empty();
}

void ReplayHost::DelayMs(int ms) {
  nowMs_ += ms;
  AfterWait();
}

void ReplayHost::Idle() {
  nowMs_ += 1;
  AfterWait();
}

void ReplayHost::Speaker(int frequencyHz) {
  tones_.push_back(host::ToneEvent{nowMs_, frequencyHz});
  if (live_ != nullptr) live_->Speaker(paused_ ? 0 : frequencyHz);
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
    case ' ':
      paused_ = !paused_;
      live_->Speaker(0);
      if (!paused_ && !tones_.empty() && tones_.back().frequencyHz > 0) live_->Speaker(tones_.back().frequencyHz);
      PresentLive();
      break;
    case '+':
    case '=':
      speed_ = std::min(FastestSpeed, speed_ * 2);
      break;
    case '-':
      speed_ = std::max(SlowestSpeed, speed_ / 2);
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
      const auto leftMs = static_cast<int64_t>((nowMs_ - shown) / speed_) + 1;
      live_->DelayMs(static_cast<int>(std::min(leftMs, PaceStepMs)));
    } else {
      live_->DelayMs(PaceStepMs);
    }
  }
}

}  // namespace journal
