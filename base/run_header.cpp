// Writing and finding the lines that begin each run in the log file.
#include "base/run_header.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_init.h>
#include <SDL3/SDL_platform.h>
#include <SDL3/SDL_stdinc.h>
#include <SDL3/SDL_video.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "base/scrub.h"

namespace kvl {

namespace {

// RunHeaderLine and FoldedRunHeaderLine write this prefix and RunNumberOf tests for it.
// HeaderAtOrAfter searches for the same text spelled out after a newline, so the two must change
// together.
constexpr std::string_view kRunPrefix = "==== run ";

// The sign is taken off before dividing, so that hours and minutes both come out positive: -12600
// seconds gives "-03:30".
std::string Offset(const tm& local) {
  long offset = local.tm_gmtoff;
  const char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  char text[48];
  snprintf(text, sizeof text, "%c%02ld:%02ld", sign, offset / 3600, (offset % 3600) / 60);
  return text;
}

std::string Formatted(const tm& local, const char* format) {
  char text[64];
  // strftime returns 0 when the text does not fit and leaves the buffer undefined, so the string
  // is built from the count and is then empty.
  const size_t n = strftime(text, sizeof text, format, &local);
  return std::string(text, n);
}

// What --type types may be a password: only its length and its pass number are shown.
std::string TypedTextArgument(std::string_view value) {
  // The last "@" splits off the pass, which counts only as one to nine digits. "ab@12" gives
  // "<typed text: 2 bytes>@12", while "a@b" has no pass number and gives "<typed text: 3 bytes>".
  const size_t at = value.rfind('@');
  const std::string_view pass = at == std::string_view::npos ? std::string_view() : value.substr(at + 1);
  const bool passIsNumber =
      !pass.empty() && pass.size() <= 9 && pass.find_first_not_of("0123456789") == std::string_view::npos;
  const size_t length = passIsNumber ? at : value.size();
  std::string shown = "<typed text: " + std::to_string(length) + (length == 1 ? " byte>" : " bytes>");
  if (passIsNumber) shown += "@" + std::string(pass);
  return shown;
}

std::string Arguments(int argc, char** argv) {
  std::string line = "args:";
  const ScrubIdentity* identity = gScrubIdentity.load();
  bool typedText = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i] ? argv[i] : "";
    line += ' ';
    // The value after "--type" shows only its length. Other arguments are scrubbed before quoting,
    // because QuotedArgument may double backslashes and a path spelled so would no longer match.
    if (typedText)
      line += TypedTextArgument(arg);
    else
      line += QuotedArgument(Scrub(identity, arg));
    typedText = i > 0 && arg == "--type";
  }
  return line;
}

// Each value that the system does not give has its own placeholder, so a failed uname or sysconf
// still leaves a complete line.
std::string HardwareLine() {
  utsname names{};
  const bool haveNames = uname(&names) == 0;
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  std::string line = "hardware: unknown model, ";
  line += haveNames && names.machine[0] ? names.machine : "unknown arch";
  line += ", unknown cpu, ";
  line += cores > 0 ? std::to_string(cores) : "?";
  line += " cores, ";
  line += MemoryText(sysconf(_SC_PHYS_PAGES), sysconf(_SC_PAGESIZE));
  line += " RAM\n";
  return line;
}

}  // namespace

std::string EscapeControlBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // As an unsigned value, a byte from 0x80 up passes the test below, so UTF-8 text stays
    // readable. Byte 0x1B becomes "\x1B".
    const unsigned char c = ch;
    if ((c >= 0x20 && c != 0x7F) || c == '\t') {
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string ScrubbedForLine(const ScrubIdentity* identity, std::string_view text) {
  return EscapeControlBytes(Scrub(identity, text));
}

std::string HeaderTime(time_t when) {
  tm local{};
  localtime_r(&when, &local);
  return Formatted(local, "%Y-%m-%d %H:%M:%S") + " " + Offset(local);
}

// The texts are joined as given, without the escaping that FoldedRunHeaderLine does, so a caller
// must pass single-line text for the header to stay on one line.
std::string RunHeaderLine(int32_t run, time_t when, const std::string& version, const std::string& system,
                          const std::string& edition, const std::string& processText, int64_t pid) {
  std::string line(kRunPrefix);
  line += std::to_string(run);
  line += " | " + HeaderTime(when) + " | " + version;
  for (const std::string* field : {&system, &edition, &processText})
    if (!field->empty()) line += " | " + *field;
  if (pid > 0) line += " | process " + std::to_string(pid);
  line += " ====";
  return line;
}

std::string SystemText() {
  const std::string os = OsLine();
  // Drops the 4 bytes of "os: " and the final newline, 5 bytes in all. A change to the ends of
  // OsLine must be made here too.
  return os.substr(4, os.size() - 5);
}

std::string OsLine() {
  utsname names{};
  std::string line = "os: ";
  line += SDL_GetPlatform();
  if (uname(&names) == 0 && (names.sysname[0] || names.release[0]))
    line += std::string(" (") + names.sysname + " " + names.release + ")";
  else
    line += " (unknown)";
  return line + "\n";
}

std::string MemoryText(long pages, long pageSize) {
  if (pages <= 0 || pageSize <= 0) return "? GB";
  // Multiplied as doubles, so a large page count cannot overflow a long. 393216 pages of 4096
  // bytes give 1.5 and "1.5 GB"; a whole number is shown without its decimal.
  const double gigabytes = static_cast<double>(pages) * static_cast<double>(pageSize) / 1073741824.0;
  char text[64];
  snprintf(text, sizeof text, gigabytes == std::floor(gigabytes) ? "%.0f GB" : "%.1f GB", gigabytes);
  return text;
}

std::string QuotedArgument(std::string_view arg) {
  // An argument with no blank or quote goes out bare, with its backslashes single. Only the quoted
  // form doubles them: a b\c becomes "a b\\c".
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string_view::npos) return EscapeControlBytes(arg);
  // The argument's own backslashes are doubled before its control bytes become "\xNN", so the two
  // read differently.
  std::string out = "\"";
  for (const char c : arg) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += EscapeControlBytes(std::string_view(&c, 1));
    }
  }
  return out + "\"";
}

std::string LogHeaderLines(int argc, char** argv, const std::string& logPath) {
  // One reading of the clock serves the date, the offset and the zone name, so they agree even
  // when the offset changes at that moment.
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  std::string lines = "date: " + Formatted(local, "%Y-%m-%dT%H:%M:%S") + Offset(local);
  if (local.tm_zone && local.tm_zone[0]) lines += std::string(" (") + local.tm_zone + ")";
  lines += "\n";
  lines += OsLine();
  lines += HardwareLine();
  lines += Arguments(argc, argv) + "\n";
  lines += "log: " + ScrubbedForLine(gScrubIdentity.load(), logPath) + "\n";
  return lines;
}

std::string FoldedRunHeaderLine(int32_t run, const std::string& time, const std::string& description,
                                const std::string& fileName) {
  std::string line(kRunPrefix);
  line += std::to_string(run);
  if (!time.empty()) line += " | " + EscapeControlBytes(time);
  if (!description.empty()) line += " | " + EscapeControlBytes(description);
  line += " | from the old file " + EscapeControlBytes(fileName) + " ====";
  return line;
}

std::string EditionText(int argc, char** argv) {
  // The loop stops one short of the end, so argv[i + 1] is a real argument and a final "--play"
  // without a value is passed over. The first one with a value decides, even if that value is
  // unknown.
  for (int i = 1; i + 1 < argc; ++i) {
    if (strcmp(argv[i], "--play") != 0) continue;
    if (strcmp(argv[i + 1], "us") == 0) return "Velloria";
    if (strcmp(argv[i + 1], "eur") == 0) return "Korvoland";
    return "";
  }
  return "";
}

bool IsGameProcess(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (strcmp(argv[i], "--from-launcher") == 0) return argv[i + 1][0] != '\0';
  return false;
}

// Reads "==== run 12 | ..." as 12, while "==== run 12x" gives 0, since only a space or the end of
// the line may follow the digits. 0 means that the line is not a header, so real runs must be
// numbered from 1.
int RunNumberOf(std::string_view line) {
  if (line.substr(0, kRunPrefix.size()) != kRunPrefix) return 0;
  size_t at = kRunPrefix.size();
  int number = 0;
  int digits = 0;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
    // Nine digits give at most 999999999, which fits an int. A tenth digit, even after leading
    // zeros, makes the line no header.
    if (++digits > 9) return 0;
    number = number * 10 + (line[at++] - '0');
  }
  if (digits == 0) return 0;
  if (at < line.size() && line[at] != ' ') return 0;
  return number;
}

size_t HeaderAtOrAfter(std::string_view text, size_t offset) {
  constexpr size_t kNone = std::string_view::npos;
  if (offset > text.size()) return kNone;
  // An offset inside a line moves on to the next line, so a header whose beginning lies before the
  // offset is not reported.
  if (offset != 0 && text[offset - 1] != '\n') {
    const size_t newline = text.find('\n', offset);
    if (newline == kNone) return kNone;
    offset = newline + 1;
  }
  while (offset < text.size()) {
    const size_t end = text.find('\n', offset);
    const std::string_view line = text.substr(offset, end == kNone ? kNone : end - offset);
    if (RunNumberOf(line) > 0) return offset;
    // Jumps straight to the next line with the prefix instead of testing each line. The match is
    // at or after offset, so next + 1 moves forward and the loop ends.
    const size_t next = text.find("\n==== run ", offset);
    if (next == kNone) return kNone;
    offset = next + 1;
  }
  return kNone;
}

int HighestRunNumber(std::string_view text) {
  int highest = 0;
  // Going on from at + 1 lands inside the header just found, which makes HeaderAtOrAfter skip to a
  // later line. The largest number wins, so the order of the runs does not matter, and a text
  // without headers gives 0.
  for (size_t at = HeaderAtOrAfter(text, 0); at != std::string_view::npos; at = HeaderAtOrAfter(text, at + 1)) {
    const size_t end = text.find('\n', at);
    const int run = RunNumberOf(text.substr(at, end == std::string_view::npos ? end : end - at));
    if (run > highest) highest = run;
  }
  return highest;
}

namespace {
std::atomic<bool> gDisplayLogged{false};
}  // namespace

void LogDisplayOnce() {
  // Tested before the flag is set, so a call made before video has started does not use up the
  // only line.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  // The exchange lets just one caller through, even when several threads arrive together.
  if (gDisplayLogged.exchange(true)) return;
  int count = 0;
  SDL_DisplayID* displays = SDL_GetDisplays(&count);
  if (!displays || count <= 0) {
    SDL_free(displays);
    LogFileF("display: none found (%s)", SDL_GetError());
    return;
  }
  const SDL_DisplayID primary = SDL_GetPrimaryDisplay();
  std::string line = "display: " + std::to_string(count) + (count == 1 ? " screen: " : " screens: ");
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetDisplayName(displays[i]);
    if (!name || !name[0]) name = "?";
    const char* separator = i == 0 ? "" : "; ";
    // snprintf cuts an entry that is too long at 255 bytes, so a long display name can cost its
    // own details but not those of the next screen.
    char entry[256];
    const SDL_DisplayMode* mode = SDL_GetCurrentDisplayMode(displays[i]);
    if (mode) {
      snprintf(entry, sizeof entry, "%s\"%s\" %dx%d points, scale %.2f, %.0f Hz%s", separator, name, mode->w,
               mode->h, static_cast<double>(mode->pixel_density), static_cast<double>(mode->refresh_rate),
               displays[i] == primary ? " (primary)" : "");
    } else {
      snprintf(entry, sizeof entry, "%s\"%s\" (no mode: %s)", separator, name, SDL_GetError());
    }
    line += entry;
  }
  // SDL hands over the list of displays, which must be freed here. The modes remain SDL's own and
  // are not freed.
  SDL_free(displays);
  LogToFile("", line.c_str());
}

void ForgetDisplayLoggedForTests() { gDisplayLogged = false; }

}  // namespace kvl
