// Small ISO 9660 images for the tests: written by hand record by record, or made by genisoimage
// and wrapped into raw CD sectors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvl::test {

constexpr uint32_t kIsoSector = 2048;

// A volume of 2048-byte sectors whose descriptors and folders the test writes itself.
class IsoImage {
 public:
  explicit IsoImage(uint32_t sectors) : bytes_(size_t(sectors) * kIsoSector, 0) {}

  // A directory record; its length is padded to an even count as on real discs.
  static std::string Record(const std::string& id, uint32_t extent, uint32_t size, uint8_t flags = 0,
                            uint8_t xattr = 0);
  static std::string FolderRecord(const std::string& id, uint32_t extent) { return Record(id, extent, kIsoSector, 2); }

  // Primary (type 1), Joliet (type 2 with the UCS-2 escape) or terminator (255) at a sector.
  void Primary(uint32_t sector, uint32_t rootExtent, uint16_t blockSize = kIsoSector);
  void Joliet(uint32_t sector, uint32_t rootExtent);
  void Terminator(uint32_t sector);
  // One sector of folder data: its "." and ".." records, then the given records.
  void Folder(uint32_t sector, uint32_t parent, const std::vector<std::string>& records);
  void Put(uint32_t sector, const std::string& bytes, uint32_t at = 0);

  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Big-endian UTF-16 of ASCII text, as Joliet stores names.
std::string Ucs2(const std::string& ascii);

// The 2048-byte sectors of an image as raw CD sectors of 2352 or 2448 bytes in Mode 1 or 2.
// With a pregap, 150 sectors come first: all zeros (as rippers often write silence) or synced.
enum class Pregap { None, Zeros, Synced };
std::vector<uint8_t> RawSectors(const std::vector<uint8_t>& image, uint32_t sectorSize, int mode, Pregap pregap);

}  // namespace kvl::test
