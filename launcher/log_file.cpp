// The one log file: opened under its lock, old logs folded in, cut to its newest bytes, a run header.
#include "launcher/log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

#include "base/log.h"
#include "base/log_keeper.h"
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

LockMode Lock(int fd, bool gameProcess) {
  if (gameProcess) return FlockRetrying(fd, LOCK_SH) == 0 ? LockMode::kShared : LockMode::kNone;
  if (FlockRetrying(fd, LOCK_EX | LOCK_NB) == 0) return LockMode::kExclusive;
  if (errno == EWOULDBLOCK) return FlockRetrying(fd, LOCK_SH) == 0 ? LockMode::kShared : LockMode::kNone;
  return LockMode::kNone;
}

int OpenLog(const fs::path& path, std::string& error) {
  const int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    error = "cannot open \"" + path.string() + "\": " + strerror(errno);
    return -1;
  }
  if (!OwnRegularFile(fd)) {
    close(fd);
    error = "cannot open \"" + path.string() + "\": not a regular file of this user";
    return -1;
  }
  return fd;
}

// Takes the log's lock; when another launcher replaced the file while we waited, opens the new one.
int LockLog(const fs::path& path, int fd, bool gameProcess, LockMode& mode, std::string& error) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    mode = Lock(fd, gameProcess);
    if (mode == LockMode::kNone || StillAtPath(fd, path)) return fd;
    close(fd);
    fd = OpenLog(path, error);
    if (fd < 0) return -1;
  }
  close(fd);
  error = "cannot open \"" + path.string() + "\": it keeps being replaced";
  return -1;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes the kept text to a new file beside the log and renames it over the log, so that a process
// killed half-way leaves the old log whole. Called under the exclusive lock, which proves nobody
// else has the file open; the new file is locked before it takes the log's name.
bool Rewrite(const fs::path& path, int& fd, const std::string& kept) {
  const fs::path part = path.string() + ".part";
  unlink(part.c_str());  // a leftover of a rewrite that was killed
  const int fresh = OpenOwnFile(part, O_RDWR | O_CREAT | O_EXCL);
  if (fresh < 0) return false;
  struct stat old {};
  bool ok = FlockRetrying(fresh, LOCK_EX | LOCK_NB) == 0 && WriteAll(fresh, kept) && fsync(fresh) == 0;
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

// Runs started together all hold shared locks on the log; each takes its number under this exclusive
// lock of a file beside it and keeps the lock until its header is written, so no two share a number.
int TakeNumberLock(const fs::path& logPath) {
  const int fd = OpenOwnFile(logPath.string() + ".lock", O_RDWR | O_CREAT);
  if (fd >= 0 && FlockRetrying(fd, LOCK_EX) != 0) {
    close(fd);
    return -1;
  }
  return fd;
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
// log holds a shared lock on "launcher.log.lock" for each message; a process whose message took the
// file past the limit takes that lock exclusively (so no line of any of them is being written), cuts
// the file to its newest lines through a temporary file and a rename, as the opening does, and puts
// the new file in place of its descriptor. The others find their file unlinked before their next
// message and open the new one.
class RunningKeeper : public LogKeeper {
 public:
  void Start(const fs::path& path) {
    Stop();
    path_ = path;
    lock_ = OpenOwnFile(path.string() + ".lock", O_RDWR | O_CREAT);
  }
  void Stop() {
    if (lock_ >= 0) close(lock_);
    lock_ = -1;
    path_.clear();
  }
  void BeforeWrite(int fd) override {
    shared_ = lock_ >= 0 && FlockRetrying(lock_, LOCK_SH) == 0;
    struct stat st {};
    if (fstat(fd, &st) != 0) return;
    if (st.st_nlink == 0 && TakeNewFile(fd) && fstat(fd, &st) != 0) return;
    size_ = static_cast<uint64_t>(st.st_size);
  }
  void AfterWrite(int fd, size_t bytes) override {
    if (shared_) flock(lock_, LOCK_UN);
    shared_ = false;
    size_ += bytes;
    if (size_ > kLogFileLimit && lock_ >= 0) Cut(fd);
  }
  uint64_t cuts = 0;

 private:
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
  void Cut(int fd) {
    // Another process's message holds the shared lock only while it writes; one stopped in the middle
    // of its write must not stop this one, so the cut waits a little and is tried again later.
    bool exclusive = false;
    for (int attempt = 0; attempt < 50 && !exclusive; ++attempt) {
      exclusive = flock(lock_, LOCK_EX | LOCK_NB) == 0;
      if (!exclusive) usleep(1000);
    }
    if (!exclusive) return;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_nlink == 0) {
      TakeNewFile(fd);  // another process cut it first
    } else if (fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > kLogFileLimit) {
      std::string text;
      uint64_t skipped = 0;
      if (ReadNewestLines(fd, static_cast<uint64_t>(st.st_size), kLogReadWindow, text, skipped)) {
        size_t removed = 0;
        std::string kept = TrimLog(text, kLogKeptWhenCut, &removed);
        if (skipped + removed != 0) {
          int work = dup(fd);
          if (work >= 0 && Rewrite(path_, work, kept)) {
            // The new file holds the log's exclusive lock from its writing: a shared one, as every
            // process holds the log while it runs.
            if (dup2(work, fd) >= 0) FlockRetrying(fd, LOCK_SH);
            ++cuts;
          }
          if (work >= 0) close(work);
        }
      }
    }
    flock(lock_, LOCK_UN);
  }

  fs::path path_;
  int lock_ = -1;
  bool shared_ = false;
  uint64_t size_ = 0;
};

RunningKeeper gKeeper;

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
  const fs::path path = folder / "launcher.log";
  const bool gameProcess = IsGameProcess(argc, argv);
  int fd = OpenLog(path, error);
  if (fd < 0) return false;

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
  fd = LockLog(path, fd, gameProcess, mode, error);
  if (fd < 0) return false;

  std::vector<std::string> notes;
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

  const int numberLock = TakeNumberLock(path);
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
  if (numberLock >= 0) close(numberLock);
  const int previous = gLogFileFd.exchange(fd);
  if (previous >= 0 && previous != fd) close(previous);
  gKeeper.Start(path);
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

uint64_t LogCutsWhileRunning() { return gKeeper.cuts; }

}  // namespace kvl
