// Costs of the terminal host: CPU while waiting at the main menu and while
// Zakreken's terms fall at level 15 (with its wake-ups), bytes per frame,
// key-to-screen latency through a pseudo-terminal.
//   build/bench/terminal_host_bench [idle seconds, default 10]
//   build/bench/terminal_host_bench fall [seconds, default 5]   (only the fall)
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/idle_limits.h"
#include "platform/cp437.h"
#include "platform/host/terminal/terminal_host.h"
#include "platform/host/headless.h"
#include "platform/host/terminal/frame_writer.h"
#include "platform/machine.h"
#include "shell/main_program.h"
#include "tests/terminal_pty.h"

namespace {

// Measures the program's costs partly by running it as a child on an 80x25 pseudo-terminal, partly
// by calling the host's code in this process. The child runs compare counters of CPU time and
// context switches at both ends of a time window, opened once the screen has settled. Frame sizes
// come from rendering a menu captured from the headless host, and key latency from a small echo
// program run in place of the game. Only the idle check decides the exit status; the rest is
// printed. The runs at the menu and in the game share this route, which sends each Enter only
// after the text before it has appeared.
bool ToMainMenu(pty_test::Child& child) {
  return child.WaitForText("druk op [Enter]") && (child.Send("\r"), child.WaitForText("Welkom")) &&
         (child.Send("\r"), child.WaitForText("Kies een mogelijkheid."));
}

bool IdleAtMenu(int seconds) {
  pty_test::Child child(80, 25);
  if (!pty_test::Start(child, {WEEG_BINARY}) || !ToMainMenu(child)) {
    std::printf("idle: could not reach the main menu\n");
    return false;
  }
  // Takes in the menu's last output, so that drawing it falls outside the measured window.
  child.ReadFor(200);
  const int64_t before = idle_limits::CpuNs(child.pid);
  const long switches = idle_limits::Switches(child.pid);
  const int64_t start = pty_test::NowMs();
  while (pty_test::NowMs() - start < seconds * 1000LL) child.ReadFor(100);
  // The closing samples are taken before the 9 is sent, so the work of leaving does not count as
  // idling.
  const int64_t after = idle_limits::CpuNs(child.pid);
  const long wakeUps = idle_limits::Switches(child.pid) - switches;
  const double wallMs = static_cast<double>(pty_test::NowMs() - start);
  child.Send("9");
  rusage usage{};
  child.WaitExit(5000, &usage);
  const double idleMs = (after - before) / 1e6;
  // User plus system time of the child's whole life, start-up and exit included, in ms: seconds
  // times 1000, microseconds divided by 1000.
  const double totalMs =
      (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  std::printf("idle at main menu: %.3f ms CPU over %.0f ms; whole run %.1f ms CPU (wait4)\n", idleMs, wallMs, totalMs);
  // The last argument is a percentage of one core: 5 ms of CPU in 10,000 ms gives 0.05.
  return idle_limits::Judge("terminal at the main menu", wakeUps, 100.0 * idleMs / wallMs);
}

// Level 15 (180 ms a fall step), no key pressed: every term falls straight
// down, which is the game's busiest waiting.
void FallAtLevel15(int seconds) {
  pty_test::Child child(80, 25);
  // The steps that wait for a text can fail and stop the chain. The two 800 ms pauses cannot: the
  // comma expression ends in true, and they only give the game's opening screens time.
  const bool started = pty_test::Start(child, {WEEG_BINARY}) && ToMainMenu(child) &&
                       (child.Send("4"), child.ReadFor(800), child.Send("\r"), child.ReadFor(800), true) &&
                       (child.Send("\r"), child.WaitForText("Kies het niveau")) &&
                       (child.Send("15\r"), child.WaitForText("Niv.: 15"));
  if (!started) {
    std::printf("fall: could not start a game at level 15\n");
    return;
  }
  child.ReadFor(300);
  const int64_t cpu0 = idle_limits::CpuNs(child.pid);
  const long switches0 = idle_limits::Switches(child.pid);
  const int64_t start = pty_test::NowMs();
  while (pty_test::NowMs() - start < seconds * 1000LL) child.ReadFor(100);
  const int64_t cpu1 = idle_limits::CpuNs(child.pid);
  const long switches1 = idle_limits::Switches(child.pid);
  const double wallMs = static_cast<double>(pty_test::NowMs() - start);
  // Checked after the closing samples. If the level line has gone, the window also covered
  // something other than falling terms, and the printed line says so.
  const bool stillFalling = child.screen.Shows("Niv.: 15");
  child.Send("\x1b");
  child.ReadFor(300);
  kill(child.pid, SIGTERM);
  child.WaitExit(5000);
  // Context switches per second and CPU share: over 5000 ms, 550 switches give 110 a second, and
  // 25 ms of CPU gives 0.5%.
  std::printf(
      "terms falling at level 15: %.1f wake-ups a second, %.3f%% of one core over %.0f ms "
      "(goal: at most 110 and 0.5%%)%s\n",
      (switches1 - switches0) * 1000.0 / wallMs, 100.0 * (cpu1 - cpu0) / 1e6 / wallMs, wallMs,
      stillFalling ? "" : " (the game had ended: measure fewer seconds)");
}

// The main menu as the headless host leaves it.
void MainMenuScreen(uint8_t* video, host::CursorState* cursor) {
  auto script = host::ParseKeyScript("{Enter}{Enter}", nullptr);
  host::HeadlessHost h(std::move(*script), 12LL * 3600 * 1000);
  RunMachine(h, WeegMain);
  // 80 x 25 cells of two bytes, character then attribute, make 4000. The copy must follow
  // RunMachine, which leaves the menu in video memory.
  std::copy(VideoMemory(), VideoMemory() + 4000, video);
  *cursor = h.Cursor();
}

void FrameBytes() {
  uint8_t menu[4000];
  host::CursorState cursor;
  MainMenuScreen(menu, &cursor);
  size_t visible = 0, nonBlank = 0;
  for (int i = 0; i < 4000; i += 2) {
    // The yardstick for a whole frame is the UTF-8 length of its characters alone; attributes are
    // stepped over. One sum takes every cell, the other leaves out spaces.
    const size_t n = Cp437GlyphUtf8(menu[i]).size();
    visible += n;
    if (menu[i] != ' ') nonBlank += n;
  }
  for (const bool trueColor : {false, true}) {
    host::FrameOptions options;
    options.trueColor = trueColor;
    // Starts out empty, so the first RenderFrame has to send the whole menu. After that it stands
    // for a terminal already showing the menu.
    host::SentFrame sent;
    const size_t full = host::RenderFrame(sent, menu, cursor, options).size();
    // Every cell in turn changed to a glyph of another colour and blink.
    size_t worst = 0, total = 0;
    for (int at = 0; at < 4000; at += 2) {
      // A fresh copy for each cell, so that every change is measured against the same menu and not
      // against the previous change.
      host::SentFrame s = sent;
      uint8_t next[4000];
      std::copy(menu, menu + 4000, next);
      next[at] = 0xDB;
      // Flipping all bits gives an attribute that differs from the old one whatever it was, 0x07
      // becoming 0xF8, so the cell changes even where the character was 0xDB already.
      next[at + 1] = static_cast<uint8_t>(menu[at + 1] ^ 0xFF);
      const size_t bytes = host::RenderFrame(s, next, cursor, options).size();
      worst = std::max(worst, bytes);
      total += bytes;
    }
    std::printf(
        "%s: one changed cell %.1f bytes on average, at most %zu (limit 32); "
        "whole main menu %zu bytes = %.2f x its %zu bytes of screen text (limit 3), "
        "%.2f x its %zu bytes of non-blank text\n",
        trueColor ? "truecolor" : "ANSI", total / 2000.0, worst, full, static_cast<double>(full) / visible, visible,
        static_cast<double>(full) / nonBlank, nonBlank);
  }
}

// The time of day as one number, so that two readings can be subtracted: 01:02:03.04 gives 372304.
int64_t Hundredths() {
  const TimeOfDay t = GetTimeOfDay();
  return ((t.hour * 60LL + t.minute) * 60 + t.second) * 100 + t.hundredth;
}

// Echoes key codes on row 1; d runs 100 delays of 10 ms and shows how long
// they took on row 2.
int EchoProgram() {
  for (;;) {
    const uint8_t key = ReadKey();
    if (key == 'q') return 0;
    if (key == 'd') {
      const int64_t start = Hundredths();
      for (int i = 0; i < 100; ++i) Delay(10);
      MoveCursor(1, 2);
      WriteText("delays ");
      // Hundredths times 10 are milliseconds: a difference of 100 prints as 1000.
      WriteNumber(static_cast<long>((Hundredths() - start) * 10));
      WriteText(" ms ");
      continue;
    }
    MoveCursor(1, 1);
    WriteNumber(key);
    // The blanks wipe the last digit of a longer code shown before. KeyLatency also matches on
    // them, so 97 cannot be taken for the start of a longer number.
    WriteText("  ");
  }
}

int RunEcho() {
  static const host::ProgramInfo info = {"echo", "", EchoProgram};
  return host::RunInTerminal(info);
}

void KeyLatency(int presses) {
  pty_test::Child child(80, 25);
  if (!pty_test::Start(child, {}, {}, RunEcho)) return;
  child.ReadFor(200);
  std::vector<double> ms;
  for (int i = 0; i < presses; ++i) {
    // Alternates a and b, codes 97 and 98. With one key repeated, the text of the previous press
    // would end the wait at once.
    const char key = static_cast<char>('a' + i % 2);
    const std::string shown = std::to_string(static_cast<int>(key)) + "  ";
    timespec t0{}, t1{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    child.Send(std::string(1, key));
    if (!child.WaitFor([&] { return child.screen.Row(1).rfind(shown, 0) == 0; }, 2000)) break;
    clock_gettime(CLOCK_MONOTONIC, &t1);
    // The nanosecond part may be negative and still adds up: from 5.9995 s to 6.0005 s is 1000 -
    // 999 = 1 ms.
    ms.push_back((t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6);
  }
  // Esc alone: curses waits its Esc delay for a sequence that never comes.
  std::vector<double> escMs;
  for (int i = 0; i < 20; ++i) {
    // Puts 97 back on the row first, so that the 27 awaited below belongs to this Esc and not to
    // the one before.
    child.Send("a");
    child.WaitFor([&] { return child.screen.Row(1).rfind("97  ", 0) == 0; }, 2000);
    const int64_t t0 = pty_test::NowMs();
    child.Send("\x1b");
    if (!child.WaitFor([&] { return child.screen.Row(1).rfind("27  ", 0) == 0; }, 2000)) break;
    escMs.push_back(static_cast<double>(pty_test::NowMs() - t0));
  }
  std::sort(escMs.begin(), escMs.end());
  if (!escMs.empty()) {
    std::printf("Esc alone recognised after: median %.0f ms, max %.0f ms (Esc delay 25 ms)\n", escMs[escMs.size() / 2],
                escMs.back());
  }
  child.Send("d");
  child.WaitFor([&] { return child.screen.Row(2).find(" ms") != std::string::npos; }, 3000);
  // "delays " is 7 characters long; the next 8 hold the number and its unit, as in "1000 ms ".
  std::printf("100 delays of 10 ms took %s by the clock (nominal 1000 ms)\n", child.screen.Row(2).substr(7, 8).c_str());
  child.Send("q");
  child.WaitExit();
  // Without a single echoed press there is no median to take. The test comes after the q, so the
  // child has been told to quit either way.
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  std::printf(
      "key press to updated screen through a pty: median %.3f ms, 90%% %.3f ms, max %.3f ms over %zu presses "
      "(limit: median 5 ms)\n",
      ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back(), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "fall") {
    FallAtLevel15(argc > 2 ? std::atoi(argv[2]) : 5);
    // This mode only prints its figures and has no verdict, hence always 0.
    return 0;
  }
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  FrameBytes();
  KeyLatency(200);
  FallAtLevel15(5);
  return IdleAtMenu(seconds) ? 0 : 1;
}
