// Slow work off the network threads: a few threads of their own and a
// bounded queue, so that a flood waits there (or is turned away) and never
// holds up a pupil's answer. When the server goes, what is queued goes too.
#pragma once
#include "report/thread_pool.h"

namespace klas {

class WorkPool : public report::ThreadPool {
 public:
  WorkPool(int threads, size_t maxQueued) : ThreadPool(static_cast<unsigned>(threads), maxQueued) {}
  ~WorkPool() { Stop(); }
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;
};

}  // namespace klas
