// Where a speaker change, timestamped by the clock, lands in the device's
// stream of samples: a fixed latency after its time. While the speaker is
// quiet the mapping follows the device's callbacks; while it sounds it is
// held, so tones keep their exact lengths in samples even when the device
// runs a little fast or slow.
#pragma once
#include <cstdint>

namespace host {

class SampleClock {
 public:
  SampleClock(int sampleRateHz, int64_t latencyUs);

  // At the start of each buffer: its first sample, the time now, and
  // whether the speaker is quiet and has nothing waiting.
  void AtBuffer(int64_t firstSample, int64_t nowUs, bool quiet);
  // The sample for a change at atUs, never before earliest: a change that
  // comes too late moves the whole mapping on, so what follows keeps its
  // rhythm.
  int64_t SampleFor(int64_t atUs, int64_t earliest);

 private:
  int sampleRateHz_;
  int64_t latencyUs_;
  bool anchored_ = false;
  double anchor_ = 0.0;  // sample at time 0
};

}  // namespace host
