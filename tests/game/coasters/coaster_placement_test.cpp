// Where a pylon may stand: distance, turn and entrance limits, stacking, the following pylons of a
// move, and the rectangle the cell tools search.
#include "game/coasters/coaster_spline.h"
#include "tests/game/coasters/coaster_edit_support.h"

namespace {

using coaster_test::EditedCoaster;

struct PlacementCase {
  const char* what;
  uint32_t x, y;
  int valid;
};

TEST_F(EditedCoaster, AfterTheStationTheEntranceLimitsApply) {
  const PlacementCase cases[] = {
      {"straight on at the least distance", 25, 20, 1},
      {"a gentle turn", 25, 22, 1},
      {"too near", 24, 21, 0},
      {"a turn the entrance refuses though a normal pylon would allow it", 23, 23, 0},
      {"on the station's own pylon", 22, 20, 0},
  };
  for (const PlacementCase& c : cases) EXPECT_EQ(Valid(c.x, c.y), c.valid) << c.what;
  // The live ground's mark is also set by tiles laid since (a station's, a pylon's): it refuses
  // nothing. The ground as loaded decides.
  quads_[20 * 128 + 25] |= HFQUAD_UNBUILDABLE;
  EXPECT_EQ(Valid(25, 20), 1);
  LoadedGround()[20 * 128 + 25] |= HFQUAD_UNBUILDABLE;
  EXPECT_EQ(Valid(25, 20), 0);
}

TEST_F(EditedCoaster, DistanceAndTurnLimitsOfTheDefaultNormalPylon) {
  ASSERT_NE(Place(25, 20), nullptr);
  const PlacementCase cases[] = {
      {"two cells away", 27, 20, 0},
      {"eight cells away, straight", 33, 20, 1},
      {"nine cells away", 34, 20, 0},
      {"a right angle at the least distance", 25, 23, 1},
      {"sharper than eighty degrees near the least distance", 24, 23, 0},
      {"about fifty-six degrees near the greatest distance", 21, 26, 1},
      {"about fifty degrees at the greatest distance", 20, 26, 0},
      {"back onto the previous pylon", 25, 20, 0},
  };
  for (const PlacementCase& c : cases) EXPECT_EQ(Valid(c.x, c.y), c.valid) << c.what;
  EXPECT_NEAR(XZAngleBetweenPylons(33, 20, 25, 20, 22, 20), kCoasterPi, 1e-6);
  EXPECT_NEAR(XZAngleBetweenPylons(25, 23, 25, 20, 22, 20), kCoasterPi / 2, 1e-6);
}

TEST_F(EditedCoaster, StackingIsOnlyOnRoomyPylonsOfThisCoasterAndType) {
  ASSERT_NE(Place(25, 20), nullptr);
  ASSERT_NE(Place(28, 20), nullptr);
  // Pylons standing at candidate cells: another coaster's, one of the other type, a full stack.
  tag_sCoasterInstance other{};
  other.psType = &type_;
  coaster_.psNext = &other;
  auto lone = [](tag_sCoasterInstance* owner, uint32_t x, uint32_t y, const sPylonControl* control, uint32_t braces) {
    auto* p = CoasterNew<sPylonRecord>();
    p->uiCellX = x, p->uiCellY = y, p->psControl = control, p->psOwner = owner;
    for (uint32_t i = 0; i < braces; ++i) {
      p->apsBraces[i] = CoasterNew<tag_sTrackBrace>();
      p->apsBraces[i]->psPylon = p;
    }
    p->uiNumBraces = braces;
    sCoasterTrackParams& t = owner->sTrack;
    p->psPrev = t.psLastPylon;
    (t.psLastPylon ? t.psLastPylon->psNext : t.psFirstPylon) = p;
    t.psLastPylon = p;
    return p;
  };
  lone(&other, 31, 20, &type_.sNormalControl, 1);
  lone(&coaster_, 28, 23, &type_.sSpecialControl, 1);
  lone(&coaster_, 31, 22, &type_.sNormalControl, 3);
  lone(&coaster_, 28, 24, &type_.sNormalControl, 2);
  const PlacementCase cases[] = {
      {"another coaster's pylon", 31, 20, 0},
      {"this coaster's pylon of the other type", 28, 23, 0},
      {"a full stack", 31, 22, 0},
      {"a stack with room", 28, 24, 1},
  };
  for (const PlacementCase& c : cases) EXPECT_EQ(Valid(c.x, c.y), c.valid) << c.what;
  coaster_.psNext = nullptr;
  DestroyCoasterPylons(&other);
}

TEST_F(EditedCoaster, AMoveMayNotBreakTheNextPylonsTurn) {
  ASSERT_NE(Place(25, 20), nullptr);
  tag_sTrackBrace* moved = Place(28, 20);
  ASSERT_NE(Place(31, 20), nullptr);
  gCoasterInputFlags |= CINPUT_MOVING;
  gPylonMoveBrace = moved;
  EXPECT_EQ(Valid(28, 23), 1);
  EXPECT_EQ(Valid(28, 25), 0);  // fine from behind, but the pylon after it would turn too sharply
  EXPECT_EQ(Valid(25, 20), 0);  // onto the pylon before it
}

TEST_F(EditedCoaster, TheAreaLiesAroundTheEndAndStaysOnTheMap) {
  // A station on the map's third row: the area reaches the first row and no further.
  coaster_test::ClearEditorState();
  DestroyCoasterPylons(&coaster_);
  coaster_.sTrack = sCoasterTrackParams{};
  for (uint32_t x = 20; x <= 22; ++x) {
    sPylonRecord* p = NewPylon(x, 2, PYLON_SYSTEM, 0, &type_.sNormalControl, nullptr);
    NewTrackBrace(p, 10.0f * x + 5, 25, 10, 0, &type_.sNormalControl, 2, 0, 0);
  }
  SetPotentialPylonArea();
  uint32_t area[4] = {};
  GetPotentialPylonPositionArea(&area[0], &area[1], &area[2], &area[3]);
  EXPECT_EQ(area[0], 13u);  // 22 - (8 + 1)
  EXPECT_EQ(area[1], 0u);
  EXPECT_EQ(area[2], 31u);
  EXPECT_EQ(area[3], 11u);
  // Without a map, or without a coaster, the area is empty.
  gHeightfieldWidth = 0;
  SetPotentialPylonArea();
  GetPotentialPylonPositionArea(&area[0], &area[1], &area[2], &area[3]);
  EXPECT_GT(area[0], area[2]);
  EXPECT_GT(area[1], area[3]);
}

}  // namespace
