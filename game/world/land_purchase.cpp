// Whether a dragged rectangle may enlarge the park and what it costs: its edges must meet the fence
// properly, it may not cross rock walls or enclose land it does not buy, and the land outside the
// park inside it is charged unless the purchase is a replay.
#include <algorithm>
#include <cstring>

#include "game/economy/bank_account.h"
#include "game/save/action_recorder.h"
#include "game/shell/shell_balance.h"
#include "game/world/cell_mesh_sets.h"
#include "game/world/cell_tools.h"
#include "game/world/map.h"
#include "game/world/map_directions.h"
#include "game/world/park_fence.h"
#include "host/content_overlays.h"

// Images are indexed as kSide * column + row, with x giving the column, and one image cell stands
// for two by two map cells.
uint8_t gLLCCHoardingImages[2][kHoardingImageSide * kHoardingImageSide];

namespace {

constexpr int kSide = kHoardingImageSide;
uint8_t* Working() { return gLLCCHoardingImages[HOARDING_IMAGE_WORKING]; }
uint8_t* Current() { return gLLCCHoardingImages[HOARDING_IMAGE_CURRENT]; }

uint8_t gLandWall[128 * 128];

// Gives 0 when the balance is not loaded or lacks the row, which makes land free.
int32_t LandPrice() {
  int entry = -1;
  if (!gMainBalance.Initialised() || !gMainBalance.LocateBalanceTableRow("Costs", "MapCell", &entry, 0, 0)) return 0;
  return gMainBalance.Refs()[entry].value->i;
}

// Capped at 128 because gLandWall and the queue in BuildWallMap have 128 cells a side.
int Width() { return std::min(gLLCCWidth, 128); }
int Height() { return std::min(gLLCCHeight, 128); }

// Floods inward from the freeform cells on the map's border, so freeform cells with no freeform
// path to the border stay 0. A cell is marked before it is queued and so enters the queue once at
// the most, which keeps the queue within its 128 * 128 entries.
void BuildWallMap(CMap* map) {
  std::memset(gLandWall, 0, sizeof gLandWall);
  static int queue[128 * 128];
  int head = 0, tail = 0;
  const int w = Width(), h = Height();
  auto mark = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h || gLandWall[x + 128 * y] || !map->GetMapCell(x, y)->IsFreeform()) return;
    gLandWall[x + 128 * y] = 1;
    queue[tail++] = x + 128 * y;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) mark(x, y);
  while (head < tail) {
    const int c = queue[head++], x = c % 128, y = c / 128;
    mark(x + 1, y);
    mark(x - 1, y);
    mark(x, y + 1);
    mark(x, y - 1);
  }
}

// What one side of the rectangle meets. In the side array 0 is the maxx side, 1 maxy, 2 minx and 3
// miny.
struct Tally {
  int wallRun = 0, contacts = 0, crossings = 0, others = 0;
};

}  // namespace

void LLCC_CreateCurrentHoardingImage() {
  std::memset(Current(), ' ', kSide * kSide);
  CMap* map = MAP_World();
  if (!map) return;
  for (int y = 0; y < Height(); ++y)
    for (int x = 0; x < Width(); ++x) {
      // Map cells (10,6), (11,6), (10,7) and (11,7) all write image cell (5,3); the last one
      // visited, (11,7), decides it.
      uint8_t& cell = Current()[kSide * (x >> 1) + (y >> 1)];
      cell = ' ';
      if (park_fence::IsFenceBlock(map->GetTrackCell(x, y))) cell = '@';
      else if (!map->GetMapCell(x, y)->IsFlag(MAPFLAG_OUTSIDE)) cell = '#';
    }
}

void LLCC_CopyCurrentToNewImage() {
  std::memset(Working(), ' ', kSide * kSide);
  for (int i = 0; i <= 65; ++i)
    for (int j = 0; j <= 65; ++j) Working()[kSide * (i + 1) + (j + 1)] = Current()[kSide * i + j];
  for (int i = 0; i < kSide; ++i) {
    Working()[kSide * i + 0] = Working()[kSide * i + 65] = ' ';
    Working()[kSide * 0 + i] = Working()[kSide * 65 + i] = ' ';
  }
}

void LLCC_AddNewAreaToImage(int minx, int miny, int maxx, int maxy) {
  // The extra 1 matches the shifted image when the edges are odd: minx 11 and maxx 15 give x 12,
  // 14, 16 and columns 6, 7, 8, which hold map cells 10 to 15.
  for (int x = minx + 1; x <= maxx + 1; x += 2)
    for (int y = miny + 1; y <= maxy + 1; y += 2) {
      const int i = x >> 1, j = y >> 1;
      if (i >= 0 && j >= 0 && i < kSide && j < kSide) Working()[kSide * i + j] = '#';
    }
}

// `to` must be neither `from` nor '@', or filled cells would count as fillable again and the loop
// would not end.
void LLCC_FloodFill(int column, int row, uint8_t from, uint8_t to) {
  // Spaces and fence both give way to the fill; an explicit stack keeps deep fills off the call stack.
  static int stack[kSide * kSide * 4];
  int top = 0;
  auto fillable = [&](int i, int j) {
    if (i < 0 || j < 0 || i > 65 || j > 65) return false;
    const uint8_t c = Working()[kSide * i + j];
    return c == from || c == '@';
  };
  if (!fillable(column, row)) return;
  stack[top++] = kSide * column + row;
  Working()[kSide * column + row] = to;
  while (top > 0) {
    const int c = stack[--top], i = c / kSide, j = c % kSide;
    const int next[4][2] = {{i + 1, j}, {i - 1, j}, {i, j + 1}, {i, j - 1}};
    for (const auto& n : next)
      if (fillable(n[0], n[1])) {
        Working()[kSide * n[0] + n[1]] = to;
        stack[top++] = kSide * n[0] + n[1];
      }
  }
}

// Expects the outside to be filled already: a space or fence mark left in columns and rows 1 to 64
// is then a pocket the fill could not reach.
bool LLCC_SoIsItLegal() {
  for (int i = 1; i <= 64; ++i)
    for (int j = 1; j <= 64; ++j) {
      const uint8_t c = Working()[kSide * i + j];
      if (c == ' ' || c == '@') return false;
    }
  return true;
}

namespace {

// With unbought land allowed, a hole is fine unless it cuts the entrance off.
bool EntranceReached() {
  if (gHoardingBottom < 2) return true;
  // The row just before the entrance's bottom edge, in shifted image terms: bottom 21 gives (19 >>
  // 1) + 1 = 10.
  const int row = ((gHoardingBottom - 2) >> 1) + 1;
  for (int x = gHoardingLeft + 1; x <= gHoardingRight - 1; ++x) {
    if (!CMap::IsXYValid(x, gHoardingBottom - 1)) continue;
    // Pairs up map cells counted from the right edge: with right 31, x 29 and x 30 both give
    // column 15.
    const bool parity = ((x - gHoardingRight) & 1) == 0;
    const int column = (parity ? (x >> 1) : ((x - 1) >> 1)) + 1;
    if (column < 1 || column > 64) continue;
    const uint8_t c = Working()[kSide * column + row];
    if (c == ' ' || c == '@') return false;
  }
  return true;
}

}  // namespace

// Works through the refusals from cheap to costly, then adds up the price if `charge` is set. It
// reads the current image, so LLCC_CreateCurrentHoardingImage must have run since the park last
// changed. Which corner comes first matters, as the fence corrections look at (ax, ay) and (bx,
// by) separately.
bool LLCC_IsHoardingEditLegal(int ax, int ay, int bx, int by, bool charge) {
  LLCC_SystemSetSessionCost(0);
  CMap* map = MAP_World();
  if (!map) return false;
  const int minx = std::min(ax, bx), miny = std::min(ay, by), maxx = std::max(ax, bx), maxy = std::max(ay, by);
  if (!CMap::IsXYValid(minx, miny) || !CMap::IsXYValid(maxx, maxy)) return false;
  // With 2, a span from 11 to 13 is refused and 11 to 14 is accepted.
  const int least = gModLandThinStrips ? 1 : 2;
  if (maxx - minx <= least || maxy - miny <= least) return false;
  const bool converted = park_fence::ConvertedWorld();
  if (gModLandRoughEdges) BuildWallMap(map);
  if (gModLandThinStrips) {
    auto inEntrance = [](int x) { return x >= gHoardingLeft && x <= gHoardingRight; };
    bool touches = inEntrance(maxx);
    for (int x = minx; x <= maxx && !touches; x += 2) touches = inEntrance(x);
    if (touches && miny < gHoardingBottom) return false;
  }
  // Bounds are compared inclusively, so merely touching the entrance rectangle is refused too. A
  // negative bound skips the test.
  if ((gModLandRoughEdges || gModLandUnbought || converted) && gHoardingRight >= 0 && gHoardingBottom >= 0 &&
      gHoardingLeft >= 0 && gHoardingTop >= 0) {
    const int bx0 = std::min(gHoardingLeft, gHoardingRight), bx1 = std::max(gHoardingLeft, gHoardingRight);
    const int by0 = std::min(gHoardingTop, gHoardingBottom), by1 = std::max(gHoardingTop, gHoardingBottom);
    if (minx <= bx1 && maxx >= bx0 && miny <= by1 && maxy >= by0) return false;
  }

  Tally side[4];
  int corners = 0;
  bool crossesWall = false;
  // Every way out of the scan below must put this value back, the early returns included.
  const uint8_t held = gLLCC4818;
  gLLCC4818 = 1;  // the fence's own links
  auto tally = [&](int s, int x, int y, uint8_t pattern, bool corner) {
    const CMapCell* ground = map->GetMapCell(x, y);
    const bool wall = !converted && ground->IsFreeform() && !ground->IsWater() &&
                      (!gModLandRoughEdges || gLandWall[x + 128 * y]);
    if (wall) {
      // Two wall cells in a row on one side refuse the purchase; a single one is forgiven, since
      // the next open cell resets the run. Neighbouring samples are two cells apart.
      if (side[s].wallRun == 1) {
        crossesWall = true;
        side[s].wallRun = 0;
      } else {
        side[s].wallRun = 1;
      }
    } else {
      side[s].wallRun = 0;
    }
    const CTrackCell* t = map->GetTrackCell(x, y);
    if (!t->IsHoarding()) return;
    ++side[s].contacts;
    if (corner) ++corners;
    // A crossing is a straight fence piece at right angles to the side, linked both ways and no
    // other. Pieces running along the side and bends go to `others`.
    if (t->IsStraight() && (t->GetNeighbours() & DIR_HV) == pattern) ++side[s].crossings;
    else ++side[s].others;
  };
  for (int x = minx; x <= maxx; x += 2) {
    if ((x == gHoardingRight && (miny == gHoardingBottom || maxy == gHoardingBottom)) ||
        (x == gHoardingLeft && (miny == gHoardingTop || maxy == gHoardingTop))) {
      gLLCC4818 = held;
      return false;
    }
    // The last step counts as a corner even if it stops short of maxx: from 11 to 14 the steps are
    // 11 and 13, and 13 is the corner.
    const bool corner = x == minx || x + 2 > maxx;
    tally(3, x, miny, DIR_MINUS_Y | DIR_PLUS_Y, corner);
    tally(1, x, maxy, DIR_MINUS_Y | DIR_PLUS_Y, corner);
  }
  for (int y = miny; y <= maxy; y += 2) {
    if (((minx == gHoardingRight || maxx == gHoardingRight) && y == gHoardingBottom) ||
        ((minx == gHoardingLeft || maxx == gHoardingLeft) && y == gHoardingTop)) {
      gLLCC4818 = held;
      return false;
    }
    const bool corner = y == miny || y + 2 > maxy;
    tally(2, minx, y, DIR_PLUS_X | DIR_MINUS_X, corner);
    tally(0, maxx, y, DIR_PLUS_X | DIR_MINUS_X, corner);
  }
  const bool f1 = map->GetTrackCell(ax, ay)->IsHoarding();
  const bool f2 = map->GetTrackCell(bx, by)->IsHoarding();
  gLLCC4818 = held;

  // Two or more `others` mean the side runs along the fence, so crossings are corrected by whether
  // the drag's first corner lies on it. Only the lone-corner test below reads the result, and it
  // compares with 0, so a count taken to -1 still differs from none.
  if (side[3].others > 1) {
    if (f1) {
      --side[1].crossings;
      if (side[2].others >= 2) --side[0].crossings;
    } else {
      ++side[3].crossings;
      if (side[2].others >= 2) ++side[2].crossings;
    }
  } else if (side[2].others >= 2) {
    if (f1) --side[0].crossings;
    else ++side[2].crossings;
  }
  if (side[1].others > 1) {
    if (f2) {
      --side[3].crossings;
      if (side[0].others >= 2) --side[2].crossings;
    } else {
      ++side[1].crossings;
      if (side[0].others >= 2) ++side[0].crossings;
    }
  } else if (side[0].others >= 2) {
    if (f2) --side[2].crossings;
    else ++side[0].crossings;
  }
  // A corner cell is visited by a horizontal and a vertical side, so one fenced corner typically
  // makes `corners` 2.
  if (corners == 2 && side[0].crossings == 0 && side[1].crossings == 0 && side[2].crossings == 0 &&
      side[3].crossings == 0)
    return false;
  if (crossesWall) return false;

  int in = 0, out = 0;
  for (int y = miny; y <= maxy; ++y)
    for (int x = minx; x <= maxx; ++x) {
      const bool fence = park_fence::IsFenceBlock(map->GetTrackCell(x, y));
      if (fence || !map->GetMapCell(x, y)->IsFlag(MAPFLAG_OUTSIDE)) ++in;
      else ++out;
    }
  bool touchesTwice = false;
  for (const Tally& t : side) touchesTwice |= t.contacts > 1;
  // A rectangle wholly inside or wholly outside passes only if one side meets the fence at two or
  // more steps.
  if ((in == 0 || out == 0) && !touchesTwice) return false;

  LLCC_CopyCurrentToNewImage();
  LLCC_AddNewAreaToImage(minx, miny, maxx, maxy);
  // Starts on the blank rim, after the new area is drawn, so that the bought land blocks the fill.
  LLCC_FloodFill(65, 0, ' ', '#');
  if (!LLCC_SoIsItLegal()) {
    if (!gModLandUnbought || !EntranceReached()) return false;
  }
  if (!charge) return true;

  const int32_t price = LandPrice();
  // For minx 10 and maxx 16 the fair price covers x 11 to 16, the usual one 12 to 15.
  const int x0 = gModLandFairPrice ? minx + 1 : minx + 2, x1 = gModLandFairPrice ? maxx : maxx - 1;
  const int y0 = gModLandFairPrice ? miny + 1 : miny + 2, y1 = gModLandFairPrice ? maxy : maxy - 1;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const CMapCell* c = map->GetMapCell(x, y);
      if (!c || (gModLandFairPrice && (c->IsWater() || c->IsFreeform()))) continue;
      if (!c->IsFlag(MAPFLAG_OUTSIDE)) continue;
      // The cost is added before the balance is compared: at 100 a cell and a balance of 250, the
      // third cell refuses with the cost at 300. A replay adds up the cost but skips the
      // comparison.
      LLCC_SystemAddToSessionCost(price);
      if (!gActionRecorder.IsReplaying() && BANK_GetBalance() < LLCC_SystemGetSessionCost()) {
        gLLCCC204 = 1;
        return false;
      }
    }
  return true;
}
