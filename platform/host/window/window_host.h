// The window host: the VGA picture in an SDL2 window of its own.
#pragma once
#include "platform/host/options.h"
#include "platform/host/window/window_layout.h"

namespace host {

// Opens the window (loading SDL2), runs the program in it and returns its
// exit status; 1 with a one-line message when no window can be opened.
int RunInWindow(const ProgramInfo& info, const HostRunner& run = {}, WindowLook look = WindowLook::Vga);

}  // namespace host
