#include "apps/web_watch.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/host/journal/live_journal.h"
#include "platform/host/journal/replay_host.h"
#include "platform/host/web/web_host.h"
#include "platform/machine.h"

namespace host {
namespace {

constexpr int PaceStepMs = 50;
// The replay may run this far ahead of the clock it is shown on: a program
// that idles a millisecond at a time then sleeps in steps a browser keeps
// (its timers wait at least 4 ms once nested).
constexpr double AheadMs = 20;

journal::LiveJournal lines;
std::string pending;  // lines from the page, not yet taken
bool noMore = false;  // the page has said the session's stream ended
bool paused = false;
double speed = 1;
int64_t seekMs = -1;  // a moment the page asked for
int64_t shownMs = 0;  // the session's moment the screen shows
std::string problem;

// Thrown to start the replay again, to reach a moment before the present.
struct Again {
  int64_t toMs;
};

int64_t LastLineMs() { return journal::LastLineMs(lines.Current()); }

bool TakePending() {
  if (pending.empty()) return false;
  std::string error;
  const bool ok = lines.Add(pending, &error);
  pending.clear();
  if (!ok) {
    problem = error;
    noMore = true;
  }
  return ok;
}

// Between the program and the replay: paces the replay's virtual time on
// the page's clock and shows its screen, except while it runs ahead to a
// moment asked for.
class Player : public Host {
 public:
  Player(Host& web, journal::ReplayHost& replay, int64_t fastToMs, bool live)
      : web_(web), replay_(replay), fastToMs_(fastToMs), live_(live), wasPaused_(paused), wasSpeed_(speed) {
    Rebase(fastToMs);
  }

  void Present(const uint8_t* video, const CursorState& cursor) override {
    video_ = video;
    cursor_ = cursor;
    replay_.Present(video, cursor);
    if (!Fast()) web_.Present(video, cursor);
  }
  uint8_t ReadKeyByte() override {
    const uint8_t b = replay_.ReadKeyByte();
    Pace();
    return b;
  }
  bool KeyWaiting() override { return replay_.KeyWaiting(); }
  int64_t ElapsedMs() override { return replay_.ElapsedMs(); }
  int64_t StartTimeOfDayMs() override { return replay_.StartTimeOfDayMs(); }
  void DelayMs(int ms) override {
    replay_.DelayMs(ms);
    Pace();
  }
  void Idle() override {
    replay_.Idle();
    Pace();
  }
  void IdleUntil(int64_t untilMs) override {
    replay_.IdleUntil(untilMs);
    Pace();
  }
  void Speaker(int frequencyHz) override {
    replay_.Speaker(frequencyHz);
    toneHz_ = frequencyHz;
    if (!Fast() && !paused) web_.Speaker(frequencyHz);
  }
  void Bell() override {
    replay_.Bell();
    if (!Fast() && !paused) web_.Bell();
  }

  // Live: lines come while the replay waits; then it keeps up with the
  // pupil: what lies before the newest line is not waited for again.
  bool AwaitLines() {
    for (;;) {
      if (TakePending()) {
        if (live_) Rebase(std::max(Shown(), static_cast<double>(LastLineMs())));
        return true;
      }
      if (noMore) return false;
      web_.DelayMs(PaceStepMs);
      Asked();
    }
  }

 private:
  bool Fast() const { return replay_.NowMs() < fastToMs_; }
  // The moment shown now, had the page been paused or at a speed since the last rebase.
  double ShownAt(bool isPaused, double atSpeed) const {
    return isPaused ? baseMs_ : baseMs_ + (static_cast<double>(web_.ElapsedMs()) - realBaseMs_) * atSpeed;
  }
  double Shown() const { return ShownAt(paused, speed); }
  void Rebase(double atMs) {
    baseMs_ = atMs;
    realBaseMs_ = static_cast<double>(web_.ElapsedMs());
  }
  // What the page asked since: another moment, a pause, a speed.
  void Asked() {
    if (paused != wasPaused_ || speed != wasSpeed_) {
      Rebase(std::min(ShownAt(wasPaused_, wasSpeed_), static_cast<double>(replay_.NowMs())));
      web_.Speaker(paused ? 0 : toneHz_);
      wasPaused_ = paused;
      wasSpeed_ = speed;
    }
    if (seekMs >= 0) {
      const int64_t to = seekMs;
      seekMs = -1;
      if (to < replay_.NowMs()) throw Again{to};
      fastToMs_ = to;
      catchUp_ = true;
      Rebase(static_cast<double>(to));
    }
  }
  void Pace() {
    for (;;) {
      Asked();
      // Lines are waiting: the pupil is further already; catch up at once.
      if (live_ && !pending.empty()) return;
      const int64_t now = replay_.NowMs();
      if (now < fastToMs_) return;
      if (catchUp_) {
        // The moment asked for is reached: its screen, at once.
        catchUp_ = false;
        if (video_ != nullptr) web_.Present(video_, cursor_);
      }
      if (Fast()) return;
      const double shown = Shown();
      if (shown + AheadMs >= now) {
        shownMs = now;
        return;
      }
      shownMs = static_cast<int64_t>(shown);
      const double leftMs = paused ? PaceStepMs : (now - shown) / speed + 1;
      web_.DelayMs(static_cast<int>(std::min<double>(leftMs, PaceStepMs)));
    }
  }

  Host& web_;
  journal::ReplayHost& replay_;
  int64_t fastToMs_;
  bool live_;
  bool catchUp_ = true;
  double baseMs_ = 0, realBaseMs_ = 0;
  // What the page had asked when the player started: a page paused from the
  // start stays at its first moment however long the program takes to get
  // to its first wait.
  bool wasPaused_;
  double wasSpeed_;
  int toneHz_ = 0;
  const uint8_t* video_ = nullptr;
  CursorState cursor_;
};

}  // namespace

int Watch(Host& web, int (*program)(), bool live) {
  // The first lines: the session so far.
  while (!lines.HasStart()) {
    if (!TakePending() && noMore) return 1;
    web.DelayMs(PaceStepMs);
  }
  int64_t fastTo = live ? LastLineMs() : 0;
  int status = 0;
  for (;;) {
    try {
      journal::ReplayHost replay(lines.Current());
      Player player(web, replay, fastTo, live);
      if (live) replay.awaitLines = [&player] { return player.AwaitLines(); };
      status = RunMachine(player, program);
      if (replay.Overran()) {
        fastTo = LastLineMs();
        continue;
      }
      shownMs = replay.NowMs();
    } catch (const Again& again) {
      fastTo = again.toMs;
      continue;
    }
    // The end of the session: another moment may be asked for.
    EM_ASM(
        {
          if (Module.weegWatch) Module.weegWatch.ended($0);
        },
        status);
    while (seekMs < 0) web.DelayMs(100);
    fastTo = seekMs;
    seekMs = -1;
  }
}

int WatchInBrowser(int (*program)(), bool live) {
  return RunInBrowser(program, [program, live](Host& web, std::string*) { return Watch(web, program, live); });
}

}  // namespace host

extern "C" {

// The page's lines (whole lines, each with its '\n'); end: no more will come.
EMSCRIPTEN_KEEPALIVE void WebWatchLines(const char* text, int end) {
  host::pending += text;
  if (end != 0) host::noMore = true;
}

EMSCRIPTEN_KEEPALIVE void WebWatchControl(int pause, double speed, double seekMs) {
  host::paused = pause != 0;
  host::speed = std::clamp(speed, 0.25, 16.0);
  if (seekMs >= 0) host::seekMs = static_cast<int64_t>(seekMs);
}

// The session's moment on the screen (ms since its start).
EMSCRIPTEN_KEEPALIVE double WebWatchPosition() { return static_cast<double>(host::shownMs); }

EMSCRIPTEN_KEEPALIVE const char* WebWatchProblem() { return host::problem.c_str(); }
}
