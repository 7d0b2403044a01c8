// What the window costs while the pupil reads the main menu: weeg --window
// on Xvfb, ten seconds at the menu, its CPU time (all threads) and how
// often it woke. Run from build/bench/ after `make bench`:
//   ./window_idle_bench          (the main menu, which waits for a key)
//   ./window_idle_bench 1        (keys typed first: here the submenu, which polls)
#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench/window_xvfb.h"

using namespace window_bench;

namespace {

constexpr double MaxCorePercent = 0.3;
constexpr int SecondsAtMenu = 10;

// Nanoseconds on a CPU, summed over the process's threads.
int64_t CpuNs(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return -1;
  int64_t total = 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
    int64_t ns = 0;
    if (in >> ns) total += ns;
  }
  closedir(dir);
  return total;
}

long Switches(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  long total = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("ctxt_switches:") != std::string::npos) total += std::stol(line.substr(line.find(':') + 1));
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  Process server;
  const std::string display = StartXvfb(server);
  if (display.empty()) {
    std::printf("SKIP: Xvfb did not start\n");
    return 0;
  }
  char dir[] = "/tmp/weeg-window-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  FrameLog log{std::string(dir) + "/frames.log"};
  Process weeg;
  Xdotool keys;
  if (!StartWindow(weeg, display, log.path) || !keys.Start(display)) return 1;
  const std::string id = FindWindow(display, "WEEG");
  if (id.empty()) {
    std::printf("FAIL: no window\n");
    return 1;
  }
  keys.Send("key --window " + id + " Return");
  SleepMs(500);
  keys.Send("key --window " + id + " Return");
  for (int i = 1; i < argc; ++i) {
    SleepMs(500);
    keys.Send("key --window " + id + " " + argv[i]);
  }
  SleepMs(1500);  // the menu is drawn
  log.ReadNew();
  const int64_t cpu0 = CpuNs(weeg.pid), wall0 = NowUs();
  const long switches0 = Switches(weeg.pid);
  SleepMs(SecondsAtMenu * 1000);
  const int64_t cpu1 = CpuNs(weeg.pid), wall1 = NowUs();
  const long switches1 = Switches(weeg.pid);
  const size_t frames = log.ReadNew().size();
  weeg.Stop();
  std::remove(log.path.c_str());
  rmdir(dir);
  const double percent = 100.0 * (cpu1 - cpu0) / ((wall1 - wall0) * 1000.0);
  std::printf("window at the %s for %d s: %.3f%% of one core (%.2f ms of CPU), %ld wake-ups, "
              "%zu frames presented (limit %.1f%%)\n",
              argc > 1 ? "screen after the keys" : "main menu", SecondsAtMenu, percent, (cpu1 - cpu0) / 1e6, switches1 - switches0, frames, MaxCorePercent);
  std::printf("%s\n", percent <= MaxCorePercent ? "PASS" : "FAIL");
  return percent <= MaxCorePercent ? 0 : 1;
}
