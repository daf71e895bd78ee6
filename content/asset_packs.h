// Asset packs: zip archives of replacement game files in the packs folder, unpacked once into a
// folder each under ".unpacked" and searched by the game-path lookup before the game's own files.
#pragma once

#include <cstdint>
#include <string>

namespace kvl::launcher {

// What one pack may unpack to, counted on the sizes the archive declares and again on the bytes
// written.
inline constexpr uint64_t kPackLimit = 8ull << 30;

// Unpacks every new or changed pack, removes the folders of packs taken away and fills
// kvl::PackDirs, the pack last in name order first. Every line goes to the log; no failure stops
// the game from starting.
void UsePacks(const std::string& packsFolder, uint64_t limit = kPackLimit);

}  // namespace kvl::launcher
