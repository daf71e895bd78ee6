// Opens a WAD of 5,000 members and reads its stored, zlib and RefPack members through the studio's
// file system, beside zlib's own inflate of the same streams. Best of three runs.
// Usage: studio_wad_bench. The archive is made in a temporary folder and removed afterwards.
// Every open and read is checked against the member's bytes: a run that fails any says so and
// exits with 1 instead of printing its speed.
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/config.h"
#include "bench/bench_timing.h"
#include "studio/CRefpack.h"
#include "studio/FileSystem.h"
#include "studio/QdFile.h"
#include "studio/QdZLib.h"
#include "tests/studio/wad_writer.h"

namespace {

const int kMembers = BenchSize(5000, 600);
constexpr size_t kMemberSize = 8192;

// Makes a member's text from its number alone, so the expected bytes can be made again for
// checking. About one byte in four is a pseudo-random letter and the rest follow a repeating
// phrase of 21 characters, which gives the compressors matches to find without making the text
// trivial. The xorshift state must not start at zero, or it would stay there.
std::string Body(int seed) {
  std::string s(kMemberSize, '\0');
  uint32_t x = 2463534242u + seed;
  for (size_t i = 0; i < s.size(); ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[i] = (x % 4 == 0) ? static_cast<char>('a' + x % 26) : "roller coaster queue "[i % 21];
  }
  return s;
}

template <typename F>
double Best(F run) {
  return BestOf(3, run);
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  // The process id keeps two runs at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("kvl-wad-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  kvl::config().gameFolder = folder;
  kvl::config().userFolder = folder / "user";
  QdFile_SetProjectDir("KVL:Korvo Data:");

  std::vector<kvl::test::WadMember> members;
  std::vector<std::string> zlibStreams;
  wml::compress::CRefpack refpack;
  for (int i = 0; i < kMembers; ++i) {
    const std::string body = Body(i);
    // Kinds take turns by index: 0 is stored, 1 is zlib and 2 is RefPack. The read loop below
    // relies on this when it starts at the kind and steps by three.
    const int kind = i % 3;
    std::string stored = body;
    uint32_t flags = 0;
    if (kind == 1) {
      stored.assign(body.size(), '\0');
      stored.resize(QdZLib_MemCompress(body.data(), stored.data(), static_cast<uint32_t>(body.size()), nullptr));
      // The first 28 bytes are dropped because uncompress, at the end of the run, needs the bare
      // zlib stream.
      zlibStreams.push_back(stored.substr(28));
      flags = 2;
    } else if (kind == 2) {
      stored.assign(wml::compress::CRefpack::RefpackBound(kMemberSize), '\0');
      // The destination comes first here, while QdZLib_MemCompress above takes the source first.
      // Both return the packed length, to which the buffer is cut.
      stored.resize(refpack.MemCompress(stored.data(), body.data(), kMemberSize, nullptr));
      flags = 4;
    }
    // Member 57 is named dir7\m57. The size given last is the unpacked one, whatever the length of
    // the stored bytes.
    members.push_back({"dir" + std::to_string(i % 50) + "\\m" + std::to_string(i), stored, flags,
                       static_cast<uint32_t>(kMemberSize)});
  }
  // The stream is a temporary, so the archive is written out and closed before it is opened below.
  std::ofstream(folder / "bench.wad", std::ios::binary) << kvl::test::BuildWad(members);

  wml::FileSystem::CWadFileStorage storage;
  if (storage.Open("bench.wad", 0) != 0) {
    std::fprintf(stderr, "cannot open the archive\n");
    return 1;
  }
  std::vector<char> buffer(kMemberSize);
  std::vector<std::string> bodies;
  // The expected texts are made before any timing, so the read figures include comparing them but
  // not making them.
  for (int i = 0; i < kMembers; ++i) bodies.push_back(Body(i));
  long failures = 0;
  // A speed is printed only for work that read what it should.
  const auto checked = [&](const char* what) {
    // On failure this also closes the storage and removes the folder, so a caller has only to
    // return 1.
    if (failures == 0) return true;
    std::fprintf(stderr, "%s: %ld opens or reads failed or gave the wrong bytes\n", what, failures);
    storage.Close();
    fs::remove_all(folder);
    return false;
  };
  const double open = Best([&] {
    // A new storage for each pass makes every open start afresh, while the outer one stays open
    // for the reads.
    wml::FileSystem::CWadFileStorage again;
    if (again.Open("bench.wad", 0) != 0) ++failures;
  });
  if (!checked("open")) return 1;
  std::printf("%-26s %8.3f ms\n", "open (5,000 members)", open * 1000);
  const char* names[] = {"stored", "zlib member", "RefPack member"};
  double zlibMember = 0;
  for (int kind = 0; kind < 3; ++kind) {
    const double t = Best([&] {
      for (int i = kind; i < kMembers; i += 3) {
        wml::FileSystem::CFile file;
        const std::string name = "dir" + std::to_string(i % 50) + "\\m" + std::to_string(i);
        // The tests stop at the first that fails, so a member adds at most one failure and nothing
        // is read from a file that did not open.
        if (storage.OpenFile(file, name.c_str(), 0x80000001) != 0 ||
            file.Read(buffer.data(), kMemberSize) != static_cast<int32_t>(kMemberSize) ||
            bodies[i].compare(0, kMemberSize, buffer.data(), kMemberSize) != 0)
          ++failures;
      }
    });
    if (!checked(names[kind])) return 1;
    // An average share: 5,000 members split into 1,667, 1,667 and 1,666, and each kind is reckoned
    // as 1,666.67.
    const double bytes = (kMembers / 3.0) * kMemberSize;
    if (kind == 1) zlibMember = t;
    std::printf("%-26s %8.3f s %9.1f MB/s\n", names[kind], t, bytes / 1e6 / t);
  }
  const double t = Best([&] {
    for (const std::string& stream : zlibStreams) {
      // uncompress takes the buffer's room in length and puts the unpacked size there, so it is
      // set again for each stream.
      uLongf length = kMemberSize;
      if (uncompress(reinterpret_cast<Bytef*>(buffer.data()), &length, reinterpret_cast<const Bytef*>(stream.data()),
                     stream.size()) != Z_OK ||
          length != kMemberSize)
        ++failures;
    }
  });
  if (!checked("zlib uncompress alone")) return 1;
  std::printf("%-26s %8.3f s %9.1f MB/s\n", "zlib uncompress alone", t, zlibStreams.size() * double(kMemberSize) / 1e6 / t);
  // The member time also covers building the name, opening the file and comparing the bytes, so
  // the ratio is more than the cost of inflating through the file system.
  std::printf("%-26s %8.2f x\n", "zlib member / uncompress", zlibMember / t);
  storage.Close();
  fs::remove_all(folder);
  return 0;
}
