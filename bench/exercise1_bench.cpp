// Wall time of a headless replay of one whole exercise-1 series: five
// equations answered right, with sound on, to "Nog een keer ? (J/N)".
#include <benchmark/benchmark.h>

#include <string>

#include "exercises/exercises.h"
#include "platform/host/headless.h"
#include "platform/machine.h"
#include "console/toolkit.h"

namespace {

constexpr int64_t NoonMs = 12LL * 3600 * 1000;

int Exercise1Program() {
  Console().SoundOn = 1;
  ExerciseRun().Progress[1] = {};
  RunExercise1(ExerciseRun().Progress[1]);
  return 0;
}

int Replay(const std::string& keys) {
  auto script = host::ParseKeyScript(keys, nullptr);
  host::HeadlessHost h(std::move(*script), NoonMs);
  return RunMachine(h, Exercise1Program);
}

// The coefficient on screen: work-window row 5, columns 11 to 13.
int ShownCoefficient() {
  std::string text;
  for (int column = 13; column <= 15; ++column) text += static_cast<char>(ScreenChar(column, 9));
  return std::stoi(text);
}

// Reads each equation off the screen and answers it right at once.
std::string RightAnswers() {
  std::string keys = "{Enter}";
  for (int equation = 1; equation <= 5; ++equation) {
    Replay(keys);
    keys += std::to_string(ShownCoefficient()) + "{Enter}{Enter}";
    if (equation < 5) keys += "{Enter}";
  }
  return keys;
}

}  // namespace

static void Exercise1Series(benchmark::State& state) {
  const std::string keys = RightAnswers();
  if (Replay(keys) != 75 || ExerciseRun().Progress[1].Score != 30) {
    state.SkipWithError("the replay did not end at the J/N prompt with full marks");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Replay(keys));
}
BENCHMARK(Exercise1Series)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
