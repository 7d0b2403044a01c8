// What a real host provides to the machine: show video memory, deliver key
// bytes, tell the time, wait, drive the speaker. The terminal, the headless
// replayer and later a window implement it; the program never sees it.
#pragma once
#include <bitset>
#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace host {

constexpr int64_t MsPerDay = 24LL * 60 * 60 * 1000;

struct CursorState {
  int column = 1;  // absolute, 1-based
  int row = 1;
  bool visible = true;
  uint8_t startLine = 6;
  uint8_t endLine = 7;
};

// Thrown through the program to end it: the program's own exit, or a host
// that can go no further (a key script used up, a terminal hang-up).
struct ProgramExit {
  int status = 0;
  std::string message;  // shown on stderr once the screen is given back
};

class Host {
 public:
  virtual ~Host() = default;

  // Video memory is 4000 bytes, character then attribute, row after row.
  // Called whenever the program is about to wait; show what changed.
  virtual void Present(const uint8_t* video, const CursorState& cursor) = 0;

  // Waits for the next key byte (an extended key is 0, then its scan code).
  virtual uint8_t ReadKeyByte() = 0;
  virtual bool KeyWaiting() = 0;

  // Milliseconds since the start of the run, never going back.
  virtual int64_t ElapsedMs() = 0;
  // Time of day at ElapsedMs() == 0, in ms after midnight.
  virtual int64_t StartTimeOfDayMs() = 0;

  // Waits ms milliseconds; a run of delays keeps its rhythm.
  virtual void DelayMs(int ms) = 0;
  // The program found nothing new while polling: sleep until the next
  // millisecond or the next key, whichever comes first.
  virtual void Idle() = 0;
  // The same, when the program polled the clock: nothing it can see
  // changes before ElapsedMs() reaches untilMs, so sleep until then or the
  // next key, whichever comes first.
  virtual void IdleUntil(int64_t untilMs) {
    (void)untilMs;
    Idle();
  }

  // Speaker frequency, 0 for silence; only changes are reported.
  virtual void Speaker(int frequencyHz) = 0;
  // The console bell (character 7 written to the console).
  virtual void Bell() = 0;

  // The keys the coming waits take (OfferKeys); only a host that shows
  // keys to touch needs them.
  virtual void OfferKeys(const std::bitset<256>& codes, KeyTyping typing) {
    (void)codes;
    (void)typing;
  }
  // Whether the program goes on by itself now (the falling game): only a
  // recording host needs it.
  virtual void GoesOnByItself(bool goesOn) { (void)goesOn; }
};

}  // namespace host
