// The primitive batcher over the real clipper and render memory: polygons, clipped triangle lists,
// closing with depth, sorting and fog, and sprites.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/display.h"
#include "engine/core/matrix.h"
#include "engine/core/system.h"
#include "engine/draw/light_manager.h"
#include "engine/draw/sprite_draw_parameters.h"
#include "tests/engine/recording_draw_primitive.h"

namespace {

// Builds a clip-space vertex. With w at 1, an x or y beyond -1 to 1 or a negative z lies outside
// the view, which is how the tests choose what gets clipped.
SFVF_TLCTEX V(float x, float y, float z = 0.5f, float w = 1) {
  SFVF_TLCTEX v{};
  v.x = x, v.y = y, v.z = z, v.w = w;
  v.diffuse = 0xFFFFFFFF;
  return v;
}

// Runs the batcher with a recording back end installed as gei_DrawPrimitive, so closed primitives
// land in mDrawn, where the tests read them. The own flags note which modules this fixture
// started, and TearDown closes just those, in reverse order.
class DrawPrimitiveTest : public testing::Test {
 protected:
  void SetUp() override {
    // Other suites may leave modules up; only what this one brings up is closed again.
    ownMemory = RenderMemory_Init();
    ownClipping = Clipping_Init();
    // Matrix_Init is guarded by a check of gei_MathUnit, while for the others the return value
    // alone tells whether this call brought the module up.
    ownMatrix = !gei_MathUnit && Matrix_Init();
    ownLights = LightManager_Init();
    ASSERT_TRUE(gei_RenderMemory && gei_Clipping && gei_MathUnit && gei_LightManager);
    previous = gei_DrawPrimitive;
    gei_DrawPrimitive = &back;
    savedKind = gei_System.ms_RenderSystemKind;
    gei_System.ms_RenderSystemKind = 1;
    gei_Display.md_Flags = 0;
  }
  void TearDown() override {
    // back is a member of the fixture, so the global pointer must be put back before the fixture
    // is destroyed.
    gei_DrawPrimitive = previous;
    gei_System.ms_RenderSystemKind = savedKind;
    gei_Display.md_Flags = 0;
    if (ownLights) LightManager_Close();
    if (ownMatrix) Matrix_Close();
    if (ownClipping) Clipping_Close();
    if (ownMemory) RenderMemory_Close();
  }
  // Opens a dynamic primitive without a texture. The tests go on reading the returned pointer
  // after the primitive is closed, to see its flags, blend mode and sorted indices.
  SPrimitive* Open(uint32_t mode = 0x1256) {
    return back.GetNextPrimitive(CRENDERMEMORYFLAGS_DYNAMIC, 4, FVF_TLCTEX, static_cast<int>(mode), nullptr);
  }
  std::vector<uint16_t> Indices(const SPrimitive* p) { return {p->mps_Indices, p->mps_Indices + p->md_NumIndices}; }
  CDrawPrimitiveRecording back;
  CDrawPrimitive* previous = nullptr;
  int32_t savedKind = 0;
  bool ownMemory = false, ownClipping = false, ownMatrix = false, ownLights = false;
};

TEST_F(DrawPrimitiveTest, PolygonsAreClippedAndFanned) {
  SPrimitive* p = Open();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->md_TextureTag, -1);
  SFVF_TLCTEX behind[3] = {V(0, 0, -1), V(0.5f, 0, -1), V(0, 0.5f, -1)};
  back.AddPoly_TLCTEX(behind, 3, 32, nullptr, 0);
  EXPECT_EQ(p->md_NumVertices, 0);
  EXPECT_EQ(p->md_NumIndices, 0);

  SFVF_TLCTEX quad[4] = {V(-0.5f, -0.5f), V(0.5f, -0.5f), V(0.5f, 0.5f), V(-0.5f, 0.5f)};
  back.AddPoly_TLCTEX(quad, 4, 32, nullptr, 0);
  back.AddPoly_TLCTEX(quad, 4, 32, nullptr, 0x2);
  EXPECT_EQ(p->md_NumVertices, 8);
  // The fan is written with its last triangle first: 0,2,3 then 0,1,2. Flag 0x2 swaps the last two
  // indices of each triangle, which reverses the winding, and the second quad starts at vertex 4.
  EXPECT_EQ(Indices(p), (std::vector<uint16_t>{0, 2, 3, 0, 1, 2, 4, 7, 6, 4, 6, 5}));

  // One corner beyond the left plane, one beyond the bottom: a pentagon.
  SFVF_TLCTEX corners[3] = {V(-2, 0), V(0.5f, 2), V(0.5f, -0.5f)};
  back.AddPoly_TLCTEX(corners, 3, 32, nullptr, 0);
  // The pentagon adds five vertices, 8 + 5 = 13, and three triangles, 12 + 9 = 21 indices.
  EXPECT_EQ(p->md_NumVertices, 13);
  EXPECT_EQ(p->md_NumIndices, 21);
  for (int i = 8; i < 13; ++i) {
    EXPECT_GE(back.Vertex(i)->x, -1.0f);
    EXPECT_LE(back.Vertex(i)->y, 1.0f);
  }

  // Nine and ten vertices wholly inside: more than a fan of eight, dropped.
  std::vector<SFVF_TLCTEX> many;
  for (int i = 0; i < 10; ++i) many.push_back(V(0.1f * i, 0.05f * i));
  back.AddPoly_TLCTEX(many.data(), 9, 32, nullptr, 0);
  back.AddPoly_TLCTEX(many.data(), 10, 32, nullptr, 0);
  EXPECT_EQ(p->md_NumVertices, 13);
  EXPECT_EQ(p->md_NumIndices, 21);
}

TEST_F(DrawPrimitiveTest, HeadroomIsCheckedBeforeAnyWrite) {
  SPrimitive* p = Open();
  ASSERT_NE(p, nullptr);
  uint8_t* base = static_cast<uint8_t*>(p->mps_Vertices);
  SFVF_TLCTEX triangle[3] = {V(0, 0), V(0.5f, 0), V(0, 0.5f)};
  // A vertex takes 32 bytes. Room for nine is refused for a single triangle, so the check asks for
  // more than the polygon's own vertices.
  back.mps_VertexEnd = base + 9 * 32;
  back.AddPoly_TLCTEX(triangle, 3, 32, nullptr, 0);
  EXPECT_EQ(p->md_NumVertices, 0);

  // A 12-vertex polygon with room for 17 vertices: dropped, nothing written past the end.
  std::vector<SFVF_TLCTEX> twelve;
  // Odd vertices lie beyond the right plane and even ones do not. Clipping keeps the six even ones
  // and adds up to two crossings for each odd one, 6 + 12 = 18, one more than fits.
  for (int i = 0; i < 12; ++i) twelve.push_back(V(i % 2 ? 2.0f : 0.1f * i, 0.05f * i));
  back.mps_VertexEnd = base + 17 * 32;
  // The pattern covers 20 vertices, three past the end set above, so a write on either side of the
  // limit shows up.
  std::memset(base, 0xAB, 20 * 32);
  back.AddPoly_TLCTEX(twelve.data(), 12, 32, nullptr, 0);
  for (int i = 0; i < 20 * 32; ++i) ASSERT_EQ(base[i], 0xAB) << i;
  // With room for 18 and no clipping needed it is dropped before the copy.
  std::vector<SFVF_TLCTEX> inside;
  for (int i = 0; i < 12; ++i) inside.push_back(V(0.05f * i, 0.05f * i));
  // Twelve vertices would fit here, but they make too long a fan. The untouched pattern shows that
  // they were not even copied within the limit.
  back.mps_VertexEnd = base + 18 * 32;
  back.AddPoly_TLCTEX(inside.data(), 12, 32, nullptr, 0);
  for (int i = 0; i < 20 * 32; ++i) ASSERT_EQ(base[i], 0xAB) << i;
  EXPECT_EQ(p->md_NumVertices, 0);

  // A variable is needed because AddClipPolyList takes the count by reference and updates it.
  int tooMany = CDrawPrimitive::kMaxClipListVertices + 1;
  uint16_t list[3] = {0, 1, 2};
  // The full buffer is given back, so the refusal below comes from the vertex count and not from
  // lack of room.
  back.mps_VertexEnd = base + CRenderMemory::kVertexBytes;
  EXPECT_EQ(back.AddClipPolyList(tooMany, list, 3, 0), 0);
}

TEST_F(DrawPrimitiveTest, ClipListsKeepInsideTrianglesAndFanTheClippedOnes) {
  SPrimitive* p = Open();
  ASSERT_NE(p, nullptr);
  const SFVF_TLCTEX v[5] = {V(0, 0), V(0.5f, 0), V(0, 0.5f), V(-2, 0), V(0.5f, 2)};
  // The vertices are put straight into the open primitive, since AddClipPolyList works on indices
  // into vertices that are already there.
  for (int i = 0; i < 5; ++i) std::memcpy(back.Vertex(i), &v[i], 32);
  // The first triangle is wholly inside. The second, 3,4,1, crosses the left and bottom planes.
  uint16_t triangles[] = {0, 1, 2, 3, 4, 1};
  int count = 5;
  const int written = back.AddClipPolyList(count, triangles, 6, 0);
  EXPECT_EQ(std::vector<uint16_t>(p->mps_Indices, p->mps_Indices + 3), (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_GT(count, 5);
  EXPECT_EQ(written % 3, 0);
  // Cutting the second triangle at two planes leaves five corners and so a fan of three triangles.
  // With the untouched one that is more than the six indices passed in.
  EXPECT_GT(written, 6);
  // Ignoring the crossed planes leaves the triangle as it is.
  count = 5;
  // The count was raised by the call before, so it is reset first. With both crossed planes
  // ignored, no vertex is added and the six indices stay six.
  EXPECT_EQ(back.AddClipPolyList(count, triangles, 6, CLIP_LEFT | CLIP_BOTTOM), 6);
  EXPECT_EQ(count, 5);
}

TEST_F(DrawPrimitiveTest, ClosingCommitsDepthsAndDraws) {
  SPrimitive* p = Open();
  // The position in the dynamic vertex memory moves only when a primitive is committed, so
  // comparing it shows whether closing used up any space.
  const int32_t before = gei_RenderMemory->md_Dynamic.md_VertexPosition;
  SFVF_TLCTEX quad[4] = {V(-0.5f, -0.5f, 0.2f), V(0.5f, -0.5f, 0.4f), V(0.5f, 0.5f, 0.6f), V(-0.5f, 0.5f, 0.8f)};
  for (int i = 0; i < 4; ++i) std::memcpy(back.Vertex(i), &quad[i], 32);
  p->md_NumVertices = 4;
  EXPECT_EQ(back.ExecuteCurrentPrimitive(-1), 1);  // no indices: nothing committed or drawn
  EXPECT_EQ(gei_RenderMemory->md_Dynamic.md_VertexPosition, before);
  EXPECT_TRUE(back.mDrawn.empty());

  p = Open();
  back.AddPoly_TLCTEX(quad, 4, 32, nullptr, 0);
  // A depth passed in is stored as given: 0 is recorded although the z values average 0.5. The -1
  // used elsewhere leaves the depth to be worked out.
  EXPECT_EQ(back.ExecuteCurrentPrimitive(0), 1);
  ASSERT_EQ(back.mDrawn.size(), 1u);
  EXPECT_EQ(back.mDrawn[0].primitive.mf_Depth, 0);
  EXPECT_EQ(back.mDrawn[0].indices, (std::vector<uint16_t>{0, 2, 3, 0, 1, 2}));
  EXPECT_TRUE(p->md_Flags & PRIMITIVE_DRAWN);
  EXPECT_EQ(back.mps_Current, nullptr);

  p = Open();
  p->md_Flags = PRIMFLAG_PROJECT;
  back.AddPoly_TLCTEX(quad, 4, 32, nullptr, 0);
  // Project changes vertices in place, so the expected depth is worked out on a copy: project the
  // four vertices, then take the mean of their z.
  SFVF_TLCTEX projected[4];
  std::memcpy(projected, quad, sizeof quad);
  gei_MathUnit->Project(projected, 32, 4, 0);
  const float mean = (projected[0].z + projected[1].z + projected[2].z + projected[3].z) / 4;
  EXPECT_EQ(back.ExecuteCurrentPrimitive(-1), 1);
  EXPECT_FLOAT_EQ(back.mDrawn.back().primitive.mf_Depth, mean);

  // The recording back end now turns the draw down. Closing must pass the failure on as 0 and
  // leave PRIMITIVE_DRAWN clear.
  back.mRefuse = 1;
  p = Open();
  back.AddPoly_TLCTEX(quad, 4, 32, nullptr, 0);
  EXPECT_EQ(back.ExecuteCurrentPrimitive(-1), 0);
  EXPECT_FALSE(p->md_Flags & PRIMITIVE_DRAWN);
}

TEST_F(DrawPrimitiveTest, WaitingPrimitivesSortTheirFacesFarthestFirst) {
  // Unlike the default 0x1256, this mode makes closing sort the primitive and leave it undrawn, so
  // the recorder stays empty and the result is read from the primitive itself.
  SPrimitive* p = Open(0x0156);
  const float depths[3] = {1, 3, 5.0f / 3};  // triangle keys 3, 9, 5
  for (int t = 0; t < 3; ++t) {
    SFVF_TLCTEX tri[3] = {V(0, 0, depths[t]), V(0.1f, 0, depths[t]), V(0, 0.1f, depths[t])};
    // Depths reach 3, so w is raised to 10 to keep z below w; otherwise the far clip would remove
    // triangles.
    for (auto& v : tri) v.w = 10;
    back.AddPoly_TLCTEX(tri, 3, 32, nullptr, 0);
  }
  ASSERT_EQ(p->md_NumIndices, 9);
  EXPECT_EQ(back.ExecuteCurrentPrimitive(-1), 1);
  EXPECT_TRUE(back.mDrawn.empty());
  EXPECT_FALSE(p->md_Flags & PRIMITIVE_DRAWN);
  // The keys are the sums of each triangle's three z values. In falling order, 9, 5, 3, they put
  // the second triangle first, then the third, then the first.
  EXPECT_EQ(Indices(p), (std::vector<uint16_t>{3, 4, 5, 6, 7, 8, 0, 1, 2}));

  float keys[5] = {1, 5, 2, 4, 3};
  uint16_t tris[15];
  // Every triangle holds its own number three times, so the sorted list shows where each one went:
  // key 5 belonged to triangle 1, key 1 to triangle 0.
  for (int i = 0; i < 15; ++i) tris[i] = static_cast<uint16_t>(i / 3);
  // Both bounds are inclusive: 0 to 4 covers all five keys.
  back.QSortFaces_float(keys, tris, 0, 4);
  EXPECT_EQ(std::vector<float>(keys, keys + 5), (std::vector<float>{5, 4, 3, 2, 1}));
  EXPECT_EQ(tris[0], 1);
  EXPECT_EQ(tris[14], 0);
}

TEST_F(DrawPrimitiveTest, FogBitsFollowTheVertices) {
  gei_Display.md_Flags = DISPLAY__ENABLEFOG | DISPLAY__VERTEXFOG;
  gei_Display.SetFogSpace(100, 200);
  struct Case {
    float farZ;
    uint32_t mode;
  } cases[] = {{50, 0x156}, {150, 0x156 | BLEND_SPECULAR}};
  // Fog starts at 100. With the farthest vertex at 50 none is fogged and the fog request is just
  // removed; at 150 one vertex is, so BLEND_SPECULAR takes its place.
  for (const Case& c : cases) {
    SPrimitive* p = Open(0x156 | BLEND_FOGWANTED);
    p->md_Flags = PRIMFLAG_FOG;
    SFVF_TLCTEX tri[3] = {V(0, 0, 10), V(1, 0, 20), V(0, 1, c.farZ)};
    // The large w keeps a z of 150 inside the far plane, so clipping does not interfere.
    for (auto& v : tri) v.w = 1000;
    back.AddPoly_TLCTEX(tri, 3, 32, nullptr, 0);
    back.ExecuteCurrentPrimitive(-1);
    EXPECT_EQ(p->md_BlendMode, c.mode) << c.farZ;
  }
  gei_Display.SetFogSpace(100, 130);
}

TEST_F(DrawPrimitiveTest, SpritesOffTheScreenOpenNothing) {
  SSpriteDrawParameters sprite = {};
  for (int k = 0; k < 4; ++k) sprite.corners[k] = {-5.0f - k, 0.1f * k, 0.5f, 1};
  sprite.colour = 0x80808080;
  sprite.blending = 0x1256;
  const int32_t loaded = gei_RenderMemory->md_DynamicCount;
  // All four corners are left of the view. The call still returns 1, but it must be rejected
  // before any render memory is taken.
  EXPECT_EQ(back.DrawSprite(&sprite, CLIP_LEFT), 1);
  EXPECT_EQ(back.mps_Current, nullptr);
  EXPECT_EQ(gei_RenderMemory->md_DynamicCount, loaded);
  EXPECT_TRUE(back.mDrawn.empty());

  // On the screen it is drawn at once with its texture rectangle and the masked colour.
  const SVertex corners[4] = {{-0.5f, -0.5f, 0.5f, 1}, {0.5f, -0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1},
                              {-0.5f, 0.5f, 0.5f, 1}};
  std::memcpy(sprite.corners, corners, sizeof corners);
  sprite.u0 = 0.25f, sprite.v0 = 0.5f, sprite.u1 = 0.75f, sprite.v1 = 1;
  gei_LightManager->md_ColourMask = 0xFF00FFFF;
  EXPECT_EQ(back.DrawSprite(&sprite, 0x3F), 1);
  ASSERT_EQ(back.mDrawn.size(), 1u);
  const auto& drawn = back.mDrawn[0];
  // The sprite's colour is combined with the light manager's mask bit by bit: 0x80808080 &
  // 0xFF00FFFF = 0x80008080.
  EXPECT_EQ(drawn.vertices[0].diffuse, 0x80008080u);
  EXPECT_EQ(drawn.vertices[2].uv[0][0], 0.75f);
  EXPECT_EQ(drawn.vertices[2].uv[0][1], 1.0f);
  EXPECT_EQ(drawn.indices, (std::vector<uint16_t>{0, 2, 3, 0, 1, 2}));

  // Added sprites share one open primitive.
  back.AddSprite(&sprite, 0x3F);
  back.AddSprite(&sprite, 0x3F);
  ASSERT_NE(back.mps_Current, nullptr);
  EXPECT_EQ(back.mps_Current->md_NumVertices, 8);
  // The second sprite repeats the first one's six indices, each raised by 4, the number of
  // vertices already there.
  EXPECT_EQ(Indices(back.mps_Current), (std::vector<uint16_t>{0, 2, 3, 0, 1, 2, 4, 6, 7, 4, 5, 6}));
}

}  // namespace
