// The speaker's changes in (virtual) milliseconds rendered with the square
// wave, and written as a 16-bit mono WAV file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct SpeakerChange {
  int64_t ms;
  int frequencyHz;  // 0: silence
};

// Samples from 0 ms to endMs (or the last change, if later), plus the fade
// of a last stop; a tone still sounding at the end is stopped there.
std::vector<int16_t> RenderSpeaker(const std::vector<SpeakerChange>& changes, int64_t endMs, int sampleRateHz);

// The same as a WAV file; false when it cannot be written.
bool WriteSpeakerWav(const std::string& path, const std::vector<SpeakerChange>& changes, int64_t endMs,
                     int sampleRateHz);

}  // namespace host
