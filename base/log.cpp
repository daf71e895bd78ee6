// The log's entry points: the file and standard error, every byte scrubbed.
#include "base/log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/log_keeper.h"
#include "base/scrub.h"

namespace kvl {

std::atomic<int> gLogFileFd{-1};

namespace {

constexpr size_t kLineBuffer = 2048;  // a whole line handed to the scrubber at once
constexpr size_t kMostBreaks = 16;    // line breaks of the program's own in one message
constexpr size_t kOutBuffer = 8192;   // scrubbed and escaped bytes gathered for one write

// Where the program's own line breaks stand in a text: the newlines its format holds, as offsets.
// A newline that came with an argument is not one of them and is written escaped.
struct Breaks {
  size_t at[kMostBreaks];
  size_t count = 0;
  bool Has(size_t offset) const {
    for (size_t i = 0; i < count; ++i)
      if (at[i] == offset) return true;
    return false;
  }
};

void FormatInto(char* buffer, size_t size, const char* format, va_list args) {
  int n = vsnprintf(buffer, size, format, args);
  if (n < 0) buffer[0] = '\0';  // vsnprintf already cuts long texts at size - 1
}

// Formats like FormatInto and finds the format's own newlines: the text is formatted a second time
// with those newlines made blanks, and a newline that turns into a blank is the format's.
void FormatWithBreaks(char* buffer, size_t size, const char* format, va_list args, Breaks& breaks) {
  va_list again;
  va_copy(again, args);
  FormatInto(buffer, size, format, args);
  breaks.count = 0;
  char plainFormat[1024];
  const size_t formatLen = strlen(format);
  if (strchr(format, '\n') != nullptr && formatLen < sizeof plainFormat) {
    for (size_t i = 0; i <= formatLen; ++i) plainFormat[i] = format[i] == '\n' ? ' ' : format[i];
    char plain[kLineBuffer];
    const size_t plainSize = size < sizeof plain ? size : sizeof plain;
    FormatInto(plain, plainSize, plainFormat, again);
    const size_t len = strlen(buffer);
    for (size_t i = 0; i < len && i < plainSize && breaks.count < kMostBreaks; ++i)
      if (buffer[i] == '\n' && plain[i] != '\n') breaks.at[breaks.count++] = i;
  }
  va_end(again);
}

// Control bytes other than tabs would let outside text start a line of its own (a forged run
// header, say); they are written escaped.
bool Escaped(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

size_t WithoutTrailingNewlines(const char* text, size_t len) {
  while (len > 0 && text[len - 1] == '\n') --len;
  return len;
}

// Gathers the bytes of one message and writes them in as few writes as the buffer allows.
class Out {
 public:
  explicit Out(int fd) : fd_(fd) {}
  ~Out() { Flush(); }
  void Put(char c) {
    if (used_ == sizeof bytes_) Flush();
    bytes_[used_++] = c;
  }
  void PutEscaped(unsigned char c) {
    if (!Escaped(c)) return Put(static_cast<char>(c));
    char escape[8];
    const int n = c == '\n' ? snprintf(escape, sizeof escape, "\\n")
                  : c == '\r' ? snprintf(escape, sizeof escape, "\\r")
                               : snprintf(escape, sizeof escape, "\\x%02X", c);
    for (int i = 0; i < n; ++i) Put(escape[i]);
  }
  // Scrubbed with the control bytes still in place, so that they bound paths and names as any
  // other separator does; only then escaped.
  void PutScrubbed(const char* text, size_t len) {
    const ScrubIdentity* identity = gScrubIdentity.load();
    char piece[4096];
    for (size_t at = 0; at < len;) {
      size_t written = 0;
      at = ScrubChunk(identity, text, len, at, piece, sizeof piece, &written);
      for (size_t i = 0; i < written; ++i) PutEscaped(static_cast<unsigned char>(piece[i]));
    }
  }
  void Flush() {
    size_t done = 0;
    while (done < used_) {
      const ssize_t n = write(fd_, bytes_ + done, used_ - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the log has nowhere to report its own trouble
      done += static_cast<size_t>(n);
    }
    written_ += done;
    used_ = 0;
  }
  size_t Written() {
    Flush();
    return written_;
  }

 private:
  int fd_;
  char bytes_[kOutBuffer];
  size_t used_ = 0;
  size_t written_ = 0;
};

// The text from `from` to `to`, split at the breaks (offsets counted from `base`).
void PutLines(Out& out, const char* text, size_t from, size_t to, size_t base, const Breaks* breaks) {
  size_t start = from;
  for (size_t i = from; i < to; ++i) {
    if (text[i] != '\n' || !breaks || !breaks->Has(i - base)) continue;
    out.PutScrubbed(text + start, i - start);
    out.Put('\n');
    start = i + 1;
  }
  out.PutScrubbed(text + start, to - start);
}

// One message to the file, scrubbed, its outside control bytes escaped, its own line breaks and
// trailing newlines kept. In one write when it fits, so lines of several writers do not mix. The
// bytes written.
size_t FileLine(int fd, const char* prefix, size_t prefixLen, const char* text, size_t textLen,
                const Breaks* breaks = nullptr) {
  const size_t kept = WithoutTrailingNewlines(text, textLen);
  Out out(fd);
  if (prefixLen + textLen <= kLineBuffer - 1) {
    char line[kLineBuffer];
    memcpy(line, prefix, prefixLen);
    memcpy(line + prefixLen, text, textLen);
    PutLines(out, line, 0, prefixLen + kept, prefixLen, breaks);
  } else {
    out.PutScrubbed(prefix, prefixLen);
    PutLines(out, text, 0, kept, 0, breaks);
  }
  for (size_t i = kept; i < textLen; ++i) out.Put('\n');
  out.Put('\n');
  return out.Written();
}

std::atomic<LogKeeper*> gKeeper{nullptr};

// One lock for the file's messages and one for standard error's: each guards its repeat count, and
// the file's also its keeper's cuts.
std::mutex& FileLock() {
  static std::mutex lock;
  return lock;
}
std::mutex& ErrLock() {
  static std::mutex lock;
  return lock;
}

// The last message of one destination and its copies in a row.
struct Repeats {
  std::string last;
  bool any = false;
  int written = 0;       // copies written after the first
  uint64_t counted = 0;  // copies only counted
  // The file the copies went to and its size after our last write: a line is a repeat only when
  // nothing else was written to that file since.
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
};
Repeats gFileRepeats;
Repeats gErrRepeats;

std::string RepeatLine(uint64_t count) {
  return "(the line above was repeated " + std::to_string(count) + (count == 1 ? " more time)" : " more times)");
}

// Whether the message is a copy to count rather than write; `report` gets a count line to write
// first, or stays empty.
bool Counted(Repeats& r, std::string_view message, std::string& report) {
  report.clear();
  if (r.any && message == r.last) {
    if (r.written + 1 < kRepeatsWritten) {
      ++r.written;
      return false;
    }
    if (++r.counted >= kRepeatReport) {
      report = RepeatLine(r.counted);
      r.counted = 0;
    }
    return true;
  }
  if (r.counted != 0) report = RepeatLine(r.counted);
  r.last.assign(message);
  r.any = true;
  r.written = 0;
  r.counted = 0;
  return false;
}

std::string KeyOf(const char* prefix, size_t prefixLen, const char* text, size_t textLen) {
  std::string key;
  key.reserve(prefixLen + 1 + textLen);
  key.append(prefix, prefixLen).append(1, '\0').append(text, textLen);
  return key;
}

// Whether `fd` still leads where the last copies went, with nothing written there since: another file
// behind the log (a new run's, one cut and put in its place, a test's capture of standard error) or
// another writer's lines since our last, and the last line is no longer the one above, so counting
// starts again. Only a regular file's size tells of other writers.
void SameDestination(Repeats& r, int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return;
  const off_t size = S_ISREG(st.st_mode) ? st.st_size : 0;
  if (st.st_dev != r.device || st.st_ino != r.inode || size != r.size) {
    r = Repeats{};
    r.device = st.st_dev;
    r.inode = st.st_ino;
    r.size = size;
  }
}

// Where our last write left `fd`'s destination.
void Wrote(Repeats& r, int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return;
  r.device = st.st_dev;
  r.inode = st.st_ino;
  r.size = S_ISREG(st.st_mode) ? st.st_size : 0;
}

// One message to the file, counted when it repeats the last one, around the keeper's calls.
void ToFile(const char* prefix, size_t prefixLen, const char* text, size_t textLen, const Breaks* breaks = nullptr) {
  std::lock_guard<std::mutex> hold(FileLock());
  const int fd = gLogFileFd.load();
  if (fd < 0) return;
  SameDestination(gFileRepeats, fd);
  std::string report;
  const bool counted = Counted(gFileRepeats, KeyOf(prefix, prefixLen, text, textLen), report);
  if (counted && report.empty()) return;
  LogKeeper* keeper = gKeeper.load();
  if (keeper) keeper->BeforeWrite(fd);
  size_t bytes = 0;
  if (!report.empty()) bytes += FileLine(fd, "", 0, report.data(), report.size());
  if (!counted) bytes += FileLine(fd, prefix, prefixLen, text, textLen, breaks);
  if (keeper) keeper->AfterWrite(fd, bytes);
  Wrote(gFileRepeats, fd);
}

// The bound of standard error (log_keeper.h); a kind is the start of a line with each run of digits
// made one "#", so that a server's pushes, each with its own status, are one kind.
constexpr auto kErrWindow = std::chrono::minutes(1);
constexpr size_t kErrKinds = 4096;     // kinds told apart in one minute; later new ones share the byte bound
constexpr size_t kErrKindBytes = 160;  // of a line's start that makes its kind

struct ErrBudget {
  std::chrono::steady_clock::time_point start{};
  bool started = false;
  size_t bytes = 0;
  uint64_t dropped = 0;
  std::unordered_map<std::string, uint32_t> kinds;
};
ErrBudget gErrBudget;

std::string KindOf(const char* prefix, const char* text) {
  std::string kind;
  for (const char* part : {prefix, text}) {
    for (const char* c = part; *c && kind.size() < kErrKindBytes; ++c) {
      if (*c >= '0' && *c <= '9') {
        if (kind.empty() || kind.back() != '#') kind += '#';
      } else {
        kind += *c;
      }
    }
  }
  return kind;
}

std::string LeftOutLine(uint64_t count) {
  return "(standard error left out " + std::to_string(count) + (count == 1 ? " line" : " lines") +
         " of kinds that came too often" + (gLogFileFd.load() >= 0 ? "; the log file has every line)" : ")");
}

// Says what the ended minute left out and starts a new one.
void EndErrWindow(std::chrono::steady_clock::time_point now) {
  if (gErrBudget.dropped != 0) fprintf(stderr, "%s\n", LeftOutLine(gErrBudget.dropped).c_str());
  gErrBudget = ErrBudget{};
  gErrBudget.start = now;
  gErrBudget.started = true;
}

// Whether standard error may take this line now; a line it may not is counted.
bool ErrMayTake(const char* prefix, const char* text) {
  const auto now = std::chrono::steady_clock::now();
  if (!gErrBudget.started || now - gErrBudget.start >= kErrWindow) EndErrWindow(now);
  const size_t size = strlen(prefix) + strlen(text) + 1;
  bool take = gErrBudget.bytes + size <= kErrBytes;
  if (take) {
    std::string kind = KindOf(prefix, text);
    auto found = gErrBudget.kinds.find(kind);
    if (found == gErrBudget.kinds.end() && gErrBudget.kinds.size() < kErrKinds)
      found = gErrBudget.kinds.emplace(std::move(kind), 0).first;
    if (found != gErrBudget.kinds.end()) take = found->second++ < kErrLinesOfAKind;
  }
  if (!take) {
    ++gErrBudget.dropped;
    return false;
  }
  gErrBudget.bytes += size;
  return true;
}

void ToErr(const char* prefix, const char* text) {
  std::lock_guard<std::mutex> hold(ErrLock());
  fflush(stderr);
  SameDestination(gErrRepeats, STDERR_FILENO);
  std::string report;
  const bool counted = Counted(gErrRepeats, KeyOf(prefix, strlen(prefix), text, strlen(text)), report);
  if (counted && report.empty()) return;
  if (!report.empty()) fprintf(stderr, "%s\n", report.c_str());
  if (!counted) {
    if (ErrMayTake(prefix, text)) {
      fprintf(stderr, "%s%s\n", prefix, text);
    } else {
      // Its copies are left out with it, not counted as repeats of a line the reader never saw.
      gErrRepeats.any = false;
    }
  }
  fflush(stderr);
  Wrote(gErrRepeats, STDERR_FILENO);
}

// While a log file is open, standard error carries what the player must act on or asked for, and the
// file keeps every line. The game code's own diagnostics (its debug lines, its log manager's lines
// with their "[module file:line] " context, the debugger call's) go to the file alone; of the host
// layers' "platform: " lines only these areas go to standard error too: the launcher's own, the
// reports of the command line's import and verify, what the start-up check changed in the data
// folder, what became of the player's own asset packs and old saves, the video start-up failures
// that end the run, and what the command line's scripted keys and clicks did. Lines of
// kvl::LogRawF always go there.
// With no log file open every line goes to standard error, where nothing is lost.
constexpr std::string_view kFileOnlyPrefixes[] = {"debug: ", "DebugStr: ", "["};  // "[" opens the context
constexpr std::string_view kHostPrefix = "platform: ";
constexpr std::string_view kHostAreasForStandardError[] = {
    "launcher: ", "import: ", "verify: ", "startup check: ", "asset pack: ", "saves: ",
    "SDL_Init failed: ", "SDL_GL_CreateContext failed: ", "scripted ",
};

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

bool ForStandardError(std::string_view prefix, std::string_view text) {
  if (gLogFileFd.load() < 0) return true;
  for (std::string_view kind : kFileOnlyPrefixes)
    if (StartsWith(prefix, kind)) return false;
  if (prefix != kHostPrefix) return true;
  for (std::string_view area : kHostAreasForStandardError)
    if (StartsWith(text, area)) return true;
  return false;
}

// A formatted line with a prefix, to the file, and to standard error when it is for the player.
void FormattedLine(const char* prefix, const char* text, const Breaks& breaks) {
  ToFile(prefix, strlen(prefix), text, strlen(text), &breaks);
  if (ForStandardError(prefix, text)) ToErr(prefix, text);
}

}  // namespace

void SetLogKeeper(LogKeeper* keeper) {
  std::lock_guard<std::mutex> hold(FileLock());
  gKeeper.store(keeper);
}

void FlushLogRepeats() {
  {
    std::lock_guard<std::mutex> hold(FileLock());
    const int fd = gLogFileFd.load();
    if (gFileRepeats.counted != 0 && fd >= 0) {
      const std::string report = RepeatLine(gFileRepeats.counted);
      LogKeeper* keeper = gKeeper.load();
      if (keeper) keeper->BeforeWrite(fd);
      const size_t bytes = FileLine(fd, "", 0, report.data(), report.size());
      if (keeper) keeper->AfterWrite(fd, bytes);
    }
    gFileRepeats = Repeats{};
  }
  std::lock_guard<std::mutex> hold(ErrLock());
  if (gErrRepeats.counted != 0) fprintf(stderr, "%s\n", RepeatLine(gErrRepeats.counted).c_str());
  gErrRepeats = Repeats{};
  EndErrWindow(std::chrono::steady_clock::now());
  fflush(stderr);
}

void LogToFile(const char* prefix, const char* text) {
  if (!prefix) prefix = "";
  if (!text) text = "";
  ToFile(prefix, strlen(prefix), text, strlen(text));
}

void LogLine(const char* prefix, const char* text) {
  LogToFile(prefix, text);
  if (!prefix) prefix = "";
  if (!text) text = "";
  if (ForStandardError(prefix, text)) ToErr(prefix, text);
}

void Log(const char* format, ...) {
  char text[1024];
  Breaks breaks;
  va_list args;
  va_start(args, format);
  FormatWithBreaks(text, sizeof text, format, args, breaks);
  va_end(args);
  FormattedLine("platform: ", text, breaks);
}

void LogRawF(const char* format, ...) {
  char text[kLineBuffer];
  Breaks breaks;
  va_list args;
  va_start(args, format);
  FormatWithBreaks(text, kLineBuffer, format, args, breaks);
  va_end(args);
  size_t len = strlen(text);
  if (len > 0 && text[len - 1] == '\n') text[--len] = '\0';
  ToFile("", 0, text, len, &breaks);
  ToErr("", text);
}

void LogFileF(const char* format, ...) {
  if (gLogFileFd.load() < 0) return;
  char text[kLineBuffer];
  Breaks breaks;
  va_list args;
  va_start(args, format);
  FormatWithBreaks(text, kLineBuffer, format, args, breaks);
  va_end(args);
  ToFile("", 0, text, strlen(text), &breaks);
}

}  // namespace kvl

namespace KellsUtilities {

namespace {
// Shared by all log managers and all threads, without a lock.
const char* gContextModule = "";
const char* gContextFile = "";
int32_t gContextLine = 0;
}  // namespace

ULogManager* gLogger = nullptr;

void UDebug(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  kvl::Breaks breaks;
  kvl::FormatWithBreaks(text, sizeof text, format, args, breaks);
  va_end(args);
  kvl::FormattedLine("debug: ", text, breaks);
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
  kvl::Breaks breaks;
  kvl::FormatWithBreaks(text, sizeof text, format, args, breaks);
  va_end(args);
  char prefix[160];
  snprintf(prefix, sizeof prefix, "[%s %s:%d] ", gContextModule, gContextFile, gContextLine);
  kvl::FormattedLine(prefix, text, breaks);
}

}  // namespace KellsUtilities

void DebugStr(const unsigned char* message) {
  std::string text;
  if (message) {
    const size_t len = message[0];
    const char* bytes = reinterpret_cast<const char*>(message + 1);
    text.assign(bytes, strnlen(bytes, len));
  }
  kvl::LogLine("DebugStr: ", text.c_str());
}
