#include "platform/host/window/window_keys.h"

#include <array>
#include <string_view>

#include "platform/cp437.h"

namespace host {
namespace {

struct KeyScan {
  SDL_Keycode key;
  uint8_t scan;
};

// F11 and F12 are left out, as the BIOS's plain key read never gave them.
constexpr std::array<KeyScan, 20> ExtendedKeys = {{
    {SDLK_F1, 59},     {SDLK_F2, 60},    {SDLK_F3, 61},   {SDLK_F4, 62},       {SDLK_F5, 63},
    {SDLK_F6, 64},     {SDLK_F7, 65},    {SDLK_F8, 66},   {SDLK_F9, 67},       {SDLK_F10, 68},
    {SDLK_HOME, 71},   {SDLK_UP, 72},    {SDLK_PAGEUP, 73}, {SDLK_LEFT, 75},   {SDLK_RIGHT, 77},
    {SDLK_END, 79},    {SDLK_DOWN, 80},  {SDLK_PAGEDOWN, 81}, {SDLK_INSERT, 82}, {SDLK_DELETE, 83},
}};

// The keypad with Num Lock off: the navigation keys printed on it.
constexpr std::array<KeyScan, 10> KeypadKeys = {{
    {SDLK_KP_7, 71}, {SDLK_KP_8, 72}, {SDLK_KP_9, 73}, {SDLK_KP_4, 75}, {SDLK_KP_6, 77},
    {SDLK_KP_1, 79}, {SDLK_KP_2, 80}, {SDLK_KP_3, 81}, {SDLK_KP_0, 82}, {SDLK_KP_PERIOD, 83},
}};

KeyBytes One(uint8_t b) {
  KeyBytes k;
  k.bytes[0] = b;
  k.count = 1;
  return k;
}

KeyBytes Extended(uint8_t scan) {
  KeyBytes k;
  k.bytes[1] = scan;
  k.count = 2;
  return k;
}

}  // namespace

KeyBytes MapSdlKey(SDL_Keycode key, uint16_t modifiers) {
  for (const KeyScan& k : ExtendedKeys) {
    if (k.key == key) return Extended(k.scan);
  }
  if ((modifiers & KMOD_NUM) == 0) {
    for (const KeyScan& k : KeypadKeys) {
      if (k.key == key) return Extended(k.scan);
    }
  }
  switch (key) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      return One(13);
    case SDLK_ESCAPE:
      return One(27);
    case SDLK_TAB:
      return One(9);
    case SDLK_BACKSPACE:
      return One(8);
    default:
      break;
  }
  // Ctrl with a letter is its control code, as the terminal gives it; AltGr
  // (Ctrl+Alt on some systems) types text instead.
  const bool ctrl = (modifiers & KMOD_CTRL) != 0 && (modifiers & (KMOD_ALT | KMOD_MODE)) == 0;
  if (ctrl && key >= SDLK_a && key <= SDLK_z) return One(static_cast<uint8_t>(key - SDLK_a + 1));
  if (ctrl && key == SDLK_2) return Extended(3);  // Ctrl-@, as the PC keyboard gave it
  return {};
}

void MapSdlText(const char* utf8, std::vector<uint8_t>& out) {
  const std::string_view text(utf8);
  for (size_t pos = 0; pos < text.size();) {
    const char32_t c = NextUtf8(text, pos);
    if (c < 0x20 || c == 0x7F) continue;  // keys, not text: MapSdlKey has them
    const int code = UnicodeToCp437(c);
    if (code > 0) out.push_back(static_cast<uint8_t>(code));
  }
}

bool IsFullScreenToggle(SDL_Keycode key, uint16_t modifiers) {
  if (key == SDLK_F11) return true;
  const bool alt = (modifiers & KMOD_ALT) != 0 && (modifiers & KMOD_CTRL) == 0;
  return alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER);
}

}  // namespace host
