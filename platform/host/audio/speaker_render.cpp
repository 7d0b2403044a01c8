/*
 * Turns a list of timed frequency changes into 16-bit samples, kept in memory or streamed to a WAV
 * file. Both public functions go through Render, which first queues all changes in a SquareWave,
 * then pulls the sound out in chunks and hands each chunk to a sink. The sink is the only
 * difference between them: one appends to a vector, the other writes bytes.
 */
#include "platform/host/audio/speaker_render.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

#include "platform/host/audio/square_wave.h"

namespace host {
namespace {

constexpr size_t ChunkSamples = 4096;
// A RIFF file counts its bytes in 32 bits.
constexpr int64_t MaxWavSamples = (0xFFFFFFFFLL - 36) / 2;

// Works from the absolute time, so the rounding down never adds up over a run: at 44100 Hz, 3 ms
// gives sample 132 (132.3 cut off).
int64_t SampleAtMs(int64_t ms, int sampleRateHz) { return ms * sampleRateHz / 1000; }

int16_t ToPcm(float level) { return static_cast<int16_t>(std::lround(std::clamp(level, -1.0f, 1.0f) * 32767.0f)); }

// Renders the changes chunk by chunk; returns the number of samples.
int64_t Render(const std::vector<SpeakerChange>& changes, int64_t endMs, int sampleRateHz,
               const std::function<void(const int16_t*, size_t)>& sink) {
  SquareWave wave(sampleRateHz);
  int lastHz = 0;
  for (const SpeakerChange& c : changes) {
    endMs = std::max(endMs, c.ms);
    lastHz = c.frequencyHz;
    wave.Change(SampleAtMs(c.ms, sampleRateHz), c.frequencyHz);
  }
  const int64_t endSample = SampleAtMs(endMs, sampleRateHz);
  // If the last tone starts exactly at endSample, this stop replaces it in the queue and that tone
  // is never heard.
  if (lastHz != 0) wave.Change(endSample, 0);
  // The fade is centred on the stop, so its second half needs room after endSample: at 48000 Hz
  // the ramp is 24 samples and 12 are added.
  const int64_t total = std::min(MaxWavSamples, endSample + wave.RampSamples() / 2);
  float level[ChunkSamples];
  int16_t pcm[ChunkSamples];
  for (int64_t done = 0; done < total;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(ChunkSamples, total - done));
    wave.Render(level, n);
    for (size_t i = 0; i < n; ++i) pcm[i] = ToPcm(level[i]);
    sink(pcm, n);
    done += static_cast<int64_t>(n);
  }
  return total;
}

void PutLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string WavHeader(int64_t samples, int sampleRateHz) {
  const uint32_t dataBytes = static_cast<uint32_t>(samples * 2);
  std::string out = "RIFF";
  PutLittleEndian(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  PutLittleEndian(out, 16, 4);  // size of the format chunk
  PutLittleEndian(out, 1, 2);   // PCM
  PutLittleEndian(out, 1, 2);   // mono
  PutLittleEndian(out, static_cast<uint32_t>(sampleRateHz), 4);
  PutLittleEndian(out, static_cast<uint32_t>(sampleRateHz) * 2, 4);  // bytes per second
  PutLittleEndian(out, 2, 2);                                        // bytes per frame
  PutLittleEndian(out, 16, 2);                                       // bits per sample
  out += "data";
  PutLittleEndian(out, dataBytes, 4);
  return out;
}

}  // namespace

std::vector<int16_t> RenderSpeaker(const std::vector<SpeakerChange>& changes, int64_t endMs, int sampleRateHz) {
  std::vector<int16_t> samples;
  Render(changes, endMs, sampleRateHz,
         [&](const int16_t* pcm, size_t n) { samples.insert(samples.end(), pcm, pcm + n); });
  return samples;
}

bool WriteSpeakerWav(const std::string& path, const std::vector<SpeakerChange>& changes, int64_t endMs,
                     int sampleRateHz) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  // Both headers are 44 bytes long, so the second one covers this one exactly and leaves the
  // samples alone.
  out << WavHeader(0, sampleRateHz);  // rewritten once the length is known
  std::string bytes;
  const int64_t total = Render(changes, endMs, sampleRateHz, [&](const int16_t* pcm, size_t n) {
    bytes.clear();
    for (size_t i = 0; i < n; ++i) PutLittleEndian(bytes, static_cast<uint16_t>(pcm[i]), 2);
    out << bytes;
  });
  out.seekp(0);
  out << WavHeader(total, sampleRateHz);
  return static_cast<bool>(out.flush());
}

}  // namespace host
