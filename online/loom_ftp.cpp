/*
 * Downloads park files over passive-mode FTP, with one detached worker thread for each live
 * connection an owner has. The public calls only queue commands on the owner's link; the worker
 * takes them in order, talks to the server and leaves result codes, notes and progress on the
 * link, and Pump later hands these to the log and the report callbacks on its caller's thread. A
 * link's mutex guards what both sides touch, while the map of links and the settings have no lock
 * and are used only from the calling side. Connect has to come before Download or Quit, which
 * otherwise are answered with a connection failure. To shut down, end the links first and then
 * wait for the workers.
 */
#include "online/loom_ftp.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/new_file.h"
#include "online/loom_frame.h"
#include "online/loom_lines.h"
#include "online/loom_pump.h"
#include "online/loom_transport.h"

namespace kvl::online::loom::ftp {

namespace {

// Result codes.
constexpr int kOk = 0;
// Covers a data connection that would not open, and also a checked park that could not be written
// to its local file.
constexpr int kDataFailed = 52;
constexpr int kConnectionFailed = 56;
constexpr int kControlFailed = 64;
constexpr int kBadGreeting = 65;
constexpr int kPasswordRefused = 66;
constexpr int kProtocolFault = 67;
// The server lacks the file, gave no usable size or did not confirm a transfer, or the requested
// names are not those of a park.
constexpr int kNotAvailable = 68;

// Milliseconds per wait. It bounds how long a worker blocked in a read or write takes to notice
// that its link has ended.
constexpr int kStep = 100;
constexpr size_t kLongestLine = 1023;
constexpr int kMostReplyLines = 64;
constexpr size_t kLongestListing = 1023;

// For a connect, first and second are the user and password; for a download, the remote name and
// the local path. A quit leaves both empty.
struct Command {
  int32_t kind = 0;  // 1 connect, 2 quit, 3 download
  std::string first;
  std::string second;
};

// The state shared by a worker and the calling side. The map and the worker each hold a
// shared_ptr, so ending a link while a transfer runs does not free it under the worker.
struct Link {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Command> commands;
  // Pairs of command kind and result code, in the order the commands were answered.
  std::deque<std::pair<int32_t, int32_t>> results;
  std::vector<std::string> notes;
  int32_t progressBytes = 0;
  int32_t progressTotal = 0;
  // Set when the two progress numbers change and cleared by Pump. Only the latest numbers are
  // kept, so several reads between two pumps give one report.
  bool progressPending = false;
  // A command taken and not yet answered (under the mutex).
  bool working = false;
  // Atomic because Await reads it without the mutex, and opening a transport is handed it too.
  std::atomic<bool> ended{false};
  // Fixed before the thread starts.
  std::string host;
  uint16_t port = 21;
  int32_t idleMs = 30000;
  LegalTexts legal;
};

// Values for links not yet made. Queue copies all but the reports into a new link, so the worker
// never reads this unlocked object.
struct Settings {
  Reports reports;
  LegalTexts legal;
  uint16_t port = 21;
  int32_t idleMs = 30000;
};

Settings& Set() {
  static Settings settings;
  return settings;
}

std::map<void*, std::shared_ptr<Link>>& Links() {
  static std::map<void*, std::shared_ptr<Link>> links;
  return links;
}

// The workers still running. Workers are detached and may outlive the process's statics, so this
// is made once and never destroyed.
struct Workers {
  std::mutex mutex;
  std::condition_variable gone;
  int running = 0;
};
Workers& RunningWorkers() {
  static auto* workers = new Workers;
  return *workers;
}

// One connection and the bytes received on it but not yet consumed. Only line reading uses the
// buffer; ReadData collects its bytes elsewhere.
struct Conn {
  std::unique_ptr<Transport> transport;
  std::string buffer;
};

void Close(Conn& conn) {
  if (conn.transport) conn.transport->Close();
  conn.transport.reset();
  conn.buffer.clear();
}

// A note for the log; control characters from the peer or the game never split the log line.
void Note(Link& link, const std::string& text) {
  std::string line = "online ftp: " + text;
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  // Takes the link's mutex, so it must not be called with that mutex held.
  std::lock_guard<std::mutex> hold(link.mutex);
  link.notes.push_back(std::move(line));
}

// The length 3 is given so that the zero byte belongs to the set; without it the string would end
// before it. A break inside an argument would let one command reach the server as two.
bool HasBreak(const std::string& text) { return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

std::string HostPort(const Link& link, int port) { return link.host + ":" + std::to_string(port); }

// The waiting rule of every read and write: 100 ms steps, the stop flag, the idle limit.
int Await(Link& link, Conn& conn, bool write) {
  // Starts at zero on each call, so the limit applies to one silent stretch and not to a whole
  // transfer. With 30000 ms and steps of 100 ms, the call gives up after 300 waits that bring
  // nothing.
  int elapsed = 0;
  while (true) {
    if (link.ended.load()) {
      Note(link, "the connection ended");
      return kConnectionFailed;
    }
    const int ready = conn.transport->Wait(write, kStep);
    if (ready < 0) {
      Note(link, "a wait failed");
      return kConnectionFailed;
    }
    // In the transport's answer, bit 1 means readable and bit 2 writable.
    if (ready & (write ? 2 : 1)) return kOk;
    elapsed += kStep;
    if (elapsed >= link.idleMs) {
      Note(link, "the server sent nothing for too long");
      return kConnectionFailed;
    }
  }
}

// Takes one line without its LF or CRLF. One receive may bring several lines, so whatever follows
// the LF stays in the buffer for the next call.
int ReadLine(Link& link, Conn& conn, std::string& line) {
  while (true) {
    const size_t lf = conn.buffer.find('\n');
    if (lf != std::string::npos && lf <= kLongestLine) {
      line = conn.buffer.substr(0, lf);
      conn.buffer.erase(0, lf + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return kOk;
    }
    // Reached only when no LF lies within the first 1024 bytes, so a server that never ends its
    // line cannot grow the buffer without bound.
    if (conn.buffer.size() > kLongestLine) {
      Note(link, "a reply line over " + std::to_string(kLongestLine) + " bytes");
      return kProtocolFault;
    }
    if (const int status = Await(link, conn, false)) return status;
    unsigned char piece[1024];
    const ssize_t n = conn.transport->Receive(piece, sizeof piece);
    // Here and in the other loops, -2 means nothing could be moved just now, so the wait starts
    // again; 0 from a receive means the peer closed.
    if (n == -2) continue;
    if (n == 0) {
      Note(link, "the server closed the connection");
      return kConnectionFailed;
    }
    if (n < 0) {
      Note(link, "a read failed");
      return kConnectionFailed;
    }
    conn.buffer.append(reinterpret_cast<const char*>(piece), static_cast<size_t>(n));
  }
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Returns the three-digit code, or 0 with the reason in status. A reply of "000" therefore counts
// as having no code. Callers test the returned code first and use status only when it is 0.
int Reply(Link& link, Conn& conn, int& status, std::string* first) {
  std::string line;
  if ((status = ReadLine(link, conn, line)) != kOk) return 0;
  const int code = line.size() >= 3 && Digit(line[0]) && Digit(line[1]) && Digit(line[2])
                       ? (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0')
                       : 0;
  if (code == 0) {
    Note(link, "a reply with no code");
    status = kProtocolFault;
    return 0;
  }
  if (first) *first = line;
  // A dash after the code opens a multi-line reply: "230-Welcome" runs on until a line that is
  // "230" alone or starts with "230 ". Lines between are read and dropped, so that the next
  // command does not take them for its answer.
  if (line.size() > 3 && line[3] == '-') {
    for (int i = 0; i < kMostReplyLines; ++i) {
      std::string more;
      if ((status = ReadLine(link, conn, more)) != kOk) return 0;
      if (more.size() >= 3 && more.compare(0, 3, line, 0, 3) == 0 && (more.size() == 3 || more[3] == ' ')) {
        status = kOk;
        return code;
      }
    }
    Note(link, "a reply of more than 64 lines");
    status = kProtocolFault;
    return 0;
  }
  status = kOk;
  return code;
}

// Sends one command and reads its reply, with the same return rule as Reply. The command comes by
// value because it is wiped after sending. Failures leave the loop by break, not return, so the
// wipe runs for them too.
int Ask(Link& link, Conn& conn, std::string command, int& status, std::string* first = nullptr) {
  command += "\r\n";
  size_t sent = 0;
  while (sent < command.size()) {
    if ((status = Await(link, conn, true)) != kOk) break;
    const ssize_t n = conn.transport->Send(reinterpret_cast<const unsigned char*>(command.data()) + sent,
                                           command.size() - sent);
    if (n == -2) continue;
    if (n < 0) {
      Note(link, "a write failed");
      status = kConnectionFailed;
      break;
    }
    sent += static_cast<size_t>(n);
  }
  // The command may carry the password.
  Wipe(command.data(), command.size());
  // An incomplete send has already set status; no reply is awaited for half a command.
  if (sent < command.size()) return 0;
  return Reply(link, conn, status, first);
}

// Appends to out until the server closes the data connection, which is how the end of the data is
// marked. The limit is tested before the bytes are added, so out never grows past it.
int ReadData(Link& link, Conn& data, std::vector<unsigned char>& out, size_t limit, bool report, int32_t total) {
  std::vector<unsigned char> piece(8192);
  while (true) {
    if (const int status = Await(link, data, false)) return status;
    const ssize_t n = data.transport->Receive(piece.data(), piece.size());
    if (n == -2) continue;
    if (n < 0) {
      Note(link, "a data read failed");
      return kConnectionFailed;
    }
    if (n == 0) return kOk;
    if (out.size() + static_cast<size_t>(n) > limit) {
      Note(link, "more data than " + std::to_string(limit) + " bytes");
      return kProtocolFault;
    }
    out.insert(out.end(), piece.begin(), piece.begin() + n);
    if (report) {
      std::lock_guard<std::mutex> hold(link.mutex);
      link.progressBytes = static_cast<int32_t>(out.size());
      link.progressTotal = total;
      link.progressPending = true;
    }
  }
}

// Logs in and selects binary mode. Any earlier connection is dropped first, and each failure
// closes the new one, so a later download finds no transport and fails at once instead of using a
// half-made login.
int DoConnect(Link& link, Conn& control, const Command& command) {
  Close(control);
  if (HasBreak(command.first) || HasBreak(command.second)) {
    Note(link, "a user or password holding a line break");
    return kProtocolFault;
  }
  control.transport = MakeTransport();
  if (!control.transport || !control.transport->Open(link.host, link.port, link.ended)) {
    Note(link, "could not connect to " + HostPort(link, link.port));
    Close(control);
    return kControlFailed;
  }
  Note(link, "connected to " + HostPort(link, link.port));
  auto fail = [&](int status) {
    Close(control);
    return status;
  };
  int status = kOk;
  int code = Reply(link, control, status, nullptr);
  if (!code) return fail(status);
  if (code != 220) return fail(kBadGreeting);
  code = Ask(link, control, "USER " + command.first, status);
  if (!code) return fail(status);
  // 331 and 332 ask for more, and the password is sent. After any other code no password goes out,
  // and the reply to TYPE decides whether the session works.
  if (code == 331 || code == 332) {
    code = Ask(link, control, "PASS " + command.second, status);
    if (!code) return fail(status);
    if (code != 230) return fail(kPasswordRefused);
  }
  // Binary mode: in text mode the server could change line endings, and the byte count would no
  // longer match the listing.
  code = Ask(link, control, "TYPE I", status);
  if (!code) return fail(status);
  if (code != 200) return fail(kProtocolFault);
  return kOk;
}

// The data port of a PASV reply's "(h1,h2,h3,h4,p1,p2)"; 0 when there is none.
int PasvPort(const std::string& line) {
  // For "(10,0,0,5,19,137)" the port is 19 * 256 + 137 = 5001. The four address numbers must be
  // well formed too, though only the last two are used.
  size_t at = line.find('(');
  if (at == std::string::npos) return 0;
  ++at;
  int values[6] = {};
  for (int i = 0; i < 6; ++i) {
    int digits = 0, value = 0;
    // Four digits are enough to reveal a number over 255, and the cap keeps value from
    // overflowing.
    while (at < line.size() && Digit(line[at]) && digits < 4) {
      value = value * 10 + (line[at] - '0');
      ++at;
      ++digits;
    }
    if (digits == 0 || value > 255) return 0;
    if (i < 5) {
      if (at >= line.size() || line[at] != ',') return 0;
      ++at;
    }
    values[i] = value;
  }
  return values[4] * 256 + values[5];
}

// Asks for a passive port and connects to it, leaving data open on success. Each transfer needs
// its own call, made before LIST or RETR, since the server sends over the connection that is
// already there.
int OpenData(Link& link, Conn& control, Conn& data) {
  Close(data);
  int status = kOk;
  std::string first;
  const int code = Ask(link, control, "PASV", status, &first);
  if (!code) return status;
  if (code != 227) {
    Note(link, "PASV answered " + std::to_string(code));
    return kProtocolFault;
  }
  const int port = PasvPort(first);
  if (port == 0) {
    Note(link, "a PASV answer with no address");
    return kProtocolFault;
  }
  // The address in the reply is never used: the data goes to the host the control connection uses.
  data.transport = MakeTransport();
  if (!data.transport || !data.transport->Open(link.host, static_cast<uint16_t>(port), link.ended)) {
    Note(link, "could not open the data connection to " + HostPort(link, port));
    Close(data);
    return kDataFailed;
  }
  return kOk;
}

// Whether the names are those of a park download: a park name on the server, and a local file in
// the folder of its first 19 characters whose name is the rest and ".LAYS".
bool ParkDownload(const std::string& remote, const std::string& local) {
  // The names come from outside the worker. A break in the remote name would add a command to the
  // control connection.
  if (HasBreak(remote) || local.empty() || HasBreak(local)) return false;
  const size_t slash = remote.rfind('/');
  const std::string name = slash == std::string::npos ? remote : remote.substr(slash + 1);
  if (!IsParkName(name)) return false;
  const std::filesystem::path path(local);
  const std::string file = path.filename().string();
  // The extension test takes the last five characters, so a shorter name must be turned away
  // before substr.
  if (file.size() <= 4) return false;
  std::string extension = file.substr(file.size() - 5);
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (extension != ".LAYS") return false;
  // The folder name and the file name without its extension are joined and must equal the remote
  // name exactly.
  return path.parent_path().filename().string() + file.substr(0, file.size() - 5) == name;
}

// The size in the fifth field of a listing line.
bool ListedSize(const std::vector<unsigned char>& listing, uint64_t& size) {
  const size_t n = listing.size();
  size_t at = 0;
  auto ends_field = [](unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
  // Skips four fields: in "-rw-r--r-- 1 ftp ftp 4096 Jan" it stops at 4096. Line ends finish a
  // field but are not skipped, so a first line with too few fields gets stuck there and fails the
  // digit test instead of borrowing from the next line.
  for (int field = 0; field < 4; ++field) {
    while (at < n && !ends_field(listing[at])) ++at;
    if (at >= n) return false;
    while (at < n && (listing[at] == ' ' || listing[at] == '\t')) ++at;
  }
  if (at >= n || !Digit(static_cast<char>(listing[at]))) return false;
  size = 0;
  // Twelve digits stay far below the limit of uint64_t, so the sum cannot overflow.
  for (int digits = 0; at < n && digits < 12 && Digit(static_cast<char>(listing[at])); ++at, ++digits)
    size = size * 10 + (listing[at] - '0');
  return true;
}

// Writes the whole park under a temporary name beside the target and then renames it, so the final
// name never shows a half-written file. On failure the temporary file is removed.
bool Place(Link& link, const std::string& local, const std::vector<unsigned char>& bytes) {
  const std::string part = local + ".part";
  // Made new, so a link planted at the temporary name is removed, not written through.
  FILE* file = kvl::OpenNewStream(part);
  bool ok = file != nullptr;
  if (file) {
    ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that it runs even after a short write. Its result counts because
    // buffered bytes may reach the disk only here.
    ok = std::fclose(file) == 0 && ok;
  }
  if (!ok) {
    Note(link, "could not write " + part);
    std::remove(part.c_str());
    return false;
  }
  if (std::rename(part.c_str(), local.c_str()) != 0) {
    // Saved at once, since building the note may change errno.
    const int error = errno;
    Note(link, "could not move the park to " + local + ": " + std::strerror(error));
    std::remove(part.c_str());
    return false;
  }
  return true;
}

void SetProgress(Link& link, int32_t total) {
  std::lock_guard<std::mutex> hold(link.mutex);
  link.progressBytes = 0;
  link.progressTotal = total;
  link.progressPending = true;
}

// Ends a data transfer whose reading gave status: kOk only when the server confirms it. A transfer
// broken off inside its data leaves a closing reply unread on the control connection; closing that
// too keeps the reply from answering the next command.
int EndTransfer(Link& link, Conn& control, Conn& data, int status) {
  Close(data);
  if (status) {
    Close(control);
    return status;
  }
  // The server sends this second reply on the control connection after the data; reading it here
  // keeps commands and replies in step.
  const int code = Reply(link, control, status, nullptr);
  if (!code) return status;
  if (code != 226 && code != 250) return kNotAvailable;
  return kOk;
}

// Makes two transfers: LIST to learn the size, then RETR for the bytes, each over a fresh data
// connection. The park is held in memory and checked there, and the local file is touched only
// after every check has passed.
int DoDownload(Link& link, Conn& control, const Command& command) {
  const std::string& remote = command.first;
  const std::string& local = command.second;
  if (!ParkDownload(remote, local)) {
    Note(link, "refused a download that is not a park (" + remote + ")");
    return kNotAvailable;
  }
  Conn data;
  if (const int status = OpenData(link, control, data)) return status;
  // Reports a total of 0 until the listing gives the size.
  SetProgress(link, 0);
  int status = kOk;
  int code = Ask(link, control, "LIST " + remote, status);
  if (!code) return status;
  if (code == 550) {
    Note(link, remote + " is not on the server");
    return kNotAvailable;
  }
  if (code != 125 && code != 150) return kProtocolFault;
  std::vector<unsigned char> listing;
  // ReadData is an argument, so it finishes before EndTransfer closes the data connection and
  // judges the status.
  if ((status = EndTransfer(link, control, data,
                            ReadData(link, data, listing, kLongestListing, false, 0))) != kOk)
    return status;
  uint64_t size = 0;
  if (!ListedSize(listing, size)) {
    Note(link, "a listing with no size");
    return kNotAvailable;
  }
  // Checked before RETR, because the listed size becomes the limit on how much is held in memory.
  if (size > kLargestPark) {
    Note(link, "a park of " + std::to_string(size) + " bytes");
    return kProtocolFault;
  }
  if ((status = OpenData(link, control, data)) != kOk) return status;
  code = Ask(link, control, "RETR " + remote, status);
  if (!code) return status;
  if (code == 550) return kNotAvailable;
  if (code != 125 && code != 150) return kProtocolFault;
  SetProgress(link, static_cast<int32_t>(size));
  std::vector<unsigned char> park;
  // The listed size serves as the read limit. Extra bytes end the transfer here; too few are
  // caught by the comparison below.
  if ((status = EndTransfer(link, control, data,
                            ReadData(link, data, park, static_cast<size_t>(size), true,
                                     static_cast<int32_t>(size)))) != kOk)
    return status;
  if (park.size() != size) {
    Note(link, "received " + std::to_string(park.size()) + " of " + std::to_string(size) + " bytes");
    return kConnectionFailed;
  }
  if (const char* refusal = CheckPark(park.data(), park.size(), link.legal)) {
    Note(link, "refused the park " + remote + ": " + refusal);
    return kProtocolFault;
  }
  if (!Place(link, local, park)) return kDataFailed;
  Note(link, "downloaded " + remote + " (" + std::to_string(park.size()) + " bytes)");
  return kOk;
}

int DoQuit(Link& link, Conn& control) {
  if (!control.transport) return kConnectionFailed;
  int status = kOk;
  const int code = Ask(link, control, "QUIT", status);
  // A code of 0 means that no reply came, which is accepted because the connection is being closed
  // anyway.
  if (code != 0 && code != 221) return kProtocolFault;
  Close(control);
  return kOk;
}

// The worker's loop, which runs until the link is ended; a quit closes the connection but leaves
// the worker waiting for a new connect. Commands run without the mutex, so a slow server never
// blocks Queue or Pump.
void Serve(const std::shared_ptr<Link>& link) {
  Conn control;
  while (true) {
    Command command;
    {
      std::unique_lock<std::mutex> hold(link->mutex);
      link->wake.wait(hold, [&] { return link->ended.load() || !link->commands.empty(); });
      if (link->ended.load()) break;
      command = std::move(link->commands.front());
      link->commands.pop_front();
      // Set under the same lock that empties the queue, so Settled cannot look in between and find
      // neither a queued nor a running command.
      link->working = true;
    }
    int code = kOk;
    if (command.kind == 1) {
      code = DoConnect(*link, control, command);
      Wipe(command.second.data(), command.second.size());
    } else if (command.kind == 3) {
      code = control.transport ? DoDownload(*link, control, command) : kConnectionFailed;
    } else {
      code = DoQuit(*link, control);
    }
    // The result is stored and working cleared under one lock, so once Settled sees the command
    // finished, its result is there for Pump.
    std::lock_guard<std::mutex> hold(link->mutex);
    link->results.emplace_back(command.kind, code);
    link->working = false;
  }
  Close(control);
}

void Run(std::shared_ptr<Link> link) {
  Serve(link);
  // Gives up the worker's hold on the link before the count drops, so the link is no longer in use
  // by this thread when WaitForWorkers returns.
  link.reset();
  Workers& workers = RunningWorkers();
  std::lock_guard<std::mutex> hold(workers.mutex);
  --workers.running;
  workers.gone.notify_all();
}

// Hands the command to the owner's live link, if there is one. Otherwise a new link replaces the
// old: a connect starts a worker for it, and any other command gets a failed result at once, still
// delivered by Pump and not from inside this call.
void Queue(void* owner, Command command) {
  auto& links = Links();
  const auto found = links.find(owner);
  if (found != links.end() && !found->second->ended.load()) {
    Link& link = *found->second;
    std::lock_guard<std::mutex> hold(link.mutex);
    link.commands.push_back(std::move(command));
    link.wake.notify_all();
    return;
  }
  auto link = std::make_shared<Link>();
  // Results not yet pumped move to the new link ahead of its own. Two downloads without a
  // connection thus give two failures, in order.
  if (found != links.end()) {
    std::lock_guard<std::mutex> hold(found->second->mutex);
    link->results = std::move(found->second->results);
    found->second->results.clear();
  }
  if (command.kind == 1) {
    const Settings& settings = Set();
    link->host = Server();
    link->port = settings.port;
    link->idleMs = settings.idleMs;
    link->legal = settings.legal;
    links[owner] = link;
    {
      // Counted before the thread starts; otherwise WaitForWorkers could see 0 while a worker was
      // just beginning.
      std::lock_guard<std::mutex> hold(RunningWorkers().mutex);
      ++RunningWorkers().running;
    }
    std::thread(Run, link).detach();
    std::lock_guard<std::mutex> hold(link->mutex);
    link->commands.push_back(std::move(command));
    link->wake.notify_all();
    return;
  }
  link->results.emplace_back(command.kind, kConnectionFailed);
  // Marks a link that has no worker, so the next command makes a new one instead of queueing where
  // nobody reads.
  link->ended = true;
  links[owner] = link;
}

}  // namespace

void SetReports(const Reports& reports) { Set().reports = reports; }
void SetLegalTexts(const LegalTexts& texts) { Set().legal = texts; }
// Like the legal texts and the idle limit, this reaches only links made afterwards; a live link
// keeps its copy, even for a second connect.
void SetPort(uint16_t port) { Set().port = port; }
void SetIdleMs(int32_t milliseconds) { Set().idleMs = milliseconds; }
uint16_t Port() { return Set().port; }

void Connect(void* owner, const std::string& user, const std::string& password) {
  Queue(owner, Command{1, user, password});
}

void Download(void* owner, const std::string& remote, const std::string& local_host_path) {
  Queue(owner, Command{3, remote, local_host_path});
}

void Quit(void* owner) { Queue(owner, Command{2, {}, {}}); }

bool Has(void* owner) { return Links().count(owner) != 0; }

// True when no live link has a command queued or running. Results may still be waiting for Pump.
bool Settled() {
  for (const auto& [owner, link] : Links()) {
    if (link->ended.load()) continue;
    std::lock_guard<std::mutex> hold(link->mutex);
    if (link->working || !link->commands.empty()) return false;
  }
  return true;
}

// Forgets the owner at once and does not wait for the worker. Results and notes not yet pumped are
// dropped with the link.
void End(void* owner) {
  auto& links = Links();
  const auto found = links.find(owner);
  if (found == links.end()) return;
  {
    // Held while ended is set, so the change cannot fall between the worker's test and its sleep,
    // where the wake-up would be lost.
    std::lock_guard<std::mutex> hold(found->second->mutex);
    found->second->ended = true;
    found->second->wake.notify_all();
  }
  links.erase(found);
}

void EndAll() {
  std::vector<void*> owners;
  // The owners are copied first because End erases from the map being walked.
  for (const auto& entry : Links()) owners.push_back(entry.first);
  for (void* owner : owners) End(owner);
}

// False when the time runs out first. An idle worker leaves only after its link has ended, so call
// End or EndAll before this.
bool WaitForWorkers(int milliseconds) {
  Workers& workers = RunningWorkers();
  std::unique_lock<std::mutex> hold(workers.mutex);
  return workers.gone.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] { return workers.running == 0; });
}

void Pump() {
  // A copy of the map, since a callback may connect or end an owner and change the map during the
  // walk. The copied pointers also keep each link alive.
  const std::vector<std::pair<void*, std::shared_ptr<Link>>> visit(Links().begin(), Links().end());
  for (const auto& [owner, link] : visit) {
    std::deque<std::pair<int32_t, int32_t>> results;
    std::vector<std::string> notes;
    int32_t bytes = 0, total = 0;
    bool pending = false;
    {
      std::lock_guard<std::mutex> hold(link->mutex);
      // Everything is taken out under the lock and reported after it is released; a callback that
      // queues a command locks the same mutex and would otherwise deadlock.
      results.swap(link->results);
      notes.swap(link->notes);
      bytes = link->progressBytes;
      total = link->progressTotal;
      pending = link->progressPending;
      link->progressPending = false;
    }
    for (const std::string& note : notes) kvl::Log("%s", note.c_str());
    const Reports reports = Set().reports;
    if (pending && reports.progress) reports.progress(owner, bytes, total);
    for (const auto& [state, answered] : results) {
      // Looked up again for each result, because the previous callback may have ended the owner or
      // given it another link; the rest of this link's results are then not reported.
      const auto now = Links().find(owner);
      if (now == Links().end() || now->second != link) break;
      kvl::Log("online ftp: state %d answered %d", state, answered);
      if (Set().reports.done) Set().reports.done(owner, state, answered);
    }
  }
}

}  // namespace kvl::online::loom::ftp
