/*
 * Reads the command line and runs the program either in the terminal or on a headless host in
 * virtual time. HostMain parses the options into local variables, settles the data directory, and
 * only then picks the host. In a headless run the keys are parsed into a script first, the program
 * runs to its end, and the files asked for are then made from the video memory and from the host's
 * cursor, tones and clock. A bad command line gives status 2, and a file that cannot be written
 * gives 1.
 */
#include "platform/host/front.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/audio/speaker_render.h"
#include "platform/host/audio/square_wave.h"
#include "platform/host/headless.h"
#include "platform/host/pixels/png_file.h"
#include "platform/host/pixels/vga_renderer.h"
#include "platform/machine.h"
#include "platform/record_file.h"

#ifndef WEEG_VERSION
// Stands in only when the build does not define the version itself.
#define WEEG_VERSION "0.0.0"
#endif

namespace host {
namespace {

constexpr int UsageStatus = 2;

void PrintHelp(const ProgramInfo& info) {
  // The two %s in the text take the name and the summary, in that order.
  std::printf(
      "Usage: %s [options]\n"
      "%s\n"
      "\n"
      "Without options it runs in this terminal (at least 80 x 25).\n"
      "\n"
      "Options:\n"
      "  --help             show this help and exit\n"
      "  --version          show the version and exit\n"
      "  --headless         run without a screen, in virtual time\n"
      "  --keys TEXT        headless: the keys to press, e.g. \"j{Enter}{wait 500}9\"\n"
      "  --keys-file FILE   headless: read the keys from FILE (newlines ignored)\n"
      "  --clock HH:MM:SS.hh  headless: time of day at the start (default 12:00:00.00)\n"
      "  --screen FILE      headless: write the final screen to FILE\n"
      "  --tones FILE       headless: write every speaker change to FILE\n"
      "  --wav FILE         headless: write what the speaker played to FILE (WAV)\n"
      "  --png FILE         headless: write the final screen to FILE as a 720 x 400 PNG\n"
      "  --png-phase on|off headless: the blink phase of the PNG: blinking text and the\n"
      "                     cursor shown (on, the default) or both hidden (off)\n"
      "  --data-dir DIR     keep the score list WEEGFILE.DAT in DIR (default: the\n"
      "                     current folder, or $WEEG_DATA_DIR when set)\n"
      "\n"
      "Key names: {Enter} {Esc} {Tab} {Backspace} {F1} {F2} {Up} {Down} {Left}\n"
      "{Right} {Home} {End} {PgUp} {PgDn} {Ins} {Del}; {{ and }} are braces;\n"
      "{wait N} lets N virtual milliseconds pass before the next key.\n"
      "Headless exit status: the program's own, or 75 when the keys ran out.\n",
      info.name, info.summary);
}

bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  // Only a file that cannot be opened gives false, and the caller's text is then left as it was.
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  return true;
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // The flush pushes the buffered text out before the state is tested, so a write that fails late
  // still gives false; so does a failed open.
  return static_cast<bool>(out.flush());
}

// The speaker's part of the tone log; the console bell is not the speaker.
std::vector<SpeakerChange> SpeakerChanges(const std::vector<ToneEvent>& tones) {
  std::vector<SpeakerChange> changes;
  for (const ToneEvent& t : tones) {
    // Zero is kept, since it is the silence that ends a tone; negative entries are dropped.
    if (t.frequencyHz >= 0) changes.push_back(SpeakerChange{t.ms, t.frequencyHz});
  }
  return changes;
}

// The headless screenshot: the screen as a VGA shows it in one blink phase.
bool WriteScreenPng(const std::string& path, const uint8_t* video, const CursorState& cursor,
                    bool phaseOn) {
  VgaRenderer renderer;
  // Both blink flags get the same value, so text and cursor are shown or hidden together.
  renderer.Render(video, cursor, BlinkPhase{phaseOn, phaseOn});
  return WritePng(path, renderer.Pixels(), PixelWidth, PixelHeight);
}

int Usage(const ProgramInfo& info, const std::string& why) {
  // The message goes to stderr, and the status is returned so that callers can write return
  // Usage(...) in one step.
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", info.name, why.c_str(), info.name);
  return UsageStatus;
}

// The score list's folder: --data-dir, else WEEG_DATA_DIR (empty counts as
// unset), else the current one. A folder that is not there stops the start.
bool ChooseDataDirectory(const ProgramInfo& info, bool given, std::string dir) {
  // Remembers where the folder came from, so that the message can name the option or the variable
  // to correct.
  const char* from = "--data-dir";
  if (!given) {
    const char* env = std::getenv("WEEG_DATA_DIR");
    // With neither source set, SetDataDirectory is not called at all and the start goes on.
    if (env == nullptr || *env == 0) return true;
    dir = env;
    from = "WEEG_DATA_DIR";
  }
  std::string problem;
  if (SetDataDirectory(dir, &problem)) return true;
  std::fprintf(stderr, "%s: %s (%s)\n", info.name, problem.c_str(), from);
  return false;
}

}  // namespace

// Options are read from left to right, and a repeated one overrides the earlier value. --help and
// --version answer as soon as they are reached, so an error before them wins and anything after
// them is not looked at. The status is the program's own unless the start or a file fails.
int HostMain(int argc, char** argv, const ProgramInfo& info) {
  bool headless = false;
  std::string keys, screenPath, tonesPath, wavPath;
  std::string pngPath;
  bool pngPhaseOn = true;
  std::string dataDir;
  bool dataDirGiven = false;
  // Noon in milliseconds since midnight: 12 x 3600 x 1000 = 43,200,000.
  int64_t clockMs = 12LL * 3600 * 1000;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as the option's value and moves the loop's own index past it, so
    // that it is not read again as an option. It gives false when the command line ends first. The
    // next argument is taken whatever it looks like: after --keys, the text --help is a key text.
    const auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      PrintHelp(info);
      return 0;
    } else if (arg == "--version") {
      std::printf("%s %s\n", info.name, WEEG_VERSION);
      return 0;
    } else if (arg == "--headless") {
      headless = true;
    } else if (arg == "--keys") {
      if (!value(&keys)) return Usage(info, "--keys needs a text");
    } else if (arg == "--keys-file") {
      if (!value(&v)) return Usage(info, "--keys-file needs a file");
      // Fills the same string as --keys, so the later of the two options decides what is typed.
      if (!ReadFile(v, &keys)) return Usage(info, "cannot read key file '" + v + "'");
    } else if (arg == "--clock") {
      // The value must be fetched before it is parsed; the short circuit keeps ParseClock from
      // seeing an empty string when the argument is absent.
      if (!value(&v) || !ParseClock(v, &clockMs)) return Usage(info, "--clock needs HH:MM:SS.hh");
    } else if (arg == "--screen") {
      if (!value(&screenPath)) return Usage(info, "--screen needs a file");
    } else if (arg == "--tones") {
      if (!value(&tonesPath)) return Usage(info, "--tones needs a file");
    } else if (arg == "--wav") {
      if (!value(&wavPath)) return Usage(info, "--wav needs a file");
    } else if (arg == "--png") {
      if (!value(&pngPath)) return Usage(info, "--png needs a file");
    } else if (arg == "--png-phase") {
      if (!value(&v) || (v != "on" && v != "off")) return Usage(info, "--png-phase needs on or off");
      pngPhaseOn = v == "on";
    } else if (arg == "--data-dir") {
      if (!value(&dataDir) || dataDir.empty()) return Usage(info, "--data-dir needs a folder");
      // Kept apart from the string so that ChooseDataDirectory knows to pass over the environment
      // variable.
      dataDirGiven = true;
    } else {
      return Usage(info, "unknown option '" + arg + "'");
    }
  }
  // Comes before either host is started, so a bad folder is reported on a normal screen and the
  // program never begins.
  if (!ChooseDataDirectory(info, dataDirGiven, dataDir)) return UsageStatus;
  if (!headless) {
    // Judged only after the whole command line is read, so --headless may stand before or after
    // the options that need it.
    if (!keys.empty() || !screenPath.empty() || !tonesPath.empty() || !wavPath.empty()) {
      return Usage(info, "--keys, --screen, --tones and --wav go with --headless");
    }
    if (!pngPath.empty()) return Usage(info, "--png goes with --headless");
    return RunInTerminal(info);
  }
  std::string error;
  // Without --keys this parses an empty text. A script that does not parse ends here, before the
  // program has run.
  auto script = ParseKeyScript(keys, &error);
  if (!script) return Usage(info, "bad key script: " + error);
  HeadlessHost host(std::move(*script), clockMs);
  std::string message;
  const int status = RunMachine(host, info.program, &message);
  // The message is printed even when the status is 0, and before any file is written.
  if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  // The screen is read from the video memory after the program has ended, so it is the final
  // picture. Each failed file returns at once: the ones after it are not tried, and status 1
  // replaces the program's own.
  if (!screenPath.empty() && !WriteFile(screenPath, ScreenDump(VideoMemory(), host.Cursor()))) {
    std::fprintf(stderr, "%s: cannot write '%s'\n", info.name, screenPath.c_str());
    return 1;
  }
  if (!tonesPath.empty() && !WriteFile(tonesPath, ToneLog(host.Tones()))) {
    std::fprintf(stderr, "%s: cannot write '%s'\n", info.name, tonesPath.c_str());
    return 1;
  }
  // The host's clock at the end sets the length, so silence after the last tone is part of the
  // WAV.
  if (!wavPath.empty() && !WriteSpeakerWav(wavPath, SpeakerChanges(host.Tones()), host.NowMs(),
                                           SpeakerSampleRateHz)) {
    std::fprintf(stderr, "%s: cannot write '%s'\n", info.name, wavPath.c_str());
    return 1;
  }
  if (!pngPath.empty() && !WriteScreenPng(pngPath, VideoMemory(), host.Cursor(), pngPhaseOn)) {
    std::fprintf(stderr, "%s: cannot write '%s'\n", info.name, pngPath.c_str());
    return 1;
  }
  return status;
}

}  // namespace host
