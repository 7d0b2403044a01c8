/*
 * Draws frames and windows, reads keys and times tones and waits, on top of the platform's cursor,
 * cell and clock calls. The sound switch, Esc flag, delay factor, screen copy and cursor shape
 * live in the run's ConsoleState. A key read clears the Esc flag and raises it when Esc comes in
 * without being allowed, so callers can test it afterwards. Screen and cursor shape must be saved
 * before they are restored.
 */
#include "console/toolkit.h"

#include <cstdlib>

namespace {

struct FrameChars {
  uint8_t topLeft, horizontal, topRight, vertical, bottomLeft, bottomRight;
};

// The edge loops run onto the far corners, so the corner codes must come after them: from x1 = 1
// to x2 = 40 the top edge fills columns 2 to 40, then topRight replaces column 40.
void DrawFrame(int x1, int y1, int x2, int y2, const FrameChars& f) {
  PutScreenChar(x1, y1, f.topLeft);
  for (int i = 1; i <= x2 - x1; ++i) PutScreenChar(x1 + i, y1, f.horizontal);
  PutScreenChar(x2, y1, f.topRight);
  for (int i = 1; i <= y2 - y1; ++i) PutScreenChar(x1, y1 + i, f.vertical);
  for (int i = 1; i <= y2 - y1; ++i) PutScreenChar(x2, y1 + i, f.vertical);
  PutScreenChar(x1, y2, f.bottomLeft);
  for (int i = 1; i <= x2 - x1; ++i) PutScreenChar(x1 + i, y2, f.horizontal);
  PutScreenChar(x2, y2, f.bottomRight);
}

// Scan codes that switch a key read to extended mode.
const KeySet ExtendedScanCodes =
    Keys({KeyF1, KeyHome, KeyUp, KeyPgUp, KeyLeft, KeyRight, KeyEnd, KeyDown, KeyPgDn, KeyIns, KeyDel});

}  // namespace

KeySet Keys(std::initializer_list<int> codes, std::string_view chars) {
  KeySet set;
  for (const int code : codes) set.set(static_cast<uint8_t>(code));
  for (const char c : chars) set.set(static_cast<uint8_t>(c));
  return set;
}

KeySet Keys(std::string_view chars) { return Keys({}, chars); }

// A row is 80 cells of two bytes: (1, 1) gives 0 and (80, 25) gives 24 * 160 + 158 = 3998.
uint16_t CellOffset(int column, int row) { return static_cast<uint16_t>((row - 1) * 160 + (column - 1) * 2); }

void DrawDoubleFrame(int x1, int y1, int x2, int y2) { DrawFrame(x1, y1, x2, y2, {201, 205, 187, 186, 200, 188}); }

void DrawSingleFrame(int x1, int y1, int x2, int y2) { DrawFrame(x1, y1, x2, y2, {218, 196, 191, 179, 192, 217}); }

uint8_t ReadAllowedKey(const KeySet& allowed) { return ReadAllowedKey(allowed, allowed | Keys({KeyEsc})); }

uint8_t ReadAllowedKey(const KeySet& allowed, const KeySet& shown, KeyTyping typing) {
  OfferKeys(shown, typing);
  Console().EscPressed = 0;
  // A 0 is read as the prefix of an extended key if the allowed set holds one of these scan codes;
  // otherwise it is tested as a key itself.
  const bool extendedMode = (allowed & ExtendedScanCodes).any();
  for (;;) {
    uint8_t key = ReadKey();
    if (extendedMode && key == 0) key = ReadKey();
    if (key == KeyEsc && !allowed.test(KeyEsc)) {
      Console().EscPressed = 1;
      return KeyEsc;
    }
    if (allowed.test(key)) return key;
    if (Console().SoundOn == 1) PlayTone(500, 20);
  }
}

void Tone(int frequencyHz) {
  if (Console().SoundOn == 1) Sound(frequencyHz);
}

void PlayTone(int frequencyHz, int ms) {
  Sound(frequencyHz);
  Delay(ms);
  NoSound();
}

void CalibratedDelay(int ms) {
  if (ms < 75) {
    // Rounded half away from zero, formed at full width.
    const long product = static_cast<long>(Console().DelayFactor) * ms;
    // With DelayFactor 2 and ms 50 the product is 100, so r is 105 / 10 = 10 and the wait becomes
    // 60 ms.
    const long r = (product >= 0 ? product + 5 : product - 5) / 10;
    Delay(static_cast<int>(ms + r));
    return;
  }
  const TimeOfDay start = GetTimeOfDay();
  for (;;) {
    const long d = HundredthsSince(start, GetTimeOfDay());
    // For 76 ms the wait ends at d = 6, the first value where 10 * d reaches 52. A negative d, as
    // after the clock is set back, ends it at once.
    if (d < 0 || 10 * d >= ms - 24) return;
    IdleWait();
  }
}

// From 10:59:59.90 to 11:00:00.10 the later minute counts as 60, giving 360010 - 359990 = 20.
long HundredthsSince(const TimeOfDay& start, const TimeOfDay& now) {
  const long minute = now.hour != start.hour ? now.minute + 60 : now.minute;
  return (minute * 6000 + now.second * 100 + now.hundredth) -
         (start.minute * 6000L + start.second * 100 + start.hundredth);
}

// Raises factor from 0 until five 50 ms waits measure at least 17 hundredths. Pass
// Console().DelayFactor itself: CalibratedDelay reads that field, so with another variable no pass
// would differ from the last. The next try is 227 higher after a measurement of 0, 10 higher below
// 10, otherwise 2 higher.
void CalibrateDelay(int16_t& factor) {
  factor = -2;
  HideCursor();
  for (;;) {
    factor = static_cast<int16_t>(factor + 2);
    const TimeOfDay t1 = GetTimeOfDay();
    for (int i = 0; i < 5; ++i) CalibratedDelay(50);
    const TimeOfDay t2 = GetTimeOfDay();
    const long e = HundredthsSince(t1, t2);
    if (e == 0) {
      factor = static_cast<int16_t>(factor + 225);
    } else if (e < 10) {
      factor = static_cast<int16_t>(factor + 8);
    }
    if (20 * e > 320) return;
  }
}

void DrawBackdrop() {
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  SetBackground(0);
  ClearWindow();
  SetTextColor(1);
  for (int i = 0; i < 250; ++i) {
    MoveToRandomCell();
    WriteCode(250);
  }
  for (int i = 0; i < 80; ++i) {
    MoveToRandomCell();
    WriteCode('.');
  }
}

void MoveToRandomCell() {
  const int column = Random(80) + 1;
  MoveCursor(column, Random(25) + 1);
}

void CaptureScreenChars() {
  for (int column = 1; column <= ScreenColumns; ++column) {
    for (int row = 1; row <= ScreenRows; ++row) Console().ScreenCopy[column][row] = ScreenChar(column, row);
  }
}

void RestoreScreenChars(int column1, int row1, int column2, int row2) {
  for (int column = column1; column <= column2; ++column) {
    for (int row = row1; row <= row2; ++row) {
      PutScreenChar(column, row, static_cast<uint8_t>(Console().ScreenCopy[column][row]));
    }
  }
}

void HideCursor() { SetCursorShape(0x20, 0x00); }

// Call this before HideCursor, so that ShowCursor brings the visible shape back; without a save it
// sets 6 and 7.
void SaveCursorShape() { GetCursorShape(Console().SavedCursorStart, Console().SavedCursorEnd); }

void ShowCursor() { SetCursorShape(Console().SavedCursorStart, Console().SavedCursorEnd); }

void WriteCreditLine() {
  MoveCursor(1, 20);
  WriteText("                   WEEG  -  oefenen met vergelijkingen in x");
}

void WriteAt(int column, int row, std::string_view utf8) {
  MoveCursor(column, row);
  WriteText(utf8);
}

void OpenWindow(int x1, int y1, int x2, int y2, int textColor, int background) {
  SetWindow(x1, y1, x2, y2);
  SetTextColor(textColor);
  SetBackground(background);
  ClearWindow();
}

void OpenFramedWindow(int x1, int y1, int x2, int y2, int textColor, int background) {
  OpenWindow(x1, y1, x2, y2, textColor, background);
  DrawDoubleFrame(x1, y1, x2, y2);
}
