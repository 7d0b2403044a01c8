// Growing waits after failed sign-ins, per address and per account, kept
// in memory only (an address is never stored).
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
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
  // The failures counted and not yet forgotten.
  int Failures(const std::string& key, Clock::time_point now = Clock::now());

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

// Sign-in's limits, so that nobody's failures refuse another's right code
// or password. A school's pupils share one address: wrong codes from it
// are counted (a code typed wrong again counts once), and past the free
// ones each wrong answer is held for the wait, with only a few held at a
// time; a right code is let through at once. Passwords are counted per
// address and account, wrong answers to a much-tried account are held,
// and all password checks share one rate (each costs an Argon2id hash).
class SignInLimits {
 public:
  using Clock = RateLimiter::Clock;
  static constexpr int HeldPerAddress = 4;
  static constexpr double ChecksPerSecond = 10, ChecksAtOnce = 20;

  // A code about to be checked: while the address waits, it holds a place
  // among the few held (none free: wait says for how long).
  struct CodeTry {
    int64_t wait = 0;  // > 0: not checked; the seconds to wait
    std::optional<Clock::time_point> place;
  };
  CodeTry BeforeCode(const std::string& address, Clock::time_point now = Clock::now());
  // A wrong code: how long its answer is held.
  std::chrono::milliseconds WrongCode(const std::string& address, const std::string& code, const CodeTry& t,
                                      Clock::time_point now = Clock::now());
  void RightCode(const std::string& address, const CodeTry& t);
  int64_t BeforePassword(const std::string& address, const std::string& account, Clock::time_point now = Clock::now());
  std::chrono::milliseconds WrongPassword(const std::string& address, const std::string& account,
                                          Clock::time_point now = Clock::now());
  void RightPassword(const std::string& address, const std::string& account);

 private:
  RateLimiter codes_{20, std::chrono::seconds(300)};
  RateLimiter repeats_{1 << 30, std::chrono::seconds(1)};
  RateLimiter pairs_{5, std::chrono::seconds(900)};
  RateLimiter accounts_{20, std::chrono::seconds(30)};
  std::mutex mutex_;
  void Release(std::deque<Clock::time_point>& held, const CodeTry& t);
  std::map<std::string, std::deque<Clock::time_point>> held_;  // when each held answer goes
  double tokens_ = ChecksAtOnce;
  Clock::time_point filled_{};
};

}  // namespace klas
