#include "platform/library_messages.h"

#include <SDL3/SDL_hints.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/log.h"

namespace kvl {

namespace {

// The client library's handler type and its setter, as its header declares them; the library is
// opened at run time as SDL opens it, so the program does not link it.
using WaylandLogHandler = void (*)(const char* format, va_list args);
using SetWaylandLogHandler = void (*)(WaylandLogHandler handler);

void WaylandToTheLog(const char* format, va_list args) {
  char text[1024];
  const int n = vsnprintf(text, sizeof text, format ? format : "", args);
  if (n < 0) text[0] = '\0';
  size_t length = strlen(text);
  while (length > 0 && text[length - 1] == '\n') text[--length] = '\0';
  LogToFile("platform: the Wayland library says: ", text);
}

bool WaylandMayBeUsed() {
  const char* driver = SDL_GetHint(SDL_HINT_VIDEO_DRIVER);
  return driver == nullptr || driver[0] == '\0' || strstr(driver, "wayland") != nullptr;
}

}  // namespace

void SendWindowLibraryMessagesToTheLog() {
  static std::once_flag once;
  if (!WaylandMayBeUsed()) return;
  std::call_once(once, [] {
    // Kept open for the whole run: SDL opens the same library, and the handler lives in it.
    void* library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return;
    const auto set = reinterpret_cast<SetWaylandLogHandler>(dlsym(library, "wl_log_set_handler_client"));
    if (set != nullptr) set(WaylandToTheLog);
  });
}

}  // namespace kvl
