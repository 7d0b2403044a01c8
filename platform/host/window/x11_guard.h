// Xlib ends the process with status 1 when the display goes away under SDL
// (the window destroyed by another client, the X server killed): its default
// handlers for protocol and connection errors exit. These note it instead,
// so the window host ends the program the way its close button does.
#pragma once

struct SDL_Window;

namespace host {

// For a window of SDL's x11 driver (which has loaded Xlib); for any other
// it does nothing.
void GuardX11Display(SDL_Window* window);

// An X error or a lost connection has been noted since.
bool X11DisplayLost();

}  // namespace host
