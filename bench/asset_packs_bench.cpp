// Unpacking an asset pack at play start, against `unzip -q` on the same archive, and the cost of a
// pack that is already current. Usage: asset_packs_bench [MiB] [current runs]   The pack (1024 MiB
// by default, stored members of 16 MiB) is made in TMPDIR (or /tmp) and removed afterwards.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/config.h"
#include "bench/bench_timing.h"
#include "content/asset_packs.h"
#include "host/game_paths.h"

namespace fs = std::filesystem;

namespace {

// Appends the low 16 bits of the value, low byte first, which is the byte order zip fields use;
// the casts drop anything higher.
void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v);
  s += static_cast<char>(v >> 8);
}
// Low half first, so 0x04034B50 becomes the bytes 50 4B 03 04, the "PK" mark that opens a local
// header.
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A stored zip of members of one size, written member by member.
void WritePack(const fs::path& file, int members, uint32_t memberSize) {
  std::ofstream out(file, std::ios::binary);
  std::string member(memberSize, '\0');
  uint32_t seed = 12345;
  // The fixed seed gives the same bytes on every run, and the unsigned product may wrap freely.
  // The top byte is taken because the low bits of such a generator repeat after short periods.
  for (char& c : member) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  // One checksum serves every member, since they all hold the same bytes.
  const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(member.data()), memberSize));
  std::string dir;
  uint32_t offset = 0;
  for (int i = 0; i < members; ++i) {
    char name[64];
    snprintf(name, sizeof name, "data/init/bench/p%03d.tga", i);
    const std::string n = name;
    std::string local;
    // Local header: method 0 means stored, so the compressed and uncompressed sizes are equal.
    Put32(local, 0x04034B50);
    Put16(local, 20);
    Put16(local, 0);
    Put16(local, 0);
    Put32(local, 0);
    Put32(local, crc);
    Put32(local, memberSize);
    Put32(local, memberSize);
    Put16(local, static_cast<uint32_t>(n.size()));
    Put16(local, 0);
    local += n;
    out << local;
    out.write(member.data(), member.size());
    // The central directory entry repeats those fields. Entries gather in `dir` because the
    // directory has to follow the last member.
    Put32(dir, 0x02014B50);
    Put16(dir, 20);
    Put16(dir, 20);
    Put16(dir, 0);
    Put16(dir, 0);
    Put32(dir, 0);
    Put32(dir, crc);
    Put32(dir, memberSize);
    Put32(dir, memberSize);
    Put16(dir, static_cast<uint32_t>(n.size()));
    for (int k = 0; k < 4; ++k) Put16(dir, 0);
    Put32(dir, 0);
    Put32(dir, offset);
    dir += n;
    // Advanced only after the entry has recorded it, so each entry points at its own local header:
    // 0 for the first, then 30 header bytes + 24 name bytes + memberSize for the second.
    offset += static_cast<uint32_t>(local.size()) + memberSize;
  }
  std::string end;
  Put32(end, 0x06054B50);
  Put16(end, 0);
  Put16(end, 0);
  Put16(end, static_cast<uint32_t>(members));
  Put16(end, static_cast<uint32_t>(members));
  Put32(end, static_cast<uint32_t>(dir.size()));
  // By now `offset` is the end of the last member, which is where the directory starts.
  Put32(end, offset);
  Put16(end, 0);
  out << dir << end;
}

}  // namespace

int main(int argc, char** argv) {
  const int mib = argc > 1 ? std::atoi(argv[1]) : BenchSize(1024, 32);
  const long currentRuns = argc > 2 ? std::atol(argv[2]) : BenchSize(2000L, 200L);
  // Rounds down to whole 16 MiB members, but to at least one: 1024 gives 64, 40 gives 2, 10 gives
  // 1.
  const int members = std::max(1, mib / 16);
  const char* tmp = std::getenv("TMPDIR");
  const fs::path top = fs::path(tmp && *tmp ? tmp : "/tmp") / ("asset_packs_bench." + std::to_string(getpid()));
  const fs::path packs = top / "packs", game = top / "game";
  fs::create_directories(packs);
  fs::create_directories(game / "data" / "init");
  kvl::config().gameFolder = game;
  WritePack(packs / "Bench.zip", members, 16u << 20);
  const uint64_t bytes = static_cast<uint64_t>(members) * (16u << 20);

  // Fresh unpacks: the stamp is removed before each run so that every run writes the whole pack.
  const fs::path stamp = packs / ".unpacked" / "Bench" / ".pack";
  const double unpack = BestOf(2, [&] {
    // On the first run there is no stamp yet; remove then just returns false.
    fs::remove(stamp);
    kvl::launcher::UsePacks(packs.string());
  });
  const size_t dirs = kvl::PackDirs().size();
  size_t written = 0;
  // Counts the unpacked files without the stamp, to be compared with `members` below.
  for (const auto& e : fs::recursive_directory_iterator(packs / ".unpacked" / "Bench"))
    written += e.is_regular_file() && e.path().filename() != ".pack";

  const std::string unzip = "unzip -q -o '" + (packs / "Bench.zip").string() + "' -d '" + (top / "unzip").string() + "'";
  int unzipStatus = 0;
  const double unzipped = BestOf(2, [&] {
    std::error_code ec;
    fs::remove_all(top / "unzip", ec);
    // The status is kept so that a failed or absent unzip only changes the printed line and
    // doesn't fail the benchmark.
    unzipStatus = std::system(unzip.c_str());
  });

  // A current pack: a size and time query and one short read, the archive left closed.
  const double current = BestOf(3, [&] {
    for (long i = 0; i < currentRuns; ++i) kvl::launcher::UsePacks(packs.string());
  });
  // Repeated calls must still leave a single pack folder listed.
  const bool stillOne = kvl::PackDirs().size() == 1;
  struct stat st;
  const std::string packPath = (packs / "Bench.zip").string();
  size_t stats = 0;
  const double oneStat = BestOf(3, [&] {
    for (long i = 0; i < currentRuns; ++i) stats += stat(packPath.c_str(), &st) == 0;
  });
  std::error_code ignored;
  // Removed before the checks, so a failed run leaves no pack behind either.
  fs::remove_all(top, ignored);
  if (dirs != 1 || written != static_cast<size_t>(members) || !stillOne || stats == 0) {
    fprintf(stderr, "asset_packs_bench: %zu pack folders, %zu of %d files written; the work did not happen\n", dirs,
            written, members);
    return 1;
  }
  const double mb = static_cast<double>(bytes) / (1 << 20);
  printf("UsePacks, fresh unpack  %8.3f s  (%.0f MiB/s)\n", unpack, mb / unpack);
  if (unzipStatus == 0)
    printf("unzip -q                %8.3f s  (%.0f MiB/s)\n", unzipped, mb / unzipped);
  else
    printf("unzip -q                not available (status %d)\n", unzipStatus);
  // `current` covers a whole loop of calls: 0.01 s over 2000 runs prints as 5 us.
  printf("UsePacks, current pack  %8.3f us a start\n", current * 1e6 / static_cast<double>(currentRuns));
  printf("one stat                %8.3f us\n", oneStat * 1e6 / static_cast<double>(currentRuns));
  return 0;
}
