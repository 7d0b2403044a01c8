// Costs of the VGA renderer: a whole frame, one changed cell, a frame with
// nothing new, a blink flip, and a screenshot's PNG.
//   build/bench/pixel_renderer_bench
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/host/pixels/png_file.h"
#include "platform/host/pixels/vga_renderer.h"

namespace {

// The main menu's mix: letters, frames and blanks in several colours, a few
// blinking cells.
struct Screen {
  uint8_t video[4000];
  host::CursorState cursor;
  Screen() {
    for (int i = 0; i < 2000; ++i) {
      video[2 * i] = static_cast<uint8_t>(i % 5 == 0 ? ' ' : 'A' + i % 50);
      if (i / 80 == 2) video[2 * i] = 0xCD;
      video[2 * i + 1] = static_cast<uint8_t>(i % 97 == 0 ? 0x9E : (i % 3 ? 0x1E : 0x07));
    }
    cursor.column = 15;
    cursor.row = 13;
  }
};

void FullFrame(benchmark::State& state) {
  Screen screen;
  auto renderer = std::make_unique<host::VgaRenderer>();
  for (auto _ : state) {
    renderer->Invalidate();
    benchmark::DoNotOptimize(renderer->Render(screen.video, screen.cursor, host::BlinkPhase{}));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(FullFrame)->Unit(benchmark::kMicrosecond);

void OneChangedCell(benchmark::State& state) {
  Screen screen;
  auto renderer = std::make_unique<host::VgaRenderer>();
  renderer->Render(screen.video, screen.cursor, host::BlinkPhase{});
  int cell = 0;
  for (auto _ : state) {
    // A different cell each time, as a typed key or a falling term changes one.
    cell = (cell + 37) % 2000;
    screen.video[2 * cell] ^= 1;
    benchmark::DoNotOptimize(renderer->Render(screen.video, screen.cursor, host::BlinkPhase{}));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(OneChangedCell)->Unit(benchmark::kNanosecond);

void NothingChanged(benchmark::State& state) {
  Screen screen;
  auto renderer = std::make_unique<host::VgaRenderer>();
  renderer->Render(screen.video, screen.cursor, host::BlinkPhase{});
  for (auto _ : state) {
    benchmark::DoNotOptimize(renderer->Render(screen.video, screen.cursor, host::BlinkPhase{}));
  }
}
BENCHMARK(NothingChanged)->Unit(benchmark::kNanosecond);

void BlinkFlip(benchmark::State& state) {
  Screen screen;
  auto renderer = std::make_unique<host::VgaRenderer>();
  bool on = true;
  for (auto _ : state) {
    on = !on;
    benchmark::DoNotOptimize(renderer->Render(screen.video, screen.cursor, host::BlinkPhase{on, on}));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BlinkFlip)->Unit(benchmark::kNanosecond);

void ScreenshotPng(benchmark::State& state) {
  Screen screen;
  auto renderer = std::make_unique<host::VgaRenderer>();
  renderer->Render(screen.video, screen.cursor, host::BlinkPhase{});
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = host::EncodePng(renderer->Pixels(), host::PixelWidth, host::PixelHeight).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(ScreenshotPng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
