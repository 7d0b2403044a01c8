#include "platform/host/journal/recording_host.h"

#include <algorithm>
#include <cstring>

#include "platform/record_file.h"

namespace journal {
namespace {

// The host of the run whose files are asked for.
RecordingHost* Active() { return static_cast<RecordingHost*>(RecordFileInterceptorContext()); }

std::string FindNoted(std::string_view name) {
  std::string found = FindFileIgnoringCase(name);
  Active()->Note("f " + EscapeName(found.empty() ? std::string("-") : found));
  return found;
}

int ReadNoted(const std::string& name, uint8_t* buffer, size_t maxBytes, size_t* size, bool* more) {
  const int error = ReadFileBytes(name, buffer, maxBytes, size, more);
  Active()->Note("r " + std::to_string(error) + " " + (*more ? "1 " : "0 ") + EncodeBytes(buffer, *size));
  return error;
}

int ReplaceNoted(const std::string& name, const uint8_t* bytes, size_t size) {
  const int error = ReplaceFileBytes(name, bytes, size);
  Active()->Note("w " + std::to_string(error));
  return error;
}

// Only a lock not had is noted: a journal without such a line had them all.
void LockNoted(int error) {
  if (error != 0) Active()->Note("l " + std::to_string(error));
}

constexpr RecordFileInterceptor Noting = {FindNoted, ReadNoted, ReplaceNoted, nullptr, LockNoted};

// Marks where the session ended when a wait is left by an exception (a
// hang-up, a key script used up).
struct EndPlace {
  char& place;
  char here;
  bool done = false;
  ~EndPlace() {
    if (!done) place = here;
  }
};

}  // namespace

RecordingHost::RecordingHost(host::Host& inner, Writer& writer, std::string_view program, std::string_view date,
                             std::string_view pupil, std::string_view pupilId, const host::KeyScript* script)
    : inner_(inner), script_(script), writer_(writer), startTimeOfDayMs_(inner.StartTimeOfDayMs()) {
  std::string header = HeaderLines(program, startTimeOfDayMs_, date, pupil, pupilId);
  header.pop_back();
  writer_.Line(header);
  SetRecordFileInterceptor(&Noting, this);
}

RecordingHost::~RecordingHost() { SetRecordFileInterceptor(nullptr); }

void RecordingHost::Note(const std::string& line) { writer_.Line(line); }

std::string RecordingHost::Since(int64_t ms) {
  const int64_t delta = ms - lastTimedMs_;
  lastTimedMs_ = ms;
  return std::to_string(delta);
}

void RecordingHost::Present(const uint8_t* video, const host::CursorState& cursor) {
  video_ = video;
  cursor_ = cursor;
  inner_.Present(video, cursor);
}

void RecordingHost::Take(uint8_t first) {
  lastKeyMs_ = nowMs_;
  std::string line = "k " + Since(nowMs_) + " " + std::to_string(first);
  visible_.push_back(first);
  if (first == 0) {
    const uint8_t scan = inner_.ReadKeyByte();
    visible_.push_back(scan);
    line += ' ';  // appended piece by piece: GCC 12 misreads " " + to_string as an overlap (-Wrestrict)
    line += std::to_string(scan);
  }
  writer_.Line(line);
}

// Every key the real host has, stamped with this wait's moment.
void RecordingHost::TakeInnerKeys() {
  while (inner_.KeyWaiting()) Take(inner_.ReadKeyByte());
}

// Past a day without a key the program's clock stands where it is: what
// the inner host's clock goes on to is held.
int64_t RecordingHost::InnerNow() {
  const int64_t nowMs = inner_.ElapsedMs() - heldMs_;
  const int64_t limitMs = std::max(nowMs_, lastKeyMs_ + HoldAfterMs);
  if (nowMs <= limitMs) return nowMs;
  heldMs_ += nowMs - limitMs;
  NoteHold();
  return limitMs;
}

// Once a hold: a line that replays skip.
void RecordingHost::NoteHold() {
  if (holdNotedAtMs_ == lastKeyMs_) return;
  holdNotedAtMs_ = lastKeyMs_;
  writer_.Line("# the clock held after a day without a key");
}

// The program waits, its clock held, until a key comes; the journal says
// so in a line that replays skip.
void RecordingHost::HoldUntilKey() {
  NoteHold();
  while (!inner_.KeyWaiting()) inner_.IdleUntil(inner_.ElapsedMs() + 1000);
  heldMs_ = inner_.ElapsedMs() - nowMs_;
}

void RecordingHost::Pace() {
  while (InnerNow() < nowMs_) {
    if (nowMs_ > lastKeyMs_ + HoldAfterMs) {
      HoldUntilKey();
      return;
    }
    inner_.Idle();
  }
}

void RecordingHost::AfterWait(bool waitingForKey) {
  Pace();
  const int64_t aheadMs = InnerNow() - nowMs_;
  if (aheadMs > JumpAfterMs) {
    writer_.Line("j " + Since(nowMs_) + " " + std::to_string(aheadMs));
    nowMs_ += aheadMs;
    lastTimedMs_ = nowMs_;
  }
  TakeInnerKeys();
  // A program that goes on by itself (the falling game) is told on at
  // most once a second: a replay that follows it live goes that far.
  if (goesOn_ && !waitingForKey && nowMs_ - lastTimedMs_ >= TimePassedEveryMs) writer_.Line("t " + Since(nowMs_));
}

bool RecordingHost::KeyWaiting() {
  if (script_ == nullptr) return !visible_.empty();
  EndPlace end{endPlace_, 'p'};
  const bool waiting = inner_.KeyWaiting();  // ends the run once the script is used up
  end.done = true;
  return waiting;
}

// The headless host makes a key arrive a wait after the last byte was read;
// that moment is when a replay must show it.
uint8_t RecordingHost::TapKeyByte() {
  uint8_t byte = 0;
  try {
    byte = inner_.ReadKeyByte();
  } catch (...) {
    endPlace_ = 'k';
    nowMs_ = inner_.ElapsedMs();
    throw;
  }
  // The browser's page takes real keys once its script is used up: they
  // came when they were read.
  const bool scripted = scriptKey_ < script_->keys.size();
  const int64_t arrivedMs = scripted ? lastTakenMs_ + script_->keys[scriptKey_].waitMs : inner_.ElapsedMs();
  const size_t bytes = scripted ? script_->keys[scriptKey_].bytes.size() : (tapLine_.empty() && byte == 0 ? 2 : 1);
  if (tapLine_.empty()) tapLine_ = "k " + Since(arrivedMs);
  tapLine_ += ' ';
  tapLine_ += std::to_string(byte);
  nowMs_ = lastTakenMs_ = inner_.ElapsedMs();
  if (!scripted && bytes == 2) return byte;  // the scan code follows
  if (!scripted || std::count(tapLine_.begin(), tapLine_.end(), ' ') == static_cast<long>(bytes) + 1) {
    writer_.Line(tapLine_);
    tapLine_.clear();
    if (scripted) ++scriptKey_;
  }
  return byte;
}

uint8_t RecordingHost::ReadKeyByte() {
  if (script_ != nullptr) return TapKeyByte();
  if (visible_.empty()) {
    uint8_t first = 0;
    try {
      first = inner_.ReadKeyByte();
    } catch (...) {
      endPlace_ = 'k';
      nowMs_ = std::max(nowMs_, InnerNow());
      throw;
    }
    // Strictly later than the last wait, so that no two waits share a moment.
    nowMs_ = std::max(nowMs_ + 1, InnerNow());
    Take(first);
    Pace();
    TakeInnerKeys();
  }
  const uint8_t byte = visible_.front();
  visible_.pop_front();
  return byte;
}

void RecordingHost::DelayMs(int ms) {
  if (script_ != nullptr) {
    inner_.DelayMs(ms);
    nowMs_ = inner_.ElapsedMs();
    return;
  }
  EndPlace end{endPlace_, 'd'};
  nowMs_ += ms;
  inner_.DelayMs(ms);
  AfterWait(false);
  end.done = true;
}

void RecordingHost::Idle() {
  if (script_ != nullptr) {
    inner_.Idle();
    nowMs_ = inner_.ElapsedMs();
    return;
  }
  EndPlace end{endPlace_, 'd'};
  nowMs_ += 1;
  inner_.Idle();
  AfterWait(true);
  end.done = true;
}

// The virtual clock moves as far as the real one slept, to untilMs at most:
// a key that woke it early is noted at that moment, where a replay stops.
void RecordingHost::IdleUntil(int64_t untilMs) {
  if (script_ != nullptr) {
    inner_.IdleUntil(untilMs);
    nowMs_ = inner_.ElapsedMs();
    return;
  }
  EndPlace end{endPlace_, 'd'};
  const int64_t fromMs = InnerNow();
  if (inner_.KeyWaiting()) {
    nowMs_ += 1;
  } else {
    inner_.IdleUntil(inner_.ElapsedMs() + (untilMs - nowMs_));
    nowMs_ = std::clamp(nowMs_ + (InnerNow() - fromMs), nowMs_ + 1, std::max(untilMs, nowMs_ + 1));
  }
  AfterWait(false);
  end.done = true;
}

void RecordingHost::Speaker(int frequencyHz) {
  tones_.push_back(host::ToneEvent{nowMs_, frequencyHz});
  inner_.Speaker(frequencyHz);
}

void RecordingHost::Bell() {
  tones_.push_back(host::ToneEvent{nowMs_, -1});
  inner_.Bell();
}

void RecordingHost::Finish(int status) {
  writer_.Line("e " + std::to_string(nowMs_) + " " + std::to_string(status & 255) + " " + endPlace_);
}

}  // namespace journal
