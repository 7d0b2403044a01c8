// The DOS-like machine the program is written against: an 80 x 25 colour
// text screen with its memory, a text console over it, the keyboard, the
// clock, the speaker and a random generator.
#pragma once
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {
class Host;
}

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
constexpr int VideoBytes = ScreenColumns * ScreenRows * 2;

// Runs the program on the given host with a freshly reset machine and
// returns its exit status; a run-time error's report lands in *message, to
// be shown once the host has given the screen back.
int RunMachine(host::Host& host, int (*program)(), std::string* message = nullptr);

// --- Video memory: character byte at an even offset, attribute after it.
uint8_t* VideoMemory();
uint8_t ScreenChar(int column, int row);  // absolute, 1-based
void PutScreenChar(int column, int row, uint8_t code);
void PutScreenAttr(int column, int row, uint8_t attr);

// --- Text console. Positions are relative to the window, 1-based.
void SetWindow(int x1, int y1, int x2, int y2);  // absolute; bad bounds ignored
void ClearWindow();                              // blanks in the current colours, cursor home
void MoveCursor(int column, int row);            // outside the window: ignored
int CursorColumn();
int CursorRow();
void SetTextColor(int color);   // 0..15, +128 blinks
void SetBackground(int color);  // 0..7
uint8_t TextAttr();
// Writes a UTF-8 text as code page 437 at the cursor: wraps at the window's
// right edge, scrolls at its bottom; 7 rings the bell, 8, 10 and 13 move.
void WriteText(std::string_view utf8);
void WriteCode(uint8_t code);  // one code page 437 byte
// Writes code page 437 bytes at the cursor as their glyphs, none acting as
// a control, and stops at the window's right edge: no wrap, no scroll (a
// cut text leaves the cursor on the window's last column).
void WriteGlyphs(std::string_view cp437);
void WriteNumber(long value);

// --- Cursor shape: scan lines; a start line with bit 5 set hides it.
void SetCursorShape(uint8_t startLine, uint8_t endLine);
void GetCursorShape(uint8_t& startLine, uint8_t& endLine);

// --- Keyboard.
uint8_t ReadKey();  // waits; an extended key is 0, then its scan code
bool KeyPressed();
// What the coming key waits take, for a host that shows keys to touch (the
// others ignore it): the codes as a filtered key read returns them, extended
// keys as their scan codes, and whether a name or a number is typed there.
// An offer holds until the next one.
enum class KeyTyping : uint8_t { Choice, Number, Name };
void OfferKeys(const std::bitset<256>& codes, KeyTyping typing = KeyTyping::Choice);

// While it lives the program goes on by itself, keys or none (the falling
// game): a recording then says every second that time passed.
class GoingOnByItself {
 public:
  GoingOnByItself();
  ~GoingOnByItself();
  GoingOnByItself(const GoingOnByItself&) = delete;
  GoingOnByItself& operator=(const GoingOnByItself&) = delete;
};

// --- Clock.
struct TimeOfDay {
  int hour, minute, second, hundredth;
};
TimeOfDay GetTimeOfDay();
void Delay(int ms);
// Called by loops that poll the clock or the keyboard and found nothing new.
void IdleWait();

// --- Speaker.
void Sound(int frequencyHz);
void NoSound();

// --- Random numbers.
int Random(int n);  // 0 .. n-1 (0 when n <= 0)
void Randomize();   // seeds from the clock
void SetRandomSeed(uint32_t seed);

// --- Ending.
[[noreturn]] void ExitProgram(int status);
// The run-time error report: message with the error number, which is also
// the exit status.
[[noreturn]] void RunTimeError(int errorNumber, std::string_view what);
