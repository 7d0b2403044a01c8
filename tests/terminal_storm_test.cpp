// A storm of random key bytes and resizes into the real weeg through a
// pseudo-terminal: nothing of it ends the program, and what ends it (Esc
// back to the main menu, then 9) leaves the terminal as it was.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/terminal_pty.h"

namespace {

using pty_test::Child;

// Random input from what terminals send: keys, valid and broken UTF-8,
// known and unknown escape sequences, control bytes. Never a byte that
// ends the program by itself or leads to slow screens: no 9 (the main
// menu's end), 3 and 4 (exercises, the game), k (the joke), and no Ctrl-C,
// Ctrl-Z or Ctrl-\, which signal.
class Storm {
 public:
  explicit Storm(uint32_t seed) : random_(seed) {}

  std::string Next() {
    switch (Pick(10)) {
      case 0:
      case 1:
      case 2:
        return std::string(1, Printable());
      case 3:
      case 4:
        return std::string(1, static_cast<char>(0x80 + Pick(128)));  // not UTF-8 on its own
      case 5: {
        static const char* const characters[] = {"é", "ë", "ï", "ü", "╔", "€", "中", "😀", "\xc3", "\xf0\x9f"};
        return characters[Pick(10)];
      }
      case 6: {
        static const char* const keys[] = {"\x1b[A", "\x1b[B",  "\x1b[C",  "\x1b[D", "\x1bOA", "\x1bOP",
                                           "\x1bOQ", "\x1b[5~", "\x1b[6~", "\x1b[H", "\x1b[F", "\x1b[2~"};
        return keys[Pick(12)];
      }
      case 7: {  // an unknown sequence: CSI, SS3 or an Alt key
        std::string s = "\x1b";
        const int kind = Pick(3);
        if (kind == 0) {
          s += '[';
          for (int i = Pick(5); i > 0; --i) s += "012567;"[Pick(7)];
          s += static_cast<char>('@' + Pick(31));  // a final byte, never k
        } else {
          s += kind == 1 ? "O" : "";
          s += Printable();
        }
        return s;
      }
      default: {
        static const char controls[] = {'\r', '\n', '\t', 0x7F, 0x08, 0x1B, 0x00, 0x01, 0x04, 0x0C, 0x11, 0x13};
        return std::string(1, controls[Pick(sizeof controls)]);
      }
    }
  }

  int Pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }

 private:
  char Printable() {
    for (;;) {
      const char c = static_cast<char>(0x20 + Pick(95));
      if (c != '9' && c != '3' && c != '4' && c != 'k') return c;
    }
  }

  std::mt19937 random_;
};

TEST(TerminalStorm, HundredThousandRandomBytesEndNothing) {
  Child child(80, 25);
  ASSERT_TRUE(pty_test::Start(child, {WEEG_BINARY}));
  termios before{};
  tcgetattr(child.master, &before);
  ASSERT_TRUE(child.WaitForText("druk op [Enter]"));
  child.Send("\r\r");  // no sound: a beep for every stray key would take minutes
  ASSERT_TRUE(child.WaitForText("Kies een mogelijkheid."));

  Storm storm(20261223);
  size_t sent = 0;
  std::string chunk;
  while (sent < 100000) {
    if (storm.Pick(200) == 0) {
      // Mostly large enough, now and then too small.
      const bool small = storm.Pick(4) == 0;
      child.Resize(small ? 40 + storm.Pick(40) : 80 + storm.Pick(40),
                   small ? 10 + storm.Pick(15) : 25 + storm.Pick(20));
    }
    chunk += storm.Next();
    if (chunk.size() >= 512) {
      ASSERT_TRUE(child.SendFlowing(chunk)) << "the program stopped reading";
      sent += chunk.size();
      chunk.clear();
      ASSERT_TRUE(child.Running()) << "ended by the storm, status " << child.status;
    }
  }
  child.Resize(80, 25);
  ASSERT_TRUE(child.WaitIdle()) << "the storm's keys were not all taken";
  ASSERT_TRUE(child.Running()) << "ended by the storm, status " << child.status;

  // Its own keys end it: Esc, each taken on its own, leads a screen up
  // (the storm cannot go many below the main menu), then 9.
  for (int up = 0; up < 10 && !child.screen.Shows("Kies een mogelijkheid."); ++up) {
    child.Send("\x1b");
    ASSERT_TRUE(child.WaitIdle());
  }
  std::string screen;
  for (int row = 1; row <= 25; ++row) screen += child.screen.Row(row) + "\n";
  ASSERT_TRUE(child.screen.Shows("Kies een mogelijkheid.")) << screen;
  child.Send("9");
  ASSERT_TRUE(child.WaitExit());
  ASSERT_TRUE(WIFEXITED(child.status));
  EXPECT_EQ(WEXITSTATUS(child.status), 0);
  EXPECT_NE(child.output.rfind("\x1b[?1049l"), std::string::npos);
  termios after{};
  tcgetattr(child.master, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

}  // namespace
