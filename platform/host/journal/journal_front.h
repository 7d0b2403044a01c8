// The command-line side of journals: --record, --replay, --log-dir (or
// WEEG_LOG_DIR) with --pupil, and --report (their options are rows of the
// command line's table).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/options.h"

namespace journal {

// Whether the options (or WEEG_LOG_DIR, for a session in a terminal or a
// window) ask for a journal, a replay or a report.
bool Wanted(const host::ProgramInfo& info, host::Options& options);

// Runs the program on a screen (the terminal or a window, as the command
// line chose) with a recorder or replayer between.
using ScreenRunner = std::function<int(const host::HostRunner& run)>;

// Runs what was asked; returns the exit status. Usage errors come back as
// 2 with *usage set, for the caller's usual message.
int Run(const host::ProgramInfo& info, const host::Options& options, const ScreenRunner& onScreen, std::string* usage);

// A pupil's name made safe for a file name: letters, digits, '-' and '_'
// (others become '_'), no dots or separators, at most 40 bytes.
std::string FileNamePart(const std::string& pupil);

// DIR/<date>-<time>[-<pupil>].weeglog for a session starting now.
std::string LogFileName(const std::string& dir, const std::string& stamp, const std::string& pupil);

}  // namespace journal
