// The online server and its connection lines. The game names each connection by a key of its own
// (the address of its connection object); every open connection is a line, a detached thread that
// connects through a Transport, sends the requests the main thread framed, checks and queues the
// replies, and ends with a notice when anything goes wrong. Only the main thread's pump
// (loom_pump.h) hands replies to the game. Everything here but the line's thread runs on the main
// thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "online/loom_chat.h"
#include "online/loom_frame.h"
#include "online/loom_transport.h"

namespace kvl::online::loom {

enum class Kind : int32_t { Login = 0, News = 1, City = 2, Upload = 3, Chat = 4, Vote = 5 };
// "login", "news", "city", "upload", "chat", "vote", and "?" for any other value.
const char* KindName(Kind kind);

// The game's callback: (code, request number, context, record); negative codes are failures.
using Callback = void (*)(int code, int request, void* context, void* record);
using ChatCallback = void (*)(const void* key, int code, int value, const std::vector<ChatToken>& tokens,
                              void* context);

// A reply, or (type 3) the notice that the line ended.
struct Reply {
  uint16_t type = 0;
  uint16_t status = 0;
  uint32_t request = 0;
  std::vector<unsigned char> payload;
  // Only on an end notice: the line never queued a reply.
  bool unreachable = false;
};
inline constexpr uint16_t kEndNotice = 3;

struct Outgoing {
  uint32_t request = 0;
  std::vector<unsigned char> bytes;  // header and payload
};

struct Progress {
  enum : uint32_t { Queued = 2, Sending = 3, Sent = 4, Receiving = 5, Answered = 6 };
  uint32_t request = 0;
  uint32_t state = Queued;
  uint32_t done = 0;
  uint32_t total = 0;
  // When the request was all sent: from then on its answer has kAnswerSpans idle limits to come.
  std::chrono::steady_clock::time_point sent_at{};
};

// What the main thread and the line's thread share.
struct Line {
  std::mutex mutex;
  std::deque<Outgoing> outgoing;
  std::list<Progress> progress;
  std::deque<Reply> replies;
  std::list<std::string> log_lines;
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> sending{0};
  std::atomic<uint32_t> receiving{0};
  std::unique_ptr<Transport> transport;
  std::string host;
  uint16_t port = 0;
  bool got_reply = false;
  // Bytes of the replies waiting for the pump, each with its header (under the mutex).
  size_t queued_bytes = 0;
  // Set by the line's thread while it is connected and finds nothing to read or send, cleared
  // before it reads what arrived; finished once the thread is done. A pass on the fixed clock
  // waits for these (loom_pump.h).
  std::atomic<bool> quiet{false};
  std::atomic<bool> finished{false};

  ~Line();
};

// A reply the pump is handing over across passes (loom_pump.cpp).
struct Serving;

// One open connection; touched only by the main thread.
class Owner {
 public:
  Owner() = default;
  ~Owner();
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  // Replaces the session password, zeroing the old one.
  void SetPassword(const char16_t* text, size_t most);

  Kind kind = Kind::Login;
  Callback callback = nullptr;
  std::shared_ptr<Line> line;
  bool released = false;
  uint32_t next_request = 10;
  std::map<uint32_t, void*> pending;
  uint16_t language = 0;
  int32_t player_id = 0;
  int32_t customer_id = 0;
  std::u16string password;
  ChatCallback chat_callback = nullptr;
  // The reply the pump has begun handing over and not finished (a long list takes several passes).
  std::shared_ptr<Serving> serving;
};

// The one online server; empty means none is configured.
void SetServer(const std::string& host);
const std::string& Server();
bool Active();
// Service name ("LoginServer", "NewsServer", "CityServer") to the host the server advertised.
std::map<std::string, std::string>& Advertised();
std::map<const void*, std::shared_ptr<Owner>>& Owners();

// Opens a connection of any kind but chat under the key; false when none could be opened. The
// key's earlier connection is released in every case but a chat kind (which opens nothing).
bool Connect(const void* key, Kind kind, const char* host, uint16_t port, Callback callback);
bool ChatConnect(const void* key, const char* host, uint16_t port, ChatCallback callback);
// Ends the key's connection without a notice to the game.
void Release(const void* key);
// which non-zero: the request being sent; else the request whose reply is being received; 0 none.
uint32_t GetCurrentMessage(const void* key, int which);
// The counts of a request that is being sent or whose reply is being received; else untouched.
void MonitorMessage(const void* key, uint32_t request, int* done, int* total);

Owner* Find(const void* key);
// Frames a request (numbered from 10 per connection) and hands it to the line; the request number.
uint32_t Queue(Owner& owner, uint16_t type, uint16_t param, const std::vector<unsigned char>& payload,
               void* context);

// A line with a request outstanding ends when no byte of a request or of its answer moved for this
// long (pushes, which answer nothing, do not count), or when a request's whole answer has not come
// within kAnswerSpans times as long of its being sent. 30 s; tests shorten it.
void SetIdleMs(int milliseconds);
int IdleMs();
inline constexpr int kAnswerSpans = 4;
// The replies waiting for the pump on one line may be this many, and hold this many bytes with
// their headers: a line that would pass either ends, so that a server cannot fill the memory with
// replies the game has not taken yet, however small.
inline constexpr size_t kMostQueuedReplies = 4096;
inline constexpr size_t kMostQueuedReplyBytes = size_t{16} << 20;
// What a reply counts for against kMostQueuedReplyBytes.
inline size_t QueuedCost(size_t payload) { return kHeaderSize + payload; }

// Whether the line owes the game nothing: its thread has finished, or every request it was
// handed is answered and nothing that arrived is left unread. Main thread.
bool Settled(Line& line);

// The line's thread, and its end (the second with the line's mutex held).
void Run(std::shared_ptr<Line> line);
void Ended(Line& line, const std::string& reason);
void Disconnect(Line& line, const std::string& reason);

}  // namespace kvl::online::loom
