// The park fence on the map: the start fence of a level, the fence enlarged by a purchase, the walk
// that locks it and fills the land inside, land a purchase leaves unbought, patrol areas and the
// fence written back as a balance file.
#include "game/world/park_fence.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/new_file.h"
#include "game/interface/UIInterface.h"
#include "game/save/action_recorder.h"
#include "game/shell/game_object.h"
#include "game/shell/shell_balance.h"
#include "game/world/cell_tools.h"
#include "game/world/cell_tools_internal.h"
#include "game/world/height_field.h"
#include "game/world/map.h"
#include "game/world/track_walk_steps.h"
#include "game/world/track_walks.h"
#include "host/content_overlays.h"
#include "host/game_paths.h"

using namespace track_walk;

int32_t gLLCCReviseAnswer = 1;

namespace park_fence {

// A fence piece covers two by two cells, so the question goes to the origin and any of the four
// counts as fence.
bool IsFenceBlock(const CTrackCell* c) {
  if (!c) return false;
  const CTrackCell* o = c->Origin();
  return o && o->IsHoarding();
}

bool ConvertedWorld() { return gModBkwWorlds && kvl::gBkwThemeIsMod; }

}  // namespace park_fence

using namespace park_fence;

namespace {

CMapCell* Ground(int x, int y) {
  CMap* map = MAP_World();
  return map ? map->GetMapCell(x, y) : nullptr;
}

void JoinPark(int x, int y) {
  if (CMapCell* c = Ground(x, y); c && c->IsFlag(MAPFLAG_OUTSIDE)) {
    c->UnSetFlag(MAPFLAG_OUTSIDE);
    c->SetHFieldTile();
  }
}

// From the start point in direction 4, turning at corners, to the end point or the first gap.
template <typename Visit>
void WalkFence(Visit visit) {
  int x = gHoardingRight, y = gHoardingBottom;
  uint8_t d = DIR_PLUS_X;
  // The limit ends the walk on a fence that closes into a ring.
  for (int steps = 0; steps < kTrackWalkLimit; ++steps) {
    CTrackCell* c = At(x, y);
    if (!c) return;
    visit(c, x, y, d);
    // The first piece may also have one link, so the end test waits for one step; the last piece
    // has been visited by then.
    if (steps > 0 && c->NumberOfHVNeighbours() == 1) return;
    // Turning after the visit means that at a corner the visitor gets the direction of arrival.
    if (c->IsCorner()) d = Turn(d, c->GetNeighbours());
    const CTrackCell* ahead = Ahead(x, y, d);
    if (!ahead || !ahead->IsHoarding()) return;
    Step(d, &x, &y);
  }
}

// The converted world's land beside its gates joins the park.
void ConvertedEntranceLand() {
  if (!ConvertedWorld() || gHoardingLeft < 0 || gHoardingBottom < 0) return;
  auto join = [](int x, int y) {
    if (CMapCell* c = Ground(x, y)) c->UnSetFlag(MAPFLAG_OUTSIDE);
  };
  // With left 43, right 51 and bottom 17 this covers x 41 to 54 on rows 17 and 18; the second loop
  // adds x 41 to 43 and 52 to 54 on rows 13 to 16.
  for (int y = gHoardingBottom; y <= gHoardingBottom + 1; ++y)
    for (int x = gHoardingLeft - 2; x <= gHoardingRight + 3; ++x) join(x, y);
  for (int y = gHoardingBottom - 4; y <= gHoardingBottom - 1; ++y) {
    for (int x = gHoardingLeft - 2; x <= gHoardingLeft; ++x) join(x, y);
    for (int x = gHoardingRight + 1; x <= gHoardingRight + 3; ++x) join(x, y);
  }
}

// Mode 25 made current without recording.
void FenceModeQuietly() {
  if (LLCC_SystemGetMode() != EDIT_FENCE) LLCC_CancelBuildAdvice();
  LLCC_SystemSetModeNR(EDIT_FENCE, false);
  LLCC_SystemSetAnchor(-1, -1);
}

}  // namespace

void LLCC_DrawHoardingsFromBalanceFile(CHoardingsBalance* table) {
  if (!table || !table->Initialised()) return;
  // Clicks are offsets from the fence's start point: 4, 0 with a start at 51, 17 is a click at 55,
  // 17. Reading ends at a row without X or Y, past the row count, at an X of 512 or after 64 rows.
  for (int32_t row = 0; row < 64; ++row) {
    int ex = -1, ey = -1;
    if (!table->LocateBalanceTableRow("HoardingClicks", "X", &ex, 1, row) ||
        !table->LocateBalanceTableRow("HoardingClicks", "Y", &ey, 1, row))
      return;
    const BalanceValueRef& rx = table->Refs()[ex];
    const BalanceValueRef& ry = table->Refs()[ey];
    if (rx.rowCount && row >= rx.rowCount->i) return;
    const int32_t x = rx.value[row * rx.stride].i, y = ry.value[row * ry.stride].i;
    if (x == 512) return;
    LLCM_LeftMouseButtonUp(gHoardingRight + x, gHoardingBottom + y, 0, false);
  }
}

void LLCC_DrawInitialHoarding() {
  CMap* map = MAP_World();
  if (!map) return;
  const uint16_t a = map->GetParkEntrancePos(0), b = map->GetParkEntrancePos(1);
  if (a == 0 || b == 0) return;  // a level without gates has no fence
  gLLCC4818 = 1;
  // Gates at x 47 and 48 give left 43 and right 51. The clicks below are measured from right and
  // bottom, so these come first.
  gHoardingLeft = CMap::XOf(a) - 4;
  gHoardingTop = CMap::YOf(a);
  gHoardingRight = CMap::XOf(b) + 3;
  gHoardingBottom = CMap::YOf(b);
  gLLCCTrackStartDir = DIR_PLUS_X;
  LLCC_SystemSetMode(EDIT_FENCE, true);
  LLCM_SetCurrentObject(true);
  LLCC_DrawHoardingsFromBalanceFile(&gHoardingsBalance434C);
  LLCC_LockHoarding(true);
  LLCC_FillInsideOfPark();
  LLCC_LockHoarding(false);
  LLCC_BuildHoardingDB(gHoardingRight, gHoardingBottom, gHoardingLeft, gHoardingTop, DIR_PLUS_X, true);
  LLCC_SystemSetMode(0, true);
  for (int x = gHoardingLeft + 2; x <= gHoardingRight - 1; ++x) {
    JoinPark(x, gHoardingBottom);
    JoinPark(x, gHoardingBottom + 1);
  }
  ConvertedEntranceLand();
  gLLCC4818 = 0;
  RecalculateParkDarkening();
}

// Any two opposite corners give the bought rectangle. Its outline goes through the ordinary click
// handler, with the first corner repeated to close it, before the fence list is rebuilt and the
// land inside is filled.
void LLCC_ReviseHoarding(int ax, int ay, int bx, int by) {
  const int minx = std::min(ax, bx), miny = std::min(ay, by), maxx = std::max(ax, bx), maxy = std::max(ay, by);
  // The land must be noted before the fill clears its flags, because afterwards nothing tells
  // which cells were unowned.
  if (gModLandUnbought) kvl::land::UnboughtBefore(minx, miny, maxx, maxy);
  gLLCC4818 = 1;
  FenceModeQuietly();
  const int corners[5][2] = {{minx, miny}, {maxx, miny}, {maxx, maxy}, {minx, maxy}, {minx, miny}};
  for (const auto& p : corners) LLCM_LeftMouseButtonUp(p[0], p[1], 0, false);
  LLCC_SystemSetMode(0, false);
  gUIInterface.SetGameWindowCursor(1);
  gLLCCReviseAnswer = LLCC_BuildHoardingDB(gHoardingRight, gHoardingBottom, gHoardingLeft, gHoardingTop, DIR_PLUS_X, true);
  LLCC_LockHoarding(true);
  LLCC_FillInsideOfPark();
  LLCC_LockHoarding(false);
  // Comes after the fill because it takes back land the fill has just joined; it also disarms the
  // record for the next purchase.
  if (kvl::land::UnboughtArmed()) kvl::land::UnboughtAfter();
  ConvertedEntranceLand();
  RecalculateParkDarkening();
  gLLCC4818 = 0;
}

void LLCC_LockHoarding(bool lock) {
  WalkFence([&](CTrackCell* c, int, int, uint8_t) {
    if (lock) c->SetFlag(static_cast<uint16_t>(c->GetFlag() | TRACKFLAG_LOCKED));
    else c->UnSetFlag(TRACKFLAG_LOCKED);
  });
}

// Works in two passes. From each piece of the walked fence a strip runs inwards until it meets a
// locked piece, joining the land it crosses; then a sweep deletes fence pieces that are not
// locked. The current fence must be locked beforehand, or the strips would run through it and the
// sweep would delete it.
void LLCC_FillInsideOfPark() {
  const bool keepEdges = gModLandRoughEdges || gModLandUnbought || ConvertedWorld();
  gLLCCTrackStartDir = DIR_PLUS_X;
  WalkFence([&](CTrackCell*, int x, int y, uint8_t d) {
    // The inside lies on the same side of the walk all the way round: heading to +x it is towards
    // +y, heading to -y towards +x. Steps are two cells because a piece is two cells wide.
    int sx = 0, sy = 0;
    switch (d) {
      case DIR_MINUS_Y: sx = 2; break;
      case DIR_PLUS_X: sy = 2; break;
      case DIR_PLUS_Y: sx = -2; break;
      case DIR_MINUS_X: sy = -2; break;
      default: return;
    }
    if (keepEdges) {
      // With one of these options on, no strip starts along the last two rows or columns; at a
      // height of 128 that is y 126 and above.
      if ((d == DIR_MINUS_Y || d == DIR_PLUS_Y) && y >= gLLCCHeight - 2) return;
      if ((d == DIR_PLUS_X || d == DIR_MINUS_X) && x >= gLLCCWidth - 2) return;
    }
    for (int bx = x + sx, by = y + sy, n = 0; CMap::IsXYValid(bx, by) && n < 128; bx += sx, by += sy, ++n) {
      const CTrackCell* block = At(bx, by);
      if (block->IsFlag(TRACKFLAG_LOCKED)) break;
      const int cells[4][2] = {{bx, by}, {bx, by + 1}, {bx + 1, by + 1}, {bx + 1, by}};
      bool outside = false;
      for (const auto& p : cells)
        if (const CMapCell* m = Ground(p[0], p[1])) outside |= m->IsFlag(MAPFLAG_OUTSIDE);
      if (outside)
        for (const auto& p : cells) JoinPark(p[0], p[1]);
    }
  });
  // Must come before the sweep, which asks UnboughtKeepsFence; when nothing is armed it just
  // clears the old marks.
  kvl::land::UnboughtPrepare();
  CMap* map = MAP_World();
  if (!map) return;
  for (int y = 0; y <= gLLCCHeight - 2 && y < 127; ++y)
    for (int x = 0; x <= gLLCCWidth - 2 && x < 127; ++x) {
      CTrackCell* t = map->GetTrackCell(x, y);
      if (!t->IsHoarding() || t->IsFlag(TRACKFLAG_LOCKED) || kvl::land::UnboughtKeepsFence(t)) continue;
      if (map->GetMapCell(x, y)->IsCoasterPylon()) t->QuickDelete();
      else t->Delete(0, 0, false);
      t->SetOverlapCounter(0);
      // Cells that still name the deleted piece as their parent become grass, so none points at a
      // fence that is gone.
      for (CTrackCell* part : {At(x + 1, y), At(x, y + 1), At(x + 1, y + 1)})
        if (part && part->IsTrackX() && part->mParentID == t->GetId()) {
          part->ModifyType(CELL_GRASS);
          part->ModifyParentID(0);
        }
      const int cells[4][2] = {{x, y}, {x, y + 1}, {x + 1, y + 1}, {x + 1, y}};
      for (const auto& p : cells) JoinPark(p[0], p[1]);
    }
}

// ---- Unbought land ----

namespace kvl::land {

namespace {
// Describes one purchase: the bounds include both ends, unowned marks land outside the park
// beforehand, and kept marks fence pieces the sweep must leave.
struct State {
  bool armed = false;
  int loX = 0, loY = 0, hiX = 0, hiY = 0;
  uint8_t unowned[128 * 128] = {};
  uint8_t kept[128 * 128] = {};
};
State gLand;

bool InArea(int x, int y) { return x >= 0 && y >= 0 && x < gLLCCWidth && y < gLLCCHeight && x < 128 && y < 128; }
bool OutsideBought(int x, int y) { return x < gLand.loX || x > gLand.hiX || y < gLand.loY || y > gLand.hiY; }
bool WasUnownedOutside(int x, int y) { return InArea(x, y) && gLand.unowned[x + 128 * y] && OutsideBought(x, y); }
}  // namespace

bool UnboughtArmed() { return gLand.armed; }

void UnboughtBefore(int minx, int miny, int maxx, int maxy) {
  gLand.armed = true;
  // The outer half of the new fence is left out: corners at 10 and 20 give bought cells 11 to 20.
  gLand.loX = minx + 1;
  gLand.loY = miny + 1;
  gLand.hiX = maxx;
  gLand.hiY = maxy;
  std::memset(gLand.unowned, 0, sizeof gLand.unowned);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x)
      if (InArea(x, y)) gLand.unowned[x + 128 * y] = Ground(x, y)->IsFlag(MAPFLAG_OUTSIDE) ? 1 : 0;
}

void UnboughtPrepare() {
  std::memset(gLand.kept, 0, sizeof gLand.kept);
  if (!gLand.armed) return;
  CMap* map = MAP_World();
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      if (!InArea(x, y) || map->GetTrackCell(x, y)->mType != CELL_HOARDING) continue;
      // A piece stays if any of its four cells is land that was unowned and not bought, so that
      // land keeps its border.
      if (WasUnownedOutside(x, y) || WasUnownedOutside(x + 1, y) || WasUnownedOutside(x, y + 1) ||
          WasUnownedOutside(x + 1, y + 1))
        gLand.kept[x + 128 * y] = 1;
    }
  const uint8_t held = gLLCC4818;
  // A corner may touch no such land and still join two pieces that stay, so it is kept when both
  // linked neighbours are. One kept corner can complete the next, hence the repeat; marks are only
  // added, so it ends.
  for (bool changed = true; changed;) {
    changed = false;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        const CTrackCell* t = map->GetTrackCell(x, y);
        if (gLand.kept[x + 128 * y] || t->mType != CELL_HOARDING || !t->IsCorner()) continue;
        int marked = 0;
        for (uint8_t d : {DIR_MINUS_Y, DIR_PLUS_X, DIR_PLUS_Y, DIR_MINUS_X}) {
          if (!(t->GetNeighbours() & d)) continue;
          const CTrackCell* n = Ahead(x, y, d);
          if (n && gLand.kept[n->X() + 128 * n->Y()]) ++marked;
        }
        if (marked == 2) {
          gLand.kept[x + 128 * y] = 1;
          changed = true;
        }
      }
  }
  gLLCC4818 = held;
}

bool UnboughtKeepsFence(const CTrackCell* cell) {
  return gLand.armed && cell && gLand.kept[cell->X() + 128 * cell->Y()];
}

void UnboughtAfter() {
  CMap* map = MAP_World();
  // The fill does not look at the unowned marks, so land that was not bought is put outside again
  // here.
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x)
      if (WasUnownedOutside(x, y) && !Ground(x, y)->IsFlag(MAPFLAG_OUTSIDE)) {
        CMapCell* c = Ground(x, y);
        c->SetFlag(static_cast<uint16_t>(c->GetFlag() | MAPFLAG_OUTSIDE));
        c->SetHFieldTile();
      }
  gLand.armed = false;
  const uint8_t held = gLLCC4818;
  gLLCC4818 = 1;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      CTrackCell* t = map->GetTrackCell(x, y);
      if (t->mType != CELL_HOARDING) continue;
      // The start and end pieces are passed over, so a link there that no piece answers is left
      // alone.
      if ((x == gHoardingRight && y == gHoardingBottom) || (x == gHoardingLeft && y == gHoardingTop)) continue;
      bool lost = false;
      for (uint8_t d : {DIR_MINUS_Y, DIR_PLUS_X, DIR_PLUS_Y, DIR_MINUS_X}) {
        if (!(t->GetNeighbours() & d)) continue;
        const CTrackCell* n = Ahead(x, y, d);
        // A link stands only if the neighbour is fence and links back. Others are removed, and the
        // tile is set once after all four directions.
        if (n && n->IsHoarding() && (n->GetNeighbours() & OPPOSITE(d))) continue;
        t->RemoveNeighbour(d);
        lost = true;
      }
      if (lost) t->SetHFieldTile();
    }
  gLLCC4818 = held;
}

}  // namespace kvl::land

// ---- Patrol areas ----

bool LLCC_IsPatrolAreaLegal(int minx, int miny, int maxx, int maxy) {
  CMap* map = MAP_World();
  if (!map) return false;
  // Only the map's cells can answer; a replayed rectangle may reach far beyond them.
  minx = std::max(minx, 0), miny = std::max(miny, 0);
  maxx = std::min(maxx, kMapEdge - 1), maxy = std::min(maxy, kMapEdge - 1);
  // One park cell without fence makes the area legal. A rectangle wholly off the map is left with
  // a minimum above its maximum after the clamping, so the answer is false.
  for (int y = miny; y <= maxy; ++y)
    for (int x = minx; x <= maxx; ++x) {
      const CMapCell* c = map->GetMapCell(x, y);
      if (c && !c->IsFlag(MAPFLAG_OUTSIDE) && !IsFenceBlock(map->GetTrackCell(x, y))) return true;
    }
  return false;
}

bool LLCC_IsClearLandLegal(int, int, int, int) { return true; }

// ---- The fence file ----

std::string LLCC_HoardingsBalanceText() {
  const uint8_t held = gLLCC4818;
  gLLCC4818 = 1;
  LLCC_SystemConstructHoardingClickStack();
  gLLCC4818 = held;
  LLCC_SystemMakeClickStackCopy();
  std::string text;
  char line[96];
  int n = 0;
  for (; gLLCCClickStackCopyRead < gLLCCClickStackCopyCount; ++n) {
    const ClickPoint p = gLLCCClickStackCopy[gLLCCClickStackCopyRead++];
    std::snprintf(line, sizeof line, "HoardingClicks[%d].X\t%d\nHoardingClicks[%d].Y\t%d\n\n", n, p.x - gHoardingRight,
                  n, p.y - gHoardingBottom);
    text += line;
  }
  // The end marker takes the row after the last click: three clicks fill rows 0 to 2 and row 3
  // holds 512.
  std::snprintf(line, sizeof line, "HoardingClicks[%d].X\t512\nHoardingClicks[%d].Y\t512\n", n, n);
  return text + line;
}

namespace {

// A cut-short write must not leave a file the next level load fails to parse: the text goes to a
// temporary name made new (a link there is removed, never written through) and replaces the old file
// only when complete.
bool WriteFenceFile(const char* name) {
  const std::string gamePath = std::string(get_theme_path()) + ":" + name;
  const std::string host = kvl::HostPathForWriting(gamePath);
  if (host.empty()) return false;
  const std::string temporary = host + ".tmp";
  std::FILE* file = kvl::OpenNewStream(temporary);
  if (!file) return false;
  const std::string text = LLCC_HoardingsBalanceText();
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Buffered text may be written out only at the close, so a failed close counts as a failed
  // write.
  const bool closed = std::fclose(file) == 0;
  std::error_code error;
  if (written && closed) std::filesystem::rename(temporary, host, error);
  if (!written || !closed || error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

}  // namespace

bool LLCC_WriteHoardingsToBalanceFile() { return WriteFenceFile("hoardings.sam"); }
bool LLCC_WriteCompleteHoardingsToBalanceFile() { return WriteFenceFile("endhoardings.sam"); }
