/*
 * Makes each thread's fallback run, built on its first call.
 */
#include "platform/run.h"

namespace run_detail {

ProgramRun& ThreadsOwn() {
  thread_local ProgramRun own;
  return own;
}

}  // namespace run_detail
