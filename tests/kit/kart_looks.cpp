#include "tests/kit/kart_looks.h"

#include "tests/kit/game_data.h"
#include "tests/kit/models.h"
#include "tests/kit/track_ride_items.h"

namespace kvl::kit {

const std::vector<std::string>& KartTrackPieceFiles() {
  static const std::vector<std::string> files = {"gk_trckQ.md2", "gk_trckS.md2",   "gk_trckB.md2",
                                                 "gk_trckX.md2", "gk_trckH.md2",   "gk_trckH_U.md2",
                                                 "gk_trckH_D.md2", "gk_trckH_A.md2", "gk_trckB2.md2"};
  return files;
}

// Colours no other part of the park is painted in: a violet track and yellow karts.
Rgba KartTrackColour() { return {150, 60, 200, 255}; }
Rgba KartColour() { return {250, 230, 20, 255}; }

Rgba TrackSideColour(uint32_t side) {
  switch (side) {
    case 1:
      return {255, 40, 40, 255};
    case 4:
      return {110, 255, 255, 255};
    case 16:
      return {60, 60, 255, 255};
    default:
      return {255, 150, 255, 255};
  }
}

namespace {

// The walls along a piece's sides, by side: 2 units thick, short of the corners, standing 0.6 units
// over the slab. The ride's height map counts a wall whether the piece shows it or not: kept under
// a unit, the square still rounds to the ground's height, where the tools draw their marks.
struct SideWall {
  uint32_t side;
  Vec3 lo, hi;
};
const SideWall kSideWalls[] = {{1, {2, 0.3f, 18}, {18, 0.9f, 20}},
                               {4, {18, 0.3f, 2}, {20, 0.9f, 18}},
                               {16, {2, 0.3f, 0}, {18, 0.9f, 2}},
                               {64, {0, 0.3f, 2}, {2, 0.9f, 18}}};

}  // namespace

uint32_t TrackPieceSides(const std::string& name) {
  const size_t at = name.find("_trck");
  if (at == std::string::npos) return 0;
  const std::string shape = name.substr(at + 5);
  if (shape == "X" || shape == "X2") return 1 | 4 | 16 | 64;
  if (shape == "S") return 1 | 16;
  if (shape == "Q") return 1;
  return 0;
}

Mesh TrackPiece(const std::string& name, const std::string& texture, uint32_t sides) {
  Mesh piece(name);
  const uint16_t slab = piece.Texture({texture});
  // Low enough that a kart on it stands above it. The texture spans the slab's top once (UVs 0 to
  // 1): its record asks for no wrapping, so coordinates past 1 would read whatever lies beside it
  // on the texture page.
  piece.Node(name).Box(name, {0, 0, 0}, {20, 0.3f, 20}, 20, slab);
  if (!sides) return piece;
  for (const SideWall& w : kSideWalls) {
    if (!(sides & w.side)) continue;
    const std::string wall = "side" + std::to_string(w.side);
    piece.Node(wall, name).Box(wall, w.lo, w.hi, 20, piece.Texture({wall + ".tga"}));
  }
  piece.FirstDataNode(1);  // the walls follow the slab
  for (const SideWall& w : kSideWalls) {
    if (!(sides & w.side)) continue;
    Embedded part;
    part.flags = 0x1;
    part.identifier = w.side;
    part.disableCode = w.side;
    piece.AddEmbedded(part);
  }
  return piece;
}

void PutTrackSideTextures(GameData& data, const std::string& folder) {
  for (const SideWall& w : kSideWalls)
    data.Put(folder + "textures:side" + std::to_string(w.side) + ".tga",
             Tga(4, 4, 24, true, std::vector<Rgba>(16, TrackSideColour(w.side))));
}

void AddKartLooks(GameData& data) {
  const std::string folder = "data:levels:jungle:rides:gokarts:";
  for (const std::string& file : KartTrackPieceFiles()) {
    const std::string name = file.substr(0, file.size() - 4);
    data.Model(folder + file, TrackPiece(name, "track.tga", TrackPieceSides(name)));
  }
  data.Put(folder + "textures:track.tga", Tga(4, 4, 24, true, std::vector<Rgba>(16, KartTrackColour())));
  PutTrackSideTextures(data, folder);
  // A car of one seat some 4 units long, half a block's width.
  const std::string karts = "data:levels:jungle:Rides:Karts:";
  data.Model(karts + "KartsCar.md2", TrackCarMesh("KartsCar", 1, 2.5f, "kart.tga"));
  data.Put(karts + "textures:kart.tga", Tga(4, 4, 24, true, std::vector<Rgba>(16, KartColour())));
}

}  // namespace kvl::kit
