// One world of the sibling game made into one world folder of the game: its items, donor files,
// settings files, rebuilt wads with the obstacles baked into the terrain, copied files and folders,
// sounds and lobby music, each finding told in the conversion's report.
#pragma once

#include <array>
#include <filesystem>
#include <utility>

#include "assets/bkw_copy/bkw_sfx.h"
#include "assets/bkw_worlds/bkw_convert.h"

namespace kvl::assets {

// The world wads the converter rebuilds, in the order it reads them.
extern const std::array<const char*, 7> kWorldWads;
// Files of a world copied as they are.
extern const std::array<const char*, 3> kCopiedFiles;
// (the copy's folder, the folder in the game): every file below is copied as it is.
extern const std::array<std::pair<const char*, const char*>, 4> kCopiedFolders;

struct BkwSfxPatchRow {
  const char* world;
  const char* file;  // below the world's sound folder, lower case
  BkwSfxVolumePatch patch;
};
// Sound maps turned down while they are copied.
extern const std::array<BkwSfxPatchRow, 1> kSfxPatches;
// Files of a world the game has no use for; the report names them.
extern const std::array<const char*, 4> kLeftOutFiles;

// Writes "<staging>/data/levels/<world>/"; raises the conversion error, leaving what it wrote.
void ConvertWorld(const Levels& copy, const Levels* addOn, const WorldSpec& world,
                  const std::filesystem::path& staging, const std::filesystem::path& assets, SamTableCache& tables,
                  const BkwStrings* names, Log& log);

// The number of the first "ParkName.GateObjectId" line that has one, or -1.
int32_t BkwGateObjectId(const std::string& globalSam);

}  // namespace kvl::assets
