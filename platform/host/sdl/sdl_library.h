// SDL2, loaded when first needed rather than linked: a terminal run that
// never sounds a tone or opens a window maps none of SDL's display, sound
// or desktop-bus libraries. Types and declarations come from SDL's own
// headers; every call goes through the table.
#pragma once
#define SDL_MAIN_HANDLED
#include <SDL.h>

namespace host::sdl {

// The functions the hosts use, each loaded by its SDL name (kept by hand:
// clang-format does not settle on a form for this list).
// clang-format off
#define WEEG_SDL_FUNCTIONS(X) \
  X(SDL_InitSubSystem) \
  X(SDL_QuitSubSystem) \
  X(SDL_WasInit) \
  X(SDL_Quit) \
  X(SDL_GetError) \
  X(SDL_SetHint) \
  X(SDL_LogSetOutputFunction) \
  X(SDL_OpenAudioDevice) \
  X(SDL_CloseAudioDevice) \
  X(SDL_PauseAudioDevice) \
  X(SDL_CreateWindow) \
  X(SDL_DestroyWindow) \
  X(SDL_GetWindowSurface) \
  X(SDL_UpdateWindowSurfaceRects) \
  X(SDL_GetWindowSize) \
  X(SDL_GetWindowFlags) \
  X(SDL_SetWindowFullscreen) \
  X(SDL_SetWindowMinimumSize) \
  X(SDL_GetDisplayUsableBounds) \
  X(SDL_FillRect) \
  X(SDL_WaitEventTimeout) \
  X(SDL_PollEvent) \
  X(SDL_StartTextInput) \
  X(SDL_StopTextInput) \
  X(SDL_GetModState) \
  X(SDL_GetCurrentVideoDriver)
// clang-format on

struct Api {
// NOLINTNEXTLINE(bugprone-macro-parentheses): a name to declare, not a value
#define WEEG_SDL_MEMBER(name) decltype(&::name) name = nullptr;
  WEEG_SDL_FUNCTIONS(WEEG_SDL_MEMBER)
#undef WEEG_SDL_MEMBER
};

// The loaded library, or null when libSDL2 is not installed or lacks one
// of the functions. Loads once; later calls return the same answer.
const Api* Load();

}  // namespace host::sdl
