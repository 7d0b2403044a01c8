// A fixed set of threads and a queue of work: the replays (weeg --report's
// and the class server's, one thread per core, each replay a run of the
// program of its own), and the class server's password checks, slow pages
// and PostgreSQL writes, each on a few threads of their own with a bounded
// queue, so that a flood waits there (or is turned away) and never holds
// up a pupil's answer.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace report {

class ThreadPool {
 public:
  // threads 0: one per core this process may use.
  explicit ThreadPool(unsigned threads = 0, size_t maxQueued = std::numeric_limits<size_t>::max());
  // Runs what is queued, then joins; after Stop, only what was running.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // False when the queue is full or the pool stopped: the job is not run.
  bool Post(std::function<void()> job);
  // The work's result, when it is done (for pools without a bound).
  template <class F>
  auto Submit(F work) -> std::shared_future<decltype(work())> {
    auto task = std::make_shared<std::packaged_task<decltype(work())()>>(std::move(work));
    std::shared_future<decltype(work())> done = task->get_future().share();
    Post([task] { (*task)(); });
    return done;
  }
  // Takes no more, drops what is queued and returns when the jobs running
  // have finished. Never from one of the pool's own jobs.
  void Stop();
  unsigned Threads() const { return threads_; }

 private:
  void Work();

  const size_t maxQueued_;
  unsigned threads_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false, dropping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace report
