// Coaster instances: buying one, the object table's limit, run states and repair modes, ending a
// track, the usable query, texture scrolling and the preview linked only between the frame passes.
#include <cmath>

#include "game/coasters/coaster_edit.h"
#include "game/coasters/coaster_pylons.h"
#include "game/coasters/coaster_queue.h"
#include "game/coasters/coaster_train.h"
#include "game/economy/object.h"
#include "game/input/mouse.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/view/camera.h"
#include "game/view/mesh_wrappers.h"
#include "tests/engine/v3e2_support.h"
#include "tests/game/coasters/coaster_support.h"
#include "tests/kit/models.h"

namespace {

class CoasterInstances : public ::testing::Test {
 protected:
  void SetUp() override {
    coaster_test::ResetCoasters();
    CCoasterBalance balance;
    coaster_test::ParseCoasterSam(balance, coaster_test::KitCoasterSam());
    type_ = LoadCoasterType(kRideType, "kit:nowhere", &balance);
    ASSERT_NE(type_, nullptr);
    ASSERT_EQ(type_->iUsable, 1);
  }
  void TearDown() override { coaster_test::ResetCoasters(); }
  tag_sCoasterInstance* Buy(uint32_t entrance) {
    const uint32_t id = InstanceCoaster(kRideType, entrance, 4, 5, 0, nullptr);
    return id ? FindCoasterInstanceFromEntranceID(entrance) : nullptr;
  }
  static constexpr uint32_t kRideType = 31;
  tag_sCoasterType* type_ = nullptr;
};

TEST_F(CoasterInstances, ANewCoasterIsEditedAtSpeedSixtyWithItsTrains) {
  tag_sCoasterInstance* c = Buy(600);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->uiInstanceID, 1u);
  EXPECT_EQ(c->uiState, 0x11u);
  EXPECT_EQ(c->uiSpeedSetting, 60u);
  EXPECT_FLOAT_EQ(c->fMaxSpeed, 70.0f + 50.0f * 0.6f);
  EXPECT_EQ(c->sTrack.fSampleSpacing, 3.0f);
  EXPECT_EQ(c->sTrack.fLoftHeight, 12.0f);
  EXPECT_EQ(c->uiEntranceCellX, 4u);
  EXPECT_EQ(c->psType, type_);
  EXPECT_EQ(gCoasterEditInstance, nullptr);
  EXPECT_EQ(gCoasterInstanceCount, 1u);
  ASSERT_NE(c->sTrack.psTrains, nullptr);
  for (uint32_t i = 0; i < type_->uiMaxTrains; ++i) {
    const sTrainInstance& t = c->sTrack.psTrains[i];
    EXPECT_EQ(t.uiNumCars, 3u);
    EXPECT_EQ(t.psFirstCar, c->sTrack.psCars + 3 * i);
    EXPECT_EQ(t.psCentreCar, t.psFirstCar);  // front and centre cars are one type
    EXPECT_EQ(t.psFirstCar[2].uiIndex, 2u);
    EXPECT_EQ(t.psFirstCar[1].pRidingList, t.psFirstCar[1].pSeatListA);
  }
  EXPECT_NE(c->sTrack.pfUVOffsets, nullptr);  // the kit's chain texture scrolls
  // The preview brace waits on the cursor pylon; the end to build from flashes.
  ASSERT_NE(c->psPreviewBrace, nullptr);
  EXPECT_TRUE(c->psPreviewBrace->uiFlags & BRACE_PREVIEW);
  ASSERT_NE(c->sTrack.psCursorPylon, nullptr);
  EXPECT_EQ(c->sTrack.psCursorPylon->uiFlags, 7u);
  EXPECT_EQ(c->uiFlags & (COASTER_GENERATE | COASTER_SPEEDS), COASTER_GENERATE | COASTER_SPEEDS);
  // The station's last brace is where building goes on: the area lies around it (empty without a map).
  uint32_t lowX = 0, highX = 0;
  GetPotentialPylonPositionArea(&lowX, nullptr, &highX, nullptr);
  EXPECT_GT(lowX, highX);
  EXPECT_EQ(ui_GetNumCoasterTracks(), 1u);
  DestroyCoasterInstanceFromEntranceID(600);
  EXPECT_EQ(gCoasterInstances, nullptr);
  EXPECT_EQ(gObjectTableCount, 0);
}

// A station model whose control nodes 1 to 3 lie along its platform.
kvl::kit::Mesh StationMesh() {
  kvl::kit::Mesh mesh("station");
  const uint16_t wood = mesh.Texture({"wood.tga"});
  mesh.Node("station").Box("station", {0, 0, 0}, {30, 2, 10}, 1, wood);
  mesh.Mini("control1", "station", {5, 2, 5});
  mesh.Mini("control2", "station", {15, 2, 5});
  mesh.Mini("control3", "station", {25, 2, 5});
  mesh.FirstDataNode(1);
  for (uint32_t id = 1; id <= 3; ++id) {
    kvl::kit::Embedded node;
    node.flags = 0x400010;
    node.identifier = id;
    mesh.AddEmbedded(node);
  }
  return mesh;
}

TEST_F(CoasterInstances, TheStationsControlNodesGiveItsPylons) {
  kvl::test::MemoryModels models;
  SetAnimationDetail(0);
  SetRideAnimTime(0);
  models.Add("station.md2", StationMesh().Bytes());
  tag_sRideAnimSet* station = nullptr;
  ASSERT_EQ(LoadRideAnimSet("station.md2", 0x202, &station, nullptr, 1), 1);
  const uint32_t slot = kRideSetSlots - 3;
  gRideAnimSets[slot] = station;
  tag_sCoasterInstance* c = Buy(slot);
  ASSERT_NE(c, nullptr);
  const sPylonRecord* p = c->sTrack.psFirstPylon;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->uiFlags, PYLON_SYSTEM | PYLON_STATION);
  EXPECT_EQ(p->psControl, &type_->sNormalControl);
  ASSERT_NE(p->psNext, nullptr);
  EXPECT_EQ(p->psNext->uiFlags, PYLON_NO_MODEL | PYLON_SYSTEM | PYLON_STATION);
  ASSERT_NE(p->psNext->psNext, nullptr);
  EXPECT_EQ(p->psNext->psNext->uiCellX, 2u);
  EXPECT_EQ(c->sTrack.psLastPylon, p->psNext->psNext);
  const tag_sTrackBrace* first = c->sTrack.psFirstBrace;
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->uiFlags & BRACE_NO_BACKWARD);
  EXPECT_FLOAT_EQ(first->sControl.sPos.x, 5.0f);
  EXPECT_FLOAT_EQ(first->sControl.sPos.y, 2.0f);
  ASSERT_NE(first->psNext, nullptr);
  EXPECT_FLOAT_EQ(first->psNext->sControl.sPos.x, 15.0f);
  const tag_sTrackBrace* last = c->sTrack.psLastBrace;
  EXPECT_EQ(last, first->psNext->psNext);
  EXPECT_TRUE(last->uiFlags & BRACE_NO_FORWARD);
  EXPECT_EQ(last->uiNumber, 2u);
  EXPECT_EQ(c->sTrack.psBuildBrace, last);
  EXPECT_EQ(c->psFlashingBrace, last);
  EXPECT_FLOAT_EQ(c->fBraceSpan, 2.0f);
  DestroyCoasterInstanceFromEntranceID(slot);
  gRideAnimSets[slot] = nullptr;
  DestroyRideAnimSet(station, 0);
}

TEST_F(CoasterInstances, TheTableHoldsTwoHundredAndFiftyFive) {
  for (uint32_t i = 1; i <= 255; ++i) ASSERT_EQ(InstanceCoaster(kRideType, 1000 + i, 0, 0, 0, nullptr), i);
  EXPECT_EQ(InstanceCoaster(kRideType, 2000, 0, 0, 0, nullptr), 0u);
  EXPECT_EQ(gCoasterInstanceCount, 255u);
  DestroyCoasterInstanceFromEntranceID(1100);
  EXPECT_EQ(InstanceCoaster(kRideType, 2001, 0, 0, 0, nullptr), 100u);  // the freed id comes back
}

TEST_F(CoasterInstances, RunStatesModesAndEndingATrack) {
  tag_sCoasterInstance* c = Buy(601);
  ASSERT_NE(c, nullptr);
  c->sTrack.uiNumActiveTrains = 2;
  c->sTrack.psTrains[0].uiFlags = TRAIN_BUMPED;
  SetCoasterState(c, MODE_HALTED);
  EXPECT_EQ(c->fSpeedScale, 0.0f);
  SetCoasterState(c, MODE_WORKING);
  EXPECT_EQ(c->fSpeedScale, 1.0f);
  EXPECT_EQ(c->sTrack.psTrains[0].uiFlags, TRAIN_HELD);
  EXPECT_EQ(c->uiState, 0x11u);

  // Open with riders queued: ending the track empties the queue and runs empty.
  c->uiState = STATE_OPEN | MODE_WORKING;
  DestroyQueue(&c->sTrack.sStationQueue);
  DestroyQueue(&c->sTrack.sRideQueue);
  AllocateQueue(&c->sTrack.sStationQueue, 4);
  AllocateQueue(&c->sTrack.sRideQueue, 8);
  for (uint32_t v : {31, 32, 33}) QueuePut(&c->sTrack.sStationQueue, v);
  gCoasterEditInstance = c;
  EndTrack(0);
  EXPECT_EQ(c->uiState, STATE_RUNNING_EMPTY | MODE_WORKING);
  EXPECT_EQ(c->sTrack.sStationQueue.uiCount, 0u);
  EXPECT_EQ(c->sTrack.sRideQueue.uiCount, 3u);  // they leave through the ride queue
  // The panel hands the mouse back to the coaster building mode.
  ASSERT_NE(gMouseMode, nullptr);
  EXPECT_EQ(gMouseMode->GetMode(), 8);
  CMouse::Destroy();
  EXPECT_EQ(gCoasterEditDown, CBUTTON_LOFT);
  EXPECT_EQ(c->sTrack.uiTrackFlags & TRACK_ENDED, TRACK_ENDED);
  EXPECT_EQ(c->sTrack.psLastBrace->psPylon->uiFlags, 19u);  // the end pylon
  EXPECT_EQ(c->sTrack.psLastBrace->uiFlags & (BRACE_NO_BACKWARD | BRACE_CLOSING), BRACE_NO_BACKWARD | BRACE_CLOSING);
  EXPECT_EQ(IsTrackClosed(c), 1);

  // Usable only when closed, valid and not being edited.
  CObject object(static_cast<const CSerialise*>(nullptr));
  object.MeshInstanceID = 601;
  EXPECT_EQ(IsCoasterUseable(&object), 0);  // still the edited coaster
  gCoasterEditInstance = nullptr;
  EXPECT_EQ(IsCoasterUseable(&object), 1);
  EXPECT_EQ(IsTrackValid(&object), 1);
  c->sTrack.uiTrackError = 2;
  EXPECT_EQ(IsCoasterUseable(&object), 0);
  EXPECT_EQ(IsTrackValid(&object), 0);
  c->sTrack.uiTrackError = 0;
  c->sTrack.uiTrackFlags |= TRACK_BROKEN;
  EXPECT_EQ(IsCoasterUseable(&object), 0);
  EXPECT_EQ(IsCoasterUseable(nullptr), 0);
  EXPECT_EQ(GetCoasterInstanceFromCObject(&object), c);

  // Back to editing: trains come off and the start flashes.
  c->sTrack.uiTrackFlags &= ~TRACK_BROKEN;
  c->uiFlags |= COASTER_RUNNING;
  c->sTrack.psTrains[1].uiFlags |= TRAIN_ON_TRACK;
  SetCoasterState(c, STATE_EDITING);
  EXPECT_FALSE(c->uiFlags & COASTER_RUNNING);
  EXPECT_FALSE(c->sTrack.psTrains[1].uiFlags & TRAIN_ON_TRACK);
  EXPECT_EQ(c->psFlashingBrace, c->sTrack.psFirstBrace);
  DestroyEndPylons(c);
  EXPECT_EQ(c->sTrack.uiTrackFlags & TRACK_ENDED, 0u);
}

TEST_F(CoasterInstances, ScrollingTexturesCarryTheReducedDelta) {
  tag_sCoasterInstance* c = Buy(602);
  ASSERT_NE(c, nullptr);
  // Both file textures scroll here.
  auto* names = const_cast<sDTextureName*>(type_->psTextures->names);
  names[0].flags |= TEXTURE_SCROLLS;
  c->fSpeedScale = 1.0f;
  c->sTrack.pfUVOffsets[0] = 0.9f;
  c->sTrack.pfUVOffsets[1] = 0.0f;
  // A track mesh of 300 coordinates over the type's textures, made the way the extrusion makes
  // them: an instance of a master set. A face over the scrolling texture 1 uses coordinate 290; one
  // over red.tga (the shared ones never scroll) uses 12 to 14.
  sDSubMesh sub{};
  sub.numVertices = sub.numUVs = 300;
  sub.numFaces = 2;
  sub.numFaceSets = sub.numTextures = type_->psTextures->textureCount;
  tag_sDMeshSet master{};
  master.numSubMeshes = 1;
  master.subMeshes = &sub;
  ASSERT_EQ(DMCreateMesh(&master, type_->psTextures, "TrackScroll", DMBUILD_IDENTITY_LISTS), 1);
  tag_sDMeshSet* mesh = nullptr;
  ASSERT_EQ(InstanceDynamicMeshSet(&master, nullptr, 8687, &mesh), 1);
  ASSERT_EQ(mesh->numSubMeshes, 1u);
  sFaceSet* sets = mesh->subMeshes[0].faceSets;
  for (uint32_t k = 0; k < sub.numFaceSets; ++k)
    sets[k] = {mesh->model->p_Textures + static_cast<uint32_t>(k * sizeof(sTexture)), 0, 0, 1, 0, 0, {}, 0};
  sets[1].us_FirstFace = 0, sets[1].us_NumFaces = 1;
  sets[3].us_FirstFace = 1, sets[3].us_NumFaces = 1;
  mesh->faces[0] = {0, {290, 10, 11}};
  mesh->faces[1] = {0, {12, 13, 14}};
  float* uvs = mesh->uvs;
  auto vOf = [uvs](uint32_t k) { return uvs[(k / 4) * 8 + 4 + k % 4]; };
  auto uOf = [uvs](uint32_t k) { return uvs[(k / 4) * 8 + k % 4]; };
  c->psTrackMeshes = mesh;
  const uint32_t start = GetRideAnimTime(0);
  c->sTrack.uiUVAnimTime = start - 1500;
  CoasterUVAnimTick(c);
  EXPECT_NEAR(c->sTrack.pfUVOffsets[0], 0.4f, 1e-5);  // 2.4 wraps to 0.4
  EXPECT_NEAR(c->sTrack.pfUVOffsets[1], -0.5f, 1e-5);  // advanced by 1.5 - 2
  EXPECT_NEAR(vOf(290), 0.5f, 1e-5);
  EXPECT_NEAR(vOf(10), 0.5f, 1e-5);
  EXPECT_EQ(uOf(290), 0.0f);  // only v moves
  EXPECT_EQ(vOf(12), 0.0f);
  EXPECT_EQ(vOf(289), 0.0f);
  EXPECT_EQ(c->sTrack.uiUVAnimTime, start);
  // The coaster gives its track meshes back with the real instance release.
  DestroyCoasterInstance(c);
  DMFreeMesh(&master);
  EXPECT_EQ(type_->psTextures->useCount, 1);  // only the type's own master is left over them
}

TEST_F(CoasterInstances, ThePreviewIsInTheTrackOnlyBetweenThePasses) {
  tag_sCoasterInstance* c = Buy(603);
  ASSERT_NE(c, nullptr);
  // A first brace to build from.
  gCoasterEditInstance = c;
  sPylonRecord* p = NewPylon(2, 2, PYLON_NO_MODEL | PYLON_SYSTEM | PYLON_STATION, 0, nullptr, nullptr);
  tag_sTrackBrace* first = NewTrackBrace(p, 25, 25, 3, 0x3C, nullptr, 2, 0, 0);
  ASSERT_NE(first, nullptr);
  c->uiFlags |= COASTER_PREVIEW;
  gPointerWorldPosn.x = 85, gPointerWorldPosn.z = 25;
  CoasterTickPreRender();
  EXPECT_TRUE(c->psPreviewBrace->uiFlags & BRACE_LINKED);
  EXPECT_EQ(c->sTrack.psLastBrace, c->psPreviewBrace);
  EXPECT_EQ(c->uiFlags & COASTER_GENERATED, COASTER_GENERATED);
  EXPECT_GE(c->sTrack.uiNumSamples, 2u);
  EXPECT_NE(c->psTrackMeshes, nullptr);  // extruded, up to the preview brace
  CoasterTickPostRender();
  EXPECT_FALSE(c->psPreviewBrace->uiFlags & BRACE_LINKED);
  EXPECT_EQ(c->sTrack.psLastBrace, first);
  EXPECT_EQ(c->uiFlags & COASTER_GENERATE, 0u);
  EXPECT_EQ(gCoasterCurrent, nullptr);
  gCoasterEditInstance = nullptr;
}

}  // namespace
