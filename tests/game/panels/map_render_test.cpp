// The park map's picture over the kit's level: cells classified by what stands on them, the grid
// painted at every depth and compared pixel for pixel, borders, rating ramps, patrol outlines,
// zoom and centre.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/panels/ui_2dmap.h"
#include "game/people/staff.h"
#include "studio/draw/Draw.h"
#include "tests/game/world/tools_fixture.h"
#include "tests/kit/sam_text.h"

namespace kvl::test {
namespace {

using wml::draw::CColour;

const XnPixFormat kMapFormat8{0xE0, 0x1C, 0x03, 0, 8, 0};

// A clean picture of the given format, every byte the same.
struct MapPicture {
  MapPicture(const XnPixFormat& format, uint32_t width, uint32_t height, uint8_t fill = 0x40)
      : bytes(static_cast<size_t>(width) * height * format.BytesPerPixel() + 64, 0xA5) {
    area = XnRenderArea({width, height}, format, bytes.data(), 0);
    std::memset(bytes.data(), fill, static_cast<size_t>(area.m_pitch) * height);
  }
  std::vector<uint8_t> bytes;  // the picture, then 64 guard bytes
  XnRenderArea area;
  bool GuardIntact() const {
    for (size_t i = bytes.size() - 64; i < bytes.size(); ++i)
      if (bytes[i] != 0xA5) return false;
    return true;
  }
};

class MapRender : public ToolsLevel {
 protected:
  void SetUp() override {
    ToolsLevel::SetUp();
    saved_[0] = gUI2DMap.mLayerFlags;
    saved_[1] = gUI2DMap.mStaffLayer;
    saved_[2] = gUI2DMap.mMapMode;
    std::memset(gUI2DMap.mGrid, 0, sizeof gUI2DMap.mGrid);
    gUI2DMap.mWidth = gUI2DMap.mHeight = 128;
  }
  void TearDown() override {
    gUI2DMap.mPicture = XnRenderArea();
    gUI2DMap.CloseSprites();
    gUI2DMap.mLayerFlags = saved_[0];
    gUI2DMap.mStaffLayer = saved_[1];
    gUI2DMap.mMapMode = saved_[2];
    ToolsLevel::TearDown();
  }
  static void Put(int x, int y, int32_t kind, uint16_t thing = 0) { gUI2DMap.mGrid[y][x] = {kind, thing}; }
  static TUI2DMapMapGridCell At(int x, int y) { return gUI2DMap.mGrid[y][x]; }
  CObject* Attraction(int x, int y, ObjectId type) {
    return MakeThing<CObject>(CMap::IdOf(x, y), type, int32_t{0}, int32_t{0});
  }
  // A ride type of an interface category.
  static ObjectId Record(uint16_t id, int category) {
    kit::SamText sam;
    sam.Set("Info.WhichUIType", category);
    AddNamedRideRecord(id, u"kind", sam.Render().c_str());
    return id;
  }
  int32_t saved_[3] = {};
};

// The footprint of a coaster is kind 1 and its pylons kind 8, both with its id; shops and bought
// land by their own kinds; a cell whose owner cannot be found stays empty.
TEST_F(MapRender, CellsAreClassifiedByWhatStandsOnThem) {
  CObject* coaster = Attraction(40, 40, kRide3);
  CObject* shop = Attraction(50, 40, Record(4400, 1));
  CObject* toilet = Attraction(52, 40, Record(4401, 3));
  toilet->mFlags = 0x1;
  auto set = [&](int x, int y, CELL_MODES mode, MapId parent) {
    Cell(x, y)->mType = mode;
    Cell(x, y)->mParentID = parent;
  };
  set(40, 40, CELL_RIDE, coaster->GetMapId());
  set(41, 40, CELL_RIDE, coaster->GetMapId());
  set(42, 40, CELL_PYLON, coaster->GetMapId());
  set(43, 40, CELL_PYLON, coaster->GetMapId());
  set(50, 40, CELL_RIDE, shop->GetMapId());
  set(52, 40, CELL_RIDE, toilet->GetMapId());
  set(60, 40, CELL_RIDE, CMap::IdOf(61, 61));  // nothing stands where it points
  set(45, 45, CELL_PATH, 0);
  set(46, 45, CELL_QUEUE, 0);
  Cell(47, 45)->mType = CELL_GRASS;
  Cell(47, 45)->SetFlag(MAPFLAG_OUTSIDE);
  gUI2DMap.StoreMapGridDetails();
  struct Case {
    int x, y;
    int32_t kind;
    uint16_t thing;
  };
  const Case cases[] = {
      {40, 40, MAPGRID_RIDE, coaster->GetThingId()}, {41, 40, MAPGRID_RIDE, coaster->GetThingId()},
      {42, 40, MAPGRID_TRACK, coaster->GetThingId()}, {43, 40, MAPGRID_TRACK, coaster->GetThingId()},
      {50, 40, MAPGRID_SHOP, shop->GetThingId()},     {52, 40, MAPGRID_TOILET, toilet->GetThingId()},
      {60, 40, MAPGRID_NONE, 0},
      {45, 45, MAPGRID_PATH, 0},                      {46, 45, MAPGRID_QUEUE, 0},
      {47, 45, MAPGRID_UNBOUGHT, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(At(c.x, c.y).kind, c.kind) << c.x << "," << c.y;
    EXPECT_EQ(At(c.x, c.y).thing, c.thing) << c.x << "," << c.y;
  }
}

// The whole grid painted at 8, 16, 24 and 32 bits equals, pixel for pixel, the cells and borders
// drawn one by one where the cell geometry puts them.
TEST_F(MapRender, PaintingMatchesTheCellsAtEveryDepth) {
  CObject* ride = Attraction(5, 5, kRide3);
  CObject* other = Attraction(5, 6, kRide4);
  ride->mCondition = 100;
  other->mCondition = 20;
  other->mCanLoad = 0;  // closed: a black border
  ride->mCanLoad = 1;
  const uint16_t a = ride->GetThingId(), b = other->GetThingId();
  Put(1, 1, MAPGRID_PATH);
  Put(2, 1, MAPGRID_QUEUE);
  Put(3, 1, MAPGRID_FENCE);
  Put(5, 5, MAPGRID_RIDE, a);
  Put(6, 5, MAPGRID_RIDE, a);
  Put(7, 5, MAPGRID_TRACK, a);
  Put(8, 5, MAPGRID_TRACK, a);
  Put(5, 6, MAPGRID_RIDE, b);
  gUI2DMap.mWidth = gUI2DMap.mHeight = 64;  // cells of 7 x 6 pixels
  gUI2DMap.mLayerFlags = 0x1 | 0x10;
  gUI2DMap.mStaffLayer = 0;
  gUI2DMap.mMapMode = 1;
  const XnPixFormat formats[] = {kMapFormat8, gColourFormatRGB565, gColourFormatRGB888, gColourFormatARGB8888};
  for (const XnPixFormat& format : formats) {
    MapPicture painted(format, 512, 480), expected(format, 512, 480);
    gUI2DMap.mPicture = painted.area;
    gUI2DMap.UpdateAllDrawRelated();
    // The same cells and borders by hand.
    const wml::draw::CRenderClass* ops = UI2DMapDrawContext(format.bitsPerPixel);
    ASSERT_NE(ops, nullptr);
    const XnRect clip{0, 0, 512, 480};
    XnRenderArea* e = &expected.area;
    auto cell = [](int x, int y) { return XnRect{15 + x * 7, 42 + y * 6, 15 + (x + 1) * 7, 42 + (y + 1) * 6}; };
    auto fill = [&](int x, int y, const CColour& c) { ops->RectangleFilled(e, clip, 8, cell(x, y), c); };
    const CColour* table = gUI2DMap.mColourTable;
    const CColour open = table[3], closed = table[2];
    auto top = [&](int x, int y, const CColour& c) { ops->HorizontalLine(e, clip, 8, cell(x, y).left, cell(x, y).top, 7, c); };
    auto bottom = [&](int x, int y, const CColour& c) { ops->HorizontalLine(e, clip, 8, cell(x, y).left, cell(x, y).bottom - 1, 7, c); };
    auto left = [&](int x, int y, const CColour& c) { ops->VerticalLine(e, clip, 8, cell(x, y).left, cell(x, y).top, 6, c); };
    auto right = [&](int x, int y, const CColour& c) { ops->VerticalLine(e, clip, 8, cell(x, y).right - 1, cell(x, y).top, 6, c); };
    fill(1, 1, table[8]);
    fill(2, 1, table[9]);
    fill(3, 1, table[10]);
    const CColour good = gUI2DMap.RampColour(100, 14), poor = gUI2DMap.RampColour(20, 14);
    // Row 5: two footprint cells, then two track cells of the same ride: a border where they meet.
    fill(5, 5, good);
    top(5, 5, open), bottom(5, 5, open), left(5, 5, open);
    fill(6, 5, good);
    top(6, 5, open), bottom(6, 5, open), right(6, 5, open);
    fill(7, 5, good);
    top(7, 5, open), bottom(7, 5, open), left(7, 5, open);
    fill(8, 5, good);
    top(8, 5, open), bottom(8, 5, open), right(8, 5, open);
    // The neighbouring ride of the same kind is bordered all round, in black while closed.
    fill(5, 6, poor);
    top(5, 6, closed), bottom(5, 6, closed), left(5, 6, closed), right(5, 6, closed);
    EXPECT_EQ(std::memcmp(painted.bytes.data(), expected.bytes.data(), painted.bytes.size()), 0)
        << format.bitsPerPixel << " bits";
  }
}

// With map mode 2 or 3 attractions and track take their rating colours whatever their layers;
// features still follow theirs.
TEST_F(MapRender, RatingModesColourRidesWithTheirLayersOff) {
  CObject* ride = Attraction(5, 5, kRide3);
  CObject* feature = Attraction(6, 5, kRide4);
  Put(2, 2, MAPGRID_RIDE, ride->GetThingId());
  Put(4, 2, MAPGRID_FEATURE, feature->GetThingId());
  gUI2DMap.mWidth = gUI2DMap.mHeight = 64;
  gUI2DMap.mLayerFlags = 0;
  gUI2DMap.mStaffLayer = 0;
  struct Case {
    int32_t mode;
    bool rideFilled;
  };
  for (const Case c : {Case{1, false}, Case{2, true}, Case{3, true}}) {
    gUI2DMap.mMapMode = c.mode;
    MapPicture p(gColourFormatARGB8888, 512, 480, 0);
    gUI2DMap.mPicture = p.area;
    gUI2DMap.UpdateAllDrawRelated();
    // The middle of each cell (the borders run round the edges).
    auto middle = [&](int x, int y) { return XnLoadPixel(p.area.PixelAt(15 + x * 7 + 3, 42 + y * 6 + 3), 4); };
    EXPECT_EQ(middle(2, 2) != 0, c.rideFilled) << "mode " << c.mode;
    EXPECT_EQ(middle(4, 2), 0u) << "mode " << c.mode;
  }
}

TEST_F(MapRender, RampsBlendBetweenTheirThreeEntries) {
  struct Case {
    float value;
    uint32_t rgb;
  };
  const Case cases[] = {
      {25.0f, 0x8C967Cu},  // halfway between entries 17 and 18
      {0.0f, 0x20A8F8u},   {50.0f, 0xF88400u}, {100.0f, 0xF8FC00u}, {150.0f, 0xF8FC00u},
      {-10.0f, 0x20A8F8u}, {NAN, 0x20A8F8u},
  };
  for (const Case& c : cases) {
    const uint32_t v = gUI2DMap.RampColour(c.value, 17).GetValue();
    EXPECT_EQ(v & 0xFFFFFFu, c.rgb) << c.value;
    EXPECT_EQ(v >> 24, 255u) << c.value;
  }
}

// A staff member's patrol area is outlined unless it touches the grid's first or last row or
// column; the one under the pointer is outlined in the brighter colour.
TEST_F(MapRender, PatrolOutlinesKeepOffTheGridEdges) {
  CHandyman* handyman = MakeThing<CHandyman>(CMap::IdOf(30, 30));
  auto* sprite = new CUI2DMapSprite(2, MAPSPRITE_STAFF, {2, 1}, 1.0f);
  sprite->mThing = handyman;
  gUI2DMap.mWidth = gUI2DMap.mHeight = 64;
  gUI2DMap.mStaffLayer = 1;
  struct Case {
    int x1, y1, x2, y2;
    bool hover, outlined;
  };
  const Case cases[] = {
      {2, 3, 10, 12, false, true}, {2, 3, 10, 12, true, true}, {0, 3, 10, 12, false, false},
      {2, 0, 10, 12, false, false}, {2, 3, 127, 12, false, false}, {2, 3, 10, 127, false, false},
  };
  std::vector<uint32_t> blues;
  for (const Case& c : cases) {
    handyman->SetPatrolArea(CMap::IdOf(c.x1, c.y1), CMap::IdOf(c.x2, c.y2));
    gUI2DMap.mHoverSprite = c.hover ? sprite : nullptr;
    MapPicture p(gColourFormatARGB8888, 1024, 1024, 0);
    gUI2DMap.mPicture = p.area;
    gUI2DMap.UpdateAllDrawRelated();
    EXPECT_TRUE(sprite->mVisible);
    const uint32_t corner = XnLoadPixel(p.area.PixelAt(15 + c.x1 * 7, 42 + c.y1 * 6), 4);
    EXPECT_EQ(corner != 0, c.outlined) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    if (c.outlined) {
      EXPECT_GT(corner & 0xFF, (corner >> 16) & 0xFF);  // blue
      blues.push_back(corner & 0xFF);
    }
  }
  ASSERT_EQ(blues.size(), 2u);
  EXPECT_GT(blues[1], blues[0]);  // brighter under the pointer
  gUI2DMap.mHoverSprite = nullptr;
}

// Park sizes from saves and converted worlds: any size paints inside the picture's pixels.
TEST_F(MapRender, PaintingStaysInsideASmallPicture) {
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) Put(x, y, MAPGRID_PATH);
  for (int32_t size : {1, 7, 128}) {
    gUI2DMap.mWidth = gUI2DMap.mHeight = size;
    MapPicture p(gColourFormatRGB888, 100, 90);
    gUI2DMap.mPicture = p.area;
    gUI2DMap.UpdateAllDrawRelated();
    EXPECT_TRUE(p.GuardIntact()) << size;
  }
  EXPECT_EQ(gUI2DMap.GetMapGridCell(128, 0), nullptr);
  EXPECT_EQ(gUI2DMap.GetMapGridCell(0, -1), nullptr);
  ASSERT_NE(gUI2DMap.GetMapGridCell(127, 127), nullptr);
}

TEST_F(MapRender, ZoomAndCentreStayInTheirRanges) {
  gUI2DMap.mWidth = 100;
  gUI2DMap.mHeight = 80;
  gUI2DMap.mCentreX = gUI2DMap.mCentreY = 50;
  gUI2DMap.mZoom = 1.0f;
  gUI2DMap.Zoom(MAPZOOM_IN, 5.0f);
  EXPECT_FLOAT_EQ(gUI2DMap.mZoom, 3.0f);
  gUI2DMap.Zoom(MAPZOOM_OUT, 0.5f);
  EXPECT_FLOAT_EQ(gUI2DMap.mZoom, 2.5f);
  gUI2DMap.Zoom(MAPZOOM_OUT, 9.0f);
  EXPECT_FLOAT_EQ(gUI2DMap.mZoom, 1.0f);
  struct Case {
    EUI2DMapMoveDirection direction;
    float amount, x, y;
  };
  const Case cases[] = {
      {MAPMOVE_LEFT, 500, 0, 50}, {MAPMOVE_RIGHT, 500, 99, 50}, {MAPMOVE_UP, 500, 99, 79},
      {MAPMOVE_DOWN, 500, 99, 0}, {MAPMOVE_UP, 1, 99, 1},
  };
  for (const Case& c : cases) {
    gUI2DMap.MoveCentre(c.direction, c.amount);
    EXPECT_FLOAT_EQ(gUI2DMap.mCentreX, c.x);
    EXPECT_FLOAT_EQ(gUI2DMap.mCentreY, c.y);
  }
}

}  // namespace
}  // namespace kvl::test
