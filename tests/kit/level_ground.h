// The kit level's ground: the terrain model of the theme "jungle" (a flat grid of 128 x 128 cells
// of 10 units at height 0, marked as a level's terrain, with no ground node: the engine draws the
// ground from the grid), the grass it is painted with, the landscape of its procedural ground
// ("base.lnd", kvl::kit::PlainLandscape) and the dynamic meshes' one-pixel textures.
// Test support only; never part of the program.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/kit/pictures.h"

namespace kvl::kit {

class GameData;

// The grass picture's two colours: a checker of 4 x 4 blocks over 16 x 16 pixels.
Rgba KitGrassColour(int k);
void AddKitLevelGround(GameData& data);
// The same terrain model but for its header, which does not mark the grid as the model's height
// field (flag 0x2). Replaces the terrain model AddKitLevelGround wrote.
void AddKitUnmarkedGround(GameData& data);

// The land outside the park as a shipped level has it, which visitors cross from the bus to the
// gates: every cell in front of the gates' row is off the buildable terrain, and the road with its
// verges (columns kKitRoadFirstX to kKitRoadLastX from row kKitRoadFirstY on) is walkable open
// ground; the rest of it is no-go. Replaces the ground and attribute map AddKitLevelGround wrote.
inline constexpr int kKitGatesRow = 17;
inline constexpr int kKitRoadFirstX = 40, kKitRoadLastX = 55, kKitRoadFirstY = 2;
void AddKitRoadside(GameData& data);
// The same land for a converted world's own level folder ("data:levels:<level>"), as its converter
// marks it: the road's cells also carry the bit (0x10) that lets walkers step from it onto the
// gates' cells, and a walkway of walkable open ground without that bit lies inside the park, from
// column x0 to x1 and row y0 to y1, where walkers may step off the paths beside it. A tunnel top,
// when named, is a bare node of the terrain model under that name, as the converter leaves it, and
// the cells of `route` on the park's land carry the mark (0x80) of the route under it.
void AddKitConvertedRoadside(GameData& data, const std::string& level, int x0, int y0, int x1, int y1,
                             const std::string& tunnelTop = {}, const std::vector<std::pair<int, int>>& route = {});

// The roadside's ground with a block of it raised: the grid's corners firstX..lastX by
// firstY..lastY stand `height` over the rest, and the cells round them slope down to the flat
// ground. A map square's height is its corner (x, y)'s, so the squares firstX..lastX by
// firstY..lastY are the raised ones. Replaces the terrain model only; AddKitRoadside's attribute
// map stays.
struct KitRaise {
  int firstX, firstY, lastX, lastY;
  float height;
};
void AddKitRaisedGround(GameData& data, const KitRaise& raise);

// The ground textures the level's laid paths and queues take: the level's texture table
// ("jungle.tct", groups "PathTex" and "QueueTex") with one solid texture in each, in a colour of
// its own.
Rgba KitPathColour();
Rgba KitQueueColour();
void AddKitPathTextures(GameData& data);

}  // namespace kvl::kit
