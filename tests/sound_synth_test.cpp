// The square-wave speaker on rendered buffers: lengths, frequencies, fades,
// seamless changes, and the headless WAV file.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/host/audio/sample_clock.h"
#include "platform/host/audio/sound_device.h"
#include "platform/host/audio/speaker_render.h"
#include "platform/host/audio/square_wave.h"
#include "tests/sound_analysis.h"
#include "tests/shell_command.h"

namespace {

using host::SpeakerAmplitude;
using sound_analysis::SoundSpans;
constexpr int Rate = host::SpeakerSampleRateHz;
constexpr int64_t PerMs = Rate / 1000;

struct Change {
  int64_t ms;
  int hz;
};

std::vector<float> Render(const std::vector<Change>& changes, int64_t totalMs, size_t chunk = 4096) {
  host::SquareWave wave(Rate);
  for (const Change& c : changes) wave.Change(c.ms * PerMs, c.hz);
  std::vector<float> out(static_cast<size_t>(totalMs * PerMs));
  for (size_t at = 0; at < out.size(); at += chunk) wave.Render(out.data() + at, std::min(chunk, out.size() - at));
  return out;
}

TEST(SoundSynth, ToneLengthsAndFrequencies) {
  struct Case {
    int hz;
    int ms;
  };
  // The 20 ms beep, the feedback tunes' steps, the 1 and 2 ms ticks, the
  // long zero-division note, and the extremes.
  const Case cases[] = {{500, 20}, {200, 76}, {260, 10}, {100, 10}, {800, 10}, {900, 220}, {180, 1},
                        {200, 1},  {314, 1},  {600, 2},  {204, 2},  {40, 40},  {5000, 10}, {1100, 110}};
  for (const Case& c : cases) {
    const std::vector<float> x = Render({{5, c.hz}, {5 + c.ms, 0}}, c.ms + 10);
    const auto spans = SoundSpans(x, SpeakerAmplitude);
    ASSERT_EQ(spans.size(), 1u) << c.hz << " Hz " << c.ms << " ms";
    EXPECT_EQ(spans[0].first, 5 * PerMs) << c.hz << " Hz " << c.ms << " ms";
    EXPECT_NEAR(spans[0].end, (5 + c.ms) * PerMs, 1) << c.hz << " Hz " << c.ms << " ms";
    if (c.ms >= 10) {
      EXPECT_NEAR(sound_analysis::FrequencyHz(x, spans[0].first, spans[0].end, Rate), c.hz, c.hz * 0.01)
          << c.hz << " Hz " << c.ms << " ms";
    }
  }
}

TEST(SoundSynth, SameSamplesWhateverTheBufferSize) {
  // PlayGoodSound: 200 Hz for 76 ms, then ten 10 ms steps up to 800 Hz.
  std::vector<Change> good = {{3, 200}};
  for (int i = 1; i <= 10; ++i) good.push_back({3 + 76 + 10 * (i - 1), 200 + 60 * i});
  good.push_back({3 + 176, 0});
  const std::vector<float> whole = Render(good, 190, 1 << 20);
  for (size_t chunk : {1, 7, 441, 480, 512, 1024}) EXPECT_EQ(Render(good, 190, chunk), whole) << chunk;
}

TEST(SoundSynth, FadesOutToExactSilenceAfterStop) {
  const std::vector<float> x = Render({{2, 700}, {12, 0}, {12, 0}, {20, 30000}, {25, -5}}, 40);
  const int half = host::SquareWave(Rate).RampSamples() / 2;
  const int64_t stop = 12 * PerMs;
  for (int64_t i = 0; i < 2 * PerMs - half; ++i) ASSERT_EQ(x[i], 0.0f) << i;
  for (int64_t i = stop + half; i < static_cast<int64_t>(x.size()); ++i) ASSERT_EQ(x[i], 0.0f) << i;
  // The fade takes the level down in even steps, with no jump at the stop.
  for (int64_t i = stop - half; i < stop + half; ++i) {
    const double envelope = 1.0 - (i - (stop - half) + 0.5) / (2.0 * half);
    EXPECT_LE(std::abs(x[i]), SpeakerAmplitude * envelope + 1e-6) << i;
  }
  EXPECT_NEAR(std::abs(x[stop - half - 20]), SpeakerAmplitude, 1e-6);  // full level until the fade
}

TEST(SoundSynth, ConsecutiveTonesJoinWithoutGapOrOverlap) {
  // PlayHintSound: ten 10 ms steps from 480 down to 300 Hz, one continuous sound.
  std::vector<Change> hint;
  for (int i = 1; i <= 10; ++i) hint.push_back({4 + 10 * (i - 1), 500 - 20 * i});
  hint.push_back({104, 0});
  const std::vector<float> x = Render(hint, 115);
  const auto spans = SoundSpans(x, SpeakerAmplitude);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].first, 4 * PerMs);
  EXPECT_NEAR(spans[0].end, 104 * PerMs, 1);
  for (int i = 1; i <= 10; ++i) {
    const int64_t from = (4 + 10 * (i - 1)) * PerMs;
    EXPECT_NEAR(sound_analysis::FrequencyHz(x, from + 1, from + 10 * PerMs - 1, Rate), 500 - 20 * i,
                (500 - 20 * i) * 0.01)
        << "step " << i;
  }
}

TEST(SoundSynth, FrequencyChangesAtItsOwnSample) {
  // Large steps, so that the crossings on either side of a change show
  // where a phase-continuous wave switched.
  const std::vector<Change> steps = {{2, 500}, {12, 1000}, {17, 250}, {31, 700}, {33, 1500}, {40, 0}};
  const std::vector<float> x = Render(steps, 45);
  const auto crossings = sound_analysis::ZeroCrossings(x, 0, static_cast<int64_t>(x.size()));
  for (size_t i = 1; i + 1 < steps.size(); ++i) {
    const double at = static_cast<double>(steps[i].ms * PerMs);
    size_t k = 0;
    while (k + 1 < crossings.size() && crossings[k + 1] < at) ++k;
    ASSERT_LT(k + 1, crossings.size());
    const double found =
        sound_analysis::ChangeBetweenCrossings(crossings[k], crossings[k + 1], steps[i - 1].hz, steps[i].hz, Rate);
    EXPECT_NEAR(found, at, 1.0) << "change to " << steps[i].hz << " Hz";
  }
}

TEST(SoundSynth, SampleClockHoldsWhileSoundingAndFollowsWhenQuiet) {
  const int64_t latencyUs = 30000;
  host::SampleClock clock(Rate, latencyUs);
  // A change made just as a buffer starts lands one latency later.
  clock.AtBuffer(1000, 5000000, true);
  EXPECT_EQ(clock.SampleFor(5000000, 0), 1000 + 30 * PerMs);
  // The device runs 2% fast; while sounding, 10 ms apart stays 480 samples.
  int64_t first = 1000;
  int64_t now = 5000000;
  const int64_t start = clock.SampleFor(now, 0);
  for (int k = 1; k <= 20; ++k) {
    first += 512;
    now += 10453;  // 512 samples would take 10667 us
    clock.AtBuffer(first, now, false);
  }
  EXPECT_EQ(clock.SampleFor(5000000 + 76000, 0) - start, 76 * PerMs);
  // Quiet again, it catches up with the device.
  for (int k = 1; k <= 40; ++k) clock.AtBuffer(first += 512, now += 10667, true);
  EXPECT_NEAR(clock.SampleFor(now, 0), first + 30 * PerMs, 2);
  // A change that comes too late starts at once, and the next keeps its distance.
  const int64_t late = clock.SampleFor(now - 40000, first + 12);
  EXPECT_EQ(late, first + 12);
  EXPECT_EQ(clock.SampleFor(now - 40000 + 10000, first + 12), late + 10 * PerMs);
}

using shell_command::Slurp;

TEST(SoundWav, HeadlessRunHoldsTheWelcomeBeepWhereTheToneLogSays) {
  // A key other than Enter at the end of the intro (sound is on there) beeps.
  const std::string dir = testing::TempDir();
  const std::string tones = dir + "/weeg-sound-tones.txt";
  const std::string wavPath = dir + "/weeg-sound.wav";
  const std::string command = std::string(WEEG_BINARY) + " --headless --keys 'x{Enter}{wait 30}' --tones " + tones +
                              " --wav " + wavPath + " 2>/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 75);
  std::istringstream log(Slurp(tones));
  int64_t onMs = -1, offMs = -1, ms = 0;
  std::string hz;
  while (log >> ms >> hz) {
    if (hz == "500") onMs = ms;
    if (hz == "0" && onMs >= 0 && offMs < 0) offMs = ms;
  }
  ASSERT_GE(onMs, 0) << Slurp(tones);
  ASSERT_EQ(offMs, onMs + 20);
  const auto wav = sound_analysis::ReadWav(wavPath);
  ASSERT_TRUE(wav);
  ASSERT_EQ(wav->sampleRateHz, Rate);
  EXPECT_GE(static_cast<int64_t>(wav->samples.size()), (offMs + 30) * PerMs);
  const float peak = static_cast<float>(std::lround(SpeakerAmplitude * 32767)) / 32767;
  const auto spans = SoundSpans(wav->samples, peak);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].first, onMs * PerMs);
  EXPECT_NEAR(spans[0].end, offMs * PerMs, 1);
  EXPECT_NEAR(sound_analysis::FrequencyHz(wav->samples, spans[0].first, spans[0].end, Rate), 500, 5);
  // Without --headless there is no virtual time to render.
  const int usage = std::system((std::string(WEEG_BINARY) + " --wav " + wavPath + " 2>/dev/null").c_str());
  EXPECT_EQ(WEXITSTATUS(usage), 2);
}

TEST(SoundWav, RenderStopsAToneStillSoundingAtTheEnd) {
  const auto pcm = host::RenderSpeaker({{0, 0}, {10, 440}}, 30, Rate);
  std::vector<float> x(pcm.begin(), pcm.end());
  for (float& v : x) v /= 32767;
  const auto spans = SoundSpans(x, SpeakerAmplitude * 0.99f);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].first, 10 * PerMs);
  EXPECT_NEAR(spans[0].end, 30 * PerMs, 1);
  EXPECT_LE(std::abs(pcm.back()), 32767 * SpeakerAmplitude / 10);  // faded out
}

TEST(SoundDevice, NoDeviceMeansSilenceWithoutAWord) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(host::OpenProbedSoundDevice(nullptr), nullptr);
  auto speaker = host::OpenSoundDevice();
  ASSERT_NE(speaker, nullptr);
  speaker->SetFrequency(500, 0);
  speaker->SetFrequency(0, 20);
  speaker.reset();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  unsetenv("SDL_AUDIODRIVER");
}

TEST(SoundDevice, DiskDriverRecordsAToneOfItsStampedLength) {
  const std::string raw = testing::TempDir() + "/weeg-sound-device.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  auto speaker = host::OpenProbedSoundDevice(nullptr);
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_NE(speaker, nullptr);
  // Stamps, not the moment of the call, decide: both calls come at once.
  speaker->SetFrequency(500, 1000);
  speaker->SetFrequency(0, 1020);
  speaker.reset();  // waits until the tone has been played out
  std::ifstream in(raw, std::ios::binary);
  std::vector<float> x;
  for (int16_t s; in.read(reinterpret_cast<char*>(&s), 2);) x.push_back(s / 32767.0f);
  const auto spans = SoundSpans(x, static_cast<float>(std::lround(SpeakerAmplitude * 32767)) / 32767);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_NEAR(spans[0].end - spans[0].first, 20 * PerMs, 1);
  EXPECT_NEAR(sound_analysis::FrequencyHz(x, spans[0].first, spans[0].end, Rate), 500, 5);
}

// The dummy driver picks its own buffer size (512 samples for the 480 asked
// for); SDL 2.26 then hands the callback more bytes than the buffer it
// allocated, which the sanitizer build sees as an overflow.
TEST(SoundDevice, ADriverWithItsOwnBufferSizeGetsWhatWasAskedFor) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto probe = std::make_unique<host::SoundDeviceProbe>();
  auto speaker = host::OpenProbedSoundDevice(probe.get());
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_NE(speaker, nullptr);
  speaker->SetFrequency(500, 0);
  speaker->SetFrequency(0, 30);
  speaker.reset();  // waits until the tone has been played out
  const size_t buffers = probe->count.load();
  ASSERT_GE(buffers, 3u);
  for (size_t i = 1; i < buffers; ++i) {
    EXPECT_EQ(probe->buffers[i].firstSample - probe->buffers[i - 1].firstSample, 480) << "buffer " << i;
  }
}

}  // namespace
