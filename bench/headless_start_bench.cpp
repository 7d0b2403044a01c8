// Wall time of a headless run from start-up (calibration and intro in
// virtual time) to the main menu.
#include <benchmark/benchmark.h>

#include "platform/host/headless.h"
#include "platform/machine.h"
#include "shell/main_program.h"

static void StartToMainMenu(benchmark::State& state) {
  for (auto _ : state) {
    auto script = host::ParseKeyScript("{Enter}{Enter}", nullptr);
    host::HeadlessHost h(std::move(*script), 12LL * 3600 * 1000);
    benchmark::DoNotOptimize(RunMachine(h, WeegMain));
  }
}
BENCHMARK(StartToMainMenu)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
