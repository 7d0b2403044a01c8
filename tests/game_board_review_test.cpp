// A fall whose machine is held up part-way, and a fall across the hour.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/game_fixtures.h"

namespace {

// The headless host, but once, at a given virtual time, one idle pass
// takes much longer: the machine was busy elsewhere.
class HeldUpHost : public host::HeadlessHost {
 public:
  HeldUpHost(host::KeyScript script, int64_t startMs, int64_t holdAtMs, int holdMs)
      : HeadlessHost(std::move(script), startMs), holdAtMs_(holdAtMs), holdMs_(holdMs) {}
  void Idle() override {
    HeadlessHost::Idle();
    Hold();
  }
  void IdleUntil(int64_t untilMs) override {
    HeadlessHost::IdleUntil(untilMs);
    Hold();
  }

 private:
  void Hold() {
    if (holdMs_ > 0 && NowMs() >= holdAtMs_) {
      DelayMs(holdMs_);
      holdMs_ = 0;
    }
  }

  int64_t holdAtMs_;
  int holdMs_;
};

// The headless host, counting the times a real host would wake up: each
// delay and each idle poll.
class WakeCountingHost : public host::HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;
  long wakeUps = 0;
  void DelayMs(int ms) override {
    ++wakeUps;
    HeadlessHost::DelayMs(ms);
  }
  void Idle() override {
    ++wakeUps;
    HeadlessHost::Idle();
  }
  void IdleUntil(int64_t untilMs) override {
    ++wakeUps;
    HeadlessHost::IdleUntil(untilMs);
  }
};

BoardCell Fallen;
int FallenRow;
int16_t FallStepMs = 300;

// Score 10, a full field, level-1 range; one component falls untouched
// onto the "=" block.
int FallOnce() {
  ClearBoard(Zakreken().GameBoard);
  Zakreken().FieldRows = 9;
  Zakreken().RedLines = 0;
  Zakreken().GameScore = 10;
  Zakreken().NumberRange = 10;
  Zakreken().FallDelay = FallStepMs;
  Zakreken().GameEscape = 0;
  const Equation e = MakeEquation({{4, 2, CellKind::XTerm}, {5, 4, CellKind::Number}}, 2);
  ShowGameEquation(Zakreken().FieldRows, e, Zakreken().GameBoard);
  Fallen = NumberCell(3);
  DropComponent(Zakreken().FieldRows, Fallen, Zakreken().GameBoard);
  FallenRow = 0;
  for (int r = 1; r <= BoardRows; ++r) {
    if (Zakreken().GameBoard[EqualsColumn][r].kind == CellKind::Number) FallenRow = r;
  }
  return 0;
}

struct HeldUpRun {
  int status;
  int64_t endMs;  // the fall ends the run
  uint8_t video[4000];
  uint8_t Char(int column, int row) const { return video[((row - 1) * 80 + column - 1) * 2]; }
  uint8_t Attr(int column, int row) const { return video[((row - 1) * 80 + column - 1) * 2 + 1]; }
};

HeldUpRun RunHeldUp(const char* clock, int64_t holdAtMs, int holdMs) {
  std::string error;
  auto script = host::ParseKeyScript("{wait 60000}", &error);
  int64_t startMs = 0;
  host::ParseClock(clock, &startMs);
  HeldUpHost h(std::move(*script), startMs, holdAtMs, holdMs);
  HeldUpRun run{};
  run.status = RunMachine(h, FallOnce);
  run.endMs = h.NowMs();
  std::memcpy(run.video, VideoMemory(), sizeof run.video);
  return run;
}

TEST(GameBoardReview, OneHeldUpStepCostsFourRedLinesAndThenTheFallGoesOn) {
  // Each step lasts 280 ms: line k waits from (k - 1) x 280 ms. A hold of
  // 500 ms makes that one step overrun; the next steps must not.
  struct Case {
    const char* name;
    const char* clock;
    int64_t holdAtMs;
    int holdMs;
    int16_t fieldRows;
    int16_t score;
    int landedRow;  // one row above the "=" block, wherever that now is
  } const cases[] = {
      {"no hold-up", "10:00:00.00", 0, 0, 9, 10, 8},
      {"across the hour is no hold-up", "10:59:58.00", 0, 0, 9, 10, 8},
      {"held up high in the field", "10:00:00.00", 1000, 500, 5, 4, 4},
      {"held up on the landing line", "10:00:00.00", 4000, 500, 5, 4, 4},
      {"held up while the hour turns", "10:59:59.00", 1000, 500, 5, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HeldUpRun run = RunHeldUp(c.clock, c.holdAtMs, c.holdMs);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(Zakreken().FieldRows, c.fieldRows);
    EXPECT_EQ(Zakreken().RedLines, 9 - c.fieldRows);
    EXPECT_EQ(Zakreken().GameScore, c.score);
    EXPECT_EQ(FallenRow, c.landedRow);
    EXPECT_EQ(Zakreken().GameBoard[EqualsColumn][c.landedRow + 1].kind, CellKind::EqualsBlock);
    // Drawn on the upper line of its row, and only there.
    EXPECT_EQ(run.Char(5 * EqualsColumn + 15 + 3, 2 * c.landedRow + 2), '3');
    for (int line = 1; line <= 2 * c.fieldRows - 1; ++line) {
      if (line == 2 * c.landedRow - 1) continue;
      EXPECT_EQ(run.Char(5 * EqualsColumn + 15 + 3, line + 3), ' ') << "line " << line;
    }
    if (c.holdMs == 0) {
      EXPECT_EQ(run.endMs, 15 * 280);  // lines 1 to 15, no step cut short
    } else {
      for (int r = 11 - Zakreken().RedLines; r <= BoardRows; ++r) {
        EXPECT_EQ(Zakreken().GameBoard[1][r].kind, CellKind::RedCell) << "row " << r;
      }
      EXPECT_EQ(run.Char(10, 1), '4');
      EXPECT_EQ(run.Attr(10, 1), 12);
      EXPECT_EQ(run.Char(78, 3), '4');
      EXPECT_EQ(run.Attr(78, 3), 12);
    }
  }
}

// At level 15's pace a fall step waits 180 ms by the clock, which reads in
// hundredths: the host need not wake more often than the reading changes.
TEST(GameBoardReview, AFallWakesTheHostNoMoreOftenThanTheClockChanges) {
  auto script = host::ParseKeyScript("{wait 60000}", nullptr);
  WakeCountingHost h(std::move(*script), 10 * 3600 * 1000);
  FallStepMs = 180;
  const int status = RunMachine(h, FallOnce);
  FallStepMs = 300;
  ASSERT_EQ(status, 0);
  EXPECT_EQ(h.NowMs(), 15 * 160);  // a step ends once 10 x elapsed > 180 - 24: 16 hundredths
  EXPECT_LE(h.wakeUps * 1000.0 / static_cast<double>(h.NowMs()), 110.0) << h.wakeUps << " wake-ups";
}

}  // namespace
