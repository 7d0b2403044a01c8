/*
 * Counts failures per key and turns them into waits; sign-in combines four such counters with a
 * list of held answers and a shared budget of password checks. A code goes through BeforeCode,
 * then WrongCode or RightCode with the same CodeTry, which gives its place back. A password goes
 * through BeforePassword, then WrongPassword or RightPassword. Each counter has its own lock,
 * never taken while the sign-in lock is held.
 */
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
  // Sweep takes no lock itself: mutex_ is already held here and isn't recursive.
  if (entries_.size() > 100000) Sweep(now);
  Entry& e = entries_[key];
  if (e.failures > 0 && now - e.last > forget_) e.failures = 0;
  ++e.failures;
  e.last = now;
  if (e.failures > free_) {
    // With 5 free, failure 6 waits 1 s, failure 7 2 s, failure 8 4 s. The cap of 20 keeps the
    // shift in range however long failures go on.
    const int doublings = std::min(e.failures - free_ - 1, 20);
    const auto wait = std::min<std::chrono::seconds>(std::chrono::seconds(int64_t{1} << doublings), maxWait_);
    e.until = now + wait;
  }
}

void RateLimiter::Succeeded(const std::string& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

int RateLimiter::Failures(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(key);
  if (it == entries_.end() || now - it->second.last > forget_) return 0;
  return it->second.failures;
}

void RateLimiter::Sweep(Clock::time_point now) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // Both tests are needed: a wait may outlast forget_, and dropping its entry would end it
    // early.
    it = now - it->second.last > forget_ && it->second.until <= now ? entries_.erase(it) : std::next(it);
  }
}

namespace {
// The separator keeps "a" with "bc" apart from "ab" with "c".
std::string Pair(const std::string& address, const std::string& account) { return address + "\n" + account; }
}  // namespace

SignInLimits::CodeTry SignInLimits::BeforeCode(const std::string& address, Clock::time_point now) {
  const int64_t wait = codes_.WaitSeconds(address, now);
  CodeTry t;
  if (wait == 0) return t;
  std::lock_guard lock(mutex_);
  // Each deque is sorted, so a last time in the past means nothing in it is still held.
  if (held_.size() > 10000)
    std::erase_if(held_, [&](const auto& h) { return h.second.empty() || h.second.back() <= now; });
  auto& held = held_[address];
  std::erase_if(held, [&](Clock::time_point until) { return until <= now; });
  if (static_cast<int>(held.size()) >= HeldPerAddress) {
    t.wait = std::max<int64_t>(1, std::chrono::ceil<std::chrono::seconds>(held.front() - now).count());
    return t;
  }
  // Reserved before the check, so parallel guesses can't all get in ahead of their answers.
  t.place = now + std::chrono::seconds(wait);
  held.insert(std::upper_bound(held.begin(), held.end(), *t.place), *t.place);
  return t;
}

// Call with mutex_ held. The place may already be gone, pruned by a later BeforeCode once its time
// passed.
void SignInLimits::Release(std::deque<Clock::time_point>& held, const CodeTry& t) {
  if (!t.place) return;
  const auto it = std::find(held.begin(), held.end(), *t.place);
  if (it != held.end()) held.erase(it);
}

std::chrono::milliseconds SignInLimits::WrongCode(const std::string& address, const std::string& code, const CodeTry& t,
                                                  Clock::time_point now) {
  const std::string again = Pair(address, code);
  // Asked before repeats_ records this try, or every code would look like a repeat.
  if (repeats_.Failures(again, now) == 0) codes_.Failed(address, now);
  repeats_.Failed(again, now);
  const int64_t wait = codes_.WaitSeconds(address, now);
  std::lock_guard lock(mutex_);
  auto& held = held_[address];
  // The reserved place makes way for the answer's actual hold, counted from now.
  Release(held, t);
  if (wait == 0) return std::chrono::milliseconds(0);
  const auto until = now + std::chrono::seconds(wait);
  held.insert(std::upper_bound(held.begin(), held.end(), until), until);
  return std::chrono::seconds(wait);
}

// The address's failures stay counted; only the place is freed.
void SignInLimits::RightCode(const std::string& address, const CodeTry& t) {
  std::lock_guard lock(mutex_);
  const auto it = held_.find(address);
  if (it != held_.end()) Release(it->second, t);
}

int64_t SignInLimits::BeforePassword(const std::string& address, const std::string& account, Clock::time_point now) {
  // Comes first, so a refused pair uses up no token.
  if (const int64_t wait = pairs_.WaitSeconds(Pair(address, account), now)) return wait;
  std::lock_guard lock(mutex_);
  const double seconds = std::chrono::duration<double>(now - filled_).count();
  // An empty bucket holds 3 tokens after 0.3 s, and never more than 20.
  tokens_ = std::min(ChecksAtOnce, tokens_ + std::max(0.0, seconds) * ChecksPerSecond);
  filled_ = now;
  if (tokens_ < 1) return 1;
  tokens_ -= 1;
  return 0;
}

std::chrono::milliseconds SignInLimits::WrongPassword(const std::string& address, const std::string& account,
                                                      Clock::time_point now) {
  pairs_.Failed(Pair(address, account), now);
  accounts_.Failed(account, now);
  // Counts failures from every address, but only delays the answer; BeforePassword doesn't look at
  // it.
  return std::chrono::seconds(accounts_.WaitSeconds(account, now));
}

void SignInLimits::RightPassword(const std::string& address, const std::string& account) {
  pairs_.Succeeded(Pair(address, account));
}

}  // namespace klas
