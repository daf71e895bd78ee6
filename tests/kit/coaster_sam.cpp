/*
 * Fills the caller's SamText with one coaster type whose tables refer to each other by number.
 * Point blocks, edge blocks and cross-sections are counted from 1, while points, textures and car
 * types are counted from 0. A block, row or car type that moves must therefore be renumbered
 * wherever another row or setting names it.
 */
#include "tests/kit/coaster_sam.h"

namespace kvl::kit {

void CoasterSam(SamText& s) {
  s.Row("asTextureData", 0, {{"pcTextureFilename", SamText::Quoted("rail.tga")}, {"bIsSelfIlluminating", "0"}});
  s.Row("asTextureData", 1,
        {{"pcTextureFilename", SamText::Quoted("chain.tga")}, {"bIsSelfIlluminating", "1"}, {"fScrollRate", "0.5"}});
  const double square[4][2] = {{-1, 0}, {1, 0}, {1, 1}, {-1, 1}};
  for (uint32_t i = 0; i < 4; ++i) {
    const std::string x = SamText::Decimal(square[i][0]), y = SamText::Decimal(square[i][1]);
    s.Row("asCrossSectionPoints1", i, {{"fX", x}, {"fY", y}, {"fU", SamText::Decimal(i * 0.25)}, {"fNx", x}, {"fNy", y}});
    // Doubles x alone, so the section grows from 2 to 4 units wide at the same height. Both blocks
    // keep the same point order and fU, so point i of one corresponds to point i of the other.
    s.Row("asCrossSectionPoints2", i,
          {{"fX", SamText::Decimal(square[i][0] * 2)}, {"fY", y}, {"fU", SamText::Decimal(i * 0.25)}, {"fNx", x}, {"fNy", y}});
    // The remainder closes the ring: edge 3 joins point 3 to point 0, the left side, and is the
    // one edge with the chain texture.
    s.Row("asCrossSectionEdges1", i,
          {{"usTexture", i == 3 ? "1" : "0"}, {"usCSPoint1", std::to_string(i)}, {"usCSPoint2", std::to_string((i + 1) % 4)}});
  }
  // Blocks 1 and 2 are the tables whose names end in those digits.
  s.Row("asCrossSections", 0,
        {{"usCSPointBlockIndex", "1"}, {"usCSEdgeBlockIndex", "1"}, {"usTrackEdge", "0"},
         {"usBlendToCSPointBlockIndex", "2"}, {"fBlendLength", "12.5"}});
  // Cross-section 1 is row 0 of asCrossSections.
  s.Row("asCrossSectionSelects", 0,
        {{"fSpeedRangeMin", "0"}, {"fSpeedRangeMax", "0"}, {"fPitchRangeMin", "-45"}, {"fPitchRangeMax", "45"},
         {"usCrossSectionIndex", "1"}, {"usBlendFromCrossSectionIndex", "0"}, {"usBlendToCrossSectionIndex", "1"}});
  const char* meshes[2] = {"pylon", "looppylon"};
  for (uint32_t row = 0; row < 2; ++row) {
    s.Row("asPylonControls", row,
          {{"pcMeshFilename", SamText::Quoted(meshes[row])}, {"uiPylonTypeUniqueID", std::to_string(900 + row)},
           {"fCollisionPossibleRadius", "5"}, {"uiMaxStackedPylons", "3"}, {"fMinHeight", "4"}, {"fMaxHeight", "40"},
           {"uiMinPlaceDist", "2"}, {"uiMaxPlaceDist", row ? "6" : "10"}, {"fCostPerUnit", "1.5"}});
    // Names the same row as the call above, to give it further columns.
    s.Row("asPylonControls", row, {{"fLoftAnimEndCap", "1"}, {"fRotateAnimMultiplier", "1"}, {"fBankAnimAdd", "0"}});
  }
  s.Row("asCarTypes", 0,
        {{"bBendCar", "0"}, {"uiCarTypeUniqueID", "950"}, {"pcMeshFilename", SamText::Quoted("car")},
         {"fFrontDistanceAdd", "0.5"}, {"fRearDistanceAdd", "0.5"}, {"fYOffset", "1"}, {"fAnimSpeedMultiplier", "1"}});
  const double outline[4][2] = {{3, 6}, {3, 0}, {-3, 0}, {-3, 6}};
  for (uint32_t i = 0; i < 4; ++i)
    s.Row("asTrackCollisionPoints", i,
          {{"fCollisionX", SamText::Decimal(outline[i][0])}, {"fCollisionY", SamText::Decimal(outline[i][1])}});
  s.Set("sTrainType.uiMaxCars", 3);
  // All three places in the train use row 0 of asCarTypes, the only car type written here.
  s.Set("sTrainType.uiFrontCarTypeIndex", 0);
  s.Set("sTrainType.uiCentreCarTypeIndex", 0);
  s.Set("sTrainType.uiRearCarTypeIndex", 0);
  s.Set("sCoasterType.fCurviness", 1.25);
  s.Set("sCoasterType.uiMaxTrains", 2);
  s.Set("sCoasterType.uiTrainReleaseRate", 12000);
  // Taken from the header's constant so that tests can reckon with the same height.
  s.Set("sCoasterType.fInitialPylonLoftHeight", kCoasterFirstLoftHeight);
  s.Set("sCoasterType.fMaxSpeedAtMinSetting", 70.0);
  s.Set("sCoasterType.fMaxSpeedAtMaxSetting", 120.0);
  s.Set("sCoasterType.iTrackSectionMeshVerts", 120);
  s.Set("sCoasterType.iTrackSectionMeshFaces", 180);
}

}  // namespace kvl::kit
