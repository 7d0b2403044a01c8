// The PC speaker as a sound: a square wave whose frequency changes at given
// sample positions. Pure and deterministic: the same changes give the same
// samples however the output is cut into buffers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

namespace host {

constexpr int SpeakerSampleRateHz = 48000;
// Peak level of the wave, as a fraction of full scale: a square wave is loud.
constexpr float SpeakerAmplitude = 0.18f;
// Frequencies above this are inaudible and would only alias: silence.
constexpr int MaxSpeakerHz = 20000;

class SquareWave {
 public:
  explicit SquareWave(int sampleRateHz = SpeakerSampleRateHz);

  // The speaker's frequency from sample atSample on; 0 is silence. Changes
  // come in time order; one for a sample already rendered takes effect at
  // the next sample rendered.
  void Change(int64_t atSample, int frequencyHz);
  // The next count samples, in -SpeakerAmplitude .. SpeakerAmplitude.
  void Render(float* out, size_t count);

  int64_t Position() const { return position_; }
  // Nothing sounding, fading or waiting to start.
  bool Idle() const { return levelSteps_ == 0 && pending_.empty() && nowHz_ == 0; }
  // Length of the fade at a start or a stop; the fade is centred on the
  // change, so half of it comes before.
  int RampSamples() const { return rampSamples_; }

 private:
  struct Pending {
    int64_t atSample;
    int frequencyHz;
  };
  float NextSample();

  int sampleRateHz_;
  int rampSamples_;
  int halfRamp_;
  int64_t position_ = 0;
  std::deque<Pending> pending_;  // changes not yet reached by position_
  size_t aheadCount_ = 0;        // how many of pending_ the look-ahead has passed
  int nowHz_ = 0;                // the frequency asked for at position_
  int aheadHz_ = 0;              // ... and half a ramp later
  int oscillatorHz_ = 0;
  double phase_ = 0.0;  // in cycles, 0 .. 1
  int levelSteps_ = 0;  // fade level, 0 .. rampSamples_
};

}  // namespace host
