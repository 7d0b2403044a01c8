// Where a real host sends the speaker: a sound device, or nothing.
#pragma once
#include <cstdint>
#include <memory>

namespace host {

class SpeakerOutput {
 public:
  virtual ~SpeakerOutput() = default;
  // The speaker's frequency from atMs (the host clock's ms) on; 0 is silence.
  virtual void SetFrequency(int frequencyHz, int64_t atMs) = 0;
};

// The sound card, opened at the first tone (loading SDL only then); when it
// cannot be opened the output stays silent.
std::unique_ptr<SpeakerOutput> OpenSoundDevice();

}  // namespace host
