// The real-time hosts' clocks: the steady clock in nanoseconds (safe in a
// signal handler), sleeps to its absolute moments, and the local time of day.
#pragma once
#include <time.h>

#include <cstdint>

namespace host {

constexpr int64_t NsPerMs = 1000000;

inline int64_t MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

inline timespec ToTimespec(int64_t ns) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(ns / 1000000000);
  t.tv_nsec = static_cast<long>(ns % 1000000000);
  return t;
}

// Sleeps until the steady clock reaches steadyNs; a signal wakes it early.
inline void SleepUntil(int64_t steadyNs) {
  const timespec until = ToTimespec(steadyNs);
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

inline int64_t LocalTimeOfDayMs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1000 + now.tv_nsec / NsPerMs;
}

}  // namespace host
