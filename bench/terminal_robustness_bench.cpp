// What ends the terminal host, measured through pseudo-terminals:
//  - the bytes 0x80-0xFF, one by one, three rounds, at each screen of weeg
//    and at weegcln's question: how many runs they end (should be none);
//  - 16 terminating signals x 20 tries at random moments of the start:
//    how often the terminal is not given back (modes by tcgetattr, the
//    leave sequence after the last enter sequence).
//   build/bench/terminal_robustness_bench [tries per signal, default 20]
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/terminal_pty.h"

namespace {

using pty_test::Child;

// Puts the program under two kinds of stress through pseudo-terminals and prints counts, which do
// not affect the exit status. The first part walks a table of screens: a fresh child is typed to
// each one, fed the high bytes and then checked for being alive. The second starts one child per
// signal at the same time, signals each after a random delay, and compares the terminal's modes
// and the output with what a clean return needs. Before both, main turns off core dumps and makes
// the scratch directory in which the children of the first part run.
const char* const EnterScreen = "\x1b[?1049h";
const char* const LeaveScreen = "\x1b[?1049l";
const char* const ShowCursor = "\x1b[?25h";

// One row of the table in main. The keys are typed into a new process, so they must lead all the
// way from its start; shows is the text that proves arrival.
struct Screen {
  const char* name;
  const char* keys;  // from the start
  const char* shows;
  const char* program = WEEG_BINARY;
};

void Pause(Child& child, int ms) {
  // Reads instead of sleeping, so that a child with much to draw does not block on a full
  // pseudo-terminal.
  const int64_t end = pty_test::NowMs() + ms;
  while (pty_test::NowMs() < end) child.ReadFor(static_cast<int>(end - pty_test::NowMs()));
}

// True when the screen was reached and the bytes left the program running.
bool HighBytesEndNothing(const Screen& s, const std::string& directory, bool* reached) {
  Child child(80, 25);
  if (!pty_test::Start(child, {s.program}, {}, [&] {
        // Runs in the child: a file the program writes to its current directory then lands in the
        // scratch directory. 126 and 127 follow the shell's codes for a command that could not be
        // run.
        if (chdir(directory.c_str()) != 0) return 126;
        execl(s.program, s.program, static_cast<char*>(nullptr));
        return 127;
      })) {
    return false;
  }
  *reached = false;
  const char* keys = s.keys;
  // Each key once the screen before it is up: a key typed during an
  // animation may be taken by it.
  if (*keys != '\0' && !child.WaitForText("druk op [Enter]")) return false;
  for (; *keys != '\0'; ++keys) {
    child.Send(std::string(1, *keys));
    Pause(child, 400);
  }
  // Returning with reached still false lets main print "not reached" rather than "ENDED".
  if (!child.WaitForText(s.shows, 5000)) return false;
  *reached = true;
  for (int round = 0; round < 3; ++round) {
    // An int, because a byte counter would wrap from 0xFF to 0 and never end the loop. The 128
    // values times 3 rounds make 384 bytes, over a second for each screen at 3 ms apiece.
    for (int b = 0x80; b <= 0xFF; ++b) {
      child.Send(std::string(1, static_cast<char>(b)));
      Pause(child, 3);  // one read each
    }
  }
  // Gives the program time to act on the last bytes before it is checked.
  Pause(child, 200);
  return child.Running();
}

struct SignalResult {
  int runs = 0, restored = 0, enteredScreen = 0;
};

void SignalTries(int tries) {
  // Each of these ends a process by default. SIGKILL is absent because no program can catch it and
  // clean up.
  const int signals[] = {SIGINT,  SIGQUIT, SIGTERM,   SIGHUP,  SIGABRT, SIGPIPE, SIGXCPU, SIGALRM,
                         SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGTRAP, SIGSYS,  SIGIO,   SIGRTMIN};
  constexpr int Count = sizeof signals / sizeof signals[0];
  // The fixed seed gives the same series of delays each time the bench runs.
  std::mt19937 random(1223);
  SignalResult results[Count];
  const int64_t start = pty_test::NowMs();
  for (int round = 0; round < tries; ++round) {
    std::vector<std::unique_ptr<Child>> children;
    std::vector<termios> before(Count);
    std::vector<int> delayMs(Count);
    for (int i = 0; i < Count; ++i) {
      children.push_back(std::make_unique<Child>(80, 25));
      pty_test::Start(*children.back(), {WEEG_BINARY});
      tcgetattr(children.back()->master, &before[i]);
      delayMs[i] = static_cast<int>(random() % 600);  // from start-up to the intro's animation
    }
    const int64_t started = pty_test::NowMs();
    for (int i = 0; i < Count; ++i) {
      Child& child = *children[i];
      const int64_t at = started + delayMs[i];
      // Signals go out in table order, so a delay is a lower bound: with delays of 500 and 100 ms,
      // the second child gets its signal right after the first, at about 500. Reading from all
      // children meanwhile keeps the waiting ones from blocking on their output.
      while (pty_test::NowMs() < at) {
        for (auto& c : children) c->ReadFor(0);
        child.ReadFor(1);
      }
      kill(child.pid, signals[i]);
    }
    for (int i = 0; i < Count; ++i) {
      Child& child = *children[i];
      SignalResult& r = results[i];
      ++r.runs;
      // A child that outlives its signal by 5 s counts as a run, but not as restored.
      if (!child.WaitExit(5000)) continue;
      termios after{};
      tcgetattr(child.master, &after);
      const bool modes = after.c_lflag == before[i].c_lflag && after.c_iflag == before[i].c_iflag;
      const size_t entered = child.output.rfind(EnterScreen);
      // Stays true for a child that ended before it entered the alternate screen: there is nothing
      // to leave, and only the modes and the cause of death count.
      bool screen = true;
      if (entered != std::string::npos) {
        ++r.enteredScreen;
        screen = child.output.find(LeaveScreen, entered) != std::string::npos &&
                 child.output.find(ShowCursor, entered) != std::string::npos;
      }
      // The process must die of the very signal sent. One that tidied up and then exited normally
      // would not count as restored.
      const bool bySignal = WIFSIGNALED(child.status) && WTERMSIG(child.status) == signals[i];
      if (modes && screen && bySignal) ++r.restored;
    }
  }
  int runs = 0, restored = 0;
  for (int i = 0; i < Count; ++i) {
    // sigabbrev_np returns names without the SIG that the format adds, and has none for real-time
    // signals.
    const char* name = signals[i] == SIGRTMIN ? "RTMIN" : sigabbrev_np(signals[i]);
    std::printf("  SIG%-8s restored %2d of %2d (%d after the screen was set up)\n", name, results[i].restored,
                results[i].runs, results[i].enteredScreen);
    runs += results[i].runs;
    restored += results[i].restored;
  }
  std::printf("signals: terminal given back in %d of %d runs (%d signals x %d tries, %.1f s)\n", restored, runs, Count,
              tries, (pty_test::NowMs() - start) / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int tries = argc > 1 ? std::atoi(argv[1]) : 20;
  const rlimit noCore = {0, 0};
  // Children inherit the limit; without it, signals such as SIGQUIT and SIGABRT could leave a core
  // file at each try.
  setrlimit(RLIMIT_CORE, &noCore);
  std::string pattern = (std::filesystem::temp_directory_path() / "weeg-robust-XXXXXX").string();
  // Replaces the X's in place, so pattern holds the real directory name from here on.
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string scratch = pattern;
  const std::string weegcln = std::string(WEEG_BINARY) + "cln";  // built beside weeg

  // Keys read from left to right: "\r\r31\r" is two Enters to the main menu, 3 for the exercises,
  // 1 for the first, and Enter past its introduction. The last row points into weegcln, which must
  // outlive the table.
  const Screen screens[] = {
      {"intro", "", "druk op [Enter]"},
      {"welcome", "\r", "Welkom in dit programma!"},
      {"main menu", "\r\r", "Kies een mogelijkheid."},
      {"instructions menu", "\r\r1", "Werking programma"},
      {"theory menu", "\r\r2", "Theorie bestuderen"},
      {"theory page", "\r\r21", "Wat is een eerstegraadsvergelijking?"},
      {"exercise menu", "\r\r3", "Oefening 1"},
      {"exercise 1 intro", "\r\r31", "In oefening 1"},
      {"exercise 1 entry", "\r\r31\r", "Vereenvoudig de vergelijking"},
      {"game splash", "\r\r4", "Verder"},
      {"game title", "\r\r4\r", "Enter - Spelen"},
      {"level choice", "\r\r4\r\r", "Kies het niveau"},
      {"game play", "\r\r4\r\r1\r", "Score:"},
      {"weegcln question", "", "(J/N)", weegcln.c_str()},
  };
  int reachedCount = 0, survived = 0;
  for (const Screen& s : screens) {
    bool reached = false;
    const bool ok = HighBytesEndNothing(s, scratch, &reached);
    std::printf("  %-18s %s\n", s.name, !reached ? "not reached" : ok ? "still running" : "ENDED");
    reachedCount += reached;
    survived += reached && ok;
  }
  std::printf("bytes 0x80-0xFF one by one, 3 rounds: %d of %d screens still running (%d reached)\n", survived,
              static_cast<int>(sizeof screens / sizeof screens[0]), reachedCount);
  SignalTries(tries);
  // rmdir removes only an empty directory, so the file the program may have left there goes first.
  // If there is none, the failed remove does no harm.
  std::string cleanup = std::string(scratch) + "/WEEGFILE.DAT";
  std::remove(cleanup.c_str());
  rmdir(scratch.c_str());
  return 0;
}
