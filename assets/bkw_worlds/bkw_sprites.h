// The converted worlds' sprite groups, written as loose files below "data/esprites": entertainers,
// costumes and costume heads from the sibling game's sprite archive or else from the donor world in
// the player's own, filled up to the number of sprites the game takes; the sibling game's generic
// visitors and umbrellas for every converted world.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "assets/bkw_worlds/bkw_convert.h"

namespace kvl::assets {

inline constexpr char kEspSignature[] = "ESP_FILE2.00";

// The files lying directly in "<world>/<group>/" of a sprite archive, named by the rest of their
// path. Empty, with the reason in error, when the group has no sprite or a sprite it cannot use.
std::vector<BkwWadMember> SpriteGroupFiles(const std::vector<BkwWadMember>& members, const std::string& world,
                                           const std::string& group, std::string& error);
// Copies sprites under new names until the group holds wanted sprites; note lists "<base> as <new>".
void RepeatSprites(std::vector<BkwWadMember>& files, int wanted, std::string& note);
// The generic umbrellas for every converted world; readingError is why the archive cannot be had.
void ConvertUmbrellas(const std::vector<BkwWadMember>& members, const std::string& readingError, const Writer& writer,
                      Log& log);
// Raises the conversion error when a world is left without a group the game cannot do without.
void ConvertSprites(const BkwDisc& disc, const Levels& copy, const std::filesystem::path& staging,
                    const std::filesystem::path& assets, Log& log);

}  // namespace kvl::assets
