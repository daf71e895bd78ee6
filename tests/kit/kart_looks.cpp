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

void AddKartLooks(GameData& data) {
  const std::string folder = "data:levels:jungle:rides:gokarts:";
  for (const std::string& file : KartTrackPieceFiles()) {
    const std::string name = file.substr(0, file.size() - 4);
    Mesh piece(name);
    const uint16_t tarmac = piece.Texture({"track.tga"});
    // Low enough that a kart on it stands above it. The texture spans the slab's top once (UVs 0 to
    // 1): its record asks for no wrapping, so coordinates past 1 would read whatever lies beside it
    // on the texture page.
    piece.Node(name).Box(name, {0, 0, 0}, {20, 0.3f, 20}, 20, tarmac);
    data.Model(folder + file, piece);
  }
  data.Put(folder + "textures:track.tga", Tga(4, 4, 24, true, std::vector<Rgba>(16, KartTrackColour())));
  // A car of one seat some 4 units long, half a block's width.
  const std::string karts = "data:levels:jungle:Rides:Karts:";
  data.Model(karts + "KartsCar.md2", TrackCarMesh("KartsCar", 1, 2.5f, "kart.tga"));
  data.Put(karts + "textures:kart.tga", Tga(4, 4, 24, true, std::vector<Rgba>(16, KartColour())));
}

}  // namespace kvl::kit
