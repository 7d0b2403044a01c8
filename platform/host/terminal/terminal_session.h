// The terminal as WEEG finds it and as WEEG uses it: raw-ish input modes,
// the alternate screen, stderr held back, and every way out (return,
// exception, signal) putting it back as it was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

struct SessionStrings {
  std::string enter;  // alternate screen, keypad mode, no auto-margins, cleared
  std::string leave;  // colours reset, cursor visible, modes back, main screen
};

// Keeps the signal actions as the process had them, before curses sets up
// its own; ours replace curses' and give these back.
void RememberSignalActions();

// Takes over the tty on fds 0/1: saves its modes, switches to the program's
// modes, writes enter, holds stderr, installs the signal handlers
// (RememberSignalActions first). False
// with *error set when the tty modes cannot be read.
bool OpenSession(const SessionStrings& strings, std::string* error);
// Gives the terminal back and shows the held stderr output. Idempotent.
void CloseSession();

// write() until all is written or the terminal fails; async-signal-safe.
void WriteAll(int fd, const char* data, size_t length);

// Set by signals; read and cleared by the host.
bool TakeResizeFlag();
bool TakeResumeFlag();
bool SignalFlagsSet();
// Readable whenever a signal has set a flag (the host polls it with the tty).
int WakeFd();
// Drains the wake-up pipe.
void DrainWake();

// How long the process has been stopped in all (CLOCK_MONOTONIC ns), and
// the host telling that it is running at a moment of that clock: an
// outside SIGSTOP is taken to start at the last such moment.
int64_t HeldNs();
void NoteAwake(int64_t monotonicNs);

}  // namespace host
