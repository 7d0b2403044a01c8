// Random keys through the whole program: no crash, no sanitizer report, no
// screen that cannot be left, no exercise bar cell with a strange code. The
// longer run is bench/monkey_bench.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/machine.h"
#include "tests/monkey.h"

namespace monkey_test {
namespace {

// Runs go on with new seeds until a shard has taken its keys: many runs
// end early, when a random 9 reaches the main menu.
constexpr int Shards = 12;
constexpr size_t KeysPerShard = 18000;
constexpr int MaxRunsPerShard = 400;
constexpr int MinKeys = 300;
constexpr int MaxKeys = 4000;

// Runs in a scratch directory of its own and goes back afterwards, so the
// score list of other tests in the same process is not touched.
struct ScratchDirectory {
  std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::path dir;
  explicit ScratchDirectory(const std::string& name) : dir(monkey::EnterScratchDirectory(name)) {}
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(home, ignored);
    std::filesystem::remove_all(dir, ignored);
  }
};

class MonkeyShard : public testing::TestWithParam<int> {};

TEST_P(MonkeyShard, RandomKeysNeverBreakTheProgram) {
  const int shard = GetParam();
  const ScratchDirectory scratch("test" + std::to_string(shard));
  size_t keys = 0;
  int run = 0;
  for (; run < MaxRunsPerShard && keys < KeysPerShard; ++run) {
    const monkey::Plan plan = monkey::MakePlan(static_cast<uint32_t>(1000 * shard + run), MinKeys, MaxKeys);
    const monkey::Outcome out = monkey::Play(plan);
    keys += out.keysTaken;
    ASSERT_EQ(out.status, 0) << monkey::Verdict(plan, out);
  }
  std::printf("monkey shard %d: %d runs, %zu keys taken\n", shard, run, keys);
}

INSTANTIATE_TEST_SUITE_P(Seeds, MonkeyShard, testing::Range(0, Shards));

// The monkey's own checks must fire: a plan's tail that cannot leave, and a
// bar with a bad code.
TEST(MonkeySelf, ReportsKeysRunningOutAndBadBars) {
  monkey::Plan stuck;
  stuck.seed = 1;
  stuck.clock = "12:00:00.00";
  stuck.keys = "{Enter}{Enter}";  // stops at the main menu
  const monkey::Outcome out = monkey::Play(stuck);
  EXPECT_EQ(out.status, 75);
  const std::string verdict = monkey::Verdict(stuck, out);
  EXPECT_NE(verdict.find("seed 1, clock 12:00:00.00"), std::string::npos) << verdict;
  EXPECT_NE(verdict.find("--keys '{Enter}{Enter}'"), std::string::npos) << verdict;

  monkey::Plan good = stuck;
  good.keys = "{Enter}{Enter}9";
  EXPECT_EQ(monkey::Play(good).status, 0);
  monkey::MonkeyHost h(host::KeyScript{}, 0);
  EXPECT_NO_THROW(h.CheckBars());
  ExerciseRun().Progress[2].Cells[7] = 3;  // as if an exercise had left it so
  EXPECT_THROW(h.CheckBars(), host::ProgramExit);
  ExerciseRun().Progress[2].Cells[7] = 2;
}

int IgnoresTheKeyboard() {
  for (;;) IdleWait();
}

int PollsWithoutWaiting() {
  while (!KeyPressed()) {
  }
  return 0;
}

TEST(MonkeySelf, ReportsHangs) {
  const monkey::Plan plan{7, "23:59:59.00", "{wait 1000}x", 1};
  const monkey::Outcome ignoring = monkey::Play(plan, IgnoresTheKeyboard);
  EXPECT_EQ(ignoring.status, monkey::HangStatus);
  EXPECT_NE(monkey::Verdict(plan, ignoring).find("a screen hung"), std::string::npos);
  EXPECT_EQ(monkey::Play(plan, PollsWithoutWaiting).status, monkey::HangStatus);
}

TEST(MonkeySelf, PlansAreReproducible) {
  const monkey::Plan a = monkey::MakePlan(42, 100, 200);
  const monkey::Plan b = monkey::MakePlan(42, 100, 200);
  EXPECT_EQ(a.keys, b.keys);
  EXPECT_EQ(a.clock, b.clock);
  EXPECT_NE(a.keys, monkey::MakePlan(43, 100, 200).keys);
  EXPECT_TRUE(host::ParseKeyScript(a.keys, nullptr).has_value());
}

}  // namespace
}  // namespace monkey_test
