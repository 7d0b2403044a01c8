// The delays' running deadline, shared by the real-time hosts: a run of
// delays is measured against it (deadline += length) rather than against
// "now + length", so ten 10 ms steps last 100 ms and not 100 ms plus ten
// wake-up overshoots; speaker changes are stamped with it for the same
// reason. Time is whatever unit the host's clock counts in.
#pragma once
#include <cstdint>

namespace host {

// A delay that starts this far behind its running deadline starts afresh:
// the program did other work in between, and should not race to catch up.
constexpr int64_t DelaySlackMs = 50;

template <typename Time>
class DelayRhythm {
 public:
  explicit constexpr DelayRhythm(Time slack) : slack_(slack) {}

  // The running deadline, started at now unless one runs and is not far
  // behind.
  Time Keep(Time now) {
    if (!running_ || deadline_ + slack_ < now) deadline_ = now;
    running_ = true;
    return deadline_;
  }
  // The deadline of a delay of the given length that starts now.
  Time Extend(Time now, Time length) {
    Keep(now);
    deadline_ += length;
    return deadline_;
  }
  // A key wait (or the program standing still) brings the rhythm back to now.
  void Break() { running_ = false; }

 private:
  Time slack_;
  Time deadline_{};
  bool running_ = false;
};

}  // namespace host
