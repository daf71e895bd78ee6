// What the release check and the online-server pointer download: whatever the text, a kept answer
// names a version or a host the host check passes, and a refusal says why.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "launcher/net.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const kvl::net::Release release = kvl::net::ParseLatestRelease(text);
  if (!release.ok && release.error.empty()) abort();
  const kvl::net::OnlinePointer pointer = kvl::net::ParseOnlinePointer(text);
  if (pointer.ok ? !kvl::net::ValidHost(pointer.host) : pointer.error.empty()) abort();
  return 0;
}
