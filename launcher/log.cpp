/*
 * Formats messages and writes them as lines to the log file whose descriptor gLogFileFd holds.
 * LogToFile and LogFileF write to the file alone, while the other logging calls also print the
 * text on stderr. Everything bound for the file goes through FileLine, which escapes control bytes
 * where there are any and hands the line to WriteScrubbed. While gLogFileFd is negative the file
 * part is skipped and the stderr part still happens.
 */
#include "launcher/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace kvl {

std::atomic<int> gLogFileFd{-1};

namespace {

constexpr size_t kLineBuffer = 2048;  // a whole line handed to the scrubber at once

// The caller starts and ends `args`. A formatting failure leaves an empty text, so callers can use
// the buffer without checking a result.
void FormatInto(char* buffer, size_t size, const char* format, va_list args) {
  int n = vsnprintf(buffer, size, format, args);
  if (n < 0) buffer[0] = '\0';  // vsnprintf already cuts long texts at size - 1
}

// Control bytes other than tabs and the newlines that end a text would let outside text start a
// line of its own (a forged run header, say); they are written escaped.
bool Escaped(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

// For "ab\n\n" with length 4 the answer is 2; newlines inside the text still count and get
// escaped.
size_t WithoutTrailingNewlines(const char* text, size_t len) {
  while (len > 0 && text[len - 1] == '\n') --len;
  return len;
}

bool NeedsEscaping(const char* text, size_t len) {
  for (size_t i = 0; i < len; ++i)
    if (Escaped(text[i])) return true;
  return false;
}

void WriteEscapedLine(int fd, const char* prefix, size_t prefixLen, const char* text, size_t textLen) {
  char out[kLineBuffer * 2];
  size_t used = 0;
  const size_t kept = WithoutTrailingNewlines(text, textLen);
  const auto put = [&](const char* bytes, size_t len, bool escape) {
    for (size_t i = 0; i < len; ++i) {
      // The longest escape, such as \x1B, takes four bytes and snprintf adds a null after it, so
      // five bytes must be free before each character; otherwise the piece so far is written out
      // first.
      if (sizeof out - used < 5) {
        WriteScrubbed(fd, out, used);
        used = 0;
      }
      const unsigned char c = bytes[i];
      if (!escape || !Escaped(c)) {
        out[used++] = static_cast<char>(c);
      } else if (c == '\n' || c == '\r') {
        out[used++] = '\\';
        out[used++] = c == '\n' ? 'n' : 'r';
      } else {
        used += static_cast<size_t>(snprintf(out + used, 5, "\\x%02X", c));
      }
    }
  };
  put(prefix, prefixLen, true);
  put(text, kept, true);
  // Trailing newlines stay real line ends, so a text that ends in one is followed by an empty line
  // once the closing newline is added.
  put(text + kept, textLen - kept, false);
  put("\n", 1, false);
  WriteScrubbed(fd, out, used);
}

// One line to the file: in one piece when it fits the line buffer, so lines of several writers
// do not mix.
void FileLine(int fd, const char* prefix, size_t prefixLen, const char* text, size_t textLen) {
  if (NeedsEscaping(prefix, prefixLen) || NeedsEscaping(text, WithoutTrailingNewlines(text, textLen))) {
    WriteEscapedLine(fd, prefix, prefixLen, text, textLen);
    return;
  }
  // One byte is kept for the newline: 2047 bytes of prefix and text together still go out in a
  // single call.
  if (prefixLen + textLen <= kLineBuffer - 1) {
    char line[kLineBuffer];
    memcpy(line, prefix, prefixLen);
    memcpy(line + prefixLen, text, textLen);
    line[prefixLen + textLen] = '\n';
    WriteScrubbed(fd, line, prefixLen + textLen + 1);
    return;
  }
  WriteScrubbed(fd, prefix, prefixLen);
  WriteScrubbed(fd, text, textLen);
  WriteScrubbed(fd, "\n", 1);
}

}  // namespace

void LogToFile(const char* prefix, const char* text) {
  const int fd = gLogFileFd.load();
  if (fd < 0) return;
  if (!prefix) prefix = "";
  if (!text) text = "";
  FileLine(fd, prefix, strlen(prefix), text, strlen(text));
}

void LogLine(const char* prefix, const char* text) {
  LogToFile(prefix, text);
  fprintf(stderr, "%s%s\n", prefix ? prefix : "", text ? text : "");
}

void Log(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  FormatInto(text, sizeof text, format, args);
  va_end(args);
  LogLine("platform: ", text);
}

void LogRawF(const char* format, ...) {
  char text[kLineBuffer];
  va_list args;
  va_start(args, format);
  FormatInto(text, kLineBuffer, format, args);
  va_end(args);
  size_t len = strlen(text);
  // One newline is taken off because both outputs add their own.
  if (len > 0 && text[len - 1] == '\n') text[--len] = '\0';
  const int fd = gLogFileFd.load();
  if (fd >= 0) FileLine(fd, "", 0, text, len);
  fprintf(stderr, "%s\n", text);
}

void LogFileF(const char* format, ...) {
  if (gLogFileFd.load() < 0) return;
  char text[kLineBuffer];
  va_list args;
  va_start(args, format);
  FormatInto(text, kLineBuffer, format, args);
  va_end(args);
  // The descriptor is read again because the log may have been closed or replaced while the text
  // was being formatted.
  const int fd = gLogFileFd.load();
  if (fd < 0) return;
  FileLine(fd, "", 0, text, strlen(text));
}

}  // namespace kvl

namespace KellsUtilities {

namespace {
// Shared by all log managers and all threads, without a lock.
const char* gContextModule = "";
// The pointers are kept, not copies, so strings given to SetContext must stay alive for as long as
// later Log calls may print them.
const char* gContextFile = "";
int32_t gContextLine = 0;
}  // namespace

ULogManager* gLogger = nullptr;

void UDebug(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  kvl::FormatInto(text, sizeof text, format, args);
  va_end(args);
  kvl::LogLine("debug: ", text);
}

ULogManager::ULogManager() = default;

void ULogManager::SetContext(const char* module, const char* file, int32_t line, uint32_t /*level*/) {
  gContextModule = module ? module : "";
  gContextFile = file ? file : "";
  gContextLine = line;
}

void ULogManager::Log(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  kvl::FormatInto(text, sizeof text, format, args);
  va_end(args);
  char prefix[160];
  snprintf(prefix, sizeof prefix, "[%s %s:%d] ", gContextModule, gContextFile, gContextLine);
  kvl::LogLine(prefix, text);
}

}  // namespace KellsUtilities

void DebugStr(const unsigned char* message) {
  std::string text;
  // The first byte is the length and the text follows it: the bytes 3, 'a', 'b', 'c' give "abc". A
  // null byte ends the text sooner, and a null message logs an empty text.
  if (message) {
    const size_t len = message[0];
    const char* bytes = reinterpret_cast<const char*>(message + 1);
    text.assign(bytes, strnlen(bytes, len));
  }
  kvl::LogLine("DebugStr: ", text.c_str());
}
