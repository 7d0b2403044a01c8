/*
 * Runs a program on a headless host and copies what it left behind into a HeadlessRun, which the
 * tests then query. RunProgram turns the key script and clock into a host, lets RunMachine run the
 * program, and takes over screen, cursor, tones and time before the host goes out of scope. The
 * query methods work on that copy alone.
 */
#include "tests/harness.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/cp437.h"
#include "platform/machine.h"
#include "shell/main_program.h"

std::string HeadlessRun::Row(int row) const { return Text(1, row, 80); }

// Cells past column 80 are dropped, so the result can be shorter than asked for.
std::string HeadlessRun::Text(int column, int row, int length) const {
  std::string out;
  for (int c = column; c < column + length && c <= 80; ++c) out += Cp437GlyphUtf8(Char(c, row));
  return out;
}

bool HeadlessRun::Shows(const std::string& text) const {
  for (int row = 1; row <= 25; ++row) {
    if (Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

std::vector<int> HeadlessRun::Frequencies() const {
  std::vector<int> out;
  for (const auto& t : tones) {
    if (t.frequencyHz > 0) out.push_back(t.frequencyHz);
  }
  return out;
}

int HeadlessRun::ToneStarts(int hz) const {
  int n = 0;
  for (const auto& t : tones) n += t.frequencyHz == hz;
  return n;
}

// Counts a tone only if the very next event is a stop exactly ms later; one that runs straight
// into another frequency does not count. The bound i + 1 also covers an empty list.
int HeadlessRun::TonesOf(int hz, int ms) const {
  int n = 0;
  for (size_t i = 0; i + 1 < tones.size(); ++i) {
    n += tones[i].frequencyHz == hz && tones[i + 1].frequencyHz == 0 && tones[i + 1].ms - tones[i].ms == ms;
  }
  return n;
}

bool ContainsRun(const std::vector<int>& all, const std::vector<int>& run) {
  return std::search(all.begin(), all.end(), run.begin(), run.end()) != all.end();
}

// A bell is logged as an event with a negative frequency.
int HeadlessRun::Bells() const {
  int n = 0;
  for (const auto& t : tones) n += t.frequencyHz < 0;
  return n;
}

HeadlessRun RunProgram(int (*program)(), const std::string& keys, const std::string& clock, int64_t screenAfterMs) {
  std::string error;
  auto script = host::ParseKeyScript(keys, &error);
  // A bad script or clock throws before anything runs.
  if (!script) throw std::invalid_argument("bad key script: " + error);
  int64_t startMs = 0;
  if (!host::ParseClock(clock, &startMs)) throw std::invalid_argument("bad clock: " + clock);
  host::HeadlessHost h(std::move(*script), startMs);
  if (screenAfterMs >= 0) h.SnapshotAfterLastKey(screenAfterMs);
  HeadlessRun run;
  run.status = RunMachine(h, program, &run.message);
  // Falls back to the final screen when no snapshot was taken.
  const bool snapshot = screenAfterMs >= 0 && h.HasSnapshot();
  std::memcpy(run.video, snapshot ? h.Snapshot() : VideoMemory(), sizeof run.video);
  run.cursor = snapshot ? h.SnapshotCursor() : h.Cursor();
  run.tones = h.Tones();
  run.endMs = h.NowMs();
  return run;
}

HeadlessRun RunWeeg(const std::string& keys, const std::string& clock, int64_t screenAfterMs) {
  return RunProgram(WeegMain, keys, clock, screenAfterMs);
}

std::string ToMenu(bool sound) { return std::string("{Enter}") + (sound ? "j" : "{Enter}"); }
