#include "platform/host/window/window_keys.h"

#include <array>
#include <string_view>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace host {
namespace {

struct KeyScan {
  SDL_Keycode key;
  uint8_t scan;
};

// F11 and F12 are left out, as the BIOS's plain key read never gave them.
constexpr std::array<KeyScan, 20> ExtendedKeys = {{
    {SDLK_F1, ScanF1},       {SDLK_F2, ScanF2},         {SDLK_F3, ScanF3},       {SDLK_F4, ScanF4},
    {SDLK_F5, ScanF5},       {SDLK_F6, ScanF6},         {SDLK_F7, ScanF7},       {SDLK_F8, ScanF8},
    {SDLK_F9, ScanF9},       {SDLK_F10, ScanF10},       {SDLK_HOME, ScanHome},   {SDLK_UP, ScanUp},
    {SDLK_PAGEUP, ScanPgUp}, {SDLK_LEFT, ScanLeft},     {SDLK_RIGHT, ScanRight}, {SDLK_END, ScanEnd},
    {SDLK_DOWN, ScanDown},   {SDLK_PAGEDOWN, ScanPgDn}, {SDLK_INSERT, ScanIns},  {SDLK_DELETE, ScanDel},
}};

// The keypad with Num Lock off: the navigation keys printed on it.
constexpr std::array<KeyScan, 10> KeypadKeys = {{
    {SDLK_KP_7, ScanHome},
    {SDLK_KP_8, ScanUp},
    {SDLK_KP_9, ScanPgUp},
    {SDLK_KP_4, ScanLeft},
    {SDLK_KP_6, ScanRight},
    {SDLK_KP_1, ScanEnd},
    {SDLK_KP_2, ScanDown},
    {SDLK_KP_3, ScanPgDn},
    {SDLK_KP_0, ScanIns},
    {SDLK_KP_PERIOD, ScanDel},
}};

constexpr auto One = KeyBytes::One;
constexpr auto Extended = KeyBytes::Extended;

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
      return One(ByteEnter);
    case SDLK_ESCAPE:
      return One(ByteEsc);
    case SDLK_TAB:
      return One(ByteTab);
    case SDLK_BACKSPACE:
      return One(ByteBackspace);
    default:
      break;
  }
  // Ctrl with a letter is its control code, as the terminal gives it; AltGr
  // (Ctrl+Alt on some systems) types text instead.
  const bool ctrl = (modifiers & KMOD_CTRL) != 0 && (modifiers & (KMOD_ALT | KMOD_MODE)) == 0;
  if (ctrl && key >= SDLK_a && key <= SDLK_z) return One(static_cast<uint8_t>(key - SDLK_a + 1));
  if (ctrl && key == SDLK_2) return Extended(ScanCtrlAt);  // as the PC keyboard gave it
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
