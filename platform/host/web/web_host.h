// The browser host: video memory painted on a canvas through the pixel
// renderer, keys from the page, time from performance.now(), the speaker
// through Web Audio. Built with emscripten only; every wait yields to the
// browser through Asyncify.
#pragma once
#include <string>

#include "platform/host/key_script.h"

namespace host {

// A session the page sends to the class server: recorded as --record
// records, each journal line handed to the page (weeg_web_journal_line).
struct WebRecording {
  std::string program;
  std::string date;  // "YYYY-MM-DD HH:MM:SS"
  std::string pupil;
  std::string pupilId;
  // A page in virtual time (?clock=) plays a key script as the headless
  // host does; the recorder taps it, so that the journal replays to the
  // same run. The page appends its keys as it is given them.
  const KeyScript* script = nullptr;
};

// Runs the program in the page, recorded when recording is given, and
// tells the page when it has ended; returns its exit status.
int RunInBrowser(int (*program)(), const WebRecording* recording = nullptr);

}  // namespace host
