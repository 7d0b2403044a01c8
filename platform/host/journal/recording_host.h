// A host between the program and a real one that makes the session
// replayable: the program's clock is virtual and moves only while it waits
// (a delay by its length, an idle poll by 1 ms, a key wait to the key's
// moment), paced so that real time is never behind it; keys become visible
// only at those waits, so a poll between two waits answers the same live and
// in replay. When real time runs ahead (a held-up machine), the clock jumps
// and the jump is journaled. The score list's answers are journaled too.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/host/headless.h"
#include "platform/host/host.h"
#include "platform/host/journal/journal.h"

namespace journal {

// Real time this far ahead of the virtual clock makes it jump: below the
// game's "held up" margin of 100 ms, so that rule still works live.
constexpr int64_t JumpAfterMs = 50;
// After this long without a key or jump the program's clock is held until
// the next key, as the page holds it while hidden, so that no line of the
// journal comes more than a day after the one before (a wait that began
// just before this goes on to its end: well within the day).
constexpr int64_t HoldAfterMs = MaxGapMs - 10 * 60 * 1000;
// How often a program that goes on by itself is told on in the journal.
constexpr int64_t TimePassedEveryMs = 1000;

class RecordingHost : public host::Host {
 public:
  // Writes the header at once; the interception of the score list lasts as
  // long as the host.
  // script: given when the inner host is the headless one playing it. Its
  // clock is virtual already, so the host only taps it: each key is noted
  // with the moment the script makes it arrive.
  // pupilId: the class server's, for a session it is sent to.
  RecordingHost(host::Host& inner, Writer& writer, std::string_view program, std::string_view date,
                std::string_view pupil, std::string_view pupilId = {}, const host::KeyScript* script = nullptr);
  ~RecordingHost() override;

  void Present(const uint8_t* video, const host::CursorState& cursor) override;
  uint8_t ReadKeyByte() override;
  bool KeyWaiting() override;
  int64_t ElapsedMs() override { return nowMs_; }
  int64_t StartTimeOfDayMs() override { return startTimeOfDayMs_; }
  void DelayMs(int ms) override;
  void Idle() override;
  void IdleUntil(int64_t untilMs) override;
  void Speaker(int frequencyHz) override;
  void Bell() override;
  void OfferKeys(const std::bitset<256>& codes, KeyTyping typing) override { inner_.OfferKeys(codes, typing); }
  void GoesOnByItself(bool goesOn) override {
    goesOn_ = goesOn;
    inner_.GoesOnByItself(goesOn);
  }

  // The end line, after the program has ended with this status.
  void Finish(int status);

  // What the session showed and played, in its virtual time.
  // The machine's own video memory: it outlives the run, until the next.
  const uint8_t* Video() const { return video_; }
  const host::CursorState& Cursor() const { return cursor_; }
  const std::vector<host::ToneEvent>& Tones() const { return tones_; }
  int64_t NowMs() const { return nowMs_; }

  // For the score-list interception.
  void Note(const std::string& line);

 private:
  void AfterWait(bool waitingForKey);  // pace, jump, take the keys that came, tell the time
  void TakeInnerKeys();
  void Take(uint8_t first);
  void Pace();
  int64_t InnerNow();  // the inner host's clock less the time held
  void HoldUntilKey();
  void NoteHold();
  std::string Since(int64_t ms);  // ms after the last key or jump, which it now is

  uint8_t TapKeyByte();

  host::Host& inner_;
  const host::KeyScript* script_;
  size_t scriptKey_ = 0;     // tapping: the key being read
  int64_t lastTakenMs_ = 0;  // tapping: when the last byte was read
  std::string tapLine_;
  Writer& writer_;
  int64_t startTimeOfDayMs_;
  int64_t nowMs_ = 0;
  int64_t lastTimedMs_ = 0;
  int64_t lastKeyMs_ = 0;
  bool goesOn_ = false;  // the program goes on by itself: time lines
  int64_t heldMs_ = 0;   // the inner host's time the program did not see
  int64_t holdNotedAtMs_ = -1;
  std::deque<uint8_t> visible_;
  char endPlace_ = 'x';
  const uint8_t* video_ = nullptr;
  host::CursorState cursor_;
  std::vector<host::ToneEvent> tones_;
};

}  // namespace journal
