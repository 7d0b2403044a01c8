// The command line shared by weeg and weegcln: pick a host, run the program.
#pragma once

namespace host {

struct ProgramInfo {
  const char* name;     // "weeg"
  const char* summary;  // one line for --help
  int (*program)();
};

int HostMain(int argc, char** argv, const ProgramInfo& info);

// The terminal host (ncursesw); returns the program's exit status.
int RunInTerminal(const ProgramInfo& info);

}  // namespace host
