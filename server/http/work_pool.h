// Slow work off the network threads: a few threads of its own and a
// bounded queue, so that a flood waits here (or is turned away) and never
// holds up a pupil's answer.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace klas {

class WorkPool {
 public:
  WorkPool(int threads, size_t maxQueued);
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
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace klas
