// The lines that begin each run in the log file, and finding them again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace kvl {

struct ScrubIdentity;

// "==== run N | time | version[ | system][ | edition][ | process text][ | process PID] ====" (no newline).
std::string RunHeaderLine(int32_t run, time_t when, const std::string& version, const std::string& system,
                          const std::string& edition, const std::string& processText, int64_t pid);
// The five header lines (date, os, hardware, args, log), each with its newline.
std::string LogHeaderLines(int argc, char** argv, const std::string& logPath);
// "os: " with the system text and a newline.
std::string OsLine();
// The system text of the run header: the os line without "os: " and its newline.
std::string SystemText();
// The local time as the run header shows it, with the offset from universal time.
std::string HeaderTime(time_t when);
// "N GB" or "N.N GB" for the physical memory; "? GB" when a number is not positive.
std::string MemoryText(long pages, long pageSize);
// The args line's form of one argument: quoted when empty or holding a blank or a quote, its
// control bytes escaped.
std::string QuotedArgument(std::string_view argument);
// The header line of a folded old log file (no newline); empty fields are left out.
std::string FoldedRunHeaderLine(int32_t run, const std::string& time, const std::string& description,
                                const std::string& fileName);

// "Velloria" or "Korvoland" from the first "--play" argument, else empty.
std::string EditionText(int argc, char** argv);
// True for the game's own process: "--from-launcher" followed by a folder.
bool IsGameProcess(int argc, char** argv);

// The run number of a run header line (given without its newline), else 0.
int RunNumberOf(std::string_view line);
// Offset of the first run header line beginning at or after `offset`; npos when there is none.
size_t HeaderAtOrAfter(std::string_view text, size_t offset);
int HighestRunNumber(std::string_view text);

// Control bytes (but tabs) as "\n", "\r" or "\xNN", so outside text stays on its one line.
std::string EscapeControlBytes(std::string_view text);
// Outside text for a header line: scrubbed while its control bytes still separate words and paths,
// then escaped.
std::string ScrubbedForLine(const ScrubIdentity* identity, std::string_view text);

// Writes the "display: " line to the log file once per process, after video has been started.
void LogDisplayOnce();
// Tests only: the next LogDisplayOnce() writes its line again.
void ForgetDisplayLoggedForTests();

}  // namespace kvl
