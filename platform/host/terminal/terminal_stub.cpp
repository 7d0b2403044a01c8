/*
 * Refuses to run: prints a message to stderr and returns status 1.
 */
#include <cstdio>

#include "platform/host/front.h"

namespace host {

int RunInTerminal(const ProgramInfo& info) {
  std::fprintf(stderr, "%s: the terminal host is not built yet; use --headless\n", info.name);
  return 1;
}

}  // namespace host
