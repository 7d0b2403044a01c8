// The command-line side of journals: --record, --replay, --log-dir (or
// WEEG_LOG_DIR) with --pupil, and --report.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/front.h"

namespace journal {

struct Options {
  std::string record;   // --record FILE
  std::string replay;   // --replay FILE
  std::string logDir;   // --log-dir DIR
  std::string pupil;    // --pupil NAME
  bool report = false;  // --report FILE|DIR...
  std::vector<std::string> reportPaths;
  std::string csv, html;  // --csv FILE, --html FILE
};

// The headless settings of the rest of the command line.
struct HeadlessSettings {
  bool headless = false;
  std::string keys;
  int64_t clockMs = 0;
  std::string screenPath, tonesPath, wavPath;
  std::string pngPath;
  bool pngPhaseOn = true;
};

// Takes the option at argv[i] (and its values) when it is one of ours:
// 1 taken, 0 not ours, -1 wrong (*error says why).
int TakeOption(int argc, char** argv, int& i, Options* options, std::string* error);

// Whether the options (or WEEG_LOG_DIR, for a session in a terminal or a
// window) ask for a journal, a replay or a report.
bool Wanted(const host::ProgramInfo& info, Options& options, const HeadlessSettings& settings);

// Runs what was asked; returns the exit status. Usage errors come back as
// 2 with *usage set, for the caller's usual message.
int Run(const host::ProgramInfo& info, const Options& options, const HeadlessSettings& settings,
        std::string* usage);

// A pupil's name made safe for a file name: letters, digits, '-' and '_'
// (others become '_'), no dots or separators, at most 40 bytes.
std::string FileNamePart(const std::string& pupil);

// DIR/<date>-<time>[-<pupil>].weeglog for a session starting now.
std::string LogFileName(const std::string& dir, const std::string& stamp, const std::string& pupil);

}  // namespace journal
