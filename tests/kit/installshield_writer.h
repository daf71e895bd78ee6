// Writes small InstallShield cabinet sets for the tests: a header with the file table and groups,
// and the numbered volumes with each file's stored bytes (deflate chunks, obfuscation, splits).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kvl::kit {

struct CabFile {
  uint32_t directory = 0;
  std::string name;
  std::string data;
  bool compressed = false;
  bool obfuscated = false;
  bool zlibChunks = false;  // chunks with the zlib wrapper instead of raw deflate
  bool invalid = false;
  bool md5 = true;
  int volume = 1;       // where its stored bytes begin
  int64_t splitAt = -1;  // stored bytes kept in that volume; the rest begins the next one
  int64_t linkTo = -1;   // the table index whose data this file shares
  size_t chunk = 1000;   // expanded bytes per compressed chunk
};

struct CabGroup {
  std::string name;
  uint32_t first = 0;
  uint32_t last = 0;
};

struct CabSet {
  uint32_t version = 0x02000000 | 600;  // major 6
  std::vector<std::string> directories = {""};
  std::vector<CabFile> files;
  std::vector<CabGroup> groups;

  std::vector<uint8_t> header;
  std::map<int, std::vector<uint8_t>> volumes;

  void Build();
};

}  // namespace kvl::kit
