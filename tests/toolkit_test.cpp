// The console toolkit, driven on the headless host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/headless.h"
#include "platform/machine.h"
#include "console/toolkit.h"
#include "tests/harness.h"

namespace {

// What the little programs below saw, for the test to check.
std::vector<int> Results;
KeySet Allowed;

int ReadAllKeys() {
  for (;;) {
    const uint8_t key = ReadAllowedKey(Allowed);
    Results.push_back(key);
    Results.push_back(Console().EscPressed);
  }
}

HeadlessRun ReadKeys(const KeySet& allowed, uint8_t sound, const std::string& keys) {
  Results.clear();
  Allowed = allowed;
  Console().SoundOn = sound;
  return RunProgram(ReadAllKeys, keys);
}

}  // namespace

TEST(ToolkitKeys, FilteringBeepsAndEsc) {
  struct Case {
    const char* name;
    KeySet allowed;
    uint8_t sound;
    const char* keys;
    std::vector<int> results;  // key, EscPressed, ...
    int beeps;
  };
  const std::vector<Case> cases = {
      {"wrong key beeps with sound on", Keys("12"), 1, "x1", {'1', 0}, 1},
      {"wrong key silent with sound off", Keys("12"), 0, "x1", {'1', 0}, 0},
      {"Esc outside the set sets the flag", Keys("12"), 1, "{Esc}", {27, 1}, 0},
      {"Esc inside the set is a key", Keys({KeyEsc}, "12"), 1, "{Esc}", {27, 0}, 0},
      {"flag cleared by the next read", Keys("12"), 1, "{Esc}2", {27, 1, '2', 0}, 0},
      // Outside extended mode an arrow is two wrong keys: 0, then its scan code.
      {"arrow outside extended mode beeps twice", Keys("0123456789"), 1, "{Down}5", {'5', 0}, 2},
      {"0 prefix is a key outside extended mode", Keys({0}, "5"), 1, "{Down}5", {0, 0, '5', 0}, 1},
      {"Down and P alike in extended mode", Keys("PH"), 1, "{Down}P{Up}", {'P', 0, 'P', 0, 'H', 0}, 0},
      {"F1 as its scan code", Keys({KeyF1, KeyEnter}), 1, "{F1};{Enter}", {59, 0, 59, 0, 13, 0}, 0},
  };
  for (const Case& c : cases) {
    const HeadlessRun run = ReadKeys(c.allowed, c.sound, c.keys);
    EXPECT_EQ(run.status, 75) << c.name;
    EXPECT_EQ(Results, c.results) << c.name;
    EXPECT_EQ(run.TonesOf(500, 20), c.beeps) << c.name;
  }
}

namespace {

int16_t FactorUnderTest = 0;
int WaitMs = 0;

int OneWait() {
  Console().DelayFactor = FactorUnderTest;
  CalibratedDelay(WaitMs);
  return 0;
}

// Virtual milliseconds that one CalibratedDelay took.
int64_t TimedWait(int ms, int16_t factor, const std::string& clock = "12:00:00.00") {
  WaitMs = ms;
  FactorUnderTest = factor;
  const HeadlessRun run = RunProgram(OneWait, "", clock);
  EXPECT_EQ(run.status, 0);
  return run.endMs;
}

// A machine whose millisecond delay runs short by a fixed ratio.
class ShortDelayHost : public host::HeadlessHost {
 public:
  ShortDelayHost(int numerator, int denominator)
      : HeadlessHost(host::KeyScript{}, 12LL * 3600 * 1000), num_(numerator), den_(denominator) {}
  void DelayMs(int ms) override { HeadlessHost::DelayMs(ms * num_ / den_); }

 private:
  int num_, den_;
};

// A machine whose clock stands still through the first calibration trial.
class FrozenFirstTrialHost : public host::HeadlessHost {
 public:
  FrozenFirstTrialHost() : HeadlessHost(host::KeyScript{}, 12LL * 3600 * 1000) {}
  void DelayMs(int ms) override {
    if (frozenDelays_ > 0) {
      --frozenDelays_;
      return;
    }
    HeadlessHost::DelayMs(ms);
  }

 private:
  int frozenDelays_ = 5;
};

int Calibrate() {
  CalibrateDelay(Console().DelayFactor);
  return Console().DelayFactor;
}

}  // namespace

TEST(ToolkitDelay, ShortWaitsUseTheFactor) {
  EXPECT_EQ(TimedWait(20, 0), 20);
  EXPECT_EQ(TimedWait(20, 10), 40);
  EXPECT_EQ(TimedWait(74, 0), 74);
  EXPECT_EQ(TimedWait(74, 10), 148);  // the last wait that uses the factor
  EXPECT_EQ(TimedWait(15, 3), 20);    // 4.5 rounds away from zero
  EXPECT_EQ(TimedWait(5, 1), 6);      // 0.5 rounds up
}

TEST(ToolkitDelay, LongWaitsWatchTheClock) {
  // 75 ms waits until 10 x d >= 51: six hundredths by the clock.
  EXPECT_EQ(TimedWait(75, 0), 60);
  EXPECT_EQ(TimedWait(75, 10), 60);  // the clock, not the factor
  EXPECT_EQ(TimedWait(1200, 0), 1180);
  // Across the hour the minutes count on.
  EXPECT_EQ(TimedWait(500, 0, "12:59:59.90"), 480);
  // Past midnight the new hour differs too, so the wait runs its length.
  EXPECT_EQ(TimedWait(5000, 0, "23:59:59.95"), 4980);
}

TEST(ToolkitDelay, CalibrationFindsTheFactor) {
  struct Case {
    int numerator, denominator;
    int factor;
  };
  // Exact delay: 25 hundredths at once. Half speed: 12 (+2), 15 (+2), 17.
  // A quarter: 6 (+10), then +2 steps until five waits take 17 hundredths.
  for (const Case c : {Case{1, 1, 0}, Case{1, 2, 4}, Case{1, 4, 18}}) {
    ShortDelayHost h(c.numerator, c.denominator);
    EXPECT_EQ(RunMachine(h, Calibrate), c.factor) << c.numerator << "/" << c.denominator;
  }
  // No time at all: 225, and the next trial's 2, whose waits of 50 + 1135 ms end it.
  FrozenFirstTrialHost frozen;
  EXPECT_EQ(RunMachine(frozen, Calibrate), 227);
  EXPECT_EQ(frozen.NowMs(), 5 * 1185);
}

namespace {

int FrameProgram() {
  OpenWindow(1, 1, 80, 25, 14, 1);
  DrawDoubleFrame(10, 5, 20, 8);
  DrawDoubleFrame(40, 2, 40, 6);
  DrawSingleFrame(50, 10, 55, 12);
  SetTextColor(4);
  return 0;
}

int CopyProgram() {
  OpenWindow(1, 1, 80, 25, 14, 1);
  WriteAt(3, 3, "abc");
  CaptureScreenChars();
  OpenWindow(1, 1, 80, 25, 2, 0);
  RestoreScreenChars(1, 1, 80, 25);
  return 0;
}

}  // namespace

TEST(ToolkitFrames, CornersEdgesAndColoursKept) {
  const HeadlessRun run = RunProgram(FrameProgram, "");
  EXPECT_EQ(run.Text(10, 5, 11), "╔═════════╗");
  EXPECT_EQ(run.Text(10, 6, 11), "║         ║");
  EXPECT_EQ(run.Text(10, 8, 11), "╚═════════╝");
  EXPECT_EQ(run.Attr(10, 5), 0x1E);  // frames write characters only
  // One column wide: the corners of the right side win.
  EXPECT_EQ(run.Text(40, 2, 1), "╗");
  for (int row = 3; row <= 5; ++row) EXPECT_EQ(run.Text(40, row, 1), "║");
  EXPECT_EQ(run.Text(40, 6, 1), "╝");
  EXPECT_EQ(run.Text(50, 10, 6), "┌────┐");
  EXPECT_EQ(run.Text(50, 11, 6), "│    │");
  EXPECT_EQ(run.Text(50, 12, 6), "└────┘");
  EXPECT_EQ(CellOffset(1, 1), 0);
  EXPECT_EQ(CellOffset(80, 25), 3998);
  EXPECT_EQ(CellOffset(3, 2), 164);
}

namespace {

int Backdrop() {
  SetRandomSeed(1);
  OpenWindow(20, 5, 30, 9, 14, 4);  // the backdrop takes the whole screen whatever the window
  DrawBackdrop();
  return 0;
}

}  // namespace

TEST(ToolkitFrames, BackdropDrawsEachStarsColumnBeforeItsRow) {
  const HeadlessRun run = RunProgram(Backdrop, "");
  // The same draws in their stated order: column, then row, 250 dots then 80 points.
  uint8_t expected[81][26] = {};
  SetRandomSeed(1);
  for (int i = 0; i < 330; ++i) {
    const int column = Random(80) + 1;
    const int row = Random(25) + 1;
    ASSERT_FALSE(column == 80 && row == 25) << "a star there scrolls the screen; pick another seed";
    expected[column][row] = i < 250 ? 250 : '.';
  }
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const uint8_t star = expected[column][row];
      ASSERT_EQ(run.Char(column, row), star != 0 ? star : ' ') << column << "," << row;
      if (star != 0) {
        ASSERT_EQ(run.Attr(column, row), 0x01) << column << "," << row;
      }
    }
  }
}

TEST(ToolkitFrames, ScreenCopyRestoresCharactersNotColours) {
  const HeadlessRun run = RunProgram(CopyProgram, "");
  EXPECT_EQ(run.Text(3, 3, 3), "abc");
  EXPECT_EQ(run.Attr(3, 3), 0x02);
  EXPECT_EQ(run.Attr(1, 1), 0x02);
}
