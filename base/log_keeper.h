// What keeps the one log (base/log.h) within bounds while the program writes: the count of a line
// repeated many times in a row in place of its copies, and the hook that cuts the file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvl {

// Keeps the log file within its size while the program writes: the log file's opener sets one
// (launcher/log_file.h). Both calls come around every message to the file, with the log's writing
// lock held, so that no line of this process is written while the file is being cut.
class LogKeeper {
 public:
  virtual ~LogKeeper() = default;
  // May put another file in place of the descriptor's (dup2), as when another process cut the log.
  virtual void BeforeWrite(int fd) = 0;
  // The bytes the message took.
  virtual void AfterWrite(int fd, size_t bytes) = 0;
};
// Null for none. The keeper must outlive its use: it is only replaced or cleared, never freed here.
void SetLogKeeper(LogKeeper* keeper);

// A line that comes again and again in a row is written a few times; after that the copies are
// only counted, and the count is written as a line of its own ("(the line above was repeated N
// more times)") before the next other line, at every kRepeatReport copies, and by FlushLogRepeats.
// The file and standard error count alike, each on its own.
inline constexpr int kRepeatsWritten = 3;
inline constexpr uint64_t kRepeatReport = 100000;
// Standard error, which cannot be cut as the file is, is bounded by rate as well: in each minute it
// takes at most kErrLinesOfAKind lines of one kind (lines alike but for their numbers) and kErrBytes
// bytes in all; the lines left out are counted, and the count is written as a line of its own once
// the minute is over and by FlushLogRepeats. The file keeps every line.
inline constexpr uint32_t kErrLinesOfAKind = 100;
inline constexpr size_t kErrBytes = size_t{1} << 20;
void FlushLogRepeats();

}  // namespace kvl
