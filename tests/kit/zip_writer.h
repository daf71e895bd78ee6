// Zip archives written by the kit: stored members with the sizes and checksums the test wants the
// central directory to declare, read back by the program's own zip reader. Test support only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kvl::kit {

struct KitZipMember {
  std::string name;  // as the archive stores it, separators and all
  std::string data;
  int64_t declaredSize = -1;  // the uncompressed size the directory declares; the data's own when negative
  int64_t crc = -1;           // the CRC-32 the directory declares; the data's own when negative
};

std::string BuildZip(const std::vector<KitZipMember>& members);
void WriteZip(const std::filesystem::path& file, const std::vector<KitZipMember>& members);

}  // namespace kvl::kit
