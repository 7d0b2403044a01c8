#include "platform/machine.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/host/host.h"
#include "platform/run.h"

namespace {

struct Machine {
  host::Host* host = nullptr;
  uint8_t video[VideoBytes] = {};
  int winLeft = 1, winTop = 1, winRight = ScreenColumns, winBottom = ScreenRows;
  int cursorColumn = 1, cursorRow = 1;  // absolute
  uint8_t attr = 0x07;
  uint8_t cursorStart = 6, cursorEnd = 7;
  uint32_t seed = 0;
  int speakerHz = 0;
  std::bitset<256> offered;
  KeyTyping typing = KeyTyping::Choice;
  // When the clock's last reading stops being true (elapsed ms), -1 when
  // it has not been read since the last idle poll.
  int64_t readingChangesAtMs = -1;
};

// The machine of the run on this thread.
Machine& ThisMachine() { return CurrentRun().Get<Machine>(); }

host::Host& H() { return *ThisMachine().host; }

void Present() {
  Machine& machine = ThisMachine();
  host::CursorState cursor;
  cursor.column = machine.cursorColumn;
  cursor.row = machine.cursorRow;
  cursor.startLine = machine.cursorStart;
  cursor.endLine = machine.cursorEnd;
  cursor.visible = (machine.cursorStart & 0x20) == 0;
  H().Present(machine.video, cursor);
}

// Takes absolute positions counted from 1 and checks nothing. Column 80 of row 25 gives 24 * 160 +
// 158 = 3998, whose attribute at 3999 is the last byte of the screen.
int Offset(int column, int row) { return (row - 1) * ScreenColumns * 2 + (column - 1) * 2; }

void FillRow(int row, int fromColumn, int toColumn) {
  Machine& machine = ThisMachine();
  for (int c = fromColumn; c <= toColumn; ++c) {
    machine.video[Offset(c, row)] = ' ';
    machine.video[Offset(c, row) + 1] = machine.attr;
  }
}

void ScrollWindowUp() {
  Machine& machine = ThisMachine();
  const int width = (machine.winRight - machine.winLeft + 1) * 2;
  for (int row = machine.winTop; row < machine.winBottom; ++row) {
    std::memmove(&machine.video[Offset(machine.winLeft, row)], &machine.video[Offset(machine.winLeft, row + 1)], width);
  }
  FillRow(machine.winBottom, machine.winLeft, machine.winRight);
}

void LineFeed() {
  Machine& machine = ThisMachine();
  if (machine.cursorRow < machine.winBottom) {
    ++machine.cursorRow;
  } else {
    ScrollWindowUp();
  }
}

void PutGlyph(uint8_t code) {
  Machine& machine = ThisMachine();
  switch (code) {
    case 7:
      Present();
      H().Bell();
      return;
    case 8:
      if (machine.cursorColumn > machine.winLeft) --machine.cursorColumn;
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      machine.cursorColumn = machine.winLeft;
      return;
    default:
      break;
  }
  const int at = Offset(machine.cursorColumn, machine.cursorRow);
  machine.video[at] = code;
  machine.video[at + 1] = machine.attr;
  if (++machine.cursorColumn > machine.winRight) {
    machine.cursorColumn = machine.winLeft;
    LineFeed();
  }
}

bool OnScreen(int column, int row) { return column >= 1 && column <= ScreenColumns && row >= 1 && row <= ScreenRows; }

}  // namespace

int RunMachine(host::Host& h, int (*program)(), std::string* message) {
  Machine& machine = ThisMachine();
  machine = Machine{};
  machine.host = &h;
  for (int i = 0; i < VideoBytes; i += 2) {
    machine.video[i] = ' ';
    machine.video[i + 1] = 0x07;
  }
  int status = 0;
  try {
    status = program();
  } catch (const host::ProgramExit& exit) {
    status = exit.status;
    if (message != nullptr) *message = exit.message;
  }
  if (machine.speakerHz != 0) h.Speaker(0);
  Present();
  machine.host = nullptr;
  return status;
}

uint8_t* VideoMemory() {
  Machine& machine = ThisMachine();
  return machine.video;
}

uint8_t ScreenChar(int column, int row) {
  Machine& machine = ThisMachine();
  return OnScreen(column, row) ? machine.video[Offset(column, row)] : 0;
}
void PutScreenChar(int column, int row, uint8_t code) {
  Machine& machine = ThisMachine();
  if (OnScreen(column, row)) machine.video[Offset(column, row)] = code;
}
void PutScreenAttr(int column, int row, uint8_t attr) {
  Machine& machine = ThisMachine();
  if (OnScreen(column, row)) machine.video[Offset(column, row) + 1] = attr;
}

void SetWindow(int x1, int y1, int x2, int y2) {
  Machine& machine = ThisMachine();
  if (x1 < 1 || y1 < 1 || x2 > ScreenColumns || y2 > ScreenRows || x1 > x2 || y1 > y2) return;
  machine.winLeft = x1;
  machine.winTop = y1;
  machine.winRight = x2;
  machine.winBottom = y2;
  machine.cursorColumn = x1;
  machine.cursorRow = y1;
}

void ClearWindow() {
  Machine& machine = ThisMachine();
  for (int row = machine.winTop; row <= machine.winBottom; ++row) {
    FillRow(row, machine.winLeft, machine.winRight);
  }
  machine.cursorColumn = machine.winLeft;
  machine.cursorRow = machine.winTop;
}

void MoveCursor(int column, int row) {
  Machine& machine = ThisMachine();
  const int x = machine.winLeft + column - 1;
  const int y = machine.winTop + row - 1;
  if (column < 1 || row < 1 || x > machine.winRight || y > machine.winBottom) return;
  machine.cursorColumn = x;
  machine.cursorRow = y;
}

int CursorColumn() {
  Machine& machine = ThisMachine();
  return machine.cursorColumn - machine.winLeft + 1;
}
int CursorRow() {
  Machine& machine = ThisMachine();
  return machine.cursorRow - machine.winTop + 1;
}

void SetTextColor(int color) {
  Machine& machine = ThisMachine();
  machine.attr = static_cast<uint8_t>((machine.attr & 0x70) | (color & 0x8F));
}
void SetBackground(int color) {
  Machine& machine = ThisMachine();
  machine.attr = static_cast<uint8_t>((machine.attr & 0x8F) | ((color & 0x07) << 4));
}
uint8_t TextAttr() {
  Machine& machine = ThisMachine();
  return machine.attr;
}

void WriteText(std::string_view utf8) {
  for (const char c : Utf8ToCp437(utf8)) PutGlyph(static_cast<uint8_t>(c));
}
void WriteCode(uint8_t code) { PutGlyph(code); }

void WriteGlyphs(std::string_view cp437) {
  Machine& machine = ThisMachine();
  int column = machine.cursorColumn;
  for (const char c : cp437) {
    if (column > machine.winRight) break;
    const int at = Offset(column++, machine.cursorRow);
    machine.video[at] = static_cast<uint8_t>(c);
    machine.video[at + 1] = machine.attr;
  }
  // The cursor never leaves the window: at a cut it stays on the last cell.
  machine.cursorColumn = column > machine.winRight ? machine.winRight : column;
}
void WriteNumber(long value) { WriteText(std::to_string(value)); }

void SetCursorShape(uint8_t startLine, uint8_t endLine) {
  Machine& machine = ThisMachine();
  machine.cursorStart = startLine;
  machine.cursorEnd = endLine;
}
void GetCursorShape(uint8_t& startLine, uint8_t& endLine) {
  Machine& machine = ThisMachine();
  startLine = machine.cursorStart;
  endLine = machine.cursorEnd;
}

uint8_t ReadKey() {
  Present();
  return H().ReadKeyByte();
}

bool KeyPressed() {
  Present();
  return H().KeyWaiting();
}

// Only a change is passed on: a screen's loop offers again every pass.
void OfferKeys(const std::bitset<256>& codes, KeyTyping typing) {
  Machine& machine = ThisMachine();
  if (codes == machine.offered && typing == machine.typing) return;
  machine.offered = codes;
  machine.typing = typing;
  H().OfferKeys(codes, typing);
}

// The clock reads in exact hundredths, not in the PC's 18.2 ticks a second
// (steps of 5 or 6 hundredths). With ticks the long waits would last 55 or
// 110 ms where they now last 60 or 90, as on the PC; but every stored
// journal was recorded against this clock, and its replay (each report a
// teacher sees, each session watched again) would then take another course
// from the first long wait on. A tick clock needs journals that say which
// clock they ran under; until then this one stays, for all of them.
TimeOfDay GetTimeOfDay() {
  Machine& machine = ThisMachine();
  const int64_t startMs = H().StartTimeOfDayMs();
  const int64_t sinceMidnightMs = startMs + H().ElapsedMs();
  machine.readingChangesAtMs = (sinceMidnightMs / 10 + 1) * 10 - startMs;
  const int64_t ms = sinceMidnightMs % host::MsPerDay;
  const int64_t hundredths = ms / 10;
  return TimeOfDay{static_cast<int>(hundredths / 360000), static_cast<int>(hundredths / 6000 % 60),
                   static_cast<int>(hundredths / 100 % 60), static_cast<int>(hundredths % 100)};
}

void Delay(int ms) {
  Present();
  if (ms > 0) H().DelayMs(ms);
}

// A loop that polled the clock can learn nothing new before its reading
// changes or a key comes, so the host may sleep that long.
void IdleWait() {
  Machine& machine = ThisMachine();
  Present();
  const int64_t untilMs = machine.readingChangesAtMs;
  machine.readingChangesAtMs = -1;
  if (untilMs >= 0) {
    H().IdleUntil(untilMs);
  } else {
    H().Idle();
  }
}

GoingOnByItself::GoingOnByItself() { H().GoesOnByItself(true); }
GoingOnByItself::~GoingOnByItself() { H().GoesOnByItself(false); }

void Sound(int frequencyHz) {
  Machine& machine = ThisMachine();
  if (frequencyHz < 0) frequencyHz = 0;
  if (frequencyHz == machine.speakerHz) return;
  machine.speakerHz = frequencyHz;
  H().Speaker(frequencyHz);
}

void NoSound() { Sound(0); }

int Random(int n) {
  Machine& machine = ThisMachine();
  machine.seed = machine.seed * 134775813u + 1u;
  if (n <= 0) return 0;
  return static_cast<int>((static_cast<uint64_t>(machine.seed) * static_cast<uint32_t>(n)) >> 32);
}

void Randomize() {
  const TimeOfDay t = GetTimeOfDay();
  // Seconds and hundredths go into the upper half, which weighs most in Random's result.
  // 1:02:03.45 gives 0x032D0102.
  SetRandomSeed(static_cast<uint32_t>(((t.second << 8) | t.hundredth) << 16 | ((t.hour << 8) | t.minute)));
}

void SetRandomSeed(uint32_t seed) {
  Machine& machine = ThisMachine();
  machine.seed = seed;
}

// Thrown rather than exiting the process, so destructors on the way out run, such as a
// LearningExerciseSpan's, and RunMachine can still silence the speaker and show the last screen.
void ExitProgram(int status) { throw host::ProgramExit{status, {}}; }

void RunTimeError(int errorNumber, std::string_view what) {
  std::string message = "Runtime error " + std::to_string(errorNumber);
  if (!what.empty()) message += ": " + std::string(what);
  throw host::ProgramExit{errorNumber, message};
}
