// Streams every file of a 700 MB ISO image, as 2048-byte sectors and as raw 2352-byte sectors,
// and compares the time with `cat` of the same image from the page cache.
//   iso9660_bench [work folder]   (default: a new folder under /tmp, removed afterwards)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "assets/containers/iso9660.h"
#include "assets/containers/source.h"
#include "bench/bench_timing.h"

namespace fs = std::filesystem;
using namespace kvl::assets;

namespace {

// At the larger size, 70 files of 10 MiB make 734,003,200 bytes of file data.
const size_t kFiles = BenchSize<size_t>(70, 4);
constexpr size_t kFileSize = 10u << 20;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Wraps each 2048-byte sector of the plain image in a 2352-byte one: 12 sync bytes, 3 address
// bytes, the mode byte, the data at offset 16, then 288 more bytes. One buffer serves every
// sector, so the address and the last 288 bytes stay zero throughout.
void MakeRaw(const fs::path& plain, const fs::path& raw) {
  static const uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::ifstream in(plain, std::ios::binary);
  std::ofstream out(raw, std::ios::binary);
  std::vector<char> sector(2352, 0);
  std::copy(kSync, kSync + 12, sector.begin());
  // Mode 1, the layout whose 2048 data bytes follow the 16-byte header directly.
  sector[15] = 1;
  while (in.read(sector.data() + 16, 2048)) out.write(sector.data(), sector.size());
}

// Runs the command twice and times only the second, so disk reads don't count; -1 if either run
// fails.
double Cat(const fs::path& image) {
  const std::string command = "cat '" + image.string() + "' > /dev/null";
  if (std::system(command.c_str()) != 0) return -1;  // warm the page cache
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return Seconds(start);
}

// The time covers opening the image and listing its entries as well as reading them. Returns -1 if
// the image can't be opened.
double StreamAll(const fs::path& image, uint64_t& bytes) {
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  auto source = OpenIso9660(OpenFileBlob(image.string(), error), error);
  if (!source) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return -1;
  }
  std::vector<char> buffer(1 << 20);
  // Starts from zero on each call, so the warm-up pass doesn't add to the timed one.
  bytes = 0;
  for (const Entry& entry : source->Entries()) {
    auto stream = source->Open(entry, error);
    // A stream that fails to open or read ends only its own file; the loss shows as a short total,
    // which main checks.
    for (int64_t got; stream && (got = stream->Read(buffer.data(), buffer.size(), error)) > 0;) bytes += uint64_t(got);
  }
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  const bool own = argc < 2;
  const fs::path work = own ? fs::temp_directory_path() / ("kvl-iso-bench-" + std::to_string(getpid())) : argv[1];
  fs::create_directories(work / "tree");
  // The fixed seed gives the same file contents on every run.
  std::mt19937_64 random(1);
  std::vector<uint64_t> block(kFileSize / 8);
  for (size_t i = 0; i < kFiles; ++i) {
    for (uint64_t& word : block) word = random();
    // The temporary stream closes at the end of the statement, so each file is complete before
    // genisoimage reads it.
    std::ofstream(work / "tree" / ("FILE" + std::to_string(i) + ".BIN"), std::ios::binary)
        .write(reinterpret_cast<const char*>(block.data()), kFileSize);
  }
  const fs::path plain = work / "plain.iso";
  const fs::path raw = work / "raw2352.bin";
  const std::string make = "/usr/bin/genisoimage -quiet -o '" + plain.string() + "' '" + (work / "tree").string() + "'";
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "genisoimage failed\n");
    return 1;
  }
  MakeRaw(plain, raw);
  for (const fs::path& image : {plain, raw}) {
    const double cat = Cat(image);
    uint64_t bytes = 0;
    StreamAll(image, bytes);  // warm
    const double stream = StreamAll(image, bytes);
    BenchCheck(stream >= 0 && bytes == kFiles * kFileSize, "%s: %llu bytes of files streamed, not %llu",
               image.filename().c_str(), static_cast<unsigned long long>(bytes),
               static_cast<unsigned long long>(kFiles * kFileSize));
    const double mb = double(bytes) / 1e6;
    // The stream's rate counts file bytes but cat's counts the whole image, which in the raw case
    // is 2352/2048, about 1.15 times, larger.
    std::printf("%-12s %8.0f MB of files: stream %.3f s (%.0f MB/s), cat of the image %.3f s (%.0f MB/s)\n",
                image.filename().c_str(), mb, stream, mb / stream, cat, double(fs::file_size(image)) / 1e6 / cat);
  }
  // A work folder named by the caller is kept, images included.
  if (own) fs::remove_all(work);
  return BenchStatus();
}
