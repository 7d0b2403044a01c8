// One run of the program: everything it keeps from one moment to the next,
// the machine's (video memory, console, speaker, random seed, the host, the
// learning listener, the score list's interceptor) and each floor's own
// state, in one object.
//
// The program reaches its run through the thread it runs on. Whoever runs
// the program binds a run with a RunScope for as long as it runs; a thread
// with none bound works on a run of its own, made on first use (a tool, a
// test of one routine). Two runs on two threads share nothing, so a server
// can replay many journals side by side, and a run waiting in ReadKey on its
// own thread holds up no other.
#pragma once
#include <array>
#include <atomic>
#include <memory>

namespace run_detail {
constexpr int MaxParts = 16;
inline int NewPartSlot() {
  static std::atomic<int> next{0};
  return next++;
}
// One slot per kind of part, the same in every run.
template <class Part>
inline const int PartSlot = NewPartSlot();
}  // namespace run_detail

class ProgramRun {
 public:
  ProgramRun() = default;
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // A part of the run (a floor's state struct), value-initialised on first
  // use and kept until the run ends.
  template <class Part>
  Part& Get() {
    std::shared_ptr<void>& slot = parts_[run_detail::PartSlot<Part>];
    if (!slot) slot = std::make_shared<Part>();
    return *static_cast<Part*>(slot.get());
  }

 private:
  std::array<std::shared_ptr<void>, run_detail::MaxParts> parts_;
};

namespace run_detail {
inline thread_local ProgramRun* bound = nullptr;
ProgramRun& ThreadsOwn();
}  // namespace run_detail

// The run the program on this thread works on.
inline ProgramRun& CurrentRun() {
  ProgramRun* run = run_detail::bound;
  return run != nullptr ? *run : run_detail::ThreadsOwn();
}

// Binds a run to this thread for the scope's lifetime (they nest).
class RunScope {
 public:
  explicit RunScope(ProgramRun& run) : outer_(run_detail::bound) { run_detail::bound = &run; }
  ~RunScope() { run_detail::bound = outer_; }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  ProgramRun* outer_;
};
