// Coaster types from "coaster.sam": what the kit's file makes, the defaults without one, the four
// failing steps and the files a type is refused for.
#include "game/coasters/coaster_types.h"

#include <cstring>
#include <string>

#include "tests/game/coasters/coaster_support.h"

namespace {

using coaster_test::KitCoasterSam;
using coaster_test::ParseCoasterSam;

// Runs "coaster.sam" texts through the parser and LoadCoasterType, then inspects the resulting
// type. A test takes the kit's text, edits rows where needed, and this helper parses and loads it
// under a ride type number. A load that fails a setup step still returns a type, so failure shows
// in gCoasterSetupError and in the type not being buildable; null comes back when the table is
// full. Types live in global tables, which the fixture resets before and after each test.
tag_sCoasterType* LoadKitType(uint32_t rideType, const kvl::kit::SamText& sam) {
  // The balance is destroyed on return while callers go on reading the type, so nothing in the
  // type may point into the balance.
  CCoasterBalance balance;
  ParseCoasterSam(balance, sam);
  return LoadCoasterType(rideType, "kit:nowhere", &balance);
}

class CoasterTypes : public ::testing::Test {
 protected:
  void SetUp() override { coaster_test::ResetCoasters(); }
  // Resetting again here keeps types loaded by the last test out of whatever runs next in the same
  // process.
  void TearDown() override { coaster_test::ResetCoasters(); }
};

TEST_F(CoasterTypes, TheKitFileReadsBackIntoAWorkingType) {
  CCoasterBalance balance;
  ParseCoasterSam(balance, KitCoasterSam());
  EXPECT_EQ(balance.Rows("asTextureData"), 2);
  EXPECT_EQ(balance.Rows("asCrossSectionPoints2"), 4);
  EXPECT_EQ(balance.Rows("asPylonControls"), 2);
  EXPECT_STREQ(balance.Text("asCarTypes", "pcMeshFilename", 0), "car");
  EXPECT_FLOAT_EQ(balance.Float("sCoasterType", "fInitialPylonLoftHeight"), 12.0f);

  tag_sCoasterType* t = LoadCoasterType(7, "kit:nowhere", &balance);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(gCoasterSetupError, "");
  EXPECT_EQ(t->iUsable, 1);
  EXPECT_EQ(IsCoasterTypeBuildable(7), 1);
  // uiNumTextures matches the two asTextureData rows, while textureCount covers the whole table of
  // five names.
  EXPECT_EQ(t->uiNumTextures, 2u);
  ASSERT_EQ(t->psTextures->textureCount, 5u);
  EXPECT_EQ(t->psTextures->names[0].flags, 2u);
  EXPECT_EQ(t->psTextures->names[1].flags, 6u | TEXTURE_SCROLLS);
  EXPECT_STREQ(t->psTextures->names[4].name, "blue.tga");
  EXPECT_STREQ(t->psTextures->folder, "kit:nowhere:GTexture");
  EXPECT_STREQ(t->psTextures->sharedFolder, "Data:Generic:Dynamic:Textures");
  // The master track mesh: one section's capacities over every texture, a face set each.
  ASSERT_NE(t->psMasterMesh, nullptr);
  const tag_sDMeshSet& master = *t->psMasterMesh;
  ASSERT_TRUE(master.flags & DMESH_BUILT);
  EXPECT_STREQ(master.model->ac_Name, "TrackMaster");
  EXPECT_EQ(master.textures, t->psTextures);
  ASSERT_EQ(master.numSubMeshes, 1u);
  EXPECT_EQ(master.subMeshes[0].numFaces, 180u);
  EXPECT_EQ(master.subMeshes[0].numVertices, 120u);
  EXPECT_EQ(master.subMeshes[0].numUVs, 120u);
  EXPECT_EQ(master.subMeshes[0].numFaceSets, 5u);
  EXPECT_EQ(master.model->us_NumTextures, 5u);
  // Texture references are byte positions within the model, so face set 3 refers to the fourth
  // sTexture, three record sizes past the first.
  EXPECT_EQ(master.subMeshes[0].faceSets[3].p_Texture, master.model->p_Textures + 3 * sizeof(sTexture));
  EXPECT_EQ(t->uiFlags, CTYPE_SCROLLS | CTYPE_STATION_THREE | CTYPE_ALWAYS | CTYPE_AUTO_BANK);
  ASSERT_EQ(t->uiNumCrossSections, 1u);
  EXPECT_EQ(t->pasCrossSections[0].uiNumPoints, 4u);
  EXPECT_NE(t->pasCrossSections[0].pasBlendPoints, nullptr);
  EXPECT_FLOAT_EQ(t->pasCrossSections[0].fBlendLength, 12.5f);
  EXPECT_EQ(t->uiFlags2, 1u);
  // The invalid cross-section sits one past the counted ones: with a count of 1 it is entry 1, so
  // a loop over uiNumCrossSections does not reach it, and the array needs room for one more than
  // the count.
  EXPECT_EQ(t->psInvalidCrossSection, &t->pasCrossSections[1]);
  // It has an edge array of its own, so changing its edges leaves the normal cross-section as it
  // was.
  EXPECT_NE(t->psInvalidCrossSection->pasEdges, t->pasCrossSections[0].pasEdges);
  ASSERT_EQ(t->uiNumSelects, 1u);
  EXPECT_EQ(t->pasSelects[0].afRanges[0][0], -3.4028235e38f);  // both 0: the whole range
  // Select ranges are held in radians: 45 degrees becomes about 0.785.
  EXPECT_NEAR(t->pasSelects[0].afRanges[2][1], 45 * 0.017453292f, 1e-6);
  EXPECT_EQ(t->pasSelects[0].psBlendTo, &t->pasCrossSections[0]);
  EXPECT_EQ(t->sNormalControl.uiPylonTypeUniqueID, 900u);
  EXPECT_EQ(t->sNormalControl.uiMaxStackedPylons, 3u);
  EXPECT_EQ(t->sNormalControl.uiMaxPlaceDistSq, 100u);
  // Masking and comparing with the whole constant demands every bit of PCTRL_SPECIAL, where a
  // plain truth test would accept any one of them.
  EXPECT_EQ(t->sSpecialControl.uiFlags & PCTRL_SPECIAL, PCTRL_SPECIAL);
  EXPECT_FLOAT_EQ(t->sSpecialControl.fMaxLoopHeightDifference, 25 * 10 * 0.017453292f);
  EXPECT_EQ(t->sNormalControl.uiModelRideType, 0u);  // no model in the folder
  EXPECT_EQ(t->uiNumCollisionPoints, 4u);
  EXPECT_EQ(t->uiCarsPerTrain, 3u);
  EXPECT_EQ(t->uiMaxTrains, 2u);
  // These are the same capacities the master mesh was built with above; the two have to agree.
  EXPECT_EQ(t->uiSectionVerts, 120u);
  EXPECT_EQ(t->uiSectionFaces, 180u);
  // The kit type is the only one loaded since the reset, so the maximum over types equals its own
  // 180 faces.
  EXPECT_EQ(gCoasterMaxSectionFaces, 180u);
  EXPECT_EQ(FindCoasterType(7), t);
}

TEST_F(CoasterTypes, WithoutAFileTheTypeKeepsItsDefaultsAndIsNeverBuilt) {
  tag_sCoasterType* t = LoadCoasterType(3, "kit:nowhere", nullptr);
  // A missing balance still yields a registered type filled with defaults; callers have to ask
  // whether it is buildable, as a non-null result does not say so.
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(gCoasterSetupError, "Failed to setup track for coaster");
  EXPECT_EQ(t->iUsable, 0);
  EXPECT_EQ(IsCoasterTypeBuildable(3), 0);
  EXPECT_EQ(t->psMasterMesh, nullptr);
  EXPECT_FLOAT_EQ(t->fCurviness, 1.25f);
  EXPECT_FLOAT_EQ(t->fGravityY, -0.3f);
  EXPECT_EQ(t->uiTrainReleaseRate, 15000u);
  EXPECT_FLOAT_EQ(t->sSpecialControl.fPylonStraightDotThreshold, -0.8f);
  EXPECT_EQ(t->uiNumCollisionPoints, 5u);
  // An unusable type and an unknown ride type are refused alike: the result is 0 and no instance
  // joins the list.
  EXPECT_EQ(InstanceCoaster(3, 40, 1, 1, 0, nullptr), 0u);
  EXPECT_EQ(InstanceCoaster(99, 41, 1, 1, 0, nullptr), 0u);  // no coaster type at all
  EXPECT_EQ(gCoasterInstances, nullptr);
}

// Each edit of the kit file, and the step it fails.
TEST_F(CoasterTypes, BrokenFilesFailTheirStep) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*edit)(kvl::kit::SamText&);
    const char* message;
  };
  // Each edit breaks one rule and leaves the rest of the file valid, so the message identifies the
  // step. For example, an edge names point 7 in a block of four, 7 vertices fall short of two
  // rings of four points (8), and 256 cars exceed the 255 that one byte can count.
  const Case cases[] = {
      {"blend block of another count",
       [](kvl::kit::SamText& s) { s.Row("asCrossSectionPoints3", 0, {{"fX", "1"}}), s.Row("asCrossSections", 0, {{"usBlendToCSPointBlockIndex", "3"}}); },
       "Failed to setup cross sections for coaster"},
      {"select naming cross-section 0", [](kvl::kit::SamText& s) { s.Row("asCrossSectionSelects", 0, {{"usCrossSectionIndex", "0"}}); },
       "Failed to setup cross sections for coaster"},
      {"edge beyond its block", [](kvl::kit::SamText& s) { s.Row("asCrossSectionEdges1", 1, {{"usCSPoint2", "7"}}); },
       "Failed to setup cross sections for coaster"},
      {"mesh below two rings", [](kvl::kit::SamText& s) { s.Set("sCoasterType.iTrackSectionMeshVerts", 7); },
       "Failed to setup cross sections for coaster"},
      {"pylon without an id", [](kvl::kit::SamText& s) { s.Row("asPylonControls", 1, {{"uiPylonTypeUniqueID", "0"}}); },
       "Failed to setup pylon controls for coaster"},
      {"car index beyond the rows", [](kvl::kit::SamText& s) { s.Set("sTrainType.uiRearCarTypeIndex", 2); },
       "Failed to setup car and trains for coaster"},
      {"more cars than a saved train counts", [](kvl::kit::SamText& s) { s.Set("sTrainType.uiMaxCars", 256); },
       "Failed to setup car and trains for coaster"},
  };
  // A failed type keeps its place in the table, so every case needs a ride type of its own;
  // otherwise the lookup could answer for an earlier case.
  uint32_t rideType = 10;
  for (const Case& c : cases) {
    // Starts from a fresh kit text each time, so edits do not pile up from case to case.
    kvl::kit::SamText sam = KitCoasterSam();
    c.edit(sam);
    tag_sCoasterType* t = LoadKitType(rideType, sam);
    ASSERT_NE(t, nullptr) << c.what;
    EXPECT_STREQ(gCoasterSetupError, c.message) << c.what;
    EXPECT_EQ(IsCoasterTypeBuildable(rideType), 0) << c.what;
    ++rideType;
  }
}

TEST_F(CoasterTypes, SharedPointBlocksAreCompactedApartAndStacksAreClamped) {
  kvl::kit::SamText sam = KitCoasterSam();
  // A second cross-section over the same points with its own edges using points 2 and 3 only.
  sam.Row("asCrossSectionEdges2", 0, {{"usTexture", "0"}, {"usCSPoint1", "2"}, {"usCSPoint2", "3"}});
  sam.Row("asCrossSectionEdges3", 0, {{"usTexture", "0"}, {"usCSPoint1", "0"}, {"usCSPoint2", "1"}});
  sam.Row("asCrossSections", 0, {{"usBlendToCSPointBlockIndex", "0"}, {"usCSEdgeBlockIndex", "3"}});
  // Both cross-sections draw on one block of four points, but the edges of each name only two of
  // them.
  sam.Row("asCrossSections", 1, {{"usCSPointBlockIndex", "1"}, {"usCSEdgeBlockIndex", "2"}});
  sam.Row("asPylonControls", 0, {{"uiMaxStackedPylons", "10"}});
  sam.Set("sTrainType.uiMaxCars", 0);
  tag_sCoasterType* t = LoadKitType(20, sam);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->iUsable, 1) << gCoasterSetupError;
  const sCoasterRecord& a = t->pasCrossSections[0];
  const sCoasterRecord& b = t->pasCrossSections[1];
  // Each cross-section keeps just the points its edges use, in an array of its own.
  ASSERT_EQ(a.uiNumPoints, 2u);
  ASSERT_EQ(b.uiNumPoints, 2u);
  EXPECT_NE(a.pasPoints, b.pasPoints);
  EXPECT_FLOAT_EQ(a.pasPoints[0].x, -1.0f);  // points 0 and 1 of the block
  EXPECT_FLOAT_EQ(a.pasPoints[1].x, 1.0f);
  EXPECT_FLOAT_EQ(b.pasPoints[0].x, 1.0f);  // points 2 and 3
  EXPECT_FLOAT_EQ(b.pasPoints[1].x, -1.0f);
  EXPECT_FLOAT_EQ(b.pasPoints[0].y, 1.0f);
  // The edge named points 2 and 3 in the file. Once the unused points are dropped these become 0
  // and 1, so edges have to be renumbered together with the points.
  EXPECT_EQ(b.pasEdges[0].usPoint1, 0u);
  EXPECT_EQ(b.pasEdges[0].usPoint2, 1u);
  // The file asks for 10 stacked pylons; the excess is cut to the limit and the type stays usable
  // instead of being refused.
  EXPECT_EQ(t->sNormalControl.uiMaxStackedPylons, kMaxStackedBraces);
  // A uiMaxCars of 0 is accepted too and gives three cars, as many as the unedited kit file.
  EXPECT_EQ(t->uiCarsPerTrain, 3u);
}

TEST_F(CoasterTypes, TheFiftyFirstTypeIsRefused) {
  // Loading without a balance is enough to fill the table, since unusable types take up entries as
  // well.
  for (uint32_t i = 1; i <= kMaxCoasterTypes; ++i) ASSERT_NE(LoadCoasterType(i, "kit:nowhere", nullptr), nullptr);
  // 51 has not been used before, so the refusal comes from the full table and not from a repeated
  // ride type. The count must stay where it was.
  EXPECT_EQ(LoadCoasterType(51, "kit:nowhere", nullptr), nullptr);
  EXPECT_EQ(gCoasterTypeCount, kMaxCoasterTypes);
  DestroyCoasterTypes();
  EXPECT_EQ(gCoasterTypeCount, 0u);
  // The entries have to be cleared along with the count, or a stale pointer to a freed type would
  // remain.
  EXPECT_EQ(gCoasterTypes[0], nullptr);
}

}  // namespace
