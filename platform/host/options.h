// What a program tells the hosts about itself, and what its command line asks
// for: the types every host and the dispatcher share.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

// The files a headless run (or a replay, or a recorded session) leaves.
struct RunFilePaths {
  std::string screenPath, tonesPath, wavPath, pngPath;  // empty: not asked for
  bool pngPhaseOn = true;
};

struct ProgramInfo;
struct Options;
// The teacher's report of journals (the options' reportPaths: files, or
// folders of *.weeglog) into the files they name; returns the exit status.
// It lives above the platform, which only passes it on.
using ReportRunner = int (*)(const ProgramInfo& info, const Options& options);

struct ProgramInfo {
  const char* name;     // "weeg"
  const char* summary;  // first line of --help
  int (*program)();
  // For --help; a program without them shows no such lines.
  const char* keys = nullptr;         // the keys the program itself takes
  const char* exampleKeys = nullptr;  // a harmless headless run, e.g. "{Enter}{Enter}9"
  const char* exampleSays = nullptr;  // what that run does
  ReportRunner report = nullptr;      // what --report runs
};

// What the command line asks for.
struct Options : RunFilePaths {
  bool help = false;
  bool version = false;
  bool headless = false;
  enum class Screen { Automatic, Window, Terminal } screen = Screen::Automatic;
  bool fourThree = false;  // --aspect 4:3: the window's picture 4 wide by 3 high
  std::string keys;        // the key script, from --keys or --keys-file
  bool keysGiven = false;
  std::string keysFile;  // the --keys-file that gave them, if one did
  int64_t clockMs = 12LL * 3600 * 1000;
  // The run's files (screenPath, tonesPath, wavPath, pngPath, pngPhaseOn).
  std::string dataDir;    // --data-dir; empty: WEEG_DATA_DIR or the current folder
  bool userData = false;  // --user-data: else the user's data folder, not the current one
  // Journals. A recorded session on a screen also takes the run's files:
  // what it showed and played, in its virtual time.
  std::string record;                       // --record FILE
  std::string replay;                       // --replay FILE
  std::string logDir;                       // --log-dir DIR (or WEEG_LOG_DIR)
  std::string pupil;                        // --pupil NAME
  std::vector<std::string> reportPaths;     // --report FILE|DIR...
  std::string csvPath, htmlPath, xlsxPath;  // --csv FILE, --html FILE, --xlsx FILE
  bool skills = false, fitSkills = false;   // --skills, --fit-skills
  bool Recording() const { return !record.empty() || !logDir.empty(); }
};

class Host;
// Runs the program on the real host, with whatever sits between (a journal's
// recorder or replayer); returns its exit status, *message for stderr.
using HostRunner = std::function<int(Host& real, std::string* message)>;

}  // namespace host
