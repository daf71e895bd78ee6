// One account exchange (sign-up, reset code, new password) over a connection of its own, and the
// job that runs it on a detached thread so the forms keep drawing: they start it, ask Done once a
// frame, Take the result, and may drop the job at any time, which asks the thread to stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "online/signup_requests.h"

namespace kvl::online::signup {

// Sending and receiving together must end within this many seconds.
inline constexpr int kExchangeSeconds = 20;

class Job {
 public:
  struct State {
    std::atomic<bool> cancel{false};
    std::mutex mutex;  // guards everything below
    bool running = false;
    bool done = false;
    Result result;
  };

  Job();
  // Raises the cancel flag and lets go; a running thread ends on its own and frees the state.
  ~Job();
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // Nothing while an exchange of this job runs; else logs the "sent to" line and starts the thread
  // with its own copies of everything.
  void Start(const std::string& host, uint16_t port, const Request& request, uint16_t language);
  bool Running() const;
  bool Done() const;
  // The result, leaving the empty one and done false; before the end, the empty result.
  Result Take();

 private:
  std::shared_ptr<State> state_;
};

// Check, connect, send, receive and parse within the time limit; cancel is only read.
Result Exchange(const std::string& host, uint16_t port, const Request& request, uint16_t language,
                const std::atomic<bool>& cancel, int seconds);

// The account name as the log shows it: each unit's low byte, "?" outside printable ASCII.
std::string LogName(const std::u16string& name);

// Tests only: sees the exchange thread's copy of the request just after it was wiped.
using WipedHook = void (*)(const Request& copy);
void SetWipedHook(WipedHook hook);

}  // namespace kvl::online::signup
