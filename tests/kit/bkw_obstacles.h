// The sibling game's terrain pieces for the obstacle merge: a world's "base.map", an obstacle's
// settings text with its shape blocks, an obstacle wad (settings, mesh, animation files made by
// AnimationFile of models.h, textures in both texture folders), and a lake ride's "bumper.sam".
// Test support only; never part of the program.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "assets/bkw_copy/bkw_wad.h"

namespace kvl::kit {

// A "base.map": the 36-byte head, one "MAP " chunk of rows x columns cells (cell (x, y) at chunk
// offset 36 + y + x x rows) and "END ". The game reads the same layout as a level's attribute map.
std::vector<uint8_t> BkwBaseMap(uint32_t rows, uint32_t columns);
// The byte of cell (x, y) in a map BkwBaseMap wrote.
uint8_t BkwBaseMapCell(const std::vector<uint8_t>& map, uint32_t x, uint32_t y);

struct BkwObstacleSettings {
  bool isObstacle = true;
  int32_t id = 0;  // 0: no "Info.Id"
  bool hasOffsets = true;
  int32_t offX = 0;
  int32_t offY = 0;
  int32_t replaceWithId = 0;  // 0: no "Obstacle.ReplaceWithID"
  bool opensByItself = false;
  std::vector<std::string> shape;       // "Info.Shape"; empty: no block
  std::vector<std::string> afterShape;  // "Obstacle.AfterShape"; empty: no block
};
std::string BkwObstacleSam(const BkwObstacleSettings& settings);

struct BkwKitObstacle {
  std::string stem = "rock";
  BkwObstacleSettings settings;
  std::vector<uint8_t> mesh;  // "<stem>.md2"; empty: none
  // "<stem>m1.md2", "<stem>m2.md2", ... in this order.
  std::vector<std::vector<uint8_t>> animations;
  // ("textures/<name>" or "stexture/<name>", bytes).
  std::vector<std::pair<std::string, std::vector<uint8_t>>> textures;
};
std::vector<assets::BkwWadMember> BkwObstacleMembers(const BkwKitObstacle& obstacle);
std::vector<uint8_t> BkwObstacleWad(const BkwKitObstacle& obstacle);

struct BkwBumperCircle {
  int32_t x, y, rad;
};
// "ColObjects[n].X/Y/Rad" and "Buoys[n].X/Y".
std::string BkwBumperSam(const std::vector<BkwBumperCircle>& circles,
                         const std::vector<std::pair<int32_t, int32_t>>& buoys);

}  // namespace kvl::kit
