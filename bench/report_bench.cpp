// The teacher's report of a class: 30 recorded sessions of 20 minutes each
// (the four exercises at a pupil's pace, then Zakreken), reported as text,
// and as text, CSV and HTML with the pictures of every wrong step.
//
//   build/bench/report_bench [sessions, default 30] [minutes, default 20]
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <random>
#include <string>

#include "tests/journal_fixtures.h"

namespace {

// One pupil's session: each exercise for a fifth of the time with answers
// a few seconds apart, then the game for the rest.
std::string SessionKeys(int seed, int minutes) {
  // The engine is seeded per session and the standard fixes the numbers mt19937 yields, so the
  // same seed and minutes give the same keys on each run.
  std::mt19937 random(seed);
  // Five equal parts, four exercises and the game: 20 minutes gives 240000 ms each. The LL keeps
  // the product in 64 bits.
  const int64_t perPartMs = minutes * 60000LL / 5;
  // Repeating {Enter} weights the draw: 4 of the 17 entries, so roughly every fourth key enters
  // something.
  const char* answers[] = {"1",           "2",      "3",       "4",       "5",       "6",
                           "-",           "0",      "{Enter}", "{Enter}", "{Enter}", "{Enter}",
                           "{Backspace}", "{Left}", "{Right}", "{PgDn}",  "+"};
  const char* gameKeys[] = {"{Left}", "{Right}", "{Down}", "{Up}", "{End}", " ", "{Tab}", "+", "-"};
  std::string keys = "{Enter}j";
  for (int ex = 1; ex <= 4; ++ex) {
    keys += "3" + std::to_string(ex) + "{Enter}";
    for (int64_t ms = 0; ms < perPartMs;) {
      // Waits run from 800 to 4799 ms, about 2.8 s on average, so a part of 240000 ms gets some 86
      // keys. Only the waits count towards the part, and the last one may run past its end.
      const int wait = 800 + static_cast<int>(random() % 4000);
      keys += "{wait " + std::to_string(wait) + "}" + answers[random() % std::size(answers)];
      ms += wait;
    }
    keys += "{Esc}{Esc}{Esc}";
  }
  keys += "{wait 1000}4{Enter}{Enter}3{Enter}";
  for (int64_t ms = 0; ms < perPartMs;) {
    // Faster than in the exercises: 150 to 649 ms, or about 600 keys in 240000 ms.
    const int wait = 150 + static_cast<int>(random() % 500);
    keys += "{wait " + std::to_string(wait) + "}" + gameKeys[random() % std::size(gameKeys)];
    ms += wait;
  }
  return keys;
}

// Wall-clock time, shell and process start included, since system() returns only when the command
// has ended. A failing command is reported on stderr but still timed.
double SecondsOf(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != 0) std::fprintf(stderr, "'%s' ended with %d\n", command.c_str(), status);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int sessions = argc > 1 ? std::atoi(argv[1]) : 30;
  const int minutes = argc > 2 ? std::atoi(argv[2]) : 20;
  std::string pattern = (std::filesystem::temp_directory_path() / "weeg-report-bench-XXXXXX").string();
  // mkdtemp writes the name it chose over the X's, so pattern holds the real folder only after
  // this call.
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string dir = pattern;
  int64_t bytes = 0;
  double virtualMinutes = 0;
  for (int i = 0; i < sessions; ++i) {
    const std::string path = dir + "/" + std::to_string(1000 + i) + ".weeglog";
    // The start minute cycles through 09:00 to 09:09; the remainder keeps it to one digit after
    // the fixed 0.
    RecordHeadless(SessionKeys(i + 1, minutes), path, "09:0" + std::to_string(i % 10) + ":00.00",
                   "Leerling " + std::to_string(i + 1));
    const std::string text = ReadText(path);
    bytes += static_cast<int64_t>(text.size());
    journal::Journal j;
    std::string error;
    if (journal::ParseJournal(text, &j, &error)) virtualMinutes += j.endMs / 60000.0;
  }
  std::printf("%d journals, %.1f virtual minutes in all, %lld bytes (%.0f B/minute)\n", sessions, virtualMinutes,
              static_cast<long long>(bytes), bytes / virtualMinutes);
  const std::string weeg = WEEG_BINARY;
  const double text = SecondsOf(weeg + " --report " + dir + " >" + dir + "/report.txt");
  const double all =
      SecondsOf(weeg + " --report " + dir + " --csv " + dir + "/report.csv --html " + dir + "/report.html >/dev/null");
  const double xlsx = SecondsOf(weeg + " --report " + dir + " --xlsx " + dir + "/report.xlsx >/dev/null");
  // Both start zeroed, so a report that was never written shows as 0 bytes.
  struct stat html {
  }, book{};
  stat((dir + "/report.html").c_str(), &html);
  stat((dir + "/report.xlsx").c_str(), &book);
  std::printf("report, text only:            %.2f s\n", text);
  std::printf("report, text + CSV + HTML:    %.2f s (HTML %lld bytes)\n", all, static_cast<long long>(html.st_size));
  std::printf("report, text + xlsx:          %.2f s (xlsx %lld bytes)\n", xlsx, static_cast<long long>(book.st_size));
  // The folder is left in place with its journals and reports, and each run makes a new one.
  std::printf("files in %s\n", dir.c_str());
  return 0;
}
