// A server's answer to an account request, checked as each of the three kinds: whatever the bytes,
// the check ends with an outcome, a name only with Ok, and a detail with every BadReply.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "online/signup_requests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace signup = kvl::online::signup;
  for (signup::Kind kind : {signup::Signup, signup::Reset, signup::Set}) {
    const signup::Result r = signup::ParseReply(kind, data, size, 10);
    if (r.outcome != signup::Ok && !r.name.empty()) abort();
    if (r.outcome == signup::BadReply && r.detail.empty()) abort();
    if (r.outcome == signup::Ok && kind != signup::Reset && signup::CheckName(r.name) == signup::NameLength) abort();
  }
  return 0;
}
