// Games saving side by side: rounds of headless weeg processes, all ending a
// game with a score and their own name in one score-list folder at once.
// Prints how many scores the list kept and how long the rounds took.
//   score_lock_bench [ROUNDS [GAMES]]   (default 12 rounds of 8 games)
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/score_stress.h"

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 12;
  const int games = argc > 2 ? std::atoi(argv[2]) : 8;
  if (rounds < 1 || games < 1 || games > ScoreEntryCount) {
    std::fprintf(stderr, "usage: %s [ROUNDS [GAMES (1-12)]]\n", argv[0]);
    return 2;
  }
  std::string dir = (std::filesystem::temp_directory_path() / "weeg-score-lock-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  int saved = 0, failed = 0, worstRound = games;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 1; round <= rounds; ++round) {
    const score_stress::Round r = score_stress::PlayRound(WEEG_BINARY, dir, round, games);
    saved += r.savedScores;
    failed += r.failedRuns;
    if (r.savedScores < worstRound) worstRound = r.savedScores;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  const int total = rounds * games;
  std::printf("%d rounds of %d games side by side: %d of %d scores kept, %d lost, %d runs failed\n", rounds, games,
              saved, total, total - saved, failed);
  std::printf("fewest kept in one round: %d of %d; %.2f s in all, %.1f ms a round\n", worstRound, games, seconds,
              1000 * seconds / rounds);
  return saved == total && failed == 0 ? 0 : 1;
}
