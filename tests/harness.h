// Runs a program in-process on the headless host and keeps what a pupil
// would have seen and heard.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/headless.h"

struct HeadlessRun {
  int status = -1;
  std::string message;       // what would go to stderr
  uint8_t video[4000] = {};  // the final video memory
  host::CursorState cursor;
  std::vector<host::ToneEvent> tones;
  int64_t endMs = 0;  // virtual time at the end

  uint8_t Char(int column, int row) const { return video[((row - 1) * 80 + column - 1) * 2]; }
  uint8_t Attr(int column, int row) const { return video[((row - 1) * 80 + column - 1) * 2 + 1]; }
  // The row's characters as UTF-8 glyphs, 80 of them.
  std::string Row(int row) const;
  // length glyphs of a row from a column on.
  std::string Text(int column, int row, int length) const;
  // Whether the screen holds the text anywhere (UTF-8).
  bool Shows(const std::string& text) const;
  // Frequencies in the order they were started (0s and bells left out).
  std::vector<int> Frequencies() const;
  int Bells() const;
  // How often the speaker started at hz.
  int ToneStarts(int hz) const;
  // How many tones of hz lasted ms and then stopped (a 500 Hz, 20 ms beep).
  int TonesOf(int hz, int ms) const;
};

// Whether the frequencies hold the run, in order and back to back.
bool ContainsRun(const std::vector<int>& all, const std::vector<int>& run);

// Runs weeg (or another program) with a key script; clock "HH:MM:SS.hh".
// With screenAfterMs, the cells kept are those the screen showed that many
// virtual ms after the last key was taken (for screens that read no key).
HeadlessRun RunProgram(int (*program)(), const std::string& keys, const std::string& clock = "12:00:00.00",
                       int64_t screenAfterMs = -1);
HeadlessRun RunWeeg(const std::string& keys, const std::string& clock = "12:00:00.00", int64_t screenAfterMs = -1);

// Keys that go from start-up to the main menu: the intro ended with Enter,
// then the welcome answer ('j' for sound, "{Enter}" for none).
std::string ToMenu(bool sound);
