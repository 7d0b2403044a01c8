// Drives a program through a pseudo-terminal: bytes in, bytes out, and a
// small screen model that follows the cursor moves and text of the output.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace pty_test {

// Every wait is for a state (a text shown, an exit, the program idle); this
// limit only stops one that never comes. It is generous: a sanitized build
// on a machine whose every core is busy may take many seconds to start.
constexpr int StateLimitMs = 60000;

inline int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

// What the terminal shows: rows of code points, following CUP, ED, CR/LF
// and text (no wrap, as the host turns auto-margins off).
struct ScreenModel {
  int columns, rows;
  std::vector<std::u32string> cells;
  int column = 0, row = 0;
  std::string pending;  // an incomplete sequence or character
  bool latin1 = false;  // the bytes are ISO-8859-1, not UTF-8

  ScreenModel(int c, int r) : columns(c), rows(r), cells(r, std::u32string(c, U' ')) {}

  void Clear() {
    for (auto& line : cells) line.assign(columns, U' ');
  }

  void Feed(const std::string& bytes) {
    pending += bytes;
    size_t i = 0;
    while (i < pending.size()) {
      const size_t used = Step(i);
      if (used == 0) break;  // wait for more
      i += used;
    }
    pending.erase(0, i);
  }

  std::string Row(int r) const {  // 1-based
    std::string out;
    for (const char32_t c : cells[r - 1]) AppendUtf8(out, c);
    return out;
  }

  bool Shows(const std::string& text) const {
    for (int r = 1; r <= rows; ++r) {
      if (Row(r).find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  size_t Step(size_t i) {
    const unsigned char c = static_cast<unsigned char>(pending[i]);
    if (c == 0x1b) {
      if (i + 1 >= pending.size()) return 0;
      const char kind = pending[i + 1];
      if (kind == '[') {
        size_t j = i + 2;
        while (j < pending.size() && (pending[j] < 0x40 || pending[j] > 0x7E)) ++j;
        if (j >= pending.size()) return 0;
        Csi(pending.substr(i + 2, j - i - 2), pending[j]);
        return j - i + 1;
      }
      if (kind == '(' || kind == ')') return i + 2 < pending.size() ? 3 : 0;
      return 2;  // ESC = , ESC > and the like
    }
    if (c == '\r') {
      column = 0;
      return 1;
    }
    if (c == '\n') {
      if (row + 1 < rows) ++row;
      return 1;
    }
    if (c < 0x20) return 1;
    if (latin1) {
      if (row < rows && column < columns) cells[row][column] = c;
      if (column < columns - 1) ++column;
      return 1;
    }
    size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + length > pending.size()) return 0;
    size_t at = 0;
    const char32_t code = NextUtf8(std::string_view(pending).substr(i, length), at);
    if (row < rows && column < columns) cells[row][column] = code;
    if (column < columns - 1) ++column;
    return length;
  }

  void Csi(const std::string& params, char final) {
    if (!params.empty() && (params[0] == '?' || params[0] == '>')) return;
    std::vector<int> n;
    int value = 0;
    bool any = false;
    for (const char ch : params) {
      if (ch >= '0' && ch <= '9') {
        value = value * 10 + (ch - '0');
        any = true;
      } else if (ch == ';') {
        n.push_back(any ? value : 0);
        value = 0;
        any = false;
      }
    }
    n.push_back(any ? value : 0);
    if (final == 'H') {
      row = std::max(1, n[0]) - 1;
      column = n.size() > 1 ? std::max(1, n[1]) - 1 : 0;
    } else if (final == 'J' && n[0] == 2) {
      Clear();
    }
  }
};

struct Child {
  pid_t pid = -1;
  int master = -1;
  std::string output;  // everything the program wrote
  ScreenModel screen;
  int status = -1;
  size_t sent = 0;        // bytes written to the program
  int64_t readBase = -1;  // its read count before the first of them

  Child(int columns, int rows) : screen(columns, rows) {}
  Child(const Child&) = delete;
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
  }

  // Reads what is there within timeoutMs; false when the program's side closed.
  bool ReadFor(int timeoutMs) {
    pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return true;
    char buffer[8192];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    output.append(buffer, static_cast<size_t>(n));
    screen.Feed(std::string(buffer, static_cast<size_t>(n)));
    return true;
  }

  bool Pending() const {
    pollfd p = {master, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }

  bool WaitFor(const std::function<bool()>& done, int timeoutMs = StateLimitMs) {
    const int64_t end = NowMs() + timeoutMs;
    while (!done()) {
      const int64_t left = end - NowMs();
      if (left <= 0 || !ReadFor(static_cast<int>(std::min<int64_t>(left, 50)))) return done();
    }
    return true;
  }

  bool WaitForText(const std::string& text, int timeoutMs = StateLimitMs) {
    return WaitFor([&] { return screen.Shows(text); }, timeoutMs);
  }

  void Send(const std::string& bytes) {
    NoteSending();
    const ssize_t n = write(master, bytes.data(), bytes.size());
    if (n > 0) sent += static_cast<size_t>(n);
  }

  // Waits until the program has read every byte sent and sleeps waiting
  // for the terminal with no time limit (a held Esc or part of a character
  // waits with one, the Esc delay), then reads all it wrote: it has done
  // all it will do with the bytes, and the screen shows it. The kernel
  // tells: the call it sleeps in and the bytes its reads returned (/proc),
  // and the bytes still waiting in the terminal. Its reads also count the
  // bytes of its wake-up pipe, one a signal: once idle, the count starts
  // afresh, so that the next bytes sent are counted exactly (unless
  // signals come between).
  bool WaitIdle(int timeoutMs = StateLimitMs) {
    return WaitFor(
        [&] {
          if (!WaitsForever()) return false;
          const int64_t read = ReadCount();
          if (read - readBase < static_cast<int64_t>(sent) || Unread() != 0) return false;
          readBase = read - static_cast<int64_t>(sent);
          ReadAllWritten();
          return true;
        },
        timeoutMs);
  }

  // Sends much, reading the output meanwhile so that neither side blocks
  // on a full buffer; false when not all went within timeoutMs.
  bool SendFlowing(const std::string& bytes, int timeoutMs = 10000) {
    const int flags = fcntl(master, F_GETFL);
    fcntl(master, F_SETFL, flags | O_NONBLOCK);
    size_t at = 0;
    const int64_t end = NowMs() + timeoutMs;
    while (at < bytes.size() && NowMs() < end) {
      pollfd p = {master, POLLIN | POLLOUT, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      if (p.revents & POLLIN) ReadFor(0);
      if (p.revents & POLLOUT) {
        NoteSending();
        const ssize_t n = write(master, bytes.data() + at, bytes.size() - at);
        if (n > 0) at += static_cast<size_t>(n);
        if (n > 0) sent += static_cast<size_t>(n);
      }
      if (p.revents & (POLLHUP | POLLERR)) break;
    }
    fcntl(master, F_SETFL, flags);
    return at == bytes.size();
  }

  // False once the program has ended (its status is then kept).
  bool Running() {
    if (pid <= 0) return false;
    if (waitpid(pid, &status, WNOHANG) != pid) return true;
    pid = -1;
    return false;
  }

  void Resize(int columns, int rows) {
    winsize w{};
    w.ws_col = static_cast<unsigned short>(columns);
    w.ws_row = static_cast<unsigned short>(rows);
    ioctl(master, TIOCSWINSZ, &w);
  }

  // Waits for the exit, reading the output meanwhile; false on timeout.
  bool WaitExit(int timeoutMs = StateLimitMs, rusage* usage = nullptr) {
    const int64_t end = NowMs() + timeoutMs;
    while (NowMs() < end) {
      rusage u{};
      const pid_t done = wait4(pid, &status, WNOHANG, &u);
      if (done == pid) {
        pid = -1;
        while (ReadFor(20) && Pending()) {
        }
        if (usage != nullptr) *usage = u;
        return true;
      }
      ReadFor(10);
    }
    return false;
  }

 private:
  void NoteSending() {
    if (readBase < 0) readBase = ReadCount();
  }

  // Reads what the program has written, also what the terminal has not
  // handed over yet: a read that finds nothing waits for that hand-over
  // (a poll does not).
  void ReadAllWritten() {
    const int flags = fcntl(master, F_GETFL);
    fcntl(master, F_SETFL, flags | O_NONBLOCK);
    char buffer[8192];
    for (;;) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      output.append(buffer, static_cast<size_t>(n));
      screen.Feed(std::string(buffer, static_cast<size_t>(n)));
    }
    fcntl(master, F_SETFL, flags);
  }

  // Bytes sent that wait in the terminal for the program's read.
  int Unread() const {
    const int slave = open(ptsname(master), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    int count = -1;
    if (slave >= 0 && ioctl(slave, FIONREAD, &count) != 0) count = -1;
    if (slave >= 0) close(slave);
    return count;
  }

  // The bytes the program's reads have returned.
  int64_t ReadCount() const {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value) {
      if (key == "rchar:") return value;
    }
    return -1;
  }

  // Asleep in ppoll without a timeout, or in poll with -1 (x86-64 and
  // arm64 numbers).
  bool WaitsForever() const {
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    std::string number, fds, count, timeout;
    if (!(file >> number >> fds >> count >> timeout)) return false;
    const unsigned long long t = std::strtoull(timeout.c_str(), nullptr, 16);
#if defined(__x86_64__)
    if (number == "271") return t == 0;                          // ppoll
    if (number == "7") return (t & 0xffffffffu) == 0xffffffffu;  // poll
#elif defined(__aarch64__)
    if (number == "73") return t == 0;  // ppoll
#endif
    return false;
  }
};

// Starts argv in a new pseudo-terminal of the given size. env: "NAME=value"
// set, "NAME" removed; TERM defaults to xterm-256color and the locale to
// C.UTF-8, whatever the test runs in. With program set,
// the child runs it (a forked copy of this process) instead of exec'ing.
inline bool Start(Child& child, const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                  const std::function<int()>& program = nullptr) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(child.screen.columns);
  size.ws_row = static_cast<unsigned short>(child.screen.rows);
  const pid_t pid = forkpty(&child.master, nullptr, nullptr, &size);
  if (pid < 0) return false;
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("COLORTERM");
    for (const std::string& e : env) {
      const size_t eq = e.find('=');
      if (eq == std::string::npos) {
        unsetenv(e.c_str());
      } else {
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
      }
    }
    if (program) _exit(program());
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  child.pid = pid;
  fcntl(child.master, F_SETFD, FD_CLOEXEC);
  return true;
}

// A small job-control shell on the pty: job() in its own foreground
// process group (a stop is ignored in the orphaned group of a session
// leader); "<stopped>" once it stops, SIGCONT to it once SIGUSR1 comes,
// then the job's status as its own.
inline int JobControlShell(const std::function<int()>& job) {
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigprocmask(SIG_BLOCK, &usr1, nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    sigprocmask(SIG_UNBLOCK, &usr1, nullptr);
    signal(SIGTTOU, SIG_IGN);
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpid());
    signal(SIGTTOU, SIG_DFL);
    _exit(job());
  }
  setpgid(pid, pid);
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WUNTRACED) != pid) return 126;
    if (!WIFSTOPPED(status)) break;
    (void)!write(STDOUT_FILENO, "<stopped>", 9);
    int signal = 0;
    sigwait(&usr1, &signal);
    kill(pid, SIGCONT);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace pty_test
