// From SDL's keyboard events to the bytes the machine's keyboard queue
// holds, the same bytes the terminal host gives: characters as code page
// 437, extended keys as 0 followed by the PC scan code.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/host/sdl/sdl_library.h"
#include "platform/host/key_bytes.h"

namespace host {

// A key press that types no text of its own: Enter, Esc, Tab, Backspace,
// control keys, function and navigation keys, the keypad without Num Lock.
// Keys that type text come through TextKeys instead (count 0 here).
KeyBytes MapSdlKey(SDL_Keycode key, uint16_t modifiers);

// The characters of a text-input event (UTF-8, after the keyboard layout,
// AltGr and dead keys) as code page 437; those it lacks are dropped.
void MapSdlText(const char* utf8, std::vector<uint8_t>& out);

// Alt+Enter and F11 switch between window and full screen.
bool IsFullScreenToggle(SDL_Keycode key, uint16_t modifiers);

}  // namespace host
