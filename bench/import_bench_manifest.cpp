// Writes the import benchmark's manifest: the records of IN.tsv, then one for each file of the
// mixed drop, the tree, the cabinet and the drops of one size with its size and SHA-256. Run by the build: import_bench_manifest IN.tsv OUT.tsv
#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

#include "assets/containers/sha256.h"
#include "bench/mixed_drop.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: import_bench_manifest IN.tsv OUT.tsv\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ofstream out(argv[2], std::ios::binary);
  out << in.rdbuf();
  out << "# The mixed drop, made by import_bench_manifest from bench/mixed_drop.h.\n";
  std::vector<uint8_t> block(1 << 20);
  auto records = [&](const std::vector<kvl::bench::MixedFile>& files, bool text) {
    for (const kvl::bench::MixedFile& file : files) {
      kvl::assets::Sha256 hasher;
      for (uint64_t at = 0; at < file.size; at += block.size()) {
        const size_t n = file.size - at < block.size() ? file.size - at : block.size();
        if (text) {
          kvl::bench::FillText(file.seed, at, block.data(), n);
        } else {
          kvl::bench::FillMixed(file.seed, at, block.data(), n);
        }
        hasher.Update(block.data(), n);
      }
      out << "record\tmixed/" << file.path << "\tcore\tus\tmac\trequired\t" << file.size << ':'
          << hasher.Final().Hex() << '\n';
    }
  };
  records(kvl::bench::MixedDrop(), false);
  out << "# The tree of 3,000 small and five large files, and the cabinet's members.\n";
  records(kvl::bench::TreeDrop(), false);
  records(kvl::bench::CabinetMembers(), true);
  out << "# Files of one size, and as many whose sizes differ.\n";
  records(kvl::bench::OneSizeDrop(false), false);
  records(kvl::bench::OneSizeDrop(true), false);
  return out ? 0 : 1;
}
