#include "server/store/writer.h"

namespace klas {

namespace {
// Enough to carry a class's burst in one sync, few enough that the first
// of them is not kept waiting by the last.
constexpr size_t MaxBatch = 4096;
}  // namespace

GroupWriter::GroupWriter(std::unique_ptr<Conn> conn) : conn_(std::move(conn)), thread_([this] { Run(); }) {}

GroupWriter::~GroupWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void GroupWriter::Submit(Work work, Done done) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(Job{std::move(work), std::move(done)});
  }
  wake_.notify_one();
}

void GroupWriter::Run() {
  std::vector<Job> batch;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // What is queued at the stop is still written: its callers wait for it.
      if (queue_.empty()) return;
      while (!queue_.empty() && batch.size() < MaxBatch) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    Commit(batch);
    batch.clear();
  }
}

void GroupWriter::Commit(std::vector<Job>& batch) {
  std::vector<std::exception_ptr> failed(batch.size());
  std::exception_ptr all;
  try {
    if (conn_->Broken()) conn_->Mend();
    conn_->Begin();
    for (size_t i = 0; i < batch.size(); ++i) {
      conn_->Query("SAVEPOINT piece");
      try {
        batch[i].work(*conn_);
      } catch (...) {
        failed[i] = std::current_exception();
        conn_->Query("ROLLBACK TO piece");
      }
      conn_->Query("RELEASE piece");
    }
    conn_->Commit();
  } catch (...) {
    all = std::current_exception();
    try {
      conn_->Rollback();
    } catch (...) {
    }
  }
  for (size_t i = 0; i < batch.size(); ++i) batch[i].done(failed[i] ? failed[i] : all);
}

}  // namespace klas
