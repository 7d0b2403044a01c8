// The terminal host (ncursesw).
#pragma once
#include "platform/host/options.h"

namespace host {

// Runs the program in this terminal; returns the program's exit status.
int RunInTerminal(const ProgramInfo& info, const HostRunner& run = {});

}  // namespace host
