// Recording and replaying in-process, for the journal and report tests.
#pragma once
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/headless.h"
#include "platform/host/journal/journal.h"
#include "platform/host/journal/recording_host.h"
#include "platform/host/journal/replay_host.h"
#include "platform/machine.h"
#include "shell/main_program.h"
#include "tests/harness.h"

struct SessionOutput {
  int status = -1;
  std::string screen;  // ScreenDump
  std::string tones;   // ToneLog
  std::string mismatch;
};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A headless session of weeg with the key script, recorded to path.
inline SessionOutput RecordHeadless(const std::string& keys, const std::string& path,
                                    const std::string& clock = "12:00:00.00", const std::string& pupil = {}) {
  std::string error;
  auto script = host::ParseKeyScript(keys, &error);
  int64_t startMs = 0;
  host::ParseClock(clock, &startMs);
  const host::KeyScript copy = *script;
  host::HeadlessHost inner(std::move(*script), startMs);
  journal::Writer writer;
  writer.Open(path, false);
  SessionOutput out;
  {
    journal::RecordingHost recorder(inner, writer, "weeg", "2026-12-23 10:15:00", pupil, {}, &copy);
    out.status = RunMachine(recorder, WeegMain);
    recorder.Finish(out.status);
    out.screen = host::ScreenDump(recorder.Video(), recorder.Cursor());
    out.tones = host::ToneLog(recorder.Tones());
  }
  writer.Close();
  return out;
}

inline SessionOutput ReplayHeadless(const std::string& journalText) {
  journal::Journal j;
  std::string error;
  SessionOutput out;
  if (!journal::ParseJournal(journalText, &j, &error)) {
    out.mismatch = error;
    return out;
  }
  journal::ReplayHost replay(j);
  out.status = RunMachine(replay, WeegMain);
  out.screen = host::ScreenDump(replay.Video(), replay.Cursor());
  out.tones = host::ToneLog(replay.Tones());
  out.mismatch = replay.Mismatch();
  return out;
}

// A journal's lines, each with its line break (a cut line keeps none).
inline std::vector<std::string> JournalLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < text.size();) {
    const size_t end = text.find('\n', pos);
    lines.push_back(text.substr(pos, end - pos + 1));
    pos = end + 1;
  }
  return lines;
}

// A whole game: one equation solved, Esc, the score list with a name typed,
// out through the title screen and the menu.
inline std::string WholeGameKeys() {
  std::string keys = ToMenu(false) + "4{Enter}{Enter}1{Enter}{wait 100}{Down}";
  for (int i = 0; i < 2; ++i) keys += "{wait 300}{Down}";
  keys += "{wait 1000}{Left}{wait 300}{End}{wait 3000}{Tab}{wait 200}{Down}";
  for (int i = 0; i < 5; ++i) keys += "{wait 300}{Down}";
  keys += "{wait 1000}{Right}{wait 300}{End}{wait 5000}{Esc}";
  return keys + "{wait 8000}Ria{Enter}{wait 3000}x9";
}
