// The game's PlayStation disc image: its sectors, its ISO 9660 volume, the FOLIO.GAZ table archive and
// the theme tables of the game's code, read and proved sound before any ride is converted from it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/containers/types.h"

namespace kvl::assets {

// Where a ride's parts lie in FOLIO.GAZ: the ride record and the two texture atlases it is drawn with.
struct Ps1RideEntry {
  uint64_t mesh = 0;
  uint64_t themeAtlas = 0;
  uint64_t listAtlas = 0;
};

struct Ps1Disc {
  std::string region;
  std::string bootFile;
  std::string imagePath;    // set by the importer
  std::string imageSha256;  // set by the importer
  std::vector<std::vector<uint8_t>> folio;
  std::map<std::string, Ps1RideEntry> rides;
};

// Boot file name (as SYSTEM.CNF names it) to region. The catalogue numbers of the game's three pressings
// are not known to this program, so the table ships empty; a disc booting "PSX.EXE" is still recognised
// by the licence text of its executable. Set it before recognising, never during.
struct Ps1ProductCode {
  std::string bootFile;
  std::string region;
};
std::vector<Ps1ProductCode>& Ps1ProductCodes();

// The start of the licence text an executable carries at offset 76, before its region's area name.
extern const char kPs1LicencePrefix[];

// 0 no PlayStation disc of the game, 1 refused (reason in error, one line), 2 recognised (disc filled).
// A cancel seen while the image is read ends it as refused, with "cancelled".
int RecognisePs1(const std::shared_ptr<Blob>& image, Ps1Disc& disc, std::string& error,
                 const std::atomic<bool>* cancel = nullptr);

// Splits FOLIO.GAZ into its entries, in directory order.
bool ReadPs1Folio(const std::vector<uint8_t>& bytes, std::vector<std::vector<uint8_t>>& entries, std::string& error);

// Finds the ten rides in disc.folio and their atlases through KVL.BIN; fills disc.rides or throws.
void FindTables(Ps1Disc& disc, const std::vector<uint8_t>& kvlBin);

// Runs the theme-table builder of KVL.BIN and returns every 43-word table it copies, in order; throws.
using ThemeTable = std::vector<uint32_t>;
std::vector<ThemeTable> ThemeFrames(const std::vector<uint8_t>& kvlBin);

// The ride key ("HALLOW/JACK") a ride record's symbolic name stands for, or "" for none.
std::string Ps1RideKey(const std::string& symbol);

// The ten rides the disc must hold and the number of faces each must have.
const std::map<std::string, uint32_t>& Ps1ExpectedRides();

// Checks and little-endian reads through which every console reader fails, and the PlayStation disc's
// own sector reader; kept in a namespace of their own so their short names meet no other reader's.
namespace console {

[[noreturn]] void Fail(const std::string& message);
inline void Require(bool condition, const std::string& message) {
  if (!condition) Fail(message);
}
uint32_t U16(const std::vector<uint8_t>& bytes, uint64_t offset);
uint32_t U32(const std::vector<uint8_t>& bytes, uint64_t offset);
std::string Trim(const std::string& text);
std::string Upper(std::string text);

// The CD-ROM error detection code over a run of bytes.
uint32_t CdEdc(const uint8_t* data, size_t size);

// The PlayStation disc's logical blocks, whatever the image's sector layout.
class DiscReader {
 public:
  struct IsoFile {
    uint32_t extent = 0;
    uint32_t size = 0;
  };

  explicit DiscReader(std::shared_ptr<Blob> image, const std::atomic<bool>* cancel = nullptr)
      : image_(std::move(image)), cancel_(cancel) {}

  void SetLayout(uint32_t sectorSize, uint32_t dataOffset) {
    sectorSize_ = sectorSize;
    dataOffset_ = dataOffset;
  }
  uint32_t SectorSize() const { return sectorSize_; }
  uint32_t DataOffset() const { return dataOffset_; }
  uint64_t ImageBlocks() const { return image_->Size() / sectorSize_; }

  // Logical block 16 when it is a primary volume descriptor in the present layout.
  bool ReadDescriptor();
  const std::vector<uint8_t>& Descriptor() const { return descriptor_; }

  std::vector<uint8_t> Read(uint32_t extent, uint32_t size);
  std::vector<uint8_t> File(const std::string& name, uint64_t limit);
  bool Has(const std::string& name) const { return files_.count(name) != 0; }
  void CheckSectors(const std::string& name);
  void Walk(uint32_t extent, uint32_t size, const std::string& prefix, int depth);
  const std::map<std::string, IsoFile>& Files() const { return files_; }

 private:
  void ReadExactly(uint64_t offset, uint8_t* dest, uint64_t count);
  void StopIfCancelled() const;

  uint32_t sectorSize_ = 2048;
  uint32_t dataOffset_ = 0;
  std::vector<uint8_t> descriptor_;
  std::map<std::string, IsoFile> files_;
  std::shared_ptr<Blob> image_;
  const std::atomic<bool>* cancel_ = nullptr;
  std::set<uint32_t> visited_;
  uint64_t walked_ = 0;  // directory bytes read by the walk so far
};

}  // namespace console

}  // namespace kvl::assets
