/*
 * Puts one shared description and one shared picture under every sprite stem, so that each stem
 * has both its ".ESP" and its ".tpc" file. AddBkwGuestSprites chooses the folder and the number of
 * actions, and AddFolder writes the pairs: bodies and heads get one action, umbrellas as many as
 * the spec asks for.
 */
#include "tests/kit/bkw_guest_sprites.h"

#include <cstdint>

#include "tests/kit/particle_files.h"
#include "tests/kit/sprite_files.h"

namespace kvl::kit {

namespace {

// Four one-texel frames in one colour.
std::vector<uint8_t> Picture() {
  std::vector<Rgba> palette(256, Rgba{0, 0, 0, 0});
  palette[1] = {200, 80, 160, 255};
  RunLengthSpriteFrame frame;
  frame.width = frame.height = 1;
  frame.indices = {1};
  return SpriteFileV3(palette, std::vector<RunLengthSpriteFrame>(4, frame));
}

void AddFolder(GameData& data, const std::string& folder, const std::vector<std::string>& stems, int actions) {
  EspDescription description;
  // Stops at 16 actions however many are asked for; a count of 0 or less sets none.
  for (int a = 0; a < actions && a < 16; ++a) description.actions[static_cast<size_t>(a)] = {0, 1, 0};
  const std::string esp = EspFile(description);
  const std::vector<uint8_t> picture = Picture();
  for (const std::string& stem : stems) {
    data.Put(folder + stem + ".ESP", esp);
    data.Put(folder + stem + ".tpc", picture);
  }
}

}  // namespace

void AddBkwGuestSprites(GameData& data, const std::string& world, const BkwGuestSprites& sprites) {
  const std::string root = "data:esprites:" + world + ":";
  AddFolder(data, root + "kids:", sprites.bodies, 1);
  AddFolder(data, root + "kidsheads:", sprites.heads, 1);
  AddFolder(data, root + "umbrellas:", sprites.umbrellas, sprites.umbrellaActions);
}

}  // namespace kvl::kit
