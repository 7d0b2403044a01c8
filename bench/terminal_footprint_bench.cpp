// What a terminal run costs the machine: weeg at its main menu in a
// pseudo-terminal, its resident memory and the shared objects it has
// mapped (SDL and its display and sound libraries must not be among them),
// and the wall time of a whole headless process from start to the main
// menu and out. Run from build/bench/ after `make bench`:
//   ./terminal_footprint_bench
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Runs two independent checks on the program at WEEG_BINARY and joins them into one exit status.
// The first forks it onto a pseudo-terminal, steers it by waiting for text in its output, reads
// its figures from /proc while it waits in the menu, and then sends 9 to end it. The second spawns
// it many times without a terminal and judges the median time. Both run even when the first fails,
// so one start of the bench reports on both.
extern char** environ;

namespace {

constexpr long MaxResidentKb = 6 * 1024;
constexpr size_t MaxSharedObjects = 12;
constexpr double MaxHeadlessMs = 5.0;

int64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Reads the pty until text appears (or the time is up).
bool ReadUntil(int fd, const std::string& text, int timeoutMs, std::string& seen) {
  const int64_t end = NowNs() + timeoutMs * 1000000LL;
  // The whole of seen is searched, so text split over two reads is still found. The caller passes
  // the same string to each wait, so a word that came by earlier matches at once: pick one that is
  // new to the awaited screen.
  while (seen.find(text) == std::string::npos) {
    const int64_t left = (end - NowNs()) / 1000000;
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // A poll that times out or is interrupted goes round again; the deadline above decides when to
    // give up.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

long StatusKb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    // The colon makes the field name match whole. atol skips the blanks after it and stops at the
    // unit: "VmRSS:   5120 kB" gives 5120.
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

std::set<std::string> SharedObjects(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  // A library has several mappings, one line each; the set counts its path once.
  std::set<std::string> objects;
  for (std::string line; std::getline(in, line);) {
    const size_t slash = line.find('/');
    // Anonymous memory and entries such as [heap] have no path.
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    if (path.find(".so") != std::string::npos) objects.insert(path);
  }
  return objects;
}

bool TerminalAtMainMenu() {
  int master = -1;
  winsize size{};
  size.ws_col = 100;
  size.ws_row = 30;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return false;
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    execl(WEEG_BINARY, WEEG_BINARY, "--terminal", static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit leaves the stdio buffers copied from the parent
    // unflushed, so nothing is printed twice.
    _exit(127);
  }
  std::string seen;
  bool ok = ReadUntil(master, "druk op [Enter]", 10000, seen);
  if (ok) ok = write(master, "\r", 1) == 1 && ReadUntil(master, "Welkom", 10000, seen);
  // The frame writer sends only what changed: look for a word, not a line.
  if (ok) ok = write(master, "\r", 1) == 1 && ReadUntil(master, "mogelijkheid", 10000, seen);
  if (!ok) {
    std::printf("FAIL: weeg did not reach its main menu in the terminal (%zu bytes seen)\n", seen.size());
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
  }
  // With no descriptors, poll is a plain sleep of 300 ms.
  poll(nullptr, 0, 300);  // let it settle into its key wait
  // /proc must be read before the 9 below, while the process still sits in its menu.
  const long rss = StatusKb(pid, "VmRSS");
  const long anon = StatusKb(pid, "RssAnon");
  const long file = StatusKb(pid, "RssFile");
  const std::set<std::string> objects = SharedObjects(pid);
  std::printf("terminal at the main menu: resident %ld kB (anonymous %ld kB, files %ld kB), limit %ld kB\n", rss, anon,
              file, MaxResidentKb);
  std::printf("shared objects mapped: %zu (limit %zu)\n", objects.size(), MaxSharedObjects);
  bool display = false;
  for (const std::string& o : objects) {
    std::printf("  %s\n", o.c_str());
    for (const char* lib : {"SDL", "X11", "xcb", "wayland", "dbus", "pulse", "asound"}) {
      if (o.find(lib) != std::string::npos) display = true;
    }
  }
  if (write(master, "9", 1) != 1) ok = false;
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  ok = ok && rss <= MaxResidentKb && objects.size() <= MaxSharedObjects && !display;
  if (display) std::printf("FAIL: a display or sound library is mapped\n");
  return ok;
}

bool HeadlessWallTime() {
  constexpr int Runs = 200;
  std::vector<double> ms;
  const char* argv[] = {WEEG_BINARY, "--headless", "--keys", "{Enter}{Enter}9", nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  // Only standard output is silenced; error messages still reach the bench's own.
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  for (int i = 0; i < Runs; ++i) {
    const int64_t start = NowNs();
    pid_t pid = 0;
    if (posix_spawn(&pid, WEEG_BINARY, &quiet, nullptr, const_cast<char**>(argv), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // The clock starts before the spawn and stops after the wait, so process creation, loading and
    // exit all count.
    ms.push_back((NowNs() - start) / 1e6);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::printf("FAIL: headless run ended with status %d\n", status);
      return false;
    }
  }
  posix_spawn_file_actions_destroy(&quiet);
  std::sort(ms.begin(), ms.end());
  // Of 200 sorted runs this is index 100; the 90th percentile below is index 180. A few slow runs
  // hardly move the median.
  const double median = ms[ms.size() / 2];
  std::printf(
      "headless start to main menu and exit, whole process, %d runs: median %.2f ms, "
      "fastest %.2f ms, 90th percentile %.2f ms (limit %.1f ms)\n",
      Runs, median, ms.front(), ms[ms.size() * 9 / 10], MaxHeadlessMs);
  return median <= MaxHeadlessMs;
}

}  // namespace

int main() {
  const bool terminal = TerminalAtMainMenu();
  const bool headless = HeadlessWallTime();
  std::printf("%s\n", terminal && headless ? "PASS" : "FAIL");
  return terminal && headless ? 0 : 1;
}
