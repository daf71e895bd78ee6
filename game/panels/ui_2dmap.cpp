/*
 * Paints a coloured plan of the park into a picture and lays sprites for people, staff, ranges and
 * litter over it. ReadParkSize sets the size, StoreMapGridDetails sorts the cells into mGrid, and
 * LoadMap(0) creates the picture; UpdateMap then reloads the background and has
 * UpdateAllDrawRelated paint grid, tracks and patrol areas on it. UpdateMapZoom turns centre and
 * zoom into the visible part and moves the sprites along. Sprites enter and leave the list of the
 * global gUI2DMap in their constructor and destructor, and their images must be loaded before they
 * are made.
 */
#include "game/panels/ui_2dmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/display.h"
#include "engine/draw/sprite.h"
#include "engine/scene/map_zoom.h"
#include "engine/scene/particle.h"
#include "engine/scene/sprite_manager.h"
#include "game/coasters/coaster_instances.h"
#include "game/coasters/coaster_records.h"
#include "game/coasters/coaster_spline.h"
#include "game/economy/object.h"
#include "game/interface/InterfaceDrawObjectSprite.h"
#include "game/interface/UI_Colours.h"
#include "game/interface/UI_Units.h"
#include "game/panels/ui_main.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "game/rides/ride_db.h"
#include "game/shell/game_object.h"
#include "game/shell/shell_balance.h"
#include "game/world/cell_base.h"
#include "game/world/height_field.h"
#include "game/world/map_cell.h"
#include "game/world/track_cell.h"
#include "game/world/world.h"
#include "studio/FileSystem.h"
#include "studio/draw/BromGLL.h"
#include "studio/draw/Draw.h"

using wml::draw::CColour;

// The position is the image number given to CUI2DMapSprite: 0 mood, 1 visitor, 2 staff, 3 litter,
// 4 entertainer range, 5 security range. Reordering the names changes which picture a sprite gets.
const char* const kImageNames[CUI2DMap::kImages] = {
    ".:data:2dmap:vsprite.tga", ".:data:2dmap:rsprite.tga", ".:data:2dmap:ssprite.tga",
    ".:data:2dmap:lsprite.tga", ".:data:2dmap:esprite.tga", ".:data:2dmap:gsprite.tga",
};

// One word per entry: alpha, red, green, blue from the top byte down (stored blue first).
const uint32_t kColours[CUI2DMap::kColours] = {
    0xFF000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFF00FF00u, 0xFF00FFFFu, 0xFFFE4E00u, 0xFFFCFF03u, 0xFF6E420Bu,
    0xFF1FA61Fu, 0xFF25C625u, 0xFF001700u, 0x80001700u, 0xC8191996u, 0xC81919FAu, 0xFFF80000u, 0xFFF8C800u,
    0xFF30FC00u, 0xFF20A8F8u, 0xFFF88400u, 0xFFF8FC00u, 0xFF000000u, 0xFFFF0000u, 0xFFC8FAC8u,
};

CUI2DMap gUI2DMap;

namespace {

// Indexes into the map's colour table. A ramp names the first of three neighbouring entries, low,
// middle and high: the rating ramp takes 14 to 16 and the mood ramp 17 to 19.
enum : int32_t {
  kColourClosed = 2,
  kColourOpen = 3,
  kColourPath = 8,
  kColourQueue = 9,
  kColourFence = 10,
  kColourUnbought = 11,
  kColourPatrol = 12,
  kColourPatrolHover = 13,
  kRatingRamp = 14,
  kMoodRamp = 17,
  kColourVisitor = 20,
  kColourLitter = 21,
  kColourRange = 22,
  kColourPlain = 1,
};
constexpr uint32_t kBlend = 8, kBlendOutline = 12;

// The attraction on a cell, as the grid names it.
CObject* ObjectOf(uint16_t thing) {
  // The model is checked before the cast, so an id held by a person or other thing gives null.
  CThing* t = GetThing(thing);
  return t && t->GetModel() == CThing::MODEL_OBJECT ? static_cast<CObject*>(t) : nullptr;
}

// The interface category of the attraction's type (0 ride, 1 shop, 2 sideshow, 3 feature), -1 for a
// type the database does not hold.
int32_t CategoryOf(const CObject* object) {
  const RideInfo* info = gRideDatabase.GetRideInfo(object->mId);
  return info ? info->mBalance.Int("Info", "WhichUIType") : -1;
}

// The first attraction in the thing list of the cell a parent id names.
CObject* OwnerOf(MapId parent) {
  CMapCell* holder = CCellBase::MapCellOf(parent);
  if (!holder) return nullptr;
  uint16_t id = holder->GetWho();
  // The count ends the walk even if the chain of mMapChild links runs in a circle.
  for (int guard = 0; id != 0 && guard < kThingArraySize; ++guard) {
    CThing* thing = GetThing(id);
    if (!thing) break;
    if (thing->GetModel() == CThing::MODEL_OBJECT) {
      auto* object = static_cast<CObject*>(thing);
      const int32_t category = CategoryOf(object);
      // An attraction whose type the database does not hold has category -1 and is passed over;
      // the walk goes on to the next thing on the cell.
      if (category >= 0 && category <= 3) return object;
    }
    id = thing->mMapChild;
  }
  return nullptr;
}

// The order decides when several flags are set: toilet comes before security and security before
// staff room, so flags 0x12 give security.
int32_t FeatureKind(const CObject* object) {
  if (object->mFlags & (0x1 | 0x40)) return MAPGRID_TOILET;
  if (object->mFlags & 0x10) return MAPGRID_SECURITY;
  if (object->mFlags & 0x2) return MAPGRID_STAFFROOM;
  return MAPGRID_FEATURE;
}

void OpsFilled(const wml::draw::CRenderClass* ops, XnRenderArea* area, const XnRect& clip, const XnRect& rect,
               const CColour& colour) {
  ops->RectangleFilled(area, clip, kBlend, rect, colour);
}

// Reads one row of the RegionFX table's Radius column; the values of a column lie stride apart, so
// row 3 with a stride of 4 reads value[12]. Gives 0 when the balance is not loaded or the row is
// not found.
int32_t MainBalanceRadius(int row) {
  int entry = -1;
  if (!gMainBalance.Initialised() || !gMainBalance.LocateBalanceTableRow("RegionFX", "Radius", &entry, 1, row)) return 0;
  const BalanceValueRef& ref = gMainBalance.Refs()[entry];
  return ref.value[row * ref.stride].i;
}

// A float, so that the callers' halving keeps the fraction: a radius of 5 gives a sprite scale of
// 2.5.
float Radius(int row) { return static_cast<float>(MainBalanceRadius(row)); }

// The engine's texel format, as the interface's textures take it: the settings' masks describe the
// 16-bit texel; a 32-bit texel holds red, green, blue and alpha bytes in that order.
XnPixFormat EnginePictureFormat() { return UI_TextureFormat(); }

// Copies the loaded picture (0xAARRGGBB values, stored as the studio's pixel store writes them)
// into the map's picture pixel by pixel, packing each colour into the map's format. The row
// converters read 32-bit sources least significant byte first, which the loader's pixels are not:
// through them a red map came out cyan.
void CopyPicture(XnRenderArea& destination, const XnRenderArea& source, uint32_t width, uint32_t height) {
  XnPixelCaps caps;
  caps.Set(destination.m_format);
  const uint32_t from = source.BytesPerPixel(), to = destination.BytesPerPixel();
  for (uint32_t y = 0; y < height; ++y) {
    // Each row is addressed anew in both pictures, since their pixel sizes and row lengths may
    // differ. The caller must pass a width and height that fit both.
    const uint8_t* in = source.PixelAt(0, static_cast<int32_t>(y));
    uint8_t* out = destination.PixelAt(0, static_cast<int32_t>(y));
    for (uint32_t x = 0; x < width; ++x, in += from, out += to) XnStorePixel(out, to, caps.Pack(XnLoadPixel(in, from)));
  }
}

}  // namespace

// ---- Colours ----

CColour UI2DMReturnScaleColour(float value, const CColour& low, const CColour& middle, const CColour& high) {
  // Not a number, or below the ramp: the low end (a negative weight would run past it).
  if (!(value >= 0.0f)) return CColour(0xFF000000u | (low.GetValue() & 0xFFFFFFu));
  if (value > 100.0f) return CColour(0xFF000000u | (high.GetValue() & 0xFFFFFFu));
  // Two straight ramps meet at 50: low to middle below it, middle to high from there on. On the
  // rating ramp, 25 lies halfway between F80000 and F8C800 and gives F86400.
  const CColour& a = value < 50.0f ? low : middle;
  const CColour& b = value < 50.0f ? middle : high;
  const float from = value < 50.0f ? value : value - 50.0f;
  // The weight is a 16-bit fraction of the half ramp: 50 gives 0, exactly the middle colour, and
  // 100 gives 65536, exactly the high one.
  const int64_t w = static_cast<int64_t>(std::floor(static_cast<double>(from) * 65536.0 / 50.0));
  // The result is opaque whatever alpha the ramp's colours carry.
  uint32_t out = 0xFF000000u;
  for (int shift : {16, 8, 0}) {
    const int64_t ca = (a.GetValue() >> shift) & 0xFF, cb = (b.GetValue() >> shift) & 0xFF;
    const int64_t c = ca + (((cb - ca) * w) >> 16);
    out |= static_cast<uint32_t>(std::clamp<int64_t>(c, 0, 255)) << shift;
  }
  return CColour(out);
}

// low must leave two more entries after it in the table, as all three are read.
CColour CUI2DMap::RampColour(float value, int32_t low) const {
  return UI2DMReturnScaleColour(value, mColourTable[low], mColourTable[low + 1], mColourTable[low + 2]);
}

// Rounds the depth up to whole bytes, so 15 bits use the 16-bit context. A depth of 0 or more than
// 32 bits gives null, which callers must check.
const wml::draw::CRenderClass* UI2DMapDrawContext(uint32_t bitsPerPixel) {
  switch ((bitsPerPixel + 7) / 8) {
    case 1: return &wml::draw::gDrawContext8;
    case 2: return &wml::draw::gDrawContext16;
    case 3: return &wml::draw::gDrawContext24;
    case 4: return &wml::draw::gDrawContext32;
    default: return nullptr;
  }
}

// ---- The map object ----

CUI2DMap::CUI2DMap() {
  // The leading :: picks the table at file scope; inside the class the plain name is the number of
  // entries.
  for (int32_t i = 0; i < kColours; ++i) mColourTable[i] = CColour(::kColours[i]);
  std::memset(mGrid, 0, sizeof mGrid);
}

// Deletes the list but not the sprites still in it; CloseSprites or DeleteSpriteListEntries does
// that.
CUI2DMap::~CUI2DMap() {
  delete mSprites;
  mSprites = nullptr;
  FreePicture();
}

void CUI2DMap::FreePicture() {
  mPicture.FreeMemory();
  // LoadMap and the drawing methods take a null m_memory to mean there is no picture.
  mPicture.m_memory = nullptr;
}

// The grid is stored row by row, y first. Null outside it, which the border drawing counts as a
// different neighbour.
TUI2DMapMapGridCell* CUI2DMap::GetMapGridCell(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= kGrid || y >= kGrid) return nullptr;
  return &mGrid[y][x];
}

void CUI2DMap::ReadParkSize() {
  uint32_t w = 0, h = 0;
  GetHFieldMaxVertexIndices(&w, &h);
  // Saves and converted worlds bring their own sizes: the grid holds 1 to 128 cells a side.
  mWidth = static_cast<int32_t>(std::clamp<uint32_t>(w, 1, kGrid));
  mHeight = static_cast<int32_t>(std::clamp<uint32_t>(h, 1, kGrid));
}

// The right edge of one cell is the left edge of the next, so cells meet without gaps. Cell sizes
// are whole pixels; what the division leaves over stays unused at the right and bottom of the
// field.
XnRect CUI2DMap::CellRect(int32_t x, int32_t y) const {
  const int32_t cw = kFieldWidth / std::max(mWidth, 1), ch = kFieldHeight / std::max(mHeight, 1);
  return XnRect{kFieldLeft + x * cw, kFieldTop + y * ch, kFieldLeft + (x + 1) * cw, kFieldTop + (y + 1) * ch};
}

// The first matching test decides a cell's kind: hoarding, then attraction or track, then path,
// queue and land outside the park. Clearing the grid first keeps things since removed from leaving
// their old kind behind.
void CUI2DMap::StoreMapGridDetails() {
  std::memset(mGrid, 0, sizeof mGrid);
  const int32_t w = std::clamp(mWidth, 1, kGrid), h = std::clamp(mHeight, 1, kGrid);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      TUI2DMapMapGridCell& g = mGrid[y][x];
      // Ids count from 1 along each row of 128, so cell (3, 2) is 1 + 3 + 256 = 260; 0 is left to
      // mean no cell.
      const MapId id = static_cast<MapId>(1 + x + kGrid * y);
      CMapCell* cell = CCellBase::MapCellOf(id);
      if (!cell) continue;
      if (cell->IsHoarding()) {
        g.kind = MAPGRID_FENCE;
        continue;
      }
      const bool rideCell = cell->IsRide() || cell->IsEntrance() || cell->IsExit();
      const bool trackCell = cell->IsTrack() || cell->IsCoasterPylon();
      if (rideCell || trackCell) {
        const CCellBase* owner = cell;
        // A track cell's parent is read from its track record. On a crossing, mParentID names the
        // crossed track cell instead, so one more step is needed to reach the cell that knows the
        // attraction.
        if (cell->IsTrack()) {
          if (CTrackCell* track = cell->GetTrackCellEquiv()) {
            owner = track;
            if (track->IsTrackX())
              if (CTrackCell* crossed = CCellBase::TrackCellOf(track->mParentID)) owner = crossed;
          }
        }
        if (CObject* object = OwnerOf(owner->mParentID)) {
          int32_t kind = MAPGRID_NONE;
          switch (CategoryOf(object)) {
            case 2: kind = MAPGRID_SIDESHOW; break;
            case 1: kind = MAPGRID_SHOP; break;
            case 3: kind = FeatureKind(object); break;
            // Cells of the ride's body count as ride even where track runs over them; its other
            // track cells count as track, and its entrance and exit again as ride.
            case 0: kind = cell->IsRide() ? MAPGRID_RIDE : trackCell ? MAPGRID_TRACK : MAPGRID_RIDE; break;
            default: break;
          }
          g.kind = kind;
          g.thing = object->GetThingId();
        }
        // An attraction cell whose owner was not found stays empty here and is not tried as a path
        // or queue.
        continue;
      }
      if (cell->IsPath()) {
        g.kind = MAPGRID_PATH;
      } else if (cell->IsQueue()) {
        g.kind = MAPGRID_QUEUE;
      } else if (cell->IsFlag(MAPFLAG_OUTSIDE)) {
        g.kind = MAPGRID_UNBOUGHT;
      }
    }
  }
}

// Flag 0 makes a new picture of the file's size; any other flag copies into the one already there
// and gives 0 if there is none. Returns 1 once pixels have been copied, 0 on any failure.
int32_t CUI2DMap::LoadMap(int32_t flag) {
  char path[1024];
  std::snprintf(path, sizeof path, "%s:%s", get_theme_path(), mPictureName);
  wml::FileSystem::CDiscFile file;
  if (file.Open(path, wml::FileSystem::kModeRead) < 0) return 0;
  XnGraphicFileLoader loader;
  XnRenderArea described;
  if (loader.ReadHeader(file, &described) < 0 || described.Width() == 0 || described.Height() == 0) return 0;
  XnRenderArea temporary({described.Width(), described.Height()}, gColourFormatARGB8888, nullptr, 0);
  if (temporary.AllocMemory() != 0) return 0;
  if (loader.Load(temporary, file, nullptr) < 0) {
    temporary.FreeMemory();
    return 0;
  }
  // The old picture is given up only after the file has been read completely, so a missing or
  // unreadable file leaves it as it was.
  if (flag == 0) {
    FreePicture();
    mPictureFormat = EnginePictureFormat();
    mPictureWidth = static_cast<int32_t>(temporary.Width());
    mPictureHeight = static_cast<int32_t>(temporary.Height());
    mPicture = XnRenderArea({temporary.Width(), temporary.Height()}, mPictureFormat, nullptr, 0);
    if (mPicture.AllocMemory() != 0) {
      mPicture = XnRenderArea();
      temporary.FreeMemory();
      return 0;
    }
  }
  int32_t ok = 0;
  if (mPicture.m_memory) {
    // A picture of another size than the one the map was made for is copied only where both have
    // pixels.
    const uint32_t w = std::min(temporary.Width(), mPicture.Width()), h = std::min(temporary.Height(), mPicture.Height());
    CopyPicture(mPicture, temporary, w, h);
    ok = 1;
  }
  temporary.FreeMemory();
  return ok;
}

void CUI2DMap::UpdateAllDrawRelated() {
  // One drawing pass through a drawing object over the picture: it picks the render class of the
  // picture's depth, and its clip rectangle (the whole picture: game data decide the picture's
  // size) keeps every drawing inside the pixels.
  wml::draw::CDraw draw;
  draw.SetCurrent(&mPicture);
  const wml::draw::CRenderClass* ops = draw.m_renderClass;
  if (!ops || !mPicture.m_memory) return;
  XnRenderArea* area = &draw.m_viewPort;
  const XnRect& clip = draw.GetClipRect();
  const int32_t w = std::clamp(mWidth, 1, kGrid), h = std::clamp(mHeight, 1, kGrid);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const TUI2DMapMapGridCell& g = mGrid[y][x];
      const int32_t k = g.kind;
      CObject* object = ObjectOf(g.thing);
      const XnRect r = CellRect(x, y);
      // In modes 2 and 3 these kinds are coloured by excitement or customer satisfaction whatever
      // the layer flags say. Other cells, and rated ones without an object, take the branch below.
      const bool rated = k == MAPGRID_RIDE || k == MAPGRID_SHOP || k == MAPGRID_SIDESHOW || k == MAPGRID_TRACK;
      if (rated && object && mMapMode == 2) {
        OpsFilled(ops, area, clip, r, RampColour(static_cast<float>(object->GetExcitementLevel(false)), kRatingRamp));
      } else if (rated && object && mMapMode == 3) {
        OpsFilled(ops, area, clip, r, RampColour(static_cast<float>(object->GetCustomerSatisfaction()), kRatingRamp));
      } else {
        // fill asks for the condition colour of an attraction whose layer is switched on; colour
        // names a fixed table entry for ground cells. The cases set one or the other, so a cell is
        // filled at most once.
        bool fill = false;
        int32_t colour = -1;
        switch (k) {
          case MAPGRID_RIDE: fill = mLayerFlags & 0x1; break;
          case MAPGRID_SHOP: fill = mLayerFlags & 0x2; break;
          case MAPGRID_SIDESHOW: fill = mLayerFlags & 0x4; break;
          case MAPGRID_FEATURE: fill = mLayerFlags & 0x8; break;
          case MAPGRID_TRACK: fill = mLayerFlags & 0x10; break;
          case MAPGRID_TOILET: fill = mStaffLayer == 1; break;
          case MAPGRID_SECURITY: fill = mStaffLayer == 3; break;
          // Staff rooms show on any staff layer, while toilets need layer 1 and security features
          // layer 3.
          case MAPGRID_STAFFROOM: fill = mStaffLayer != 0; break;
          case MAPGRID_FENCE: colour = kColourFence; break;
          case MAPGRID_PATH: colour = kColourPath; break;
          case MAPGRID_QUEUE: colour = kColourQueue; break;
          case MAPGRID_UNBOUGHT: colour = kColourUnbought; break;
          default: break;
        }
        if (fill && object) OpsFilled(ops, area, clip, r, RampColour(object->mCondition, kRatingRamp));
        if (colour >= 0) OpsFilled(ops, area, clip, r, mColourTable[colour]);
      }
      // Relies on the order of the kinds in the enumeration: those from MAPGRID_RIDE up to
      // MAPGRID_TRACK get a border, even when their layer is off and they are not filled.
      if (k >= MAPGRID_RIDE && k <= MAPGRID_TRACK) {
        const bool closed = k != MAPGRID_TRACK && object && object->IsClosed();
        const CColour& border = mColourTable[closed ? kColourClosed : kColourOpen];
        // A line is drawn only towards a neighbour of another kind or another thing, so the border
        // follows the whole attraction and not each cell. Two shops side by side still get a line
        // between them, as their thing ids differ.
        auto differs = [&](int32_t nx, int32_t ny) {
          const TUI2DMapMapGridCell* n = GetMapGridCell(nx, ny);
          return !n || n->kind != k || n->thing != g.thing;
        };
        const int32_t cw = r.right - r.left, ch = r.bottom - r.top;
        if (differs(x, y - 1)) ops->HorizontalLine(area, clip, kBlend, r.left, r.top, cw, border);
        // The rectangle's bottom and right belong to the next cell, hence the 1 taken off here and
        // for the right-hand line.
        if (differs(x, y + 1)) ops->HorizontalLine(area, clip, kBlend, r.left, r.bottom - 1, cw, border);
        if (differs(x - 1, y)) ops->VerticalLine(area, clip, kBlend, r.left, r.top, ch, border);
        if (differs(x + 1, y)) ops->VerticalLine(area, clip, kBlend, r.right - 1, r.top, ch, border);
      }
    }
  }
  if (mLayerFlags & 0x10) DrawCoasterTracks();
  if (!mSprites) return;
  for (void* at = mSprites->GetHeadPosition(); at;) {
    CUI2DMapSprite* sprite = mSprites->GetNext(at);
    // Must run before the test below, which reads the visibility it sets; patrol areas thus appear
    // only for staff on the chosen layer.
    sprite->UpdateVisibilityAndColour(mLayerFlags, mStaffLayer, mMapMode);
    if (!sprite->mVisible || sprite->mId != MAPSPRITE_STAFF || !sprite->mThing) continue;
    MapId first = 0, second = 0;
    CStaff_GetPatrolArea(sprite->mThing, &first, &second);
    if (first == 0 || second == 0) continue;
    // Undoes the id formula: 260 gives 259, which is column 3 and row 2.
    const int32_t x1 = (first - 1) % kGrid, y1 = (first - 1) / kGrid;
    const int32_t x2 = (second - 1) % kGrid, y2 = (second - 1) / kGrid;
    // Areas that touch the outermost row or column of the 128 by 128 grid get no outline.
    if (x1 <= 0 || y1 <= 0 || x2 >= kGrid - 1 || y2 >= kGrid - 1) continue;
    const XnRect a = CellRect(x1, y1), b = CellRect(x2, y2);
    ops->RectangleOutline(area, clip, kBlendOutline, XnRect{a.left, a.top, b.right, b.bottom},
                          mColourTable[sprite == mHoverSprite ? kColourPatrolHover : kColourPatrol]);
  }
}

// Draws each coaster as a chain of short lines along its curve, coloured by the coaster's
// condition. A track without a coaster gets the low end of the ramp.
void CUI2DMap::DrawCoasterTracks() {
  if (!mPicture.m_memory) return;
  const uint32_t bytes = (mPicture.m_format.bitsPerPixel + 7) / 8;
  if (bytes < 1 || bytes > 4) return;
  wml::draw::CDraw draw;
  draw.SetCurrent(&mPicture);
  const XnRect& clip = draw.GetClipRect();
  // Ten track units make one cell, so x = 25 lands two and a half cells from the field's left
  // edge. Needs a width and height of at least 1, which ReadParkSize ensures.
  const float s = static_cast<float>(kFieldWidth) / (10.0f * static_cast<float>(mWidth));
  const float t = static_cast<float>(kFieldHeight) / (10.0f * static_cast<float>(mHeight));
  const uint32_t tracks = ui_GetNumCoasterTracks();
  for (uint32_t n = 0; n < tracks; ++n) {
    CObject* coaster = nullptr;
    const tag_sBezierControl* start = GetNthCoasterTrackStart(n, &coaster);
    if (!start) continue;
    const CColour colour = RampColour(coaster ? coaster->mCondition : 0.0f, kRatingRamp);
    bool have = false;
    XnPoint last{0, 0};
    // A closed track leads back to its start; its last control is not joined either way.
    int guard = 0;
    // The count ends the walk on a chain that runs in a circle without coming back to start.
    for (const tag_sBezierControl* c = start; c && c->psNextControl && c->psNextControl != start && guard < 65536;
         c = c->psNextControl, ++guard) {
      // Samples the curve at 0, 0.1 and so on up to 0.9. The end point is left to the next
      // control, whose first sample is the same spot; last is kept across controls, which joins
      // the pieces.
      for (int i = 0; i < 10; ++i) {
        s3DPoint p{};
        BezierPosition(c, c->psNextControl, static_cast<float>(i) * 0.1f, &p);
        const XnPoint here{kFieldLeft + static_cast<int32_t>(p.x * s), kFieldTop + static_cast<int32_t>(p.z * t)};
        if (have) kvl_antialias::DrawLine(&mPicture, clip, colour, last, here);
        last = here;
        have = true;
      }
    }
  }
}

// Screen pixels per picture pixel. The screen counts through its tighter side against 1024 by 768
// and never shrinks the map: 2048 by 1152 gives 1.5, 800 by 600 gives 1.
float CUI2DMap::PixelScale() const {
  const float w = static_cast<float>(gUIScreenWidth), h = static_cast<float>(gUIScreenHeight);
  return mZoom * UI_InterfaceSize() * std::max(1.0f, std::min(h / 768.0f, w / 1024.0f));
}

// The centre is measured in cells. Width and height must be at least 1, or the upper limit would
// fall below the lower one.
void CUI2DMap::ClampCentre() {
  mCentreX = std::clamp(mCentreX, 0.0f, static_cast<float>(mWidth - 1));
  mCentreY = std::clamp(mCentreY, 0.0f, static_cast<float>(mHeight - 1));
}

void CUI2DMap::UpdateMapZoom() {
  const float S = PixelScale();
  const float W = static_cast<float>(gUIScreenWidth), H = static_cast<float>(gUIScreenHeight);
  const float R = static_cast<float>(UI_RealScreenWidth()), Q = static_cast<float>(UI_RealScreenHeight());
  const float cx = kFieldLeft + mCentreX * kFieldWidth / static_cast<float>(mWidth);
  const float cy = kFieldTop + mCentreY * kFieldHeight / static_cast<float>(mHeight);
  // Takes half a screen, in picture pixels, to each side of the centre and cuts it at the
  // picture's edge. With a 1024 pixel screen, scale 2 and a centre at 200, half a screen is 256,
  // so left becomes 0 instead of -56.
  const float left = std::trunc(std::max(0.0f, cx - R / (2 * S)));
  const float top = std::trunc(std::max(0.0f, cy - Q / (2 * S)));
  const float right = std::trunc(std::min(static_cast<float>(mPictureWidth - 1), cx + R / (2 * S)));
  const float bottom = std::trunc(std::min(static_cast<float>(mPictureHeight - 1), cy + Q / (2 * S)));
  gei_MapZoom.Use(left, top, right, bottom);
  if (W > 0 && H > 0) {
    auto c = [](float v) { return std::clamp(v, -1.0f, 1.0f); };
    // Places the cut part on the screen in coordinates from -1 to 1. In the example above the left
    // side lands at -2 * 200 * 2 / 1024 = -0.78, so the picture keeps its scale near an edge and
    // is not stretched to fill the screen.
    gei_MapZoom.Window(c(-2 * (cx - left) * S / W), c(-2 * (cy - top) * S / H), c(2 * (right - cx) * S / W),
                       c(2 * (bottom - cy) * S / H));
  }
  // Sprite positions depend on the same centre and zoom, so they must follow each change.
  UpdateAllSpritePositions();
}

void CUI2DMap::UpdateSpritePosition(CUI2DMapSprite* sprite) {
  if (!sprite) return;
  const float S = PixelScale();
  const float W = static_cast<float>(gUIScreenWidth), H = static_cast<float>(gUIScreenHeight);
  // Uses the scale of the picture itself, so a sprite stays over its cell while the map is moved
  // or zoomed. A sprite at the centre lands in the middle of the screen.
  sprite->mScreenX = W / 2 + (sprite->mMapX - mCentreX) * S * kFieldWidth / static_cast<float>(mWidth);
  sprite->mScreenY = H / 2 + (sprite->mMapY - mCentreY) * S * kFieldHeight / static_cast<float>(mHeight);
  // Litter and range circles get the depth 0.9999 instead of 0.99, to lie behind the figures.
  const bool behind = sprite->mId == MAPSPRITE_LITTER || sprite->mId == MAPSPRITE_ENTERTAINER_RANGE ||
                      sprite->mId == MAPSPRITE_SECURITY_RANGE;
  if (W > 0 && H > 0) sprite->SetPosition(2 * sprite->mScreenX / W - 1, 2 * sprite->mScreenY / H - 1, behind ? 0.9999f : 0.99f);
  sprite->SetScale(mZoom * UI_InterfaceSize() * 0.5f * sprite->mScale);
}

void CUI2DMap::UpdateAllSpritePositions() {
  if (!mSprites) return;
  for (void* at = mSprites->GetHeadPosition(); at;) UpdateSpritePosition(mSprites->GetNext(at));
}

// amount is in cells, and moving up raises the row number. The centre is clamped before
// UpdateMapZoom, which works out the visible part from it.
void CUI2DMap::MoveCentre(EUI2DMapMoveDirection direction, float amount) {
  switch (direction) {
    case MAPMOVE_LEFT: mCentreX -= amount; break;
    case MAPMOVE_RIGHT: mCentreX += amount; break;
    case MAPMOVE_UP: mCentreY += amount; break;
    case MAPMOVE_DOWN: mCentreY -= amount; break;
  }
  ClampCentre();
  UpdateMapZoom();
}

void CUI2DMap::Zoom(EUI2DMapZoom which, float amount) {
  // Keeps the zoom between 1 and 3: 2.9 plus 0.25 ends at 3.
  mZoom = std::clamp(which == MAPZOOM_IN ? mZoom + amount : mZoom - amount, 1.0f, 3.0f);
  UpdateMapZoom();
}

// Painting only adds to the picture, so the background is copied back first to remove the last
// drawing. The grid is not read anew here: after a change in the park, StoreMapGridDetails has to
// run before this.
void CUI2DMap::UpdateMap() {
  LoadMap(1);
  UpdateAllDrawRelated();
  gei_MapZoom.Update(0, 0, mPictureWidth - 1, mPictureHeight - 1);
}

// ---- Sprites ----

void CUI2DMap::Register(CUI2DMapSprite* sprite) {
  // The list is made on first need, so a sprite can be created before InitSprites has run.
  if (!mSprites) mSprites = new XnTList<CUI2DMapSprite*, CUI2DMapSprite*>;
  mSprites->AddTail(sprite);
}

void CUI2DMap::UnRegister(CUI2DMapSprite* sprite) {
  if (!mSprites) return;
  // The deleting loops take a sprite off the list before its destructor calls this, so not finding
  // it is normal.
  if (void* at = mSprites->Find(sprite)) mSprites->RemoveAt(at);
  // Keeps the hover pointer from outliving its sprite.
  if (mHoverSprite == sprite) mHoverSprite = nullptr;
}

// Empties the list but keeps it and the loaded images, so that CreateMapSprites can fill it again;
// CloseSprites gives up all of them.
void CUI2DMap::DeleteSpriteListEntries() {
  if (!mSprites) return;
  while (mSprites->GetCount() > 0) delete mSprites->RemoveHead();
  mHoverSprite = nullptr;
}

// The sprite engine is told its capacity up front, so this count must keep step with
// CreateMapSprites: a new sprite there needs its place here. Ten visitors, one guard, two
// mechanics and three littered cells need 20 + 2 + 2 + 3 = 27. Dead things are counted too though
// they get no sprite, so the count may be higher than needed.
void CUI2DMap::InitSprites() {
  int32_t count = 0;
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed) {
    const CThing* thing = e->thing;
    if (!thing) continue;
    switch (thing->GetModel()) {
      case CThing::MODEL_PERSON:
      case CThing::MODEL_ENTERTAINER:
      case CThing::MODEL_GUARD: count += 2; break;
      case CThing::MODEL_MECHANIC:
      case CThing::MODEL_HANDYMAN: count += 1; break;
      case CThing::MODEL_OBJECT: count += (static_cast<const CObject*>(thing)->mFlags & 0x10) ? 1 : 0; break;
      default: break;
    }
  }
  for (int32_t y = 0; y < mHeight; ++y)
    for (int32_t x = 0; x < mWidth; ++x)
      if (CMapCell* cell = CCellBase::MapCellOf(static_cast<MapId>(1 + x + kGrid * y)); cell && cell->GetLitter() != 0)
        ++count;
  gei_EZSprite.Init(count + kImages, kImages);
  gei_EZSprite.Enable();
  // Has to come before CreateMapSprites: a sprite made while its image is missing gets no instance
  // and stays invisible.
  for (int32_t i = 0; i < kImages; ++i) mImages[i] = gei_EZSprite.LoadSprite(kImageNames[i]);
  if (!mSprites) mSprites = new XnTList<CUI2DMapSprite*, CUI2DMapSprite*>;
  CreateMapSprites();
}

// The new sprites are not stored here because their constructor puts them on the map's list,
// through which they are later deleted. The pair in braces says when a sprite shows: 1 with a
// layer bit, 2 with a staff layer (1 handymen, 2 mechanics, 3 guards, 4 entertainers), 3 with a
// map mode.
void CUI2DMap::CreateMapSprites() {
  auto follow = [](CUI2DMapSprite* s, CThing* thing) {
    s->mThing = thing;
    // Positions are in cells with 256 fine steps each: cell 12 and fine 64 give 12.25.
    s->mMapX = static_cast<float>(thing->mX.cell) + static_cast<float>(thing->mX.fine) / 256.0f;
    s->mMapY = static_cast<float>(thing->mY.cell) + static_cast<float>(thing->mY.fine) / 256.0f;
    gUI2DMap.UpdateSpritePosition(s);
  };
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed) {
    CThing* thing = e->thing;
    if (!thing || thing->IsDead()) continue;
    switch (thing->GetModel()) {
      case CThing::MODEL_PERSON:
        follow(new CUI2DMapSprite(1, MAPSPRITE_VISITOR, {1, 0x20}, 1.0f), thing);
        follow(new CUI2DMapSprite(0, MAPSPRITE_MOOD, {3, 1}, 1.0f), thing);
        break;
      case CThing::MODEL_MECHANIC: follow(new CUI2DMapSprite(2, MAPSPRITE_STAFF, {2, 2}, 1.0f), thing); break;
      case CThing::MODEL_HANDYMAN: follow(new CUI2DMapSprite(2, MAPSPRITE_STAFF, {2, 1}, 1.0f), thing); break;
      case CThing::MODEL_ENTERTAINER:
        follow(new CUI2DMapSprite(2, MAPSPRITE_STAFF, {2, 4}, 1.0f), thing);
        follow(new CUI2DMapSprite(4, MAPSPRITE_ENTERTAINER_RANGE, {2, 4}, Radius(0) / 2), thing);
        break;
      case CThing::MODEL_GUARD:
        follow(new CUI2DMapSprite(2, MAPSPRITE_STAFF, {2, 3}, 1.0f), thing);
        follow(new CUI2DMapSprite(5, MAPSPRITE_SECURITY_RANGE, {2, 3}, Radius(3) / 2), thing);
        break;
      default: break;
    }
  }
  for (int32_t y = 0; y < mHeight; ++y) {
    for (int32_t x = 0; x < mWidth; ++x) {
      CMapCell* cell = CCellBase::MapCellOf(static_cast<MapId>(1 + x + kGrid * y));
      if (!cell || cell->GetLitter() == 0) continue;
      const uint32_t litter = cell->GetLitter();
      // Litter values 8 and 7 take their size from the radius table; any other litter gets half a
      // unit.
      const float scale = litter == 8 ? Radius(5) / 2 : litter == 7 ? Radius(2) / 2 : 0.5f;
      auto* s = new CUI2DMapSprite(3, MAPSPRITE_LITTER, {2, 1}, scale);
      // The half puts the sprite in the middle of its cell.
      s->mMapX = static_cast<float>(x) + 0.5f;
      s->mMapY = static_cast<float>(y) + 0.5f;
      UpdateSpritePosition(s);
    }
  }
  if (!gWorld) return;
  // Follows the world's chain of attractions through mNext and stops at the first id that is not
  // an attraction. Only those with the security flag 0x10 get a range circle.
  for (ThingId id = gWorld->mFirstObject; id != 0;) {
    CThing* thing = GetThing(id);
    if (!thing || thing->GetModel() != CThing::MODEL_OBJECT) break;
    auto* object = static_cast<CObject*>(thing);
    if (object->mFlags & 0x10) {
      auto* s = new CUI2DMapSprite(5, MAPSPRITE_SECURITY_RANGE, {2, 3}, Radius(4) / 2);
      s->mMapX = static_cast<float>(object->CellX()) + 0.5f;
      s->mMapY = static_cast<float>(object->CellY()) + 0.5f;
      UpdateSpritePosition(s);
    }
    id = object->mNext;
  }
}

// Goes from the inside out: sprites with their instances, then the images those were made from,
// then the engine. Image pointers are set to null so that later sprites do not use them.
void CUI2DMap::CloseSprites() {
  if (mSprites) {
    while (mSprites->GetCount() > 0) delete mSprites->RemoveHead();
    delete mSprites;
    mSprites = nullptr;
  }
  mHoverSprite = nullptr;
  for (SSpriteEngineData*& image : mImages) {
    if (image) gei_EZSprite.DeleteSprite(image);
    image = nullptr;
  }
  gei_EZSprite.Disable();
  gei_EZSprite.Close();
}

CUI2DMapSprite::CUI2DMapSprite(int32_t image, EUI2DMapSpriteID id, TUI2DMapIndividualShowStatus status, float scale)
    : mScale(scale), mId(id), mShowStatus(status), mImage(image) {
  // Without a loaded image the sprite has no instance; it still joins the list, and the methods
  // below check for that.
  if (image >= 0 && image < CUI2DMap::kImages && gUI2DMap.mImages[image])
    mInstance = gei_EZSprite.CreateSpriteInstance(gUI2DMap.mImages[image]);
  // Starts hidden until UpdateVisibilityAndColour finds that its layer or mode is on.
  if (mInstance) mInstance->mFlags |= 0x30000 | SPRITE_HIDDEN;
  gUI2DMap.Register(this);
}

CUI2DMapSprite::~CUI2DMapSprite() {
  gUI2DMap.UnRegister(this);
  if (mInstance) gei_EZSprite.DeleteSpriteInstance(mInstance);
  mInstance = nullptr;
}

void CUI2DMapSprite::SetVisibility(int32_t visible) {
  // Made 0 or 1 first, so that the comparison with the stored state also works for other non-zero
  // values.
  visible = visible ? 1 : 0;
  if (visible == mVisible) return;
  mVisible = visible;
  if (!mInstance) return;
  if (visible)
    mInstance->mFlags &= ~SPRITE_HIDDEN;
  else
    mInstance->mFlags |= SPRITE_HIDDEN;
}

void CUI2DMapSprite::SetPosition(float x, float y, float z) {
  if (mInstance) gei_EZSprite.SetSpritePosition(mInstance, x, y, z);
}

void CUI2DMapSprite::SetScale(float factor) {
  if (!mInstance) return;
  const SSpriteEngineData* image = mImage >= 0 && mImage < CUI2DMap::kImages ? gUI2DMap.mImages[mImage] : nullptr;
  const float base = image ? static_cast<float>(image->mWidth) : 16.0f;
  // Size is relative to an image 16 pixels wide: a width of 32 with factor 1.5 gives 3. Without an
  // image the factor is used as it is.
  mInstance->mSize = factor * base / 16.0f;
}

void CUI2DMapSprite::SetTint(uint32_t rgba) {
  mTint = rgba;
  if (mInstance) mInstance->mColour = rgba;
}

// Layers are bits and several can be on at once, so they are masked; staff layer and mode hold one
// value each and must match exactly. A sprite of another kind is not shown.
bool CUI2DMapSprite::Shown(int32_t layers, int32_t staffLayer, int32_t mode) const {
  switch (mShowStatus.kind) {
    case 1: return (layers & mShowStatus.value) != 0;
    case 2: return staffLayer == mShowStatus.value;
    case 3: return mode == mShowStatus.value;
    default: return false;
  }
}

void CUI2DMapSprite::UpdateVisibilityAndColour(int32_t layers, int32_t staffLayer, int32_t mode) {
  // A hidden sprite keeps its old tint; the colour is worked out again on the first call that
  // shows it.
  if (!Shown(layers, staffLayer, mode)) {
    SetVisibility(0);
    return;
  }
  SetVisibility(1);
  const CUI2DMap& map = gUI2DMap;
  CColour tint = map.mColourTable[kColourPlain];
  switch (mId) {
    case MAPSPRITE_MOOD:
      if (mThing && mThing->GetModel() == CThing::MODEL_PERSON)
        tint = map.RampColour(static_cast<CPerson*>(mThing)->mHappiness, kMoodRamp);
      break;
    case MAPSPRITE_ENTERTAINER_RANGE:
      if (mThing && mThing->GetModel() == CThing::MODEL_ENTERTAINER)
        tint = map.RampColour(CStaff_GetHappiness(mThing), kMoodRamp);
      break;
    case MAPSPRITE_VISITOR: tint = map.mColourTable[kColourVisitor]; break;
    case MAPSPRITE_LITTER: tint = map.mColourTable[kColourLitter]; break;
    case MAPSPRITE_SECURITY_RANGE: tint = map.mColourTable[kColourRange]; break;
    default: break;
  }
  const uint32_t v = tint.GetValue();
  // Moves alpha from the top byte to the bottom, from the table's order to the one SetTint takes:
  // 0xFFC8FAC8 becomes 0xC8FAC8FF.
  SetTint((v & 0xFFFFFFu) << 8 | v >> 24);
}

// Ends the global map and builds a new one in the same place, so code that uses gUI2DMap by name
// or address goes on working. The destructor runs first to free the picture and the list.
void __sinit_ui_2dmap_cpp() {
  gUI2DMap.~CUI2DMap();
  new (&gUI2DMap) CUI2DMap();
}
