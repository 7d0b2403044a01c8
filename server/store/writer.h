// Writes off the callers' threads. GroupWriter: one thread with SQLite's one
// writing connection, which runs what is queued in one transaction (each
// piece under a savepoint of its own) and syncs once for all of them.
// WorkQueue: a few threads for a store that commits many at once itself
// (PostgreSQL).
#pragma once
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "report/thread_pool.h"
#include "server/store/db.h"

namespace klas {

class GroupWriter {
 public:
  using Work = std::function<void(Conn&)>;
  // done runs after the commit that holds work's writes has been synced,
  // with what work threw (its writes then undone) or what the commit threw.
  using Done = std::function<void(std::exception_ptr)>;

  explicit GroupWriter(std::unique_ptr<Conn> conn);
  ~GroupWriter();
  GroupWriter(const GroupWriter&) = delete;
  GroupWriter& operator=(const GroupWriter&) = delete;

  void Submit(Work work, Done done);

 private:
  struct Job {
    Work work;
    Done done;
  };
  void Run();
  void Commit(std::vector<Job>& batch);

  std::unique_ptr<Conn> conn_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

// A few threads for PostgreSQL's writes, which commit on their own connections.
using WorkQueue = report::ThreadPool;

}  // namespace klas
