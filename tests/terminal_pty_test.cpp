// The terminal host seen from outside: a pseudo-terminal in, bytes out.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/host/terminal/terminal_host.h"
#include "platform/machine.h"
#include "tests/terminal_pty.h"

namespace {

using pty_test::Child;

// Runs a program in a pseudo-terminal and checks what a user or a shell would notice: the screen,
// the raw bytes, the terminal modes and the exit status. Most tests start the WEEG binary; those
// about single keys and run-time errors run a small key-echo program in a forked copy of the test
// process. Each test sends bytes or signals, with waits for a text or an exit between steps rather
// than fixed sleeps. WaitExit both stores the status and collects the remaining output, so checks
// on either come after it.
const char* const RestoreScreen = "\x1b[?1049l";  // rmcup of xterm-256color
const char* const ShowCursor = "\x1b[?25h";       // in cnorm
const char* const ResetColours = "\x1b(B\x1b[m";  // sgr0

// Shows the code of every key byte it reads from row 1 on; Ctrl-L clears,
// q ends it, e ends it with a run-time error after a stray line on stderr.
int KeyEchoProgram() {
  SetTextColor(7);
  // The tests wait for this word before they send keys. It stays on row 1 until the first Ctrl-L.
  WriteText("ready ");
  for (;;) {
    // An extended key arrives as two bytes, 0 and then its scan code, so F1 prints "0 59 ". The
    // bytes for q, e and Ctrl-L are acted on and not printed, so no expected row can hold them.
    const uint8_t key = ReadKey();
    if (key == 'q') return 0;
    if (key == 12) {
      ClearWindow();
      continue;
    }
    if (key == 'e') {
      std::fputs("a stray warning\n", stderr);
      RunTimeError(2, "File not found");
    }
    WriteNumber(key);
    WriteText(" ");
  }
}

// Handed to Start as the program: it runs in the forked child, and what it returns becomes the
// exit status there.
int RunKeyEcho() {
  static const host::ProgramInfo info = {"keyecho", "", KeyEchoProgram};
  return host::RunInTerminal(info);
}

// Start also returns true when the exec fails, because that happens in the child, which then exits
// with 127. A wrong binary path therefore shows up at a test's first wait.
bool StartWeeg(Child& child, const std::vector<std::string>& env = {}) {
  return pty_test::Start(child, {WEEG_BINARY}, env);
}

TEST(TerminalPty, EnterEnterReachesTheMainMenuAndNineEnds) {
  Child child(100, 30);
  ASSERT_TRUE(StartWeeg(child));
  ASSERT_TRUE(child.WaitForText("druk op [Enter]")) << child.output;
  child.Send("\r");
  ASSERT_TRUE(child.WaitForText("Welkom in dit programma!"));
  child.Send("\r");
  ASSERT_TRUE(child.WaitForText("Kies een mogelijkheid."));
  EXPECT_TRUE(child.screen.Row(7).find("║              BalansWegersOefenprogramma") != std::string::npos)
      << child.screen.Row(7);
  EXPECT_TRUE(child.screen.Row(3).find("╔═══") != std::string::npos) << child.screen.Row(3);
  // Keys the menu does not take, and sequences nobody knows, change nothing.
  child.Send("\x1bOP\x1b[A\x1b[99~x");
  // Sent directly behind the unknown keys: if one of those sequences swallowed this byte, the
  // program would not end and WaitExit would time out.
  child.Send("9");
  ASSERT_TRUE(child.WaitExit());
  ASSERT_TRUE(WIFEXITED(child.status));
  EXPECT_EQ(WEXITSTATUS(child.status), 0);
  EXPECT_NE(child.output.find(RestoreScreen), std::string::npos);
}

TEST(TerminalPty, NoSoundCardLeavesNoMessageBehind) {
  // A sound library that cannot find a device must not print anything:
  // not on the screen, and not after it is given back.
  Child child(100, 30);
  // Both variables go through Start's "NAME=value" form and reach only the child, so the other
  // tests keep their own sound settings.
  ASSERT_TRUE(StartWeeg(child, {"SDL_AUDIODRIVER=alsa", "AUDIODEV=weeg-no-such-device"}));
  ASSERT_TRUE(child.WaitForText("druk op [Enter]")) << child.output;
  child.Send("\r\r");
  ASSERT_TRUE(child.WaitForText("Kies een mogelijkheid."));
  child.Send("9");
  ASSERT_TRUE(child.WaitExit());
  EXPECT_EQ(WEXITSTATUS(child.status), 0);
  const size_t restored = child.output.rfind(RestoreScreen);
  ASSERT_NE(restored, std::string::npos);
  // The search covers the whole output; the restore position only shortens the failure message to
  // what followed the screen.
  EXPECT_EQ(child.output.find("ALSA"), std::string::npos) << child.output.substr(restored);
}

TEST(TerminalPty, KeySequencesOfCommonTerminalsBecomeScanCodes) {
  Child child(80, 25);
  ASSERT_TRUE(pty_test::Start(child, {}, {}, RunKeyEcho));
  ASSERT_TRUE(child.WaitForText("ready"));
  struct Case {
    const char* keys;
    const char* codes;
  };
  // Different terminals send different bytes for the same key, and all must give the same codes.
  // DEL and backspace both become 8, hence "13 8 8 9".
  const Case cases[] = {
      {"\x1bOP\x1bOQ", "0 59 0 60"},      // xterm F1 F2
      {"\x1b[11~\x1b[12~", "0 59 0 60"},  // rxvt
      {"\x1b[[A\x1b[[B", "0 59 0 60"},    // the Linux console
      {"\x1bOA\x1b[B\x1b[D\x1bOC", "0 72 0 80 0 75 0 77"},
      {"\x1b[1~\x1b[4~\x1b[H\x1b[F\x1b[7~\x1b[8~", "0 71 0 79 0 71 0 79 0 71 0 79"},
      {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~", "0 73 0 81 0 82 0 83"},
      {"\r\x7f\b\t", "13 8 8 9"},
      {"\xc3\xa9\xe2\x82\xac;", "130 255 59"},  // é as code page 437; € a key nobody takes
      {"\x1b[99~\x1b[1;5Pz", "122"},            // unknown sequences dropped
  };
  for (const Case& c : cases) {
    child.Send("\x0c");  // 12 clears the row between cases
    child.Send(c.keys);
    child.Send("|");  // 124 marks the end of a case
    // The first case expects "0 59 0 60 124 ". With the marker directly behind the codes, a
    // surplus key fails the match as surely as a missing one.
    const std::string expected = std::string(c.codes) + " 124 ";
    EXPECT_TRUE(child.WaitFor([&] { return child.screen.Row(1).rfind(expected, 0) == 0; }))
        << "keys for " << c.codes << ", row 1: " << child.screen.Row(1);
  }
  // Esc alone is a key once the short Esc delay is over, not held for
  // whatever comes next.
  child.Send("\x0c\x1b");
  EXPECT_TRUE(child.WaitFor([&] { return child.screen.Row(1).rfind("27 ", 0) == 0; })) << child.screen.Row(1);
  child.Send("q");
  ASSERT_TRUE(child.WaitExit());
  EXPECT_EQ(WEXITSTATUS(child.status), 0);
}

TEST(TerminalPty, SignalsRestoreTheTerminal) {
  struct Case {
    const char* name;
    int signal;  // 0: Ctrl-C typed
  };
  for (const Case c : {Case{"Ctrl-C", 0}, Case{"SIGTERM", SIGTERM}, Case{"SIGHUP", SIGHUP}}) {
    Child child(80, 25);
    ASSERT_TRUE(StartWeeg(child));
    termios before{};
    tcgetattr(child.master, &before);
    ASSERT_TRUE(child.WaitForText("druk op [Enter]")) << c.name;
    // Only output after this point counts below, so sequences already written during start-up
    // cannot satisfy the checks.
    const size_t shown = child.output.size();
    if (c.signal == 0) {
      child.Send("\x03");
    } else {
      kill(child.pid, c.signal);
    }
    ASSERT_TRUE(child.WaitExit()) << c.name;
    // The program must die of the signal itself, not exit normally, so that its parent can see
    // what ended it.
    EXPECT_TRUE(WIFSIGNALED(child.status)) << c.name;
    EXPECT_EQ(WTERMSIG(child.status), c.signal == 0 ? SIGINT : c.signal) << c.name;
    const std::string tail = child.output.substr(shown);
    for (const char* restore : {RestoreScreen, ShowCursor, ResetColours}) {
      EXPECT_NE(tail.find(restore), std::string::npos) << c.name;
    }
    if (c.signal != SIGHUP) {
      termios after{};
      tcgetattr(child.master, &after);
      EXPECT_EQ(after.c_lflag & (ECHO | ICANON), before.c_lflag & (ECHO | ICANON)) << c.name;
    }
  }
}

// The Child's pid is then this shell's, with WEEG one process further down. The shell passes on
// the job's status, so the exit checks still speak of WEEG.
int JobControlShell() {
  return pty_test::JobControlShell([] {
    execl(WEEG_BINARY, WEEG_BINARY, static_cast<char*>(nullptr));
    return 127;
  });
}

TEST(TerminalPty, CtrlZGivesTheTerminalBackAndContinuingRepaints) {
  Child child(80, 25);
  ASSERT_TRUE(pty_test::Start(child, {}, {}, JobControlShell));
  termios before{};
  tcgetattr(child.master, &before);
  ASSERT_TRUE(child.WaitForText("druk op [Enter]")) << child.output;
  const size_t shown = child.output.size();
  child.Send("\x1a");
  ASSERT_TRUE(child.WaitFor([&] { return child.output.find("<stopped>", shown) != std::string::npos; }));
  // The shell writes its marker only after the job has stopped, so all that WEEG wrote while
  // giving the terminal back stands before it.
  const std::string stop = child.output.substr(shown);
  for (const char* restore : {RestoreScreen, ShowCursor, ResetColours}) {
    EXPECT_NE(stop.find(restore), std::string::npos) << stop;
  }
  termios stopped{};
  tcgetattr(child.master, &stopped);
  EXPECT_EQ(stopped.c_lflag & (ECHO | ICANON), before.c_lflag & (ECHO | ICANON));

  const size_t resumed = child.output.size();
  // The model ignores the switch between screens and would still hold the old text, which would
  // end the next wait before any repaint.
  child.screen.Clear();
  // Goes to the shell, which waits for this signal and then sends SIGCONT to WEEG.
  kill(child.pid, SIGUSR1);
  ASSERT_TRUE(child.WaitForText("druk op [Enter]")) << child.output.substr(resumed);
  EXPECT_NE(child.output.find("\x1b[?1049h", resumed), std::string::npos);  // smcup again
  child.Send("\r\r");
  ASSERT_TRUE(child.WaitForText("Kies een mogelijkheid."));
  child.Send("9");
  ASSERT_TRUE(child.WaitExit());
  ASSERT_TRUE(WIFEXITED(child.status));
  EXPECT_EQ(WEXITSTATUS(child.status), 0);
}

// WEEG as the terminal's own command: the pty's session leader, its group
// orphaned, so a stop could never be continued. Ctrl-Z changes nothing.
TEST(TerminalPty, CtrlZWithNobodyToContinueItGoesOn) {
  Child child(80, 25);
  ASSERT_TRUE(StartWeeg(child));
  ASSERT_TRUE(child.WaitForText("druk op [Enter]")) << child.output;
  const size_t shown = child.output.size();
  child.Send("\x1a");
  child.Send("\r");
  ASSERT_TRUE(child.WaitForText("Welkom in dit programma!")) << child.output.substr(shown);
  EXPECT_EQ(child.output.find(RestoreScreen, shown), std::string::npos);
  termios modes{};
  tcgetattr(child.master, &modes);
  EXPECT_EQ(modes.c_lflag & (ECHO | ICANON), 0u);  // keys are still the program's, not echoed
  child.Send("\r");
  ASSERT_TRUE(child.WaitForText("Kies een mogelijkheid."));
  child.Send("9");
  ASSERT_TRUE(child.WaitExit());
  EXPECT_EQ(WEXITSTATUS(child.status), 0);
}

TEST(TerminalPty, RunTimeErrorAndStrayStderrShowAfterTheScreen) {
  Child child(80, 25);
  ASSERT_TRUE(pty_test::Start(child, {}, {}, RunKeyEcho));
  ASSERT_TRUE(child.WaitForText("ready"));
  child.Send("e");
  ASSERT_TRUE(child.WaitExit());
  EXPECT_EQ(WEXITSTATUS(child.status), 2);
  const size_t restored = child.output.find(RestoreScreen);
  const size_t stray = child.output.find("a stray warning");
  const size_t report = child.output.find("Runtime error 2: File not found");
  ASSERT_NE(restored, std::string::npos);
  ASSERT_NE(stray, std::string::npos);
  ASSERT_NE(report, std::string::npos);
  // The stray line is written while the program's screen is still up, yet must appear only after
  // the screen is given back, and before the error report.
  EXPECT_LT(restored, stray);
  EXPECT_LT(stray, report);
}

TEST(TerminalPty, NoUsableTerminalTypeEndsWithStatusOne) {
  // A bare "TERM" has no equals sign, so Start removes the variable instead of setting it.
  for (const char* term : {"TERM=dumb", "TERM"}) {
    const std::string said = std::string(term) == "TERM" ? "(TERM is not set)" : "(TERM=dumb)";
    Child child(80, 25);
    ASSERT_TRUE(StartWeeg(child, {term}));
    ASSERT_TRUE(child.WaitExit()) << term;
    EXPECT_EQ(WEXITSTATUS(child.status), 1) << term;
    EXPECT_NE(child.output.find(said + " cannot show the screen"), std::string::npos) << child.output;
    EXPECT_EQ(child.output.find("\x1b["), std::string::npos) << term;
  }
}

TEST(TerminalPty, UnknownTerminalTypeIsNamedWithItsControlBytesEscaped) {
  Child child(80, 25);
  // Start splits at the first equals sign only, so the later one stays part of the value.
  ASSERT_TRUE(StartWeeg(child, {"TERM=x\x1b]52;c;aGk=\x07"}));
  ASSERT_TRUE(child.WaitExit());
  EXPECT_EQ(WEXITSTATUS(child.status), 1);
  EXPECT_NE(child.output.find("unknown terminal type 'x\\e]52;c;aGk=\\a'"), std::string::npos) << child.output;
  EXPECT_EQ(child.output.find("\x1b]52"), std::string::npos);
}

TEST(TerminalPty, TooSmallTerminalIsToldAndRepaintedWhenLarger) {
  Child child(60, 20);
  ASSERT_TRUE(StartWeeg(child));
  ASSERT_TRUE(child.WaitForText("WEEG needs at least 80 x 25")) << child.output;
  EXPECT_TRUE(child.screen.Shows("The terminal is 60 x 20"));
  child.Resize(90, 26);
  // Resize tells only the kernel; the model keeps its size until replaced. The new one is blank,
  // so the text awaited next must come from a repaint.
  child.screen = pty_test::ScreenModel(90, 26);
  ASSERT_TRUE(child.WaitForText("druk op [Enter]")) << child.output;
  // Smaller again mid-run, then back.
  child.Resize(79, 25);
  // One column short with just enough rows: the width alone must bring the notice back.
  ASSERT_TRUE(child.WaitForText("The terminal is 79 x 25"));
  child.Resize(80, 25);
  ASSERT_TRUE(child.WaitForText("druk op [Enter]"));
  EXPECT_FALSE(child.screen.Shows("WEEG needs"));
}

}  // namespace
