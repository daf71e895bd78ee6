// The one log file: opened under its lock, old logs folded in, cut to its newest bytes, a run header.
#include "launcher/log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/log.h"
#include "base/log_keeper.h"
#include "base/new_file.h"
#include "base/run_header.h"

namespace kvl {

namespace fs = std::filesystem;

namespace {

std::string gPath;
int gRun = 0;
std::string gRunTag;

enum class LockMode { kExclusive, kShared, kNone };

// A file changed between our open and our lock is looked at again, a few times at most.
constexpr int kOpenAttempts = 8;
// Old files must show one of our header lines this early to be taken as ours.
constexpr int kOwnHeaderLines = 8;
constexpr size_t kOwnHeaderBytes = 4096;

int FlockRetrying(int fd, int operation) {
  int result;
  do {
    result = flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

// A lock that another process holds and does not let go (one stopped, or a stray `flock` in a
// shell) must not stop a start: a lock is waited for this long at most, and the run goes on
// without it. Our own processes hold the log's locks only for the short parts of an opening or a cut.
constexpr int kNumberLockWaitMs = 1000;
constexpr int kLogLockWaitMs = 10000;

enum class Flocked { kTaken, kHeldElsewhere, kFailed };

Flocked FlockWithin(int fd, int operation, int waitMs) {
  for (int waited = 0;; ++waited) {
    if (FlockRetrying(fd, operation | LOCK_NB) == 0) return Flocked::kTaken;
    if (errno != EWOULDBLOCK) return Flocked::kFailed;
    if (waited >= waitMs) return Flocked::kHeldElsewhere;
    usleep(1000);
  }
}

bool OwnRegularFile(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

// Opens without following a symbolic link and only a regular file of this user.
int OpenOwnFile(const fs::path& path, int flags, mode_t mode = 0644) {
  const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  if (!OwnRegularFile(fd)) {
    close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

bool StillAtPath(int fd, const fs::path& path) {
  struct stat open {}, named {};
  return fstat(fd, &open) == 0 && lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// The shared lock is waited for only while another process cuts the log at its opening; `stuck` is
// set when one kept it past that.
LockMode Lock(int fd, bool gameProcess, bool& stuck) {
  const auto shared = [&] {
    const Flocked got = FlockWithin(fd, LOCK_SH, kLogLockWaitMs);
    stuck = got == Flocked::kHeldElsewhere;
    return got == Flocked::kTaken ? LockMode::kShared : LockMode::kNone;
  };
  if (gameProcess) return shared();
  if (FlockRetrying(fd, LOCK_EX | LOCK_NB) == 0) return LockMode::kExclusive;
  if (errno == EWOULDBLOCK) return shared();
  return LockMode::kNone;
}

// The log is appended to under its own name, which is never a link: a symbolic link there is refused,
// and a name that is also another file's (a hard link) is taken away from that file, which is left
// as it was, and the log starts anew (`renewed`).
int OpenLog(const fs::path& path, std::string& error, bool* renewed = nullptr) {
  int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    error = "cannot open \"" + path.string() + "\": " + strerror(errno);
    return -1;
  }
  if (!OwnRegularFile(fd)) {
    close(fd);
    error = "cannot open \"" + path.string() + "\": not a regular file of this user";
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_nlink > 1) {
    close(fd);
    fd = OpenReplacedFile(path.string(), O_RDWR, 0644);
    const int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    if (fd >= 0 && (flags < 0 || fcntl(fd, F_SETFL, flags | O_APPEND) != 0)) {
      close(fd);
      fd = -1;
    }
    if (fd < 0) {
      error = "cannot open \"" + path.string() + "\" anew (it was a link to another file): " + strerror(errno);
      return -1;
    }
    if (renewed) *renewed = true;
  }
  return fd;
}

// The lock file beside the log: opened, never followed through a link, made when missing. Without
// it no run could be numbered safely nor the log cut while it runs, so it is a reason to fail.
int OpenLockFile(const fs::path& logPath, std::string& error) {
  const fs::path path = logPath.string() + ".lock";
  const int fd = OpenOwnFile(path, O_RDWR | O_CREAT);
  if (fd < 0) error = "cannot make the lock file \"" + path.string() + "\": " + strerror(errno);
  return fd;
}

// Takes the log's lock; when another launcher replaced the file while we waited, opens the new one.
int LockLog(const fs::path& path, int fd, bool gameProcess, LockMode& mode, bool& stuck, std::string& error) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    mode = Lock(fd, gameProcess, stuck);
    if (StillAtPath(fd, path)) return fd;
    close(fd);
    fd = OpenLog(path, error);
    if (fd < 0) return -1;
  }
  close(fd);
  error = "cannot open \"" + path.string() + "\": it keeps being replaced";
  return -1;
}

// Writes the kept text to a new file beside the log and renames it over the log, so that a process
// killed half-way leaves the old log whole. Called under the exclusive lock, which proves nobody
// else has the file open; the new file is locked before it takes the log's name.
bool Rewrite(const fs::path& path, int& fd, const std::string& kept) {
  const fs::path part = path.string() + ".part";
  const int fresh = OpenNewFile(part.string(), O_RDWR);  // over a leftover of a rewrite that was killed
  if (fresh < 0) return false;
  struct stat old {};
  bool ok = FlockRetrying(fresh, LOCK_EX | LOCK_NB) == 0 && WriteAll(fresh, kept.data(), kept.size()) && fsync(fresh) == 0;
  if (ok && fstat(fd, &old) == 0) fchmod(fresh, old.st_mode & 07777);
  ok = ok && rename(part.c_str(), path.c_str()) == 0;
  if (!ok) {
    close(fresh);
    unlink(part.c_str());
    return false;
  }
  const int flags = fcntl(fresh, F_GETFL);
  if (flags < 0 || fcntl(fresh, F_SETFL, flags | O_APPEND) != 0) lseek(fresh, 0, SEEK_END);
  close(fd);
  fd = fresh;
  return true;
}

// The highest run number in what the file gained past offset from (the newest window of it at most).
int HighestRunSince(int fd, uint64_t from) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) <= from) return 0;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  const uint64_t start = std::max(from, size > kLogReadWindow ? size - kLogReadWindow : 0);
  std::string added(static_cast<size_t>(size - start), '\0');
  size_t got = 0;
  while (got < added.size()) {
    const ssize_t n = pread(fd, added.data() + got, added.size() - got, static_cast<off_t>(start + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  added.resize(got);
  return HighestRunNumber(added);
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// True when the file's first lines hold a run header or a "date: " header line of this program.
bool CarriesOwnHeader(const fs::path& path) {
  const int fd = OpenOwnFile(path, O_RDONLY);
  if (fd < 0) return false;
  std::string head(kOwnHeaderBytes, '\0');
  const ssize_t n = pread(fd, head.data(), head.size(), 0);
  close(fd);
  if (n <= 0) return false;
  head.resize(static_cast<size_t>(n));
  size_t at = 0;
  for (int line = 0; line < kOwnHeaderLines && at < head.size(); ++line) {
    const size_t end = head.find('\n', at);
    const std::string_view text = std::string_view(head).substr(at, end == std::string::npos ? end : end - at);
    if (RunNumberOf(text) > 0 || text.substr(0, 6) == "date: ") return true;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

bool IsRegularNoFollow(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

bool IsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string DateLineOf(const std::string& text) {
  size_t at = text.find("\ndate: ");
  if (at == std::string::npos) return "";
  at += 7;
  const size_t end = text.find('\n', at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The folded file's own run headers, turned into lines that no search takes for a run: the file
// is one run under its folded header, and its old numbers would stand beside the log's own.
std::string WithoutRunHeaders(const std::string& text) {
  constexpr std::string_view kOldRun = "---- old run ";
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const size_t newline = text.find('\n', at);
    const size_t end = newline == std::string::npos ? text.size() : newline;
    std::string_view line = std::string_view(text).substr(at, end - at);
    if (RunNumberOf(line) > 0) {
      out += kOldRun;
      line.remove_prefix(std::string_view("==== run ").size());
      const bool closed = line.size() >= 5 && line.substr(line.size() - 5) == " ====";
      out += closed ? line.substr(0, line.size() - 5) : line;
      if (closed) out += " ----";
    } else {
      out += line;
    }
    if (newline != std::string::npos) out += '\n';
    at = end + 1;
  }
  return out;
}

// Keeps the open log within its limit while the program runs. Every process of ours that writes the
// log holds a shared lock on "launcher.log.lock" for each message. A message that takes the file past
// the limit asks this process's cutting thread for a cut, and the writer goes on: the thread writes
// the newest lines to a file of its own beside the log and forces it to the disk, the slow part, while
// every process keeps writing to the log. Then it takes that lock exclusively (so no line of any of
// them is being written) and, for the short rest, this process's writing too: it adds what was
// written meanwhile, renames its file over the log, as the opening does, and puts it in place of the
// descriptor. The others find their file unlinked before their next message and open the new one.
// Another process that holds the lock and does not let go (one stopped in the middle of a message,
// say) delays a cut by at most a second, and later ones far less, but never stops one; a writer
// waits for the lock only while another process ends its cut.
class RunningKeeper : public LogKeeper {
 public:
  // Takes the two descriptors of the lock file (two descriptions, so that the cut's exclusive lock is
  // not the writers' shared one).
  void Start(const fs::path& path, int lock, int cutLock) {
    Stop();
    path_ = path;
    lock_ = lock;
    cutLock_ = cutLock;
  }
  // Lets a cut under way, or asked for, end first.
  void Stop() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_ && owner_ == getpid()) {
      thread_->join();
      delete thread_;
    }
    thread_ = nullptr;  // a forked child has no such thread: its object is left alone
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stopping_ = false;
      if (asked_.source >= 0) close(asked_.source);
      asked_ = Asked{};
      inFlight_ = false;
      again_ = false;
    }
    for (int* lock : {&lock_, &cutLock_}) {
      if (*lock >= 0) close(*lock);
      *lock = -1;
    }
    path_.clear();
    fd_ = -1;
    noWaitUntil_ = shortWaitUntil_ = {};
  }
  void BeforeWrite(int fd) override {
    writing_.lock();
    fd_ = fd;
    shared_ = lock_ >= 0 && TakeSharedLock();
    struct stat st {};
    if (fstat(fd, &st) != 0) return;
    if (st.st_nlink == 0 && TakeNewFile(fd) && fstat(fd, &st) != 0) return;
    size_ = static_cast<uint64_t>(st.st_size);
  }
  void AfterWrite(int fd, size_t bytes) override {
    if (shared_) flock(lock_, LOCK_UN);
    shared_ = false;
    size_ += bytes;
    if (size_ > kLogFileLimit && lock_ >= 0) Ask(fd);
    writing_.unlock();
  }
  std::atomic<uint64_t> cuts{0};

 private:
  // What a cut works on: its own descriptor of the log as it was when the cut was asked for.
  struct Asked {
    int source = -1;
  };
  // A cut waits this long for the others' lines to stop, and a writer for a cut to end, before it
  // takes the one that keeps the lock for stuck and goes on without it; for a minute after that,
  // the cut waits kCutLockWaitAfterMs and the writer not at all.
  static constexpr int kCutLockWaitMs = 1000;
  static constexpr int kCutLockWaitAfterMs = 50;
  static constexpr int kWriteLockWaitMs = 2000;
  static constexpr auto kStuckFor = std::chrono::minutes(1);
  // Cuts one request may lead to, one after another, while the lines come faster than a cut.
  static constexpr int kCutRounds = 4;

  // The shared lock, waited for: another process holds it exclusively only for the short end of its
  // cut.
  bool TakeSharedLock() {
    const auto now = std::chrono::steady_clock::now();
    const bool wait = now >= noWaitUntil_;
    for (int waited = 0;; ++waited) {
      // This process's own cut holds it exclusively and waits for this message to end before it goes on.
      if (ownExclusive_.load()) return false;
      if (flock(lock_, LOCK_SH | LOCK_NB) == 0) return true;
      if (errno != EWOULDBLOCK && errno != EINTR) return false;
      if (!wait || waited >= kWriteLockWaitMs * 2) break;
      usleep(500);
    }
    noWaitUntil_ = now + kStuckFor;
    return false;
  }
  // The file now at the log's name in place of the descriptor's; false when there is none.
  bool TakeNewFile(int fd) {
    std::string error;
    const int fresh = OpenLog(path_, error);
    if (fresh < 0) return false;
    FlockRetrying(fresh, LOCK_SH | LOCK_NB);
    const bool ok = dup2(fresh, fd) >= 0;
    close(fresh);
    return ok;
  }
  // Called with this process's writing held: hands the cut to the thread; one under way looks again
  // once it is done (it may have been beaten by another process's, or left the log over its limit
  // with what came meanwhile).
  void Ask(int fd) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (inFlight_) again_ = true;
    if (inFlight_ || stopping_) return;
    const int source = dup(fd);
    if (source < 0) return;
    if (!thread_ || owner_ != getpid()) {
      try {
        thread_ = new std::thread([this] { Work(); });
        owner_ = getpid();
      } catch (const std::system_error&) {
        thread_ = nullptr;
        close(source);
        return;
      }
    }
    asked_ = Asked{source};
    inFlight_ = true;
    wake_.notify_all();
  }
  void Work() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      wake_.wait(hold, [this] { return stopping_ || asked_.source >= 0; });
      if (asked_.source < 0) return;
      const Asked asked = asked_;
      asked_ = Asked{};
      hold.unlock();
      Cut(asked);
      // Looked at again with the writing held, for the descriptor the writer uses now.
      for (int round = 0; round < kCutRounds && TakeAgain(); ++round) {
        writing_.lock();
        struct stat st {};
        const int source = fd_ >= 0 && fstat(fd_, &st) == 0 && st.st_nlink > 0 &&
                                   static_cast<uint64_t>(st.st_size) > kLogFileLimit
                               ? dup(fd_)
                               : -1;
        writing_.unlock();
        Cut(Asked{source});
      }
      hold.lock();
      inFlight_ = false;
      if (stopping_) return;
    }
  }
  bool TakeAgain() {
    std::lock_guard<std::mutex> hold(mutex_);
    const bool again = again_ || stopping_;
    again_ = false;
    return again;
  }
  // Cuts the log the source descriptor names to its newest lines; closes the source.
  void Cut(Asked asked) {
    const int source = asked.source;
    if (source < 0) return;
    struct stat st {};
    std::string text;
    uint64_t skipped = 0;
    size_t removed = 0;
    std::string kept;
    const bool over = fstat(source, &st) == 0 && st.st_nlink > 0 && static_cast<uint64_t>(st.st_size) > kLogFileLimit;
    const uint64_t readEnd = over ? static_cast<uint64_t>(st.st_size) : 0;
    if (over && ReadNewestLines(source, readEnd, kLogReadWindow, text, skipped)) kept = TrimLog(text, kLogKeptWhenCut, &removed);
    text.clear();
    text.shrink_to_fit();
    const fs::path part = path_.string() + ".part-" + std::to_string(getpid());
    int fresh = -1;
    if (over && skipped + removed != 0) fresh = OpenNewFile(part.string(), O_RDWR);
    bool ok = fresh >= 0 && WriteAll(fresh, kept.data(), kept.size()) && fsync(fresh) == 0;
    if (ok) fchmod(fresh, st.st_mode & 07777);
    kept.clear();
    kept.shrink_to_fit();
    // What came meanwhile is added before the lines stop, so that they stop only for the last of it.
    uint64_t copied = readEnd;
    if (ok) ok = Append(fresh, source, copied);
    if (ok) {
      // Everyone's lines stop for the short end of the cut; one that would not let go is passed by.
      bool exclusive = false;
      const auto started = std::chrono::steady_clock::now();
      const int wait = started < shortWaitUntil_ ? kCutLockWaitAfterMs : kCutLockWaitMs;
      for (int waited = 0; cutLock_ >= 0 && !exclusive && waited < wait; ++waited) {
        exclusive = flock(cutLock_, LOCK_EX | LOCK_NB) == 0;
        if (!exclusive) usleep(1000);
      }
      if (!exclusive) shortWaitUntil_ = started + kStuckFor;
      ownExclusive_.store(exclusive);
      writing_.lock();
      ok = StillAtPath(source, path_) && Append(fresh, source, copied) && rename(part.c_str(), path_.c_str()) == 0;
      if (ok) {
        const int flags = fcntl(fresh, F_GETFL);
        if (flags < 0 || fcntl(fresh, F_SETFL, flags | O_APPEND) != 0) lseek(fresh, 0, SEEK_END);
        // The new file is held as every process holds the log while it runs.
        FlockRetrying(fresh, LOCK_SH | LOCK_NB);
        if (fd_ >= 0) dup2(fresh, fd_);
        cuts.fetch_add(1);
      }
      writing_.unlock();
      if (exclusive) flock(cutLock_, LOCK_UN);
      ownExclusive_.store(false);
    }
    if (fresh >= 0) {
      close(fresh);
      if (!ok) unlink(part.c_str());
    }
    close(source);
  }
  // Adds what the source gained past `from` to the end of the new file; `from` becomes its end.
  static bool Append(int to, int source, uint64_t& from) {
    struct stat st {};
    if (fstat(source, &st) != 0 || lseek(to, 0, SEEK_END) < 0) return false;
    char buffer[65536];
    for (uint64_t& at = from; at < static_cast<uint64_t>(st.st_size);) {
      const ssize_t n = pread(source, buffer, sizeof buffer, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      if (!WriteAll(to, buffer, static_cast<size_t>(n))) return false;
      at += static_cast<uint64_t>(n);
    }
    return true;
  }

  fs::path path_;
  int lock_ = -1;     // the writers' shared locks
  int cutLock_ = -1;  // the cut's exclusive one: another description of the same file
  bool shared_ = false;
  uint64_t size_ = 0;
  int fd_ = -1;
  std::chrono::steady_clock::time_point noWaitUntil_{};     // the writer's
  std::chrono::steady_clock::time_point shortWaitUntil_{};  // the cut's
  std::atomic<bool> ownExclusive_{false};
  // Held from BeforeWrite to AfterWrite by this process's writer, and by the end of a cut.
  std::mutex writing_;
  std::mutex mutex_;  // guards what follows
  std::condition_variable wake_;
  Asked asked_;
  bool inFlight_ = false;
  bool again_ = false;
  bool stopping_ = false;
  std::thread* thread_ = nullptr;
  pid_t owner_ = 0;
};

// Never destroyed: its thread may wait on its condition when the process ends (and a forked child
// has a copy of that wait and no thread), so its parts are not torn down under it. The run's end
// stops it instead (StopKeeperAtExit).
RunningKeeper& gKeeper = *new RunningKeeper;
pid_t gKeeperOwner = 0;

// At the process's end a cut under way or asked for ends, and the thread with it, before the
// process goes: without this the end waited for ever on a thread that waited for work. Only the
// process that opened the log does it: a forked child that ends through exit() has no such thread.
void StopKeeperAtExit() {
  if (gKeeperOwner != getpid()) return;
  SetLogKeeper(nullptr);
  gKeeper.Stop();
}

}  // namespace

bool ReadNewestLines(int fd, uint64_t size, uint64_t window, std::string& text, uint64_t& skipped) {
  const uint64_t start = size > window ? size - window : 0;
  text.resize(static_cast<size_t>(size - start));
  skipped = start;
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(start + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      text.resize(got);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  text.resize(got);
  if (start > 0) {
    const size_t newline = text.find('\n');
    const size_t drop = newline == std::string::npos ? text.size() : newline + 1;
    text.erase(0, drop);
    skipped += drop;
  }
  return true;
}

std::string LimitWords(uint64_t count) {
  if (count >= 1000000 && count % 1000000 == 0) return std::to_string(count / 1000000) + " MB";
  return std::to_string(count) + " bytes";
}

std::string CutLine(uint64_t count, const std::string& what, size_t limit) {
  return "[... " + std::to_string(count) + " bytes of " + what +
         "'s earlier lines were cut here: the log file keeps its newest " + LimitWords(limit) + " ...]\n";
}

std::string TrimLog(std::string_view text, size_t limit, size_t* removed) {
  if (removed) *removed = 0;
  if (text.size() <= limit) return std::string(text);
  size_t cut = text.size() - limit;
  const size_t next = HeaderAtOrAfter(text, cut);
  if (next != std::string_view::npos) {
    if (removed) *removed = next;
    return std::string(text.substr(next));
  }
  // The newest run alone is larger than the limit: keep its header line and mark the gap.
  size_t headerStart = std::string_view::npos;
  for (size_t at = HeaderAtOrAfter(text, 0); at != std::string_view::npos && at < cut;
       at = HeaderAtOrAfter(text, at + 1))
    headerStart = at;
  std::string header;
  size_t headerEnd = 0;
  if (headerStart != std::string_view::npos) {
    const size_t newline = text.find('\n', headerStart);
    headerEnd = newline == std::string_view::npos ? text.size() : newline + 1;
    header = std::string(text.substr(headerStart, headerEnd - headerStart));
    if (header.back() != '\n') header += '\n';
  }
  const size_t reserve = header.size() + CutLine(UINT64_MAX, "this run", limit).size();
  const auto toLineStart = [&](size_t at) {
    if (at == 0 || text[at - 1] == '\n') return at;
    const size_t newline = text.find('\n', at);
    return newline == std::string_view::npos ? text.size() : newline + 1;
  };
  if (reserve < limit) {
    cut = toLineStart(cut + reserve);
    if (removed) *removed = cut - header.size();
    return header + CutLine(cut - headerEnd, "this run", limit) + std::string(text.substr(cut));
  }
  cut = toLineStart(cut);
  if (removed) *removed = cut;
  return std::string(text.substr(cut));
}

bool IsOldRunLogName(std::string_view name) {
  constexpr std::string_view kStart = "launcher-";
  constexpr std::string_view kEnd = ".log";
  if (name.size() < 28 || name.substr(0, kStart.size()) != kStart ||
      name.substr(name.size() - kEnd.size()) != kEnd)
    return false;
  if (!IsDigits(name.substr(9, 8)) || name[17] != '-' || !IsDigits(name.substr(18, 6))) return false;
  if (name.size() == 28) return true;
  if (name.size() != 30 && name.size() != 31) return false;
  const std::string_view suffix = name.substr(25, name.size() - 29);
  return name[24] == '-' && IsDigits(suffix) && suffix[0] != '0';
}

std::vector<fs::path> OldLogFiles(const fs::path& folder) {
  struct Found {
    fs::path path;
    fs::file_time_type time;
  };
  std::vector<Found> found;
  const auto take = [&found](const fs::path& path) {
    if (!IsRegularNoFollow(path) || !CarriesOwnHeader(path)) return;
    std::error_code ec;
    fs::file_time_type time = fs::last_write_time(path, ec);
    if (ec) time = fs::file_time_type::min();
    found.push_back({path, time});
  };
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (IsOldRunLogName(it->path().filename().string())) take(it->path());
  if (folder.has_parent_path() && folder.has_filename()) {
    take(folder.parent_path() / "game.log");
    take(folder.parent_path() / "launcher.log");
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.time != b.time) return a.time < b.time;
    return a.path.filename().string() < b.path.filename().string();
  });
  std::vector<fs::path> paths;
  for (const Found& f : found) paths.push_back(f.path);
  return paths;
}

std::string FoldedOldLog(const fs::path& path, int run, size_t limit, const ScrubIdentity* identity) {
  std::string raw;
  uint64_t skipped = 0;
  const int fd = OpenOwnFile(path, O_RDONLY);
  struct stat st {};
  const bool haveStat = fd >= 0 && fstat(fd, &st) == 0;
  if (haveStat) ReadNewestLines(fd, static_cast<uint64_t>(st.st_size), limit, raw, skipped);
  if (fd >= 0) close(fd);

  std::string text;
  text.reserve(raw.size());
  char piece[4096];
  for (size_t at = 0; at < raw.size();) {
    size_t written = 0;
    at = ScrubChunk(identity, raw.data(), raw.size(), at, piece, sizeof piece, &written);
    text.append(piece, written);
  }

  text = WithoutRunHeaders(text);

  const std::string name = path.filename().string();
  const bool wholeRunLog = IsOldRunLogName(name) && skipped == 0;
  std::string when = wholeRunLog ? DateLineOf(text) : "";
  if (when.empty() && haveStat) when = "last written " + HeaderTime(st.st_mtime);
  std::string description;
  if (name == "launcher.log") {
    description = "what the launcher printed on Windows";
  } else if (name == "game.log") {
    description = "what the game's own process printed on Windows";
  } else if (wholeRunLog) {
    const std::string first = text.substr(0, text.find('\n'));
    if (!first.empty() && first.size() < 200) description = first;
  }
  std::string folded = FoldedRunHeaderLine(run, when, description, name) + "\n";
  if (skipped > 0) folded += CutLine(skipped, "this file", limit);
  folded += text;
  if (!text.empty() && text.back() != '\n') folded += '\n';
  return folded;
}

fs::path PrivateTempLogFolder(const std::string& appName, std::string& error) {
  const auto privateFolder = [&error](const fs::path& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot make the folder \"" + path.string() + "\": " + strerror(errno);
      return false;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
      error = "the folder \"" + path.string() + "\" is not a folder of this user";
      return false;
    }
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) {
      error = "cannot make the folder \"" + path.string() + "\" private: " + strerror(errno);
      return false;
    }
    return true;
  };
  fs::path base;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime && runtime[0] == '/' && lstat(runtime, &st) == 0 && S_ISDIR(st.st_mode) &&
      st.st_uid == geteuid() && (st.st_mode & 077) == 0) {
    base = fs::path(runtime) / appName;
  } else {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) {
      error = "no temporary folder: " + ec.message();
      return {};
    }
    base = temp / (appName + "-" + std::to_string(geteuid()));
  }
  if (!privateFolder(base) || !privateFolder(base / "logs")) return {};
  return base / "logs";
}

bool OpenLogFile(const fs::path& folder, const std::string& versionText, int argc, char** argv,
                 std::string& error, LogFolderKind kind) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder)) {
    error = "cannot make the folder \"" + folder.string() + "\"" + (ec ? ": " + ec.message() : "");
    return false;
  }
  // A link at the logs folder's own name would put the log, its lock and its cuts elsewhere.
  if (fs::is_symlink(fs::symlink_status(folder, ec))) {
    error = "cannot use the folder \"" + folder.string() + "\": it is a symbolic link";
    return false;
  }
  const fs::path path = folder / "launcher.log";
  const bool gameProcess = IsGameProcess(argc, argv);
  bool renewed = false;
  int fd = OpenLog(path, error, &renewed);
  if (fd < 0) return false;
  // Two descriptions of the lock file: the run number's and the writers' shared locks on one, the
  // running cut's exclusive lock on the other.
  const int lock = OpenLockFile(path, error);
  const int cutLock = lock >= 0 ? OpenLockFile(path, error) : -1;
  if (cutLock < 0) {
    if (lock >= 0) close(lock);
    close(fd);
    return false;
  }

  const int64_t pid = getpid();
  FlushLogRepeats();
  SetLogKeeper(nullptr);
  gKeeper.Stop();
  const int old = gLogFileFd.exchange(-1);
  if (old >= 0) close(old);  // before locking: our own earlier descriptor would hold a shared lock
  gPath.clear();
  gRun = 0;
  gRunTag.clear();
  EnsureScrubIdentity();

  LockMode mode = LockMode::kNone;
  bool logLockStuck = false;
  fd = LockLog(path, fd, gameProcess, mode, logLockStuck, error);
  if (fd < 0) {
    close(lock);
    close(cutLock);
    return false;
  }

  std::vector<std::string> notes;
  if (renewed)
    notes.push_back(
        "log: \"launcher.log\" was also the name of another file (a hard link): that file was left "
        "as it was, and this log starts anew");
  if (logLockStuck)
    notes.push_back("log: another process held the log's lock for " + std::to_string(kLogLockWaitMs / 1000) +
                    " seconds, so this run goes on without it");
  std::string text;
  int highest = 0;
  struct stat st {};
  bool readable = fstat(fd, &st) == 0;
  uint64_t dropped = 0;
  uint64_t known = readable ? static_cast<uint64_t>(st.st_size) : 0;  // the file's length that text stands for
  if (readable) {
    readable = ReadNewestLines(fd, static_cast<uint64_t>(st.st_size), kLogReadWindow, text, dropped);
    if (!readable) dropped = 0;
    highest = HighestRunNumber(text);
  }
  if (!readable) notes.push_back("log: the file could not be read, so it was not cut this launch");

  if (readable && !gameProcess) {
    std::vector<fs::path> olds;
    if (kind == LogFolderKind::kProgramFolder) olds = OldLogFiles(folder);
    const bool somethingToDo = text.size() > kLogFileLimit || !olds.empty() || dropped != 0;
    if (mode == LockMode::kShared) {
      if (somethingToDo)
        notes.push_back(
            "log: not cut this launch: another launcher or the game's own process has the file open (the next "
            "launch cuts it)");
    } else if (mode == LockMode::kNone) {
      // Without the lock another process may be writing: cutting now could lose its lines.
      if (somethingToDo) notes.push_back("log: the file could not be locked here, so it was not cut this launch");
    } else {
      // Nobody else has the log open: what a cut while running left when its process was killed goes.
      ec.clear();
      for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind("launcher.log.part-", 0) == 0) unlink(it->path().c_str());
      std::string all = text;
      if (!all.empty() && all.back() != '\n') all += '\n';
      int folded = highest;
      const ScrubIdentity* identity = gScrubIdentity.load();
      for (const fs::path& oldFile : olds) all += FoldedOldLog(oldFile, ++folded, kLogFileLimit, identity);
      size_t removed = 0;
      std::string kept = TrimLog(all, kLogFileLimit, &removed);
      if (removed != 0 || dropped != 0 || !olds.empty()) {
        if (!Rewrite(path, fd, kept)) {
          notes.push_back("log: the file could not be cut this launch");
        } else {
          highest = folded;
          known = kept.size();
          std::vector<std::string> gone, stayed;
          for (const fs::path& oldFile : olds)
            (unlink(oldFile.c_str()) == 0 ? gone : stayed).push_back(oldFile.filename().string());
          if (!gone.empty())
            notes.push_back("log: the old log files were put in this one, oldest first, and removed: " +
                            Joined(gone));
          if (!stayed.empty())
            notes.push_back(
                "log: these old log files were put in this one but could not be removed (the next launch puts "
                "them in again): " +
                Joined(stayed));
          if (dropped + removed != 0)
            notes.push_back("log: cut " + std::to_string(dropped + removed) +
                            " bytes of the oldest lines: the file keeps its newest 5 MB");
          text = std::move(kept);
        }
      }
    }
  }
  if (mode == LockMode::kExclusive) FlockRetrying(fd, LOCK_SH);

  // Runs started together all hold shared locks on the log; each takes its number under the lock
  // file's exclusive lock and keeps it until its header is written, so no two share a number. One that
  // another process keeps is waited for a second, as the running cut waits, and the run goes on.
  const Flocked numbered = FlockWithin(lock, LOCK_EX, kNumberLockWaitMs);
  if (numbered == Flocked::kHeldElsewhere)
    notes.push_back(
        "log: another process held the run-number lock (\"launcher.log.lock\") for a second, so this "
        "run was numbered without it");
  highest = std::max(highest, HighestRunSince(fd, known));
  gRun = highest + 1;
  char tag[32];
  snprintf(tag, sizeof tag, " [run %d]", gRun);
  gRunTag = tag;
  gPath = path.string();

  std::string block;
  if (!text.empty() && text.back() != '\n') block += '\n';
  const std::string processText = gameProcess ? "the game's own process (from the launcher's Play)" : "the launcher";
  block += RunHeaderLine(gRun, time(nullptr), EscapeControlBytes(versionText), SystemText(),
                         EditionText(argc, argv), processText, pid);
  block += '\n';
  block += LogHeaderLines(argc, argv, gPath);
  for (const std::string& note : notes) block += note + "\n";
  WriteScrubbed(fd, block.data(), block.size());
  if (numbered == Flocked::kTaken) FlockRetrying(lock, LOCK_UN);
  const int previous = gLogFileFd.exchange(fd);
  if (previous >= 0 && previous != fd) close(previous);
  gKeeper.Start(path, lock, cutLock);
  if (gKeeperOwner != getpid()) {
    if (gKeeperOwner == 0) atexit(StopKeeperAtExit);
    gKeeperOwner = getpid();
  }
  SetLogKeeper(&gKeeper);
  return true;
}

void CloseLogFile() {
  FlushLogRepeats();
  SetLogKeeper(nullptr);
  gKeeper.Stop();
  const int fd = gLogFileFd.exchange(-1);
  if (fd >= 0) close(fd);
  gPath.clear();
  gRun = 0;
  gRunTag.clear();
}

const std::string& LogFilePath() { return gPath; }

int LogRunNumber() { return gRun; }

const std::string& LogRunTag() { return gRunTag; }

uint64_t LogCutsWhileRunning() { return gKeeper.cuts.load(); }

}  // namespace kvl
