#include "platform/host/window/x11_guard.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>

namespace host {
namespace {

std::atomic<bool> lost{false};
Display* guarded = nullptr;  // the connection whose loss the host winds down from

// Any protocol error: SDL's requests only fail on a window that is gone.
int OnError(Display*, XErrorEvent*) {
  lost = true;
  return 0;
}

// SDL keeps a second connection for waking its event wait; when the server
// goes, that one may notice first, and Xlib then exits with 1 right after
// this handler, as its exit handler is not ours. End as the close button
// does instead.
int OnConnectionLost(Display* display) {
  lost = true;
  if (display != guarded) std::exit(0);
  return 0;
}

// Called instead of exit(): the display is dead from here on, its calls
// return at once, and the host winds down.
void OnConnectionLostExit(Display*, void*) { lost = true; }

template <typename F>
F Find(void* library, const char* name) {
  return reinterpret_cast<F>(dlsym(library, name));
}

}  // namespace

void GuardX11Display(SDL_Window* window) {
  // Both already loaded by then, and never closed, as SDL keeps them.
  void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (sdl == nullptr || xlib == nullptr) return;
  const auto wmInfo = Find<SDL_bool (*)(SDL_Window*, SDL_SysWMinfo*)>(sdl, "SDL_GetWindowWMInfo");
  SDL_SysWMinfo info{};
  SDL_VERSION(&info.version);
  if (wmInfo == nullptr || !wmInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  const auto setError = Find<XErrorHandler (*)(XErrorHandler)>(xlib, "XSetErrorHandler");
  const auto setIOError = Find<XIOErrorHandler (*)(XIOErrorHandler)>(xlib, "XSetIOErrorHandler");
  // libX11 1.7 and later; with an older one a lost server still exits.
  const auto setIOErrorExit =
      Find<void (*)(Display*, void (*)(Display*, void*), void*)>(xlib, "XSetIOErrorExitHandler");
  // SDL's own error handler only puts the desktop's video mode back before
  // calling Xlib's default, which exits; ours takes the place of both.
  if (setError != nullptr) setError(OnError);
  if (setIOError != nullptr && setIOErrorExit != nullptr) {
    guarded = info.info.x11.display;
    setIOError(OnConnectionLost);
    setIOErrorExit(info.info.x11.display, OnConnectionLostExit, nullptr);
  }
}

bool X11DisplayLost() { return lost; }

}  // namespace host
