// Exact replays, measured: live sessions in the terminal through a
// pseudo-terminal (each of the four exercises, the quiz and three whole
// games, driven by random keys at a pupil's pace), each recorded; then each
// journal replayed headless and its final screen and tone log compared byte
// for byte with the live ones. Prints the journal size per minute.
//
//   build/bench/journal_replay_bench [seconds per exercise, default 40]
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/journal/journal.h"
#include "platform/host/journal/replay_host.h"
#include "platform/machine.h"
#include "shell/main_program.h"
#include "tests/terminal_pty.h"

namespace {

struct Scenario {
  std::string name;
  std::vector<std::string> opening;  // keys and, after each, a text to wait for
  std::vector<std::string> waitFor;
  std::vector<std::string> randomKeys;
  int seconds;
  bool untilTitle;  // a game: play until the title screen is back
};

const std::string Left = "\x1b[D", Right = "\x1b[C", Up = "\x1b[A", Down = "\x1b[B", End = "\x1b[F", PgDn = "\x1b[6~";

struct Result {
  std::string name;
  bool ran = false;
  int64_t journalBytes = 0, virtualMs = 0, keys = 0, jumps = 0;
  bool screenSame = false, tonesSame = false;
  std::string problem;
};

std::string Read(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return {};
  std::string text;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

void Live(const Scenario& s, const std::string& dir, int seed, Result* r) {
  pty_test::Child child(80, 25);
  const std::string base = dir + "/" + s.name;
  if (!pty_test::Start(child, {WEEG_BINARY, "--record", base + ".weeglog", "--screen", base + ".screen", "--tones",
                               base + ".tones", "--data-dir", dir})) {
    r->problem = "cannot start";
    return;
  }
  if (!child.WaitForText("druk op [Enter]")) {
    r->problem = "no intro";
    return;
  }
  // Reads the program's output for a while (ReadFor returns at the first byte).
  const auto pause = [&](int ms) { child.WaitFor([] { return false; }, ms); };
  for (size_t i = 0; i < s.opening.size(); ++i) {
    child.Send(s.opening[i]);
    if (!child.WaitForText(s.waitFor[i])) {
      r->problem = "did not see '" + s.waitFor[i] + "'";
      return;
    }
    pause(400);
  }
  std::mt19937 random(seed);
  const int64_t end = pty_test::NowMs() + s.seconds * 1000LL;
  // Only what is drawn after a mark counts: the terminal keeps old text
  // wherever a new screen leaves cells as they were.
  size_t mark = child.output.size();
  // Shown now, and something drawn since the mark.
  const auto drawnSince = [&](const std::string& text) {
    return child.output.size() > mark && child.screen.Shows(text);
  };
  const auto dump = [&](const char* when) {
    if (std::getenv("WEEG_BENCH_DEBUG") == nullptr) return;
    std::fprintf(stderr, "--- %s %s\n", s.name.c_str(), when);
    for (int row = 1; row <= 25; ++row) std::fprintf(stderr, "%s\n", child.screen.Row(row).c_str());
  };
  while (pty_test::NowMs() < end) {
    child.Send(s.randomKeys[random() % s.randomKeys.size()]);
    pause(static_cast<int>(80 + random() % 420));
    if (s.untilTitle && drawnSince("Enter - Spelen")) break;  // game over and the score list done
  }
  dump("after the random keys");
  // Out: Esc back to the menu (x at the game's title screen), then 9.
  mark = child.output.size();
  for (int tries = 0; tries < 200; ++tries) {
    pause(700);
    if (drawnSince("Kies een mogelijkheid.")) {
      child.Send("9");
      break;
    }
    if (drawnSince("Enter - Spelen")) {
      mark = child.output.size();
      dump("title");
      child.Send("x");
    } else {
      child.Send("\x1b");
    }
  }
  if (!child.WaitExit(20000)) {
    dump("at the end");
    r->problem = "did not end";
    return;
  }
  r->ran = true;
}

void Compare(const std::string& dir, Result* r) {
  const std::string base = dir + "/" + r->name;
  const std::string text = Read(base + ".weeglog");
  r->journalBytes = static_cast<int64_t>(text.size());
  journal::Journal j;
  std::string error;
  if (!journal::ParseJournal(text, &j, &error)) {
    r->problem = error;
    return;
  }
  r->virtualMs = j.endMs;
  for (const journal::Event& e : j.events) {
    if (e.type == 'k') ++r->keys;
    if (e.type == 'j') ++r->jumps;
  }
  journal::ReplayHost replay(j);
  RunMachine(replay, WeegMain);
  if (!replay.Mismatch().empty()) r->problem = replay.Mismatch();
  r->screenSame = host::ScreenDump(replay.Video(), replay.Cursor()) == Read(base + ".screen");
  r->tonesSame = host::ToneLog(replay.Tones()) == Read(base + ".tones");
}

}  // namespace

int main(int argc, char** argv) {
  const int exerciseSeconds = argc > 1 ? std::atoi(argv[1]) : 40;
  std::string pattern = (std::filesystem::temp_directory_path() / "weeg-journal-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string dir = pattern;
  const std::vector<std::string> start = {"\r", "j"};
  const std::vector<std::string> startWait = {"Welkom in dit programma!", "Kies een mogelijkheid."};
  const std::vector<std::string> answers = {"1",  "2",  "3",  "4",    "5",  "6",   "-",  "0", "\r",
                                            "\r", "\r", "\r", "\x7f", Left, Right, PgDn, "+"};
  const std::vector<std::string> gameKeys = {Left, Right, Left, Right, Down, Up, End, " ", "\t", "+", "-", "\r"};
  std::vector<Scenario> scenarios;
  for (int ex = 1; ex <= 4; ++ex) {
    std::vector<std::string> keys = start, waits = startWait;
    keys.insert(keys.end(), {"3", std::to_string(ex), "\r"});
    waits.insert(waits.end(), {"Kies:", "Druk op [Enter]", "Oefening " + std::to_string(ex)});
    scenarios.push_back({"oefening" + std::to_string(ex), keys, waits, answers, exerciseSeconds, false});
  }
  {
    std::vector<std::string> keys = start, waits = startWait;
    keys.insert(keys.end(), {"2", "2"});
    waits.insert(waits.end(), {"Theorie oefenen", "SCORE"});
    scenarios.push_back({"toets", keys, waits, {"1", "2", "\r", "\r"}, exerciseSeconds / 2, false});
  }
  for (int game = 1; game <= 3; ++game) {
    std::vector<std::string> keys = start, waits = startWait;
    keys.insert(keys.end(), {"4\r", "\r", std::to_string(game + 1) + "\r"});
    waits.insert(waits.end(), {"Enter - Spelen", "Kies het niveau", ""});
    scenarios.push_back({"spel" + std::to_string(game), keys, waits, gameKeys, 10 * exerciseSeconds, true});
  }
  std::vector<Result> results(scenarios.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < scenarios.size(); ++i) {
    results[i].name = scenarios[i].name;
    threads.emplace_back(Live, scenarios[i], dir, static_cast<int>(i) + 1, &results[i]);
  }
  for (std::thread& t : threads) t.join();
  int failures = 0;
  std::printf("%-10s %8s %10s %6s %6s %9s %7s %7s\n", "session", "minutes", "journal B", "keys", "jumps", "B/minute",
              "screen", "tones");
  for (Result& r : results) {
    if (r.ran) Compare(dir, &r);
    const double minutes = r.virtualMs / 60000.0;
    const bool ok = r.ran && r.problem.empty() && r.screenSame && r.tonesSame;
    if (!ok) ++failures;
    std::printf("%-10s %8.2f %10lld %6lld %6lld %9.0f %7s %7s %s\n", r.name.c_str(), minutes,
                static_cast<long long>(r.journalBytes), static_cast<long long>(r.keys), static_cast<long long>(r.jumps),
                minutes > 0 ? r.journalBytes / minutes : 0.0, r.screenSame ? "equal" : "DIFFER",
                r.tonesSame ? "equal" : "DIFFER", r.problem.c_str());
  }
  std::printf("journals in %s\n", dir.c_str());
  return failures == 0 ? 0 : 1;
}
