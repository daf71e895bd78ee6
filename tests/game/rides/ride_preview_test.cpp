// Ride previews, the highlight of the pointed-at ride and flashing objects.
#include "game/rides/ride_preview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/file_names.h"
#include "game/rides/ride_instances.h"
#include "game/view/camera.h"
#include "game/view/mesh_instancing.h"
#include "game/world/ride_height_maps.h"
#include "tests/game/rides/ride_support.h"

namespace kvl::test {
namespace {

kit::Mesh PreviewMesh(const char* sign1, const char* sign2) {
  kit::Mesh mesh("wheel");
  const uint16_t one = mesh.Texture({sign1});
  const uint16_t two = mesh.Texture({sign2});
  mesh.Node("base").Box("base", {0, 0, 0}, {4, 1, 4}, 1, one);
  mesh.Node("board", "base", {0, 1, 0}).Box("board", {0, 0, 0}, {2, 1, 0.2f}, 1, two);
  return mesh;
}

class RidePreview : public RideModels {
 protected:
  void TearDown() override {
    DestroyRidePreview(&gRidePreviewBlock);
    while (gFlashObjects) StopFlashingObject(gFlashObjects);
    UnhighlightRide();
    gPotentialHighlightedRide = nullptr;
    for (uint32_t index : types_) gRideTypes[index] = nullptr;
    gRideTypeCount = savedTypeCount_;
    for (tag_sRideAnimSet* set : sets_) {
      if (set->heightMap) FreeRideHeightMap(set->heightMap);
      set->heightMap = nullptr;
      set->previewSet = nullptr;
    }
    ClearRideInstanceTable();
    RideModels::TearDown();
  }
  uint32_t AddType(tag_sRideAnimSet* set) {
    set->flags |= RSET_TYPE;
    gRideTypes[++gRideTypeCount] = set;
    types_.push_back(gRideTypeCount);
    return gRideTypeCount;
  }
  static sRideHeightMap* Box(std::initializer_list<float> box) {
    sRideHeightMap* map = NewRideHeightMap(2, 2);
    std::copy(box.begin(), box.end(), map->box);
    return map;
  }
  static std::vector<tag_sNode*> FullNodes(tag_sRideAnimSet* set) {
    std::vector<tag_sNode*> out;
    tag_sV3E2Header* model = set->mesh->model;
    for (uint32_t n = 0; n < model->us_NumFullNodes; ++n) out.push_back(ModelNodes(model) + n);
    return out;
  }
  // The engine draws a node with its own colours from the start of its normals.
  static uint32_t FirstColour(tag_sRideAnimSet* set) { return V3E2At<uint32_t>(FullNodes(set)[0]->p_Normals)[0]; }

  uint32_t savedTypeCount_ = gRideTypeCount;
  std::vector<uint32_t> types_;
};

TEST_F(RidePreview, ScaleComesFromTheHeightMapBox) {
  tag_sRideAnimSet* set = Load("boxed", {});
  ASSERT_NE(set, nullptr);
  set->heightMap = Box({10, 0, 0, 50, 30, 20});
  gRideAnimSets[kRideSetSlots - 1] = set;
  float scale = 0, unused = 7, x = 1, y = 1, ex = 0, ez = 0, ratio = 0, diagonal = 0, radius = 0;
  DetermineRidePreviewScale(kRideSetSlots - 1, 1.5f, 2.0f, &scale, &unused, &x, &y, &ex, &ez, &ratio, &diagonal, &radius);
  gRideAnimSets[kRideSetSlots - 1] = nullptr;
  const float g = std::sqrt(20.0f * 20 + 10 * 10), r = std::sqrt(20.0f * 20 + 30 * 30 + 10 * 10),
              d = std::sqrt(40.0f * 40 + 30 * 30 + 20 * 20);
  EXPECT_NEAR(scale, std::fmin(1.5f / 0.75f * 0.5f / g, 2.0f / d), 1e-6);
  EXPECT_NEAR(scale, 0.0371391f, 1e-6);  // the height decides here
  EXPECT_NEAR(x, -scale, 1e-6);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(unused, 7.0f);
  EXPECT_EQ(ex, 40.0f);
  EXPECT_EQ(ez, 20.0f);
  EXPECT_NEAR(diagonal, d, 1e-4);
  EXPECT_NEAR(radius, r, 1e-4);
  EXPECT_NEAR(ratio, r / (g + r), 1e-5);
}

TEST_F(RidePreview, OnlyAPreviewModelBorrowsTheTypesSignsAndDestroyingTwiceIsHarmless) {
  tag_sRideAnimSet* plain = Load("plain", {}, 1, 0x202, PreviewMesh("sign1.tga", "sign2.tga"));
  tag_sRideAnimSet* main = Load("main", {}, 1, 0x202, PreviewMesh("sign1.tga", "sign2.tga"));
  tag_sRideAnimSet* small = Load("pmain", {}, 1, 0x202, PreviewMesh("Sign1.TGA", "sign2.tga"));
  ASSERT_TRUE(plain && main && small);
  plain->heightMap = Box({0, 0, 0, 20, 10, 20});
  main->heightMap = Box({0, 0, 0, 20, 10, 20});
  main->previewSet = small;
  const uint32_t plainType = AddType(plain), mainType = AddType(main);

  sRidePreviewInfo* p = CreateRidePreview(-0.5f, -0.5f, -3.0f, 1.0f, 1.0f, plainType);
  ASSERT_EQ(p, &gRidePreviewBlock);
  ASSERT_NE(p->instance, 0u);
  EXPECT_EQ(p->typeIndex, 0u);
  tag_sRideAnimSet* shown = gRideAnimSets[p->instance];
  EXPECT_EQ(shown->matrix, &p->drawMatrix);
  EXPECT_EQ(p->drawMatrix.m[14], -3.0f);
  EXPECT_TRUE(shown->mesh->model->ul_Flags & MODEL_INTERFACE);
  EXPECT_TRUE(std::isfinite(TickRidePreview(p)));
  DestroyRidePreview(p);
  EXPECT_EQ(p->instance, 0u);
  DestroyRidePreview(p);
  DestroyRidePreview(nullptr);

  p = CreateRidePreview(-0.5f, -0.5f, -3.0f, 1.0f, 1.0f, mainType);
  ASSERT_NE(p->instance, 0u);
  EXPECT_EQ(p->typeIndex, mainType);
  const auto* typeStates = V3E2At<sTexture>(main->mesh->model->p_Textures);
  EXPECT_EQ(p->signTextures[2], kvl::ArenaOffset(&typeStates[0]));
  EXPECT_EQ(p->signTextures[3], kvl::ArenaOffset(&typeStates[1]));
  // The preview's faces now show the type's sign textures.
  tag_sRideAnimSet* borrowed = gRideAnimSets[p->instance];
  const auto* sets = V3E2At<sFaceSet>(ModelNodes(borrowed->mesh->model)[0].p_FaceSets);
  EXPECT_EQ(sets[0].p_Texture, p->signTextures[2]);
  DestroyRidePreview(p);
  EXPECT_EQ(p->typeIndex, 0u);
}

TEST_F(RidePreview, HighlightAndFlashKeepEachOthersColours) {
  tag_sRideAnimSet* set = Load("lit", {});
  ASSERT_NE(set, nullptr);
  const std::vector<tag_sNode*> nodes = FullNodes(set);
  std::vector<uint32_t> own;
  for (tag_sNode* n : nodes) own.push_back(n->p_Normals);
  ASSERT_NE(own[0], 0u);

  // Highlighting a flashing ride and unhighlighting it: its own colours, still its own.
  StartFlashingObject(set);
  EXPECT_EQ(gFlashObjects, set);
  SetPotentiallyHighlightedRide(set);
  HighlightRide();
  EXPECT_EQ(gHighlightedRide, set);
  EXPECT_TRUE(set->flags & RSET_HIGHLIGHTED);
  EXPECT_NE(nodes[0]->p_Normals, own[0]);
  TickRideHighlights();
  EXPECT_EQ(FirstColour(set), 0xFFFFFFFFu);
  UnhighlightRide();
  for (size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(nodes[i]->p_Normals, own[i]);
    EXPECT_TRUE(nodes[i]->ul_Flags & NODE_OWN_COLOURS);
  }

  // Stopping the flash of a highlighted ride leaves it highlighted.
  HighlightRide();
  StopFlashingObject(set);
  EXPECT_EQ(gFlashObjects, nullptr);
  EXPECT_FALSE(set->flags & RSET_FLASHING);
  EXPECT_EQ(gHighlightedRide, set);
  EXPECT_TRUE(set->flags & RSET_HIGHLIGHTED);
  EXPECT_TRUE(nodes[0]->ul_Flags & NODE_OWN_COLOURS);
  UnhighlightRide();
  EXPECT_FALSE(nodes[0]->ul_Flags & NODE_OWN_COLOURS);
  EXPECT_EQ(nodes[0]->p_Normals, own[0]);

  // Over no ride the highlight stays; disabled, nothing new is highlighted.
  HighlightRide();
  SetPotentiallyHighlightedRide(nullptr);
  HighlightRide();
  EXPECT_EQ(gHighlightedRide, set);
  UnhighlightRide();
  gRideHighlightDisabled = 1;
  SetPotentiallyHighlightedRide(set);
  HighlightRide();
  EXPECT_EQ(gHighlightedRide, nullptr);
  gRideHighlightDisabled = 0;
}

TEST_F(RidePreview, FlashRunsBlueToWhiteAndBackInOneSecond) {
  tag_sRideAnimSet* set = Load("flash", {});
  ASSERT_NE(set, nullptr);
  StartFlashingObject(set);
  gFlashPhase = 0;
  const float saved = gKVGlobals.mAnimationSeconds;
  gKVGlobals.mAnimationSeconds = 0.0625f;
  std::vector<uint32_t> colours;
  for (int frame = 0; frame <= 16; ++frame) {
    TickFlashObjects();
    colours.push_back(FirstColour(set));
  }
  gKVGlobals.mAnimationSeconds = saved;
  // Engine colours: red in the top byte, alpha in the low one.
  EXPECT_EQ(colours[0], 0x0000FFFFu);   // blue
  EXPECT_EQ(colours[8], 0xFFFFFFFFu);   // white half a second on
  EXPECT_EQ(colours[16], 0x0000FFFFu);  // blue again after a second
  EXPECT_EQ(colours[4], FlashColour(127));
  EXPECT_EQ(colours[12], FlashColour(127));
  EXPECT_EQ(gFlashPhase, 0.125f);
}

// A placed copy draws its colours in place of its vertex normals and keeps its face normals, which
// picking reads; the highlight keeps them too, and the end of the flash gives the vertex normals
// back from the type, so that the copy is lit as before, unless the type is no longer loaded.
TEST_F(RidePreview, AFlashingCopyKeepsItsFaceNormalsAndGetsItsVertexNormalsBack) {
  tag_sRideAnimSet* type = Load("copied", {});
  ASSERT_NE(type, nullptr);
  const uint32_t index = AddType(type);
  const uint32_t instance = InstanceRide(index, 0x1, nullptr, 0, 0, nullptr, 0, 0, -1, 0);
  ASSERT_NE(instance, 0u);
  tag_sRideAnimSet* set = gRideAnimSets[instance];
  const tag_sNode* from = FullNodes(type)[0];
  tag_sNode* node = FullNodes(set)[0];
  ASSERT_NE(node->p_Normals, from->p_Normals);  // the copy owns its normals
  const uint32_t vertices = node->us_NumVertices, all = V3E2NodeNormalCount(node);
  ASSERT_GT(all, vertices);
  auto normals = [](const tag_sNode* n, uint32_t first, uint32_t count) {
    const float* at = V3E2At<float>(n->p_Normals) + 3 * first;
    return std::vector<float>(at, at + 3 * count);
  };
  const std::vector<float> faces = normals(node, vertices, all - vertices);

  StartFlashingObject(set);
  gFlashPhase = 0;
  TickFlashObjects();
  EXPECT_EQ(FirstColour(set), FlashColour(0));
  EXPECT_EQ(normals(node, vertices, all - vertices), faces);
  SetPotentiallyHighlightedRide(set);
  HighlightRide();
  TickRideHighlights();
  EXPECT_EQ(FirstColour(set), 0xFFFFFFFFu);
  EXPECT_EQ(normals(node, vertices, all - vertices), faces);
  UnhighlightRide();
  StopFlashingObject(set);
  EXPECT_FALSE(node->ul_Flags & NODE_OWN_COLOURS);
  EXPECT_EQ(normals(node, 0, vertices), normals(from, 0, vertices));

  // A level's teardown frees the types before the last copies: a copy whose type is gone stops
  // flashing without reading it.
  StartFlashingObject(set);
  TickFlashObjects();
  const uint32_t painted = FirstColour(set);
  gRideTypes[index] = nullptr;
  StopFlashingObject(set);
  EXPECT_FALSE(node->ul_Flags & NODE_OWN_COLOURS);
  EXPECT_EQ(V3E2At<uint32_t>(node->p_Normals)[0], painted);
  gRideTypes[index] = type;
  DestroyRideInstance(instance);
}

}  // namespace
}  // namespace kvl::test
