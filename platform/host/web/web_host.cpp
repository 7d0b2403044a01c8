#include "platform/host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/host/audio/sample_clock.h"
#include "platform/host/audio/square_wave.h"
#include "platform/host/delay_rhythm.h"
#include "platform/host/host.h"
#include "platform/host/pixels/vga_renderer.h"
#include "platform/host/web/screen_reader.h"
#include "platform/host/web/web_bridge.h"
#include "platform/learning_events.h"
#include "platform/machine.h"

namespace host {
namespace {

// A delay that starts this far behind its running deadline starts afresh:
// the program did other work in between, and should not race to catch up.
// A program that polls the keyboard without waiting still lets the page
// run (deliver keys, paint) this often.
constexpr double MaxBusyMs = 16.0;

// Changes sound a latency after they happen. The page renders every 20 ms
// (web/site/js/sound.js) up to this much less than that ahead of what is
// heard, so that a change reported a little late, by a wake-up that came
// late, still lands where it belongs; its player must not ask for samples
// further ahead than that.
constexpr int64_t LateChangeUs = 30000;

// The page's audio runs only while something sounds: it is suspended after
// a silence and resumed by the next change. Changes made while it does not
// run are held, and sound from the moment it runs again, in their rhythm.
class WebSpeaker {
 public:
  void Start(int sampleRateHz, int64_t contextFrame, int latencyMs, double nowMs) {
    latencyUs_ = latencyMs * int64_t{1000};
    wave_ = SquareWave(sampleRateHz);
    clock_ = SampleClock(sampleRateHz, latencyUs_);
    base_ = contextFrame;
    rateHz_ = sampleRateHz;
    started_ = true;
    Resume(contextFrame, nowMs);
  }

  void Suspend() { suspended_ = true; }

  // The context plays again from contextFrame (it stood still meanwhile).
  void Resume(int64_t contextFrame, double nowMs) {
    if (!started_) return;
    suspended_ = false;
    if (contextFrame - base_ > wave_.Position()) SkipTo(contextFrame - base_);
    clock_.AtBuffer(contextFrame - base_, std::llround(nowMs * 1000.0), wave_.Idle());
    for (const Held& h : held_) Apply(h.frequencyHz, h.atMs);
    held_.clear();
  }

  void Change(int frequencyHz, double atMs) {
    if (!started_ || suspended_) {
      if (held_.size() == MaxHeld) held_.erase(held_.begin());  // a page that cannot play: keep the last
      held_.push_back({frequencyHz, atMs});
      return;
    }
    Apply(frequencyHz, atMs);
  }

  // Renders from where the last call stopped up to what is heard at
  // contextFrame plus the latency; returns the number of samples.
  int Render(int64_t contextFrame, double nowMs) {
    if (!started_) return 0;
    const int64_t position = wave_.Position();
    // contextFrame is heard now; a change made now sounds a latency later.
    clock_.AtBuffer(contextFrame - base_, std::llround(nowMs * 1000.0), wave_.Idle());
    // The page fell behind (a busy or hidden tab): what is past is skipped.
    if (contextFrame - base_ > position) SkipTo(contextFrame - base_);
    const int64_t until = contextFrame - base_ + (latencyUs_ - LateChangeUs) * rateHz_ / 1000000;
    const int64_t count = std::clamp<int64_t>(until - wave_.Position(), 0, MaxChunk);
    buffer_.resize(static_cast<size_t>(count));
    startFrame_ = base_ + wave_.Position();
    if (count > 0) wave_.Render(buffer_.data(), buffer_.size());
    return static_cast<int>(count);
  }

  const float* Samples() const { return buffer_.data(); }
  double StartFrame() const { return static_cast<double>(startFrame_); }
  bool Idle() const { return held_.empty() && (!started_ || wave_.Idle()); }

 private:
  static constexpr int64_t MaxChunk = 48000;
  static constexpr size_t MaxHeld = 256;

  struct Held {
    int frequencyHz;
    double atMs;
  };

  void Apply(int frequencyHz, double atMs) {
    const int64_t earliest = wave_.Position() + wave_.RampSamples() / 2;
    wave_.Change(clock_.SampleFor(std::llround(atMs * 1000.0), earliest), frequencyHz);
  }

  void SkipTo(int64_t position) {
    std::vector<float> scratch(4096);
    while (wave_.Position() < position) {
      const int64_t n = std::min<int64_t>(position - wave_.Position(), 4096);
      wave_.Render(scratch.data(), static_cast<size_t>(n));
    }
  }

  int64_t latencyUs_ = 80000;
  SquareWave wave_;
  SampleClock clock_{SpeakerSampleRateHz, latencyUs_};
  int64_t base_ = 0;
  int rateHz_ = SpeakerSampleRateHz;
  bool started_ = false;
  bool suspended_ = false;
  std::vector<Held> held_;
  std::vector<float> buffer_;
  int64_t startFrame_ = 0;
};

class WebHost : public Host {
 public:
  WebHost() : startTimeOfDayMs_(static_cast<int64_t>(weeg_web_time_of_day_ms())) {}

  void Present(const uint8_t* video, const CursorState& cursor) override {
    std::memcpy(video_, video, sizeof video_);
    cursor_ = cursor;
    haveFrame_ = true;
    Draw();
  }

  uint8_t ReadKeyByte() override {
    if (weeg_web_key_count() == 0) Announce(false);
    while (weeg_web_key_count() == 0) weeg_web_wait(-1.0, 1);
    rhythm_.Break();
    lastYieldMs_ = weeg_web_now_ms();
    return static_cast<uint8_t>(weeg_web_take_key());
  }

  bool KeyWaiting() override {
    if (weeg_web_key_count() == 0 && weeg_web_now_ms() - lastYieldMs_ > MaxBusyMs) {
      weeg_web_yield();
      lastYieldMs_ = weeg_web_now_ms();
    }
    return weeg_web_key_count() > 0;
  }

  int64_t ElapsedMs() override { return static_cast<int64_t>(weeg_web_now_ms()); }
  int64_t StartTimeOfDayMs() override { return startTimeOfDayMs_; }

  void DelayMs(int ms) override {
    const double deadlineMs = rhythm_.Extend(weeg_web_now_ms(), ms);
    if (weeg_web_now_ms() < deadlineMs) {
      weeg_web_wait(deadlineMs, 0);
      lastYieldMs_ = weeg_web_now_ms();
    }
  }

  // Polling the clock brings the delay rhythm back to now, as a key wait does.
  void Idle() override { IdleUntil(static_cast<int64_t>(std::floor(weeg_web_now_ms())) + 1); }

  void IdleUntil(int64_t untilMs) override {
    weeg_web_wait(static_cast<double>(untilMs), 1);
    rhythm_.Break();
    lastYieldMs_ = weeg_web_now_ms();
  }

  // Stamped with the delays' running deadline, so a 1 ms tick lasts 1 ms
  // even when a wake-up came late.
  void Speaker(int frequencyHz) override {
    speaker_.Change(frequencyHz, rhythm_.Keep(weeg_web_now_ms()));
    weeg_web_sound_changed();
  }

  void Bell() override { weeg_web_bell(); }

  void OfferKeys(const std::bitset<256>& codes, KeyTyping typing) override {
    uint8_t bits[32] = {};
    for (int c = 0; c < 256; ++c) {
      if (codes.test(static_cast<size_t>(c))) bits[c / 8] = static_cast<uint8_t>(bits[c / 8] | (1 << (c % 8)));
    }
    weeg_web_offer_keys(bits, static_cast<int>(typing));
  }

  // The blink phase moved on: redraw what blinks.
  void BlinkTick() { Draw(); }

  // A key outside the program's keys asks for the whole screen.
  void ReadWholeScreen() { Announce(true); }

  std::string ScreenText() const {
    std::string text;
    for (int i = 0; i < VideoBytes; i += 2) {
      text += Cp437GlyphUtf8(video_[i]);
      if ((i / 2) % ScreenColumns == ScreenColumns - 1) text += '\n';
    }
    return text;
  }
  const uint8_t* Video() const { return video_; }
  const CursorState& Cursor() const { return cursor_; }
  WebSpeaker& Audio() { return speaker_; }

 private:
  void Draw() {
    if (!haveFrame_) return;
    const double now = weeg_web_now_ms();
    const auto ms = static_cast<int64_t>(now);
    const DirtyRows dirty = renderer_.Render(video_, cursor_, BlinkPhaseAt(ms));
    if (dirty.Any()) weeg_web_paint(renderer_.Pixels(), dirty.firstRow, dirty.lastRow);
    weeg_web_blink_at(ScreenBlinks(video_, cursor_) ? static_cast<double>(NextBlinkFlipMs(ms)) : -1.0);
  }

  void Announce(bool whole) {
    const std::vector<std::string> lines = ChangedLines(whole ? nullptr : announced_, video_);
    std::memcpy(announced_, video_, sizeof announced_);
    if (lines.empty()) return;
    std::string text;
    for (const std::string& line : lines) {
      if (!text.empty()) text += '\n';
      text += line;
    }
    weeg_web_announce(text.c_str());
  }

  int64_t startTimeOfDayMs_;
  uint8_t video_[VideoBytes] = {};
  uint8_t announced_[VideoBytes] = {};
  CursorState cursor_;
  bool haveFrame_ = false;
  VgaRenderer renderer_;
  WebSpeaker speaker_;
  DelayRhythm<double> rhythm_{static_cast<double>(DelaySlackMs)};
  double lastYieldMs_ = 0.0;
};

WebHost* current = nullptr;
std::string scratch;

// An exercise runs from its start to its end, a game from its first level
// to its place in the score list.
void TellRunning(const LearningEvent& event, void*) {
  switch (event.kind) {
    case LearningEventKind::ExerciseStarted:
    case LearningEventKind::GameLevel:
      weeg_web_running(1);
      break;
    case LearningEventKind::ExerciseEnded:
    case LearningEventKind::HighScorePlace:
      weeg_web_running(0);
      break;
    default:
      break;
  }
}

}  // namespace

int RunInBrowser(int (*program)(), const WebRunner& run) {
  static WebHost web;  // lives on for the page's hooks after the end
  current = &web;
  SetLearningListener(TellRunning, nullptr);
  std::string message;
  const int status = run ? run(web, &message) : RunMachine(web, program, &message);
  weeg_web_ended(status, message.c_str());
  return status;
}

}  // namespace host

// Called by the page (web_bridge.js and the test hook).
extern "C" {

EMSCRIPTEN_KEEPALIVE void WebBlinkTick() {
  if (host::current != nullptr) host::current->BlinkTick();
}

EMSCRIPTEN_KEEPALIVE void WebReadWholeScreen() {
  if (host::current != nullptr) host::current->ReadWholeScreen();
}

// The screen as 25 lines of 80 glyphs (UTF-8), a newline after each.
EMSCRIPTEN_KEEPALIVE const char* WebScreenText() {
  host::scratch = host::current != nullptr ? host::current->ScreenText() : std::string();
  return host::scratch.c_str();
}

// 4000 bytes of video memory as last shown, character then attribute.
EMSCRIPTEN_KEEPALIVE const uint8_t* WebVideo() { return host::current != nullptr ? host::current->Video() : nullptr; }

// Cursor: column, row (1-based), visible.
EMSCRIPTEN_KEEPALIVE int WebCursor(int what) {
  if (host::current == nullptr) return 0;
  const host::CursorState& c = host::current->Cursor();
  return what == 0 ? c.column : what == 1 ? c.row : c.visible ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void WebAudioStart(int sampleRateHz, double contextFrame, int latencyMs) {
  if (host::current != nullptr) {
    host::current->Audio().Start(sampleRateHz, static_cast<int64_t>(contextFrame), latencyMs, weeg_web_now_ms());
  }
}

EMSCRIPTEN_KEEPALIVE void WebAudioSuspend() {
  if (host::current != nullptr) host::current->Audio().Suspend();
}

EMSCRIPTEN_KEEPALIVE void WebAudioResume(double contextFrame) {
  if (host::current != nullptr) host::current->Audio().Resume(static_cast<int64_t>(contextFrame), weeg_web_now_ms());
}

EMSCRIPTEN_KEEPALIVE int WebAudioRender(double contextFrame, double nowMs) {
  return host::current != nullptr ? host::current->Audio().Render(static_cast<int64_t>(contextFrame), nowMs) : 0;
}

EMSCRIPTEN_KEEPALIVE const float* WebAudioSamples() {
  return host::current != nullptr ? host::current->Audio().Samples() : nullptr;
}

EMSCRIPTEN_KEEPALIVE double WebAudioStartFrame() {
  return host::current != nullptr ? host::current->Audio().StartFrame() : 0.0;
}

EMSCRIPTEN_KEEPALIVE int WebAudioIdle() { return host::current == nullptr || host::current->Audio().Idle() ? 1 : 0; }

// For typed characters: the code page 437 byte of a code point, or -1.
EMSCRIPTEN_KEEPALIVE int WebCp437(int codePoint) { return UnicodeToCp437(static_cast<char32_t>(codePoint)); }

}  // extern "C"
