// The terminal host under what real terminals and users do to it: bytes
// that make no key, 8-bit charsets, signals of every kind, stops from
// outside, and a screen that is too small for a while.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/terminal/terminal_host.h"
#include "platform/machine.h"
#include "tests/terminal_pty.h"

namespace {

using pty_test::Child;

const char* const RestoreScreen = "\x1b[?1049l";  // rmcup of xterm-256color
const char* const EnterScreen = "\x1b[?1049h";    // smcup
const char* const ShowCursor = "\x1b[?25h";       // in cnorm

int64_t ClockMs() {
  const TimeOfDay t = GetTimeOfDay();
  return ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.hundredth * 10;
}

// Shows the code of every key byte it reads; Ctrl-L clears, q ends. s runs
// 80 delays of 10 ms and shows how long they took by the program's clock;
// f tells whether SIGXFSZ is still ignored.
int EchoProgram() {
  SetTextColor(7);
  WriteText("ready ");
  for (;;) {
    const uint8_t key = ReadKey();
    if (key == 'q') return 0;
    if (key == 12) {
      ClearWindow();
    } else if (key == 's') {
      WriteText("go ");
      const int64_t start = ClockMs();
      for (int i = 0; i < 80; ++i) Delay(10);
      WriteText("took ");
      WriteNumber(ClockMs() - start);
      WriteText(" ms ");
    } else if (key == 'f') {
      struct sigaction action {};
      sigaction(SIGXFSZ, nullptr, &action);
      WriteText(action.sa_handler == SIG_IGN ? "xfsz ignored " : "xfsz not ignored ");
    } else {
      WriteNumber(key);
      WriteText(" ");
    }
  }
}

int RunEcho() {
  static const host::ProgramInfo info = {"echo", "", EchoProgram};
  // No core files from the signals that dump one.
  const rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  return host::RunInTerminal(info);
}

bool RowStartsWith(Child& child, const std::string& text) {
  return child.WaitFor([&] { return child.screen.Row(1).rfind(text, 0) == 0; });
}

bool OutputHas(Child& child, const std::string& text, size_t from = 0) {
  return child.WaitFor([&] { return child.output.find(text, from) != std::string::npos; });
}

void Pause(Child& child, int ms) {
  const int64_t end = pty_test::NowMs() + ms;
  while (pty_test::NowMs() < end) child.ReadFor(static_cast<int>(end - pty_test::NowMs()));
}

TEST(TerminalRobustness, BytesThatMakeNoKeyAreKeysNobodyAllowsNotAHangUp) {
  Child child(80, 25);
  ASSERT_TRUE(pty_test::Start(child, {}, {}, RunEcho));
  ASSERT_TRUE(child.WaitForText("ready"));
  child.Send("\x0c");
  // One read each, as a terminal sends them (each key shown before the
  // next is sent): a Latin-1 é three times, an Alt key with the 8th bit,
  // lone and cut-off UTF-8 lead bytes.
  std::string keys;
  for (const char* bytes : {"\xe9", "\xe9", "\xe9", "\xff", "\x80", "\xc3", "\xf0\x9f", "\xe1"}) {
    child.Send(bytes);
    keys += "255 ";
    ASSERT_TRUE(RowStartsWith(child, keys)) << child.screen.Row(1);
  }
  child.Send("|");
  EXPECT_TRUE(RowStartsWith(child, keys + "124 ")) << child.screen.Row(1);
  child.Send("q");
  ASSERT_TRUE(child.WaitExit());
  ASSERT_TRUE(WIFEXITED(child.status));
  EXPECT_EQ(WEXITSTATUS(child.status), 0);
}

TEST(TerminalRobustness, AHangUpStillEndsIt) {
  // With SIGHUP ignored (nohup) only the end of the input tells.
  Child child(80, 25);
  ASSERT_TRUE(pty_test::Start(child, {}, {}, [] {
    signal(SIGHUP, SIG_IGN);
    return RunEcho();
  }));
  ASSERT_TRUE(child.WaitForText("ready"));
  close(child.master);
  child.master = -1;
  int status = 0;
  const int64_t end = pty_test::NowMs() + 5000;
  pid_t done = 0;
  while (done == 0 && pty_test::NowMs() < end) {
    done = waitpid(child.pid, &status, WNOHANG);
    if (done == 0) usleep(10000);
  }
  ASSERT_EQ(done, child.pid);
  child.pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

TEST(TerminalRobustness, WeegTakesStrayBytesAtTheMainMenu) {
  Child child(80, 25);
  ASSERT_TRUE(pty_test::Start(child, {WEEG_BINARY}));
  ASSERT_TRUE(child.WaitForText("druk op [Enter]"));
  child.Send("\r\r");
  ASSERT_TRUE(child.WaitForText("Kies een mogelijkheid."));
  for (int i = 0; i < 3; ++i) {
    child.Send("\xe9");  // each read, held the Esc delay, and taken on its own
    ASSERT_TRUE(child.WaitIdle());
  }
  child.Send("9");
  ASSERT_TRUE(child.WaitExit());
  ASSERT_TRUE(WIFEXITED(child.status));
  EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.output.substr(child.output.size() - 200);
}

// Locales whose charset is not UTF-8 get their own bytes both ways; the
// 8-bit one is not installed here, its name alone tells the charset.
TEST(TerminalRobustness, EightBitLocalesAreSpokenInTheirCharset) {
  {
    Child child(80, 25);
    child.screen.latin1 = true;
    ASSERT_TRUE(pty_test::Start(child, {}, {"LC_ALL=nl_NL.ISO-8859-1"}, RunEcho));
    ASSERT_TRUE(child.WaitForText("ready"));
    child.Send("\x0c\xe9\xeb\xef\xfc|");
    EXPECT_TRUE(RowStartsWith(child, "130 137 139 129 124 ")) << child.screen.Row(1);
    child.Send("q");
    ASSERT_TRUE(child.WaitExit());
  }
  struct Case {
    const char* locale;
    const char* has;  // the backdrop's star, in the locale's bytes
    const char* hasNot;
  };
  const Case cases[] = {
      {"LC_ALL=nl_NL.ISO-8859-1", "\xb7", "\xc2\xb7"},
      {"LC_ALL=C", ".", "\xb7"},
      {"LC_ALL=C.UTF-8", "\xc2\xb7", nullptr},
  };
  for (const Case& c : cases) {
    Child child(80, 25);
    child.screen.latin1 = std::string(c.locale) != "LC_ALL=C.UTF-8";
    ASSERT_TRUE(pty_test::Start(child, {WEEG_BINARY}, {c.locale}));
    if (std::string(c.locale) == "LC_ALL=C") {
      // Without x², ½ and ¼ the start says how to get them, until a key.
      ASSERT_TRUE(child.WaitForText("LANG=C.UTF-8 weeg")) << child.output;
      child.Send("x");
    }
    ASSERT_TRUE(child.WaitForText("druk op [Enter]")) << c.locale;
    child.Send("\r\r");
    ASSERT_TRUE(child.WaitForText("Kies een mogelijkheid.")) << c.locale;
    child.Send("9");
    ASSERT_TRUE(child.WaitExit()) << c.locale;
    EXPECT_NE(child.output.find(c.has), std::string::npos) << c.locale;
    if (c.hasNot != nullptr) {
      EXPECT_EQ(child.output.find(c.hasNot), std::string::npos) << c.locale;
    }
    if (std::string(c.locale) == "LC_ALL=C") {
      // Nothing but ASCII after the question whether the terminal decodes
      // UTF-8 (which this one does not answer); lines from its line set.
      const size_t asked = child.output.find("\xc3\xa9\x1b[6n");
      ASSERT_NE(asked, std::string::npos);
      for (const char b : child.output.substr(asked + 2)) ASSERT_LT(static_cast<uint8_t>(b), 0x80) << c.locale;
      EXPECT_NE(child.output.find("\x1b(0l\x1b(B\x1b(0q\x1b(B"), std::string::npos);  // ╔═ in xterm's line set
    }
  }
}

// LANG unset over ssh, in a terminal that decodes UTF-8 all the same: told
// so by where é moved the cursor, WEEG speaks UTF-8 both ways.
TEST(TerminalRobustness, ATerminalThatDecodesUtf8GetsItWhateverTheLocale) {
  Child child(80, 25);
  ASSERT_TRUE(pty_test::Start(child, {WEEG_BINARY}, {"LC_ALL=C"}));
  ASSERT_TRUE(child.WaitFor([&] { return child.output.find("\x1b[6n") != std::string::npos; }));
  child.Send("\x1b[1;2R");  // one column on: é was one character
  ASSERT_TRUE(child.WaitForText("druk op [Enter]")) << child.output;
  child.Send("\r\r22");
  ASSERT_TRUE(child.WaitForText("x² + 2x + 1 = 0")) << child.screen.Row(9);
  EXPECT_EQ(child.output.find("LANG=C.UTF-8 weeg"), std::string::npos);  // no hint needed
  child.Send("\x1b");
  ASSERT_TRUE(child.WaitForText("Theorie oefenen"));
  child.Send("\x1b");
  ASSERT_TRUE(child.WaitForText("Kies een mogelijkheid."));
  child.Send("9");
  ASSERT_TRUE(child.WaitExit());
  EXPECT_EQ(WEXITSTATUS(child.status), 0);
}

TEST(TerminalRobustness, EveryTerminatingSignalGivesTheTerminalBack) {
  std::vector<int> signals = {SIGQUIT, SIGABRT, SIGPIPE, SIGXCPU, SIGALRM, SIGUSR1,  SIGUSR2,      SIGVTALRM,
                              SIGPROF, SIGTRAP, SIGSYS,  SIGIO,   SIGPWR,  SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
  // All at once: each waits only for its own start.
  std::vector<std::unique_ptr<Child>> children;
  for (size_t i = 0; i < signals.size(); ++i) {
    children.push_back(std::make_unique<Child>(80, 25));
    ASSERT_TRUE(pty_test::Start(*children.back(), {}, {}, RunEcho));
  }
  std::vector<termios> before(signals.size());
  for (size_t i = 0; i < signals.size(); ++i) {
    Child& child = *children[i];
    ASSERT_TRUE(child.WaitForText("ready")) << strsignal(signals[i]);
    termios raw{};
    tcgetattr(child.master, &raw);
    EXPECT_EQ(raw.c_lflag & ICANON, 0u);
    kill(child.pid, signals[i]);
  }
  for (size_t i = 0; i < signals.size(); ++i) {
    Child& child = *children[i];
    const char* name = strsignal(signals[i]);
    ASSERT_TRUE(child.WaitExit()) << name;
    EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == signals[i]) << name;
    const size_t entered = child.output.find(EnterScreen);
    EXPECT_NE(child.output.find(RestoreScreen, entered), std::string::npos) << name;
    EXPECT_NE(child.output.find(ShowCursor, entered), std::string::npos) << name;
    termios after{};
    tcgetattr(child.master, &after);
    EXPECT_EQ(after.c_lflag & (ECHO | ICANON), static_cast<tcflag_t>(ECHO | ICANON)) << name;
  }
}

TEST(TerminalRobustness, SigxfszStaysIgnored) {
  Child child(80, 25);
  ASSERT_TRUE(pty_test::Start(child, {}, {}, [] {
    signal(SIGXFSZ, SIG_IGN);  // as the command line sets it at the start
    return RunEcho();
  }));
  ASSERT_TRUE(child.WaitForText("ready"));
  child.Send("f");
  EXPECT_TRUE(child.WaitForText("xfsz ignored")) << child.screen.Row(1);
  child.Send("q");
  ASSERT_TRUE(child.WaitExit());
  EXPECT_EQ(WEXITSTATUS(child.status), 0);
}

// Ways the host holds the program for a while; the program's clock must
// not count it. The runs go side by side, each stopped for 1.5 s in the
// middle of 800 ms of delays.
TEST(TerminalRobustness, TimeTheHostHoldsTheProgramIsNotItsTime) {
  struct Case {
    const char* name;
    std::function<int()> program;
    std::function<void(Child&)> hold, release;
  };
  const Case cases[] = {
      {"Ctrl-Z, then fg", [] { return pty_test::JobControlShell(RunEcho); },
       [](Child& c) {
         c.Send("\x1a");
         EXPECT_TRUE(OutputHas(c, "<stopped>"));
       },
       [](Child& c) { kill(c.pid, SIGUSR1); }},
      {"SIGSTOP from outside, cooked modes, SIGCONT", RunEcho,
       [](Child& c) {
         kill(c.pid, SIGSTOP);
         int status = 0;
         EXPECT_EQ(waitpid(c.pid, &status, WUNTRACED), c.pid);
         // What a shell does when its job stops: its own modes back.
         termios cooked{};
         tcgetattr(c.master, &cooked);
         cooked.c_lflag |= ICANON | ECHO;
         tcsetattr(c.master, TCSANOW, &cooked);
       },
       [](Child& c) { kill(c.pid, SIGCONT); }},
      {"too small a screen", RunEcho,
       [](Child& c) {
         c.Resize(60, 20);
         EXPECT_TRUE(OutputHas(c, "needs at least 80 x 25"));
       },
       [](Child& c) { c.Resize(80, 25); }},
  };
  std::vector<std::unique_ptr<Child>> children;
  for (const Case& c : cases) {
    children.push_back(std::make_unique<Child>(80, 25));
    ASSERT_TRUE(pty_test::Start(*children.back(), {}, {}, c.program)) << c.name;
  }
  for (auto& child : children) {
    ASSERT_TRUE(child->WaitForText("ready"));
    child->Send("s");
  }
  for (auto& child : children) ASSERT_TRUE(child->WaitForText("go"));
  Pause(*children.back(), 200);
  std::vector<size_t> held;
  for (size_t i = 0; i < children.size(); ++i) {
    cases[i].hold(*children[i]);
    held.push_back(children[i]->output.size());
  }
  Pause(*children.back(), 1500);
  for (size_t i = 0; i < children.size(); ++i) cases[i].release(*children[i]);
  for (size_t i = 0; i < children.size(); ++i) {
    Child& child = *children[i];
    const char* name = cases[i].name;
    ASSERT_TRUE(child.WaitFor([&] { return child.screen.Row(1).find(" ms") != std::string::npos; })) << name;
    const std::string row = child.screen.Row(1);
    const int ms = std::atoi(row.c_str() + row.find("took ") + 5);
    EXPECT_GE(ms, 790) << name;
    EXPECT_LT(ms, 1300) << name;  // 2300 when the hold counts
    // Set up again after whatever stopped it: raw modes, the screen back.
    termios modes{};
    tcgetattr(child.master, &modes);
    EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), 0u) << name;
    child.Send("\x0cz|");
    EXPECT_TRUE(RowStartsWith(child, "122 124 ")) << name << ": " << child.screen.Row(1);
    child.Send("q");
    ASSERT_TRUE(child.WaitExit()) << name;
    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << name;
  }
  EXPECT_NE(children[1]->output.find(EnterScreen, held[1]), std::string::npos);
}

TEST(TerminalRobustness, KeysTypedBehindTheTooSmallNoticeAreDropped) {
  Child child(80, 25);
  ASSERT_TRUE(pty_test::Start(child, {WEEG_BINARY}));
  ASSERT_TRUE(child.WaitForText("druk op [Enter]"));
  child.Send("\r\r");
  ASSERT_TRUE(child.WaitForText("Kies een mogelijkheid."));
  child.Resize(60, 20);
  child.screen = pty_test::ScreenModel(60, 20);
  ASSERT_TRUE(child.WaitForText("needs at least 80 x 25"));
  child.Send("3");  // the exercise menu, typed blind
  ASSERT_TRUE(child.WaitIdle());
  child.Send("\xe9\x1b[A3");
  ASSERT_TRUE(child.WaitIdle());
  child.Resize(80, 25);
  child.screen = pty_test::ScreenModel(80, 25);
  ASSERT_TRUE(child.WaitForText("Kies een mogelijkheid."));
  ASSERT_TRUE(child.WaitIdle());  // all it was typed is done with
  EXPECT_TRUE(child.screen.Shows("Kies een mogelijkheid."));
  EXPECT_FALSE(child.screen.Shows("Oefening"));
  child.Send("9");
  ASSERT_TRUE(child.WaitExit());
  EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0);
}

}  // namespace
