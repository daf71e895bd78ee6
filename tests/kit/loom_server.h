// A framed-protocol online server for the tests, on 127.0.0.1 at a port the system picks (or one
// asked for). It reads requests ("Lc" frames) and answers each by its type: login 8 with 9, news 4,
// 5 and 7 alike, city 100 with a list reply 1100 for the query asked, upload 200 with the grant
// 1200 and 201 with 1201, votes 10 with 0 (or 65535), chat 300 with 301 echoing the message, and
// 302 pushes on demand or after every reply. Switches make it misbehave. Every wait is bounded.
// Test support only.
//
//   kvl::kit::LoomServer server;                 // answering
//   kvl::online::loom::SetServer("127.0.0.1");
//   kvl::online::loom::Connect(&key, Kind::Login, nullptr, server.Port(), Callback);
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvl::kit {

struct LoomRequest {
  uint16_t type = 0;
  uint16_t param = 0;
  uint32_t sequence = 0;
  uint32_t request = 0;
  std::string payload;
};

struct LoomServerSwitches {
  bool wrong_lead = false;        // every reply leads with "Lx"
  bool oversized = false;         // every reply announces 1,048,577 bytes
  bool out_of_order = false;      // the first two replies go out second first
  int close_after = -1;           // the connection closes once this many replies are written
  bool silent = false;            // requests are read, never answered
  bool one_byte_writes = false;   // every write is one byte
  bool push_after_reply = false;  // a chat push (302) follows every reply
  int vote_status = -1;           // -1: votes get type 0; else type 65535 with this status
  // After its first reply a connection gets this many header-only chat pushes (302, no payload)
  // behind it, as fast as it reads them, or until it closes.
  uint64_t flood_headers = 0;
  bool flood_first = false;  // the flood goes before the first reply instead, which follows it
  uint16_t port = 0;         // the port to listen on; 0 lets the system pick one
};

class LoomServer {
 public:
  explicit LoomServer(LoomServerSwitches switches = {});
  ~LoomServer();
  LoomServer(const LoomServer&) = delete;
  LoomServer& operator=(const LoomServer&) = delete;

  uint16_t Port() const { return port_; }
  // The bytes sent in answer to a request, in place of the answer by type (set before connecting).
  using Answer = std::function<std::string(const LoomRequest&)>;
  void SetAnswer(Answer answer);
  // Bytes to every open connection now.
  void Send(const std::string& bytes);
  std::vector<LoomRequest> Requests() const;
  // True once that many requests arrived (or connections were accepted) within the time.
  bool WaitForRequests(size_t count, int milliseconds) const;
  bool WaitForAccepted(int count, int milliseconds) const;
  // True once a connection was accepted and every one is closed by its client, all it sent read.
  bool WaitForAllClosed(int milliseconds) const;
  // The flood's pushes written so far, over every connection, and its connections the client closed
  // before the flood was all written.
  uint64_t FloodWritten() const;
  int FloodsCutShort() const;

  // The answer by type, as the server sends it with these switches.
  static std::string AnswerByType(const LoomRequest& request, const LoomServerSwitches& switches);
  // The push that push_after_reply sends: code 19, narrow "42", wide "hi".
  static std::string Push();

 private:
  struct Client {
    int fd = -1;
    std::string in{};
    std::string out{};
    int replies = 0;
    bool close_when_written = false;
    std::string held{};  // out_of_order: the first reply, sent after the second
    bool holding = false;
    uint64_t flood_left = 0;    // pushes still to be queued
    uint64_t flood_queued = 0;  // flood bytes in out, which go out after the reply
    std::string after_flood{};  // flood_first: the first reply
  };
  void TopUpFlood(Client& client);
  void Loop();
  void Take(Client& client);
  void Reply(Client& client, const LoomRequest& request);

  LoomServerSwitches switches_;
  int listener_ = -1;
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Client> clients_;
  std::vector<LoomRequest> requests_;
  int accepted_ = 0;
  uint64_t flood_written_ = 0;
  int floods_cut_short_ = 0;
  Answer answer_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace kvl::kit
