// Key press to changed frame in the window: weeg --window on Xvfb at its
// main menu, xdotool presses 1 (a submenu) and Esc (back) in turn, and the
// window's frame log tells when the changed frame was presented. Run from
// build/bench/ after `make bench`:   ./window_latency_bench
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/window_xvfb.h"

using namespace window_bench;

namespace {

constexpr double MaxMedianMs = 8.0;
// Keep this even: the last press is then Esc, which leads back to the main menu where the closing
// 9 is sent.
constexpr int Presses = 40;

// Waits until the window has presented nothing for quietMs (at most 10 s).
bool WaitQuiet(FrameLog& log, int quietMs) {
  // Starting from now means that even a silent log is watched for the full quietMs. Each new frame
  // moves the mark to the moment it was read.
  int64_t last = NowUs();
  for (const int64_t end = NowUs() + 10000000; NowUs() < end;) {
    for (const auto& line : log.ReadNew()) {
      if (line.first == "present") last = NowUs();
    }
    if (NowUs() - last >= quietMs * 1000LL) return true;
    SleepMs(5);
  }
  return false;
}

// Sorts its own copy, so the caller's order stays. An even count takes the upper middle: index 20
// of 40.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main() {
  WindowRun run;
  const WindowRun::Started started = run.Start();
  if (started != WindowRun::Started::Yes) return started == WindowRun::Started::Skip ? 0 : 1;
  Xdotool& keys = run.keys;
  FrameLog& log = run.log;
  Process& weeg = run.weeg;
  const std::string& id = run.id;
  keys.Send("key --window " + id + " Return");
  WaitQuiet(log, 300);
  keys.Send("key --window " + id + " Return");
  WaitQuiet(log, 500);

  std::vector<double> pressToFrame, eventToFrame;
  for (int i = 0; i < Presses; ++i) {
    const int64_t sent = NowUs();
    keys.Send(std::string("key --window ") + id + (i % 2 == 0 ? " 1" : " Escape"));
    int64_t keyAt = 0, frameAt = 0;
    for (const int64_t end = sent + 2000000; frameAt == 0 && NowUs() < end;) {
      for (const auto& [what, us] : log.ReadNew()) {
        if (what == "key" && keyAt == 0) keyAt = us;
        if (what == "present" && keyAt != 0 && frameAt == 0) frameAt = us;
      }
      if (frameAt == 0) SleepMs(1);
    }
    if (frameAt == 0) {
      std::printf("FAIL: press %d brought no new frame\n", i + 1);
      return 1;
    }
    pressToFrame.push_back((frameAt - sent) / 1000.0);
    eventToFrame.push_back((frameAt - keyAt) / 1000.0);
    WaitQuiet(log, 300);
  }
  keys.Send("key --window " + id + " 9");
  int status = 0;
  for (int i = 0; i < 300 && waitpid(weeg.pid, &status, WNOHANG) == 0; ++i) SleepMs(10);
  weeg.pid = -1;
  const double median = Median(pressToFrame);
  std::vector<double> sorted = pressToFrame;
  std::sort(sorted.begin(), sorted.end());
  std::printf(
      "key press (xdotool) to changed frame presented, %d presses of 1 and Esc at the main menu:\n"
      "  median %.2f ms, fastest %.2f ms, slowest %.2f ms (limit: median %.1f ms)\n"
      "  of which key event received to frame presented: median %.2f ms\n",
      Presses, median, sorted.front(), sorted.back(), MaxMedianMs, Median(eventToFrame));
  std::printf("%s\n", median <= MaxMedianMs ? "PASS" : "FAIL");
  return median <= MaxMedianMs ? 0 : 1;
}
