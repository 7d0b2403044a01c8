// The clock a host shows the program, which the host can stop and start.
#pragma once
#include <cstdint>

namespace host {

// Nanoseconds of program time: a host's clock less the time spent paused
// (a window minimised, a terminal too small to show the screen), so the
// program's time stands still then and goes on from where it stood.
class PausableClock {
 public:
  explicit PausableClock(int64_t startNs) : startNs_(startNs) {}
  int64_t Now(int64_t steadyNs) const { return (paused_ ? pausedAtNs_ : steadyNs) - startNs_ - pausedNs_; }
  bool Paused() const { return paused_; }
  void Pause(int64_t steadyNs) {
    if (paused_) return;
    paused_ = true;
    pausedAtNs_ = steadyNs;
  }
  void Resume(int64_t steadyNs) {
    if (!paused_) return;
    paused_ = false;
    pausedNs_ += steadyNs - pausedAtNs_;
  }
  // The host's time at which the program's clock reaches programNs.
  int64_t SteadyAt(int64_t programNs) const { return programNs + startNs_ + pausedNs_; }

 private:
  int64_t startNs_;
  int64_t pausedNs_ = 0;
  int64_t pausedAtNs_ = 0;
  bool paused_ = false;
};

}  // namespace host
