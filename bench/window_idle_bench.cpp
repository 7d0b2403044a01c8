// What the window costs while the pupil reads the main menu: weeg --window
// on Xvfb, ten seconds at the menu, its CPU time (all threads) and how
// often it woke. Run from build/bench/ after `make bench`:
//   ./window_idle_bench          (the main menu, which waits for a key)
//   ./window_idle_bench 1        (keys typed first: here the submenu, which polls)
#include <cstdio>
#include <string>

#include "bench/idle_limits.h"
#include "bench/window_xvfb.h"

using namespace window_bench;

namespace {

constexpr int SecondsAtMenu = 10;

}  // namespace

int main(int argc, char** argv) {
  WindowRun run;
  const WindowRun::Started started = run.Start();
  if (started != WindowRun::Started::Yes) return started == WindowRun::Started::Skip ? 0 : 1;
  Xdotool& keys = run.keys;
  FrameLog& log = run.log;
  Process& weeg = run.weeg;
  const std::string& id = run.id;
  keys.Send("key --window " + id + " Return");
  SleepMs(500);
  keys.Send("key --window " + id + " Return");
  for (int i = 1; i < argc; ++i) {
    SleepMs(500);
    keys.Send("key --window " + id + " " + argv[i]);
  }
  SleepMs(1500);  // the menu is drawn
  log.ReadNew();
  const int64_t cpu0 = idle_limits::CpuNs(weeg.pid), wall0 = NowUs();
  const long switches0 = idle_limits::Switches(weeg.pid);
  SleepMs(SecondsAtMenu * 1000);
  const int64_t cpu1 = idle_limits::CpuNs(weeg.pid), wall1 = NowUs();
  const long switches1 = idle_limits::Switches(weeg.pid);
  const size_t frames = log.ReadNew().size();
  weeg.Stop();
  const double percent = 100.0 * (cpu1 - cpu0) / ((wall1 - wall0) * 1000.0);
  std::printf("window at the %s for %d s: %.2f ms of CPU, %zu frames presented\n",
              argc > 1 ? "screen after the keys" : "main menu", SecondsAtMenu, (cpu1 - cpu0) / 1e6, frames);
  return idle_limits::Judge(argc > 1 ? "window after the keys" : "window at the main menu", switches1 - switches0,
                            percent)
             ? 0
             : 1;
}
