#include "tests/kit/visitor_sprites.h"

#include <string>
#include <vector>

#include "tests/kit/particle_files.h"
#include "tests/kit/sprite_files.h"

namespace kvl::kit {

namespace {

constexpr int kFacings = 5, kFramesPerFacing = 4, kWidth = 12, kHeight = 28;

// The walker's picture, cropped to the figure, in the canvas of the whole drawing.
RunLengthSpriteFrame WalkerFrame(const SpriteFramePlacement& place) {
  RunLengthSpriteFrame frame;
  frame.width = kWidth;
  frame.height = kHeight;
  frame.indices.assign(static_cast<size_t>(kWidth * kHeight), 1);
  frame.place = place;
  return frame;
}

// One walker in one colour: every action shows the same five facings of four frames, enough for
// standing, walking and any other script the walkers run.
void AddWalker(GameData& data, const std::string& name, const Rgba& colour, const SpriteFramePlacement& place) {
  EspDescription description;
  for (EspAction& action : description.actions)
    action = {0, static_cast<uint8_t>(kFramesPerFacing), static_cast<uint8_t>(kFacings)};
  std::vector<Rgba> palette(256, Rgba{0, 0, 0, 0});
  palette[1] = colour;
  const RunLengthSpriteFrame frame = WalkerFrame(place);
  const std::vector<RunLengthSpriteFrame> frames(static_cast<size_t>(kFacings * kFramesPerFacing), frame);
  data.Put(name + ".ESP", EspFile(description));
  data.Put(name + ".tpc", SpriteFileV3(palette, frames));
}

}  // namespace

Rgba VisitorSpriteColour(int n) {
  static const Rgba kColours[] = {{230, 60, 40, 255}, {40, 120, 230, 255}, {250, 210, 40, 255}, {60, 200, 90, 255}};
  return kColours[static_cast<unsigned>(n) % 4u];
}

void AddVisitorSprites(GameData& data, int count) {
  for (int n = 0; n < count; ++n)
    AddWalker(data, "data:esprites:generic:kids:SPR_V" + std::to_string(n), VisitorSpriteColour(n), kWalkerPlace);
}

void AddWalkerSprites(GameData& data, const std::string& name, const Rgba& colour) {
  AddWalker(data, name, colour, kWalkerPlace);
}

Rgba HandymanSpriteColour() { return {255, 150, 0, 255}; }

void AddHandymanSprites(GameData& data) {
  AddWalker(data, "data:esprites:generic:handymen:SPR_H0", HandymanSpriteColour(), kHandymanPlace);
}

Rgba EntertainerSpriteColour() { return {190, 70, 230, 255}; }

Rgba EntertainerSecondActColour() { return {20, 225, 225, 255}; }

// The entertainer walks and performs his one custom act (action 3) in his own colour; action 10,
// the second act his costume's name is known for, shows the same facings in another colour, so a
// frame tells which act he plays.
void AddEntertainerSprites(GameData& data) {
  constexpr int kSecondAct = 10, kFrames = kFacings * kFramesPerFacing;
  EspDescription description;
  for (EspAction& action : description.actions)
    action = {0, static_cast<uint8_t>(kFramesPerFacing), static_cast<uint8_t>(kFacings)};
  description.actions[kSecondAct].firstFrame = kFrames;
  description.customs[0] = {1, 4, 0, 0};  // the first script program, on action 3
  std::vector<Rgba> palette(256, Rgba{0, 0, 0, 0});
  palette[1] = EntertainerSpriteColour();
  palette[2] = EntertainerSecondActColour();
  const RunLengthSpriteFrame frame = WalkerFrame(kWalkerPlace);
  std::vector<RunLengthSpriteFrame> frames(static_cast<size_t>(2 * kFrames), frame);
  for (int n = kFrames; n < 2 * kFrames; ++n) frames[static_cast<size_t>(n)].indices.assign(frame.indices.size(), 2);
  const std::string name = "data:esprites:generic:entertainers:SPR_DR";
  data.Put(name + ".ESP", EspFile(description));
  data.Put(name + ".tpc", SpriteFileV3(palette, frames));
}

Rgba LitterSpriteColour(int kind) {
  static const Rgba kColours[8] = {{255, 255, 255, 255}, {128, 128, 128, 255}, {255, 200, 200, 255},
                                   {200, 200, 255, 255}, {255, 255, 160, 255}, {160, 255, 255, 255},
                                   {255, 0, 160, 255},   {120, 0, 255, 255}};
  return kColours[static_cast<unsigned>(kind - 1) % 8u];
}

void AddLitterSprites(GameData& data) {
  constexpr int kKinds = 8, kSide = 16;
  EspDescription description;
  for (int k = 0; k < kKinds; ++k) description.actions[static_cast<size_t>(k)] = {static_cast<uint8_t>(k), 1, 1};
  std::vector<Rgba> palette(256, Rgba{0, 0, 0, 0});
  std::vector<RunLengthSpriteFrame> frames;
  for (int k = 0; k < kKinds; ++k) {
    palette[static_cast<size_t>(k + 1)] = LitterSpriteColour(k + 1);
    RunLengthSpriteFrame frame;
    frame.width = frame.height = kSide;
    frame.indices.assign(static_cast<size_t>(kSide * kSide), static_cast<uint8_t>(k + 1));
    frames.push_back(frame);
  }
  const std::string name = "data:esprites:generic:litter:SPR_L0";
  data.Put(name + ".ESP", EspFile(description));
  data.Put(name + ".tpc", SpriteFileV3(palette, frames));
}

}  // namespace kvl::kit
