// The terminal host: video memory drawn on a terminal with our own frame
// writer, keys through our own decoder (sequences from the terminfo entry
// curses reads), the terminal's charset both ways, time from the steady
// clock less the time the host held the program, waits as sleeps to
// absolute deadlines.
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/audio/speaker_output.h"
#include "platform/host/delay_rhythm.h"
#include "platform/host/terminal/terminal_host.h"
#include "platform/host/host.h"
#include "platform/host/message_text.h"
#include "platform/host/pausable_clock.h"
#include "platform/host/steady_time.h"
#include "platform/host/terminal/frame_writer.h"
#include "platform/host/terminal/key_decoder.h"
#include "platform/host/terminal/key_mapping.h"
#include "platform/host/terminal/terminal_session.h"
#include "platform/machine.h"

namespace host {
namespace {

// The rest of an escape sequence comes at once; an Esc with nothing after
// it for this long was the Esc key.
constexpr int64_t EscDelayNs = 25 * NsPerMs;
constexpr int64_t NoWait = -1;
// How long a sleep's "no input" stands for the next key poll.
constexpr int64_t FreshQuietNs = 200 * 1000;
constexpr int64_t Forever = INT64_MAX;

void WriteOut(const std::string& bytes) { WriteAll(STDOUT_FILENO, bytes.data(), bytes.size()); }

std::string Capability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

// The charset the terminal speaks, by the locale it was started in; the
// locale is never switched, a Latin-1 terminal gets Latin-1.
std::string ChooseCharset() {
  const bool set = std::setlocale(LC_CTYPE, "") != nullptr;
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = std::getenv(variable);
    if (name != nullptr && *name != '\0') break;
  }
  return TerminalCharset(set, set ? nl_langinfo(CODESET) : nullptr, name);
}

// The key sequences of the terminal's terminfo entry, then those of other
// common terminals, so a wrong TERM still gets its keys.
std::vector<KeySequence> KeySequences() {
  struct Named {
    const char* capability;
    int keyCode;
  };
  static const Named named[] = {
      {"kcuu1", KEY_UP},      {"kcud1", KEY_DOWN}, {"kcub1", KEY_LEFT},  {"kcuf1", KEY_RIGHT}, {"khome", KEY_HOME},
      {"kend", KEY_END},      {"kpp", KEY_PPAGE},  {"knp", KEY_NPAGE},   {"kich1", KEY_IC},    {"kdch1", KEY_DC},
      {"ka1", KEY_A1},        {"ka3", KEY_A3},     {"kb2", KEY_B2},      {"kc1", KEY_C1},      {"kc3", KEY_C3},
      {"kent", KEY_ENTER},    {"kfnd", KEY_FIND},  {"kslt", KEY_SELECT}, {"kll", KEY_LL},      {"kcbt", KEY_BTAB},
      {"kbs", KEY_BACKSPACE}, {"kf1", KEY_F(1)},   {"kf2", KEY_F(2)},    {"kf3", KEY_F(3)},    {"kf4", KEY_F(4)},
      {"kf5", KEY_F(5)},      {"kf6", KEY_F(6)},   {"kf7", KEY_F(7)},    {"kf8", KEY_F(8)},    {"kf9", KEY_F(9)},
      {"kf10", KEY_F(10)},    {"kf11", KEY_F(11)}, {"kf12", KEY_F(12)},
  };
  std::vector<KeySequence> sequences;
  for (const Named& n : named) {
    const std::string bytes = Capability(n.capability);
    if (bytes.size() >= 2 && bytes[0] == '\x1b') sequences.push_back({bytes, n.keyCode});
  }
  for (const ExtraSequence& extra : ExtraKeySequences()) sequences.push_back({extra.sequence, extra.keyCode});
  return sequences;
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

bool SameCursor(const CursorState& a, const CursorState& b) {
  return a.column == b.column && a.row == b.row && a.visible == b.visible && a.startLine == b.startLine &&
         a.endLine == b.endLine;
}

// The program's clock is the steady clock less the time the host held the
// program: stopped by job control, or behind the "too small" notice. Program
// time is what ElapsedMs, the delays' deadlines and the speaker's stamps
// count in.
class TerminalHost : public Host {
 public:
  TerminalHost(const char* name, const FrameOptions& options, std::string bell, const std::string& charset)
      : name_(name),
        options_(options),
        bell_(std::move(bell)),
        clock_(MonotonicNs()),
        startTimeOfDayMs_(LocalTimeOfDayMs()),
        decoder_(KeySequences(), charset),
        speaker_(OpenSoundDevice()) {
    CheckSize();
  }

  ~TerminalHost() override {
    if (speaker_) speaker_->SetFrequency(0, ElapsedMs());
  }

  void Present(const uint8_t* video, const CursorState& cursor) override {
    // A polling loop presents the same screen at every pass: comparing
    // costs far less than diffing it against the frame sent.
    const bool same = haveFrame_ && std::memcmp(video_, video, sizeof video_) == 0 && SameCursor(cursor_, cursor);
    std::memcpy(video_, video, sizeof video_);
    cursor_ = cursor;
    HandleSignals();
    WaitWhileTooSmall();
    if (!same) Draw();
  }

  uint8_t ReadKeyByte() override {
    while (keys_.empty()) {
      Pump(Forever);
      WaitWhileTooSmall();  // no keys for a screen nobody can see
    }
    rhythm_.Break();
    const uint8_t byte = keys_.front();
    keys_.pop_front();
    return byte;
  }

  bool KeyWaiting() override {
    HandleSignals();
    // A sleep that has just ended with no input answers this poll too: the
    // falling game asks after every wake-up, and a second poll of the tty
    // would double what each one costs.
    const bool justQuiet = MonotonicNs() - quietAtNs_ < FreshQuietNs;
    quietAtNs_ = INT64_MIN / 2;
    if (keys_.empty() && !justQuiet) Pump(NoWait);
    return !keys_.empty();
  }

  int64_t ElapsedMs() override { return ProgramNs() / NsPerMs; }
  int64_t StartTimeOfDayMs() override { return startTimeOfDayMs_; }

  void DelayMs(int ms) override {
    const int64_t deadlineNs = rhythm_.Extend(ProgramNs(), ms * NsPerMs);
    for (;;) {
      HandleSignals();
      WaitWhileTooSmall();
      if (ProgramNs() >= deadlineNs) return;
      // Slept to the steady clock's moment of the deadline; a stop in
      // between wakes it (SIGCONT) and moves that moment on.
      SleepUntil(MonotonicFor(deadlineNs));
    }
  }

  void Idle() override {
    const int64_t nextMsNs = (ProgramNs() / NsPerMs + 1) * NsPerMs;
    if (keys_.empty()) Pump(nextMsNs);
  }

  // Keys already queued are not what such a loop waits for: it would have
  // taken them. So input wakes it, and otherwise the deadline.
  void IdleUntil(int64_t untilMs) override { Pump(untilMs * NsPerMs); }

  // Stamped with the delays' running deadline rather than the moment of the
  // call, so a 1 ms tick lasts 1 ms even when a wake-up came late.
  void Speaker(int frequencyHz) override {
    const int64_t atNs = rhythm_.Keep(ProgramNs());
    frequencyHz_ = frequencyHz;
    if (!tooSmall_) speaker_->SetFrequency(frequencyHz, atNs / NsPerMs);
  }

  void Bell() override { WriteOut(bell_); }

 private:
  // Program time now, never going back (a stop noted between reading the
  // clock and reading the held time would make it).
  int64_t ProgramNs() {
    const int64_t now = MonotonicNs();
    NoteAwake(now);
    // Signals' hold time is taken off first; the notice's is the clock's own.
    const int64_t t = clock_.Now(now - HeldNs());
    if (t > lastProgramNs_) lastProgramNs_ = t;
    return lastProgramNs_;
  }

  int64_t MonotonicFor(int64_t programNs) const { return clock_.SteadyAt(programNs) + HeldNs(); }

  // Waits for input until the program-time deadline (NoWait: do not wait,
  // Forever: no deadline) and queues what came. Signals wake it through the
  // wake-up pipe; a held Esc or part of a character waits the Esc delay.
  void Pump(int64_t deadlineNs) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
    const nfds_t count = WakeFd() >= 0 ? 2 : 1;
    const int64_t now = MonotonicNs();
    int64_t waitNs = -1;  // no limit
    if (deadlineNs == NoWait) {
      waitNs = 0;
    } else if (deadlineNs != Forever) {
      waitNs = std::max<int64_t>(0, MonotonicFor(deadlineNs) - now);
    }
    if (decoder_.Holding()) {
      const int64_t escLeft = std::max<int64_t>(0, lastInputNs_ + EscDelayNs - now);
      waitNs = waitNs < 0 ? escLeft : std::min(waitNs, escLeft);
    }
    timespec timeout = ToTimespec(waitNs < 0 ? 0 : waitNs);
    const int ready = ppoll(fds, count, waitNs < 0 ? nullptr : &timeout, nullptr);
    if (ready < 0 && errno != EINTR) Fail("waiting for the terminal failed");
    NoteAwake(MonotonicNs());
    if (ready == 0 && waitNs > 0 && !decoder_.Holding()) quietAtNs_ = MonotonicNs();
    if (ready > 0 && count == 2 && (fds[1].revents & POLLIN)) {
      DrainWake();  // even a byte whose flag was already taken
      HandleSignals();
    }
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) ReadInput();
    if (decoder_.Holding() && MonotonicNs() >= lastInputNs_ + EscDelayNs) {
      std::vector<uint8_t> bytes;
      decoder_.Flush(bytes);
      Deliver(bytes);
    }
  }

  // Only the end of the input is a hang-up: no bytes from a readable tty,
  // or a read error. Bytes that make no key still count as input.
  void ReadInput() {
    uint8_t buffer[4096];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) Fail("the terminal has gone away");
    std::vector<uint8_t> bytes;
    decoder_.Feed(buffer, static_cast<size_t>(n), bytes);
    lastInputNs_ = MonotonicNs();
    Deliver(bytes);
  }

  // Keys typed while the "too small" notice hid the screen were typed
  // blind: they go.
  void Deliver(const std::vector<uint8_t>& bytes) {
    if (!tooSmall_) keys_.insert(keys_.end(), bytes.begin(), bytes.end());
  }

  [[noreturn]] void Fail(const char* why) {
    std::string message = name_;
    message += ": ";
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
    const int64_t now = MonotonicNs();
    if (small && !tooSmall_) {
      // The program is held: its tone too, until it goes on.
      if (frequencyHz_ != 0) speaker_->SetFrequency(0, ProgramNs() / NsPerMs);
      clock_.Pause(now - HeldNs());
    } else if (!small && tooSmall_) {
      // A stop while the notice showed is counted once, as a stop.
      clock_.Resume(now - HeldNs());
      DropTypedAhead();
      tooSmall_ = false;
      if (frequencyHz_ != 0) speaker_->SetFrequency(frequencyHz_, ProgramNs() / NsPerMs);
    }
    tooSmall_ = small;
  }

  // What was typed behind the notice and is still in the tty goes too.
  void DropTypedAhead() {
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    uint8_t buffer[4096];
    while (poll(&input, 1, 0) > 0 && (input.revents & POLLIN)) {
      if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;  // a hang-up is found by the next wait
    }
    decoder_.Reset();
  }

  // The terminal's content is unknown (resize, resume): clear and draw all.
  void Repaint() {
    if (tooSmall_) return;
    sent_ = SentFrame{};
    WriteOut("\x1b[0m\x1b[H\x1b[2J");
    if (haveFrame_) Draw();
  }

  // Reads (and drops) keys while it waits, so that a hang-up still ends it.
  void WaitWhileTooSmall() {
    while (tooSmall_) {
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
      const nfds_t count = WakeFd() >= 0 ? 2 : 1;
      const int ready = poll(fds, count, count == 2 ? -1 : 100);
      if (ready < 0 && errno != EINTR) return;
      if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) ReadInput();
      DrainWake();
      HandleSignals();
      if (count == 1) {
        TakeResizeFlag();
        CheckSize();
        Repaint();
      }
    }
  }

  void Draw() {
    haveFrame_ = true;
    if (tooSmall_) return;
    const std::string bytes = RenderFrame(sent_, video_, cursor_, options_);
    if (!bytes.empty()) WriteOut(bytes);
  }

  const char* name_;
  FrameOptions options_;
  std::string bell_;
  PausableClock clock_;  // program time: paused behind the "too small" notice
  int64_t startTimeOfDayMs_;
  KeyDecoder decoder_;
  std::unique_ptr<SpeakerOutput> speaker_;
  SentFrame sent_;
  uint8_t video_[VideoBytes] = {};
  CursorState cursor_;
  bool haveFrame_ = false;
  bool tooSmall_ = false;
  int64_t lastProgramNs_ = 0;
  std::deque<uint8_t> keys_;
  int64_t lastInputNs_ = 0;
  int64_t quietAtNs_ = INT64_MIN / 2;  // when a sleep last ended with no input
  DelayRhythm<int64_t> rhythm_{DelaySlackMs * NsPerMs};
  int frequencyHz_ = 0;  // what the program last set the speaker to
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

// Whether the terminal decodes UTF-8 whatever the locale says (over ssh
// LANG is often unset while the terminal itself speaks UTF-8): é written as
// UTF-8 at a line's start moves the cursor one column if it does, two if
// not; the terminal tells where the cursor is (DSR 6). No answer in time
// counts as no. Keys typed meanwhile are dropped: the program has not begun.
bool TerminalDecodesUtf8() {
  WriteOut("\r\xc3\xa9\x1b[6n");
  const int64_t deadline = MonotonicNs() + 300 * NsPerMs;
  std::string answer;
  for (;;) {
    const int64_t left = deadline - MonotonicNs();
    if (left <= 0) return false;
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, static_cast<int>(left / NsPerMs) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[64];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) return false;
    answer.append(buffer, static_cast<size_t>(n));
    // ESC [ row ; column R, perhaps after typed keys
    const size_t end = answer.find('R');
    const size_t start = answer.rfind("\x1b[", end);
    if (end == std::string::npos || start == std::string::npos) continue;
    const size_t semicolon = answer.find(';', start);
    if (semicolon == std::string::npos || semicolon > end) continue;
    return answer.compare(semicolon + 1, end - semicolon - 1, "2") == 0;
  }
}

// Once, before the program starts, where the terminal cannot show these:
// how to get them, as x2 for x² and % for ½ would change the sums.
void TellHowToGetTheRealCharacters() {
  std::string message = "\x1b[0m\x1b[H\x1b[2J";
  message += "This terminal's charset lacks some of WEEG's characters: x-squared\r\n";
  message += "shows as x2, one half and one quarter as %. For the real ones, start it\r\n";
  message += "with a UTF-8 locale, e.g.:  LANG=C.UTF-8 weeg\r\n\r\n";
  message += "De tekenset van deze terminal mist tekens van WEEG: x-kwadraat staat er\r\n";
  message += "als x2, een half en een kwart als %. Voor de echte tekens: start WEEG\r\n";
  message += "met een UTF-8-locale, bijvoorbeeld:  LANG=C.UTF-8 weeg\r\n\r\n";
  message += "Press a key / Druk op een toets (or wait / of wacht).";
  WriteOut(message);
  pollfd input = {STDIN_FILENO, POLLIN, 0};
  if (poll(&input, 1, 8000) > 0) {
    char buffer[64];
    (void)!read(STDIN_FILENO, buffer, sizeof buffer);
  }
  WriteOut("\x1b[H\x1b[2J");
}

}  // namespace

int RunInTerminal(const ProgramInfo& info, const HostRunner& run) {
  // No terminal at all first: TERM means nothing then (a service, a pipe).
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "%s: needs a terminal for its input and output (or use --headless).\n", info.name);
    return 1;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
    const std::string which = term == nullptr || *term == '\0' ? "TERM is not set" : std::string("TERM=") + term;
    std::fprintf(stderr,
                 "%s: this terminal (%s) cannot show the screen.\n"
                 "Run it in a terminal such as xterm (at least 80 x 25), or use --headless.\n",
                 info.name, which.c_str());
    return 1;
  }
  std::string charset = ChooseCharset();

  RememberSignalActions();
  // Curses only reads the terminfo entry: it writes nothing and reads no
  // key, all output and input are ours.
  std::FILE* curseOutput = std::fopen("/dev/null", "w");
  SCREEN* screen = curseOutput == nullptr ? nullptr : newterm(term, curseOutput, stdin);
  if (screen == nullptr) {
    if (curseOutput != nullptr) std::fclose(curseOutput);
    std::fprintf(stderr, "%s: unknown terminal type '%s'.\n", info.name, EscapeForMessage(term).c_str());
    return 1;
  }
  set_term(screen);
  std::string bell = Capability("bel");
  if (bell.empty()) bell.push_back('\a');

  std::string error;
  if (!OpenSession(MakeSessionStrings(), &error)) {
    delscreen(screen);
    std::fclose(curseOutput);
    std::fprintf(stderr, "%s: %s\n", info.name, error.c_str());
    return 1;
  }
  if (!IsUtf8Charset(charset) && TerminalDecodesUtf8()) charset = "UTF-8";
  FrameOptions options;
  GlyphTable glyphs = MakeGlyphTable(charset);
  UseLineSet(glyphs, Capability("acsc"), Capability("smacs"), Capability("rmacs"));
  options.glyphs = std::make_shared<const GlyphTable>(glyphs);
  options.trueColor = TrueColorTerminal();
  // x², ½ and ¼: weeg's quiz and theory pages (weegcln shows none of them).
  if (std::strcmp(info.name, "weeg") == 0 && !ShowsAll(glyphs, "\xFD\xAB\xAC")) TellHowToGetTheRealCharacters();
  int status = 0;
  std::string message;
  try {
    TerminalHost terminal(info.name, options, std::move(bell), charset);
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
