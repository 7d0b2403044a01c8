#include "platform/host/audio/sample_clock.h"

#include <cmath>

namespace host {
namespace {

// How fast a quiet mapping follows the callbacks: it smooths their jitter.
constexpr double FollowRate = 0.2;
// Further off than this (a stalled or restarted device), it jumps.
constexpr double JumpUs = 20000.0;

}  // namespace

SampleClock::SampleClock(int sampleRateHz, int64_t latencyUs) : sampleRateHz_(sampleRateHz), latencyUs_(latencyUs) {}

void SampleClock::AtBuffer(int64_t firstSample, int64_t nowUs, bool quiet) {
  const double measured =
      static_cast<double>(firstSample) + static_cast<double>(latencyUs_ - nowUs) * sampleRateHz_ / 1e6;
  if (!anchored_ || (quiet && std::abs(measured - anchor_) > JumpUs * sampleRateHz_ / 1e6)) {
    anchor_ = measured;
    anchored_ = true;
  } else if (quiet) {
    anchor_ += (measured - anchor_) * FollowRate;
  }
}

int64_t SampleClock::SampleFor(int64_t atUs, int64_t earliest) {
  int64_t sample = std::llround(anchor_ + static_cast<double>(atUs) * sampleRateHz_ / 1e6);
  if (sample < earliest) {
    anchor_ += static_cast<double>(earliest - sample);
    sample = earliest;
  }
  return sample;
}

}  // namespace host
