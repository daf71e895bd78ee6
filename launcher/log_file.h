// Opening the one log file of the run, and what callers need to know of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/scrub.h"

namespace kvl {

// Old log files are folded in and removed only in the program's own data or per-user folder.
enum class LogFolderKind { kProgramFolder, kOtherFolder };

// Opens "launcher.log" in the logs folder and publishes its descriptor; false with a reason otherwise.
bool OpenLogFile(const std::filesystem::path& folder, const std::string& versionText, int argc,
                 char** argv, std::string& error, LogFolderKind kind = LogFolderKind::kProgramFolder);
void CloseLogFile();
const std::string& LogFilePath();
int LogRunNumber();
// " [run N]" for this run, appended to exit and crash lines; empty before the file is open.
const std::string& LogRunTag();

// The log file's size limit, and the most of its end that opening reads.
inline constexpr size_t kLogFileLimit = 5000000;
inline constexpr size_t kLogReadWindow = 64000000;
// While the program runs, a message that takes the file past its limit cuts it to its newest lines
// of at most this size, so that the next cut is a megabyte of lines away.
inline constexpr size_t kLogKeptWhenCut = 4000000;
// The cuts made while this process ran (for the tests and the end of a run's log).
uint64_t LogCutsWhileRunning();

// The text to keep of a log so that it fits `limit`, cut where a run begins when it can be.
std::string TrimLog(std::string_view text, size_t limit, size_t* removed = nullptr);
// "[... N bytes of WHAT's earlier lines were cut here: ...]" with its newline.
std::string CutLine(uint64_t count, const std::string& what, size_t limit);
// "5 MB" for whole millions, else "N bytes".
std::string LimitWords(uint64_t count);

// Old log files to fold into the log, oldest first.
std::vector<std::filesystem::path> OldLogFiles(const std::filesystem::path& folder);
// One old log file as a run of its own: folded header, cut line when it was too big, scrubbed text.
std::string FoldedOldLog(const std::filesystem::path& path, int run, size_t limit, const ScrubIdentity* identity);
// "launcher-YYYYMMDD-HHMMSS.log", optionally with "-N" (1 to 99) before the extension.
bool IsOldRunLogName(std::string_view name);

// Reads the newest `window` bytes of an open file of `size` bytes, without the partial first line
// when the file is larger; `skipped` gets the bytes before the text. False on a read error.
bool ReadNewestLines(int fd, uint64_t size, uint64_t window, std::string& text, uint64_t& skipped);

// The temporary-folder fallback for the logs: a folder of this user only (mode 0700), in
// XDG_RUNTIME_DIR when there is one, else in the temporary folder with the user id in its name.
// Empty with the reason when no such folder can be had.
std::filesystem::path PrivateTempLogFolder(const std::string& appName, std::string& error);

}  // namespace kvl
