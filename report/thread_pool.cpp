/*
 * Workers sleep on one condition variable and take jobs from the front of a shared queue. One
 * mutex guards the queue and both stop flags, and is let go while a job runs. The destructor sets
 * only stopping_, so the queue is emptied first; Stop also sets dropping_, so the workers leave at
 * once.
 */
#include "report/thread_pool.h"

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

ThreadPool::ThreadPool(unsigned threads, size_t maxQueued)
    : maxQueued_(maxQueued), threads_(threads == 0 ? Cores() : threads) {
  for (unsigned i = 0; i < threads_; ++i) workers_.emplace_back([this] { Work(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();  // none left after Stop
}

bool ThreadPool::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || jobs_.size() >= maxQueued_) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void ThreadPool::Stop() {
  // Swapped out under the lock but destroyed on return, so the dropped jobs' destructors run
  // without the mutex held.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = dropping_ = true;
    dropped.swap(jobs_);
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
}

void ThreadPool::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty() || dropping_) return;  // stopping, and nothing left to do
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    // Without this unlock the jobs would run one at a time and Post would wait for them.
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace report
