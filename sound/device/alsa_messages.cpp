#include "sound/device/alsa_messages.h"

#include <SDL3/SDL_hints.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/log.h"

namespace kvl {

namespace {

// The library's handler type and its setter, as its header declares them; the library is opened at
// run time as SDL opens it, so the program does not link it.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* format, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

void ToTheLog(const char* file, int line, const char* function, int err, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(text, sizeof text, format ? format : "", args);
  va_end(args);
  if (n < 0) text[0] = '\0';
  char message[1280];
  snprintf(message, sizeof message, "%s (%s:%d %s%s%s)", text, file ? file : "?", line, function ? function : "?",
           err != 0 ? ": " : "", err != 0 ? strerror(err < 0 ? -err : err) : "");
  LogToFile("sound: the ALSA library says: ", message);
}

bool AlsaMayBeUsed() {
  const char* driver = SDL_GetHint(SDL_HINT_AUDIO_DRIVER);
  return driver == nullptr || driver[0] == '\0' || strstr(driver, "alsa") != nullptr;
}

}  // namespace

void SendAlsaMessagesToTheLog() {
  static std::once_flag once;
  if (!AlsaMayBeUsed()) return;
  std::call_once(once, [] {
    // Kept open for the whole run: SDL opens the same library, and the handler lives in it.
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return;
    const auto set = reinterpret_cast<SetAlsaErrorHandler>(dlsym(library, "snd_lib_error_set_handler"));
    if (set != nullptr) set(ToTheLog);
  });
}

}  // namespace kvl
