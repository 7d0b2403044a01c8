/*
 * Turns the command line into one run of the program and its exit status. ParseOptions looks each
 * argument up in OptionTable, whose rows fill an Options, and then checks which options go
 * together. HostMain answers help and version, settles the score list's folder, and passes control
 * to the journal code, to a window or terminal, or to a headless run that writes its files
 * afterwards. Helpers report failure through an error string or a false result, and HostMain turns
 * these into an exit status.
 */
#include "platform/host/front/front.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/audio/speaker_render.h"
#include "platform/host/audio/square_wave.h"
#include "platform/host/files/run_files.h"
#include "platform/host/headless.h"
#include "platform/host/journal/journal_front.h"
#include "platform/host/message_text.h"
#include "platform/host/pixels/png_file.h"
#include "platform/host/pixels/vga_renderer.h"
#include "platform/host/terminal/terminal_host.h"
#include "platform/host/window/window_host.h"
#include "platform/machine.h"
#include "platform/record_file.h"

#ifndef WEEG_VERSION
// Used only when the build does not define the version itself.
#define WEEG_VERSION "0.0.0"
#endif

namespace host {
namespace {

// Also returned when the score list's folder cannot be used, not just for a bad option.
constexpr int UsageStatus = 2;

// Reads at most one byte past the limit, so that a huge file or a device
// that never ends (/dev/zero) is refused without being read whole.
bool ReadKeyFile(const std::string& path, std::string* text, std::string* error) {
  // O_NOCTTY matters when the path names a terminal device: opening it must not make it the
  // controlling terminal of this process.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = "cannot read key file '" + path + "': " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  // Opening a folder for reading succeeds and only the read would fail, so it is caught here with
  // a clearer message.
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(fd);
    *error = "key file '" + path + "' is a folder";
    return false;
  }
  text->clear();
  std::vector<char> buffer(1 << 16);
  while (text->size() <= MaxKeyScriptBytes) {
    // The last read is cut to what still fits plus one byte. With the text exactly at
    // MaxKeyScriptBytes, want is 1: a byte that arrives proves the file too large, and end of file
    // proves that it just fits.
    const size_t want = std::min(buffer.size(), MaxKeyScriptBytes + 1 - text->size());
    const ssize_t n = read(fd, buffer.data(), want);
    // A signal that interrupts the read is no error; the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = "cannot read key file '" + path + "': " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    text->append(buffer.data(), static_cast<size_t>(n));
  }
  close(fd);
  if (text->size() > MaxKeyScriptBytes) {
    *error = "key file '" + path + "' is larger than " + KeyScriptLimitText;
    return false;
  }
  return true;
}

// Giving the same choice twice is accepted; only the opposite one after it is refused. Automatic
// means that nothing has been chosen yet.
bool ChooseScreen(Options& o, Options::Screen screen, std::string* error) {
  if (o.screen != Options::Screen::Automatic && o.screen != screen) {
    *error = "--window or --terminal, not both";
    return false;
  }
  o.screen = screen;
  return true;
}

// One row per option: its name, the name of its value (none for a switch),
// its line in --help, and what it does with the value; a row that takes
// many values gets each of those up to the next option.
struct OptionRow {
  const char* name;
  const char* valueName;
  const char* help;
  // A plain function pointer, so the table's lambdas cannot capture anything: all they know comes
  // in through the arguments. False ends the parsing, and the row must then have set *error.
  bool (*apply)(Options& options, const std::string& value, std::string* error);
  bool many = false;
};

// A file, folder or name, which may not be empty.
bool Named(std::string* field, const char* needs, const std::string& value, std::string* error) {
  if (value.empty()) {
    *error = needs;
    return false;
  }
  *field = value;
  return true;
}

// The order here is the order in the help text, and --help has to stay first because FindOption
// returns row 0 for -h. Switches end in an assignment such as "o.help = true", whose value doubles
// as the success result.
constexpr OptionRow OptionTable[] = {
    {"--help", nullptr, "show this help and exit",
     [](Options& o, const std::string&, std::string*) { return o.help = true; }},
    {"--version", nullptr, "show the version and exit",
     [](Options& o, const std::string&, std::string*) { return o.version = true; }},
    {"--window", nullptr, "run in a window of its own (Alt+Enter or F11: full screen)",
     [](Options& o, const std::string&, std::string* error) {
       return ChooseScreen(o, Options::Screen::Window, error);
     }},
    {"--aspect", "4:3|vga",
     "window: the picture 4 wide by 3 high as on a monitor of its time, or in square VGA pixels (the default)",
     [](Options& o, const std::string& v, std::string* error) {
       if (v != "4:3" && v != "vga") {
         *error = "--aspect needs 4:3 or vga";
         return false;
       }
       o.fourThree = v == "4:3";
       return true;
     }},
    {"--terminal", nullptr, "run in this terminal",
     [](Options& o, const std::string&, std::string* error) {
       return ChooseScreen(o, Options::Screen::Terminal, error);
     }},
    {"--headless", nullptr, "run without a screen, in virtual time",
     [](Options& o, const std::string&, std::string*) { return o.headless = true; }},
    {"--keys", "TEXT", "headless: the keys to press (a key script, below)",
     [](Options& o, const std::string& v, std::string*) {
       o.keys = v;
       // Of --keys and --keys-file the later one wins. Clearing the file name keeps HostMain from
       // blaming a file for a script typed on the command line.
       o.keysFile.clear();
       return o.keysGiven = true;
     }},
    {"--keys-file", "FILE", "headless: read the key script from FILE (line breaks ignored)",
     [](Options& o, const std::string& v, std::string* error) {
       // The file is read during parsing, so an unreadable one stops the start before any host
       // exists. Its contents land in the same field as --keys; the name is kept for messages
       // only.
       if (!ReadKeyFile(v, &o.keys, error)) return false;
       o.keysFile = v;
       return o.keysGiven = true;
     }},
    {"--clock", "HH:MM:SS.hh", "headless: time of day at the start (default 12:00:00.00)",
     [](Options& o, const std::string& v, std::string* error) {
       // The clock field is filled by ParseClock itself; the error text is written only when it
       // refuses the value.
       if (ParseClock(v, &o.clockMs)) return true;
       *error = "--clock needs HH:MM:SS.hh";
       return false;
     }},
    {"--screen", "FILE", "headless: write the final screen to FILE",
     [](Options& o, const std::string& v, std::string*) {
       // Unlike the options that go through Named, an empty value is accepted here and means that
       // no file is written, as if the option had not been given. The same holds for --tones,
       // --wav and --png.
       o.screenPath = v;
       return true;
     }},
    {"--tones", "FILE", "headless: write every speaker change to FILE",
     [](Options& o, const std::string& v, std::string*) {
       o.tonesPath = v;
       return true;
     }},
    {"--wav", "FILE", "headless: write what the speaker played to FILE (WAV)",
     [](Options& o, const std::string& v, std::string*) {
       o.wavPath = v;
       return true;
     }},
    {"--png", "FILE", "headless: write the final screen to FILE as a 720 x 400 PNG",
     [](Options& o, const std::string& v, std::string*) {
       o.pngPath = v;
       return true;
     }},
    {"--png-phase", "on|off", "headless: PNG blink phase, text and cursor shown (on) or not",
     [](Options& o, const std::string& v, std::string* error) {
       if (v != "on" && v != "off") {
         *error = "--png-phase needs on or off";
         return false;
       }
       o.pngPhaseOn = v == "on";
       return true;
     }},
    {"--data-dir", "DIR", "the score list's folder (else $WEEG_DATA_DIR, else here)",
     [](Options& o, const std::string& v, std::string* error) {
       if (v.empty()) {
         *error = "--data-dir needs a folder";
         return false;
       }
       o.dataDir = v;
       return true;
     }},
    {"--user-data", nullptr,
     "without those, the score list in $XDG_DATA_HOME/weeg\n"
     "                       (~/.local/share/weeg), made when missing: for menu starts",
     [](Options& o, const std::string&, std::string*) { return o.userData = true; }},
    {"--record", "FILE", "write a journal of the session to FILE, to replay it exactly",
     [](Options& o, const std::string& v, std::string* error) {
       return Named(&o.record, "--record needs FILE", v, error);
     }},
    {"--log-dir", "DIR", "record every session in DIR (else $WEEG_LOG_DIR when set)",
     [](Options& o, const std::string& v, std::string* error) {
       return Named(&o.logDir, "--log-dir needs DIR", v, error);
     }},
    {"--pupil", "NAME", "the pupil's name, in the journal and in its file name",
     [](Options& o, const std::string& v, std::string*) {
       o.pupil = v;  // empty or blank (a launcher's unset name): a session without a name
       return true;
     }},
    {"--replay", "FILE",
     "replay a journal: Space pauses, + and - change the speed,\n"
     "                       F runs on to the next wrong step, Esc ends;\n"
     "                       with --headless in virtual time",
     [](Options& o, const std::string& v, std::string* error) {
       return Named(&o.replay, "--replay needs FILE", v, error);
     }},
    {"--report", "FILE|DIR...", "the teacher's report of journals, as text on stdout",
     [](Options& o, const std::string& v, std::string*) {
       // Called once for each path, so it appends; a second --report adds to the list too.
       o.reportPaths.push_back(v);
       return true;
     },
     true},
    {"--csv", "FILE", "with --report: one row per judged step",
     [](Options& o, const std::string& v, std::string* error) {
       return Named(&o.csvPath, "--csv needs FILE", v, error);
     }},
    {"--html", "FILE", "with --report: a class overview and a table per pupil",
     [](Options& o, const std::string& v, std::string* error) {
       return Named(&o.htmlPath, "--html needs FILE", v, error);
     }},
    {"--xlsx", "FILE", "with --report: a spreadsheet (overview, progress, mistakes, steps, skills)",
     [](Options& o, const std::string& v, std::string* error) {
       return Named(&o.xlsxPath, "--xlsx needs FILE", v, error);
     }},
    {"--skills", nullptr, "with --report: each pupil's mastery of each skill, as a table",
     [](Options& o, const std::string&, std::string*) { return o.skills = true; }},
    {"--fit-skills", nullptr,
     "with --report: fit the skills' parameters to these journals\n"
     "                       and tell how well they fit",
     [](Options& o, const std::string&, std::string*) { return o.fitSkills = true; }},
};

// Names must match in full: there are no abbreviations and no "--name=value" form. Null means
// unknown.
const OptionRow* FindOption(const std::string& arg) {
  if (arg == "-h") return &OptionTable[0];
  for (const OptionRow& row : OptionTable) {
    if (arg == row.name) return &row;
  }
  return nullptr;
}

void PrintHelp(const ProgramInfo& info) {
  std::printf("Usage: %s [options]\n%s\n\n", info.name, info.summary);
  std::printf(
      "Without options it runs in this terminal (at least 80 x 25), or in a window\n"
      "of its own when started without a terminal on a desktop.\n");
  if (info.keys != nullptr) std::printf("\n%s\n", info.keys);
  std::printf("\nOptions:\n");
  for (const OptionRow& row : OptionTable) {
    std::string left = std::string(row.name) + (row.valueName ? std::string(" ") + row.valueName : "");
    // Pads the name and value to 20 columns: "--aspect 4:3|vga" has 16 characters and gets 4
    // blanks. Longer text is left whole and pushes its help to the right. The table's continuation
    // lines carry their own indent to match, so changing this width means changing them as well.
    if (left.size() < 20) left.resize(20, ' ');
    std::printf("  %s %s\n", left.c_str(), row.help);
  }
  std::printf(
      "\n"
      "Key scripts: characters are typed as they are; {Enter} {Esc} {Tab} {Backspace}\n"
      "{F1} {F2} {Up} {Down} {Left} {Right} {Home} {End} {PgUp} {PgDn} {Ins} {Del}\n"
      "are keys, {{ and }} braces; {wait N} lets N virtual milliseconds pass before\n"
      "the next key. A script holds at most %s and its waits add up to at most\n"
      "a day (%lld ms).\n"
      "Exit status: the program's own; 2 for a bad command line; headless, 75 when\n"
      "the keys ran out while the program waited for one.\n",
      KeyScriptLimitText, static_cast<long long>(MsPerDay));
  if (info.exampleKeys != nullptr) {
    std::printf("\nExample:\n  %s --headless --keys '%s'\n", info.name, info.exampleKeys);
    if (info.exampleSays != nullptr) std::printf("%s\n", info.exampleSays);
  }
}

// Every message that may echo what came from outside goes through here.
void Complain(const ProgramInfo& info, const std::string& text) { host::Complain(info.name, text); }

// One line, whatever was wrong.
int Usage(const ProgramInfo& info, const std::string& why) {
  // The pointer to --help is added here, so callers pass only the reason.
  Complain(info, why + " (see " + info.name + " --help)");
  return UsageStatus;
}

// $XDG_DATA_HOME/weeg, or ~/.local/share/weeg when that is unset or not
// absolute (the XDG rule); folders missing on the way are made, private.
// Empty, with *problem, when there is no home to put it in.
std::string UserDataFolder(std::string* problem) {
  std::string base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative or empty value is treated like an unset one.
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      // Without an absolute HOME, the user's entry in the password database is asked for the home
      // folder.
      const passwd* user = getpwuid(getuid());
      home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') {
      *problem = "no home folder for the score list";
      return {};
    }
    base = std::string(home) + "/.local/share";
  }
  std::string folder = base + "/weeg";
  // Makes each leading part of the path in turn, since mkdir creates one level only. For
  // "/home/a/.local/share/weeg" that is "/home", "/home/a", "/home/a/.local" and so on; at reaches
  // folder.size() for the full path, which has no slash behind it. Starting at 1 skips the root.
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    // A part that already exists is fine and keeps its permissions; mode 0700 applies only to
    // folders made here.
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      *problem = "cannot make the folder '" + part + "': " + std::strerror(errno);
      return {};
    }
  }
  return folder;
}

// The score list's folder: --data-dir, else WEEG_DATA_DIR (empty counts as
// unset), else with --user-data the user's data folder, else the current
// one. A folder that is not there stops the start.
bool ChooseDataDirectory(const ProgramInfo& info, std::string dir, bool userData) {
  // Remembers which source supplied the folder, so that a message can tell the user what to
  // correct.
  const char* from = "--data-dir";
  std::string problem;
  if (dir.empty()) {
    const char* env = std::getenv("WEEG_DATA_DIR");
    if (env != nullptr && *env != 0) {
      dir = env;
      from = "WEEG_DATA_DIR";
    } else if (userData) {
      dir = UserDataFolder(&problem);
      from = "--user-data";
      // An empty result is the failure signal of UserDataFolder, which has then filled in the
      // problem.
      if (dir.empty()) {
        Complain(info, problem + " (" + from + ")");
        return false;
      }
    } else {
      // Nothing was asked for: SetDataDirectory is not called at all, and the current folder stays
      // in use.
      return true;
    }
  }
  if (SetDataDirectory(dir, &problem)) return true;
  Complain(info, problem + " (" + from + ")");
  return false;
}

// A variable that is set but empty counts as no display. Nothing is opened here, so the display
// may still turn out to be unusable later.
bool DisplayThere() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// The terminal when standard input is one; else a window when there is a
// display (started from a desktop menu); else nothing to show it on.
int RunOnScreen(const ProgramInfo& info, Options::Screen screen, bool fourThree, const HostRunner& run = {}) {
  // Only the automatic choice looks at the surroundings. An explicit --window or --terminal goes
  // straight to its host, which has to cope if it cannot run there.
  if (screen == Options::Screen::Automatic) {
    if (isatty(STDIN_FILENO)) {
      screen = Options::Screen::Terminal;
    } else if (DisplayThere()) {
      screen = Options::Screen::Window;
    } else {
      Complain(info, "no terminal and no display to run on (try --headless)");
      return 1;
    }
  }
  return screen == Options::Screen::Window ? RunInWindow(info, run, fourThree ? WindowLook::FourThree : WindowLook::Vga)
                                           : RunInTerminal(info, run);
}

}  // namespace

// Reads the arguments from left to right and stops at the first bad one, with *error set. Rules
// about single values live in the table rows; rules about combinations come after the loop, so the
// order of the options does not matter for them.
std::optional<Options> ParseOptions(int argc, char** argv, std::string* error) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const OptionRow* row = FindOption(arg);
    if (row == nullptr) {
      *error = "unknown option '" + arg + "'";
      return std::nullopt;
    }
    std::string value;
    if (row->valueName != nullptr) {
      // An ordinary option takes the next argument whatever it looks like, so "--keys --x" types
      // those three characters. For a row with many values, an argument starting with "--" is the
      // next option and does not count as a value.
      if (i + 1 >= argc || (row->many && std::strncmp(argv[i + 1], "--", 2) == 0)) {
        *error = std::string(row->name) + " needs " + row->valueName;
        return std::nullopt;
      }
      value = argv[++i];
    }
    if (!row->apply(options, value, error)) return std::nullopt;
    // Takes the remaining values of such a row. With "--report a b --csv c", a was applied above,
    // b is applied here, and --csv ends the loop and is handled as an option of its own.
    while (row->many && i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) {
      if (!row->apply(options, argv[++i], error)) return std::nullopt;
    }
    // Help and version are answered at once, whatever follows.
    if (options.help || options.version) return options;
  }
  const bool runFiles =
      !options.screenPath.empty() || !options.tonesPath.empty() || !options.wavPath.empty() || !options.pngPath.empty();
  // Keys are refused outside a headless run in every case, while the output files are also allowed
  // when Recording() holds.
  if (!options.headless && (options.keysGiven || (runFiles && !options.Recording()))) {
    *error = "--keys, --keys-file, --screen, --tones, --wav and --png go with --headless";
    return std::nullopt;
  }
  // A headless run draws on neither, so an explicit screen choice is reported instead of being
  // silently ignored.
  if (options.headless && options.screen != Options::Screen::Automatic) {
    *error = "--headless has no window or terminal";
    return std::nullopt;
  }
  return options;
}

// The order of the steps matters: help and version answer before any folder is touched, and the
// data folder is settled before the program can start on any host.
int HostMain(int argc, char** argv, const ProgramInfo& info) {
  // A write past the file-size limit (ulimit -f) then fails with an error
  // the program reports, instead of killing it with the terminal still raw.
  std::signal(SIGXFSZ, SIG_IGN);
  std::string error;
  std::optional<Options> options = ParseOptions(argc, argv, &error);
  if (!options) return Usage(info, error);
  if (options->help) {
    PrintHelp(info);
    return 0;
  }
  if (options->version) {
    std::printf("%s %s\n", info.name, WEEG_VERSION);
    return 0;
  }
  // ChooseDataDirectory has already printed the reason, so this returns the bare status; going
  // through Usage would print a second message.
  if (!ChooseDataDirectory(info, options->dataDir, options->userData)) return UsageStatus;
  if (journal::Wanted(info, *options)) {
    // Lets the journal code start the chosen screen without knowing how it was picked, passing its
    // own runner to sit between the real host and the program.
    const auto onScreen = [&](const HostRunner& run) {
      return RunOnScreen(info, options->screen, options->fourThree, run);
    };
    const int status = journal::Run(info, *options, onScreen, &error);
    // A non-empty error outranks the status and is reported as a bad command line. The string is
    // still empty before the call, because ParseOptions sets it only when it fails.
    return error.empty() ? status : Usage(info, error);
  }
  if (!options->headless) return RunOnScreen(info, options->screen, options->fourThree);

  // The script is parsed only on this path, so its syntax is checked after the options and the
  // data folder have been accepted.
  auto script = ParseKeyScript(options->keys, &error);
  if (!script) {
    return Usage(info, options->keysFile.empty() ? "bad key script: " + error
                                                 : "bad key script in '" + options->keysFile + "': " + error);
  }
  // The host takes over the parsed script, so script must not be used after this line.
  HeadlessHost host(std::move(*script), options->clockMs, info.name);
  std::string message;
  const int status = RunMachine(host, info.program, &message);
  if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  // Runs after the program has ended, whatever its status, so a run that stopped for lack of keys
  // still leaves its files.
  const int written = WriteRunFiles(info.name, *options, VideoMemory(), host.Cursor(), host.Tones(), host.NowMs());
  // A failed write hides the program's own status: 75 from the run becomes 1 if a file could not
  // be written, and stays 75 otherwise.
  return written != 0 ? written : status;
}

}  // namespace host
