// The render list: nodes recorded, face sets grouped by texture page and blend mode, culled,
// clipped and drawn through the recording back end.
#include "engine/scene/render_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/core/display.h"
#include "engine/core/matrix.h"
#include "engine/core/system.h"
#include "engine/draw/light_manager.h"
#include "engine/draw/texture_entry.h"
#include "host/arena.h"
#include "tests/engine/recording_draw_primitive.h"
#include "tests/engine/v3e2_support.h"
#include "tests/kit/models.h"

namespace {

// Builds small model nodes in memory, sends them through the render list and checks the primitives
// that reach a recording back end. A node is packed in the engine's own layout, recorded with
// AddEntry, and then sorted, culled and drawn by Render, while a few tests call the inner steps
// directly to look at a primitive half-way. The fixture sets identity matrices and gives its
// texture entries different page origins, so positions pass through unchanged and a texture
// coordinate tells which entry a vertex came from. Where lighting is tested, it must be computed
// into the node's colour block before the node is drawn.
template <typename T>
T* Arena(size_t count = 1) {
  // Zeroed memory matters: fields a test leaves alone, such as the texture link of an untextured
  // set, must read as 0.
  return static_cast<T*>(kvl::ArenaAllocZeroed(sizeof(T) * count));
}

// A page without pixels. The tests need only its address, to see which page a primitive was given,
// so its methods just report success or nothing.
class NullPage : public CTextureBase {
 public:
  int Create(int32_t, int32_t, int32_t, int32_t) override { return 1; }
  int Destroy() override { return 1; }
  int GetTexture() override { return 1; }
  int32_t GetPixelCount() override { return 0; }
  int LockSurface() override { return 1; }
  int UnlockSurface() override { return 1; }
  int MipmapsUsed() override { return 0; }
  int Download(CTextureEntry*, int32_t, int32_t) override { return 1; }
  float TestUploadSpeed() override { return 0; }
};

struct Vertex {
  float x, y, z;
  float u = 0, v = 0;
  _D3DVECTOR normal = {0, 0, 1};
};

// A model node built by hand in the arena: render vertex i stands at position i.
struct TestNode {
  // One face set: its faces name render vertices of the node, and first to last is the inclusive
  // range they use.
  struct Set {
    std::vector<std::array<uint16_t, 3>> faces;
    uint16_t first, last;
    CTextureEntry* texture = nullptr;
    uint8_t flags = 0;
    uint16_t textureFlags = 0;
  };
  TestNode(const std::vector<Vertex>& vertices, const std::vector<Set>& sets, uint32_t nodeFlags = 0) {
    node = Arena<tag_sNode>();
    const size_t n = vertices.size();
    // Positions and texture coordinates are stored in blocks of four, rounded up: 3 vertices take
    // one block, 5 take two.
    auto* blocks = Arena<sVertexPosnSet>((n + 3) / 4);
    struct UV {
      float u[4], v[4];
    };
    auto* uvs = Arena<UV>((n + 3) / 4);
    auto* normals = Arena<_D3DVECTOR>(n);
    auto* table = Arena<uint16_t>(n);
    for (size_t i = 0; i < n; ++i) {
      // Block i / 4, place i % 4: vertex 5 goes to place 1 of block 1.
      blocks[i / 4].x[i % 4] = vertices[i].x;
      blocks[i / 4].y[i % 4] = vertices[i].y;
      blocks[i / 4].z[i % 4] = vertices[i].z;
      uvs[i / 4].u[i % 4] = vertices[i].u;
      uvs[i / 4].v[i % 4] = vertices[i].v;
      normals[i] = vertices[i].normal;
      table[i] = static_cast<uint16_t>(i);
    }
    // The faces of all the sets share one array, so its size is needed before the first set is
    // written.
    size_t faceCount = 0;
    for (const Set& s : sets) faceCount += s.faces.size();
    auto* faces = Arena<sFace>(faceCount);
    auto* faceSets = Arena<sFaceSet>(sets.size());
    size_t f = 0;
    for (size_t k = 0; k < sets.size(); ++k) {
      const Set& s = sets[k];
      // f runs on across the sets, so each set starts where the one before it ended.
      faceSets[k].us_FirstFace = static_cast<uint16_t>(f);
      faceSets[k].us_NumFaces = static_cast<uint16_t>(s.faces.size());
      faceSets[k].us_FirstVertex = s.first;
      faceSets[k].us_LastVertex = s.last;
      faceSets[k].uc_Flags = s.flags;
      // Six bytes are the face's three 16-bit vertex numbers.
      for (const auto& face : s.faces) std::memcpy(faces[f++].us_Vertex, face.data(), 6);
      // A set without a texture still gets a record, since the face set links to the record and
      // not to the texture itself.
      auto* record = Arena<sTexture>();
      record->us_TextureFlags = s.textureFlags;
      if (s.texture) {
        CsTexture* frames = new CsTexture;
        frames->mpps_TEntry = new CTextureEntry*[1]{s.texture};
        frames->mFrameCount = 1;
        record->p_Texture = kvl::ArenaOffset(frames);
      }
      faceSets[k].p_Texture = kvl::ArenaOffset(record);
    }
    node->ul_Flags = nodeFlags;
    // Both counts are the same because the table above maps each vertex to its own position. They
    // are 16-bit, which limits how large a test node can be.
    node->us_NumPositions = node->us_NumVertices = static_cast<uint16_t>(n);
    node->us_NumFaceSets = static_cast<uint16_t>(sets.size());
    node->us_NumFaces = static_cast<uint16_t>(faceCount);
    node->p_Positions = kvl::ArenaOffset(blocks);
    node->p_UVs = kvl::ArenaOffset(uvs);
    node->p_Normals = kvl::ArenaOffset(normals);
    node->p_VertexPositions = kvl::ArenaOffset(table);
    node->p_Faces = kvl::ArenaOffset(faces);
    node->p_FaceSets = kvl::ArenaOffset(faceSets);
    // The lighting block: a stamp word, then one colour per render vertex.
    auto* lighting = Arena<uint32_t>(n + 1);
    // Tests that run no lighting find this grey in the drawn vertices.
    for (size_t i = 0; i < n; ++i) lighting[i + 1] = 0x808080FF;
    node->pv_UserData = kvl::ArenaOffset(lighting);
  }
  // Skips the stamp word, so index i is render vertex i, as CalcNodeVertexColors is given it.
  uint32_t* Colours() { return V3E2At<uint32_t>(node->pv_UserData) + 1; }
  tag_sNode* node;
};

// A front-facing triangle at depth z, render vertices base to base + 2.
std::vector<Vertex> Triangle(float z = 0.5f, float u = 0) {
  return {{0, 0, z, u, 0}, {0.5f, 0, z, u, 0}, {0, 0.5f, z, u, 0}};
}

// Sets up the units the list depends on, then swaps in the recording back end and an identity
// view. TearDown puts the shared globals back before it closes anything.
class RenderListTest : public testing::Test {
 protected:
  void SetUp() override {
    // Each flag remembers whether this fixture started the unit, so TearDown closes only those and
    // leaves a unit that was already running.
    ownMemory = RenderMemory_Init();
    ownClipping = Clipping_Init();
    ownMatrix = !gei_MathUnit && Matrix_Init();
    ownLights = LightManager_Init();
    ASSERT_EQ(RenderList_Init(), 1);
    gei_RenderMemory->Reset(CRENDERMEMORYFLAGS_STATIC | CRENDERMEMORYFLAGS_DYNAMIC);
    previous = gei_DrawPrimitive;
    gei_DrawPrimitive = &back;
    savedKind = gei_System.ms_RenderSystemKind;
    gei_System.ms_RenderSystemKind = 3;
    gei_Display.md_Flags = 0;
    // Errors of earlier tests are dropped, so a test can count on the first entry being its own.
    gei_ErrorHandler.Clear();
    SetMatrixIdentity(&view);
    savedView = *gei_ViewMatrix;
    SetMatrixIdentity(gei_ViewMatrix);
    for (CTextureEntry& e : entries) {
      // Held entries with a page count as ready to draw; the test of missing pages takes this flag
      // away again.
      e.md_Flags = TEFLAG_HELD;
      e.mPageTexture = &page;
      e.mUVExtentU = e.mUVExtentV = 1;
    }
    // Different origins mark the entries: with u = 0, a vertex from entries[0] lands at 0.5 and
    // one from entries[1] at 0.25.
    entries[0].mUVOriginU = 0.5f;
    entries[1].mUVOriginU = 0.25f;
  }
  void TearDown() override {
    *gei_ViewMatrix = savedView;
    gei_DrawPrimitive = previous;
    gei_System.ms_RenderSystemKind = savedKind;
    RenderList_Close();
    if (ownLights) LightManager_Close();
    if (ownMatrix) Matrix_Close();
    if (ownClipping) Clipping_Close();
    if (ownMemory) RenderMemory_Close();
  }
  CDrawPrimitiveRecording back;
  CDrawPrimitive* previous = nullptr;
  int32_t savedKind = 0;
  bool ownMemory = false, ownClipping = false, ownMatrix = false, ownLights = false;
  CMatrix view, savedView;
  NullPage page;
  CTextureEntry entries[3];  // entries[0] lies below entries[1]
};

// The four sets are recorded in an order that differs from the drawing order, so the test sees
// sorting as well as merging: two sets share page and mode and become one primitive, the other two
// stay apart.
TEST_F(RenderListTest, FaceSetsAreBatchedByPageAndBlendMode) {
  CTextureEntry& a = entries[0];
  CTextureEntry& b = entries[1];
  CTextureEntry& blended = entries[2];
  blended.md_Flags |= 0x200;  // alpha blended 0x556: no instant bit
  std::vector<Vertex> v;
  for (int k = 0; k < 4; ++k) {
    // The u value marks the set as well: set 2 has u = 0.2, which shows up as 0.7 after the page
    // origin of 0.5 is added.
    auto t = Triangle(0.5f, 0.1f * k);
    v.insert(v.end(), t.begin(), t.end());
  }
  // Face-set flag 0x2 (a blueprint) puts 0x800000 into the mode: a second batched mode.
  TestNode node(v, {{{{0, 1, 2}}, 0, 2, &b, 0, 0x800},
                    {{{3, 4, 5}}, 3, 5, &a, 0x2, 0x800},
                    {{{6, 7, 8}}, 6, 8, &a, 0, 0x800},
                    {{{9, 10, 11}}, 9, 11, &blended}});
  ASSERT_EQ(gei_RenderList->AddEntry(view, view, nullptr, node.node, 0), 1);
  ASSERT_EQ(gei_RenderList->Render(), 1);
  ASSERT_EQ(back.mDrawn.size(), 3u);
  const auto& first = back.mDrawn[0];
  EXPECT_EQ(first.primitive.md_BlendMode, 0x1256u);
  EXPECT_EQ(first.primitive.mp_Texture, &page);
  ASSERT_EQ(first.vertices.size(), 6u);
  EXPECT_FLOAT_EQ(first.vertices[0].uv[0][0], 0.5f + 0.2f);  // (0x1256, A) before (0x1256, B)
  EXPECT_FLOAT_EQ(first.vertices[3].uv[0][0], 0.25f);
  // The second set's own faces start again from its first vertex, so its indices must be moved up
  // by the three vertices already in the primitive.
  EXPECT_EQ(first.indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(first.vertices[0].diffuse, 0x808080FFu);
  EXPECT_EQ(back.mDrawn[1].primitive.md_BlendMode, 0x801256u);
  EXPECT_EQ(back.mDrawn[1].vertices.size(), 3u);
  EXPECT_EQ(back.mDrawn[2].primitive.md_BlendMode, 0x556u);  // its own, drawn after the sort
}

// A face whose picture is not in a page this frame is drawn untextured, tinted with the picture's
// placeholder colour: a compressed picture's average colour, else white.
TEST_F(RenderListTest, AFaceWithoutItsPageTakesThePicturesAverageColour) {
  struct Average : CCompBase {
    int Blit(SUnpackDestination*, int) override { return 1; }
    int Decompress(SUnpackDestination*) override { return 1; }
    // Worked through with the lit colour 0x808080FF: 0x80 * 0x80 >> 8 = 0x40, 0x80 * 0xFF >> 8 =
    // 0x7F, 0x80 * 0x40 >> 8 = 0x20 and 0xFF * 0xFF >> 8 = 0xFE, giving 0x407F20FE.
    uint32_t AverageColor() override { return 0x80FF40FFu; }
  } picture;
  CTextureEntry& compressed = entries[0];
  CTextureEntry& plain = entries[1];
  compressed.md_Flags = TEFLAG_COMPRESSED;  // not held: no page this frame
  compressed.mData = &picture;
  plain.md_Flags = 0;
  std::vector<Vertex> v = Triangle(0.5f);
  const std::vector<Vertex> second = Triangle(0.25f);
  v.insert(v.end(), second.begin(), second.end());
  TestNode node(v, {{{{0, 1, 2}}, 0, 2, &compressed, 0, 0x800}, {{{3, 4, 5}}, 3, 5, &plain, 0, 0x800}});
  ASSERT_EQ(gei_RenderList->AddEntry(view, view, nullptr, node.node, 0), 1);
  ASSERT_EQ(gei_RenderList->Render(), 1);
  // The picture is local to this test while the entry belongs to the fixture, so the link is cut
  // before the picture goes.
  compressed.mData = nullptr;
  // Colours are gathered over all the primitives and counted, so the check does not depend on how
  // the two sets are ordered or split.
  std::vector<uint32_t> colours;
  for (const auto& d : back.mDrawn)
    for (const auto& x : d.vertices) colours.push_back(x.diffuse);
  ASSERT_EQ(colours.size(), 6u);
  // The lit colour 0x808080FF, each channel times the tint's >> 8.
  EXPECT_EQ(std::count(colours.begin(), colours.end(), 0x407F20FEu), 3) << std::hex << colours[0];
  // White is not neutral here: multiplying by 0xFF and shifting by 8 takes one off each channel,
  // so 0x80 becomes 0x7F.
  EXPECT_EQ(std::count(colours.begin(), colours.end(), 0x7F7F7FFEu), 3) << std::hex << colours[3];
}

TEST_F(RenderListTest, InterfaceModelsAreNeverBatched) {
  // Both nodes hold the same two sets, so the entry flag alone makes the difference in batching.
  TestNode world(Triangle(), {{{{0, 1, 2}}, 0, 2, &entries[0], 0, 0x800}, {{{0, 1, 2}}, 0, 2, &entries[0], 0, 0x800}});
  TestNode shown(Triangle(), {{{{0, 1, 2}}, 0, 2, &entries[0], 0, 0x800}, {{{0, 1, 2}}, 0, 2, &entries[0], 0, 0x800}});
  ASSERT_EQ(gei_RenderList->AddEntry(view, view, nullptr, world.node, 0), 1);
  ASSERT_EQ(gei_RenderList->AddEntry(view, view, nullptr, shown.node, RENDERENTRY_INTERFACE), 1);
  ASSERT_EQ(gei_RenderList->Render(), 1);
  // The world node's two face sets share a primitive; each interface face set has its own.
  ASSERT_EQ(back.mDrawn.size(), 3u);
  int interfaceCount = 0;
  for (const auto& d : back.mDrawn) {
    EXPECT_EQ(d.primitive.md_BlendMode, 0x1256u);
    // Bit 0x2 of the primitive's flags tells the interface draws from the world's, as their blend
    // modes are equal.
    if (d.primitive.md_Flags & 0x2) {
      ++interfaceCount;
      EXPECT_EQ(d.vertices.size(), 3u);
    } else {
      EXPECT_EQ(d.vertices.size(), 6u);
    }
  }
  EXPECT_EQ(interfaceCount, 2);
}

TEST_F(RenderListTest, BackFacesAndFaceSetsBehindTheNearPlaneAddNothing) {
  // The order 0, 2, 1 turns the triangle's back to the viewer. Its set is the only one, so no
  // primitive reaches the back end at all.
  TestNode reversed(Triangle(), {{{{0, 2, 1}}, 0, 2, &entries[0], 0, 0x800}});
  ASSERT_EQ(gei_RenderList->AddEntry(view, view, nullptr, reversed.node, 0), 1);
  ASSERT_EQ(gei_RenderList->Render(), 1);
  EXPECT_TRUE(back.mDrawn.empty());

  gei_RenderList->Reset();
  TestNode behind(Triangle(-0.5f), {{{{0, 1, 2}}, 0, 2, &entries[0], 0, 0x800}});
  ASSERT_EQ(gei_RenderList->AddEntry(view, view, nullptr, behind.node, CLIP_FRONT | CLIP_VISIBLE), 1);
  SRenderListEntry& e = gei_RenderList->ms_Entries[0];
  int stride = 0;
  // The steps of Render are called by hand here, so the primitive can be given a known state and
  // read before it is drawn.
  SPrimitive* p = e.SetupPrimitive(0, &stride);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(stride, 32);
  // A nonzero count shows that a set clipped away completely puts the count back to what it was,
  // not to zero. Sets already batched into the same primitive depend on that.
  p->md_NumVertices = 4;  // what the primitive held before
  EXPECT_EQ(e.CalcRenderEntry(p, 0, stride), 1);
  EXPECT_EQ(p->md_NumVertices, 4);
  EXPECT_EQ(p->md_NumIndices, 0);

  // Half behind the near plane: clipped to the part in front.
  TestNode crossing({{0, 0, -0.5f}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}}, {{{{0, 1, 2}}, 0, 2, &entries[0], 0, 0x800}});
  gei_RenderList->Reset();
  ASSERT_EQ(gei_RenderList->AddEntry(view, view, nullptr, crossing.node, CLIP_FRONT | CLIP_VISIBLE), 1);
  p = gei_RenderList->ms_Entries[0].SetupPrimitive(0, &stride);
  gei_RenderList->ms_Entries[0].CalcRenderEntry(p, 0, stride);
  // Vertex 0 is behind and its two edges cross the plane, each adding a vertex. What remains has
  // four corners, so two triangles and six indices; the vertex behind stays in the buffer without
  // being indexed.
  EXPECT_EQ(p->md_NumVertices, 5);  // three, plus the two on the plane
  EXPECT_EQ(p->md_NumIndices, 6);
}

TEST_F(RenderListTest, TheListHoldsAWindowOfEntries) {
  TestNode node(Triangle(), {{{{0, 1, 2}}, 0, 2, nullptr}});
  for (int i = 0; i < CRenderList::kEntries; ++i) ASSERT_EQ(gei_RenderList->AddEntry(view, view, nullptr, node.node, 0), 1);
  // One entry too many is refused with 0 and a single logged error; the entries before it are
  // unaffected.
  EXPECT_EQ(gei_RenderList->AddEntry(view, view, nullptr, node.node, 0), 0);
  ASSERT_EQ(gei_ErrorHandler.mCount, 1);
  EXPECT_EQ(gei_ErrorHandler.mEntries[0].code, kErrRenderListFull);
  EXPECT_EQ(gei_ErrorHandler.mEntries[0].severity, 1);
}

TEST_F(RenderListTest, FaceSetsBeyondTheFaceTableAreDropped) {
  // 4,096 entries of nine face sets: 36,864 face sets for 32,768 records.
  std::vector<TestNode::Set> sets;
  for (int k = 0; k < 9; ++k) sets.push_back({{{0, 1, 2}}, 0, 2, nullptr});
  TestNode node(Triangle(), sets);
  for (int i = 0; i < CRenderList::kEntries; ++i) ASSERT_EQ(gei_RenderList->AddEntry(view, view, nullptr, node.node, 0), 1);
  // The back end only counts draws from here on, which avoids copying almost a hundred thousand
  // vertices. The sizes are therefore read from render memory below.
  back.mKeep = false;
  ASSERT_EQ(gei_RenderList->RenderByTexture(), 1);
  // One page and one mode, but 16-bit indices reach 65,536 vertices: two primitives.
  ASSERT_EQ(back.mCount, 2);
  const SPrimitive* drawn = &gei_RenderMemory->md_Primitives[gei_RenderMemory->md_StaticNext + 1];
  // 32,768 sets of three vertices make 98,304. One primitive can take at most 21,845 whole sets
  // (65,535 vertices), so at least 10,923 sets go to another. The 4,096 sets over the limit are
  // left out, and the call still returns 1.
  EXPECT_EQ(drawn[0].md_NumVertices + drawn[1].md_NumVertices, 3 * CRenderList::kFaceRecords);
  EXPECT_LE(drawn[1].md_NumVertices, 0x10000);
  EXPECT_LE(drawn[0].md_NumVertices, 0x10000);
}

TEST_F(RenderListTest, EnvironmentMappingFollowsTheView) {
  CTextureEntry& e = entries[0];
  // This flag makes the texture coordinates come from the normal; the triangle's own u and v of 0
  // have no effect on the result.
  e.md_Flags |= TEFLAG_OPTION4;
  e.mUVExtentU = 0.5f, e.mUVExtentV = 0.25f, e.mUVOriginU = 0.125f, e.mUVOriginV = 0.0625f;
  std::vector<Vertex> v = Triangle();
  for (Vertex& x : v) x.normal = {1, 0, 0};  // the view's x axis
  TestNode node(v, {{{{0, 1, 2}}, 0, 2, &e, 0, 0x800}});
  ASSERT_EQ(gei_RenderList->AddEntry(view, view, nullptr, node.node, 0), 1);
  ASSERT_EQ(gei_RenderList->Render(), 1);
  ASSERT_EQ(back.mDrawn.size(), 1u);
  // A normal component from -1 to 1 is mapped to 0 to 1 before the entry's extent and origin
  // apply: x = 1 gives the full extent, 0.625, and y = 0 gives the middle, 0.1875.
  EXPECT_FLOAT_EQ(back.mDrawn[0].vertices[1].uv[0][0], 0.5f + 0.125f);
  EXPECT_FLOAT_EQ(back.mDrawn[0].vertices[1].uv[0][1], 0.5f * 0.25f + 0.0625f);
}

TEST_F(RenderListTest, ALitNodeEndToEnd) {
  // Two triangles, lit by a parallel light shining against the first one's normal.
  std::vector<Vertex> v = Triangle(0.5f);
  std::vector<Vertex> second = Triangle(0.25f);
  for (Vertex& x : second) x.normal = {0, 0, -1};
  v.insert(v.end(), second.begin(), second.end());
  TestNode node(v, {{{{0, 1, 2}, {3, 4, 5}}, 0, 5, &entries[0], 0, 0x800}});
  CLightParallel sun;
  sun.mColour[1] = 1;
  sun.mDirection[2] = -1;
  // An empty chain makes the sun the only light. It is emptied again once the colours are done,
  // because the sun is a local object.
  gev_LightChain = nullptr;
  sun.Prepare();
  CMatrix world;
  SetMatrixIdentity(&world);
  gei_LightManager->PrepareLighting(&world, nullptr);
  // Replaces the grey the node was built with. It has to come after PrepareLighting, which readies
  // the lights for this world matrix.
  gei_LightManager->CalcNodeVertexColors(node.Colours(), node.node);
  gev_LightChain = nullptr;
  ASSERT_EQ(gei_RenderList->AddEntry(view, view, nullptr, node.node, 0), 1);
  ASSERT_EQ(gei_RenderList->Render(), 1);
  ASSERT_EQ(back.mDrawn.size(), 1u);
  const auto& d = back.mDrawn[0];
  EXPECT_EQ(d.primitive.md_BlendMode, 0x1256u);
  EXPECT_EQ(d.primitive.md_PrimitiveType, 4);
  EXPECT_EQ(d.primitive.md_VertexType, 0x1C4u);
  // Both triangles survive although one normal points away: culling goes by the order of the
  // corners, and normals only affect the light.
  EXPECT_EQ(d.indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(d.vertices[0].diffuse, 0xFF2626FFu);  // lit: red saturates
  EXPECT_EQ(d.vertices[3].diffuse, 0x262626FFu);  // facing away: ambient
  EXPECT_FLOAT_EQ(d.vertices[1].x, 0.5f);
  EXPECT_FLOAT_EQ(d.vertices[1].uv[0][0], 0.5f);  // page origin
  // Depth: the mean of the projected depths.
  float sum = 0;
  for (const auto& x : d.vertices) sum += x.z;
  EXPECT_FLOAT_EQ(d.primitive.mf_Depth, sum / 6);
}

TEST_F(RenderListTest, AKitModelLitAndDrawn) {
  kvl::test::MemoryModels models;
  kvl::kit::Mesh mesh("board");
  const uint16_t paint = mesh.Texture({"paint.tga"});
  mesh.Node("root");
  // Two quads facing opposite ways in front of the camera: one is seen from behind.
  mesh.Quad("root", {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, paint);
  mesh.Quad("root", {-0.5f, -0.5f, 0.6f}, {-0.5f, 0.5f, 0.6f}, {0.5f, 0.5f, 0.6f}, {0.5f, -0.5f, 0.6f}, paint);
  // The model exists only in memory and is loaded by name through the normal loader, so the node
  // has the layout of a real file.
  models.Add("board.md2", mesh.Bytes());
  tag_sV3E2Header* model = LoadV3E2Header("board.md2", 2);
  ASSERT_NE(model, nullptr);
  tag_sNode* node = &V3E2At<tag_sNode>(model->p_Nodes)[0];
  ASSERT_GT(node->us_NumVertices, 0);
  // One word more than there are vertices, for the stamp in front of the colours.
  auto* lighting = Arena<uint32_t>(node->us_NumVertices + 1u);
  node->pv_UserData = kvl::ArenaOffset(lighting);

  CLightParallel sun;
  sun.mColour[1] = sun.mColour[2] = 0.5f;
  sun.mDirection[2] = 1;
  gev_LightChain = nullptr;
  sun.Prepare();
  CMatrix world;
  SetMatrixIdentity(&world);
  gei_LightManager->PrepareLighting(&world, nullptr);
  gei_LightManager->CalcNodeVertexColors(lighting + 1, node);
  // The reference colours are worked out one vertex at a time from the same prepared lights, to
  // check what CalcNodeVertexColors wrote for the whole node.
  std::vector<uint32_t> expected;
  const auto* normals = V3E2At<_D3DVECTOR>(node->p_Normals);
  for (int i = 0; i < node->us_NumVertices; ++i) {
    gei_LightManager->CalcDiffuseColor(&normals[i], 0, 0, 0);
    expected.push_back(gei_LightManager->PackDiffuse());
  }
  gev_LightChain = nullptr;

  ASSERT_EQ(gei_RenderList->AddEntry(view, view, nullptr, node, 0), 1);
  ASSERT_EQ(gei_RenderList->Render(), 1);
  ASSERT_EQ(back.mDrawn.size(), 1u);
  const auto& d = back.mDrawn[0];
  EXPECT_EQ(d.primitive.md_BlendMode, 0x1256u);  // no texture entry: the default mode
  EXPECT_EQ(d.primitive.mp_Texture, nullptr);
  // Culling drops indices, not vertices: the hidden quad's vertices are still copied, so the drawn
  // vertices match the node's count.
  ASSERT_EQ(d.vertices.size(), size_t{node->us_NumVertices});
  EXPECT_EQ(d.indices.size(), 6u);  // the quad seen from behind is culled
  const auto* sets = V3E2At<sFaceSet>(node->p_FaceSets);
  // Counts on through the drawn vertices while the loops go over the sets, so it holds only while
  // the sets are drawn in their stored order.
  size_t at = 0;
  for (int s = 0; s < node->us_NumFaceSets; ++s)  // equal keys: the earlier face set first
    for (int v = sets[s].us_FirstVertex; v <= sets[s].us_LastVertex; ++v, ++at)
      EXPECT_EQ(d.vertices[at].diffuse, expected[size_t(v)]) << v;
  bool lit = false, dark = false;
  // Picks which of the two flags to set: the ambient colour marks dark, anything else marks lit.
  for (uint32_t c : expected) (c == 0x262626FFu ? dark : lit) = true;
  // Without both kinds of vertex, the comparison above could pass on one uniform colour and prove
  // little.
  EXPECT_TRUE(lit && dark);
  FreeV3E2Header(model);
}

}  // namespace

// A face set finds the picture of its texture object: a file texture's frame, and the one picture
// of a made texture (a ride sign), which keeps the frame count -32768.
TEST(FaceSetTextures, AMadeTexturesPictureIsFrameZero) {
  CTextureEntry picture;
  CTextureEntry* frames[1] = {&picture};
  // Both counts must lead to frame 0, so a negative count may not be taken for an empty frame
  // list.
  for (const int16_t count : {int16_t{1}, int16_t{-32768}}) {
    auto* object = Arena<CsTexture>();
    object->mpps_TEntry = frames;
    object->mFrameCount = count;
    auto* record = Arena<sTexture>();
    record->p_Texture = kvl::ArenaOffset(object);
    sFaceSet set{};
    set.p_Texture = kvl::ArenaOffset(record);
    EXPECT_EQ(FaceSetTexture(&set).entry, &picture) << count;
    // The frame array is on the stack, so the arena object must not keep pointing at it.
    object->mpps_TEntry = nullptr;
  }
}
