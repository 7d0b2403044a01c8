// For the window benchmarks: a virtual X server on a free display, weeg in
// a window on it, and one xdotool process that takes commands line by line
// (so a key goes out the moment it is written, without xdotool's start-up).
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace window_bench {

inline int64_t NowUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

inline void SleepMs(int ms) { poll(nullptr, 0, ms); }

struct Process {
  pid_t pid = -1;
  void Stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i) SleepMs(10);
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    pid = -1;
  }
  ~Process() { Stop(); }
};

// Starts Xvfb; its display (":N") or empty.
inline std::string StartXvfb(Process& server) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  server.pid = fork();
  if (server.pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 5000) > 0) {
    char c = 0;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  return number.empty() ? std::string() : ":" + number;
}

// Starts weeg --window on the display, logging its frames to logPath.
inline bool StartWindow(Process& weeg, const std::string& display, const std::string& logPath) {
  weeg.pid = fork();
  if (weeg.pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("WEEG_WINDOW_FRAME_LOG", logPath.c_str(), 1);
    if (std::freopen("/dev/null", "r", stdin) == nullptr) _exit(126);
    execl(WEEG_BINARY, WEEG_BINARY, "--window", static_cast<char*>(nullptr));
    _exit(127);
  }
  return weeg.pid > 0;
}

// xdotool reading commands from a pipe.
struct Xdotool {
  Process process;
  int in = -1;
  bool Start(const std::string& display) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    process.pid = fork();
    if (process.pid == 0) {
      dup2(fds[0], 0);
      close(fds[0]);
      close(fds[1]);
      setenv("DISPLAY", display.c_str(), 1);
      if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(126);  // a key after the window closed
      execlp("xdotool", "xdotool", "-", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[0]);
    in = fds[1];
    return process.pid > 0;
  }
  bool Send(const std::string& command) {
    const std::string line = command + "\n";
    return write(in, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }
  ~Xdotool() {
    if (in >= 0) close(in);
    process.Stop();
  }
};

// The window's id, asked with a fresh xdotool (at most 5 s).
inline std::string FindWindow(const std::string& display, const std::string& title) {
  const std::string command =
      "DISPLAY=" + display + " timeout 5 xdotool search --sync --name '^" + title + "$' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  char line[64] = {};
  const bool got = fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  std::string id = got ? line : "";
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
  return id;
}

// The frame log's lines ("present US" / "key US") from offset on.
struct FrameLog {
  std::string path;
  long offset = 0;
  std::vector<std::pair<std::string, int64_t>> ReadNew() {
    std::vector<std::pair<std::string, int64_t>> lines;
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return lines;
    std::fseek(f, offset, SEEK_SET);
    char what[16];
    long long us = 0;
    for (;;) {
      const long before = std::ftell(f);
      if (std::fscanf(f, "%15s %lld\n", what, &us) != 2) {
        offset = before;
        break;
      }
      lines.push_back({what, us});
      offset = std::ftell(f);
    }
    std::fclose(f);
    return lines;
  }
};

}  // namespace window_bench
