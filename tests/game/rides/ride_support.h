// Ride models and animation files made by the content kit and served from memory, loaded as ride
// animation sets: a base, an arm on it and a seat (mini node) on the arm.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/maths.h"
#include "game/rides/ride_anim.h"
#include "tests/engine/v3e2_support.h"
#include "tests/kit/models.h"

namespace kvl::test {

inline constexpr uint16_t kBase = 0, kArm = 1, kSeat = 2;

inline kit::Mesh RideMesh() {
  kit::Mesh mesh("ride");
  const uint16_t wood = mesh.Texture({"wood.tga"});
  mesh.Node("base").Box("base", {0, 0, 0}, {4, 1, 4}, 1, wood);
  mesh.Node("arm", "base", {0, 1, 0}).Box("arm", {0, 0, 0}, {1, 3, 1}, 1, wood);
  mesh.Mini("seat", "arm", {0, 3, 0});
  return mesh;
}

// The file form of a packed morph position.
inline uint32_t MorphWord(int32_t x, int32_t y, int32_t z) {
  return (static_cast<uint32_t>(x) & 0x3FF) | (static_cast<uint32_t>(y) & 0x3FF) << 10 |
         (static_cast<uint32_t>(z) & 0x3FF) << 20;
}

// A node animation moving a node along a two-point linear shape over the frames.
inline kit::Animation Move(uint16_t target, uint32_t last, kit::Vec3 from, kit::Vec3 to) {
  kit::Animation a;
  a.lastFrame = last;
  a.shapes.push_back({{from, to}, {{0, 0}, {static_cast<uint16_t>(last), 1}}, 0x8});
  kit::NodeAnimation n;
  n.target = target;
  n.shape = 0;
  a.nodes.push_back(n);
  return a;
}

class RideModels : public testing::Test {
 protected:
  void SetUp() override {
    BuildGeometryTables(4096);
    SetAnimationDetail(0);
    SetRideAnimTime(0);
  }
  void TearDown() override {
    for (tag_sRideAnimSet* set : sets_) DestroyRideAnimSet(set, 0);
    SetRideAnimTime(0);
  }
  // Loads "<name>.md2" with its animation files ("M1" -> "<name>M1.md2"); bound unless told not.
  tag_sRideAnimSet* Load(const std::string& name, const std::map<std::string, std::vector<uint8_t>>& anims,
                         uint32_t channels = 1, uint32_t setFlags = 0x202, const kit::Mesh& mesh = RideMesh()) {
    models_.Add(name + ".md2", mesh.Bytes());
    for (const auto& [slot, bytes] : anims) models_.Add(name + slot + ".md2", bytes);
    tag_sRideAnimSet* set = nullptr;
    EXPECT_EQ(LoadRideAnimSet((name + ".md2").c_str(), setFlags, &set, nullptr, channels), 1) << name;
    if (set) sets_.push_back(set);
    return set;
  }
  static tag_sMiniNode* Node(tag_sRideAnimSet* set, uint32_t n) { return ModelNode(set->mesh->model, n); }
  static const float* Position(tag_sRideAnimSet* set, uint32_t n) { return &Node(set, n)->s_Matrix.m[12]; }

  MemoryModels models_;
  std::vector<tag_sRideAnimSet*> sets_;
};

}  // namespace kvl::test
