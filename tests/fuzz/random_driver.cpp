// Runs the fuzz target without libFuzzer: mutations of a valid score file
// and plain random bytes, for a bounded time. Takes libFuzzer's
// -max_total_time=SECONDS and -seed=N so one test command fits both.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "game/score_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  double seconds = 2;
  unsigned seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("-max_total_time=", 0) == 0) seconds = std::stod(arg.substr(16));
    if (arg.rfind("-seed=", 0) == 0) seed = static_cast<unsigned>(std::stoul(arg.substr(6)));
  }
  std::vector<uint8_t> valid(ScoreFileBytes);
  EncodeScoreFile(DefaultScoreList(), valid.data());
  std::mt19937 random(seed);
  const auto byte = [&] { return static_cast<uint8_t>(random() & 0xFF); };
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    std::vector<uint8_t> input;
    switch (random() % 3) {
      case 0:  // random bytes around the file's size
        input.resize(ScoreFileBytes - 4 + random() % 9);
        for (auto& b : input) b = byte();
        break;
      case 1:  // a valid file with some bytes changed, maybe cut or extended
        input = valid;
        for (unsigned n = random() % 16; n > 0; --n) input[random() % input.size()] = byte();
        input.resize(ScoreFileBytes - 8 + random() % 17, byte());
        break;
      default:  // any short length
        input.resize(random() % ScoreFileBytes);
        for (auto& b : input) b = byte();
        break;
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ++runs;
  }
  std::printf("score_file_fuzz: %ld inputs in %.1f s, no failure\n", runs, seconds);
  return 0;
}
