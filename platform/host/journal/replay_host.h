// Replays a journal: the same virtual clock and the same moments at which
// keys become visible as in the recorded session, the score list answered
// from the journal (and never written). Alone it runs in virtual time, like
// the headless host; over a real host it plays at the session's own speed,
// with Space to pause, + and - to change the speed, F to run on to the next
// wrong step and pause there, and Esc to end; a line that hides nothing of
// the program's shows the speed and the position.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/headless.h"
#include "platform/host/host.h"
#include "platform/host/journal/journal.h"

struct LearningEvent;

namespace journal {

// The moment of a journal's last key or jump (0 if it has none).
int64_t LastLineMs(const Journal& journal);

class ReplayHost : public host::Host {
 public:
  // live: the host to show the replay on, or nullptr for virtual time.
  // The journal must outlive the host.
  ReplayHost(const Journal& journal, host::Host* live = nullptr);
  ~ReplayHost() override;

  void Present(const uint8_t* video, const host::CursorState& cursor) override;
  uint8_t ReadKeyByte() override;
  bool KeyWaiting() override;
  int64_t ElapsedMs() override { return nowMs_; }
  int64_t StartTimeOfDayMs() override { return journal_.startTimeOfDayMs; }
  void DelayMs(int ms) override;
  void Idle() override;
  void IdleUntil(int64_t untilMs) override;
  void Speaker(int frequencyHz) override;
  void Bell() override;

  // Called whenever the program reads a key: the screen then shows what the
  // pupil answered to.
  std::function<void()> onKeyRead;

  // A journal still being written (a session live now): called when the
  // replay needs a line the journal does not hold yet. It appends to the
  // journal what has come since, waiting until something has, and returns
  // false once nothing more will come (the replay then ends as with a
  // session broken off). Until the next line the replay goes on through
  // delays, whose outcome only a clock jump could change, but a key poll
  // past the last line's moment waits: the answer depends on the next line.
  std::function<bool()> awaitLines;
  // Set when a jump came in for a wait the replay had already gone past: it
  // no longer follows the session, and must start again from the journal.
  bool Overran() const { return overran_; }

  // The machine's own video memory: it outlives the run, until the next.
  const uint8_t* Video() const { return video_; }
  const host::CursorState& Cursor() const { return cursor_; }
  const std::vector<host::ToneEvent>& Tones() const { return tones_; }
  int64_t NowMs() const { return nowMs_; }
  // Set when the program asked the journal for more than it holds.
  const std::string& Mismatch() const { return mismatch_; }

  // For the score-list answers.
  const Event* NextFileEvent(char type);
  int LockAnswer();  // 0, or the journal's reason why the lock was not had

 private:
  void AfterWait();
  bool AwaitLines();           // more lines for a live journal, if any will come
  int64_t LastLineMs() const;  // the moment of the journal's last key or jump
  bool Following() const;      // a live journal, more lines may come
  bool Exhausted() const;      // every line of the journal taken
  void Reveal();               // keys whose moment has come become visible
  [[noreturn]] void End(char where);
  void Pace();
  void Controls(uint8_t key);
  void PresentLive();
  void Heard(const LearningEvent& e);
  void PauseAtWrongStep();
  std::string ViewerLine() const;

  const Journal& journal_;
  host::Host* live_;
  size_t next_ = 0;           // the next key or jump
  size_t nextFile_ = 0;       // the next score-list answer
  size_t fileEventsEnd_ = 0;  // just past the last score-list answer
  int64_t lastEventMs_ = 0;
  int64_t nowMs_ = 0;
  std::deque<uint8_t> visible_;
  const uint8_t* video_ = nullptr;
  host::CursorState cursor_;
  std::vector<host::ToneEvent> tones_;
  std::string mismatch_;
  bool closed_ = false;  // awaitLines said nothing more will come
  bool overran_ = false;
  int64_t passedMs_ = -1;  // a wait ended here past the journal's lines
  int64_t polledMs_ = -1;  // a poll here was answered from the lines so far
  int64_t readMs_ = -1;    // the last key byte was read at this moment
  // Playing at its own speed: virtual ms shown = base + real elapsed * speed.
  double speed_ = 1.0;
  bool paused_ = false;
  bool seeking_ = false;  // running on to the next wrong step
  bool wrongStepHeard_ = false;
  int64_t shownMs_ = 0;  // the position the viewer's line shows
  int64_t realBaseMs_ = 0;
  double virtualBaseMs_ = 0;
};

}  // namespace journal
