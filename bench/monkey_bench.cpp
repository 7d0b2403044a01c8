// The long monkey: random keys through the whole program, one run per
// iteration with a new seed, reporting keys per second and the runs done.
// A failing run prints its seed, clock and key script and stops the bench.
// WEEG_MONKEY_SEED sets the first seed (default: from the wall clock).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/monkey.h"

namespace {

uint32_t FirstSeed() {
  if (const char* text = std::getenv("WEEG_MONKEY_SEED")) return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
  return static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

void Monkey(benchmark::State& state) {
  // A directory of its own with a fresh score list, removed at exit.
  static const struct Scratch {
    std::filesystem::path dir = monkey::EnterScratchDirectory("bench");
    ~Scratch() {
      std::error_code ignored;
      std::filesystem::current_path(dir.parent_path(), ignored);
      std::filesystem::remove_all(dir, ignored);
    }
  } scratch;
  static uint32_t seed = [] {
    const uint32_t first = FirstSeed();
    std::printf("monkey: first seed %u\n", first);
    return first;
  }();
  size_t keys = 0;
  int64_t runs = 0;
  int64_t virtualMs = 0;
  for (auto _ : state) {
    const monkey::Plan plan = monkey::MakePlan(seed++, 300, 6000);
    const monkey::Outcome out = monkey::Play(plan);
    keys += out.keysTaken;
    virtualMs += out.virtualMs;
    ++runs;
    if (out.status != 0) {
      std::fprintf(stderr, "monkey: %s\n", monkey::Verdict(plan, out).c_str());
      state.SkipWithError("a monkey run failed");
      break;
    }
  }
  state.counters["keys"] = benchmark::Counter(static_cast<double>(keys));
  state.counters["keys/s"] = benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kIsRate);
  state.counters["runs"] = benchmark::Counter(static_cast<double>(runs));
  state.counters["virtual_s"] = benchmark::Counter(static_cast<double>(virtualMs) / 1000.0);
}
BENCHMARK(Monkey)->Unit(benchmark::kMillisecond)->MinTime(30.0);

}  // namespace

BENCHMARK_MAIN();
