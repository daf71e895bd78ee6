// Console character model packs made by tests: a ".p2m" pack through the program's own pack writer,
// with its Targa textures in "tex", and a small standing figure to fill one. Test support only.
//
//   kvl::Ps2Pack pack = kvl::kit::Ps2Figure();  // body, "head" and clips of motion kinds 0 to 8
//   kvl::kit::WritePs2Characters(root, "boy1a", pack, {{"head", kvl::kit::Rgba{200, 160, 120, 255}}});
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "assets/ps2/ps2_pack.h"
#include "tests/kit/game_data.h"
#include "tests/kit/pictures.h"

namespace kvl::kit {

// A figure 2 units wide and 10 high standing on z = 0 (z up): a body box textured "body" and a head
// box above 7.5 textured "head". Its clips are (motion kind, variant) 0/0, 1/0, 2/0, 2/1, 4/0, 5/0
// and 7/0, each of `frames` frames; every frame leans the figure a little more along +x so frames
// differ, and clip 7/0 also carries a "plackard" sign and a "broom" pole built right after it.
Ps2Pack Ps2Figure(int frames = 4);

// Writes root/<name>.p2m and, for every texture the pack names, root/tex/<texture>.tga: an 8 x 8
// 24-bit picture of the given colour (grey when none is given), bottom row first.
void WritePs2Characters(const std::filesystem::path& root, const std::string& name, const Ps2Pack& pack,
                        const std::map<std::string, Rgba>& colours = {});

// The park's children for the mod "ps2-characters": the children's sprite sets the game loads
// first ("SPR_BI" and "SPR_KI" in the "kids" folder), walkers of the visitors' shape in `sprite`,
// which the kit's few-visitor options make the only ones a visitor wears; and in the data folder's
// "assets/ps2" the converter's stamp and the two packs the sets are drawn by ("boy2a", "girl2a"):
// the figure with its body textured in `body` and its head in `head`.
inline constexpr const char* kPs2ChildSets[] = {"SPR_BI", "SPR_KI"};
inline constexpr const char* kPs2ChildPacks[] = {"boy2a", "girl2a"};
void AddPs2ChildSprites(GameData& data, const Rgba& sprite);
void WritePs2ChildPacks(const std::filesystem::path& dataFolder, const Rgba& body, const Rgba& head);

}  // namespace kvl::kit
