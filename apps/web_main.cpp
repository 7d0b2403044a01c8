// The browser build: one module for both programs; the page names the one
// to run (weegcln.html passes "weegcln").
#include <emscripten.h>

#include <cstring>
#include <string>

#include "game/score_entry.h"
#include "game/score_list.h"
#include "platform/host/web/web_host.h"
#include "platform/host/web/web_watch.h"
#include "reset/reset_program.h"
#include "shell/main_program.h"

int main(int argc, char** argv) {
  // The teacher's page: a pupil's journal replayed (--watch live: as it comes).
  if (argc > 1 && std::strcmp(argv[1], "--watch") == 0) {
    return host::WatchInBrowser(WeegMain, argc > 2 && std::strcmp(argv[2], "live") == 0);
  }
  const bool reset = argc > 1 && std::strcmp(argv[1], "weegcln") == 0;
  return host::RunInBrowser(reset ? WeegClnMain : WeegMain);
}

namespace {
std::string problem;
}

// A score list a teacher loads into the page: empty when the game can read
// it, else what the game says of it (headline, reason, consequence, one a
// line).
extern "C" EMSCRIPTEN_KEEPALIVE const char* WebScoreFileProblem(const uint8_t* bytes, int size) {
  ScoreList list;
  problem.clear();
  if (size < 0 || !DecodeScoreFile(bytes, static_cast<size_t>(size), list)) {
    problem = std::string(ScoreListUnreadable) + "\nFout:    " +
              ScoreFileTooShortReason(static_cast<size_t>(size < 0 ? 0 : size)) + "\n" +
              std::string(ScoreListLeftAlone);
  }
  return problem.c_str();
}
