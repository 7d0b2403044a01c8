// The window host: video memory through the pixel renderer into an SDL2
// window's surface (only the changed rows are scaled and sent), keys from
// SDL's keyboard and text events, time from the steady clock with waits to
// absolute deadlines. Between events it sleeps in SDL_WaitEventTimeout
// until the next blink or cursor flip or the end of a delay.
#include "platform/host/window/window_host.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/audio/speaker_output.h"
#include "platform/host/delay_rhythm.h"
#include "platform/host/host.h"
#include "platform/host/pixels/vga_renderer.h"
#include "platform/host/sdl/sdl_library.h"
#include "platform/host/steady_time.h"
#include "platform/host/window/window_keys.h"
#include "platform/host/window/x11_guard.h"
#include "platform/host/window/window_layout.h"
#include "platform/machine.h"

namespace host {
namespace {

constexpr int64_t NoDeadline = std::numeric_limits<int64_t>::max();
// SDL's wait never returns once the X server has gone (its connection reads
// as ready for ever): no wait is longer than this, so the loss is seen.
constexpr int LostDisplayCheckMs = 1000;

void DiscardLog(void*, int, SDL_LogPriority, const char*) {}

// For measuring: with WEEG_WINDOW_FRAME_LOG set, one line per key event
// received, per changed frame presented and per stop and start of the
// program's clock, in steady-clock microseconds.
class FrameLog {
 public:
  FrameLog() {
    const char* path = std::getenv("WEEG_WINDOW_FRAME_LOG");
    if (path != nullptr && *path != '\0') file_ = std::fopen(path, "w");
  }
  ~FrameLog() {
    if (file_ != nullptr) std::fclose(file_);
  }
  void Note(const char* what) {
    if (file_ == nullptr) return;
    std::fprintf(file_, "%s %lld\n", what, static_cast<long long>(MonotonicNs() / 1000));
    std::fflush(file_);
  }

 private:
  std::FILE* file_ = nullptr;
};

// Packs the renderer's RGBA pixels into the window surface's own format.
class PixelPacker {
 public:
  explicit PixelPacker(const SDL_PixelFormat& f) : f_(f) {}
  uint32_t Pack(const uint8_t* rgba) const {
    return (static_cast<uint32_t>(rgba[0] >> f_.Rloss) << f_.Rshift) |
           (static_cast<uint32_t>(rgba[1] >> f_.Gloss) << f_.Gshift) |
           (static_cast<uint32_t>(rgba[2] >> f_.Bloss) << f_.Bshift) | f_.Amask;
  }
  int Bytes() const { return f_.BytesPerPixel; }

 private:
  const SDL_PixelFormat& f_;
};

void Store(uint8_t* at, uint32_t pixel, int bytes) {
  if (bytes == 4) {
    std::memcpy(at, &pixel, 4);
  } else if (bytes == 2) {
    const uint16_t p = static_cast<uint16_t>(pixel);
    std::memcpy(at, &p, 2);
  } else {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(pixel >> (8 * i));  // little-endian
  }
}

class WindowHost : public Host {
 public:
  WindowHost(const sdl::Api& sdl, SDL_Window* window, WindowLook look)
      : sdl_(sdl),
        window_(window),
        look_(look),
        renderer_(std::make_unique<VgaRenderer>()),
        blinkStartNs_(MonotonicNs()),
        clock_(blinkStartNs_),
        startTimeOfDayMs_(LocalTimeOfDayMs()),
        speaker_(OpenSoundDevice()) {
    for (int i = 0; i < VideoBytes; i += 2) {
      video_[i] = ' ';
      video_[i + 1] = 0x07;
    }
    surfaceStale_ = true;
  }

  ~WindowHost() override {
    if (speaker_) speaker_->SetFrequency(0, ElapsedMs());
  }

  void Present(const uint8_t* video, const CursorState& cursor) override {
    std::memcpy(video_, video, sizeof video_);
    cursor_ = cursor;
    if (!closed_) Draw();
  }

  uint8_t ReadKeyByte() override {
    Wait(NoDeadline, true);
    rhythm_.Break();
    const uint8_t byte = keys_.front();
    keys_.pop_front();
    return byte;
  }

  bool KeyWaiting() override {
    TakeEvents();
    return !keys_.empty();
  }

  int64_t ElapsedMs() override { return ElapsedNs() / NsPerMs; }
  int64_t StartTimeOfDayMs() override { return startTimeOfDayMs_; }

  void DelayMs(int ms) override { Wait(rhythm_.Extend(ElapsedNs(), ms * NsPerMs), false); }

  void Idle() override {
    if (keys_.empty()) Wait((ElapsedMs() + 1) * NsPerMs, true);
  }

  // Keys already queued are not what such a loop waits for: it would have
  // taken them. A new key wakes it, and otherwise the deadline.
  // SDL's timeout is whole milliseconds: here waking up to one late is
  // better than a second wake-up for the rest (the clock reads hundredths).
  void IdleUntil(int64_t untilMs) override { Wait(untilMs * NsPerMs, keys_.empty(), true); }

  // Stamped with the delays' running deadline, as in the terminal, so a
  // 1 ms tick lasts 1 ms even when a wake-up came late.
  void Speaker(int frequencyHz) override {
    const int64_t atNs = rhythm_.Keep(ElapsedNs());
    speakerHz_ = frequencyHz;
    speaker_->SetFrequency(frequencyHz, atNs / NsPerMs);
  }

  // The console bell has no sound of its own here: the speaker is the
  // program's, and a beep between its tones would break their rhythm.
  void Bell() override {}

 private:
  int64_t ElapsedNs() { return clock_.Now(MonotonicNs()); }

  // Handles events until the program's clock reaches deadlineNs or, with
  // forKey, a key is queued. Sleeps in SDL between events; wakes for the
  // next blink or cursor flip only when the screen has something blinking.
  void Wait(int64_t deadlineNs, bool forKey, bool roundUp = false) {
    for (;;) {
      TakeEvents();
      if (forKey && !keys_.empty()) return;
      int64_t steady = MonotonicNs();
      if (clock_.Now(steady) >= deadlineNs) return;
      if (Blinking() && BlinkMs(steady) >= nextFlipMs_) {
        Draw();
        steady = MonotonicNs();
      }
      int64_t wakeNs = deadlineNs == NoDeadline ? NoDeadline : clock_.SteadyAt(deadlineNs);
      if (Blinking()) wakeNs = std::min(wakeNs, blinkStartNs_ + nextFlipMs_ * NsPerMs);
      int timeoutMs = LostDisplayCheckMs;
      if (wakeNs != NoDeadline) {
        const int64_t left = wakeNs - steady;
        if (left < NsPerMs && !roundUp) {
          // SDL waits in whole milliseconds: sleep the rest exactly.
          if (left > 0) SleepUntil(wakeNs);
          continue;
        }
        const int64_t wholeMs = std::max<int64_t>(0, roundUp ? (left + NsPerMs - 1) / NsPerMs : left / NsPerMs);
        timeoutMs = static_cast<int>(std::min<int64_t>(wholeMs, LostDisplayCheckMs));
      }
      SDL_Event event;
      if (sdl_.SDL_WaitEventTimeout(&event, timeoutMs) == 1) Handle(event);
    }
  }

  // Takes every event waiting; while the window is minimised, waits for it
  // to come back (the program's clock standing still). A closed window ends
  // the program from here, as a hang-up does in the terminal.
  void TakeEvents() {
    SDL_Event event;
    while (sdl_.SDL_PollEvent(&event) == 1) Handle(event);
    Settle();
    while (clock_.Paused() && !closed_ && !X11DisplayLost()) {
      if (sdl_.SDL_WaitEventTimeout(&event, LostDisplayCheckMs) == 1) Handle(event);
      while (sdl_.SDL_PollEvent(&event) == 1) Handle(event);
      Settle();
    }
    if (X11DisplayLost()) closed_ = true;
    if (closed_) throw ProgramExit{0, ""};
  }

  // Acts on what a batch of window events said: one repaint for them all,
  // and the clock stopped while hidden, going on only once the window
  // shows the screen again (the repaint is not the program's time).
  void Settle() {
    if (closed_) return;
    if (hidden_) {
      if (clock_.Paused()) return;
      clock_.Pause(MonotonicNs());
      log_.Note("paused");
      // The program stands still; a tone it started would go on alone.
      if (speakerHz_ != 0) speaker_->SetFrequency(0, ElapsedMs());
      return;
    }
    if (surfaceStale_) Draw();
    if (!clock_.Paused()) return;
    clock_.Resume(MonotonicNs());
    log_.Note("resumed");
    rhythm_.Break();
    if (speakerHz_ != 0) speaker_->SetFrequency(speakerHz_, ElapsedMs());
  }

  void Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        closed_ = true;
        break;
      case SDL_WINDOWEVENT:
        HandleWindowEvent(event.window.event);
        break;
      case SDL_KEYDOWN: {
        const SDL_Keysym& k = event.key.keysym;
        if (IsFullScreenToggle(k.sym, k.mod)) {
          if (event.key.repeat == 0) ToggleFullScreen();
          break;
        }
        log_.Note("key");
        const KeyBytes bytes = MapSdlKey(k.sym, k.mod);
        keys_.insert(keys_.end(), bytes.begin(), bytes.end());
        break;
      }
      case SDL_TEXTINPUT: {
        log_.Note("key");
        // Left Alt with a key has no code of ours, as in the terminal.
        if ((sdl_.SDL_GetModState() & KMOD_LALT) != 0) break;
        std::vector<uint8_t> bytes;
        MapSdlText(event.text.text, bytes);
        keys_.insert(keys_.end(), bytes.begin(), bytes.end());
        break;
      }
      default:
        break;
    }
  }

  void HandleWindowEvent(uint8_t what) {
    switch (what) {
      case SDL_WINDOWEVENT_CLOSE:
        closed_ = true;
        break;
      case SDL_WINDOWEVENT_MINIMIZED:
      case SDL_WINDOWEVENT_HIDDEN:
        hidden_ = true;
        break;
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_MAXIMIZED:
        hidden_ = false;
        surfaceStale_ = true;
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_RESIZED:
      case SDL_WINDOWEVENT_EXPOSED:
        surfaceStale_ = true;
        break;
      default:
        break;
    }
  }

  void ToggleFullScreen() {
    const bool full = (sdl_.SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    sdl_.SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    surfaceStale_ = true;
  }

  bool Blinking() const { return !hidden_ && ScreenBlinks(video_, cursor_); }

  int64_t BlinkMs(int64_t steadyNs) const { return (steadyNs - blinkStartNs_) / NsPerMs; }

  // Brings the window up to video memory: the cells that changed, or all
  // of it (black borders included) after a resize, an expose or a restore.
  void Draw() {
    if (hidden_ || closed_) return;
    const int64_t ms = BlinkMs(MonotonicNs());
    nextFlipMs_ = NextBlinkFlipMs(ms);
    const DirtyRows dirty = renderer_->Render(video_, cursor_, BlinkPhaseAt(ms));
    if (!surfaceStale_ && !dirty.Any()) return;
    SDL_Surface* surface = sdl_.SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;  // not shown yet; an expose will follow
    std::vector<SDL_Rect> rects;
    if (surfaceStale_) {
      surfaceStale_ = false;
      placement_ = PlaceImage(surface->w, surface->h, look_);
      if (placement_.scale == 0) {
        xTaps_ = AxisTaps(PixelWidth, placement_.width);
        yTaps_ = AxisTaps(PixelHeight, placement_.height);
      }
      sdl_.SDL_FillRect(surface, nullptr, 0);
      Blit(surface, SDL_Rect{0, 0, PixelWidth, PixelHeight});
      std::memcpy(shown_.data(), renderer_->Pixels(), shown_.size());
      rects.push_back(SDL_Rect{0, 0, surface->w, surface->h});
    } else {
      ChangedSpans(dirty, rects);
      for (SDL_Rect& r : rects) r = Blit(surface, r);
    }
    rects.erase(std::remove_if(rects.begin(), rects.end(), [](const SDL_Rect& r) { return r.w <= 0 || r.h <= 0; }),
                rects.end());
    if (rects.empty()) return;
    sdl_.SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    log_.Note("present");
  }

  // The picture's changed cells, per text row one span from the first to
  // the last, in image pixels; the copy of what is shown is brought up to date.
  void ChangedSpans(const DirtyRows& dirty, std::vector<SDL_Rect>& rects) {
    const uint8_t* now = renderer_->Pixels();
    constexpr size_t CellBytes = CellWidth * 4;
    constexpr size_t LineBytes = PixelWidth * 4;
    for (int textRow = dirty.firstRow / CellHeight; textRow <= dirty.lastRow / CellHeight; ++textRow) {
      int first = -1, last = -1;
      for (int column = 0; column < ScreenColumns; ++column) {
        for (int y = 0; y < CellHeight; ++y) {
          const size_t at = static_cast<size_t>(textRow * CellHeight + y) * LineBytes + column * CellBytes;
          if (std::memcmp(now + at, shown_.data() + at, CellBytes) != 0) {
            if (first < 0) first = column;
            last = column;
            break;
          }
        }
      }
      if (first < 0) continue;
      for (int y = 0; y < CellHeight; ++y) {
        const size_t at = static_cast<size_t>(textRow * CellHeight + y) * LineBytes + first * CellBytes;
        std::memcpy(shown_.data() + at, now + at, (last - first + 1) * CellBytes);
      }
      rects.push_back(SDL_Rect{first * CellWidth, textRow * CellHeight, (last - first + 1) * CellWidth, CellHeight});
    }
  }

  // Scales a rectangle of the picture into the surface; returns where it
  // went in the window (cut to the surface).
  SDL_Rect Blit(SDL_Surface* surface, const SDL_Rect& image) {
    if (placement_.scale == 0) return SmoothBlit(surface, image);
    const int s = placement_.scale;
    const int left = placement_.x + image.x * s;
    const int top = placement_.y + image.y * s;
    const int columns = std::min(image.w, (surface->w - left) / s);
    const int rows = std::min(image.h, (surface->h - top + s - 1) / s);
    if (columns <= 0 || rows <= 0) return SDL_Rect{0, 0, 0, 0};
    const PixelPacker packer(*surface->format);
    const int bytes = packer.Bytes();
    const size_t lineBytes = static_cast<size_t>(columns) * s * bytes;
    const uint8_t* pixels = renderer_->Pixels();
    auto* base = static_cast<uint8_t*>(surface->pixels);
    int bottom = top;
    for (int y = 0; y < rows; ++y) {
      const int y0 = top + y * s;
      uint8_t* out = base + static_cast<ptrdiff_t>(y0) * surface->pitch + left * bytes;
      const uint8_t* in = pixels + (static_cast<size_t>(image.y + y) * PixelWidth + image.x) * 4;
      uint8_t* at = out;
      for (int x = 0; x < columns; ++x, in += 4) {
        const uint32_t pixel = packer.Pack(in);
        for (int r = 0; r < s; ++r, at += bytes) Store(at, pixel, bytes);
      }
      const int repeat = std::min(s, surface->h - y0);
      for (int r = 1; r < repeat; ++r) std::memcpy(out + r * surface->pitch, out, lineBytes);
      bottom = y0 + repeat;
    }
    return SDL_Rect{left, top, columns * s, bottom - top};
  }

  // The shown pixels that take anything from a rectangle of the picture,
  // each blended from the two by two picture pixels it covers.
  SDL_Rect SmoothBlit(SDL_Surface* surface, const SDL_Rect& image) {
    const auto shownRange = [](int from, int length, int source, int shown, int& first, int& end) {
      first = std::max(0, static_cast<int>(static_cast<int64_t>(from) * shown / source) - 1);
      end = std::min(shown, static_cast<int>((static_cast<int64_t>(from + length) * shown + source - 1) / source) + 1);
    };
    int x0, x1, y0, y1;
    shownRange(image.x, image.w, PixelWidth, placement_.width, x0, x1);
    shownRange(image.y, image.h, PixelHeight, placement_.height, y0, y1);
    x1 = std::min(x1, surface->w - placement_.x);
    y1 = std::min(y1, surface->h - placement_.y);
    if (x1 <= x0 || y1 <= y0) return SDL_Rect{0, 0, 0, 0};
    const PixelPacker packer(*surface->format);
    const int bytes = packer.Bytes();
    const uint8_t* pixels = renderer_->Pixels();
    auto* base = static_cast<uint8_t*>(surface->pixels);
    for (int y = y0; y < y1; ++y) {
      const AxisTap ty = yTaps_[static_cast<size_t>(y)];
      const uint8_t* row0 = pixels + static_cast<size_t>(ty.from) * PixelWidth * 4;
      const uint8_t* row1 = ty.weight < 256 ? row0 + PixelWidth * 4 : row0;
      uint8_t* out = base + static_cast<ptrdiff_t>(placement_.y + y) * surface->pitch + (placement_.x + x0) * bytes;
      for (int x = x0; x < x1; ++x, out += bytes) {
        const AxisTap tx = xTaps_[static_cast<size_t>(x)];
        const int next = tx.weight < 256 ? 4 : 0;
        const uint8_t* a = row0 + tx.from * 4;
        const uint8_t* b = row1 + tx.from * 4;
        uint8_t rgba[4];
        for (int c = 0; c < 3; ++c) {
          const int top = a[c] * tx.weight + a[c + next] * (256 - tx.weight);
          const int bottom = b[c] * tx.weight + b[c + next] * (256 - tx.weight);
          rgba[c] = static_cast<uint8_t>((top * ty.weight + bottom * (256 - ty.weight) + 32768) >> 16);
        }
        rgba[3] = 255;
        Store(out, packer.Pack(rgba), bytes);
      }
    }
    return SDL_Rect{placement_.x + x0, placement_.y + y0, x1 - x0, y1 - y0};
  }

  const sdl::Api& sdl_;
  SDL_Window* window_;
  WindowLook look_;
  std::vector<AxisTap> xTaps_, yTaps_;
  std::unique_ptr<VgaRenderer> renderer_;
  int64_t blinkStartNs_;
  PausableClock clock_;
  int64_t startTimeOfDayMs_;
  std::unique_ptr<SpeakerOutput> speaker_;
  FrameLog log_;
  uint8_t video_[VideoBytes];
  CursorState cursor_;
  ImagePlacement placement_;
  std::vector<uint8_t> shown_ = std::vector<uint8_t>(PixelWidth * PixelHeight * 4);  // the picture in the window
  bool surfaceStale_ = true;
  bool hidden_ = false;
  bool closed_ = false;
  int64_t nextFlipMs_ = 0;
  std::deque<uint8_t> keys_;
  int speakerHz_ = 0;
  DelayRhythm<int64_t> rhythm_{DelaySlackMs * NsPerMs};
};

bool InvisibleVideoDriver(const char* driver) {
  return driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

std::string WindowTitle(const char* name) {
  std::string title = name;
  for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return title;
}

}  // namespace

int RunInWindow(const ProgramInfo& info, const HostRunner& run, WindowLook look) {
  const sdl::Api* sdl = sdl::Load();
  if (sdl == nullptr) {
    std::fprintf(stderr, "%s: cannot open a window: SDL 2 (libSDL2-2.0.so.0) is not installed.\n", info.name);
    return 1;
  }
  sdl->SDL_LogSetOutputFunction(DiscardLog, nullptr);
  // No screensaver inhibition: it would bring in the desktop bus for nothing.
  sdl->SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  sdl->SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The window's own framebuffer (shared memory on X11) rather than one
  // drawn through OpenGL: SDL's probe for that loads the GL driver, and a
  // software GL spends far more on each frame than the copy it replaces.
  // Where there is no such framebuffer (Wayland) SDL uses its renderer.
  sdl->SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // SDL would turn SIGINT and SIGTERM into a close (status 0); they keep
  // their own meaning, so the shell sees 128 + the signal's number.
  sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdl->SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "%s: cannot open a window: %s\n", info.name, sdl->SDL_GetError());
    return 1;
  }
  // Without a display SDL falls back to a driver that shows nothing, and
  // the program would run on where nobody can see or end it; such a driver
  // only when it was asked for by name.
  if (InvisibleVideoDriver(sdl->SDL_GetCurrentVideoDriver()) && std::getenv("SDL_VIDEODRIVER") == nullptr) {
    std::fprintf(stderr, "%s: cannot open a window: no display found\n", info.name);
    sdl->SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 1;
  }
  SDL_Rect desktop{0, 0, PixelWidth * 2, PixelHeight * 2};
  sdl->SDL_GetDisplayUsableBounds(0, &desktop);
  const WindowSize size = OpeningSize(desktop.w, desktop.h, look);
  SDL_Window* window = sdl->SDL_CreateWindow(WindowTitle(info.name).c_str(), SDL_WINDOWPOS_CENTERED,
                                             SDL_WINDOWPOS_CENTERED, size.width, size.height, SDL_WINDOW_RESIZABLE);
  if (window == nullptr) {
    std::fprintf(stderr, "%s: cannot open a window: %s\n", info.name, sdl->SDL_GetError());
    sdl->SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 1;
  }
  sdl->SDL_SetWindowMinimumSize(window, PixelWidth, PixelHeight);
  sdl->SDL_StartTextInput();
  GuardX11Display(window);

  int status = 0;
  std::string message;
  try {
    WindowHost host(*sdl, window, look);
    status = run ? run(host, &message) : RunMachine(host, info.program, &message);
  } catch (const ProgramExit& exit) {
    status = exit.status;
    message = exit.message;
  } catch (const std::exception& e) {
    status = 70;
    message = std::string(info.name) + ": internal error: " + e.what();
  }
  // A display that is gone is left alone: SDL's clean-up puts Xlib's own
  // error handler back first, and that would exit on the window's loss.
  if (!X11DisplayLost()) {
    sdl->SDL_StopTextInput();
    sdl->SDL_DestroyWindow(window);
    sdl->SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  return status;
}

}  // namespace host
