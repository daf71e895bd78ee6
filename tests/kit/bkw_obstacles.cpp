/*
 * Produces an obstacle's and a lake ride's input files as bytes or text. The settings text is
 * built line by line, leaving out optional keys at their unset values; BkwObstacleMembers puts it
 * first, then mesh, animations and textures, and BkwObstacleWad packs the result. The base map
 * comes from the kit's AttributeMap, and BkwBaseMapCell reads it back by the same layout.
 */
#include "tests/kit/bkw_obstacles.h"

#include <stdexcept>

#include "tests/kit/chunk_file.h"

namespace kvl::kit {

std::vector<uint8_t> BkwBaseMap(uint32_t rows, uint32_t columns) {
  // The chunk's first count is the rows, its second the columns; cells go column after column.
  const std::string file = AttributeMap(rows, columns);
  return std::vector<uint8_t>(file.begin(), file.end());
}

uint8_t BkwBaseMapCell(const std::vector<uint8_t>& map, uint32_t x, uint32_t y) {
  // The chunk starts at byte 36 and its row count lies 8 bytes in, low byte first. These reads are
  // unchecked, so the map must be at least 48 bytes long.
  const uint32_t rows = map[44] | (map[45] << 8) | (map[46] << 16) | (uint32_t{map[47]} << 24);
  // Skips the file's head and the chunk's head, 36 bytes each. With 4 rows, cell (2, 1) is at 72 +
  // 1 + 2 * 4 = 81. A y of rows or more would land in a later column; at() throws only past the
  // end of the map.
  return map.at(36 + 36 + y + size_t{x} * rows);
}

std::string BkwObstacleSam(const BkwObstacleSettings& s) {
  std::string text = "// obstacle settings\n";
  text += "Info.IsObstacle " + std::string(s.isObstacle ? "1" : "0") + "\n";
  if (s.id != 0) text += "Info.Id " + std::to_string(s.id) + "\n";
  if (s.hasOffsets) {
    text += "Obstacle.ShapeOffsetX " + std::to_string(s.offX) + "\n";
    text += "Obstacle.ShapeOffsetY " + std::to_string(s.offY) + "\n";
  }
  if (s.replaceWithId != 0) text += "Obstacle.ReplaceWithID " + std::to_string(s.replaceWithId) + "\n";
  if (s.opensByItself) text += "Obstacle.OpenedAutomaticly 1\n";
  // Rows stand between two dashed lines under the block's name; an empty list writes nothing at
  // all, not even the name.
  auto block = [&](const char* name, const std::vector<std::string>& rows) {
    if (rows.empty()) return;
    text += std::string("  ") + name + "\n----\n";
    for (const std::string& row : rows) text += row + "\n";
    text += "----\n";
  };
  block("Info.Shape", s.shape);
  block("Obstacle.AfterShape", s.afterShape);
  return text;
}

std::vector<assets::BkwWadMember> BkwObstacleMembers(const BkwKitObstacle& o) {
  std::vector<assets::BkwWadMember> members;
  const std::string sam = BkwObstacleSam(o.settings);
  members.push_back({o.stem + ".sam", std::vector<uint8_t>(sam.begin(), sam.end())});
  if (!o.mesh.empty()) members.push_back({o.stem + ".md2", o.mesh});
  for (size_t k = 0; k < o.animations.size(); ++k) {
    // File numbers start at 1, so the first animation of "rock" is "rockm1.md2".
    members.push_back({o.stem + "m" + std::to_string(k + 1) + ".md2", o.animations[k]});
  }
  for (const auto& [name, bytes] : o.textures) {
    // rfind from position 0 tests for the prefix only, so a folder name further along the path
    // does not count.
    if (name.rfind("textures/", 0) != 0 && name.rfind("stexture/", 0) != 0) {
      throw std::invalid_argument("kit: an obstacle texture lies in textures/ or stexture/");
    }
    members.push_back({name, bytes});
  }
  return members;
}

std::vector<uint8_t> BkwObstacleWad(const BkwKitObstacle& o) { return assets::BuildBkwWad(BkwObstacleMembers(o)); }

std::string BkwBumperSam(const std::vector<BkwBumperCircle>& circles,
                         const std::vector<std::pair<int32_t, int32_t>>& buoys) {
  std::string text = "// bumper settings\n";
  // The index in the key is the position in the vector, so the numbering starts at 0 without gaps;
  // circles and buoys are numbered separately.
  for (size_t n = 0; n < circles.size(); ++n) {
    const std::string head = "ColObjects[" + std::to_string(n) + "].";
    text += head + "X " + std::to_string(circles[n].x) + "\n";
    text += head + "Y " + std::to_string(circles[n].y) + "\n";
    text += head + "Rad " + std::to_string(circles[n].rad) + "\n";
  }
  for (size_t n = 0; n < buoys.size(); ++n) {
    const std::string head = "Buoys[" + std::to_string(n) + "].";
    text += head + "X " + std::to_string(buoys[n].first) + "\n";
    text += head + "Y " + std::to_string(buoys[n].second) + "\n";
  }
  return text;
}

}  // namespace kvl::kit
