// A scrubbed, readable extract of the log's newest runs for a bug report, saved in Downloads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/scrub.h"

namespace kvl {

struct ExportProgram {
  std::string version;  // "0.6.5"; may be empty
  std::string banner;   // name with version and build; may be empty
};

struct LogExportResult {
  bool ok = false;
  std::string message;  // the sentence shown to the user
  std::filesystem::path file;
  std::filesystem::path folder;
};

// One run as exported.
struct ExportedLog {
  std::string title;
  std::string program;
  std::string started;
  std::string lastWritten;
  std::string ended;
  std::string header;
  std::string body;
  uint64_t leftBefore = 0;  // log-file bytes before the exported text; the oldest section only
};

enum class RunMark { kWhole, kCut, kLeftOut };

inline constexpr size_t kExportReadWindow = 32000000;
inline constexpr size_t kExportLimit = 8000000;

LogExportResult ExportLogs(const std::filesystem::path& logFile, const std::filesystem::path& folder, time_t now,
                           const ExportProgram& program, const ScrubIdentity* identity);
// The runs of an already scrubbed log text, newest first.
std::vector<ExportedLog> RunsOfLog(std::string_view text, int currentRun, uint64_t leftBefore);
std::string ExportText(const std::string& programTitle, const std::string& exportedAt,
                       const std::vector<ExportedLog>& runs, size_t limit);
std::string ExportedLogName(const std::string& version, time_t now, int attempt);
std::filesystem::path DownloadsFolder();
std::filesystem::path DownloadsFolderFor(const std::string& home);
// Showing a file in the file manager: not available on this platform.
bool RevealFile(const std::filesystem::path& file);

std::string Intro(const std::string& programTitle, const std::string& exportedAt, const std::vector<ExportedLog>& runs,
                  const std::vector<RunMark>& marks, size_t limit);
std::string SectionHead(const ExportedLog& run, size_t index, size_t count);
std::string LeftOutLine(uint64_t count, size_t limit);
// The first whole line of `text` that begins with `prefix`, without its line end; empty when none.
std::string LineStarting(std::string_view text, std::string_view prefix);

}  // namespace kvl
