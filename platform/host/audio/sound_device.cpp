// The speaker through SDL2 audio, opened at the first tone. No SDL, no
// device, or SDL failing: silence.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/host/audio/sample_clock.h"
#include "platform/host/audio/sound_device.h"
#include "platform/host/audio/spsc_queue.h"
#include "platform/host/audio/square_wave.h"
#include "platform/host/sdl/sdl_library.h"

namespace host {
namespace {

// 10 ms at 48 kHz: drivers that pace themselves in whole ms keep time.
constexpr int BufferSamples = 480;
constexpr int64_t MinLatencyUs = 20000;
// How long closing waits for the last tone to fade out.
constexpr auto DrainTimeout = std::chrono::milliseconds(250);

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// SDL would otherwise log to stderr, under the terminal's screen.
void DiscardLog(void*, int, SDL_LogPriority, const char*) {}

class SdlSpeaker : public SpeakerOutput {
 public:
  SdlSpeaker(const sdl::Api& sdl, SoundDeviceProbe* probe) : sdl_(&sdl), probe_(probe) {}
  bool Open();
  ~SdlSpeaker() override;
  void SetFrequency(int frequencyHz, int64_t atMs) override;

 private:
  struct Event {
    int64_t atUs;
    int frequencyHz;
  };
  static void Callback(void* self, Uint8* stream, int bytes);
  void Fill(int16_t* out, int count);
  void Push(int64_t atUs, int frequencyHz);

  const sdl::Api* sdl_;
  SoundDeviceProbe* probe_;
  SDL_AudioDeviceID device_ = 0;
  SpscQueue<Event, 4096> queue_;
  // Audio thread only, once the device runs.
  SquareWave wave_;
  SampleClock clock_{SpeakerSampleRateHz, MinLatencyUs};
  std::vector<float> levels_;
  // Program thread only.
  bool haveOffset_ = false;
  int64_t offsetUs_ = 0;  // this clock minus the host clock
  int64_t bestOffsetUs_ = 0;
  int lastHz_ = 0;
  uint64_t pushed_ = 0;
  // Written by the audio thread: changes taken, and that count again
  // once all of them have been played out.
  std::atomic<uint64_t> taken_{0};
  std::atomic<uint64_t> playedOut_{0};
};

namespace {

extern "C" void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// alsa-lib prints its own errors to stderr (for example "Unknown PCM
// default" on a machine without a sound card) and SDL cannot silence them.
// SDL loads the library itself; setting the handler on that same library
// keeps a machine without sound quiet.
void QuietAlsa() {
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_GLOBAL);
  if (alsa == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(IgnoreAlsaError);
}

}  // namespace

bool SdlSpeaker::Open() {
  QuietAlsa();
  sdl_->SDL_LogSetOutputFunction(DiscardLog, nullptr);
  sdl_->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the terminal host has its own
  sdl_->SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "WEEG");
  if (sdl_->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = SpeakerSampleRateHz;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = BufferSamples;
  want.callback = Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // The buffer size is kept whatever the driver picks: SDL then fills the
  // driver's buffers from ours. Allowed to change, SDL 2.26 hands the
  // callback the driver's size (the dummy one takes 512 for our 480) in a
  // buffer it made for the size asked for, and closing finds the heap broken.
  device_ = sdl_->SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    sdl_->SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  // The device opens paused: set up for what it really is, then start it.
  wave_ = SquareWave(have.freq);
  // A change must be taken by a callback before its sample is rendered:
  // up to one period late, plus jitter of about as much again.
  const int64_t bufferUs = static_cast<int64_t>(have.samples) * 1000000 / have.freq;
  clock_ = SampleClock(have.freq, std::max(MinLatencyUs, 2 * bufferUs + 4000));
  levels_.resize(have.samples);
  sdl_->SDL_PauseAudioDevice(device_, 0);
  return true;
}

SdlSpeaker::~SdlSpeaker() {
  if (device_ == 0) return;
  Push(NowUs(), 0);  // a DOS speaker would go on sounding; this one stops
  const auto deadline = std::chrono::steady_clock::now() + DrainTimeout;
  while (playedOut_.load(std::memory_order_acquire) < pushed_ && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  sdl_->SDL_CloseAudioDevice(device_);
  sdl_->SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSpeaker::Push(int64_t atUs, int frequencyHz) {
  if (queue_.Push(Event{atUs, frequencyHz})) ++pushed_;
}

void SdlSpeaker::SetFrequency(int frequencyHz, int64_t atMs) {
  // The host clock counts from its own start; relate it to this one. A
  // change is reported just after its time, so the smallest difference
  // seen is the truest; a large jump means the host clock stood still. A
  // better estimate waits for a sound to start, so that no sound already
  // going changes its length.
  const int64_t differenceUs = NowUs() - atMs * 1000;
  if (!haveOffset_ || differenceUs > offsetUs_ + 100000) {
    offsetUs_ = bestOffsetUs_ = differenceUs;
    haveOffset_ = true;
  }
  bestOffsetUs_ = std::min(bestOffsetUs_, differenceUs);
  if (lastHz_ == 0) offsetUs_ = bestOffsetUs_;
  lastHz_ = frequencyHz;
  Push(atMs * 1000 + offsetUs_, frequencyHz);
}

void SdlSpeaker::Callback(void* self, Uint8* stream, int bytes) {
  static_cast<SdlSpeaker*>(self)->Fill(reinterpret_cast<int16_t*>(stream), bytes / 2);
}

void SdlSpeaker::Fill(int16_t* out, int count) {
  const int64_t firstSample = wave_.Position();
  clock_.AtBuffer(wave_.Position(), NowUs(), wave_.Idle());
  uint64_t taken = taken_.load(std::memory_order_relaxed);
  for (Event e; queue_.Pop(e); ++taken) {
    wave_.Change(clock_.SampleFor(e.atUs, wave_.Position() + wave_.RampSamples() / 2), e.frequencyHz);
  }
  taken_.store(taken, std::memory_order_relaxed);
  for (int done = 0; done < count;) {
    const int n = std::min<int>(count - done, static_cast<int>(levels_.size()));
    wave_.Render(levels_.data(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      out[done + i] = static_cast<int16_t>(std::lround(std::clamp(levels_[i], -1.0f, 1.0f) * 32767.0f));
    }
    done += n;
  }
  if (wave_.Idle()) playedOut_.store(taken, std::memory_order_release);
  if (probe_ != nullptr) {
    const size_t n = probe_->count.load(std::memory_order_relaxed);
    if (n < SoundDeviceProbe::Capacity) {
      probe_->buffers[n] = SoundDeviceProbe::Buffer{NowUs(), firstSample};
      probe_->count.store(n + 1, std::memory_order_release);
    }
  }
}

}  // namespace

std::unique_ptr<SpeakerOutput> OpenProbedSoundDevice(SoundDeviceProbe* probe) {
  const sdl::Api* sdl = sdl::Load();
  if (sdl == nullptr) return nullptr;
  auto speaker = std::make_unique<SdlSpeaker>(*sdl, probe);
  if (!speaker->Open()) return nullptr;
  return speaker;
}

namespace {

// Silent until the first tone, which loads SDL and opens the device; a
// program that never sounds never loads the sound libraries. Opening takes
// a moment, so that first tone starts late but keeps its length.
class DeferredSpeaker : public SpeakerOutput {
 public:
  void SetFrequency(int frequencyHz, int64_t atMs) override {
    if (!tried_) {
      if (frequencyHz == 0) return;
      tried_ = true;
      device_ = OpenProbedSoundDevice(nullptr);
    }
    if (device_) device_->SetFrequency(frequencyHz, atMs);
  }

 private:
  bool tried_ = false;
  std::unique_ptr<SpeakerOutput> device_;
};

}  // namespace

std::unique_ptr<SpeakerOutput> OpenSoundDevice() { return std::make_unique<DeferredSpeaker>(); }

}  // namespace host
