/*
 * Carries the game's online connections, each on its own detached thread that shares a Line with
 * the main thread. Queue frames a request on the main thread and leaves it in the Line; Run's loop
 * sends it piece by piece, reassembles the replies and appends them to the Line for the main
 * thread to take. The Line's mutex guards the queues and the progress list, and atomics carry the
 * flags that are read without it. A failure on the thread queues an end notice behind the replies
 * already waiting, whereas a release sets stop and waits for nothing.
 */
#include "online/loom_lines.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

#include "base/log.h"
#include "online/loom_frame.h"

namespace kvl::online::loom {

namespace {

// Also bounds how long a thread waiting on an idle line can take to notice stop.
constexpr int kTurnMs = 100;
// WriteSome sends at most one such piece per turn of Run's loop, so a large upload still lets
// replies, stop and the time limits be looked at in between.
constexpr size_t kSendPiece = 8192;
// Reads per turn, so that a line flooded with data still sees stop.
constexpr int kReadsPerTurn = 64;

// Atomic because the main thread sets it while the line threads read it on each turn.
std::atomic<int>& IdleLimit() {
  static std::atomic<int> limit{30000};
  return limit;
}

// Has no lock: it belongs to the main thread, and a line's thread uses the copy in Line::host
// instead.
std::string& ServerSlot() {
  static std::string host;
  return host;
}

const char* ServiceOf(Kind kind) {
  switch (kind) {
    case Kind::Login:
      return "LoginServer";
    case Kind::News:
      return "NewsServer";
    default:
      return "CityServer";
  }
}

// A host named by the game is used only if the server advertised that same host for the service.
// With "NewsServer" advertised as "a", a News connection asking for "a" goes to "a"; asking for
// "b", or passing null, goes to Server().
std::string ChooseHost(Kind kind, const char* asked) {
  const std::string host = asked ? asked : "";
  switch (kind) {
    // An upload carries the player's password, so it goes to the configured server whatever host
    // the game names.
    case Kind::Upload:
    case Kind::Chat:
    case Kind::Vote:
      return Server();
    default: {
      const auto found = Advertised().find(ServiceOf(kind));
      if (found != Advertised().end() && !host.empty() && host == found->second) return host;
      return Server();
    }
  }
}

std::shared_ptr<Owner> Open(const void* key, Kind kind, const char* host, uint16_t port, Callback callback,
                            ChatCallback chat_callback) {
  // Comes before the checks, so a failed open still ends the key's earlier connection.
  Release(key);
  if (Server().empty() || (!callback && !chat_callback)) return nullptr;
  auto line = std::make_shared<Line>();
  line->transport = MakeTransport();
  line->host = ChooseHost(kind, host);
  line->port = port;
  if (!line->transport) return nullptr;
  auto owner = std::make_shared<Owner>();
  owner->kind = kind;
  owner->callback = callback;
  owner->chat_callback = chat_callback;
  owner->line = line;
  Log("online: the %s connection goes to %s:%u", KindName(kind), line->host.c_str(), unsigned{port});
  try {
    // The thread gets its own shared_ptr to the Line, which keeps the Line alive after Release has
    // dropped the Owner. The owner is entered in the map only after the thread has started, so a
    // failed start leaves no entry behind.
    std::thread(Run, line).detach();
  } catch (const std::system_error&) {
    Log("online: the %s connection could not start its thread", KindName(kind));
    return nullptr;
  }
  Owners()[key] = owner;
  return owner;
}

// What the thread reads of one reply at a time.
struct Reading {
  unsigned char header[kHeaderSize] = {};
  // Bytes of the header, and below of the payload, received so far; a reply may arrive over many
  // reads and turns, so they persist between calls of ReadSome.
  size_t have = 0;
  bool in_payload = false;
  bool push = false;
  Header current;
  std::vector<unsigned char> payload;
  size_t payload_have = 0;
};

// The line's end or nothing; the reply completed is queued under the mutex.
bool Complete(Line& line, Reading& r) {
  std::lock_guard<std::mutex> hold(line.mutex);
  Reply reply;
  reply.type = r.current.type;
  reply.status = r.current.status;
  reply.request = r.current.request;
  reply.payload = std::move(r.payload);
  line.queued_bytes += QueuedCost(reply.payload.size());
  line.replies.push_back(std::move(reply));
  // From here on an end notice of this line no longer says unreachable.
  line.got_reply = true;
  line.receiving.exchange(0);
  // The front entry is this reply's request, as StartReply checked. It stays in the list as
  // Answered until the header of the next answer removes it.
  if (!r.push && !line.progress.empty()) line.progress.front().state = Progress::Answered;
  r.payload.clear();
  r.payload_have = 0;
  r.in_payload = false;
  return true;
}

// A whole header has arrived: false when it ends the line.
bool StartReply(Line& line, Reading& r) {
  r.current = GetHeader(r.header);
  r.have = 0;
  if (r.current.lead[0] != 'L' || r.current.lead[1] != 's') {
    Disconnect(line, "a reply that does not start \"Ls\"");
    return false;
  }
  // Checked before the payload is allocated, since the length is whatever the server wrote.
  if (r.current.length > kLargestReply) {
    Disconnect(line, "a reply of " + std::to_string(r.current.length) + " bytes");
    return false;
  }
  r.push = r.current.type == kChatPush;
  {
    std::lock_guard<std::mutex> hold(line.mutex);
    // A game that stops taking replies must not let a pushing server fill the memory, with large
    // replies or with many small ones.
    if (line.replies.size() >= kMostQueuedReplies) {
      // Ended and not Disconnect: the mutex is already held here, and Disconnect would lock it a
      // second time.
      Ended(line, "the replies waiting for the game passed " + std::to_string(kMostQueuedReplies));
      return false;
    }
    if (line.queued_bytes + QueuedCost(r.current.length) > kMostQueuedReplyBytes) {
      Ended(line, "the replies waiting for the game passed 16 MiB");
      return false;
    }
    if (!r.push) {
      while (!line.progress.empty() && line.progress.front().state == Progress::Answered) line.progress.pop_front();
      // Answers must come in the order of the requests. With 10 answered and 11 outstanding, a
      // reply to 11 first drops 10 and then matches the front; a reply to 11 while 10 is still
      // unanswered ends the line.
      if (line.progress.empty() || line.progress.front().request != r.current.request) {
        Ended(line, "a reply to no request (" + std::to_string(r.current.request) + ")");
        return false;
      }
      line.receiving.exchange(r.current.request);
      line.progress.front().done = 0;
      line.progress.front().total = r.current.length;
    }
  }
  // An empty payload is completed at once: a read of zero bytes could return 0, which ReadSome
  // takes for a close by the server.
  if (r.current.length == 0) return Complete(line, r);
  r.payload.assign(r.current.length, 0);
  r.payload_have = 0;
  r.in_payload = true;
  return true;
}

// Reads what there is; false when the line ended. moved is set when a byte of an answer arrived:
// a push answers no request, so however many come, they do not keep a request waiting.
bool ReadSome(Line& line, Reading& r, bool& moved) {
  for (int turn = 0; turn < kReadsPerTurn; ++turn) {
    ssize_t n;
    if (!r.in_payload)
      n = line.transport->Receive(r.header + r.have, kHeaderSize - r.have);
    else
      n = line.transport->Receive(r.payload.data() + r.payload_have, r.payload.size() - r.payload_have);
    // Nothing more to read for now; a half-read header or payload stays in r for the next turn.
    if (n == -2) return true;
    if (n == 0) {
      Disconnect(line, "closed by the server");
      return false;
    }
    if (n < 0) {
      Disconnect(line, "a read failed");
      return false;
    }
    if (!r.in_payload) {
      r.have += static_cast<size_t>(n);
      if (r.have == kHeaderSize) {
        if (!StartReply(line, r)) return false;
        // Whether the bytes belong to a push is known only once the header is whole, so header
        // bytes count as movement only from here.
        if (!r.push) moved = true;
      }
      continue;
    }
    if (!r.push) moved = true;
    r.payload_have += static_cast<size_t>(n);
    {
      std::lock_guard<std::mutex> hold(line.mutex);
      if (!r.push && !line.progress.empty() && line.progress.front().request == line.receiving.load()) {
        Progress& p = line.progress.front();
        p.state = Progress::Receiving;
        p.done = static_cast<uint32_t>(r.payload_have);
        // An answer that came before its request was all sent counts from its first bytes.
        if (p.sent_at == std::chrono::steady_clock::time_point{}) p.sent_at = std::chrono::steady_clock::now();
      }
    }
    // Outside the block above because Complete locks the mutex itself.
    if (r.payload_have == r.payload.size()) Complete(line, r);
  }
  return true;
}

// The request being sent.
struct Writing {
  // While active, current is owned by the line's thread alone, so it can be sent without holding
  // the mutex.
  bool active = false;
  Outgoing current;
  size_t sent = 0;
};

// The mutex must be held for the call and for as long as the pointer is used, because the line's
// thread removes entries from this list.
Progress* FirstOf(Line& line, uint32_t request) {
  for (Progress& p : line.progress)
    if (p.request == request) return &p;
  return nullptr;
}

// Sends the next piece; false when the line ended.
bool WriteSome(Line& line, Writing& w, bool& moved) {
  if (!w.active) {
    std::lock_guard<std::mutex> hold(line.mutex);
    if (line.outgoing.empty()) return true;
    w.current = std::move(line.outgoing.front());
    line.outgoing.pop_front();
    w.sent = 0;
    w.active = true;
    line.sending.exchange(w.current.request);
    if (Progress* p = FirstOf(line, w.current.request)) {
      p->state = Progress::Sending;
      p->done = 0;
      p->total = static_cast<uint32_t>(w.current.bytes.size());
    }
  }
  // If each send takes its whole piece, a request of 20000 bytes goes out as 8192, 8192 and 3616.
  const size_t piece = std::min(kSendPiece, w.current.bytes.size() - w.sent);
  const ssize_t n = piece ? line.transport->Send(w.current.bytes.data() + w.sent, piece) : 0;
  // The transport took nothing now; w stays active and the same piece is tried again on a later
  // turn.
  if (n == -2) return true;
  if (n < 0) {
    Disconnect(line, "a write failed");
    return false;
  }
  if (n > 0) moved = true;
  w.sent += static_cast<size_t>(n);
  const bool all = w.sent == w.current.bytes.size();
  {
    std::lock_guard<std::mutex> hold(line.mutex);
    Progress* p = FirstOf(line, w.current.request);
    // An answer may begin before its request is all sent. ReadSome has then moved the state to
    // Receiving, and it must not be set back, nor its counts overwritten.
    if (p && p->state == Progress::Sending) {
      p->done = static_cast<uint32_t>(w.sent);
      if (all) {
        p->state = Progress::Sent;
        // Starts the time allowed for the whole answer, which Run checks.
        p->sent_at = std::chrono::steady_clock::now();
      }
    }
  }
  if (all) {
    // Zeroed before clear: afterwards size() is 0 and the wipe would cover nothing.
    Wipe(w.current.bytes.data(), w.current.bytes.size());
    w.current.bytes.clear();
    w.active = false;
    line.sending.exchange(0);
  }
  return true;
}

}  // namespace

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Login:
      return "login";
    case Kind::News:
      return "news";
    case Kind::City:
      return "city";
    case Kind::Upload:
      return "upload";
    case Kind::Chat:
      return "chat";
    case Kind::Vote:
      return "vote";
  }
  return "?";
}

// Requests that were never sent may hold a password. This runs when the last of the Owner and the
// thread lets go of the Line; the request being sent is no longer in outgoing, so Run wipes that
// one.
Line::~Line() {
  for (Outgoing& o : outgoing) Wipe(o.bytes.data(), o.bytes.size());
}

Owner::~Owner() { Wipe(password.data(), password.size() * sizeof(char16_t)); }

// Reads at most the given number of units, so the text needs no terminator if it is that long.
// Null leaves the password empty.
void Owner::SetPassword(const char16_t* text, size_t most) {
  Wipe(password.data(), password.size() * sizeof(char16_t));
  password.clear();
  if (!text) return;
  size_t n = 0;
  while (n < most && text[n] != 0) ++n;
  // Reserve first so that the text is written once, into storage that is wiped later.
  password.reserve(n);
  password.assign(text, n);
}

void SetServer(const std::string& host) {
  ServerSlot() = host;
  // The advertised hosts came with the earlier server and must not be honoured for the new one.
  // Lines already open keep their own host.
  Advertised().clear();
}

const std::string& Server() { return ServerSlot(); }

bool Active() { return !Server().empty(); }

std::map<std::string, std::string>& Advertised() {
  static std::map<std::string, std::string> hosts;
  return hosts;
}

std::map<const void*, std::shared_ptr<Owner>>& Owners() {
  static std::map<const void*, std::shared_ptr<Owner>> owners;
  return owners;
}

bool Connect(const void* key, Kind kind, const char* host, uint16_t port, Callback callback) {
  // Refused before Open, so the key's present connection is left alone; a chat line needs the
  // other callback type.
  if (kind == Kind::Chat) return false;
  return Open(key, kind, host, port, callback, nullptr) != nullptr;
}

bool ChatConnect(const void* key, const char* host, uint16_t port, ChatCallback callback) {
  return Open(key, Kind::Chat, host, port, nullptr, callback) != nullptr;
}

void Release(const void* key) {
  auto& owners = Owners();
  const auto found = owners.find(key);
  if (found == owners.end()) return;
  // The erase below may not destroy the owner, since others can share it; the flag tells them it
  // is no longer the key's connection.
  found->second->released = true;
  // The thread is not joined. It sees stop on its next turn and closes the transport itself.
  found->second->line->stop.exchange(true);
  owners.erase(found);
}

uint32_t GetCurrentMessage(const void* key, int which) {
  Owner* owner = Find(key);
  if (!owner) return 0;
  // Requests are numbered from 10, so 0 can stand for none.
  return which ? owner->line->sending.load() : owner->line->receiving.load();
}

void MonitorMessage(const void* key, uint32_t request, int* done, int* total) {
  Owner* owner = Find(key);
  if (!owner) return;
  Line& line = *owner->line;
  std::lock_guard<std::mutex> hold(line.mutex);
  const Progress* p = FirstOf(line, request);
  if (!p || (p->state != Progress::Sending && p->state != Progress::Receiving)) return;
  if (done) *done = static_cast<int>(p->done);
  if (total) *total = static_cast<int>(p->total);
}

Owner* Find(const void* key) {
  const auto found = Owners().find(key);
  return found == Owners().end() ? nullptr : found->second.get();
}

uint32_t Queue(Owner& owner, uint16_t type, uint16_t param, const std::vector<unsigned char>& payload,
               void* context) {
  const uint32_t n = owner.next_request++;
  Outgoing out;
  out.request = n;
  out.bytes.resize(kHeaderSize + payload.size());
  Header header;
  header.lead[0] = 'L';
  header.lead[1] = 'c';
  header.type = type;
  header.param = param;
  header.length = static_cast<uint32_t>(payload.size());
  header.sequence = n;
  header.request = n;
  PutHeader(out.bytes.data(), header);
  if (!payload.empty()) std::memcpy(out.bytes.data() + kHeaderSize, payload.data(), payload.size());
  // The context stays with the owner; the line's thread handles just the number.
  owner.pending[n] = context;
  Line& line = *owner.line;
  // Both lists grow under one lock, so the thread cannot take a request that has no progress
  // entry, whose answer would then end the line as a reply to no request. sent_at keeps its zero
  // value, which ReadSome reads as not yet all sent.
  std::lock_guard<std::mutex> hold(line.mutex);
  line.outgoing.push_back(std::move(out));
  line.progress.push_back(Progress{n, Progress::Queued, 0, 0});
  return n;
}

void SetIdleMs(int milliseconds) { IdleLimit().store(milliseconds); }

int IdleMs() { return IdleLimit().load(); }

// The caller holds the mutex and must then leave the loop itself, as this stops nothing. Clearing
// the progress list means no request counts as outstanding any more.
void Ended(Line& line, const std::string& reason) {
  line.log_lines.push_back("online: the connection to " + line.host + ":" + std::to_string(line.port) +
                           " ended: " + reason);
  Reply notice;
  notice.type = kEndNotice;
  notice.unreachable = !line.got_reply;
  line.replies.push_back(std::move(notice));
  line.progress.clear();
  line.receiving.exchange(0);
}

void Disconnect(Line& line, const std::string& reason) {
  std::lock_guard<std::mutex> hold(line.mutex);
  Ended(line, reason);
}

bool Settled(Line& line) {
  // Tested first because a finished line can still hold requests that will never be sent, and
  // these would keep it unsettled for good.
  if (line.finished.load()) return true;
  {
    std::lock_guard<std::mutex> hold(line.mutex);
    if (!line.outgoing.empty()) return false;
    for (const Progress& p : line.progress)
      if (p.state != Progress::Answered) return false;
  }
  // Read after the requests: a reply just completed may have more bytes behind it (the pushes a
  // server sends with it) that the thread is still reading, and until it is done it is not quiet.
  return line.quiet.load();
}

void Run(std::shared_ptr<Line> held) {
  Line& line = *held;
  Transport& transport = *line.transport;
  // Sets finished on each way out of Run, including the early return. The parameter outlives the
  // local variables, so the Line still exists when this runs.
  struct Finish {
    Line& line;
    ~Finish() { line.finished.store(true); }
  } finish{line};
  if (!transport.Open(line.host, line.port, line.stop)) {
    // An opening given up because of stop is a release, and the game gets no notice of it.
    if (!line.stop.load()) {
      const std::string failure = transport.Failure();
      Disconnect(line, failure.empty() ? "the server could not be reached"
                                       : "the server could not be reached: " + failure);
    }
    transport.Close();
    return;
  }
  {
    std::lock_guard<std::mutex> hold(line.mutex);
    line.log_lines.push_back("online: connected to " + line.host + ":" + std::to_string(line.port));
  }
  Reading reading;
  Writing writing;
  auto last_moved = std::chrono::steady_clock::now();
  while (!line.stop.load()) {
    bool want_write, busy = false;
    std::optional<uint32_t> late;
    const auto now = std::chrono::steady_clock::now();
    const auto idle = std::chrono::milliseconds(IdleMs());
    {
      std::lock_guard<std::mutex> hold(line.mutex);
      want_write = writing.active || !line.outgoing.empty();
      for (const Progress& p : line.progress) {
        if (p.state != Progress::Answered) busy = true;
        // With the limit at 30000 ms and four spans, a request fails 120000 ms after it was sent,
        // even if its answer is still trickling in. The number is copied into late because Ended
        // clears the list.
        if (!late && (p.state == Progress::Sent || p.state == Progress::Receiving) &&
            now - p.sent_at >= idle * kAnswerSpans)
          late = p.request;
      }
      // Every request ends by its own time, whatever else the server sends meanwhile.
      if (late) {
        Ended(line, "request " + std::to_string(*late) + " was not answered within " +
                        std::to_string(IdleMs() * kAnswerSpans) + " ms");
        break;
      }
    }
    if (!busy) {
      // With nothing outstanding the clock keeps restarting, so an unused line may stay open
      // indefinitely and the next request gets the full limit.
      last_moved = now;
    } else if (now - last_moved >= idle) {
      Disconnect(line, "the server sent nothing for too long");
      break;
    }
    // A look without waiting first: only a line with nothing to do is quiet while it waits.
    int ready = transport.Wait(want_write, 0);
    if (ready == 0) {
      line.quiet.store(true);
      ready = transport.Wait(want_write, kTurnMs);
      if (ready != 0) line.quiet.store(false);
    }
    if (ready < 0) {
      Disconnect(line, "a wait failed");
      break;
    }
    bool moved = false;
    if ((ready & 1) && !ReadSome(line, reading, moved)) break;
    if ((ready & 2) && !WriteSome(line, writing, moved)) break;
    if (moved) last_moved = std::chrono::steady_clock::now();
  }
  transport.Close();
  // A request cut off halfway may hold a password, and it is not among those Line's destructor
  // wipes.
  if (writing.active) Wipe(writing.current.bytes.data(), writing.current.bytes.size());
}

}  // namespace kvl::online::loom
