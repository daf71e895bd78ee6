// The terrain repair that hides quads whose texture is fully transparent, and the small tools the
// obstacle merge shares: node-name tests, the index of a wad's textures by folder, shape blocks.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_wad.h"

namespace kvl::assets {

// A picture by file name, or none when there is no such picture.
using BkwPictureLookup = std::function<std::optional<std::vector<uint8_t>>(const std::string& name)>;

struct BkwTerrainReport {
  int32_t hiddenQuads = 0;
  std::vector<std::string> clearTextures;  // first names, each once, in the order quads meet them
};

// Marks every quad whose texture is fully transparent hidden, in place. False when the mesh or its
// height field cannot be read, or when cancel was set (the bytes may then be partly repaired); a mesh
// without a height field comes back unchanged.
bool RepairBkwTerrain(std::vector<uint8_t>& bytes, const BkwPictureLookup& lookup, BkwTerrainReport& report,
                      std::string& error, const std::atomic<bool>* cancel = nullptr);
// An uncompressed 32-bit TGA whose every pixel has alpha 0.
bool BkwTgaFullyTransparent(const std::vector<uint8_t>& bytes);

// Clearing-site props, the workers and their tent, and the build-blocking markers, by node name.
bool IsSiteProp(const std::string& name);
bool IsCrew(const std::string& name);
bool IsMarker(const std::string& name);

// The sibling game's two texture folders, in the order they are searched.
inline const std::array<std::string, 2> kFolders = {"textures", "stexture"};
// Per folder of kFolders: lower-case file name to the index of the first member of that name.
using TextureFolderIndex = std::array<std::map<std::string, size_t>, 2>;
TextureFolderIndex TextureFolders(const std::vector<BkwWadMember>& members);

// The rows of the block named blockName (a name line, a line of dashes, rows, a line of dashes).
// False without the block or its closing line.
bool ShapeRows(const std::string& text, const std::string& blockName, std::vector<std::string>& rows);

}  // namespace kvl::assets
