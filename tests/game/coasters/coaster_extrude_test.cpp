// Track extrusion: choosing cross-sections, the rings of a section, mesh sets that run full, the
// highlight textures and faces grouped by texture.
#include "game/coasters/coaster_extrude.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "game/coasters/coaster_edit.h"
#include "game/coasters/coaster_pylons.h"
#include "game/coasters/coaster_spline.h"
#include "game/coasters/coaster_track.h"
#include "game/economy/object.h"
#include "game/world/height_field.h"
#include "tests/game/coasters/coaster_support.h"
#include "tests/kit/coaster_sam_sections.h"

namespace {

// Lays short tracks of a kit coaster and checks what extrusion makes of them: the plan of
// cross-sections, the ring parameters, the mesh sets and the textures on their faces. KitTrack
// loads the type and buys a coaster, Lay builds braces and generates the track, and Extrude
// remakes only the meshes after a test has changed brace flags. The extrusion works through
// globals, so the current coaster must be set and the plan made before meshes are built. The plan
// tests need no coaster and fill those globals or a bare type by hand.
constexpr uint32_t kKitRide = 31;

class KitTrack : public ::testing::Test {
 protected:
  // The coaster tables are global, so they are reset before loading as well as in TearDown. The
  // script has to be parsed into the balance before the type is loaded from it, and 600 is the
  // entrance id by which the new coaster is found again.
  void SetUp() override {
    coaster_test::ResetCoasters();
    gExtrudeTextureKind = 0;
    kvl::kit::SamText sam = coaster_test::KitCoasterSam();
    kvl::kit::CoasterSamWinchAndBlend(sam);
    CCoasterBalance balance;
    coaster_test::ParseCoasterSam(balance, sam);
    type_ = LoadCoasterType(kKitRide, "kit:nowhere", &balance);
    ASSERT_NE(type_, nullptr);
    ASSERT_EQ(type_->iUsable, 1);
    ASSERT_NE(InstanceCoaster(kKitRide, 600, 4, 5, 0, nullptr), 0u);
    coaster_ = FindCoasterInstanceFromEntranceID(600);
  }
  void TearDown() override { coaster_test::ResetCoasters(); }
  // Model-less braces at cell centres along the track.
  void Lay(const std::vector<std::pair<uint32_t, uint32_t>>& cells) {
    // NewPylon and NewTrackBrace are not told which coaster they build for; they take it from this
    // global, which is cleared again once the braces are in.
    gCoasterEditInstance = coaster_;
    for (const auto& [x, y] : cells) {
      sPylonRecord* p = NewPylon(x, y, 0, 0, &type_->sNormalControl, nullptr);
      // Cells are 10 units wide, so cell 16 has its centre at 165.
      braces_.push_back(NewTrackBrace(p, 10.0f * x + 5, 10.0f * y + 5, 12, 0, &type_->sNormalControl, 2, 0, 0));
    }
    gCoasterEditInstance = nullptr;
    GenerateTrack(coaster_);
  }
  // Extrudes again without resampling.
  void Extrude() {
    // The old meshes go first, so that Sets sees only the new ones. GenerateExtrusions then writes
    // the plan which ExtrudeCoasterTrack reads, so these two cannot change places.
    FreeCoasterTrackMeshes(coaster_);
    gCoasterCurrent = coaster_;
    gCoasterCurrentData = &coaster_->sTrack;
    GenerateExtrusions();
    ExtrudeCoasterTrack(coaster_);
  }
  std::vector<tag_sDMeshSet*> Sets() const {  // oldest first
    std::vector<tag_sDMeshSet*> sets;
    // The coaster's list starts with the newest set, so putting each one in front of the last
    // turns the order round.
    for (tag_sDMeshSet* m = coaster_->psTrackMeshes; m; m = m->next) sets.insert(sets.begin(), m);
    return sets;
  }
  // The texture file names the face sets of every mesh set draw with.
  std::set<std::string> TexturesUsed() const {
    std::set<std::string> names;
    for (const tag_sDMeshSet* m : Sets()) {
      const sDSubMesh& sub = m->subMeshes[0];
      for (uint32_t k = 0; k < sub.numFaceSets; ++k) {
        // A face set names its texture by byte position, not by index: a position two sTexture
        // sizes past the start of p_Textures gives index 2, which also counts in the type's name
        // table.
        const uint32_t index = (sub.faceSets[k].p_Texture - m->model->p_Textures) / sizeof(sTexture);
        names.insert(type_->psTextures->names[index].name);
      }
    }
    return names;
  }
  static s3DPoint Vertex(const tag_sDMeshSet* m, uint32_t k) {
    // Positions are packed in blocks of four, so vertex 6 is entry 2 of block 1.
    const sVertexPosnSet& b = m->positions[k / 4];
    return {b.x[k % 4], b.y[k % 4], b.z[k % 4]};
  }

  tag_sCoasterType* type_ = nullptr;
  tag_sCoasterInstance* coaster_ = nullptr;
  std::vector<tag_sTrackBrace*> braces_;
};

TEST_F(KitTrack, TheKitsMoreCrossSectionsLoad) {
  EXPECT_TRUE(type_->uiFlags & CTYPE_WINCH);
  ASSERT_EQ(type_->uiNumCrossSections, 3u);
  EXPECT_EQ(type_->psWinchCrossSection, &type_->pasCrossSections[1]);
  EXPECT_EQ(type_->pasCrossSections[1].uiNumPoints, 3u);
  EXPECT_NE(type_->pasCrossSections[2].pasBlendPoints, nullptr);
  EXPECT_FLOAT_EQ(type_->pasCrossSections[2].fBlendLength, -6.0f);
}

TEST_F(KitTrack, OneSelectGivesOneCrossSectionEverywhere) {
  type_->uiFlags &= ~CTYPE_WINCH;  // a level track is winched all along; here the select's own section
  Lay({{10, 10}, {16, 10}, {22, 10}, {28, 10}});
  EXPECT_EQ(gExtrudeParamsCount, 1u);
  EXPECT_EQ(gExtrudeParamsBuf[0].psCrossSection, &type_->pasCrossSections[0]);
  // This key lies far beyond the end of the track, so the entry stays in use to the last ring.
  EXPECT_FLOAT_EQ(gExtrudeParamsBuf[0].fKey, 100000.0f);
  EXPECT_EQ(TexturesUsed(), (std::set<std::string>{"rail.tga", "chain.tga"}));
}

TEST_F(KitTrack, AFullMeshSetStartsANewOneWithTheLastRingRepeated) {
  type_->uiFlags &= ~CTYPE_WINCH;  // one cross-section all along
  // Five braces set 60 units apart give more rings than a single mesh set can hold.
  Lay({{10, 10}, {16, 10}, {22, 10}, {28, 10}, {34, 10}});
  const std::vector<tag_sDMeshSet*> sets = Sets();
  ASSERT_GE(sets.size(), 2u);
  const tag_sDMeshSet* a = sets[0];
  const tag_sDMeshSet* b = sets[1];
  const uint32_t used = a->subMeshes[0].numVertices;
  ASSERT_GE(used, 8u);
  EXPECT_LE(a->subMeshes[0].numFaces, type_->psMasterMesh->subMeshes[0].numFaces);
  for (uint32_t k = 0; k < 4; ++k) {
    // A ring has four points, so with 40 vertices used the last ring is 36 to 39, and it must
    // equal vertices 0 to 3 of the next set. Without the repeat the track would show a gap between
    // the two sets.
    const s3DPoint last = Vertex(a, used - 4 + k), first = Vertex(b, k);
    EXPECT_FLOAT_EQ(first.x, last.x) << k;
    EXPECT_FLOAT_EQ(first.y, last.y) << k;
    EXPECT_FLOAT_EQ(first.z, last.z) << k;
  }
  EXPECT_TRUE(a->flags & DMESH_RENDERING);
  // Faces of one texture lie together: the face sets split the faces in texture order, and the
  // chain texture's faces join only points 3 and 0 of each ring.
  const sDSubMesh& sub = a->subMeshes[0];
  uint32_t total = 0;
  // The counts must add up to the faces of the submesh, or some faces would be left undrawn or
  // drawn twice.
  for (uint32_t k = 0; k < sub.numFaceSets; ++k) total += sub.faceSets[k].us_NumFaces;
  EXPECT_EQ(total, sub.numFaces);
  for (uint32_t k = 0; k < sub.numFaceSets; ++k) {
    const sFaceSet& set = sub.faceSets[k];
    const uint32_t texture = (set.p_Texture - a->model->p_Textures) / sizeof(sTexture);
    for (uint32_t f = set.us_FirstFace; f < set.us_FirstFace + set.us_NumFaces; ++f)
      for (uint16_t v : a->faces[f].us_Vertex) {
        EXPECT_GE(v, set.us_FirstVertex);
        EXPECT_LE(v, set.us_LastVertex);
        // The remainder by 4 is the point's place on its ring: vertex 7 is point 3 of ring 1. This
        // holds only because the whole track uses one four-point cross-section.
        if (texture == 1) {
          EXPECT_TRUE(v % 4 == 0 || v % 4 == 3) << f;
        }
        if (texture == 0) {
          EXPECT_TRUE(v % 4 <= 3);
        }
      }
  }
}

TEST_F(KitTrack, HighlightedSectionsTakeTheSharedTextures) {
  Lay({{10, 10}, {16, 10}, {22, 10}, {28, 10}});
  // The winch flags are cleared after Lay, since generating the track is what sets them, and
  // Extrude does not do that again.
  for (tag_sTrackBrace* b : braces_) b->uiFlags &= ~BRACE_WINCH;  // a level track comes out winched all along
  braces_[1]->uiNumCollisions = 1;
  Extrude();
  EXPECT_TRUE(TexturesUsed().count("red.tga"));
  EXPECT_FALSE(TexturesUsed().count("blue.tga"));
  // The collision is taken back first, so the red texture must vanish when only the preview flag
  // is left.
  braces_[1]->uiNumCollisions = 0;
  braces_[3]->uiFlags |= BRACE_PREVIEW;  // the section leading to the preview brace
  Extrude();
  EXPECT_TRUE(TexturesUsed().count("blue.tga"));
  EXPECT_FALSE(TexturesUsed().count("red.tga"));
  // The preview flag is still set here, so an invalid preview has to bring in the red texture.
  braces_[3]->uiFlags |= BRACE_INVALID;
  Extrude();
  EXPECT_TRUE(TexturesUsed().count("red.tga"));
  braces_[3]->uiFlags &= ~(BRACE_PREVIEW | BRACE_INVALID);
  // A winch brace draws its own cross-section (three points, on the chain texture).
  braces_[1]->uiFlags |= BRACE_WINCH;
  Extrude();
  EXPECT_EQ(TexturesUsed(), (std::set<std::string>{"rail.tga", "chain.tga"}));
  EXPECT_EQ(gExtrudeKindFlag, 0u);
}

// The rings stand 0.1 apart from 0 to 1, which makes eleven. The key 0.35 falls between two of
// them and goes in at index 4, pushing later rings up by one, so 0.8 is found at index 9 instead
// of 8.
TEST(ExtrusionPlan, ASectionHasElevenRingsPlusOneAtEachPlanChange) {
  gExtrudeParamsBuf[0] = {0.35f, 3.5f, 0, nullptr};
  gExtrudeParamsBuf[1] = {0.8f, 8.0f, 0, nullptr};
  gExtrudeParamsBuf[2] = {100000.0f, 20.0f, 0, nullptr};
  gExtrudeParamsCount = 3;
  gExtrudeTOffset = 0;
  tag_sTrackBrace a{}, b{};
  float times[64];
  const uint32_t n = GenerateTrackSubdivisions(&a, &b, gExtrudeParamsBuf, times, 1);
  ASSERT_EQ(n, 12u);
  EXPECT_FLOAT_EQ(times[3], 0.3f);
  EXPECT_FLOAT_EQ(times[4], 0.35f);
  EXPECT_FLOAT_EQ(times[9], 0.8f);  // a key on a ring's own parameter adds nothing
  EXPECT_FLOAT_EQ(times[11], 1.0f);
  // Past the first key the plan in use moves on.
  gExtrudeTOffset = 1;
  EXPECT_EQ(GenerateTrackSubdivisions(&a, &b, gExtrudeParamsBuf, times, 1), 11u);
  EXPECT_EQ(gExtrudeParamsTable, &gExtrudeParamsBuf[2]);
  // The plan is global, so it is emptied for the tests that follow.
  gExtrudeParamsCount = 0;
  gExtrudeTOffset = 0;
}

TEST(ExtrusionPlan, SelectsAreTriedInOrderAndTheLastIsTheFallback) {
  sCoasterRecord sections[3] = {};
  tag_sCrossSectionSelect selects[3] = {};
  // Every range starts as wide as a float allows, so a select turns down only what a test narrows
  // afterwards.
  for (tag_sCrossSectionSelect& s : selects)
    for (auto& r : s.afRanges) r[0] = -3.4028235e38f, r[1] = 3.4028235e38f;
  selects[0].afRanges[2][0] = -0.1f, selects[0].afRanges[2][1] = 0.1f;  // level
  selects[0].psCrossSection = &sections[0];
  selects[1].afRanges[3][0] = 0.3f, selects[1].afRanges[3][1] = 0.4f;  // banked a little
  selects[1].psCrossSection = &sections[1];
  selects[2].psCrossSection = &sections[2];
  tag_sCoasterType type{};
  type.pasSelects = selects;
  type.uiNumSelects = 3;
  struct Case {
    float pitch, bank;
    int section;
  };
  // A pitch of 0.5 rules out the level select, and bank 0.35 then fits the second. A bank of 3.5
  // less pi is about 0.358 and fits too, but 3.5 as it stands reaches the fallback: the function
  // does not reduce the bank itself, so its caller has to.
  const Case cases[] = {{0, 0, 0}, {0.5f, 0.35f, 1}, {0.5f, 0, 2}, {0.5f, std::fmod(3.5f, kCoasterPi), 1}, {0.5f, 3.5f, 2}};
  for (const Case& c : cases) {
    sCoasterOrientation o{};
    o.fPitch = c.pitch, o.fBank = c.bank;
    EXPECT_EQ(GetCrossSectionFromParams(&type, 0, o, 0), &sections[c.section]) << c.pitch << " " << c.bank;
  }
  selects[1].psCrossSection = nullptr;  // a matching select without a cross-section falls back
  sCoasterOrientation o{};
  o.fPitch = 0.5f, o.fBank = 0.35f;
  EXPECT_EQ(GetCrossSectionFromParams(&type, 0, o, 0), &sections[2]);
  // With a single select that one is also the last, so it is returned although a pitch of 0.5 lies
  // outside its range.
  type.uiNumSelects = 1;
  EXPECT_EQ(GetCrossSectionFromParams(&type, 0, o, 0), &sections[0]);
}

TEST_F(KitTrack, AHeavilyBankedTrackIsChosenByItsBankLessAHalfTurn) {
  Lay({{10, 10}, {16, 10}, {22, 10}, {28, 10}});
  // Select 0 takes banks 0.3 to 0.4 only, the fallback the other shape: a bank of 3.5 is read as
  // 3.5 - pi, so the first select holds all along and the plan has one entry.
  tag_sCrossSectionSelect selects[2] = {};
  for (tag_sCrossSectionSelect& s : selects)
    for (auto& r : s.afRanges) r[0] = -3.4028235e38f, r[1] = 3.4028235e38f;
  selects[0].afRanges[3][0] = 0.3f, selects[0].afRanges[3][1] = 0.4f;
  selects[0].psCrossSection = &type_->pasCrossSections[2];
  selects[1].psCrossSection = &type_->pasCrossSections[0];
  // The selects above live on the stack, so the type's own array is kept and put back at the end;
  // otherwise the type would point at dead memory during TearDown.
  tag_sCrossSectionSelect* kept = type_->pasSelects;
  const uint32_t keptCount = type_->uiNumSelects;
  type_->pasSelects = selects;
  type_->uiNumSelects = 2;
  gCoasterCurrent = coaster_;
  gCoasterCurrentData = &coaster_->sTrack;
  for (tag_sTrackBrace* b : braces_) b->fMeasuredBank = 3.5f;
  GenerateExtrusions();
  EXPECT_EQ(gExtrudeParamsCount, 1u);
  EXPECT_EQ(gExtrudeParamsBuf[0].psCrossSection, &type_->pasCrossSections[2]);
  // Level again: the fallback takes over after the first probe.
  for (tag_sTrackBrace* b : braces_) b->fMeasuredBank = 0;
  GenerateExtrusions();
  EXPECT_EQ(gExtrudeParamsCount, 2u);
  EXPECT_EQ(gExtrudeParamsBuf[1].psCrossSection, &type_->pasCrossSections[0]);
  type_->pasSelects = kept;
  type_->uiNumSelects = keptCount;
}

// Goes through a building session in the order a player would: open the editor, pick the tool,
// place four pylons, end the track and leave.
TEST_F(KitTrack, AScriptedSessionBuildsAndClosesASmallTrack) {
  // The height field global points into this local vector, so it is set back to null before the
  // test returns.
  std::vector<uint32_t> quads(128 * 128, 0);
  gHeightfieldWidth = gHeightfieldHeight = 128;
  gHeightfieldXStart = gHeightfieldYStart = 0;
  gHeightfieldQuads = quads.data();
  SetCoasterEdit(coaster_, 1);
  ASSERT_EQ(gCoasterEditInstance, coaster_);
  EXPECT_EQ(coaster_->uiState & 0xF, STATE_EDITING);
  HandleCoasterButtonClick(CBUTTON_NORMAL, 1);
  EXPECT_EQ(gCoasterWord16E0, CTOOL_PLACE);
  const uint32_t cells[4][2] = {{8, 8}, {14, 8}, {14, 14}, {8, 14}};
  for (const auto& c : cells) {
    EXPECT_EQ(IsValidPylonPosition(c[0], c[1], nullptr, 0, 0, 0, 0), 1) << c[0] << "," << c[1];
    // The 99 shows that PlacePylon really writes the mesh id, since a variable starting at 0 would
    // pass untouched.
    uint32_t mesh = 99;
    EXPECT_EQ(PlacePylon(static_cast<int>(c[0]), static_cast<int>(c[1]), 0, &mesh), 1);
    EXPECT_EQ(mesh, 0u);  // the kit's pylons have no model
    // One whole frame runs for each pylon. The pre-render pass links the preview brace into the
    // track and the post-render pass takes it out, so the two must come as a pair.
    CoasterUserInputTick();
    CoasterTickPreRender();
    CoasterTickPostRender();
  }
  // EndTrack works on the coaster being edited, so it has to come before editing is switched off.
  EndTrack(0);
  EXPECT_EQ(IsTrackClosed(coaster_), 1);
  EXPECT_EQ(gCoasterEditDown, CBUTTON_LOFT);
  SetCoasterEdit(static_cast<tag_sCoasterInstance*>(nullptr), 0);
  EXPECT_EQ(gCoasterEditInstance, nullptr);
  // One more frame runs with no coaster being edited, and the closed track must come out of it
  // with meshes and no error.
  CoasterTickPreRender();
  CoasterTickPostRender();
  EXPECT_EQ(coaster_->sTrack.uiTrackError, 0u);
  EXPECT_NE(coaster_->psTrackMeshes, nullptr);
  CObject object(static_cast<const CSerialise*>(nullptr));
  // The object leads to its coaster through the entrance id given in SetUp. A coaster still being
  // edited would not count as usable, which is why the editor was left first.
  object.MeshInstanceID = 600;
  EXPECT_EQ(IsCoasterUseable(&object), 1);
  gHeightfieldQuads = nullptr;
  gHeightfieldWidth = gHeightfieldHeight = 0;
}

}  // namespace
