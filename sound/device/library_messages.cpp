#include "sound/device/library_messages.h"

#include <SDL3/SDL_hints.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/log.h"

namespace kvl {

namespace {

// The libraries are opened at run time as SDL opens them, so the program links neither; each is kept
// open for the whole run, as SDL opens the same one and the handler set here lives in it.

// --- ALSA ---

// The library's handler type and its setter, as its header declares them.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* format, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

void AlsaToTheLog(const char* file, int line, const char* function, int err, const char* format, ...) {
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

void HookAlsa() {
  void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return;
  const auto set = reinterpret_cast<SetAlsaErrorHandler>(dlsym(library, "snd_lib_error_set_handler"));
  if (set != nullptr) set(AlsaToTheLog);
}

// --- PipeWire ---

// The client library writes its messages through one logger of its plugin interface, which pw_log_set
// replaces; its initialisation keeps a logger set before it. The records as the interface's headers
// lay them out (methods of version 1: the topic forms, which the library prefers).
enum PipeWireLevel : int { kPwNone, kPwError, kPwWarn, kPwInfo, kPwDebug, kPwTrace };

struct PipeWireInterface {
  const char* type;
  uint32_t version;
  const void* methods;
  void* data;
};

struct PipeWireLogger {
  PipeWireInterface iface;
  PipeWireLevel level;
};

struct PipeWireTopic {
  uint32_t version;
  const char* topic;
  PipeWireLevel level;
  bool hasCustomLevel;
};

struct PipeWireLogMethods {
  uint32_t version;
  void (*log)(void* object, PipeWireLevel level, const char* file, int line, const char* function, const char* format,
              ...);
  void (*logv)(void* object, PipeWireLevel level, const char* file, int line, const char* function, const char* format,
               va_list args);
  void (*logt)(void* object, PipeWireLevel level, const PipeWireTopic* topic, const char* file, int line,
               const char* function, const char* format, ...);
  void (*logtv)(void* object, PipeWireLevel level, const PipeWireTopic* topic, const char* file, int line,
                const char* function, const char* format, va_list args);
  void (*topicInit)(void* object, PipeWireTopic* topic);
};

using SetPipeWireLogger = void (*)(PipeWireLogger* logger);
using InitPipeWire = void (*)(int* argc, char*** argv);

void PipeWireLine(PipeWireLevel level, const PipeWireTopic* topic, const char* file, int line, const char* function,
                  const char* format, va_list args) {
  char text[1024];
  const int n = vsnprintf(text, sizeof text, format ? format : "", args);
  if (n < 0) text[0] = '\0';
  static constexpr const char* kLevels[] = {"", "error", "warning", "note", "debug", "trace"};
  const char* said = level >= kPwError && level <= kPwTrace ? kLevels[level] : "message";
  char message[1400];
  snprintf(message, sizeof message, "%s%s%s: %s (%s:%d %s)", topic && topic->topic ? topic->topic : "",
           topic && topic->topic ? " " : "", said, text, file ? file : "?", line, function ? function : "?");
  LogToFile("sound: the PipeWire library says: ", message);
}

void PwLogv(void*, PipeWireLevel level, const char* file, int line, const char* function, const char* format,
            va_list args) {
  PipeWireLine(level, nullptr, file, line, function, format, args);
}

void PwLog(void*, PipeWireLevel level, const char* file, int line, const char* function, const char* format, ...) {
  va_list args;
  va_start(args, format);
  PipeWireLine(level, nullptr, file, line, function, format, args);
  va_end(args);
}

void PwLogtv(void*, PipeWireLevel level, const PipeWireTopic* topic, const char* file, int line, const char* function,
             const char* format, va_list args) {
  PipeWireLine(level, topic, file, line, function, format, args);
}

void PwLogt(void*, PipeWireLevel level, const PipeWireTopic* topic, const char* file, int line, const char* function,
            const char* format, ...) {
  va_list args;
  va_start(args, format);
  PipeWireLine(level, topic, file, line, function, format, args);
  va_end(args);
}

// Topics follow the logger's level, which the library sets from its own settings.
void PwTopicInit(void*, PipeWireTopic*) {}

const PipeWireLogMethods kPipeWireMethods{1, PwLog, PwLogv, PwLogt, PwLogtv, PwTopicInit};
PipeWireLogger gPipeWireLogger{{"Spa:Pointer:Interface:Log", 0, &kPipeWireMethods, nullptr}, kPwWarn};

void HookPipeWire() {
  void* library = dlopen("libpipewire-0.3.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return;
  const auto set = reinterpret_cast<SetPipeWireLogger>(dlsym(library, "pw_log_set"));
  const auto init = reinterpret_cast<InitPipeWire>(dlsym(library, "pw_init"));
  if (set == nullptr || init == nullptr) return;
  set(&gPipeWireLogger);
  // The library's last deinitialisation puts its own logger back, and SDL initialises and deinitialises
  // it once for each of its PipeWire drivers: a reference of ours, never given back, keeps the logger.
  init(nullptr, nullptr);
}

bool DriverMayBe(const char* name) {
  const char* driver = SDL_GetHint(SDL_HINT_AUDIO_DRIVER);
  return driver == nullptr || driver[0] == '\0' || strstr(driver, name) != nullptr;
}

}  // namespace

void SendSoundLibraryMessagesToTheLog() {
  static std::once_flag alsa, pipeWire;
  if (DriverMayBe("alsa")) std::call_once(alsa, HookAlsa);
  if (DriverMayBe("pipewire")) std::call_once(pipeWire, HookPipeWire);
}

}  // namespace kvl
