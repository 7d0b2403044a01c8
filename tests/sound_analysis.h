// Measuring rendered speaker sound: where it sounds, where it crosses zero,
// at what frequency. Shared by the sound tests and benchmarks.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace sound_analysis {

// Sample first .. end-1.
struct Span {
  int64_t first;
  int64_t end;
};

// Runs of samples above half the given peak level. The band-limited edges
// of the square wave put a sample or two near zero inside a run; runs that
// close are one.
inline std::vector<Span> SoundSpans(const std::vector<float>& x, float peak) {
  constexpr int64_t EdgeSamples = 3;
  std::vector<Span> spans;
  for (int64_t i = 0; i < static_cast<int64_t>(x.size()); ++i) {
    if (std::abs(x[i]) <= peak * 0.5f) continue;
    if (!spans.empty() && i - spans.back().end < EdgeSamples) {
      spans.back().end = i + 1;
    } else {
      spans.push_back(Span{i, i + 1});
    }
  }
  return spans;
}

// Zero crossings between first and end, at fractional sample positions.
inline std::vector<double> ZeroCrossings(const std::vector<float>& x, int64_t first, int64_t end) {
  std::vector<double> out;
  for (int64_t i = std::max<int64_t>(first, 0); i + 1 < end && i + 1 < static_cast<int64_t>(x.size()); ++i) {
    if ((x[i] > 0) != (x[i + 1] > 0)) out.push_back(i + x[i] / (x[i] - x[i + 1]));
  }
  return out;
}

// Frequency from the zero crossings between first and end; 0 with fewer
// than two.
inline double FrequencyHz(const std::vector<float>& x, int64_t first, int64_t end, int sampleRateHz) {
  const std::vector<double> c = ZeroCrossings(x, first, end);
  if (c.size() < 2) return 0.0;
  return (c.size() - 1) / 2.0 * sampleRateHz / (c.back() - c.front());
}

// Where the frequency changed from f1 to f2 between two crossings of a
// phase-continuous wave: half a cycle passes from one crossing to the next.
inline double ChangeBetweenCrossings(double c1, double c2, double f1, double f2, int sampleRateHz) {
  return (0.5 * sampleRateHz + c1 * f1 - c2 * f2) / (f1 - f2);
}

// A 16-bit mono WAV file as levels in -1 .. 1, with its sample rate.
struct Wav {
  int sampleRateHz = 0;
  std::vector<float> samples;
};

inline std::optional<Wav> ReadWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto u = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return v;
  };
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") != 0 || u(20, 2) != 1 ||
      u(22, 2) != 1 || u(34, 2) != 16 || bytes.compare(36, 4, "data") != 0 || u(40, 4) != bytes.size() - 44 ||
      u(4, 4) != bytes.size() - 8) {
    return std::nullopt;
  }
  Wav wav;
  wav.sampleRateHz = static_cast<int>(u(24, 4));
  for (size_t at = 44; at + 1 < bytes.size(); at += 2) {
    wav.samples.push_back(static_cast<int16_t>(u(at, 2)) / 32767.0f);
  }
  return wav;
}

}  // namespace sound_analysis
