// The headless host: virtual time, a scripted keyboard, a log of what the
// speaker did, and the final screen. Replays are exact and take no real time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/key_script.h"

namespace host {

struct ToneEvent {
  int64_t ms;
  int frequencyHz;  // 0: stop; -1: the console bell
};

class HeadlessHost : public Host {
 public:
  // programName opens the message of a script that ran out.
  HeadlessHost(KeyScript script, int64_t startTimeOfDayMs, std::string programName = "weeg");

  void Present(const uint8_t* video, const CursorState& cursor) override;
  uint8_t ReadKeyByte() override;
  bool KeyWaiting() override;
  int64_t ElapsedMs() override { return nowMs_; }
  int64_t StartTimeOfDayMs() override { return startTimeOfDayMs_; }
  void DelayMs(int ms) override { nowMs_ += ms; }
  void Idle() override;
  void IdleUntil(int64_t untilMs) override;
  void Speaker(int frequencyHz) override;
  void Bell() override;

  // Keep the screen as it stood ms after the last key was taken (the one
  // shown during a wait that reads no key, e.g. an animation or a pause).
  void SnapshotAfterLastKey(int64_t ms) { snapshotAfterMs_ = ms; }
  bool HasSnapshot() const { return hasSnapshot_; }
  const uint8_t* Snapshot() const { return snapshot_; }
  const CursorState& SnapshotCursor() const { return snapshotCursor_; }

  const std::vector<ToneEvent>& Tones() const { return tones_; }
  const CursorState& Cursor() const { return cursor_; }
  int64_t NowMs() const { return nowMs_; }
  // Keys not yet taken by the program.
  size_t KeysLeft() const;

 private:
  int64_t NextArrivalMs() const;
  [[noreturn]] void ScriptRanOut();

  KeyScript script_;
  std::string programName_;
  size_t nextKey_ = 0;
  size_t nextByte_ = 0;
  int64_t lastTakenMs_ = 0;
  int64_t nowMs_ = 0;
  int64_t startTimeOfDayMs_;
  CursorState cursor_;
  std::vector<ToneEvent> tones_;
  int64_t snapshotAfterMs_ = -1;
  bool hasSnapshot_ = false;
  uint8_t snapshot_[4000] = {};
  CursorState snapshotCursor_;
};

// "HH:MM:SS.hh" (seconds and hundredths optional) to ms after midnight.
bool ParseClock(const std::string& text, int64_t* ms);

// The screen file: 25 rows of glyphs, a blank line, 25 rows of attributes
// in hex, and the cursor line.
std::string ScreenDump(const uint8_t* video, const CursorState& cursor);
std::string ToneLog(const std::vector<ToneEvent>& tones);

}  // namespace host
