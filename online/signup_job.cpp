/*
 * Carries one account request from its check to a parsed answer, and lets a detached thread do so
 * while the caller polls. Exchange refuses a bad request before connecting, then sends the
 * message, reads the reply's header and as many payload bytes as that announces, and hands both to
 * ParseReply. Job and its thread share one State by shared_ptr, so the last to let go frees it;
 * the mutex guards the flags and the result, while the atomic cancel flag is polled between waits.
 * Callers Start, ask Done until it is true, then Take.
 */
#include "online/signup_job.h"

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "base/log.h"
#include "online/loom_frame.h"
#include "online/loom_transport.h"

namespace kvl::online::signup {

namespace {

// Every exchange asks one question on a connection of its own, so its number is always the first.
constexpr uint32_t kRequestNumber = 10;
// Keeps each wait short, so the cancel flag and the deadline are looked at again even while the
// connection is silent.
constexpr int kSliceMs = 100;

// Atomic because the exchange thread loads it while another thread may be setting it.
std::atomic<WipedHook> gWipedHook{nullptr};

const char* LogWord(Kind kind) {
  switch (kind) {
    case Signup: return "sign-up of";
    case Reset: return "reset code for";
    case Set: return "new password for";
  }
  return "request of";
}

// A fresh Result has the outcome Unreachable, so an empty one reads as a failure, not as success.
Result Empty() { return Result{}; }

}  // namespace

// Lossy above 0xFF: U+0141 has the low byte 0x41 and shows as "A", while U+00E9 shows as "?".
std::string LogName(const std::u16string& name) {
  std::string out;
  out.reserve(name.size());
  for (char16_t unit : name) {
    const unsigned char low = static_cast<unsigned char>(unit & 0xFF);
    out += (low >= 32 && low <= 126) ? static_cast<char>(low) : '?';
  }
  return out;
}

void SetWipedHook(WipedHook hook) { gWipedHook = hook; }

Result Exchange(const std::string& host, uint16_t port, const Request& request, uint16_t language,
                const std::atomic<bool>& cancel, int seconds) {
  Result result = Empty();
  const Outcome checked = Check(request);
  if (checked != Ok) {
    result.outcome = checked;
    return result;
  }
  std::unique_ptr<loom::Transport> transport = loom::MakeTransport();
  if (!transport) {
    result.detail = "no connection to make";
    return result;
  }
  if (!transport->Open(host, port, cancel)) {
    result.detail = transport->Failure();
    if (result.detail.empty()) result.detail = "the connection failed";
    return result;
  }
  std::vector<unsigned char> message = BuildRequest(request, language, kRequestNumber);
  // The clock starts once the connection is open, and one deadline covers sending and receiving
  // together.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  const auto late = [&] { return std::chrono::steady_clock::now() >= deadline; };
  // Ends the exchange on a failure: the message (which holds the password) zeroed, the connection closed.
  const auto fail = [&](Outcome outcome, std::string detail) {
    loom::Wipe(message.data(), message.size());
    transport->Close();
    result.outcome = outcome;
    result.detail = std::move(detail);
    return result;
  };

  size_t sent = 0;
  while (sent < message.size()) {
    if (cancel.load()) return fail(Unreachable, "stopped");
    if (late()) return fail(Unreachable, cancel.load() ? "stopped" : "no time to send the request");
    const int ready = transport->Wait(true, kSliceMs);
    if (ready < 0) return fail(Unreachable, "the connection failed while sending");
    // Bit 2 means ready to write, bit 1 ready to read. Without it, the loop returns to the cancel
    // and deadline checks.
    if (!(ready & 2)) continue;
    const ssize_t n = transport->Send(message.data() + sent, message.size() - sent);
    // -2 means nothing could be moved just now, so the loop waits again; it is not a failure.
    if (n == -2) continue;
    if (n <= 0) return fail(Unreachable, "the connection failed while sending");
    sent += static_cast<size_t>(n);
  }
  // The secrets are not needed once the last byte is sent, so they are zeroed before the wait for
  // the reply.
  loom::Wipe(message.data(), message.size());

  std::vector<unsigned char> reply(loom::kHeaderSize, 0);
  size_t got = 0;
  while (got < reply.size()) {
    if (cancel.load()) return fail(Unreachable, "stopped");
    if (late())
      return fail(Unreachable, cancel.load() ? "stopped" : "no reply in " + std::to_string(seconds) + " seconds");
    const int ready = transport->Wait(false, kSliceMs);
    if (ready < 0) return fail(Unreachable, "the connection failed while reading");
    if (!(ready & 1)) continue;
    const ssize_t n = transport->Receive(reply.data() + got, reply.size() - got);
    if (n == -2) continue;
    if (n == 0) return fail(Unreachable, "the server closed the connection before its reply (a server without sign-up?)");
    if (n < 0) return fail(Unreachable, "the connection failed while reading");
    got += static_cast<size_t>(n);
    // Reads are capped at the buffer's size, so the first stage stops exactly at the header's end.
    // A length of 68 then grows the buffer and the loop goes on; a length of 0 leaves it as it is
    // and the loop ends.
    if (got == loom::kHeaderSize) {
      const uint32_t length = loom::GetU32(reply.data() + 8);
      // Tested before the resize, so the announced length cannot cause a large allocation.
      if (length > kAccountSize) return fail(BadReply, "a reply of " + std::to_string(length) + " bytes");
      reply.resize(loom::kHeaderSize + length, 0);
    }
  }
  transport->Close();
  return ParseReply(request.kind, reply.data(), reply.size(), kRequestNumber);
}

Job::Job() : state_(std::make_shared<State>()) {}

Job::~Job() {
  // The flag must be raised before the pointer is dropped. Nothing joins the thread, so
  // destruction does not wait for it.
  state_->cancel.exchange(true);
  state_.reset();
}

void Job::Start(const std::string& host, uint16_t port, const Request& request, uint16_t language) {
  {
    std::lock_guard<std::mutex> hold(state_->mutex);
    if (state_->running) return;
    // Set under the lock before the thread exists, so a second Start right behind this one
    // returns. An old result not yet taken is lost here.
    state_->running = true;
    state_->done = false;
    state_->result = Empty();
  }
  const char* word = LogWord(request.kind);
  std::string name = LogName(request.name);
  kvl::Log("online: %s \"%s\" sent to %s:%u", word, name.c_str(), host.c_str(), static_cast<unsigned>(port));
  // The thread's copies live in one heap block so the secret strings are never moved (a moved short
  // string would leave its units behind); the thread wipes them itself.
  struct Copies {
    std::shared_ptr<State> state;
    std::string host;
    uint16_t port = 0;
    Request request;
    uint16_t language = 0;
    std::string name;
    const char* word = nullptr;
  };
  auto copies = std::make_unique<Copies>();
  copies->state = state_;
  copies->host = host;
  copies->port = port;
  copies->request = request;
  copies->language = language;
  copies->name = std::move(name);
  copies->word = word;
  std::thread([copies = std::move(copies)]() {
    Copies& c = *copies;
    Result result = Exchange(c.host, c.port, c.request, c.language, c.state->cancel, kExchangeSeconds);
    // Comes before the result is published, so whoever sees Done knows this copy of the secrets is
    // gone.
    Wipe(c.request);
    if (WipedHook hook = gWipedHook.load()) hook(c.request);
    if (result.outcome != Ok) {
      const bool detailed = !result.detail.empty();
      kvl::Log("online: %s \"%s\" refused (%d)%s%s", c.word, c.name.c_str(), static_cast<int>(result.outcome),
               detailed ? ": " : "", detailed ? result.detail.c_str() : "");
    } else if (c.request.kind == Reset) {
      // A reset's reply names no account, so there is no player number to log.
      kvl::Log("online: %s \"%s\" answered", c.word, c.name.c_str());
    } else {
      kvl::Log("online: %s \"%s\" done, player %u", c.word, c.name.c_str(), result.player);
    }
    // The guard is destroyed before the captured block that holds the State reference, so the
    // mutex outlives its lock even if the Job is gone.
    std::lock_guard<std::mutex> hold(c.state->mutex);
    c.state->result = std::move(result);
    c.state->running = false;
    c.state->done = true;
  }).detach();
}

bool Job::Running() const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->running;
}

bool Job::Done() const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->done;
}

// Leaves the running flag alone, so an early Take does not let a second exchange start.
Result Job::Take() {
  std::lock_guard<std::mutex> hold(state_->mutex);
  Result result = std::move(state_->result);
  state_->result = Empty();
  state_->done = false;
  return result;
}

}  // namespace kvl::online::signup
