// The sibling game's three worlds, converted into this game's formats, as content the game's file
// lookup reaches: the one content root of the run (from the mod, or from KVL_BKW_ROOT) and the map
// from a path inside an imported world's folder to the donor world's file it borrows.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace kvl {

struct BkwWorld {
  const char* folder;  // under "data/levels" in converted content, lower case
  const char* title;   // the title shown for the world
  const char* donor;   // the game's own world under "data/levels" whose files it borrows
};

inline constexpr std::array<BkwWorld, 3> kBkwWorlds = {{
    {"arabian", "Sultan Sands", "jungle"},
    {"water", "Frost Reach", "hallow"},
    {"science", "Realm of Gears", "space"},
}};

// The subfolders an imported world always has of its own (compared without regard to case).
inline constexpr std::array<const char*, 9> kBkwOwnFolders = {
    "rides", "shops", "sideshow", "features", "upgrades", "facilities", "obstacles", "sound", "music"};

// The titles of the worlds under root, in table order; empty without a valid "converter.txt".
std::vector<std::string> FindBkwWorlds(const std::filesystem::path& root);
// All three worlds are there.
bool BkwContentReady(const std::filesystem::path& folder);
// Decides the run's content root: the folder when it is complete, the environment's when the
// folder is empty. Returns 3 or 0.
size_t UseBkwContent(const std::filesystem::path& folder);
// The run's content root, empty when none; while it comes from the environment, this also sets
// gModBkwWorlds.
std::filesystem::path BkwContentRoot();
bool BkwContentForced();
// The donor path of a path inside an imported world's folder that may be borrowed; false, with
// donor untouched, otherwise.
bool BkwDonorParts(const std::vector<std::string>& parts, std::vector<std::string>& donor);
// A donor folder's entry under the name it has in the imported world.
std::string BkwWorldName(const BkwWorld& world, const std::string& name);

// Tests start each case with the root undecided, as a fresh run has it.
void ForgetBkwContentForTests();

}  // namespace kvl
