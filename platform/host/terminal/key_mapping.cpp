#include "platform/host/terminal/key_mapping.h"

#include <curses.h>

#include <array>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace host {
namespace {

struct KeyCodeScan {
  int keyCode;
  uint8_t scan;
};

// Curses key codes of the keys a PC keyboard delivers as 0 + scan code.
// The keypad's corner keys count as the navigation keys they carry; F11
// and F12 are left out, as the BIOS's plain key read never gave them.
const std::array<KeyCodeScan, 27> ExtendedKeys = {{
    {KEY_F(1), ScanF1},    {KEY_F(2), ScanF2},   {KEY_F(3), ScanF3},     {KEY_F(4), ScanF4},    {KEY_F(5), ScanF5},
    {KEY_F(6), ScanF6},    {KEY_F(7), ScanF7},   {KEY_F(8), ScanF8},     {KEY_F(9), ScanF9},    {KEY_F(10), ScanF10},
    {KEY_HOME, ScanHome},  {KEY_A1, ScanHome},   {KEY_FIND, ScanHome},   {KEY_UP, ScanUp},      {KEY_PPAGE, ScanPgUp},
    {KEY_A3, ScanPgUp},    {KEY_LEFT, ScanLeft}, {KEY_RIGHT, ScanRight}, {KEY_END, ScanEnd},    {KEY_C1, ScanEnd},
    {KEY_SELECT, ScanEnd}, {KEY_LL, ScanEnd},    {KEY_DOWN, ScanDown},   {KEY_NPAGE, ScanPgDn}, {KEY_C3, ScanPgDn},
    {KEY_IC, ScanIns},     {KEY_DC, ScanDel},
}};

constexpr auto One = KeyBytes::One;
constexpr auto Extended = KeyBytes::Extended;

}  // namespace

KeyBytes MapCursesKey(bool isKeyCode, int code) {
  if (isKeyCode) {
    for (const auto& k : ExtendedKeys) {
      if (k.keyCode == code) return Extended(k.scan);
    }
    if (code == KEY_BACKSPACE) return One(ByteBackspace);
    if (code == KEY_ENTER) return One(ByteEnter);
    return {};  // resize, mouse, shifted and other keys the PC had no code for
  }
  switch (code) {
    case '\n':
    case '\r':
      return One(ByteEnter);
    case 0x7F:
    case 0x08:
      return One(ByteBackspace);
    case 0:
      return Extended(ScanCtrlAt);  // as the PC keyboard gave it
    default:
      break;
  }
  if (code < 0x20) return One(static_cast<uint8_t>(code));
  const int cp437 = UnicodeToCp437(static_cast<char32_t>(code));
  if (cp437 <= 0) return One(UnknownKeyByte);
  return One(static_cast<uint8_t>(cp437));
}

const std::vector<ExtraSequence>& ExtraKeySequences() {
  static const std::vector<ExtraSequence> sequences = {
      // xterm and friends, normal and application cursor mode
      {"\x1b[A", KEY_UP},
      {"\x1b[B", KEY_DOWN},
      {"\x1b[C", KEY_RIGHT},
      {"\x1b[D", KEY_LEFT},
      {"\x1bOA", KEY_UP},
      {"\x1bOB", KEY_DOWN},
      {"\x1bOC", KEY_RIGHT},
      {"\x1bOD", KEY_LEFT},
      {"\x1b[H", KEY_HOME},
      {"\x1b[F", KEY_END},
      {"\x1bOH", KEY_HOME},
      {"\x1bOF", KEY_END},
      {"\x1bOP", KEY_F(1)},
      {"\x1bOQ", KEY_F(2)},
      {"\x1b[1P", KEY_F(1)},
      {"\x1b[1Q", KEY_F(2)},
      // vt220 style: tmux/screen, the Linux console, rxvt
      {"\x1b[1~", KEY_HOME},
      {"\x1b[2~", KEY_IC},
      {"\x1b[3~", KEY_DC},
      {"\x1b[4~", KEY_END},
      {"\x1b[5~", KEY_PPAGE},
      {"\x1b[6~", KEY_NPAGE},
      {"\x1b[7~", KEY_HOME},
      {"\x1b[8~", KEY_END},
      {"\x1b[11~", KEY_F(1)},
      {"\x1b[12~", KEY_F(2)},
      // the Linux console's function keys
      {"\x1b[[A", KEY_F(1)},
      {"\x1b[[B", KEY_F(2)},
  };
  return sequences;
}

void EscapeFilter::Feed(bool isKeyCode, int code, std::vector<uint8_t>& out) {
  const auto deliver = [&](bool keyCode, int c) {
    const KeyBytes k = MapCursesKey(keyCode, c);
    out.insert(out.end(), k.begin(), k.end());
  };
  switch (state_) {
    case State::Plain:
      if (!isKeyCode && code == 27) {
        state_ = State::Escape;
      } else {
        deliver(isKeyCode, code);
      }
      return;
    case State::Escape:
      if (isKeyCode) {  // Esc, then a key curses knew: two presses
        state_ = State::Plain;
        out.push_back(27);
        deliver(isKeyCode, code);
      } else if (code == 27) {
        out.push_back(27);  // Esc Esc: the first was a press of its own
      } else if (code == '[') {
        state_ = State::Csi;
      } else if (code == 'O') {
        state_ = State::Ss3;
      } else if (code == ']') {
        state_ = State::Osc;
      } else {
        // Alt + key: no PC code of ours, but a key press all the same, so
        // it beeps as any key the screen does not take.
        state_ = State::Plain;
        out.push_back(UnknownKeyByte);
      }
      return;
    case State::Csi:
      // parameters 0x30-0x3F and intermediates 0x20-0x2F, then a final byte
      if (isKeyCode) {
        state_ = State::Plain;
        deliver(isKeyCode, code);
      } else if (code < 0x20 || code >= 0x40) {
        state_ = State::Plain;
      }
      return;
    case State::Ss3:
      state_ = State::Plain;
      return;
    case State::Osc:
      if (!isKeyCode && code == 7) state_ = State::Plain;
      if (!isKeyCode && code == 27) state_ = State::OscEscape;
      return;
    case State::OscEscape:
      state_ = State::Plain;
      return;
  }
}

void EscapeFilter::Flush(std::vector<uint8_t>& out) {
  if (state_ == State::Escape) out.push_back(27);
  state_ = State::Plain;
}

}  // namespace host
