/*
 * Lends out connections, taking idle ones first, opening new ones while the size allows and
 * otherwise waiting for a lease to end.
 */
#include "server/store/db.h"

namespace klas {

Pool::Pool(Factory factory, int size) : factory_(std::move(factory)), left_(size) {
  // The first connection is made now, so a store that cannot be opened is
  // said at the start.
  idle_.push_back(factory_());
  --left_;
  postgres_ = idle_.back()->Postgres();
}

Pool::Lease Pool::Get() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!idle_.empty()) {
      auto conn = std::move(idle_.back());
      idle_.pop_back();
      lock.unlock();
      if (conn->Broken()) {
        try {
          conn->Mend();
        } catch (...) {
          lock.lock();
          // The connection goes back still broken, so the pool keeps its count and a later Get
          // tries to mend it again.
          idle_.push_back(std::move(conn));
          freed_.notify_one();
          throw;
        }
      }
      return Lease(this, std::move(conn));
    }
    if (left_ > 0) {
      // The slot is claimed before unlocking, so two callers cannot both open the last connection.
      --left_;
      lock.unlock();
      try {
        return Lease(this, factory_());
      } catch (...) {
        std::lock_guard again(mutex_);
        ++left_;
        throw;
      }
    }
    freed_.wait(lock);
  }
}

Pool::Lease::~Lease() {
  if (!conn_) return;
  std::lock_guard lock(pool_->mutex_);
  pool_->idle_.push_back(std::move(conn_));
  pool_->freed_.notify_one();
}

}  // namespace klas
