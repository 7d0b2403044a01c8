// Headless WAV check: the program's sound sequences rendered in virtual
// time, then measured from the file alone. Every tone must start and end
// within one sample of its time, every tone of 10 ms or more must be within
// 1% of its frequency. Exit status 1 when one does not.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "bench/sound_sequences.h"
#include "platform/host/audio/speaker_render.h"
#include "platform/host/audio/square_wave.h"
#include "tests/sound_analysis.h"

using namespace sound_analysis;
using sound_bench::Note;
using sound_bench::Sequence;

namespace {

constexpr int Rate = host::SpeakerSampleRateHz;
constexpr int PerMs = Rate / 1000;
constexpr int GapMs = 50;

struct Tone {
  size_t sequence;
  int64_t first, end;  // samples
  int hz;
  bool afterTone, beforeTone;  // joined to a neighbour rather than to silence
};

// A tone's crossings are a + j * half-period; a from the least-squares fit
// with the period known.
struct Fit {
  double a = 0;
  int count = 0;
};

Fit FitCrossings(const std::vector<double>& c, const Tone& t) {
  const double half = Rate / (2.0 * t.hz);
  Fit fit;
  double sum = 0;
  double first = -1;
  for (double x : c) {
    if (x <= t.first + 2 || x >= t.end - 2) continue;
    if (first < 0) first = x;
    const double j = std::round((x - first) / half);
    sum += x - j * half;
    ++fit.count;
  }
  if (fit.count > 0) fit.a = sum / fit.count;
  return fit;
}

}  // namespace

int main() {
  const std::vector<Sequence> sequences = sound_bench::ProgramSequences();
  std::vector<host::SpeakerChange> changes;
  std::vector<Tone> tones;
  std::vector<std::pair<int64_t, int64_t>> expectedSpans;
  int64_t ms = GapMs;
  for (size_t s = 0; s < sequences.size(); ++s) {
    const int64_t start = ms;
    for (size_t i = 0; i < sequences[s].notes.size(); ++i) {
      const Note& n = sequences[s].notes[i];
      changes.push_back({ms, n.frequencyHz});
      tones.push_back({s, ms * PerMs, (ms + n.ms) * PerMs, n.frequencyHz, i > 0, i + 1 < sequences[s].notes.size()});
      ms += n.ms;
    }
    changes.push_back({ms, 0});
    expectedSpans.push_back({start * PerMs, ms * PerMs});
    ms += GapMs;
  }
  const std::string path = (std::filesystem::temp_directory_path() / "weeg-sound-check.wav").string();
  if (!host::WriteSpeakerWav(path, changes, ms, Rate)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  const auto wav = ReadWav(path);
  std::filesystem::remove(path);
  if (!wav) {
    std::fprintf(stderr, "not a 16-bit mono WAV\n");
    return 1;
  }
  const std::vector<float>& x = wav->samples;
  const float peak = static_cast<float>(std::lround(host::SpeakerAmplitude * 32767)) / 32767;
  bool ok = true;

  // Starts and ends at silence: the sound's own edges.
  const auto spans = SoundSpans(x, peak);
  int64_t worstEdge = 0;
  if (spans.size() != expectedSpans.size()) {
    std::printf("FAIL: %zu sounds found, %zu played\n", spans.size(), expectedSpans.size());
    return 1;
  }
  for (size_t s = 0; s < spans.size(); ++s) {
    worstEdge = std::max({worstEdge, std::abs(spans[s].first - expectedSpans[s].first),
                          std::abs(spans[s].end - expectedSpans[s].second)});
  }
  std::printf("edges at silence: %zu starts and %zu ends, worst error %lld samples\n", spans.size(), spans.size(),
              static_cast<long long>(worstEdge));
  ok = ok && worstEdge <= 1;

  // Changes from tone to tone: where the crossings on both sides say the
  // phase-continuous wave switched. Resolvable only where the two
  // frequencies differ enough for the crossing noise to pin a sample.
  const std::vector<double> crossings = ZeroCrossings(x, 0, static_cast<int64_t>(x.size()));
  double residual = 0;
  int residualCount = 0;
  for (const Tone& t : tones) {
    const Fit fit = FitCrossings(crossings, t);
    const double half = Rate / (2.0 * t.hz);
    for (double c : crossings) {
      if (c <= t.first + 2 || c >= t.end - 2 || fit.count < 3) continue;
      const double r = c - fit.a - std::round((c - fit.a) / half) * half;
      residual += r * r;
      ++residualCount;
    }
  }
  const double crossingError = residualCount ? std::sqrt(residual / residualCount) : 0.0;
  int resolvable = 0, joins = 0;
  double worstJoin = 0;
  for (size_t i = 0; i + 1 < tones.size(); ++i) {
    const Tone& t1 = tones[i];
    const Tone& t2 = tones[i + 1];
    if (!t1.beforeTone) continue;
    ++joins;
    const Fit f1 = FitCrossings(crossings, t1);
    const Fit f2 = FitCrossings(crossings, t2);
    if (f1.count == 0 || f2.count == 0 || t1.hz == t2.hz) continue;
    const double r1 = 2.0 * t1.hz / Rate, r2 = 2.0 * t2.hz / Rate;  // half-cycles per sample
    const double sigma =
        crossingError * std::hypot(r1 / std::sqrt(f1.count), r2 / std::sqrt(f2.count)) / std::abs(r1 - r2);
    if (sigma > 0.25) continue;
    const double base = (f1.a * r1 - f2.a * r2) / (r1 - r2);
    const double step = 1.0 / (r1 - r2);
    const double n = std::round((t1.end - base) / step);
    const double at = base + n * step;
    worstJoin = std::max(worstJoin, std::abs(at - t1.end));
    ++resolvable;
  }
  std::printf("tone-to-tone changes: %d, %d resolvable (crossing noise %.3f samples), worst error %.2f samples\n",
              joins, resolvable, crossingError, worstJoin);
  ok = ok && worstJoin <= 1.0;

  // Frequencies of the tones of 10 ms and more.
  int measured = 0;
  double worstFrequency = 0;
  for (const Tone& t : tones) {
    if (t.end - t.first < 10 * PerMs) continue;
    const double f = FrequencyHz(x, t.first + 2, t.end - 2, Rate);
    worstFrequency = std::max(worstFrequency, std::abs(f - t.hz) / t.hz);
    ++measured;
  }
  std::printf("frequencies: %d tones of 10 ms or more, worst error %.3f%%\n", measured, 100 * worstFrequency);
  ok = ok && worstFrequency <= 0.01;
  std::printf("%s\n", ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}
