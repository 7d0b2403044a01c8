#include "server/http/rate_limit.h"

#include <algorithm>

namespace klas {

RateLimiter::RateLimiter(int free, std::chrono::seconds maxWait, std::chrono::seconds forget)
    : free_(free), maxWait_(maxWait), forget_(forget) {}

int64_t RateLimiter::WaitSeconds(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(key);
  if (it == entries_.end() || it->second.until <= now) return 0;
  return std::max<int64_t>(1, std::chrono::ceil<std::chrono::seconds>(it->second.until - now).count());
}

void RateLimiter::Failed(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (entries_.size() > 100000) Sweep(now);
  Entry& e = entries_[key];
  if (e.failures > 0 && now - e.last > forget_) e.failures = 0;
  ++e.failures;
  e.last = now;
  if (e.failures > free_) {
    const int doublings = std::min(e.failures - free_ - 1, 20);
    const auto wait = std::min<std::chrono::seconds>(std::chrono::seconds(int64_t{1} << doublings), maxWait_);
    e.until = now + wait;
  }
}

void RateLimiter::Succeeded(const std::string& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

void RateLimiter::Sweep(Clock::time_point now) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    it = now - it->second.last > forget_ && it->second.until <= now ? entries_.erase(it) : std::next(it);
  }
}

}  // namespace klas
