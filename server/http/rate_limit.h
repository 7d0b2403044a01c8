// Growing waits after failed sign-ins, per address and per account, kept
// in memory only (an address is never stored).
#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace klas {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  // free: failures before any wait; then the wait doubles from 1 s up to
  // maxWait. A failure is forgotten after forget without new ones.
  RateLimiter(int free, std::chrono::seconds maxWait, std::chrono::seconds forget = std::chrono::hours(1));

  // 0 when a try may go ahead now, else the seconds to wait.
  int64_t WaitSeconds(const std::string& key, Clock::time_point now = Clock::now());
  void Failed(const std::string& key, Clock::time_point now = Clock::now());
  void Succeeded(const std::string& key);

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point last, until;
  };
  void Sweep(Clock::time_point now);

  int free_;
  std::chrono::seconds maxWait_, forget_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace klas
