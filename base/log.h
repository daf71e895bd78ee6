// The one log of the launcher and the game: every line goes through these entry points.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace kvl {

// Descriptor of the open log file, -1 when none. Only the log-file opener changes it (by exchange).
extern std::atomic<int> gLogFileFd;

// "platform: " lines of the host layers, to the file; echoed to standard error when no file is open
// or when their area is one the player acts on (log.cpp names them).
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A finished line with a prefix, to the file, and to standard error as kvl::Log's lines and the game
// code's diagnostics go there (the latter only while no file is open).
void LogLine(const char* prefix, const char* text);
// A finished line with a prefix, to the file only.
void LogToFile(const char* prefix, const char* text);
// Unprefixed formatted line (one trailing newline dropped), to the file and standard error.
void LogRawF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formatted line for the file only; nothing at all when no file is open.
void LogFileF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes bytes to a descriptor with personal data replaced (log_scrub).
void WriteScrubbed(int fd, const char* data, size_t size);

}  // namespace kvl

namespace KellsUtilities {

// "debug: " lines of the game code, to the file; to standard error only while no file is open.
void UDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The utility library's log manager: its context is process-wide, so every object behaves the same.
class ULogManager {
 public:
  ULogManager();
  void SetContext(const char* module, const char* file, int32_t line, uint32_t level);
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

extern ULogManager* gLogger;

}  // namespace KellsUtilities

// The Toolbox debugger call: only logs its length-prefixed message.
void DebugStr(const unsigned char* message);
