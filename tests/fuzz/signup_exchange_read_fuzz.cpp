// What a server sends back to a sign-up, through the exchange's read path over a scripted transport:
// the first byte sets the size of the pieces the bytes arrive in, the rest is the stream, then the
// server closes. Whatever arrives, the exchange ends at once with an outcome, and an answer that
// announces more than the account's 68 bytes is never read past its header.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "online/loom_transport.h"
#include "online/signup_job.h"
#include "tests/kit/scripted_transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  namespace signup = kvl::online::signup;
  auto script = std::make_shared<kvl::kit::TransportScript>();
  script->piece = data[0] == 0 ? 1 : data[0];
  script->incoming.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  script->closed = true;
  kvl::online::loom::SetTransportMaker(kvl::kit::ScriptedMaker(script));
  signup::Request request;
  request.kind = signup::Signup;
  request.name = u"Fuzzer";
  request.password = u"secret1";
  request.email = u"f@z.example";
  request.adult = true;
  std::atomic<bool> cancel{false};
  const signup::Result r = signup::Exchange("server.test", 1, request, 0, cancel, 5);
  kvl::online::loom::SetTransportMaker({});
  if (r.outcome == signup::Unreachable && r.detail == "no reply in 5 seconds") abort();  // the close was missed
  if (r.outcome != signup::Ok && !r.name.empty()) abort();
  if (script->sent.size() != 408) abort();
  return 0;
}
