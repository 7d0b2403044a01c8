#include "platform/host/terminal/terminal_session.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/host/steady_time.h"

namespace host {
namespace {

// Every signal whose default action ends the process, but SIGXFSZ: that
// one stays ignored, so that a file-size limit makes a write fail instead.
// The real-time signals are added where they are installed.
constexpr int FatalSignals[] = {
    SIGINT,    SIGQUIT, SIGTERM, SIGHUP,  SIGABRT,   SIGSEGV, SIGBUS,  SIGFPE, SIGILL, SIGPIPE,
    SIGXCPU,   SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGTRAP, SIGSYS, SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
constexpr int MaxSignal = 65;
static_assert(std::atomic<int64_t>::is_always_lock_free, "used from signal handlers");

// Everything a signal handler touches: plain data, prepared beforehand.
struct Shared {
  termios saved{};
  termios program{};
  char enter[512] = {};
  size_t enterLength = 0;
  char leave[512] = {};
  size_t leaveLength = 0;
  int savedStderr = -1;
  int heldStderr = -1;
  int wakeRead = -1;
  int wakeWrite = -1;
  volatile sig_atomic_t screenActive = 0;
  volatile sig_atomic_t open = 0;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t resumed = 0;
  // Time the process was held (stopped), for the host's clock.
  std::atomic<int64_t> heldNs{0};
  std::atomic<int64_t> stoppedAtNs{0};  // set by our own stop, 0 otherwise
  std::atomic<int64_t> awakeNs{0};      // the host was last seen running
  struct sigaction old[MaxSignal] = {};
  bool installed[MaxSignal] = {};
};
Shared shared;

void Wake() {
  const char byte = 1;
  if (shared.wakeWrite >= 0) (void)!write(shared.wakeWrite, &byte, 1);
}

// Async-signal-safe from here on down to the handlers.
void LeaveScreen() {
  if (!shared.screenActive) return;
  shared.screenActive = 0;
  WriteAll(STDOUT_FILENO, shared.leave, shared.leaveLength);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &shared.saved);
}

void EnterScreen() {
  tcsetattr(STDIN_FILENO, TCSADRAIN, &shared.program);
  WriteAll(STDOUT_FILENO, shared.enter, shared.enterLength);
  shared.screenActive = 1;
}

void ReleaseStderr() {
  if (shared.savedStderr < 0) return;
  dup2(shared.savedStderr, STDERR_FILENO);
  close(shared.savedStderr);
  shared.savedStderr = -1;
  if (shared.heldStderr < 0) return;
  char buffer[512];
  lseek(shared.heldStderr, 0, SEEK_SET);
  for (;;) {
    const ssize_t n = read(shared.heldStderr, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    WriteAll(STDERR_FILENO, buffer, static_cast<size_t>(n));
  }
  close(shared.heldStderr);
  shared.heldStderr = -1;
}

void OnFatalSignal(int signal) {
  const int savedErrno = errno;
  LeaveScreen();
  ReleaseStderr();
  sigaction(signal, &shared.old[signal], nullptr);
  // Delivered with the old action once this handler returns (a fault
  // happens again at the same instruction and takes the old action too).
  raise(signal);
  errno = savedErrno;
}

// Whether a stop would leave the program stopped with nobody to continue
// it: its process group is orphaned (as when WEEG is a terminal's own
// command, or runs under a shell without job control), and the kernel
// then ignores the stop itself. Judged by the parent, which covers those
// cases: outside the session, or in our group as the session's leader.
bool NobodyCanContinue() {
  const pid_t parent = getppid();
  const pid_t session = getsid(0);
  if (getsid(parent) != session) return true;
  if (getpgid(parent) != getpgrp()) return false;  // a job-control shell
  return parent == session;
}

// SIGCONT is blocked while this runs: the continue is handled once, by
// OnContinue, after it returns. A stop nobody could end is not taken:
// the program goes on, its screen as it was.
void OnStop(int) {
  const int savedErrno = errno;
  if (NobodyCanContinue()) {
    errno = savedErrno;
    return;
  }
  shared.stoppedAtNs = MonotonicNs();
  LeaveScreen();
  struct sigaction ours, standard{};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(SIGTSTP, &standard, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // stops here until continued
  sigaction(SIGTSTP, &ours, nullptr);
  errno = savedErrno;
}

// Whatever stopped the process (Ctrl-Z, or a SIGSTOP from outside after
// which the shell put its own tty modes back): modes and screen again, and
// the time stopped does not count. An outside stop's start is not known;
// the host's last sign of life stands for it.
void OnContinue(int) {
  const int savedErrno = errno;
  const int64_t now = MonotonicNs();
  const int64_t stopped = shared.stoppedAtNs.exchange(0);
  const int64_t from = stopped != 0 ? stopped : shared.awakeNs.load();
  if (from > 0 && now > from) shared.heldNs += now - from;
  shared.awakeNs = now;
  if (shared.open) {
    shared.screenActive = 0;  // whatever the terminal shows now, set it up again
    EnterScreen();
    shared.resumed = 1;
    Wake();
  }
  errno = savedErrno;
}

void OnResize(int) {
  const int savedErrno = errno;
  shared.resized = 1;
  Wake();
  errno = savedErrno;
}

void Install(int signal, void (*handler)(int), int alsoBlocked = 0) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  if (alsoBlocked != 0) sigaddset(&action.sa_mask, alsoBlocked);
  // An ignored signal stays ignored (nohup, a shell without job control).
  if (shared.old[signal].sa_handler == SIG_IGN) return;
  sigaction(signal, &action, nullptr);
  shared.installed[signal] = true;
}

void UninstallAll() {
  for (int s = 1; s < MaxSignal; ++s) {
    if (shared.installed[s]) sigaction(s, &shared.old[s], nullptr);
    shared.installed[s] = false;
  }
}

bool CopyInto(char* target, size_t capacity, size_t* length, const std::string& text) {
  if (text.size() > capacity) return false;
  std::memcpy(target, text.data(), text.size());
  *length = text.size();
  return true;
}

// Stray stderr output (audio libraries, sanitizers) would scribble over the
// screen; it goes to a file and is shown after the terminal is restored.
void HoldStderr() {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return;
  const int held = dup(fileno(file));
  std::fclose(file);
  const int saved = dup(STDERR_FILENO);
  if (held < 0 || saved < 0 || dup2(held, STDERR_FILENO) < 0) {
    if (held >= 0) close(held);
    if (saved >= 0) close(saved);
    return;
  }
  fcntl(held, F_SETFD, FD_CLOEXEC);
  fcntl(saved, F_SETFD, FD_CLOEXEC);
  shared.heldStderr = held;
  shared.savedStderr = saved;
}

}  // namespace

void WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void RememberSignalActions() {
  for (const int s : FatalSignals) sigaction(s, nullptr, &shared.old[s]);
  for (int s = SIGRTMIN; s <= SIGRTMAX && s < MaxSignal; ++s) sigaction(s, nullptr, &shared.old[s]);
  for (const int s : {SIGTSTP, SIGCONT, SIGWINCH}) sigaction(s, nullptr, &shared.old[s]);
}

bool OpenSession(const SessionStrings& strings, std::string* error) {
  if (tcgetattr(STDIN_FILENO, &shared.saved) != 0) {
    *error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  if (!CopyInto(shared.enter, sizeof shared.enter, &shared.enterLength, strings.enter) ||
      !CopyInto(shared.leave, sizeof shared.leave, &shared.leaveLength, strings.leave)) {
    *error = "terminal set-up strings too long";
    return false;
  }
  // Keys one at a time, no echo, Enter as CR; Ctrl-C, Ctrl-Z and Ctrl-\ still
  // signal so that they work while the program is busy.
  shared.program = shared.saved;
  shared.program.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  shared.program.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  shared.program.c_cc[VMIN] = 1;
  shared.program.c_cc[VTIME] = 0;

  int pipeFds[2];
  if (pipe(pipeFds) == 0) {
    for (const int fd : pipeFds) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    shared.wakeRead = pipeFds[0];
    shared.wakeWrite = pipeFds[1];
  }
  shared.resized = 0;
  shared.resumed = 0;
  HoldStderr();
  for (const int s : FatalSignals) Install(s, OnFatalSignal);
  for (int s = SIGRTMIN; s <= SIGRTMAX && s < MaxSignal; ++s) Install(s, OnFatalSignal);
  Install(SIGTSTP, OnStop, SIGCONT);
  Install(SIGCONT, OnContinue);
  Install(SIGWINCH, OnResize);
  shared.open = 1;
  EnterScreen();
  return true;
}

void CloseSession() {
  if (!shared.open) return;
  shared.open = 0;
  LeaveScreen();
  UninstallAll();
  ReleaseStderr();
  for (int* fd : {&shared.wakeRead, &shared.wakeWrite}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

bool TakeResizeFlag() {
  if (!shared.resized) return false;
  shared.resized = 0;
  return true;
}

bool TakeResumeFlag() {
  if (!shared.resumed) return false;
  shared.resumed = 0;
  return true;
}

bool SignalFlagsSet() { return shared.resized || shared.resumed; }

int WakeFd() { return shared.wakeRead; }

int64_t HeldNs() { return shared.heldNs.load(); }

void NoteAwake(int64_t monotonicNs) { shared.awakeNs = monotonicNs; }

void DrainWake() {
  char buffer[64];
  while (shared.wakeRead >= 0 && read(shared.wakeRead, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace host
