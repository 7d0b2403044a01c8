// The SDL2 sound device, with a probe for measuring it: when it handed
// each buffer to the driver.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/host/audio/speaker_output.h"

namespace host {

struct SoundDeviceProbe {
  struct Buffer {
    int64_t steadyUs;     // std::chrono::steady_clock, once the buffer was filled
    int64_t firstSample;  // its first sample since the device started
  };
  static constexpr size_t Capacity = 1 << 16;
  std::array<Buffer, Capacity> buffers{};
  std::atomic<size_t> count{0};
};

// As OpenSoundDevice(), noting every buffer in the probe (which must
// outlive the device); null when no device could be opened.
std::unique_ptr<SpeakerOutput> OpenProbedSoundDevice(SoundDeviceProbe* probe);

}  // namespace host
