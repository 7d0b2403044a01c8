// The command line shared by weeg and weegcln: pick a host, run the program.
#pragma once
#include <optional>
#include <string>

#include "platform/host/options.h"

namespace host {

// Reads the options (a --keys-file is read here too). On a bad command line
// returns nothing and says why in *error.
std::optional<Options> ParseOptions(int argc, char** argv, std::string* error);

int HostMain(int argc, char** argv, const ProgramInfo& info);

}  // namespace host
