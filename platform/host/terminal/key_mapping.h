// From keys (curses' KEY_* codes, as terminfo names them) and typed code
// points to the bytes the machine's keyboard queue holds: characters as
// code page 437, extended keys as 0 followed by the PC scan code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct KeyBytes {
  uint8_t bytes[2] = {0, 0};
  int count = 0;  // 0: the key is dropped
};

// The byte a typed character arrives as when code page 437 has no glyph
// for it (or the terminal's bytes make no character): a key press that no
// screen allows, so it only beeps. Names end at 173, the menus and fields
// take less.
constexpr uint8_t UnknownKeyByte = 0xFF;

// isKeyCode: code is a curses KEY_* constant; otherwise it is a typed
// character's code point.
KeyBytes MapCursesKey(bool isKeyCode, int code);

// Sequences of other common terminals known on top of the terminal's own
// terminfo entry, so a wrong TERM still gets its keys.
struct ExtraSequence {
  const char* sequence;
  int keyCode;
};
const std::vector<ExtraSequence>& ExtraKeySequences();

// Drops escape sequences no key of ours matched: a lone Esc comes from the
// decoder only after the Esc delay; an Esc followed at once by more input
// starts a sequence of a key nobody asked for, and all of it goes.
class EscapeFilter {
 public:
  // Feeds one key or character; appends the bytes to deliver.
  void Feed(bool isKeyCode, int code, std::vector<uint8_t>& out);
  // No more input came in time: a held Esc was a real Esc press.
  void Flush(std::vector<uint8_t>& out);
  bool Holding() const { return state_ != State::Plain; }
  // Inside a sequence (past its Esc), waiting for its end.
  bool HoldingSequence() const { return Holding() && state_ != State::Escape; }

 private:
  enum class State { Plain, Escape, Csi, Ss3, Osc, OscEscape };
  State state_ = State::Plain;
};

}  // namespace host
