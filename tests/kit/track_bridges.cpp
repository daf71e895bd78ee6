#include "tests/kit/track_bridges.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "tests/kit/game_data.h"
#include "tests/kit/models.h"

namespace kvl::kit {

namespace {

// The deck's underside over the ground: high enough for a visitor on the path below. A ramp's deck
// stands half as high, between the track on the ground and the span.
constexpr float kDeck = 4.0f, kDeckThickness = 0.3f;
// The lamp rises this far over the deck.
constexpr float kLampRise = 6.0f, kLampSize = 3.0f;
// The running animation's length: the lamp goes up in its first half and down in its second.
constexpr uint16_t kRunFrames = 30;

struct BridgePiece {
  const char* suffix;
  float deck;  // the deck's underside
};
const BridgePiece kPieces[] = {
    {"_trckH", kDeck}, {"_trckH_U", kDeck / 2}, {"_trckH_A", kDeck}, {"_trckH_D", kDeck / 2}};

// The lamp's node (the piece's second) through three places, at the start, the middle and the end.
Animation LampAnimation(std::vector<Vec3> places) {
  Animation a;
  a.lastFrame = kRunFrames;
  a.shapes.push_back({std::move(places), {{0, 0}, {kRunFrames / 2, 1}, {kRunFrames, 2}}, 0x8});
  NodeAnimation lamp;
  lamp.target = 1;
  lamp.shape = 0;
  a.nodes.push_back(lamp);
  return a;
}

}  // namespace

Rgba BridgeLampColour() { return {255, 40, 160, 255}; }

void AddTrackBridges(GameData& data, const std::string& folder, const std::string& set, const std::string& deck) {
  for (const BridgePiece& p : kPieces) {
    const std::string name = set + p.suffix;
    Mesh piece(name);
    const uint16_t paint = piece.Texture({deck});
    const uint16_t lamp = piece.Texture({"lamp.tga"});
    const float low = p.deck + kDeckThickness;  // on the deck
    piece.Node(name).Box(name, {0, p.deck, 0}, {20, p.deck + kDeckThickness, 20}, 20, paint);
    // The lamp's node sits on the deck's middle; the animation moves the node.
    piece.Node("lamp", name, {10, low, 10})
        .Box("lamp", {-kLampSize / 2, 0, -kLampSize / 2}, {kLampSize / 2, kLampSize, kLampSize / 2}, kLampSize, lamp);
    // Running, the lamp goes up and down again.
    const Animation run = LampAnimation({{10, low, 10}, {10, low + kLampRise, 10}, {10, low, 10}});
    data.Model(folder + name + ".md2", piece);
    data.Put(folder + name + "M.md2", AnimationFile(piece, run));
  }
  data.Put(folder + "textures:lamp.tga", Tga(4, 4, 24, true, std::vector<Rgba>(16, BridgeLampColour())));
}

}  // namespace kvl::kit
