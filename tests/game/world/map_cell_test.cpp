// Ground cells: predicates, thing lists, litter, neighbours, directions, walls and walking distance.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/models/v3e2.h"
#include "engine/terrain/bkw_tunnel.h"
#include "game/shell/game_type.h"
#include "game/sprites/particles.h"
#include "game/sprites/sprite_script.h"
#include "game/world/map_directions.h"
#include "host/content_overlays.h"
#include "tests/game/world/map_fixture.h"

namespace {

using kvl::test::MapFixture;
using MapCells = MapFixture;

// Bit p of a row's truths is the answer expected from got[p], so the enum, the masks and the got
// array must keep one order. Mode 9 sets bits 5 and 3, which demands true from IsEntrance and
// IsQueue and false from the other nine.
TEST_F(MapCells, PredicatesOfEveryMode) {
  enum { GRASS, PATH, WATER, QUEUE, RIDE, ENTRANCE, EXIT, PYLON, WALKABLE, FREEFORM, NOGO };
  const struct {
    int32_t mode;
    uint32_t truths;
  } rows[] = {
      {0, 1u << GRASS},
      {1, 1u << PATH},
      {2, 1u << WATER | 1u << NOGO},
      {3, 1u << QUEUE},
      {4, 1u << RIDE},
      {5, 1u << NOGO},
      {7, 1u << FREEFORM | 1u << NOGO},
      {9, 1u << ENTRANCE | 1u << QUEUE},
      {10, 1u << EXIT},
      {21, 1u << PYLON},
      {30, 1u << WALKABLE | 1u << FREEFORM},
  };
  for (const auto& row : rows) {
    CMapCell& c = cell(4, 4);
    c.mType = static_cast<CELL_MODES>(row.mode);
    const bool got[] = {c.IsGrass(), c.IsPath(),        c.IsWater(),    c.IsQueue(),    c.IsRide(),   c.IsEntrance(),
                        c.IsExit(),  c.IsCoasterPylon(), c.IsWalkable(), c.IsFreeform(), c.IsNoGo()};
    // The shift binds tighter than the &, so this reads bit p alone. Comparing both ways also
    // catches a predicate that holds for a mode it should not.
    for (int p = 0; p <= NOGO; ++p) EXPECT_EQ(got[p], (row.truths >> p & 1) != 0) << "mode " << row.mode << " p " << p;
    EXPECT_FALSE(c.IsBridge());
    EXPECT_FALSE(c.IsLake());
  }

  CMapCell& c = cell(4, 4);
  // Two sides at a right angle make a corner even with the diagonal between them linked as well;
  // the diagonal bit must not spoil the answer.
  c.mNeighbours = DIR_MINUS_Y | DIR_PLUS_X | DIR_PLUS_X_PLUS_Y;
  EXPECT_TRUE(c.IsCorner());
  EXPECT_FALSE(c.IsStraight());
  c.mNeighbours = DIR_MINUS_X | DIR_PLUS_X;
  EXPECT_TRUE(c.IsStraight());
  EXPECT_FALSE(c.IsCorner());
  c.SetFlag(0x0400);
  EXPECT_TRUE(c.IsWalkableInFirstPerson());
  c.UnSetFlag(0x0400);
  EXPECT_EQ(c.GetFlag(), 0);

  // Track twins: a piece, an extension pointing at a fence, and an extension with no parent.
  track(10, 10).mType = CELL_KART_TRACK;
  EXPECT_TRUE(cell(10, 10).IsTrack());
  // A block's own type does not say what it extends. The ground cell's predicates look at the
  // track twin and follow mParentID to the piece: the block at (11, 10) counts as track because
  // (10, 10) is kart track, and the one at (21, 20) as hoarding because its parent is one.
  track(11, 10).mType = CELL_KART_BLOCK;
  track(11, 10).mParentID = CMap::IdOf(10, 10);
  EXPECT_TRUE(cell(11, 10).IsTrack());
  EXPECT_TRUE(cell(11, 10).IsTrackX());
  track(20, 20).mType = CELL_HOARDING;
  track(21, 20).mType = CELL_KART_BLOCK;
  track(21, 20).mParentID = CMap::IdOf(20, 20);
  EXPECT_TRUE(cell(21, 20).IsHoarding());
  track(30, 30).mType = CELL_WATER_BLOCK;
  EXPECT_FALSE(cell(30, 30).IsTrack());
}

TEST_F(MapCells, NeighbouringCellsStopAtTheEdge) {
  EXPECT_EQ(cell(0, 0).GetNeighbouringCell(DIR_MINUS_X), nullptr);
  EXPECT_EQ(cell(0, 0).GetNeighbouringCell(DIR_MINUS_Y), nullptr);
  EXPECT_EQ(cell(0, 0).GetNeighbouringCell(DIR_PLUS_X_PLUS_Y), &cell(1, 1));
  // The byte overload takes exactly one direction bit. 3 has two bits set and 0 has none, so both
  // give null. The braces around the number pick this overload over the one that takes a MapDelta.
  EXPECT_EQ(cell(5, 5).GetNeighbouringCell(uint8_t{3}), nullptr);
  EXPECT_EQ(cell(5, 5).GetNeighbouringCell(uint8_t{0}), nullptr);
  // The second argument repeats the step: 5 + 3 lands on x 8, while 126 + 2 is 128, one past the
  // last column, and gives null instead of wrapping into another row.
  EXPECT_EQ(cell(5, 5).GetNeighbouringCell(gMapDeltaPlusX, 3), &cell(8, 5));
  EXPECT_EQ(cell(126, 5).GetNeighbouringCell(gMapDeltaPlusX, 2), nullptr);
  // Starting from a track twin, the walk stays among the track twins and does not drop to the
  // ground cells.
  EXPECT_EQ(track(10, 10).GetNeighbouringCell(uint8_t{DIR_PLUS_X}, 2), &track(12, 10));
  EXPECT_EQ(track(0, 10).GetNeighbouringCell(uint8_t{DIR_MINUS_X}, 1), nullptr);
}

// A cell's things form a doubly linked list of ids headed by mWho, with 0 for no thing. Each
// constructor puts its thing at the head, so after a, b, c the order is c, b, a: mMapChild leads
// to the older thing and mMapParent to the newer.
TEST_F(MapCells, ThingListsKeepTheNewestFirst) {
  const uint16_t at = CMap::IdOf(6, 6);
  std::vector<std::unique_ptr<CThing>> things;
  for (uint8_t model : {CThing::MODEL_PERSON, CThing::MODEL_OBJECT, CThing::MODEL_PERSON})
    things.push_back(std::make_unique<CThing>(at, model));
  const ThingId a = things[0]->mId, b = things[1]->mId, c = things[2]->mId;
  CMapCell& cell66 = cell(6, 6);
  EXPECT_EQ(cell66.mWho, c);
  EXPECT_EQ(things[2]->mMapChild, b);
  EXPECT_EQ(things[1]->mMapParent, c);
  EXPECT_EQ(cell66.GetObjectThingId(), b);
  // The table's compact copy of links and places follows every change of a list or a place.
  EXPECT_TRUE(ThingPlacesMatch());

  // Taking out the middle thing has to join c and a in both directions and clear b's own links; a
  // stale link in b would lead back into a list it has left. The cell's object lookup then finds
  // nothing, as b was the only object.
  cell66.RemoveThing(b);  // a middle thing
  EXPECT_EQ(things[2]->mMapChild, a);
  EXPECT_EQ(things[0]->mMapParent, c);
  EXPECT_EQ(things[1]->mMapParent, 0);
  EXPECT_EQ(things[1]->mMapChild, 0);
  EXPECT_EQ(cell66.GetObjectThingId(), 0);

  cell66.RemoveThing(c);  // the head
  EXPECT_EQ(cell66.mWho, a);
  EXPECT_EQ(things[0]->mMapParent, 0);
  EXPECT_TRUE(ThingPlacesMatch());
  // The first number of each MapPos names the cell and the second the place inside it. Only a
  // change of cell relinks the thing, but the compact copy must follow a move within the cell too.
  things[0]->Move(MapPos{6, 40}, MapPos{6, 200});  // within the cell
  EXPECT_TRUE(ThingPlacesMatch());
  things[0]->Move(MapPos{7, 40}, MapPos{6, 200});  // to the next cell and back
  EXPECT_EQ(cell66.mWho, 0);
  EXPECT_TRUE(ThingPlacesMatch());
  things[0]->Move(MapPos{6, 40}, MapPos{6, 200});
  EXPECT_EQ(cell66.mWho, a);
  EXPECT_TRUE(ThingPlacesMatch());

  cell66.RemoveThing(a);  // the only one
  EXPECT_EQ(cell66.mWho, 0);
  // Id 0 stands for no cell, so looking it up gives null.
  EXPECT_EQ(map().GetMapCell(uint16_t{0}), nullptr);
}

TEST_F(MapCells, Litter) {
  // Litter is shown by a running sprite script, and a stink bomb adds a particle emitter, so both
  // systems must be up before the first PlaceLitter and are closed only at the end.
  SCR_InitScriptSystem();
  PAR_InitParticleSystem(nullptr, 1024, 2048);
  float x = 0, z = 0;
  auto where = [&](int32_t slot) { SCR_GetScriptPosition(slot, &x, nullptr, &z, nullptr); };
  CMapCell& c = cell(3, 4);
  c.PlaceLitter(static_cast<CMapCell::LitterType>(2));
  EXPECT_EQ(c.GetLitter(), 2u);
  const int32_t script = c.mLitterScript;
  ASSERT_NE(SCR_GetScript(script), nullptr);
  where(script);
  const float firstX = x, firstZ = z;
  // Cells are 10 units wide, so cell (3, 4) covers x 30 to 40 and z 40 to 50. The random place
  // keeps one unit clear of each edge, hence 31 to 39 and 41 to 49.
  EXPECT_GE(x, 31.0f);
  EXPECT_LE(x, 39.0f);
  EXPECT_GE(z, 41.0f);
  EXPECT_LE(z, 49.0f);

  c.PlaceLitter(static_cast<CMapCell::LitterType>(5));  // the cell already has litter
  EXPECT_EQ(c.GetLitter(), 2u);
  EXPECT_EQ(c.mLitterScript, script);

  // Drawing a number moves the world's generator on, so the equal position below can't be owed to
  // its leftover state. The kind changes from 2 to 4 as well, which shows that the place does not
  // depend on the kind. Exact float comparison is right here because the same draws give the same
  // values.
  world().GetRand();
  c.RemoveLitter();
  EXPECT_EQ(c.GetLitter(), 0u);
  EXPECT_EQ(c.mLitterScript, 0);
  EXPECT_EQ(SCR_GetScript(script), nullptr);
  c.PlaceLitter(static_cast<CMapCell::LitterType>(4));  // the generator starts from the cell id again
  where(c.mLitterScript);
  EXPECT_EQ(x, firstX);
  EXPECT_EQ(z, firstZ);

  // Each kind runs its own hold of the litter sprite's pictures; a kind above 8 shows kind 6's.
  for (int kind = 1; kind <= 9; ++kind) {
    CMapCell& k = cell(10 + kind, 4);
    k.PlaceLitter(static_cast<CMapCell::LitterType>(kind));
    // Successive kinds start nine code units apart: kind 1 at 509, kind 2 at 518, kind 8 at 572.
    // Kind 9 falls back to 6 and so starts at 509 + 9 * 5 = 554.
    const int shown = kind <= 8 ? kind : 6;
    EXPECT_TRUE(ESP_RURunningThis(k.mLitterScript, ScriptCodeAddress(509 + 9 * (shown - 1)))) << kind;
    k.RemoveLitter();
  }

  // A claim lasts 99 turns.
  world().mGameTick = 1000;
  c.MarkForLitterCollection(7);
  world().mGameTick = 1099;
  EXPECT_TRUE(c.MarkedForLitterCollection());
  world().mGameTick = 1100;
  // Only the tick was changed, and no turn ran in between, so it is this query that drops the
  // expired claim and zeroes the collector. Asking is therefore not free of side effects.
  EXPECT_FALSE(c.MarkedForLitterCollection());
  EXPECT_EQ(c.mLitterCollector, 0);

  // Vomit brings its area effect and takes it away; a stink bomb also has an emitter.
  CMapCell& sick = cell(50, 50);
  sick.PlaceLitter(CMapCell::LITTER_VOMIT);
  EXPECT_EQ(map().GetRegionalEffectCell(sick.mId)->mpEffect[CRegionEffectCell::ILLNESS], 1);
  sick.RemoveLitter();
  EXPECT_TRUE(map().GetRegionalEffectCell(sick.mId)->IsEmpty());
  CMapCell& bomb = cell(60, 60);
  bomb.PlaceLitter(CMapCell::LITTER_STINKBOMB);
  EXPECT_EQ(PAR_GetEmitterStatus(bomb.mLitterEmitter), 1);
  EXPECT_EQ(map().GetRegionalEffectCell(bomb.mId)->mpEffect[CRegionEffectCell::HAPPINESS], -3);

  // The clean-up leaves claimed litter alone.
  c.MarkForLitterCollection(9);
  map().CleanUpPark();
  EXPECT_EQ(c.GetLitter(), 4u);
  EXPECT_EQ(bomb.GetLitter(), 0u);
  // The low 16 bits of an emitter handle are its index in the emitter table.
  EXPECT_EQ(gParState.emitters[bomb.mLitterEmitter & 0xFFFF].life, -2);  // killed
  EXPECT_TRUE(map().GetRegionalEffectCell(bomb.mId)->IsEmpty());

  // An online park gets none.
  gGameType = 1;
  cell(70, 70).PlaceLitter(static_cast<CMapCell::LitterType>(1));
  EXPECT_EQ(cell(70, 70).GetLitter(), 0u);
  SCR_CloseScriptSystem();
  PAR_CloseParticleSystem();
}

TEST(MapDirections, Arithmetic) {
  EXPECT_EQ(OPPOSITE(0), 0);
  // OPPOSITE is meant for a single direction. Of the set 0x14 (16 and 4) only 16 is turned, to 1;
  // the opposite of 4, which is 64, is missing from the result.
  EXPECT_EQ(OPPOSITE(0x14), 0x01);
  const uint8_t pairs[][2] = {{1, 16}, {2, 32}, {4, 64}, {8, 128}};
  for (const auto& p : pairs) {
    EXPECT_EQ(OPPOSITE(p[0]), p[1]);
    EXPECT_EQ(OPPOSITE(p[1]), p[0]);
  }
  // The second argument is a factor, not a count of steps: 2 turns by an eighth and 4 by a
  // quarter. Products past 128 wrap to the start, so 128 * 2 and 64 * 4 both come to 1.
  EXPECT_EQ(ADD_DIRECTION(128, 2), 1);
  EXPECT_EQ(ADD_DIRECTION(64, 4), 1);
  EXPECT_EQ(ADD_DIRECTION(1, 4), 4);
  EXPECT_EQ(ADD_DIRECTION(16, 4), 64);

  // A turn of 90 maps (dx, dy) to (dy, -dx), so (2, -1) becomes (-1, -2), and -270 does the same.
  // Angles are not reduced by full turns: 450 leaves the delta as it is, just as 45 does.
  const MapDelta d{2, -1, 0};
  const struct {
    int angle, dx, dy;
  } turns[] = {{0, 2, -1}, {90, -1, -2}, {-270, -1, -2}, {180, -2, 1}, {-180, -2, 1}, {270, 1, 2},
               {-90, 1, 2}, {450, 2, -1}, {45, 2, -1}, {360, 2, -1}};
  for (const auto& t : turns) {
    const MapDelta r = d.Rotate(t.angle);
    EXPECT_EQ(r.dx, t.dx) << t.angle;
    EXPECT_EQ(r.dy, t.dy) << t.angle;
  }
  const MapDelta m = gMapDeltaMinusXPlusY * 3;
  EXPECT_EQ(m.dx, -3);
  EXPECT_EQ(m.dy, 3);
}

TEST_F(MapCells, WallsBetweenCells) {
  // From (20, 20) eastward (code 1) into (21, 20) unless a row says otherwise.
  struct Row {
    const char* what;
    int32_t from, to;
    // Links of the target cell, not of the one being left. For a step east, DIR_MINUS_X here means
    // that the target links back to the walker's cell, which is what opens the way between a path
    // and a queue.
    uint8_t toLinks;
    bool trackPiece, bridge;
    // The code is a side number, not a direction bit: 0 is -y, 1 is +x, 2 is +y and 3 is -x, as in
    // kDx and kDy below.
    uint8_t x, y, code;
    bool blocked[3];  // nav modes 0, 1, 2
  };
  const Row rows[] = {
      {"path to grass", CELL_PATH, CELL_GRASS, 0, false, false, 20, 20, 1, {true, false, false}},
      {"path to path", CELL_PATH, CELL_PATH, 0, false, false, 20, 20, 1, {false, false, false}},
      {"path to queue not linked back", CELL_PATH, CELL_QUEUE, 0, false, false, 20, 20, 1, {true, true, true}},
      {"path to queue linked back", CELL_PATH, CELL_QUEUE, DIR_MINUS_X, false, false, 20, 20, 1, {false, false, false}},
      {"queue to path linked back", CELL_QUEUE, CELL_PATH, DIR_MINUS_X, false, false, 20, 20, 1, {false, false, false}},
      {"queue to path not linked", CELL_QUEUE, CELL_PATH, 0, false, false, 20, 20, 1, {true, true, true}},
      {"path to water", CELL_PATH, CELL_WATER, 0, false, false, 20, 20, 1, {true, true, true}},
      {"grass to ride", CELL_GRASS, CELL_RIDE, 0, false, false, 20, 20, 1, {true, true, true}},
      {"ride to ride", CELL_RIDE, CELL_RIDE, 0, false, false, 20, 20, 1, {false, false, false}},
      {"grass to walkable", CELL_GRASS, CELL_FREEFORM2, 0, false, false, 20, 20, 1, {false, false, false}},
      {"path to walkable", CELL_PATH, CELL_FREEFORM2, 0, false, false, 20, 20, 1, {false, false, true}},
      {"path onto a track piece", CELL_PATH, CELL_GRASS, 0, true, false, 20, 20, 1, {true, true, true}},
      {"grass onto a track piece", CELL_GRASS, CELL_GRASS, 0, true, false, 20, 20, 1, {true, true, true}},
      {"path onto a bridge", CELL_PATH, CELL_GRASS, 0, true, true, 20, 20, 1, {true, false, false}},
      {"grass to grass", CELL_GRASS, CELL_GRASS, 0, false, false, 20, 20, 1, {false, false, false}},
      {"off the west edge", CELL_GRASS, CELL_GRASS, 0, false, false, 0, 20, 3, {true, true, true}},
      {"off the north edge", CELL_GRASS, CELL_GRASS, 0, false, false, 20, 0, 0, {true, true, true}},
      {"off the east edge", CELL_GRASS, CELL_GRASS, 0, false, false, 127, 20, 1, {true, true, true}},
      {"off the south edge", CELL_GRASS, CELL_GRASS, 0, false, false, 20, 127, 2, {true, true, true}},
  };
  for (const Row& row : rows) {
    // Start each row from a fresh map, or types, links and track pieces of the row before would
    // decide this one.
    map().Init();
    static const int kDx[4] = {0, 1, 0, -1}, kDy[4] = {-1, 0, 1, 0};
    cell(row.x, row.y).mType = static_cast<CELL_MODES>(row.from);
    const int tx = row.x + kDx[row.code], ty = row.y + kDy[row.code];
    // The edge rows step to a cell that does not exist, such as x 128, so only the starting cell
    // is set up and MAP_wall_in_way must refuse by the coordinates alone.
    if (CMap::IsXYValid(tx, ty)) {
      cell(tx, ty).mType = static_cast<CELL_MODES>(row.to);
      cell(tx, ty).mNeighbours = row.toLinks;
      if (row.trackPiece) {
        track(tx, ty).mType = CELL_KART_TRACK;
        // Bit 1 of the track twin's flags makes the piece a bridge. The ground under it is then
        // judged as if there were no piece, which is why the bridge row expects the same answers
        // as plain path to grass.
        track(tx, ty).mFlags = row.bridge ? 1 : 0;
      }
    }
    for (uint32_t mode = 0; mode < 3; ++mode)
      EXPECT_EQ(MAP_wall_in_way(row.x, row.y, row.code, mode), row.blocked[mode]) << row.what << ", mode " << mode;
  }

  // A ride exit onto grass is free only the way the exit faces.
  map().Init();
  cell(30, 30).mType = CELL_RIDE_ENTRANCE;
  // The stored direction is the reverse of the open side: with +x here, the step west (code 3) is
  // free and the step east (code 1) is blocked.
  cell(30, 30).mDirection = DIR_PLUS_X;
  EXPECT_FALSE(MAP_wall_in_way(30, 30, 3, 0));
  EXPECT_TRUE(MAP_wall_in_way(30, 30, 1, 0));
}

// A converted world's tunnel top over (10, 10) to (12, 10), all open, its middle cell covered:
// walkable ground keeps to its side of the top's edge, and a walker below may always step into or
// out of the covered cell, from the top's area or from outside it.
TEST_F(MapCells, TunnelTopWalls) {
  map().Init();
  cell(10, 10).mType = cell(12, 10).mType = CELL_FREEFORM2;
  cell(11, 10).mType = cell(13, 10).mType = cell(11, 11).mType = CELL_GRASS;
  gModBkwWorlds = true;
  kvl::gBkwThemeIsMod = true;
  kvl::gBkwTunnelTopOpen = true;
  static const sHField kField{};
  kvl::gBkwTunnelTopField = &kField;
  kvl::gBkwTunnelTop = {};
  kvl::gBkwTunnelTop.holeX = 10, kvl::gBkwTunnelTop.holeZ = 10;
  kvl::gBkwTunnelTop.holeWidth = 3, kvl::gBkwTunnelTop.holeHeight = 1;
  // Mask bits count cells from holeX, so 0x7 opens x 10, 11 and 12, and 0x2 in the covered mask
  // picks x 11. Cells (13, 10) and (11, 11) lie outside the area and count as shut.
  kvl::gBkwTunnelTop.holeMask = 0x7;
  kvl::gBkwTunnelCovered = 0x2;
  constexpr uint32_t kBelow = kNavUnderTunnelTop;
  const struct {
    uint8_t x, y, code;
    // Holds a nav mode from 0 to 2, with kNavUnderTunnelTop or-ed in for a walker below the top.
    uint32_t mode;
    bool blocked;
    const char* what;
  } rows[] = {
      {12, 10, 1, 0, true, "open walkable ground onto shut grass"},
      {13, 10, 3, 0, true, "shut grass onto open walkable ground"},
      {10, 10, 1, 0, true, "walkable ground onto covered grass, both open"},
      {10, 10, 1, 2, false, "the same in first-person rules"},
      {10, 10, 1, kBelow, false, "below the top into the covered cell"},
      {11, 10, 1, kBelow, false, "below the top out of the covered cell"},
      {11, 10, 2, kBelow | 1, false, "below the top, out of the covered cell over the top's edge"},
      {11, 11, 0, kBelow, false, "from outside the top's area into the covered cell: the walker goes below"},
      {12, 10, 1, kBelow, true, "below the top, over its edge between cells not covered"},
  };
  for (const auto& row : rows) EXPECT_EQ(MAP_wall_in_way(row.x, row.y, row.code, row.mode), row.blocked) << row.what;
  // With the theme switch off, the first row's step is free although the top is still set up: the
  // tunnel walls apply only while the theme is a converted one.
  kvl::gBkwThemeIsMod = false;
  EXPECT_FALSE(MAP_wall_in_way(12, 10, 1, 0));
  // These are globals that outlive the fixture, so they are put back to keep the top's walls out
  // of later tests.
  gModBkwWorlds = false;
  kvl::gBkwTunnelTopOpen = false;
  kvl::gBkwTunnelTopField = nullptr;
  kvl::gBkwTunnelTop = {};
}

// The distance counts steps, not cells: 10 along x and 5 along y make 15, and a cell to itself is
// 0. Water at (15, 10) cuts the only path, and the search does not go round over the ground beside
// it, so the answer is -1, distinct from a distance of 0.
TEST_F(MapCells, WalkingDistance) {
  for (int x = 10; x <= 20; ++x) cell(x, 10).mType = CELL_PATH;
  for (int y = 10; y <= 15; ++y) cell(20, y).mType = CELL_PATH;
  EXPECT_EQ(MAP_count_walking_distance(CMap::IdOf(10, 10), CMap::IdOf(20, 15), 0), 15);
  EXPECT_EQ(MAP_count_walking_distance(CMap::IdOf(12, 10), CMap::IdOf(12, 10), 0), 0);
  EXPECT_EQ(MAP_count_walking_distance(CMap::IdOf(10, 10), CMap::IdOf(16, 10), 0), 6);  // straight, one waypoint
  cell(15, 10).mType = CELL_WATER;
  EXPECT_EQ(MAP_count_walking_distance(CMap::IdOf(10, 10), CMap::IdOf(20, 15), 0), -1);
}

}  // namespace
