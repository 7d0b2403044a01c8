#include "platform/host/sdl/sdl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace host::sdl {
namespace {

// The run-time name of SDL 2 on every distribution (the unversioned .so is
// only there with the development package).
constexpr const char* LibraryName = "libSDL2-2.0.so.0";

Api api;
const Api* loaded = nullptr;
std::once_flag once;

const Api* Open() {
  // Never closed: SDL's threads (audio, events) may outlive any owner.
  void* library = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  Api table;
  bool complete = true;
#define WEEG_SDL_RESOLVE(name)                                                \
  table.name = reinterpret_cast<decltype(table.name)>(dlsym(library, #name)); \
  complete = complete && table.name != nullptr;
  WEEG_SDL_FUNCTIONS(WEEG_SDL_RESOLVE)
#undef WEEG_SDL_RESOLVE
  if (!complete) return nullptr;
  api = table;
  return &api;
}

}  // namespace

const Api* Load() {
  std::call_once(once, [] { loaded = Open(); });
  return loaded;
}

}  // namespace host::sdl
