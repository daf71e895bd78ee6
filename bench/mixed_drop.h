// The import benchmark's mixed drop: four files of 80 MB, twenty of 10 MB, 120 of 1 MiB and 1,500
// under 100 KB. Shared by the benchmark, which writes the files, and the program that writes their
// manifest records. The large files of each kind share one size, as a disc's levels often do, so the
// import must read equal sizes side by side like any others.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kvl::bench {

struct MixedFile {
  std::string path;  // inside the drop's folder
  uint64_t size;
  uint64_t seed;
};

inline std::vector<MixedFile> MixedDrop() {
  std::vector<MixedFile> files;
  char name[64];
  uint64_t seed = 1;
  for (int i = 0; i < 4; ++i) {
    std::snprintf(name, sizeof name, "large/big%d.dat", i);
    files.push_back({name, 80000000, seed++});
  }
  for (int i = 0; i < 20; ++i) {
    std::snprintf(name, sizeof name, "large/ten%02d.dat", i);
    files.push_back({name, 10000000, seed++});
  }
  for (int i = 0; i < 120; ++i) {
    std::snprintf(name, sizeof name, "mib/one%03d.dat", i);
    files.push_back({name, 1 << 20, seed++});
  }
  for (int i = 0; i < 1500; ++i) {
    std::snprintf(name, sizeof name, "small/s%02d/f%04d.dat", i / 100, i);
    files.push_back({name, 1 + (static_cast<uint64_t>(i) * 7919) % 99999, seed++});
  }
  return files;
}

// The tree of the first-import comparison: 3,000 files of 1 to 64 KB and five of 50 MB.
inline std::vector<MixedFile> TreeDrop() {
  std::vector<MixedFile> files;
  char name[64];
  uint64_t seed = 10001;
  for (int i = 0; i < 5; ++i) {
    std::snprintf(name, sizeof name, "tree/big/b%d.dat", i);
    files.push_back({name, 50000000, seed++});
  }
  for (int i = 0; i < 3000; ++i) {
    std::snprintf(name, sizeof name, "tree/s%02d/f%04d.dat", i / 100, i);
    files.push_back({name, 1024 + (static_cast<uint64_t>(i) * 7919) % (63 * 1024 + 1), seed++});
  }
  return files;
}

// Thousands of files of one size, as a disc's many small pictures or sounds of a fixed length can be:
// 3,200 files of 8 KB. With distinct, the same number whose sizes all differ (8 KB plus the file's
// number of bytes), for comparison.
inline std::vector<MixedFile> OneSizeDrop(bool distinct) {
  std::vector<MixedFile> files;
  char name[64];
  const uint64_t first = distinct ? 40001 : 30001;
  for (int i = 0; i < 3200; ++i) {
    std::snprintf(name, sizeof name, "%s/d%02d/f%04d.dat", distinct ? "sizes" : "one", i / 100, i);
    files.push_back({name, 8192 + (distinct ? static_cast<uint64_t>(i) : 0), first + i});
  }
  return files;
}

// The members of the benchmark's cabinet: 800 files of 100 KB of text-like bytes (deflate has work
// to do), made with FillText.
inline std::vector<MixedFile> CabinetMembers() {
  std::vector<MixedFile> files;
  char name[64];
  for (int i = 0; i < 800; ++i) {
    std::snprintf(name, sizeof name, "cab/f%03d.dat", i);
    files.push_back({name, 100 * 1024, 20001ull + i});
  }
  return files;
}

// Text-like bytes: words of a small alphabet, so that a file compresses to about half.
inline void FillText(uint64_t seed, uint64_t offset, uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint64_t at = offset + i;
    uint64_t x = seed * 0x9E3779B97F4A7C15ull ^ (at / 6) * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 32;
    out[i] = at % 6 == 5 ? ' ' : static_cast<uint8_t>('a' + (x >> (8 * (at % 6))) % 12);
  }
}

// The bytes of a file from offset on; every file and every 8-byte word differs.
inline void FillMixed(uint64_t seed, uint64_t offset, uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint64_t at = offset + i;
    uint64_t x = (seed << 40) ^ (at >> 3);
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    out[i] = static_cast<uint8_t>(x >> ((at & 7) * 8));
  }
}

}  // namespace kvl::bench
