// The browser build: one module for both programs; the page names the one
// to run (weegcln.html passes "weegcln"). A page signed in to the class
// server passes the pupil (--pupil NAME --pupil-id ID): the session is then
// recorded and its journal handed to the page.
#include <emscripten.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>

#include "game/score_entry.h"
#include "game/score_list.h"
#include "platform/host/journal/journal.h"
#include "platform/host/journal/recording_host.h"
#include "platform/host/key_script.h"
#include "platform/host/web/web_bridge.h"
#include "platform/host/web/web_host.h"
#include "apps/web_watch.h"
#include "platform/machine.h"
#include "reset/reset_program.h"
#include "shell/main_program.h"

namespace {

// A page in virtual time (?clock=) plays a key script as the headless host
// does; the recorder taps it, so that the journal replays to the same run.
// The page appends its keys here as it is given them.
host::KeyScript tapped;

std::string LocalDate() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char date[32];
  // With its offset, so a report can say in which zone its times are.
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S %z", &local);
  return date;
}

}  // namespace

int main(int argc, char** argv) {
  // Emscripten's C library starts with a umask of 0777: a new score list,
  // given the usual 0666 less the umask, could then not be read back.
  umask(022);
  // The teacher's page: a pupil's journal replayed (--watch live: as it comes).
  if (argc > 1 && std::strcmp(argv[1], "--watch") == 0) {
    return host::WatchInBrowser(WeegMain, argc > 2 && std::strcmp(argv[2], "live") == 0);
  }
  const bool reset = argc > 1 && std::strcmp(argv[1], "weegcln") == 0;
  int (*program)() = reset ? WeegClnMain : WeegMain;
  std::string pupil, pupilId;
  bool recorded = false, tap = false;
  for (int i = reset ? 2 : 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tap") == 0) {
      tap = true;
    } else if (i + 1 < argc && std::strcmp(argv[i], "--pupil") == 0) {
      pupil = argv[++i];
      recorded = true;
    } else if (i + 1 < argc && std::strcmp(argv[i], "--pupil-id") == 0) {
      pupilId = argv[++i];
      recorded = true;
    }
  }
  if (!recorded) return host::RunInBrowser(program);
  return host::RunInBrowser(program, [&](host::Host& page, std::string* message) {
    journal::Writer writer;
    writer.Open([](std::string_view line) { weeg_web_journal_line(std::string(line).c_str()); });
    journal::RecordingHost recorder(page, writer, reset ? "weegcln" : "weeg", LocalDate(), pupil, pupilId,
                                    tap ? &tapped : nullptr);
    const int status = RunMachine(recorder, program, message);
    recorder.Finish(status);
    return status;
  });
}

namespace {
std::string problem;
uint8_t defaults[ScoreFileBytes];
}  // namespace

// A score list a teacher loads into the page: empty when the game can read
// it, else what the game says of it (headline, reason, consequence, one a
// line).
extern "C" EMSCRIPTEN_KEEPALIVE const char* WebScoreFileProblem(const uint8_t* bytes, int size) {
  ScoreList list;
  problem.clear();
  if (size < 0 || !DecodeScoreFile(bytes, static_cast<size_t>(size), list)) {
    problem = std::string(ScoreListUnreadable) +
              "\nFout:    " + ScoreFileTooShortReason(static_cast<size_t>(size < 0 ? 0 : size)) + "\n" +
              std::string(ScoreListLeftAlone);
  }
  return problem.c_str();
}

// A key of the page's script in virtual time, for the recorder to tap:
// one byte, or 0 and a scan code (second < 0: none).
extern "C" EMSCRIPTEN_KEEPALIVE void WebTapKey(double waitMs, int first, int second) {
  host::ScriptKey key;
  key.waitMs = static_cast<int64_t>(waitMs);
  key.bytes = second < 0 ? host::KeyBytes::One(static_cast<uint8_t>(first))
                         : host::KeyBytes::Extended(static_cast<uint8_t>(second));
  tapped.keys.push_back(key);
}

// The list a game starts from where there is none yet (ScoreFileBytes
// bytes): what a save made offline is measured against.
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* WebDefaultScoreFile() {
  EncodeScoreFile(DefaultScoreList(), defaults);
  return defaults;
}
