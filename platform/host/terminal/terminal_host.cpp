// The terminal host: video memory drawn on an ncursesw terminal with our own
// frame writer, keys through curses' keypad decoding, time from the steady
// clock, waits as sleeps to absolute deadlines.
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/audio/speaker_output.h"
#include "platform/host/front.h"
#include "platform/host/host.h"
#include "platform/host/terminal/frame_writer.h"
#include "platform/host/terminal/key_mapping.h"
#include "platform/host/terminal/terminal_session.h"
#include "platform/machine.h"

namespace host {
namespace {

constexpr int EscDelayMs = 25;
constexpr int64_t NsPerMs = 1000000;
// A delay that starts this far behind its running deadline starts afresh:
// the program did other work in between, and should not race to catch up.
constexpr int64_t DelaySlackNs = 50 * NsPerMs;

int64_t MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

timespec ToTimespec(int64_t ns) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(ns / 1000000000);
  t.tv_nsec = static_cast<long>(ns % 1000000000);
  return t;
}

int64_t LocalTimeOfDayMs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1000 + now.tv_nsec / NsPerMs;
}

void WriteOut(const std::string& bytes) { WriteAll(STDOUT_FILENO, bytes.data(), bytes.size()); }

std::string Capability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

bool Utf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Keeps the locale when it is UTF-8, else switches to a UTF-8 one; false
// when there is none and the screen must make do with ASCII.
bool ChooseUtf8Locale() {
  std::setlocale(LC_ALL, "");
  if (Utf8Locale()) return true;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && Utf8Locale()) return true;
  }
  std::setlocale(LC_CTYPE, "");
  return false;
}

struct TerminalSize {
  int columns = ScreenColumns, rows = ScreenRows;
};

TerminalSize QuerySize() {
  winsize w{};
  TerminalSize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0 && w.ws_row > 0) {
    size.columns = w.ws_col;
    size.rows = w.ws_row;
  }
  return size;
}

class TerminalHost : public Host {
 public:
  TerminalHost(const FrameOptions& options, std::string bell)
      : options_(options), bell_(std::move(bell)), startNs_(MonotonicNs()),
        startTimeOfDayMs_(LocalTimeOfDayMs()), speaker_(OpenSoundDevice()) {
    CheckSize();
  }

  ~TerminalHost() override {
    if (speaker_) speaker_->SetFrequency(0, ElapsedMs());
  }

  void Present(const uint8_t* video, const CursorState& cursor) override {
    std::memcpy(video_, video, sizeof video_);
    cursor_ = cursor;
    HandleSignals();
    WaitWhileTooSmall();
    Draw();
  }

  uint8_t ReadKeyByte() override {
    while (keys_.empty()) {
      Pump(-1);
      WaitWhileTooSmall();  // no keys for a screen nobody can see
    }
    delayRunning_ = false;  // a key wait brings the delay rhythm back to now
    const uint8_t byte = keys_.front();
    keys_.pop_front();
    return byte;
  }

  bool KeyWaiting() override {
    HandleSignals();
    if (keys_.empty()) Pump(0);
    return !keys_.empty();
  }

  int64_t ElapsedMs() override { return (MonotonicNs() - startNs_) / NsPerMs; }
  int64_t StartTimeOfDayMs() override { return startTimeOfDayMs_; }

  void DelayMs(int ms) override {
    KeepRhythm();
    delayDeadlineNs_ += ms * NsPerMs;
    const timespec until = ToTimespec(delayDeadlineNs_);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
      HandleSignals();
      WaitWhileTooSmall();
    }
  }

  void Idle() override {
    const int64_t nextMsNs = startNs_ + (ElapsedMs() + 1) * NsPerMs;
    if (keys_.empty()) Pump(nextMsNs);
  }

  // Stamped with the delays' running deadline rather than the moment of the
  // call, so a 1 ms tick lasts 1 ms even when a wake-up came late.
  void Speaker(int frequencyHz) override {
    KeepRhythm();
    speaker_->SetFrequency(frequencyHz, (delayDeadlineNs_ - startNs_) / NsPerMs);
  }

  void Bell() override { WriteOut(bell_); }

 private:
  // Starts the delay rhythm at now unless one is running and not far behind.
  void KeepRhythm() {
    const int64_t now = MonotonicNs();
    if (!delayRunning_ || delayDeadlineNs_ + DelaySlackNs < now) delayDeadlineNs_ = now;
    delayRunning_ = true;
  }

  // Waits for input until the absolute deadline (-1: no deadline, 0: do not
  // wait) and queues what came. Signals wake it through the wake-up pipe.
  void Pump(int64_t deadlineNs) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
    const nfds_t count = WakeFd() >= 0 ? 2 : 1;
    timespec timeout{};
    timespec* wait = nullptr;
    if (deadlineNs >= 0) {
      const int64_t left = deadlineNs == 0 ? 0 : deadlineNs - MonotonicNs();
      timeout = ToTimespec(left > 0 ? left : 0);
      wait = &timeout;
    }
    const int ready = ppoll(fds, count, wait, nullptr);
    if (ready < 0 && errno != EINTR) Fail("waiting for the terminal failed");
    if (count == 2 && (fds[1].revents & POLLIN)) {
      DrainWake();  // even a byte whose flag was already taken
      HandleSignals();
    }
    if (ready <= 0) return;
    if (fds[0].revents & POLLIN) {
      ReadAvailable();
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      Fail("the terminal has gone away");
    }
  }

  void ReadAvailable() {
    std::vector<uint8_t> bytes;
    bool gotAny = false;
    wtimeout(stdscr, 0);
    for (;;) {
      wint_t code = 0;
      const int result = wget_wch(stdscr, &code);
      if (result == ERR) {
        if (!filter_.Holding()) break;
        // The rest of an unknown sequence may be on its way: give it the Esc
        // delay, then drop what was held.
        bool more = false;
        if (filter_.HoldingSequence()) {
          wtimeout(stdscr, EscDelayMs);
          const int again = wget_wch(stdscr, &code);
          wtimeout(stdscr, 0);
          if (again != ERR) {
            filter_.Feed(again == KEY_CODE_YES, static_cast<int>(code), bytes);
            more = true;
          }
        }
        if (!more) {
          filter_.Flush(bytes);
          break;
        }
        continue;
      }
      gotAny = true;
      filter_.Feed(result == KEY_CODE_YES, static_cast<int>(code), bytes);
    }
    keys_.insert(keys_.end(), bytes.begin(), bytes.end());
    // Readable but nothing to read, again and again: end of file on the tty.
    emptyReads_ = gotAny ? 0 : emptyReads_ + 1;
    if (emptyReads_ >= 3) Fail("the terminal has gone away");
  }

  [[noreturn]] void Fail(const char* why) {
    std::string message = "weeg: ";
    message += why;
    throw ProgramExit{1, message};
  }

  void HandleSignals() {
    if (!SignalFlagsSet()) return;
    // Drain first: a signal after this leaves its flag and its byte.
    DrainWake();
    TakeResumeFlag();
    TakeResizeFlag();
    CheckSize();
    Repaint();
  }

  void CheckSize() {
    const TerminalSize size = QuerySize();
    const bool small = size.columns < ScreenColumns || size.rows < ScreenRows;
    if (small) {
      std::string message = "\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
      message += "The terminal is ";
      message += std::to_string(size.columns);
      message += " x ";
      message += std::to_string(size.rows);
      message += "; WEEG needs at least 80 x 25.\r\n";
      message += "Het venster is te klein: WEEG heeft minstens 80 x 25 nodig.\r\n";
      message += "Make it larger / Maak het groter (Ctrl-C ends / stopt).";
      WriteOut(message);
      sent_ = SentFrame{};
    }
    tooSmall_ = small;
  }

  // The terminal's content is unknown (resize, resume): clear and draw all.
  void Repaint() {
    if (tooSmall_) return;
    sent_ = SentFrame{};
    WriteOut("\x1b[0m\x1b[H\x1b[2J");
    if (haveFrame_) Draw();
  }

  void WaitWhileTooSmall() {
    while (tooSmall_) {
      pollfd wake = {WakeFd(), POLLIN, 0};
      if (WakeFd() < 0 || poll(&wake, 1, -1) < 0) {
        if (errno != EINTR) return;
      }
      DrainWake();
      HandleSignals();
    }
  }

  void Draw() {
    haveFrame_ = true;
    if (tooSmall_) return;
    const std::string bytes = RenderFrame(sent_, video_, cursor_, options_);
    if (!bytes.empty()) WriteOut(bytes);
  }

  FrameOptions options_;
  std::string bell_;
  int64_t startNs_;
  int64_t startTimeOfDayMs_;
  std::unique_ptr<SpeakerOutput> speaker_;
  SentFrame sent_;
  uint8_t video_[VideoBytes] = {};
  CursorState cursor_;
  bool haveFrame_ = false;
  bool tooSmall_ = false;
  std::deque<uint8_t> keys_;
  EscapeFilter filter_;
  int emptyReads_ = 0;
  bool delayRunning_ = false;
  int64_t delayDeadlineNs_ = 0;
};

bool TrueColorTerminal() {
  const char* colorTerm = std::getenv("COLORTERM");
  return colorTerm != nullptr && (std::strcmp(colorTerm, "truecolor") == 0 || std::strcmp(colorTerm, "24bit") == 0);
}

SessionStrings MakeSessionStrings() {
  SessionStrings s;
  const std::string enterScreen = Capability("smcup");
  const std::string leaveScreen = Capability("rmcup");
  std::string sgr0 = Capability("sgr0");
  if (sgr0.empty()) sgr0 = "\x1b[0m";
  std::string cnorm = Capability("cnorm");
  if (cnorm.empty()) cnorm = "\x1b[?25h";
  // Auto-margins off so that the bottom-right cell never scrolls the screen.
  s.enter = enterScreen;
  s.enter += Capability("smkx");
  s.enter += Capability("rmam");
  s.enter += sgr0;
  s.enter += "\x1b[H\x1b[2J";
  s.leave = sgr0 + cnorm + Capability("rmkx") + Capability("smam");
  // Without an alternate screen, leave a clean one rather than the program's.
  s.leave += leaveScreen.empty() ? "\x1b[H\x1b[2J" : leaveScreen;
  return s;
}

}  // namespace

int RunInTerminal(const ProgramInfo& info, const HostRunner& run) {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
    const std::string which = term == nullptr || *term == '\0' ? "TERM is not set" : std::string("TERM=") + term;
    std::fprintf(stderr,
                 "%s: this terminal (%s) cannot show the screen.\n"
                 "Run it in a terminal such as xterm (at least 80 x 25), or use --headless.\n",
                 info.name, which.c_str());
    return 1;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "%s: needs a terminal for its input and output (or use --headless).\n", info.name);
    return 1;
  }
  FrameOptions options;
  options.asciiOnly = !ChooseUtf8Locale();
  options.trueColor = TrueColorTerminal();

  RememberSignalActions();
  // Curses decodes the keys; it writes nothing, all output is ours.
  std::FILE* curseOutput = std::fopen("/dev/null", "w");
  SCREEN* screen = curseOutput == nullptr ? nullptr : newterm(term, curseOutput, stdin);
  if (screen == nullptr) {
    if (curseOutput != nullptr) std::fclose(curseOutput);
    std::fprintf(stderr, "%s: unknown terminal type '%s'.\n", info.name, term);
    return 1;
  }
  set_term(screen);
  keypad(stdscr, TRUE);
  set_escdelay(EscDelayMs);
  for (const ExtraSequence& extra : ExtraKeySequences()) define_key(extra.sequence, extra.keyCode);
  std::string bell = Capability("bel");
  if (bell.empty()) bell.push_back('\a');

  std::string error;
  if (!OpenSession(MakeSessionStrings(), &error)) {
    delscreen(screen);
    std::fclose(curseOutput);
    std::fprintf(stderr, "%s: %s\n", info.name, error.c_str());
    return 1;
  }
  int status = 0;
  std::string message;
  try {
    TerminalHost terminal(options, std::move(bell));
    status = run ? run(terminal, &message) : RunMachine(terminal, info.program, &message);
  } catch (const ProgramExit& exit) {
    status = exit.status;
    message = exit.message;
  } catch (const std::exception& e) {
    status = 70;
    message = info.name;
    message += ": internal error: ";
    message += e.what();
  } catch (...) {
    status = 70;
    message = info.name;
    message += ": internal error";
  }
  CloseSession();
  delscreen(screen);
  std::fclose(curseOutput);
  if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  return status;
}

}  // namespace host
