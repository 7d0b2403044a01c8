// Slow work off the network threads: a few threads of its own and a
// bounded queue, so that a flood waits here (or is turned away) and never
// holds up a pupil's answer. And a global rate for the costliest work.
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace klas {

class TokenBucket;

class WorkPool {
 public:
  // rate (may be null): each job first waits for a token of it.
  WorkPool(int threads, size_t maxQueued, TokenBucket* rate = nullptr);
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // False when the queue is full (or the pool stopped): the job is not run.
  bool Post(std::function<void()> job);
  // Takes no more; the jobs running finish, the queued ones are dropped.
  void Stop();

 private:
  void Run();

  const size_t maxQueued_;
  TokenBucket* rate_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// So many a second on average, and a burst of so many at once.
class TokenBucket {
 public:
  TokenBucket(double perSecond, double burst);
  bool Take();
  // Until a token is there, then takes it.
  void Wait();

 private:
  const double perSecond_, burst_;
  std::mutex mutex_;
  double tokens_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace klas
