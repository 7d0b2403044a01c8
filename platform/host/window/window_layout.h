// Where the 720 x 400 picture goes in a window of a given size, and the
// clock the program reads from a window that can be minimised.
#pragma once
#include <cstdint>

namespace host {

// The picture at a whole-number scale, centred, the rest black.
struct ImagePlacement {
  int scale = 1;
  int x = 0;  // left edge in the window; never negative (a too small window cuts the picture)
  int y = 0;
};
ImagePlacement PlaceImage(int windowWidth, int windowHeight);

// The scale a new window opens at: twice the VGA picture, or the largest
// that fits the desktop when that is smaller.
int OpeningScale(int desktopWidth, int desktopHeight);

// Nanoseconds of program time: the steady clock less the time spent
// paused (the window minimised), so the program's time stands still then
// and goes on from where it stood.
class PausableClock {
 public:
  explicit PausableClock(int64_t startNs) : startNs_(startNs) {}
  int64_t Now(int64_t steadyNs) const { return (paused_ ? pausedAtNs_ : steadyNs) - startNs_ - pausedNs_; }
  bool Paused() const { return paused_; }
  void Pause(int64_t steadyNs) {
    if (paused_) return;
    paused_ = true;
    pausedAtNs_ = steadyNs;
  }
  void Resume(int64_t steadyNs) {
    if (!paused_) return;
    paused_ = false;
    pausedNs_ += steadyNs - pausedAtNs_;
  }
  // The steady time at which the program's clock reaches programNs.
  int64_t SteadyAt(int64_t programNs) const { return programNs + startNs_ + pausedNs_; }

 private:
  int64_t startNs_;
  int64_t pausedNs_ = 0;
  int64_t pausedAtNs_ = 0;
  bool paused_ = false;
};

}  // namespace host
