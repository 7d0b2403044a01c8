// Real-time check of the sound device through SDL2's file-writing audio
// driver: the program's sound sequences played against the clock as the
// terminal host would, then measured from the recorded samples. Reports the
// error of tone lengths against the lengths meant and against the host
// clock's stamps (the latter judged: median at most 0.5 ms, worst 2 ms), the
// latency from a change to the buffer holding its first sample (at most
// 40 ms), and what the device costs while silent (the idle limits of every
// outlet, bench/idle_limits.h). Exit status 1 when a limit is missed.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bench/idle_limits.h"
#include "bench/sound_sequences.h"
#include "platform/host/audio/sound_device.h"
#include "platform/host/audio/square_wave.h"
#include "tests/sound_analysis.h"

using Clock = std::chrono::steady_clock;
using sound_bench::Note;
using sound_bench::Sequence;

namespace {

constexpr int Rounds = 6;
constexpr int GapMs = 60;
constexpr int SilentSeconds = 3;

int64_t SteadyUs(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

// A precise wait: sleep most of it, spin the last stretch, so the bench
// thread's wake-up lateness on a busy machine stays out of the figures.
void WaitUntil(Clock::time_point deadline) {
  std::this_thread::sleep_until(deadline - std::chrono::microseconds(1500));
  while (Clock::now() < deadline) std::this_thread::yield();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main() {
  const std::string path = (std::filesystem::temp_directory_path() / "weeg-sound-disk.raw").string();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  auto probe = std::make_unique<host::SoundDeviceProbe>();
  const Clock::time_point start = Clock::now();
  // The host clock: whole ms since the start, as the terminal host reports it.
  const auto elapsedMs = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  };
  auto speaker = host::OpenProbedSoundDevice(probe.get());
  if (!speaker) {
    std::printf("FAIL: SDL2's disk audio driver did not open\n");
    return 1;
  }

  // Silent: what the device costs with nothing to play.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::clock_t cpu0 = std::clock();
  const long switches0 = idle_limits::Switches(getpid());
  const Clock::time_point wall0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(SilentSeconds));
  // This thread's own sleep is one of them.
  const long silentWakeUps = idle_limits::Switches(getpid()) - switches0 - 1;
  const double cpuSeconds = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
  const double wallSeconds = std::chrono::duration<double>(Clock::now() - wall0).count();
  const double silentCpuPercent = 100.0 * cpuSeconds / wallSeconds;

  // Playing: each change at its deadline, stamped with the host clock.
  const std::vector<Sequence> sequences = sound_bench::ProgramSequences();
  struct Played {
    int expectedMs;
    int64_t startCallUs;
    int64_t stampedMs = 0;  // the length by the host clock's stamps
  };
  std::vector<Played> played;
  // Deadlines on the host clock's whole ms, as a host's delays keep them.
  Clock::time_point deadline = start + std::chrono::milliseconds(elapsedMs() + GapMs);
  for (int round = 0; round < Rounds; ++round) {
    for (const Sequence& s : sequences) {
      WaitUntil(deadline);
      played.push_back({sound_bench::TotalMs(s), SteadyUs(Clock::now())});
      int64_t firstMs = -1;
      for (const Note& n : s.notes) {
        WaitUntil(deadline);
        const int64_t ms = elapsedMs();
        if (firstMs < 0) firstMs = ms;
        speaker->SetFrequency(n.frequencyHz, ms);
        deadline += std::chrono::milliseconds(n.ms);
      }
      WaitUntil(deadline);
      const int64_t endMs = elapsedMs();
      speaker->SetFrequency(0, endMs);
      played.back().stampedMs = endMs - firstMs;
      deadline += std::chrono::milliseconds(GapMs);
    }
  }
  WaitUntil(deadline);
  speaker.reset();  // plays out, then closes

  std::ifstream in(path, std::ios::binary);
  std::vector<float> x;
  for (int16_t s; in.read(reinterpret_cast<char*>(&s), 2);) x.push_back(s / 32767.0f);
  std::filesystem::remove(path);
  const float peak = static_cast<float>(std::lround(host::SpeakerAmplitude * 32767)) / 32767;
  const auto spans = sound_analysis::SoundSpans(x, peak);
  // A sound whose stamps came out 0 ms apart (the bench thread woke late)
  // is no sound at all.
  int lateStamps = 0;
  for (const Played& p : played) lateStamps += p.stampedMs != p.expectedMs;
  std::erase_if(played, [](const Played& p) { return p.stampedMs <= 0; });
  if (spans.size() != played.size()) {
    std::printf("FAIL: %zu sounds recorded, %zu played\n", spans.size(), played.size());
    return 1;
  }
  const int perMs = host::SpeakerSampleRateHz / 1000;
  std::vector<double> lengthErrors, stampErrors, latencies;
  const size_t buffers = probe->count.load();
  for (size_t i = 0; i < spans.size(); ++i) {
    lengthErrors.push_back(std::abs(static_cast<double>(spans[i].end - spans[i].first) / perMs - played[i].expectedMs));
    stampErrors.push_back(std::abs(static_cast<double>(spans[i].end - spans[i].first) / perMs - played[i].stampedMs));
    if (lengthErrors.back() > 0.5) {
      std::printf("  sound %zu: %.3f ms, meant %d ms, stamped %lld ms\n", i,
                  static_cast<double>(spans[i].end - spans[i].first) / perMs, played[i].expectedMs,
                  static_cast<long long>(played[i].stampedMs));
    }
    // The buffer that holds the sound's first sample.
    size_t b = 0;
    while (b + 1 < buffers && probe->buffers[b + 1].firstSample <= spans[i].first) ++b;
    latencies.push_back((probe->buffers[b].steadyUs - played[i].startCallUs) / 1000.0);
  }
  // Judged against the stamps: what the device was told. A late wake-up of
  // the bench thread on a busy machine moves the stamps, not the device.
  const double medianStampError = Median(stampErrors);
  const double worstStampError = *std::max_element(stampErrors.begin(), stampErrors.end());
  const double medianError = Median(lengthErrors);
  const double worstError = *std::max_element(lengthErrors.begin(), lengthErrors.end());
  const double medianLatency = Median(latencies);
  const double worstLatency = *std::max_element(latencies.begin(), latencies.end());
  std::printf("tone lengths: %zu sounds, median error %.3f ms, worst %.3f ms\n", spans.size(), medianError, worstError);
  std::printf("  against the host clock's stamps (the device alone): median %.3f ms, worst %.3f ms\n", medianStampError,
              worstStampError);
  std::printf("  sounds whose stamps were off because the bench thread woke late: %d\n", lateStamps);
  std::printf("latency change -> buffer with its first sample: median %.1f ms, worst %.1f ms\n", medianLatency,
              worstLatency);
  std::printf("silent: %.3f s CPU in %.2f s\n", cpuSeconds, wallSeconds);
  const bool timing = medianStampError <= 0.5 && worstStampError <= 2.0 && worstLatency <= 40.0;
  std::printf("tone timing and latency: %s the limits\n", timing ? "within" : "NOT within");
  const bool idle = idle_limits::Judge("sound device while silent", silentWakeUps, silentCpuPercent);
  return timing && idle ? 0 : 1;
}
