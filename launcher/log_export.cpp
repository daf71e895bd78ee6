/*
 * Turns the newest part of a log file into a text file in a given folder, with the user's identity
 * scrubbed and the runs listed newest first. ExportLogs drives it: it reads a window of whole
 * lines from the end of the log, scrubs them, lets RunsOfLog split them into runs, and has
 * ExportText lay these out within a size limit. Scrubbing comes before splitting, so titles,
 * summaries and bodies are all made from scrubbed text. The result is saved under a name that is
 * not yet taken, and each failure comes back as a sentence for the user.
 */
#include "launcher/log_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "base/new_file.h"
#include "base/run_header.h"
#include "launcher/log_file.h"

namespace kvl {

namespace fs = std::filesystem;

namespace {

constexpr int kMostNames = 99;
// A run is cut only when this much budget remains beyond its fixed parts.
constexpr size_t kLeastCutBody = 258;
constexpr size_t kSectionWidth = 100;

// `text` is a view into the text that was split, so that text must outlive the line. The offsets
// count the line end, so runs can be copied out byte for byte.
struct Line {
  size_t start;
  size_t end;  // after the line feed, or the text's end
  std::string_view text;  // without the line feed and a trailing carriage return
};

// Empty input gives no lines, and a final line feed does not start another one. "a\r\nb" gives "a"
// at 0 to 3 and "b" at 3 to 4.
std::vector<Line> LinesOf(std::string_view text) {
  std::vector<Line> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t newline = text.find('\n', at);
    const size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    std::string_view line = text.substr(at, (newline == std::string_view::npos ? text.size() : newline) - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({at, end, line});
    at = end;
  }
  return lines;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The run number of an "exit: " line's tag " [run N]" at its end, else 0.
int ExitTagOf(std::string_view line) {
  if (!StartsWith(line, "exit: ") || line.empty() || line.back() != ']') return 0;
  const size_t tag = line.rfind(" [run ");
  if (tag == std::string_view::npos) return 0;
  // The 6 skips " [run " and the 7 also leaves out the closing bracket. In "exit: 0 [run 12]" the
  // tag is at 7 and the size is 16, so two characters from 13 on are taken: "12".
  const std::string_view digits = line.substr(tag + 6, line.size() - tag - 7);
  // Nine digits at most keep the number within an int.
  if (digits.empty() || digits.size() > 9) return 0;
  int number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

// Gives an empty string when `after` is not found, and the whole rest of the line when `until` is
// not.
std::string TextBetween(std::string_view line, std::string_view after, std::string_view until) {
  const size_t at = line.find(after);
  if (at == std::string_view::npos) return "";
  const std::string_view rest = line.substr(at + after.size());
  return std::string(rest.substr(0, rest.find(until)));
}

// Describes a run from what its lines show; the order of the tests matters. Folded old files are
// known by their run header alone and are settled first. "--from-launcher" is tested before
// "--play", so a game process given both is not described as the launcher.
std::string ProgramOf(std::string_view runHeader, const std::string& header, const std::string& body) {
  if (runHeader.find("| from the old file launcher.log ") != std::string_view::npos)
    return "what the launcher printed on Windows (the old launcher.log)";
  if (runHeader.find("| from the old file game.log ") != std::string_view::npos)
    return "what the game's own process printed on Windows (the old game.log)";
  if (runHeader.empty()) return "lines from before the first run header";
  const std::string args = LineStarting(header, "args: ");
  const std::string play = LineStarting(body, "play: ");
  std::string edition;
  if (StartsWith(play, "play: Velloria") || args.find(" --play us") != std::string::npos)
    edition = "Velloria";
  else if (StartsWith(play, "play: Korvoland") || args.find(" --play eur") != std::string::npos)
    edition = "Korvoland";
  if (args.find(" --from-launcher") != std::string::npos)
    return "the game" + (edition.empty() ? "" : " (" + edition + ")") + ", in its own process";
  if (args.find(" --play") != std::string::npos)
    return "the launcher, playing" + (edition.empty() ? std::string(" a game") : " " + edition);
  if (play.empty()) return args.empty() ? "a run whose header lines are not there" : "the launcher";
  if (play.find("handed to") != std::string::npos)
    return "the launcher (its Play started the game's own process, a run of its own after this one)";
  return "the launcher, then" + (edition.empty() ? std::string(" the game") : " " + edition) + " in the same process";
}

// Compares device and inode, so two spellings of a path, or a link and its target, count as the
// same file. If either cannot be looked up, the answer is false.
bool SameFile(const fs::path& a, const fs::path& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

LogExportResult Failed(std::string message) {
  LogExportResult result;
  result.message = std::move(message);
  return result;
}

// A result that does not fit the 64 bytes comes back as an empty string, since strftime then
// returns 0.
std::string LocalTime(time_t when, const char* format) {
  tm local{};
  localtime_r(&when, &local);
  char text[64];
  return std::string(text, strftime(text, sizeof text, format, &local));
}

}  // namespace

std::string LineStarting(std::string_view text, std::string_view prefix) {
  for (const Line& line : LinesOf(text))
    if (StartsWith(line.text, prefix)) return std::string(line.text);
  return "";
}

// Works in two passes. The first finds where each run begins and gathers the tagged exit lines of
// the whole text, because a run's exit line may stand in the section of another run. The second
// walks the sections backwards, so the newest comes first, and builds one entry from each.
std::vector<ExportedLog> RunsOfLog(std::string_view text, int currentRun, uint64_t leftBefore) {
  struct Section {
    size_t line;  // index of its first line
    int run;
  };
  const std::vector<Line> lines = LinesOf(text);
  std::vector<Section> sections;
  std::map<int, std::string> exits;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int run = RunNumberOf(lines[i].text);
    if (run > 0) {
      sections.push_back({i, run});
      continue;
    }
    // Lines ahead of the first run header become a section of their own with run number 0, so the
    // first section always starts at offset 0.
    if (i == 0) sections.push_back({0, 0});
    const int tagged = ExitTagOf(lines[i].text);
    if (tagged > 0) exits[tagged] = std::string(lines[i].text);
  }

  std::vector<ExportedLog> runs;
  for (size_t s = sections.size(); s-- > 0;) {
    const Section& section = sections[s];
    const size_t first = section.line;
    const size_t last = s + 1 < sections.size() ? sections[s + 1].line : lines.size();  // one past
    size_t bodyLine = first;
    if (section.run > 0) {
      bodyLine = first + 1;
      // The header block ends with its "log: " line, looked for in the eight lines after the run
      // header. If it is not there, the header is the run header line alone and the rest belongs
      // to the body.
      for (size_t i = first + 1; i < last && i <= first + 8; ++i) {
        if (StartsWith(lines[i].text, "log: ")) {
          bodyLine = i + 1;
          break;
        }
      }
    }
    const size_t start = lines[first].start;
    const size_t bodyStart = bodyLine < lines.size() ? lines[bodyLine].start : text.size();
    const size_t end = last < lines.size() ? lines[last].start : text.size();
    ExportedLog run;
    run.header = std::string(text.substr(start, std::min(bodyStart, end) - start));
    run.body = std::string(text.substr(std::min(bodyStart, end), end - std::min(bodyStart, end)));
    const std::string_view runHeader = section.run > 0 ? lines[first].text : std::string_view();

    run.title = section.run > 0 ? "run " + std::to_string(section.run) : "before the first run";
    const size_t from = runHeader.find("| from the old file ");
    if (from != std::string_view::npos) {
      // The 20 is the length of "| from the old file ", so `rest` begins with the old file's name.
      const std::string_view rest = runHeader.substr(from + 20);
      run.title += " (from the old file " + std::string(rest.substr(0, rest.find(" ===="))) + ")";
    }
    run.program = ProgramOf(runHeader, run.header, run.body);
    const std::string date = LineStarting(run.header, "date: ");
    if (!date.empty()) run.started = date.substr(6);
    run.lastWritten = TextBetween(runHeader, "| last written ", " |");

    // A tagged exit line names its run and is preferred. Otherwise the last untagged one within
    // this section is taken; a tagged line found here belongs to another run and is passed over.
    const auto remembered = exits.find(section.run);
    if (section.run > 0 && remembered != exits.end()) {
      run.ended = remembered->second;
    } else {
      for (size_t i = bodyLine; i < last; ++i)
        if (StartsWith(lines[i].text, "exit: ") && ExitTagOf(lines[i].text) == 0) run.ended = lines[i].text;
      if (run.ended.empty())
        run.ended = section.run > 0 && section.run == currentRun
                        ? "still running (the launcher that exported this file)"
                        : "no exit line (it was stopped, or ended before it could write one)";
    }
    // Bytes skipped before the exported text can only be missing from the section that begins that
    // text.
    run.leftBefore = start == 0 ? leftBefore : 0;
    runs.push_back(std::move(run));
  }
  return runs;
}

std::string LeftOutLine(uint64_t count, size_t limit) {
  return "[... " + std::to_string(count) + " bytes of this run's earlier lines are left out, to keep this file under " +
         LimitWords(limit) + " ...]\n";
}

// Entries are numbered from 1 in the same order as the section heads, so a number in the list
// finds its section. A run without a mark counts as whole.
std::string Intro(const std::string& programTitle, const std::string& exportedAt, const std::vector<ExportedLog>& runs,
                  const std::vector<RunMark>& marks, size_t limit) {
  std::string text = programTitle + ": logs exported " + exportedAt + "\n";
  text +=
      "For a bug report. Your name, your computer's name and your home folder are replaced (<user>, <computer>, "
      "~).\n";
  text += "This file holds " + std::to_string(runs.size()) + (runs.size() == 1 ? " run" : " runs") +
          " of the launcher's log, newest first:\n";
  for (size_t i = 0; i < runs.size(); ++i) {
    const ExportedLog& run = runs[i];
    text += std::to_string(i + 1) + ". " + run.title + ": " + run.program;
    if (!run.started.empty())
      text += "; started " + run.started;
    else if (!run.lastWritten.empty())
      text += "; last written " + run.lastWritten;
    if (!run.ended.empty()) text += "; " + run.ended;
    const RunMark mark = i < marks.size() ? marks[i] : RunMark::kWhole;
    if (mark == RunMark::kCut) text += "; its beginning is left out (the " + LimitWords(limit) + " limit)";
    if (mark == RunMark::kLeftOut) text += "; left out (the " + LimitWords(limit) + " limit)";
    text += "\n";
  }
  return text + "\n";
}

std::string SectionHead(const ExportedLog& run, size_t index, size_t count) {
  std::string first = "==================== " + std::to_string(index) + " of " + std::to_string(count) + ": " +
                      run.title + " ";
  // Pads the line with '=' to the section width; a longer title is left as it is.
  if (first.size() < kSectionWidth) first.append(kSectionWidth - first.size(), '=');
  std::string text = first + "\n";
  text += "program: " + run.program + "\n";
  if (!run.started.empty()) text += "started: " + run.started + "\n";
  if (!run.lastWritten.empty()) text += "last written: " + run.lastWritten + "\n";
  if (!run.ended.empty()) text += "ended: " + run.ended + "\n";
  return text + std::string(kSectionWidth, '-') + "\n";
}

std::string ExportText(const std::string& programTitle, const std::string& exportedAt,
                       const std::vector<ExportedLog>& runs, size_t limit) {
  // The space for the intro must be known before the marks are chosen, yet its length depends on
  // them. It is therefore measured with every run marked as cut, the longest wording, so the real
  // intro cannot be longer.
  const size_t longestIntro =
      Intro(programTitle, exportedAt, runs, std::vector<RunMark>(runs.size(), RunMark::kCut), limit).size();
  // The largest possible count has the most digits, so the real line always fits in this length.
  // It is set aside for whole runs too, because the oldest one may need it.
  const size_t leftOutLength = LeftOutLine(UINT64_MAX, limit).size();
  // With a limit no larger than the intro the budget is 0, so every run is left out and the intro
  // alone remains.
  size_t budget = limit > longestIntro ? limit - longestIntro : 0;

  std::vector<RunMark> marks(runs.size(), RunMark::kLeftOut);
  std::vector<size_t> kept(runs.size(), 0);  // body bytes kept of a cut run
  for (size_t i = 0; i < runs.size(); ++i) {
    const ExportedLog& run = runs[i];
    const size_t fixed = SectionHead(run, i + 1, runs.size()).size() + leftOutLength + run.header.size();
    // The 2 stands for a newline that the body may lack and the empty line after each section.
    if (fixed + run.body.size() + 2 <= budget) {
      marks[i] = RunMark::kWhole;
      budget -= fixed + run.body.size() + 2;
      continue;
    }
    if (budget > fixed + kLeastCutBody) {
      marks[i] = RunMark::kCut;
      // With a budget of 10000 and fixed parts of 600, a body of 20000 bytes keeps its last 9398.
      // The body did not fit above, so it is always longer than what is kept here.
      kept[i] = budget - fixed - 2;
    }
    // Older runs are not tried once one has failed to fit, even if they are small, so the export
    // holds an unbroken stretch of the newest runs.
    break;
  }

  std::string text = Intro(programTitle, exportedAt, runs, marks, limit);
  for (size_t i = 0; i < runs.size(); ++i) {
    if (marks[i] == RunMark::kLeftOut) continue;
    const ExportedLog& run = runs[i];
    text += SectionHead(run, i + 1, runs.size());
    text += run.header;
    if (!run.header.empty() && run.header.back() != '\n') text += '\n';
    std::string_view body = run.body;
    if (marks[i] == RunMark::kCut) {
      size_t cut = body.size() - kept[i];
      if (cut > 0) {
        // The search starts one byte early so that a cut already at a line start stays there.
        // Otherwise it moves forward to the next line, which only shortens the body and so keeps
        // within the budget; without a further newline the whole body goes.
        const size_t newline = body.find('\n', cut - 1);
        cut = newline == std::string_view::npos ? body.size() : newline + 1;
      }
      // One line reports both gaps: what is cut here and what was never read from the log.
      text += LeftOutLine(cut + run.leftBefore, limit);
      body = body.substr(cut);
    } else if (run.leftBefore > 0) {
      text += LeftOutLine(run.leftBefore, limit);
    }
    text += body;
    if (!body.empty() && body.back() != '\n') text += '\n';
    text += '\n';
  }
  return text;
}

// The time stops at the minute, so two exports within one minute want the same name; from the
// second attempt on " (2)" and so forth tells them apart. Hours and minutes are joined by '-'
// because ':' is not allowed in file names on Windows.
std::string ExportedLogName(const std::string& version, time_t now, int attempt) {
  std::string name = "VLA-KVL Launcher ";
  if (!version.empty()) name += "v" + version + " ";
  name += "logs " + LocalTime(now, "%Y-%m-%d %H-%M");
  if (attempt > 1) name += " (" + std::to_string(attempt) + ")";
  return name + ".txt";
}

// No home gives an empty path, which ExportLogs answers with its message about the Downloads
// folder.
fs::path DownloadsFolderFor(const std::string& home) {
  if (home.empty()) return {};
  return fs::path(home) / "Downloads";
}

fs::path DownloadsFolder() {
  const char* home = getenv("HOME");
  return DownloadsFolderFor(home ? home : "");
}

bool RevealFile(const fs::path& /*file*/) { return false; }

LogExportResult ExportLogs(const fs::path& logFile, const fs::path& folder, time_t now, const ExportProgram& program,
                           const ScrubIdentity* identity) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(logFile, ec);
  if (ec || size == 0) return Failed("There is no launcher log to export.");
  if (folder.empty() || !fs::is_directory(folder, ec)) return Failed("The Downloads folder was not found.");

  // Declared out here because `identity` may point to it until the scrubbing is done. The caller's
  // identity comes first, then the process-wide one, and a new one is collected only when neither
  // exists.
  ScrubIdentity ownIdentity;
  if (!identity) identity = gScrubIdentity.load();
  if (!identity) {
    ownIdentity = MakeScrubIdentity(CollectScrubInputs());
    identity = &ownIdentity;
  }

  const int in = open(logFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Failed("Could not read the launcher log.");
  std::string raw;
  uint64_t start = 0;
  // `size` was taken earlier, so lines added to the log since then are not read. `start` receives
  // the number of bytes skipped ahead of the first line kept.
  const bool read = ReadNewestLines(in, size, kExportReadWindow, raw, start);
  close(in);
  if (!read) return Failed("Could not read the launcher log.");

  // Only the log this process has open can hold a run that is still going. For another file the
  // number is 0, which matches no run.
  const int currentRun = !LogFilePath().empty() && SameFile(logFile, LogFilePath()) ? LogRunNumber() : 0;
  const std::vector<ExportedLog> runs = RunsOfLog(Scrub(identity, raw), currentRun, start);
  if (runs.empty()) return Failed("There is no launcher log to export.");

  const std::string exportedAt = LocalTime(now, "%Y-%m-%d %H:%M:%S");
  const std::string title = program.banner.empty() ? "VLA/KVL Launcher" : program.banner;
  const std::string extract = ExportText(title, exportedAt, runs, kExportLimit);

  fs::path file;
  int out = -1;
  for (int attempt = 1; attempt <= kMostNames && out < 0; ++attempt) {
    file = folder / ExportedLogName(program.version, now, attempt);
    // O_EXCL makes the open fail if the name exists, so an earlier export is never overwritten. A
    // taken name leads to the next attempt, while another error ends the export at once.
    out = open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (out < 0 && errno != EEXIST)
      return Failed(std::string("Could not save to the Downloads folder: ") + strerror(errno));
  }
  if (out < 0) return Failed("Could not save to the Downloads folder: every file name is taken.");

  int error = WriteAll(out, extract.data(), extract.size()) ? 0 : errno;
  // A write error may show up only at close, so that result counts as well, but the first error is
  // the one reported.
  if (close(out) != 0 && error == 0) error = errno;
  if (error != 0) {
    // Removes the incomplete file, so that a failed export leaves nothing that looks like a
    // finished one.
    unlink(file.c_str());
    return Failed(std::string("Could not save to the Downloads folder: ") + strerror(error));
  }
  LogExportResult result;
  result.ok = true;
  result.message = "Saved to Downloads: " + file.filename().string();
  result.file = file;
  result.folder = folder;
  return result;
}

}  // namespace kvl
