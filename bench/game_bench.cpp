// Wall time of headless Zakreken replays: a level-1 game whose components
// all fall untouched, through eight red lines to the GAME OVER screen
// (about 65 s of virtual time), and the same at level 15.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/host/headless.h"
#include "platform/machine.h"
#include "shell/main_program.h"

static void UntouchedGameToGameOver(benchmark::State& state) {
  const std::string keys = "{Enter}{Enter}4{Enter}{Enter}" + std::to_string(state.range(0)) + "{Enter}{wait 75000}";
  int64_t virtualMs = 0;
  for (auto _ : state) {
    auto script = host::ParseKeyScript(keys, nullptr);
    host::HeadlessHost h(std::move(*script), 12LL * 3600 * 1000);
    benchmark::DoNotOptimize(RunMachine(h, WeegMain));
    virtualMs = h.NowMs();
  }
  state.counters["virtual_s"] = static_cast<double>(virtualMs) / 1000.0;
}
BENCHMARK(UntouchedGameToGameOver)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
