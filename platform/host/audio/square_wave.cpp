#include "platform/host/audio/square_wave.h"

#include <algorithm>
#include <cmath>

namespace host {
namespace {

// Fade at a start or stop: long enough not to click, short enough that a
// 1 ms tick still reaches full level. Even, so that it centres on a sample.
constexpr double RampSeconds = 0.0005;

// Band-limits the jump of a square wave: the correction near a step at
// phase 0, for a phase t (in cycles) advancing dt per sample.
double PolyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

SquareWave::SquareWave(int sampleRateHz) : sampleRateHz_(sampleRateHz) {
  rampSamples_ = std::max(2, static_cast<int>(std::lround(sampleRateHz * RampSeconds / 2)) * 2);
  halfRamp_ = rampSamples_ / 2;
}

void SquareWave::Change(int64_t atSample, int frequencyHz) {
  if (frequencyHz < 0 || frequencyHz > MaxSpeakerHz) frequencyHz = 0;
  if (!pending_.empty()) {
    Pending& last = pending_.back();
    atSample = std::max(atSample, last.atSample);  // never out of order
    if (last.atSample == atSample) {               // only the last one counts
      last.frequencyHz = frequencyHz;
      return;
    }
  }
  pending_.push_back(Pending{atSample, frequencyHz});
}

float SquareWave::NextSample() {
  const int64_t n = position_++;
  // The look-ahead decides the fade: it starts half a ramp before a change.
  while (aheadCount_ < pending_.size() && pending_[aheadCount_].atSample <= n + halfRamp_) {
    aheadHz_ = pending_[aheadCount_].frequencyHz;
    ++aheadCount_;
  }
  while (!pending_.empty() && pending_.front().atSample <= n) {
    nowHz_ = pending_.front().frequencyHz;
    pending_.pop_front();
    --aheadCount_;
  }
  const bool on = aheadHz_ > 0;
  if (on && levelSteps_ == 0) phase_ = 0.0;  // a fresh start begins on a crest
  if (nowHz_ > 0) {
    oscillatorHz_ = nowHz_;
  } else if (on) {
    oscillatorHz_ = aheadHz_;  // lead-in of a tone about to start
  }                            // else the fading tone keeps its pitch
  const int before = levelSteps_;
  levelSteps_ = on ? std::min(rampSamples_, levelSteps_ + 1) : std::max(0, levelSteps_ - 1);
  if (before == 0 && levelSteps_ == 0) return 0.0f;
  const double dt = static_cast<double>(oscillatorHz_) / sampleRateHz_;
  double wave = phase_ < 0.5 ? 1.0 : -1.0;
  wave += PolyBlep(phase_, dt);
  wave -= PolyBlep(std::fmod(phase_ + 0.5, 1.0), dt);
  phase_ += dt;
  if (phase_ >= 1.0) phase_ -= 1.0;
  // The level at the middle of the sample keeps the fade symmetric around
  // the change: the sample at a start is above half level, the one before
  // it below.
  const double level = (before + levelSteps_) * 0.5 / rampSamples_;
  return static_cast<float>(wave * level * SpeakerAmplitude);
}

void SquareWave::Render(float* out, size_t count) {
  size_t i = 0;
  while (i < count) {
    if (levelSteps_ == 0 && nowHz_ == 0 && aheadHz_ == 0) {
      // Silent until the next change's lead-in: a plain fill.
      const int64_t quietUntil =
          pending_.empty() ? position_ + static_cast<int64_t>(count - i) : pending_.front().atSample - halfRamp_;
      const size_t quiet =
          static_cast<size_t>(std::clamp<int64_t>(quietUntil - position_, 0, static_cast<int64_t>(count - i)));
      std::fill(out + i, out + i + quiet, 0.0f);
      position_ += static_cast<int64_t>(quiet);
      i += quiet;
      if (i >= count) break;
    }
    out[i++] = NextSample();
  }
}

}  // namespace host
