/*
 * Writes the few ISO 9660 structures the tests need into an in-memory image: volume descriptors,
 * folders and their records. Record() builds one folder record as bytes, which Folder() and the
 * descriptors embed and Put() copies into a sector; RawSectors() then wraps a finished image in
 * raw CD sectors.
 */
#include "tests/assets/containers/iso_image.h"

#include <cstring>

namespace kvl::test {

namespace {

// ISO 9660 stores such numbers twice, low byte first and then high byte first. For 20, the bytes
// at +0 and +7 are 0x14 and the other six are zero.
void Both32(std::string& r, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    r[at + i] = char(v >> (8 * i));
    r[at + 7 - i] = char(v >> (8 * i));
  }
}

}  // namespace

std::string IsoImage::Record(const std::string& id, uint32_t extent, uint32_t size, uint8_t flags, uint8_t xattr) {
  size_t length = 33 + id.size();
  // Records have even length: "README.TXT;1" gives 33 + 12 = 45, padded to 46. The length must fit
  // in one byte.
  length += length & 1;
  std::string r(length, '\0');
  r[0] = char(length);
  r[1] = char(xattr);
  Both32(r, 2, extent);
  Both32(r, 10, size);
  r[25] = char(flags);
  r[32] = char(id.size());
  r.replace(33, id.size(), id);
  return r;
}

// The caller must keep the sector, offset and length within the image.
void IsoImage::Put(uint32_t sector, const std::string& bytes, uint32_t at) {
  std::memcpy(bytes_.data() + size_t(sector) * kIsoSector + at, bytes.data(), bytes.size());
}

void IsoImage::Primary(uint32_t sector, uint32_t rootExtent, uint16_t blockSize) {
  std::string d(kIsoSector, '\0');
  d[0] = 1;
  d.replace(1, 5, "CD001");
  d[6] = 1;
  d[128] = char(blockSize & 0xFF);
  d[129] = char(blockSize >> 8);
  // The root's one-byte name makes this record exactly 34 bytes, the size of its slot.
  d.replace(156, 34, Record(std::string(1, '\0'), rootExtent, kIsoSector, 2));
  Put(sector, d);
}

void IsoImage::Joliet(uint32_t sector, uint32_t rootExtent) {
  std::string d(kIsoSector, '\0');
  d[0] = 2;
  d.replace(1, 5, "CD001");
  d[6] = 1;
  // This escape sequence marks the descriptor as Joliet.
  d.replace(88, 3, "%/E");
  d.replace(156, 34, Record(std::string(1, '\0'), rootExtent, kIsoSector, 2));
  Put(sector, d);
}

void IsoImage::Terminator(uint32_t sector) {
  std::string d(kIsoSector, '\0');
  d[0] = char(255);
  d.replace(1, 5, "CD001");
  Put(sector, d);
}

void IsoImage::Folder(uint32_t sector, uint32_t parent, const std::vector<std::string>& records) {
  // Names 0 and 1 stand for the folder itself and its parent.
  std::string data = FolderRecord(std::string(1, 0), sector) + FolderRecord(std::string(1, 1), parent);
  for (const std::string& r : records) data += r;
  Put(sector, data);
}

std::string Ucs2(const std::string& ascii) {
  std::string out;
  // The zero high byte is right for ASCII alone.
  for (char c : ascii) {
    out.push_back('\0');
    out.push_back(c);
  }
  return out;
}

std::vector<uint8_t> RawSectors(const std::vector<uint8_t>& image, uint32_t sectorSize, int mode, Pregap pregap) {
  static const uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  const size_t logical = image.size() / kIsoSector;
  const size_t lead = pregap == Pregap::None ? 0 : 150;
  std::vector<uint8_t> raw((lead + logical) * sectorSize, 0);
  // Mode 1 data follows 12 sync and 4 header bytes; mode 2 has 8 subheader bytes more.
  const size_t dataOffset = mode == 1 ? 16 : 24;
  for (size_t s = 0; s < lead + logical; ++s) {
    uint8_t* sector = raw.data() + s * sectorSize;
    // A zero pregap has no sync pattern at all; a synced one gets headers but no data.
    if (s < lead && pregap == Pregap::Zeros) continue;
    std::memcpy(sector, kSync, sizeof kSync);
    const size_t address = s + 150;
    sector[12] = uint8_t(address / 75 / 60);
    sector[13] = uint8_t(address / 75 % 60);
    sector[14] = uint8_t(address % 75);
    sector[15] = uint8_t(mode);
    if (s >= lead) std::memcpy(sector + dataOffset, image.data() + (s - lead) * kIsoSector, kIsoSector);
    if (sectorSize == 2448) std::memset(sector + 2352, 0x5A, 96);  // subchannel bytes, never data
  }
  return raw;
}

}  // namespace kvl::test
