// The downloaded-park check on a park of almost 4 MiB whose module block inflates to 32 MiB,
// against zlib's own uncompress of the same stream into a buffer of its size (best of three).
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "online/park_check.h"
#include "online/save_key.h"
#include "tests/kit/save_files.h"

int main() {
  namespace ftp = kvl::online::loom::ftp;
  // Two byte values, one of them rare, so that 32 MiB pack to just under 4 MiB.
  std::mt19937 random(7);
  std::bernoulli_distribution rare(0.14);
  std::string modules(BenchSize<size_t>(32, 4) << 20, '\0');
  for (char& c : modules) c = rare(random) ? 'b' : 'a';
  kvl::kit::SaveHead head;
  head.notice = u"The notice of the bench's park.";
  head.identity = kSaveFileKey;
  const std::string park = kvl::kit::SaveFile(head, modules);
  if (park.size() > ftp::kLargestPark) {
    std::fprintf(stderr, "the park is %zu bytes, over the limit\n", park.size());
    return 1;
  }
  const ftp::LegalTexts legal = {head.notice, u"-", u"-", u"-", u"-", u"-", u"-"};
  const auto* bytes = reinterpret_cast<const unsigned char*>(park.data());
  const double check = BestOf(3, [&] {
    if (ftp::CheckPark(bytes, park.size(), legal) != nullptr) std::abort();
  });
  std::vector<unsigned char> out(modules.size());
  const size_t stream_at = 1549 + 28;
  const double plain = BestOf(3, [&] {
    uLongf size = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &size, bytes + stream_at, static_cast<uLong>(park.size() - stream_at)) != Z_OK ||
        size != modules.size())
      std::abort();
  });
  std::printf("park check: %zu-byte park inflating to %zu bytes checked in %.1f ms; zlib uncompress %.1f ms\n",
              park.size(), modules.size(), check * 1000, plain * 1000);
  return 0;
}
