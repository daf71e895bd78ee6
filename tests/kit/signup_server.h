// A loopback responder for the account exchanges, on 127.0.0.1 at a port the system picks: it reads
// one request ("Lc" frame of type 20, 22 or 24) per connection and answers with 21, 23 or 25, the
// chosen status and, for a status 0 on a sign-up or new password, the 68-byte account. Switches make
// it close without answering, stay silent, announce 69 payload bytes or answer another type. Every
// wait is bounded. Test support only.
//
//   kvl::kit::SignupServer server;
//   kvl::online::loom::SetServer("127.0.0.1");
//   Exchange("127.0.0.1", server.Port(), request, 9, cancel, 20);
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvl::kit {

struct SignupServerSwitches {
  uint16_t status = 0;
  std::u16string name = u"Ada_Lane";  // the account's name in a status-0 reply
  uint32_t player = 4242;
  bool close_without_answer = false;
  bool silent = false;          // reads the request, never answers, keeps the connection
  bool announce_69 = false;     // the header announces 69 payload bytes (and they follow)
  bool other_type = false;      // answers with type 23 whatever was asked
  bool hold_answer = false;     // answers only once Release is called (at most 5 s later)
};

struct SignupRequestSeen {
  uint16_t type = 0;
  uint16_t param = 0;
  uint32_t request = 0;
  std::string bytes;  // the whole message
};

class SignupServer {
 public:
  explicit SignupServer(SignupServerSwitches switches = {});
  ~SignupServer();
  SignupServer(const SignupServer&) = delete;
  SignupServer& operator=(const SignupServer&) = delete;

  uint16_t Port() const { return port_; }
  std::vector<SignupRequestSeen> Requests() const;
  bool WaitForRequests(size_t count, int milliseconds) const;
  // Lets a server made with hold_answer answer.
  void Release();
  // The reply the switches give to a request.
  static std::string Answer(const SignupRequestSeen& request, const SignupServerSwitches& switches);

 private:
  void Loop();
  void Serve(int fd);

  SignupServerSwitches switches_;
  int listener_ = -1;
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<SignupRequestSeen> requests_;
  std::vector<int> held_;
  bool stop_ = false;
  bool released_ = false;
  std::thread thread_;
};

}  // namespace kvl::kit
