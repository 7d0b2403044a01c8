/*
 * Runs submitted jobs on a fixed set of threads that share one queue, oldest job first. The mutex
 * guards the queue and the stop flag, and the destructor waits until the queued jobs are done.
 */
#include "report/replay_pool.h"

#include <sched.h>

#include <algorithm>

namespace report {

namespace {

// The cores this process may use (taskset and cgroups narrow them).
unsigned Cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

ReplayPool::ReplayPool(unsigned threads) {
  if (threads == 0) threads = Cores();
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

ReplayPool::~ReplayPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void ReplayPool::Push(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void ReplayPool::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping, and nothing left to do
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    // Released while the job runs, so other workers can take jobs and Push is not held up; the
    // wait above needs it locked again.
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace report
