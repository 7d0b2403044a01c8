// The command line shared by weeg and weegcln: pick a host, run the program.
#pragma once
#include <functional>
#include <string>

namespace host {

struct ProgramInfo {
  const char* name;     // "weeg"
  const char* summary;  // one line for --help
  int (*program)();
};

int HostMain(int argc, char** argv, const ProgramInfo& info);

class Host;
// Runs the program on the real host, with whatever sits between (a journal's
// recorder or replayer); returns its exit status, *message for stderr.
using HostRunner = std::function<int(Host& real, std::string* message)>;

// The terminal host (ncursesw); returns the program's exit status.
int RunInTerminal(const ProgramInfo& info, const HostRunner& run = {});

}  // namespace host
