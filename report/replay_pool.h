// A fixed set of threads, as many as the machine has cores, that run
// replays (weeg --report's and the class server's): each replay is a run of
// the program of its own, so they go on side by side and none waits on
// another's but for a thread.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace report {

class ReplayPool {
 public:
  explicit ReplayPool(unsigned threads = 0);  // 0: one per core
  ~ReplayPool();
  ReplayPool(const ReplayPool&) = delete;
  ReplayPool& operator=(const ReplayPool&) = delete;

  template <class F>
  auto Submit(F work) -> std::shared_future<decltype(work())> {
    auto task = std::make_shared<std::packaged_task<decltype(work())()>>(std::move(work));
    std::shared_future<decltype(work())> done = task->get_future().share();
    Push([task] { (*task)(); });
    return done;
  }
  unsigned Threads() const { return static_cast<unsigned>(threads_.size()); }

 private:
  void Push(std::function<void()> job);
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace report
