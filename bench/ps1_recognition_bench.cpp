// Recognising the game's PlayStation disc in a 650 MB image against reading the image: the kit's disc
// in raw 2352-byte sectors (the usual ".bin" layout), padded with raw sectors of varied bytes to
// 650 MB, written to TMPDIR (or /tmp) and removed afterwards. Recognition is what the import does with
// an image it is given: the disc's volume, boot files and game files read and proved. The hash of the
// whole image that remembers it, taken only once its rides are converted, is shown beside, with
// sha256sum. The reading they are measured against reads the image through in 1 MiB pieces. Each
// figure is the best of three, with the image in the page cache, and again with its pages dropped
// first (posix_fadvise, this file only).
// Usage: ps1_recognition_bench [MB]. KVL_BENCH_QUICK=1 makes a 64 MB image instead of 650 MB.
// The goal: recognition within 1.1 x reading the image. Exits 1 when the disc is not recognised.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/containers/source.h"
#include "assets/files/import_paths.h"
#include "assets/ps1/ps1_disc.h"
#include "bench/bench_timing.h"
#include "tests/kit/ps1_disc.h"

namespace {

namespace fs = std::filesystem;
using namespace kvl;

constexpr uint32_t kSector = 2352;
constexpr size_t kPiece = 1u << 20;

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put <= 0) return false;
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

// The kit's disc, then raw sectors up to the size: sync, header and 2336 bytes that differ everywhere,
// so nothing in the path can take a shortcut over repeated or zero bytes.
bool MakeImage(const fs::path& path, uint64_t size) {
  const std::vector<uint8_t> disc = kit::Ps1KitImage(kSector, 2);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, disc.data(), disc.size());
  std::vector<uint8_t> sectors(kSector * 256);
  uint64_t written = disc.size(), state = 0x9E3779B97F4A7C15ull;
  while (ok && written < size) {
    for (size_t s = 0; s < 256; ++s) {
      uint8_t* sector = sectors.data() + s * kSector;
      std::fill(sector, sector + 12, 0xFF);
      sector[0] = sector[11] = 0;
      sector[15] = 2;
      for (size_t i = 16; i < kSector; i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::copy_n(reinterpret_cast<const uint8_t*>(&state), 8, sector + i);
      }
    }
    const size_t n = static_cast<size_t>(std::min<uint64_t>(sectors.size(), size - written));
    ok = WriteAll(fd, sectors.data(), n);
    written += n;
  }
  ok = fsync(fd) == 0 && ok;
  return close(fd) == 0 && ok;
}

void DropPages(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

// The image read through, as the plainest reader of it would.
uint64_t ReadThrough(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::vector<uint8_t> buffer(kPiece);
  uint64_t total = 0;
  for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<uint64_t>(got);
  close(fd);
  return total;
}

// What the import does with an image it is given.
struct Recognition {
  int result = 0;
  std::string error, region, digest;
};

Recognition Recognise(const fs::path& path) {
  Recognition out;
  std::shared_ptr<assets::Blob> blob = assets::OpenFileBlob(path.string(), out.error);
  if (!blob) return out;
  assets::Ps1Disc disc;
  out.result = assets::RecognisePs1(blob, disc, out.error);
  if (out.result != 2) return out;
  out.region = disc.region;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const char* quick = std::getenv("KVL_BENCH_QUICK");
  uint64_t megabytes = quick != nullptr && *quick != '\0' && std::string(quick) != "0" ? 64 : 650;
  if (argc > 1) megabytes = std::strtoull(argv[1], nullptr, 10);
  if (megabytes == 0 || megabytes > 4096) {
    std::fprintf(stderr, "usage: ps1_recognition_bench [MB, 1 to 4096]\n");
    return 2;
  }
  const uint64_t size = megabytes * 1000000;
  const char* tmp = std::getenv("TMPDIR");
  const fs::path image =
      fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / ("ps1_recognition_bench." + std::to_string(getpid()) + ".bin");
  if (!MakeImage(image, size)) {
    std::fprintf(stderr, "ps1_recognition_bench: cannot write %s\n", image.c_str());
    std::error_code ignored;
    fs::remove(image, ignored);
    return 1;
  }
  const uint64_t imageSize = fs::file_size(image);
  std::printf("image: %.1f MB in %u-byte sectors, the kit's disc then padding\n", imageSize / 1e6, kSector);

  bool ok = true;
  Recognition last;
  for (const bool cold : {false, true}) {
    // The best of three, each after the image's pages are dropped or read in, outside the clock.
    auto best = [&](auto run) {
      double seconds = 1e30;
      for (int i = 0; i < 3; ++i) {
        if (cold) DropPages(image);
        else ReadThrough(image);
        seconds = std::min(seconds, BestOf(1, run));
      }
      return seconds;
    };
    uint64_t readBytes = 0;
    const double read = best([&] { readBytes = ReadThrough(image); });
    const double sha = best([&] { ok = std::system(("sha256sum '" + image.string() + "' > /dev/null").c_str()) == 0 && ok; });
    const double recognised = best([&] { last = Recognise(image); });
    std::string digest;
    const double hashed = best([&] { digest.clear(); assets::import_paths::HashPath(image.string(), digest); });
    last.digest = digest;
    ok = ok && readBytes == imageSize && last.result == 2 && last.digest.size() == 64;
    std::printf("%s:\n", cold ? "pages dropped first" : "in the page cache");
    std::printf("  reading the image        %7.3f s  %7.1f MB/s\n", read, imageSize / 1e6 / read);
    std::printf("  sha256sum                %7.3f s  %5.2f x reading\n", sha, sha / read);
    std::printf("  recognition              %7.3f s  %5.2f x reading (goal 1.1 x)\n", recognised, recognised / read);
    std::printf("  the image's hash         %7.3f s  %5.2f x reading, %5.2f x sha256sum (after a conversion)\n", hashed,
                hashed / read, hashed / sha);
  }
  std::error_code ignored;
  fs::remove(image, ignored);
  if (!ok) {
    std::fprintf(stderr, "ps1_recognition_bench: the disc was not recognised (%d: %s) or the image not read whole\n",
                 last.result, last.error.c_str());
    return 1;
  }
  std::printf("recognised: the %s disc, image SHA-256 %s\n", last.region.c_str(), last.digest.c_str());
  return 0;
}
