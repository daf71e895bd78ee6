// A copy of the sibling online game as the player would drop it: its data folder with the three
// worlds' settings and terrain files, language folders, and the bonus disk's item wads and ready-made
// coasters; written as a folder, a zip, an ISO 9660 image or an InstallShield cabinet set.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/kit/installshield_writer.h"

namespace kvl::kit {

// One file of a copy, "/" between folders.
struct BkwCopyFile {
  std::string path;
  std::string bytes;
};

struct BkwCopy {
  std::vector<BkwCopyFile> files;

  // "<data>levels/<world>/Standard.sam" and "terrain.wad"; data is the data folder's prefix ("Data/",
  // "Game/Data/", or "" for a copy whose top is its data folder).
  BkwCopy& World(const std::string& world, const std::string& data = "Data/");
  BkwCopy& Worlds(const std::string& data = "Data/");  // arabian, water and science
  // "<data>Language/<name>/THEMENAMES.str" holding the given bytes.
  BkwCopy& Language(const std::string& name, const std::string& themeNames = "Theme names\r\n",
                    const std::string& data = "Data/");
  // The bonus disk's files: an item wad in one of a world's six item folders, and a ready-made coaster.
  BkwCopy& Item(const std::string& world, const std::string& folder, const std::string& name,
                const std::string& data = "Data/");
  BkwCopy& Coaster(const std::string& name, const std::string& data = "Data/");
  BkwCopy& File(const std::string& path, std::string bytes);

  // A full copy: the three worlds under "Data/" and the American language.
  static BkwCopy Complete(const std::string& data = "Data/");
  // The bonus disk: one item in each world and two coasters.
  static BkwCopy BonusDisk();

  void WriteFolder(const std::filesystem::path& folder) const;
  std::string Zip() const;
  std::string Iso() const;
  // The copy's files in one component group, the header and volumes not yet built: a test may move
  // files to later volumes or add groups, then calls Build().
  CabSet Cabinets(const std::string& group = "Game") const;
};

// Archives of any files, for copies nested in archives: a zip of stored members, and an ISO 9660
// image whose primary names keep the case given.
std::string StoredZip(const std::vector<BkwCopyFile>& files);
std::string IsoOf(const std::vector<BkwCopyFile>& files);
// A built set's files: "<dir>data1.hdr" and "<dir>dataN.cab".
std::vector<BkwCopyFile> CabinetFiles(const CabSet& set, const std::string& dir = "");
void WriteFiles(const std::filesystem::path& folder, const std::vector<BkwCopyFile>& files);

}  // namespace kvl::kit
