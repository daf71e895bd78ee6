// Any bytes: a list whose resources all lie inside the buffer, or an empty one.
#include <cstdlib>

#include "host/resource_fork.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const kvl::ForkResource& r : kvl::ListResources(data, size)) {
    if (r.data < data || r.size > static_cast<uint64_t>(data + size - r.data)) abort();
  }
  return 0;
}
