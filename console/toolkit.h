// The console toolkit every screen is drawn and driven with.
#pragma once
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/run.h"

// Key codes as ReadAllowedKey returns them; extended keys come as their
// scan codes, in one code space with the characters.
enum KeyCode : uint8_t {
  KeyBackspace = ByteBackspace,
  KeyEnter = ByteEnter,
  KeyEsc = ByteEsc,
  KeyF1 = ScanF1,
  KeyF2 = ScanF2,
  KeyHome = ScanHome,
  KeyUp = ScanUp,
  KeyPgUp = ScanPgUp,
  KeyLeft = ScanLeft,
  KeyRight = ScanRight,
  KeyEnd = ScanEnd,
  KeyDown = ScanDown,
  KeyPgDn = ScanPgDn,
  KeyIns = ScanIns,
  KeyDel = ScanDel,
};

// The sixteen text colours; adding ColorBlink to a text colour makes it blink.
enum TextColor : int {
  ColorBlack = 0,
  ColorBlue = 1,
  ColorGreen = 2,
  ColorCyan = 3,
  ColorRed = 4,
  ColorMagenta = 5,
  ColorBrown = 6,
  ColorLightGrey = 7,
  ColorDarkGrey = 8,
  ColorLightBlue = 9,
  ColorLightGreen = 10,
  ColorLightCyan = 11,
  ColorLightRed = 12,
  ColorLightMagenta = 13,
  ColorYellow = 14,
  ColorWhite = 15,
  ColorBlink = 128,
};

using KeySet = std::bitset<256>;
// A set from codes and from the characters of a text: Keys({KeyEnter}, "Jj").
KeySet Keys(std::initializer_list<int> codes, std::string_view chars = {});
KeySet Keys(std::string_view chars);

// The toolkit's part of a run.
struct ConsoleState {
  uint8_t SoundOn = 0;
  uint8_t EscPressed = 0;
  int16_t DelayFactor = 0;
  // Character codes of every cell, [column 1..80][row 1..25].
  uint16_t ScreenCopy[ScreenColumns + 1][ScreenRows + 1] = {};
  uint8_t SavedCursorStart = 6;
  uint8_t SavedCursorEnd = 7;
};
inline ConsoleState& Console() { return CurrentRun().Get<ConsoleState>(); }

uint16_t CellOffset(int column, int row);
void DrawDoubleFrame(int x1, int y1, int x2, int y2);
void DrawSingleFrame(int x1, int y1, int x2, int y2);
// Offers the allowed keys and Esc (which unwinds) to a host that shows them.
uint8_t ReadAllowedKey(const KeySet& allowed);
// The same, offering other keys: the ones the screen names, or a keyboard.
uint8_t ReadAllowedKey(const KeySet& allowed, const KeySet& shown, KeyTyping typing = KeyTyping::Choice);
void Tone(int frequencyHz);
void CalibratedDelay(int ms);
// Hundredths of a second from start to now by the clock; a later hour counts
// its minutes on past 59, so an hour change never looks like a long wait.
long HundredthsSince(const TimeOfDay& start, const TimeOfDay& now);
void CalibrateDelay(int16_t& factor);
void DrawBackdrop();
// Moves the cursor to (Random(80) + 1, Random(25) + 1), the column drawn
// first: C++ leaves the order of two calls in one argument list open.
void MoveToRandomCell();
void CaptureScreenChars();
void RestoreScreenChars(int column1, int row1, int column2, int row2);
void HideCursor();
void SaveCursorShape();
void ShowCursor();
void WriteCreditLine();

// Writes text at a window-relative position: MoveCursor, then WriteText.
void WriteAt(int column, int row, std::string_view utf8);
// Sets the window and clears it in the given colours.
void OpenWindow(int x1, int y1, int x2, int y2, int textColor, int background);
// OpenWindow, then a double frame on the window's border.
void OpenFramedWindow(int x1, int y1, int x2, int y2, int textColor, int background);
// Sounds a tone for a while with the console's delay, then stops it.
void PlayTone(int frequencyHz, int ms);
