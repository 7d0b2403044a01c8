// The monkey: random keys with random waits through the whole of weeg on
// the headless host, then a tail of keys that must lead out of any screen.
// Shared by tests/monkey_test.cpp and bench/monkey_bench.cpp.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

#include "platform/cp437.h"
#include "platform/host/headless.h"
#include "platform/machine.h"
#include "reset/reset_program.h"
#include "shell/exercise_menu.h"
#include "shell/main_program.h"

namespace monkey {

// Exit statuses the monkey's host uses for faults it finds itself.
constexpr int HangStatus = 124;
constexpr int BadBarStatus = 125;

// No key taken for this long (virtual time) means a screen that ignores
// the keyboard for good.
constexpr int64_t HangLimitMs = 20LL * 60 * 1000;
// This many clock or keyboard polls while virtual time stands still mean a
// loop that polls without IdleWait and would spin the CPU.
constexpr int64_t SpinLimitPolls = 2'000'000;

struct WeightedKey {
  std::string_view script;  // in key-script syntax
  int weight;
};

// Every named key, digits, letters and the odd characters. '9' is rare so
// that runs seldom leave the main menu early.
constexpr std::array<WeightedKey, 38> KeyTable = {{
    {"{Enter}", 10}, {"{Esc}", 5},  {"{Tab}", 1},   {"{Backspace}", 3}, {"{F1}", 2},  {"{F2}", 2},   {"{Up}", 3},
    {"{Down}", 3},   {"{Left}", 3}, {"{Right}", 3}, {"{Home}", 2},      {"{End}", 2}, {"{PgUp}", 2}, {"{PgDn}", 2},
    {"{Ins}", 2},    {"{Del}", 2},  {"0", 3},       {"1", 5},           {"2", 5},     {"3", 5},      {"4", 5},
    {"5", 3},        {"6", 3},      {"7", 3},       {"8", 3},           {"9", 1},     {"-", 3},      {"+", 1},
    {" ", 2},        {";", 1},      {"<", 1},       {"j", 3},           {"J", 2},     {"n", 3},      {"N", 2},
    {"x", 2},        {"k", 1},      {"{{", 1},
}};
// Any other letter, drawn as one entry of the table above.
constexpr std::string_view OtherLetters = "abcdefghilmopqrstuvwyzABCDEFGHIKLMOPQRSTUVWXYZ";
constexpr int OtherLettersWeight = 6;

// Keys that lead out of every screen, repeated: Esc to go back, each time
// followed by x for the game's title screen (which Esc does not leave, and
// where Enter starts a game), answers for the yes/no questions and the
// prompts that want Enter, 9 at the main menu.
constexpr std::string_view TailPattern = "{Esc}x{Esc}xn{Enter}N{Enter}9";
constexpr int TailRepeats = 40;

struct Plan {
  uint32_t seed = 0;
  std::string clock;  // "HH:MM:SS.hh"
  std::string keys;   // the whole script, tail included
  int randomKeys = 0;
};

struct Outcome {
  int status = -1;
  std::string message;
  size_t keysInScript = 0;
  size_t keysTaken = 0;
  int64_t virtualMs = 0;
  std::string screen;  // the last screen, row by row
};

// A small generator of our own, so a seed means the same keys everywhere.
struct Rng {
  uint64_t state;
  explicit Rng(uint32_t seed) : state(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state >> 32);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
  int Between(int low, int high) { return low + Below(high - low + 1); }
};

inline std::string TwoDigits(int n) { return std::string(1, char('0' + n / 10)) + char('0' + n % 10); }

// Start times anywhere in the day, often just before a full hour or midnight,
// where the clock arithmetic of the delays is tested.
inline std::string RandomClock(Rng& rng) {
  const int kind = rng.Below(100);
  int hour = rng.Below(24);
  int minute = rng.Below(60);
  int second = rng.Below(60);
  if (kind < 40) {
    minute = 59;
    second = rng.Between(50, 59);
    if (kind < 15) hour = 23;
  }
  return TwoDigits(hour) + ":" + TwoDigits(minute) + ":" + TwoDigits(second) + "." + TwoDigits(rng.Below(100));
}

inline std::string RandomKey(Rng& rng) {
  int total = OtherLettersWeight;
  for (const WeightedKey& k : KeyTable) total += k.weight;
  int pick = rng.Below(total);
  for (const WeightedKey& k : KeyTable) {
    if (pick < k.weight) return std::string(k.script);
    pick -= k.weight;
  }
  return std::string(1, OtherLetters[rng.Below(static_cast<int>(OtherLetters.size()))]);
}

inline std::string RandomWait(Rng& rng) {
  const int kind = rng.Below(100);
  int ms = 0;
  if (kind >= 99) {
    ms = rng.Between(3000, 30000);  // lets falling terms fall, animations run out
  } else if (kind >= 94) {
    ms = rng.Between(200, 3000);
  } else if (kind >= 75) {
    ms = rng.Between(1, 200);
  }
  return ms == 0 ? std::string() : "{wait " + std::to_string(ms) + "}";
}

inline Plan MakePlan(uint32_t seed, int minKeys, int maxKeys) {
  Rng rng(seed);
  Plan plan;
  plan.seed = seed;
  plan.clock = RandomClock(rng);
  plan.randomKeys = rng.Between(minKeys, maxKeys);
  // Half the runs go straight to the main menu, with or without sound; the
  // rest meet the intro and the welcome screen with random keys too.
  const int start = rng.Below(4);
  if (start == 0) plan.keys = "{Enter}j";
  if (start == 1) plan.keys = "{Enter}{Enter}";
  for (int i = 0; i < plan.randomKeys; ++i) plan.keys += RandomWait(rng) + RandomKey(rng);
  for (int i = 0; i < TailRepeats; ++i) plan.keys += TailPattern;
  return plan;
}

// What a fault report says to reproduce the run.
inline std::string Repro(const Plan& plan) {
  return "seed " + std::to_string(plan.seed) + ", clock " + plan.clock + ", " + std::to_string(plan.randomKeys) +
         " random keys; replay with:\n  weeg --headless --clock " + plan.clock + " --keys '" + plan.keys + "'\n";
}

// Reports the run in progress when the process dies (sanitizer, watchdog).
struct Watch {
  std::mutex mutex;
  std::string current;  // the repro of the run in progress
  std::atomic<uint64_t> hostCalls{0};
  std::atomic<bool> running{false};
};

inline Watch& TheWatch() {
  static Watch watch;
  return watch;
}

inline void ReportCurrentRun(const char* why) {
  Watch& w = TheWatch();
  std::lock_guard<std::mutex> lock(w.mutex);
  std::fprintf(stderr, "\nmonkey: %s during the run with %s", why, w.current.c_str());
  std::fflush(stderr);
}

#if defined(__SANITIZE_ADDRESS__)
#define WEEG_MONKEY_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WEEG_MONKEY_SANITIZED 1
#endif
#endif

#ifdef WEEG_MONKEY_SANITIZED
// The sanitizer's own hook, by its own name.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void));  // NOLINT(bugprone-reserved-identifier)
#endif

// A loop that makes no host call at all cannot be stopped from inside; a
// thread notices that nothing moves for a long (real) while and reports it.
inline void StartWatchdog() {
  static std::once_flag once;
  std::call_once(once, [] {
#ifdef WEEG_MONKEY_SANITIZED
    __sanitizer_set_death_callback([] { ReportCurrentRun("a sanitizer stopped the program"); });
#endif
    std::thread([] {
      Watch& w = TheWatch();
      uint64_t last = 0;
      int stillSeconds = 0;
      for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const uint64_t now = w.hostCalls.load();
        stillSeconds = (now == last && w.running.load()) ? stillSeconds + 1 : 0;
        last = now;
        if (stillSeconds >= 30) {
          ReportCurrentRun("no call to the machine for 30 s (a loop that never waits)");
          std::abort();
        }
      }
    }).detach();
  });
}

// The headless host with the monkey's checks: the exercise bars at every
// key read, and a program that stops reading keys or spins.
class MonkeyHost : public host::HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;

  uint8_t ReadKeyByte() override {
    Tick();
    CheckBars();
    const uint8_t byte = HeadlessHost::ReadKeyByte();
    lastKeyMs_ = NowMs();
    polls_ = 0;
    return byte;
  }
  bool KeyWaiting() override {
    Tick();
    CheckPolls();
    const bool waiting = HeadlessHost::KeyWaiting();
    return waiting;
  }
  int64_t ElapsedMs() override {
    Tick();
    CheckPolls();
    return HeadlessHost::ElapsedMs();
  }
  void DelayMs(int ms) override {
    Tick();
    HeadlessHost::DelayMs(ms);
    CheckHang();
  }
  void Idle() override {
    Tick();
    HeadlessHost::Idle();
    CheckHang();
  }

  void CheckBars() const {
    for (int e = 1; e <= ExerciseCount; ++e) {
      for (int c = 1; c <= BarCells; ++c) {
        const int code = ExerciseRun().Progress[e].Cells[c];
        if (code != 0 && code != 2 && code != 4 && code != 9) {
          throw host::ProgramExit{BadBarStatus, "monkey: exercise " + std::to_string(e) + " bar cell " +
                                                    std::to_string(c) + " holds " + std::to_string(code) + " at " +
                                                    std::to_string(NowMs()) + " ms"};
        }
      }
    }
  }

 private:
  static void Tick() { TheWatch().hostCalls.fetch_add(1, std::memory_order_relaxed); }

  void CheckHang() {
    polls_ = 0;
    if (NowMs() - lastKeyMs_ > HangLimitMs) {
      throw host::ProgramExit{HangStatus, "monkey: no key read from " + std::to_string(lastKeyMs_) + " ms to " +
                                              std::to_string(NowMs()) + " ms"};
    }
  }
  void CheckPolls() {
    if (NowMs() != pollMs_) {
      pollMs_ = NowMs();
      polls_ = 0;
    }
    if (++polls_ > SpinLimitPolls) {
      throw host::ProgramExit{HangStatus, "monkey: the clock or keyboard polled " + std::to_string(polls_) +
                                              " times at " + std::to_string(NowMs()) +
                                              " ms without time passing (a loop without IdleWait)"};
    }
  }

  int64_t lastKeyMs_ = 0;
  int64_t pollMs_ = -1;
  int64_t polls_ = 0;
};

// Gives the process a directory of its own with a fresh score list, so
// parallel runs never share WEEGFILE.DAT.
inline std::filesystem::path EnterScratchDirectory(const std::string& name) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("weeg-monkey-" + name + "-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  auto script = host::ParseKeyScript("J{wait 5000}{Enter}{Enter}{Enter}", nullptr);
  host::HeadlessHost h(std::move(*script), 12LL * 3600 * 1000);
  RunMachine(h, WeegClnMain);
  return dir;
}

inline Outcome Play(const Plan& plan, int (*program)() = WeegMain) {
  StartWatchdog();
  std::string error;
  auto script = host::ParseKeyScript(plan.keys, &error);
  int64_t startMs = 0;
  if (!script || !host::ParseClock(plan.clock, &startMs)) {
    Outcome bad;
    bad.message = "monkey: bad plan: " + error;
    return bad;
  }
  Watch& w = TheWatch();
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.current = Repro(plan);
  }
  Outcome out;
  out.keysInScript = script->keys.size();
  MonkeyHost h(std::move(*script), startMs);
  w.running = true;
  out.status = RunMachine(h, program, &out.message);
  w.running = false;
  if (out.status == 0) {
    try {
      h.CheckBars();
    } catch (const host::ProgramExit& bad) {
      out.status = bad.status;
      out.message = bad.message;
    }
  }
  out.keysTaken = out.keysInScript - h.KeysLeft();
  out.virtualMs = h.NowMs();
  const uint8_t* video = VideoMemory();
  for (int cell = 0; cell < ScreenColumns * ScreenRows; ++cell) {
    out.screen += Cp437GlyphUtf8(video[cell * 2]);
    if (cell % ScreenColumns == ScreenColumns - 1) out.screen += '\n';
  }
  return out;
}

// Why a run failed, or empty when it ended well.
inline std::string Verdict(const Plan& plan, const Outcome& out) {
  if (out.status == 0) return {};
  std::string why;
  if (out.status == 75) {
    why = "the keys ran out: the tail of x, Esc, n, N, Enter and 9 did not lead out of the program";
  } else if (out.status == HangStatus) {
    why = "a screen hung";
  } else if (out.status == BadBarStatus) {
    why = "an exercise bar holds a code other than 0, 2, 4, 9";
  } else {
    why = "weeg ended with status " + std::to_string(out.status);
  }
  return why + " (" + out.message + "); " + std::to_string(out.keysTaken) + " of " + std::to_string(out.keysInScript) +
         " keys taken, " + std::to_string(out.virtualMs) + " virtual ms; " + Repro(plan) + "the last screen:\n" +
         out.screen;
}

}  // namespace monkey
