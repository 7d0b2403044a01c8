// The command-line side of journals: --record, --replay, --log-dir (or
// WEEG_LOG_DIR) with --pupil, and --report.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/front.h"

namespace journal {

struct Options {
  bool any = false;     // any option of ours
  std::string record;   // --record FILE
  std::string replay;   // --replay FILE
  std::string logDir;   // --log-dir DIR
  std::string pupil;    // --pupil NAME
  bool report = false;  // --report FILE|DIR...
  std::vector<std::string> reportPaths;
  std::string csv, html;  // --csv FILE, --html FILE
  // A live session recorded on a screen: what it showed and played, in its
  // virtual time (--screen, --tones, --wav, --png without --headless).
  host::Options live;
};

// Our lines of --help, in the layout of the others.
const char* HelpLines();

// Takes our options out of the command line; the rest (argv[0] first) is
// left in *rest for the usual parsing. False on a bad option of ours.
bool SplitOptions(int argc, char** argv, Options* options, std::vector<char*>* rest, std::string* error);

// Whether the options (or WEEG_LOG_DIR, for a session in a terminal or a
// window) ask for a journal, a replay or a report.
bool Wanted(const host::ProgramInfo& info, Options& options, const host::Options& settings);

// Runs the program on a screen (the terminal or a window, as the command
// line chose) with a recorder or replayer between.
using ScreenRunner = std::function<int(const host::HostRunner& run)>;

// Runs what was asked; returns the exit status. Usage errors come back as
// 2 with *usage set, for the caller's usual message.
int Run(const host::ProgramInfo& info, const Options& options, const host::Options& settings,
        const ScreenRunner& onScreen, std::string* usage);

// A pupil's name made safe for a file name: letters, digits, '-' and '_'
// (others become '_'), no dots or separators, at most 40 bytes.
std::string FileNamePart(const std::string& pupil);

// DIR/<date>-<time>[-<pupil>].weeglog for a session starting now.
std::string LogFileName(const std::string& dir, const std::string& stamp, const std::string& pupil);

}  // namespace journal
