/*
 * Collects files as path and byte pairs and writes the same list as a folder, a stored zip, an ISO
 * image or a cabinet set. The adding methods all end in File and return the copy, so calls chain;
 * the writers only read the list. The zip and the image come back as plain bytes and can be a file
 * of another list, which nests archives. The ISO writer needs the sector of every folder and file
 * before it writes a record, so it measures, places and then writes.
 */
#include "tests/kit/bkw_copy.h"

#include <zlib.h>

#include <fstream>
#include <map>
#include <stdexcept>

#include "assets/bkw_copy/bkw_wad.h"
#include "tests/assets/containers/iso_image.h"
#include "tests/kit/bkw_banks.h"

namespace kvl::kit {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::string StandardSam(const std::string& world) {
  return "# " + world + " world settings\r\nWorldName \"" + world + "\"\r\nStartingCash 10000\r\n";
}

// A terrain wad with one mesh-sized member, so that a copy is as large as a nested container must be.
std::string TerrainWad(const std::string& world) {
  std::string mesh(1200, '\0');
  // The bytes depend only on the position and the length of the world's name: for water, byte 0 is
  // 5 and byte 1 is 12.
  for (size_t i = 0; i < mesh.size(); ++i) mesh[i] = char((i * 7 + world.size()) & 0xFF);
  return Text(assets::BuildBkwWad({{"terrain/" + world + ".md2", Bytes(mesh)}}));
}

// A stable id of the copy's numbering for an item the test did not number itself.
int ItemId(const std::string& stem) {
  // The id depends on the name alone and lies from 100 to 1099: Orb sums to 291 and gets 391.
  // Names made of the same letters share an id, so it is repeatable but not unique.
  int sum = 0;
  for (char c : stem) sum += static_cast<unsigned char>(c);
  return 100 + sum % 1000;
}

void Put16(std::string& s, uint32_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char(v >> 8 & 0xFF));
}

void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// ---- ISO 9660

struct IsoFolder {
  // The maps sort by name, which gives measuring and writing the same record order.
  std::map<std::string, IsoFolder> folders;
  // Points into the caller's list, which must stay unchanged while the tree is in use.
  std::map<std::string, const BkwCopyFile*> files;
  uint32_t extent = 0;
  uint32_t size = 0;
};

// A record has 33 fixed bytes and the name, rounded up to an even length: a name of 1 byte gives
// 34, one of 6 gives 40.
size_t RecordLength(size_t idLength) { return (33 + idLength + 1) & ~size_t(1); }

// Records never cross a sector; the folder's size is whole sectors.
uint32_t FolderSize(const IsoFolder& folder) {
  size_t at = 0;
  auto add = [&](size_t length) {
    // With 2048-byte sectors, a 40-byte record due at 2020 would cross the border, so it starts at
    // 2048 instead.
    if (at % test::kIsoSector + length > test::kIsoSector) at = (at / test::kIsoSector + 1) * test::kIsoSector;
    at += length;
  };
  add(34);
  add(34);
  for (const auto& [name, sub] : folder.folders) add(RecordLength(name.size()));
  // The two extra bytes are the ";1" that WriteFolders appends to file names.
  for (const auto& [name, file] : folder.files) add(RecordLength(name.size() + 2));
  return uint32_t((at + test::kIsoSector - 1) / test::kIsoSector * test::kIsoSector);
}

// Gives each folder its sectors ahead of its subfolders and leaves next at the first free sector.
// With next at 18 and a one-sector root, the first subfolder starts at 19.
void Measure(IsoFolder& folder, uint32_t& next) {
  folder.size = FolderSize(folder);
  folder.extent = next;
  next += folder.size / test::kIsoSector;
  for (auto& [name, sub] : folder.folders) Measure(sub, next);
}

void PlaceFiles(const IsoFolder& folder, uint32_t& next, std::map<const BkwCopyFile*, uint32_t>& extents) {
  for (const auto& [name, file] : folder.files) {
    extents[file] = next;
    // An empty file still takes one sector, so no two files share an extent; one byte over a full
    // sector takes two.
    next += std::max<uint32_t>(1, uint32_t((file->bytes.size() + test::kIsoSector - 1) / test::kIsoSector));
  }
  for (const auto& [name, sub] : folder.folders) PlaceFiles(sub, next, extents);
}

void WriteFolders(test::IsoImage& image, const IsoFolder& folder, uint32_t parent,
                  const std::map<const BkwCopyFile*, uint32_t>& extents) {
  std::string data(folder.size, '\0');
  size_t at = 0;
  auto add = [&](const std::string& record) {
    // The skip must match the one in FolderSize, or the records outgrow the measured size; the gap
    // left stays zero.
    if (at % test::kIsoSector + record.size() > test::kIsoSector) at = (at / test::kIsoSector + 1) * test::kIsoSector;
    data.replace(at, record.size(), record);
    at += record.size();
  };
  // Every folder opens with its own record, named by byte 0, and its parent's, named by byte 1;
  // the root is its own parent.
  add(test::IsoImage::Record(std::string(1, '\0'), folder.extent, folder.size, 2));
  add(test::IsoImage::Record(std::string(1, '\1'), parent, test::kIsoSector, 2));
  for (const auto& [name, sub] : folder.folders) add(test::IsoImage::Record(name, sub.extent, sub.size, 2));
  for (const auto& [name, file] : folder.files)
    add(test::IsoImage::Record(name + ";1", extents.at(file), uint32_t(file->bytes.size())));
  image.Put(folder.extent, data);
  for (const auto& [name, sub] : folder.folders) WriteFolders(image, sub, folder.extent, extents);
}

}  // namespace

BkwCopy& BkwCopy::File(const std::string& path, std::string bytes) {
  // A path added twice stays in the list twice: the folder and ISO writers keep the later file,
  // the zip writer stores both.
  files.push_back({path, std::move(bytes)});
  return *this;
}

BkwCopy& BkwCopy::World(const std::string& world, const std::string& data) {
  File(data + "levels/" + world + "/Standard.sam", StandardSam(world));
  return File(data + "levels/" + world + "/terrain.wad", TerrainWad(world));
}

BkwCopy& BkwCopy::Worlds(const std::string& data) {
  for (const char* world : {"arabian", "water", "science"}) World(world, data);
  return *this;
}

BkwCopy& BkwCopy::Language(const std::string& name, const std::string& themeNames, const std::string& data) {
  return File(data + "Language/" + name + "/THEMENAMES.str", themeNames);
}

BkwCopy& BkwCopy::Item(const std::string& world, const std::string& folder, const std::string& name,
                       const std::string& data) {
  const std::string stem = name.substr(0, name.rfind('.'));
  return File(data + "levels/" + world + "/" + folder + "/" + name, BkwItemWad(stem, BkwItemSam(stem, ItemId(stem))));
}

BkwCopy& BkwCopy::Coaster(const std::string& name, const std::string& data) {
  return File(data + "My Coasters/" + name, "coaster " + name + "\r\n");
}

BkwCopy BkwCopy::Complete(const std::string& data) {
  BkwCopy copy;
  copy.Worlds(data).Language("American", "Theme names\r\n", data);
  return copy;
}

BkwCopy BkwCopy::BonusDisk() {
  BkwCopy copy;
  copy.Item("arabian", "rides", "Carpet.wad").Item("water", "shops", "Shell.wad").Item("science", "features", "Orb.wad");
  copy.Coaster("Loop.cos").Coaster("Twist.cos");
  return copy;
}

void BkwCopy::WriteFolder(const std::filesystem::path& folder) const { WriteFiles(folder, files); }

std::string BkwCopy::Zip() const { return StoredZip(files); }

std::string BkwCopy::Iso() const { return IsoOf(files); }

CabSet BkwCopy::Cabinets(const std::string& group) const {
  CabSet set;
  set.directories = {""};
  std::map<std::string, uint32_t> directories;
  for (const BkwCopyFile& f : files) {
    const size_t slash = f.path.rfind('/');
    std::string directory = slash == std::string::npos ? std::string() : f.path.substr(0, slash);
    for (char& c : directory) {
      if (c == '/') c = '\\';
    }
    uint32_t number = 0;
    if (!directory.empty()) {
      // The size of the list before the push is the new directory's index; a directory seen before
      // keeps its first number.
      const auto [it, added] = directories.emplace(directory, uint32_t(set.directories.size()));
      if (added) set.directories.push_back(directory);
      number = it->second;
    }
    set.files.push_back(CabFile{.directory = number,
                                .name = slash == std::string::npos ? f.path : f.path.substr(slash + 1),
                                .data = f.bytes,
                                .compressed = f.bytes.size() > 64});
  }
  // The group names its first and last file by index, both inclusive; without files both are 0.
  set.groups = {{group, 0, uint32_t(set.files.empty() ? 0 : set.files.size() - 1)}};
  return set;
}

std::string StoredZip(const std::vector<BkwCopyFile>& files) {
  std::string out;
  std::string central;
  for (const BkwCopyFile& f : files) {
    const uint32_t crc =
        uint32_t(crc32(0, reinterpret_cast<const Bytef*>(f.bytes.data()), uInt(f.bytes.size())));
    // Taken before the header is added, as the central directory must point at the header's first
    // byte.
    const uint32_t offset = uint32_t(out.size());
    Put32(out, 0x04034b50);
    Put16(out, 20);
    Put16(out, 0);
    Put16(out, 0);  // stored
    Put16(out, 0);
    Put16(out, 0x21);  // 1 January 1980
    Put32(out, crc);
    Put32(out, uint32_t(f.bytes.size()));
    Put32(out, uint32_t(f.bytes.size()));
    Put16(out, uint32_t(f.path.size()));
    Put16(out, 0);
    out += f.path;
    out += f.bytes;

    Put32(central, 0x02014b50);
    Put16(central, 20);
    Put16(central, 20);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0x21);
    Put32(central, crc);
    Put32(central, uint32_t(f.bytes.size()));
    Put32(central, uint32_t(f.bytes.size()));
    Put16(central, uint32_t(f.path.size()));
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, 0);
    Put32(central, offset);
    central += f.path;
  }
  const uint32_t centralAt = uint32_t(out.size());
  out += central;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, uint32_t(files.size()));
  Put16(out, uint32_t(files.size()));
  Put32(out, uint32_t(central.size()));
  Put32(out, centralAt);
  Put16(out, 0);
  return out;
}

std::string IsoOf(const std::vector<BkwCopyFile>& files) {
  IsoFolder root;
  for (const BkwCopyFile& f : files) {
    IsoFolder* folder = &root;
    size_t start = 0;
    // Each turn enters one folder, creating it when new: Data/levels/a.sam goes through Data and
    // levels, and the rest, a.sam, is the file name.
    for (size_t slash; (slash = f.path.find('/', start)) != std::string::npos; start = slash + 1)
      folder = &folder->folders[f.path.substr(start, slash - start)];
    folder->files[f.path.substr(start)] = &f;
  }
  uint32_t next = 18;  // after the primary descriptor and the terminator
  Measure(root, next);
  std::map<const BkwCopyFile*, uint32_t> extents;
  PlaceFiles(root, next, extents);
  test::IsoImage image(next);
  image.Primary(16, root.extent);
  // ISO 9660 keeps the root folder's record at byte 156 of the primary descriptor; readers find
  // the whole tree from it.
  image.Put(16, test::IsoImage::Record(std::string(1, '\0'), root.extent, root.size, 2), 156);
  image.Terminator(17);
  WriteFolders(image, root, root.extent, extents);
  for (const auto& [file, extent] : extents) image.Put(extent, file->bytes);
  return {image.bytes().begin(), image.bytes().end()};
}

std::vector<BkwCopyFile> CabinetFiles(const CabSet& set, const std::string& dir) {
  // Cabinets returns a set that has no header yet, so a forgotten Build stops here.
  if (set.header.empty()) throw std::logic_error("the cabinet set is not built");
  std::vector<BkwCopyFile> out{{dir + "data1.hdr", Text(set.header)}};
  for (const auto& [number, volume] : set.volumes)
    out.push_back({dir + "data" + std::to_string(number) + ".cab", Text(volume)});
  return out;
}

void WriteFiles(const std::filesystem::path& folder, const std::vector<BkwCopyFile>& files) {
  for (const BkwCopyFile& f : files) {
    const std::filesystem::path path = folder / f.path;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << f.bytes;
    // Checked after the write, so a failed open is caught here too.
    if (!out) throw std::runtime_error("cannot write " + path.string());
  }
}

}  // namespace kvl::kit
