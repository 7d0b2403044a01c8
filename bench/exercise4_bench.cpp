// Wall time of a headless replay of one whole exercise-4 series from noon:
// both equations rearranged and answered right, with sound on, to the J/N
// prompt.
#include <benchmark/benchmark.h>

#include <string>

#include "exercises/exercises.h"
#include "platform/host/headless.h"
#include "platform/machine.h"
#include "console/toolkit.h"

namespace {

constexpr int64_t NoonMs = 12LL * 3600 * 1000;

// The two equations of a noon start, solved without a wrong move.
constexpr const char* PerfectSeries =
    "{Enter}"
    "{Left}{Left}{Enter}{Right}{Right}{PgDn}{Enter}{Right}{Right}{Enter}"
    "{Right}{Right}{Enter}{Left}{Left}{PgDn}{Enter}{Enter}{Enter}"
    "-8{Enter}{Enter}-2{Enter}{Enter}4{Enter}{Enter}{Enter}"
    "{Left}{Enter}{Right}{PgDn}{Enter}{Right}{Right}{Enter}"
    "{Right}{Enter}{Left}{PgDn}{Enter}{Enter}{Enter}"
    "9{Enter}{Enter}3{Enter}{Enter}3{Enter}{Enter}";

int Exercise4Program() {
  SaveCursorShape();
  Console().SoundOn = 1;
  ExerciseRun().Progress[4] = {};
  RunExercise4(ExerciseRun().Progress[4]);
  return 0;
}

int Replay(const std::string& keys) {
  auto script = host::ParseKeyScript(keys, nullptr);
  host::HeadlessHost h(std::move(*script), NoonMs);
  return RunMachine(h, Exercise4Program);
}

}  // namespace

static void Exercise4Series(benchmark::State& state) {
  if (Replay(PerfectSeries) != 75 || ExerciseRun().Progress[4].Score != 30) {
    state.SkipWithError("the replay did not end at the J/N prompt with full marks");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Replay(PerfectSeries));
}
BENCHMARK(Exercise4Series)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
