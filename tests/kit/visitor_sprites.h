// The visitors' sprite set (set 0, the "kids" folder of the sprites resource): a few walkers, each
// a description and a run-length picture of solid frames in a colour of its own, so the avatars of
// an online park and the visitors of any park are drawn and told apart; and the handymen's and the
// entertainers' sets, one walker each of the same shape in a colour of its own; and the litter's.
#pragma once

#include <cstdint>
#include <string>

#include "tests/kit/game_data.h"
#include "tests/kit/pictures.h"
#include "tests/kit/sprite_files.h"

namespace kvl::kit {

inline constexpr int kVisitorSprites = 4;
// Where the walkers' pictures lie about the point they stand on (their anchor): every walker's
// picture is cropped from a canvas of 16 x 32 and stands on that point, its feet on it. The
// visitors and the entertainers stand centred over it; the handyman holds his broom out ahead of
// him, so his picture begins just behind the point.
inline constexpr SpriteFramePlacement kWalkerPlace{16, 32, -6, -28};
inline constexpr SpriteFramePlacement kHandymanPlace{16, 32, -1, -28};

// The colour of visitor sprite n's frames.
Rgba VisitorSpriteColour(int n);
// Writes "data:esprites:generic:kids:SPR_Vn.ESP" and ".tpc" for n = 0 to count - 1.
void AddVisitorSprites(GameData& data, int count = kVisitorSprites);

// Writes "<name>.ESP" and ".tpc": one walker of the visitors' shape in the colour.
void AddWalkerSprites(GameData& data, const std::string& name, const Rgba& colour);

Rgba HandymanSpriteColour();
// Writes "data:esprites:generic:handymen:SPR_H0.ESP" and ".tpc".
void AddHandymanSprites(GameData& data);

Rgba EntertainerSpriteColour();
// The colour of the frames of the entertainer's second act (action 10).
Rgba EntertainerSecondActColour();
// Writes "data:esprites:generic:entertainers:SPR_DR.ESP" and ".tpc": a costume with one custom act
// and a second act.
void AddEntertainerSprites(GameData& data);

// The colour of litter kind n's picture (n = 1 to 8).
Rgba LitterSpriteColour(int kind);
// Writes "data:esprites:generic:litter:SPR_L0.ESP" and ".tpc": the litter sprite, one picture a
// kind (action kind - 1, one frame, one facing), each in its kind's colour.
void AddLitterSprites(GameData& data);

}  // namespace kvl::kit
