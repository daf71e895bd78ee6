// Terrain texture choice (stored, pool or ground-cache tiles) and drawing in one batch per page.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/display.h"
#include "engine/core/light.h"
#include "engine/core/matrix.h"
#include "engine/core/system.h"
#include "engine/draw/draw_primitive.h"
#include "engine/draw/light_manager.h"
#include "engine/draw/texture_cache.h"
#include "engine/draw/texture_entry.h"
#include "engine/terrain/bkw_tunnel.h"
#include "engine/terrain/gamut.h"
#include "engine/terrain/hfield.h"
#include "engine/terrain/map_who.h"
#include "engine/terrain/proc_texture.h"
#include "host/content_overlays.h"

// Indexed by absolute cell, row * 128 + column, whereas gPortProcDraw below is indexed relative to
// the start of the procedural range. Mixing the two only shows once the range does not start at 0.
uint8_t gPortProcChosen[128 * 128];
bool gPortProcCapped = false;
CTextureEntry* gPortProcDraw[128 * 128];
PortPoolCell gPortPoolCells[128 * 128];
int32_t gPortPoolCellCount = 0;
sTileOverlay gTileOverlays[kHandlerCells];
CTextureEntry* gQuadTextures[128 * 128];

const float kCornerUV[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

// Entry k of order is the kCornerUV index given to cell corner k. With HFQ_TURN1 corner 0 takes
// index 3, which is (1, 0); the mirror alone exchanges corners 1 and 3, swapping u and v. If
// several turn bits are set, the lowest turn wins.
void CornerOrder(uint32_t flags, int32_t order[4]) {
  static const int32_t kPlain[4][4] = {{0, 1, 2, 3}, {3, 0, 1, 2}, {2, 3, 0, 1}, {1, 2, 3, 0}};
  static const int32_t kMirrored[4][4] = {{0, 3, 2, 1}, {1, 0, 3, 2}, {2, 1, 0, 3}, {3, 2, 1, 0}};
  const int turn = (flags & HFQ_TURN1) ? 1 : (flags & HFQ_TURN2) ? 2 : (flags & HFQ_TURN3) ? 3 : 0;
  std::memcpy(order, (flags & HFQ_MIRROR) ? kMirrored[turn] : kPlain[turn], 4 * sizeof(int32_t));
}

// Treats the value as four bytes, one per corner, and reorders them as CornerOrder does: result
// byte k is input byte order[k]. With HFQ_TURN1, 0x44332211 becomes 0x33221144. The two must
// change together. The mask 0x78 covers the three turn bits and the mirror.
uint32_t CHField::ProcessTextureParameters(uint32_t value, uint32_t flags) {
  if (!(flags & 0x78)) return value;
  uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  if (flags & HFQ_MIRROR) std::swap(b[1], b[3]);
  uint8_t o[4] = {b[0], b[1], b[2], b[3]};
  if (flags & HFQ_TURN1)
    o[0] = b[3], o[1] = b[0], o[2] = b[1], o[3] = b[2];
  else if (flags & HFQ_TURN2)
    o[0] = b[2], o[1] = b[3], o[2] = b[0], o[3] = b[1];
  else if (flags & HFQ_TURN3)
    o[0] = b[1], o[1] = b[2], o[2] = b[3], o[3] = b[0];
  return o[0] | (o[1] << 8) | (o[2] << 16) | (uint32_t{o[3]} << 24);
}

namespace {

// Prepare and Execute share this test, so the terrain is neither prepared nor drawn in a pass
// where neither flag is set.
bool Preparing() { return (gei_System.ms_Flags & (SYSTEM_LIGHTSCHANGED | SYSTEM_SCENECHANGED)) != 0; }

// The texture is locked before the cache is asked for it, and null is ignored so that callers can
// pass on a failed CellTexture lookup directly.
void Request(CTextureEntry* texture, float distance) {
  if (!texture) return;
  texture->Lock();
  if (gei_TCache) gei_TCache->Prepare(texture, distance);
}

// Estimates a cell's width on screen in pixels. With scale / depth = 2, a cell of 4, half a screen
// of 640 and a distance of 80, it is 2 * 4 * 640 / 80 = 64. A flat projection ignores distance.
// The camera's own y serves as the vertical distance, so the ground is taken to lie at height 0.
float ProjectedSize(const CHField& field, int32_t c, int32_t r) {
  const sHField& f = *field.mRecord;
  const float cellX = field.mRecipX != 0 ? f.cellX : 1.0f;
  const float cellZ = field.mRecipZ != 0 ? f.cellZ : 1.0f;
  const float scale = gei_ProjectionMatrix.m[0], depth = gei_ProjectionMatrix.m[11];
  // Every view is drawn across the whole screen (the projection and the viewport never take the
  // display's window, which the side-by-side stereo views set to 0.48 of it), so a cell covers the
  // screen's pixels.
  const float halfWidth = static_cast<float>(gei_Display.md_ScreenWidth) / 2.0f;
  if (!(depth > 0)) return scale * cellX * halfWidth;
  const float camX = gei_ViewMatrix->m[12], camY = gei_ViewMatrix->m[13], camZ = gei_ViewMatrix->m[14];
  const float dx = (c + 0.5f) * cellX - camX, dz = (r + 0.5f) * cellZ - camZ;
  const float distance = std::sqrt(camY * camY + dx * dx + dz * dz);
  // A camera exactly at the cell's centre gets a huge size instead of a division by zero.
  if (distance == 0) return 1e9f;
  return scale / depth * cellX * halfWidth / distance;
}

}  // namespace

// Gives each visible cell one of three texture sources: its stored texture, a pool tile, or a
// ground-cache tile. Requests are gathered over the whole grid first and the tiles made afterwards
// in one go. GetTexturesUsed repeats this walk and has to make the same choices, so any change to
// the conditions or the order belongs in both.
int CHField::Prepare() {
  if (!Preparing() || !mRecord) return 1;
  if (!(gei_System.ms_Flags & 0x100) && gei_Gamut) {
    mCellSpans = *gei_Gamut->GetQuads();
    mVertexSpans = *gei_Gamut->GetVertices();
  }
  // Zeroed before the early return, so that a frame with nothing visible cannot leave old handler
  // entries counted as valid.
  mHandlerCount = 0;
  if (mCellSpans.firstRow >= mCellSpans.lastRow) return 1;
  bool proc = (gei_TextureSettings.mFlags & 4) != 0;
  // Without a handler there is nothing to generate tiles, so the switch itself is turned off and
  // GetTexturesUsed takes the stored textures too.
  if (proc && !mProcHandler) {
    gei_TextureSettings.mFlags &= ~4u;
    proc = false;
  }
  gPortPoolCellCount = 0;
  if (proc) {
    if (PortChooseProcCells(this, &mCellSpans))
      std::fill(std::begin(gPortProcDraw), std::end(gPortProcDraw), nullptr);
    else
      gPortProcCapped = false;
  }
  const int32_t nx = mVerticesPerRow - 1;
  const int32_t bpp = TextureBytesPerPixel();
  const int32_t tileSize = proc && mProcHandler->mLandscape ? mProcHandler->mLandscape->tilesize : 0;
  uint32_t count = 0;
  for (int32_t r = mCellSpans.firstRow; r < mCellSpans.lastRow; ++r) {
    const int32_t end = std::min<int32_t>(mCellSpans.last[r], nx);
    for (int32_t c = std::max<int32_t>(mCellSpans.first[r], 0); c < end; ++c) {
      sHFieldQuad& cell = Cell(c, r);
      if (cell.flags & HFQ_HIDDEN) continue;
      const bool inRange = c >= mProcRange[0] && c <= mProcRange[2] && r >= mProcRange[1] && r <= mProcRange[3];
      if (!proc || !inRange) {
        Request(CellTexture(c, r), 0.5f);
        continue;
      }
      const int32_t rc = c - mProcRange[0], rr = r - mProcRange[1];
      const float s = ProjectedSize(*this, c, r);
      uint8_t* chosen = &gPortProcChosen[r * 128 + c];
      // A pool tile at least twice as wide as the cell appears is given up to the ground cache. A
      // 128-pixel tile is dropped at a size of 50, since 128 >= 100, but kept at 70.
      if (gPortProcCapped && *chosen && tileSize >= 16 && tileSize >= 2 * s) *chosen = 0;
      if (!gPortProcCapped || *chosen) {
        // The handler list is full at 2500 cells, and tile positions stop at 127. Cells beyond
        // either limit fall back to their stored texture, and keep HFQ_DIRTY for a later frame.
        if (count >= kHandlerCells || rc > 127 || rr > 127) {
          Request(CellTexture(c, r), 0.5f);
          continue;
        }
        // Row and column within the range share one number, with the column in the low byte: row
        // 3, column 5 is 3 * 256 + 5 = 773.
        const uint32_t key = uint32_t(rr) * 256 + uint32_t(rc);
        sTileOverlay& overlay = gTileOverlays[count];
        // The overlay copies the flags before HFQ_DIRTY is cleared from the cell, so PrepareList
        // can still tell that the tile is out of date.
        overlay = {nullptr, 0, 0, 0, cell.flags};
        if (cell.flags & HFQ_DIRTY) PortGroundDirty(key);
        cell.flags &= ~HFQ_DIRTY;
        if (cell.flags & HFQ_OVERLAY) {
          if (CTextureEntry* stored = CellTexture(c, r)) {
            overlay.texture = stored;
            overlay.width = uint32_t(stored->mSrcWidth);
            overlay.height = uint32_t(stored->mSrcHeight);
            overlay.bpp = uint32_t(bpp);
          }
        }
        // The slot holds a key here, but GetTexturesUsed reads the same union as a texture pointer
        // once PrepareList has been given the list.
        mHandlerList[count++].key = key;
        continue;
      }
      if (rc > 127 || rr > 127) {
        Request(CellTexture(c, r), 0.5f);
        continue;
      }
      const uint32_t key = uint32_t(rr) * 256 + uint32_t(rc);
      sTileOverlay overlay = {nullptr, 0, 0, 0, cell.flags};
      // A changed cell is dropped from the pool as well as from the ground cache, because
      // PoolTexture is the fallback further down and could otherwise return the old picture.
      if (cell.flags & HFQ_DIRTY) {
        PortGroundDirty(key);
        mProcHandler->DropCell(key);
      }
      cell.flags &= ~HFQ_DIRTY;
      if (cell.flags & HFQ_OVERLAY) {
        if (CTextureEntry* stored = CellTexture(c, r)) {
          overlay.texture = stored;
          overlay.width = uint32_t(stored->mSrcWidth);
          overlay.height = uint32_t(stored->mSrcHeight);
          overlay.bpp = uint32_t(bpp);
        }
      }
      PortGroundAsk(key, &overlay, s);
      gPortPoolCells[gPortPoolCellCount++] = {c, r};
    }
  }
  if (proc) {
    // Pool tiles are prepared and the ground cache is run before the loop below looks up their
    // results.
    if (count) mProcHandler->PrepareList(mHandlerList, gTileOverlays, static_cast<int32_t>(count));
    PortGroundRun(mProcHandler);
    for (int32_t i = 0; i < gPortPoolCellCount; ++i) {
      const PortPoolCell& p = gPortPoolCells[i];
      const uint32_t rc = uint32_t(p.column - mProcRange[0]), rr = uint32_t(p.row - mProcRange[1]);
      const uint32_t key = rr * 256 + rc;
      CTextureEntry* texture = PortGroundTexture(key);
      float distance = 0;
      // The sources are tried in order: ground-cache tile, then a tile the pool still holds, then
      // the stored texture. Only the stored one is requested at distance 0.5; generated tiles use
      // 0.
      if (!texture) texture = mProcHandler->PoolTexture(key);
      if (!texture) {
        texture = CellTexture(p.column, p.row);
        distance = 0.5f;
      }
      gPortProcDraw[rr * 128 + rc] = texture;
      Request(texture, distance);
    }
  }
  mHandlerCount = count;
  return 1;
}

// Writes one texture for each visible cell that is not hidden, null included, in row and column
// order. Execute reads them back by counting cells, so it must skip exactly the same ones. The
// pages array receives each distinct page once, sorted by address, and may be null if only the
// cell textures are wanted.
void CHField::GetTexturesUsed(CTextureBase** pages, int32_t* pageCount, CTextureEntry** cellTextures) {
  const bool proc = (gei_TextureSettings.mFlags & 4) && mProcHandler;
  const int32_t nx = mVerticesPerRow - 1;
  uint32_t taken = 0;
  int32_t n = 0, distinct = 0;
  for (int32_t r = mCellSpans.firstRow; r < mCellSpans.lastRow; ++r) {
    const int32_t end = std::min<int32_t>(mCellSpans.last[r], nx);
    for (int32_t c = std::max<int32_t>(mCellSpans.first[r], 0); c < end; ++c) {
      if (Cell(c, r).flags & HFQ_HIDDEN) continue;
      const bool inRange = c >= mProcRange[0] && c <= mProcRange[2] && r >= mProcRange[1] && r <= mProcRange[3];
      const int32_t rc = c - mProcRange[0], rr = r - mProcRange[1];
      CTextureEntry* texture;
      if (!proc || !inRange) {
        texture = CellTexture(c, r);
      } else if (!gPortProcCapped || gPortProcChosen[r * 128 + c]) {
        // Handler slots are taken in the order Prepare filled them. Once they run out, the
        // remaining cells were the ones refused by the full list, and they get their stored
        // texture here as well.
        texture = taken < mHandlerCount && rc <= 127 && rr <= 127 ? mHandlerList[taken++].texture : CellTexture(c, r);
      } else {
        texture = rc <= 127 && rr <= 127 ? gPortProcDraw[rr * 128 + rc] : nullptr;
        if (!texture) texture = CellTexture(c, r);
      }
      cellTextures[n++] = texture;
      CTextureBase* page = texture ? texture->mPageTexture : nullptr;
      if (pages && std::find(pages, pages + distinct, page) == pages + distinct) pages[distinct++] = page;
    }
  }
  if (pages) std::sort(pages, pages + distinct, std::less<CTextureBase*>());
  if (pageCount) *pageCount = distinct;
}

namespace {

// What one cell left in the vertex block: where its vertices start and the sizes of up to two
// polygons lying one after the other. A count of 0 ends the list.
struct QuadSaveInfo {
  CTextureBase* page;
  int32_t firstVertex;
  uint32_t spare;
  int16_t counts[2];
};

struct Corner {
  const SFVF_TLCTEX* vertex;
  uint32_t colour;
  int32_t index;
};

// Maps corner coordinates from 0 to 1 onto the rectangle the texture occupies in its page.
struct TexturePlace {
  float scaleU, scaleV, offsetU, offsetV;
};

// The sign of this determinant of x, y and w gives the winding without dividing by w, so it also
// works for corners not yet clipped. For w = 1, the points (0, 0), (1, 0), (0, 1) give 1 and face
// the viewer. A triangle seen edge on gives 0 and is dropped.
bool Facing(const SFVF_TLCTEX& a, const SFVF_TLCTEX& b, const SFVF_TLCTEX& c) {
  const float det = a.x * (b.y * c.w - b.w * c.y) - a.y * (b.x * c.w - b.w * c.x) + a.w * (b.x * c.y - b.y * c.x);
  return det > 0;
}

}  // namespace

// The four vertices are later split as a fan from the first, so the starting corner decides the
// diagonal: corners 0 and 2 with HFQ_DIAGONAL, 1 and 3 without. Bits of shade are numbered by cell
// corner, not by output position, hence the same start + k in the shift.
void PutCell(SFVF_TLCTEX* out, const Corner corners[4], uint32_t flags, const TexturePlace& place, uint32_t shade) {
  const int32_t start = (flags & HFQ_DIAGONAL) ? 0 : 1;
  for (int32_t k = 0; k < 4; ++k) {
    const Corner& corner = corners[(start + k) & 3];
    SFVF_TLCTEX& v = out[k];
    v.x = corner.vertex->x;
    v.y = corner.vertex->y;
    v.z = corner.vertex->z;
    v.w = corner.vertex->w;
    uint32_t colour = corner.colour;
    // Halves the upper three bytes together; the mask removes bits that slid in from the
    // neighbouring byte and clears the lowest one. 0xFF80C0FF becomes 0x7F406000.
    if ((shade >> ((start + k) & 3)) & 1) colour = (colour >> 1) & 0x7F7F7F00;
    v.diffuse = colour;
    v.fog = 0;
    v.uv[0][0] = kCornerUV[corner.index][0] * place.scaleU + place.offsetU;
    v.uv[0][1] = kCornerUV[corner.index][1] * place.scaleV + place.offsetV;
  }
}

namespace {

// One vertex block of the terrain: a primitive opened on the draw layer, the cells written into its
// vertices, and their records. Indices are 16-bit, so a block holds at most 65,536 vertices; a
// field seen whole takes a second block.
struct TerrainBlock {
  CDrawPrimitive* dp = nullptr;
  uint32_t mode = 0;
  SPrimitive* batch = nullptr;
  SFVF_TLCTEX* base = nullptr;
  const SFVF_TLCTEX* room = nullptr;  // 24 places before the end stay free for a clipped cell
  int32_t used = 0;
  std::vector<QuadSaveInfo>* records = nullptr;

  bool Open(CTextureBase* page) {
    batch = dp->GetNextPrimitive(CRENDERMEMORYFLAGS_STATIC, PRIMITIVE_TRIANGLELIST, FVF_TLCTEX, static_cast<int>(mode), page);
    if (!batch) return false;
    base = static_cast<SFVF_TLCTEX*>(batch->mps_Vertices);
    const SFVF_TLCTEX* end = reinterpret_cast<const SFVF_TLCTEX*>(dp->mps_VertexEnd);
    // Counting from base, the limit is the smaller of 65,536 vertices and the memory the primitive
    // has.
    room = (end - base > 0x10000 ? base + 0x10000 : end) - 24;
    used = 0;
    records->clear();
    return true;
  }
  // Tested before a cell is written. Clipping a triangle by six planes adds at most one corner per
  // plane, giving 9 at most, so the two triangles of a cell need no more than 18 of the 24 places.
  bool Fits() const { return base + used + 24 <= room; }

  // Projects the block and hands it to the draw layer as one batch per page. 0 when a batch is refused.
  int Close() {
    batch->md_NumVertices = used;
    if (records->empty()) {
      batch->md_NumVertices = 0;
      return dp->ExecuteCurrentPrimitive(-1);  // closes the empty batch without drawing it
    }
    if (gei_Display.md_Flags & 0x2000) dp->CheckFogOnCurrentPrimitive();
    // Projection runs once for the whole block, before the first batch goes out, because the
    // batches of all its pages index the same vertices.
    dp->ProjectCurrentPrimitive(0);
    // Sorting brings the cells of a page together so that each page forms one run. Being stable,
    // it keeps the cells of a page in the order they were walked.
    std::stable_sort(records->begin(), records->end(),
                     [](const QuadSaveInfo& a, const QuadSaveInfo& b) { return std::less<CTextureBase*>()(a.page, b.page); });
    const uint16_t* indexRoom = dp->mps_IndexEnd;
    // The product is formed unsigned because a large vertex count would overflow a signed integer.
    // All batches of the block get the same key.
    const int32_t depthKey = static_cast<int32_t>(static_cast<uint32_t>(used) * 2000000u);
    const std::vector<QuadSaveInfo>& r = *records;
    for (size_t i = 0; i < r.size();) {
      size_t j = i;
      while (j < r.size() && r[j].page == r[i].page) ++j;
      // The first run uses the primitive that Open obtained; each later page needs a duplicate of
      // it.
      if (i > 0) {
        batch = dp->DuplicateCurrentPrimitive(CRENDERMEMORYFLAGS_STATIC, PRIMITIVE_TRIANGLELIST, FVF_TLCTEX,
                                              static_cast<int>(mode), r[i].page);
        if (!batch) return 1;
      }
      batch->mp_Texture = r[i].page;
      batch->md_TextureTag = static_cast<int32_t>(r[i].spare);
      int32_t indexCount = 0;
      for (size_t k = i; k < j; ++k) {
        int32_t first = r[k].firstVertex;
        for (int p = 0; p < 2 && r[k].counts[p]; ++p) {
          const int32_t count = r[k].counts[p];
          // Turns each polygon into a fan around its first vertex: four vertices from 8 give 8, 9,
          // 10 and 8, 10, 11. The room test covers three indices at a time, so a full index buffer
          // ends on a whole triangle.
          for (int32_t t = 1; t + 1 < count && batch->mps_Indices + indexCount + 3 <= indexRoom; ++t) {
            batch->mps_Indices[indexCount++] = static_cast<uint16_t>(first);
            batch->mps_Indices[indexCount++] = static_cast<uint16_t>(first + t);
            batch->mps_Indices[indexCount++] = static_cast<uint16_t>(first + t + 1);
          }
          first += count;
        }
      }
      batch->md_Flags = (batch->md_Flags & ~0x110u) | 0x100u;
      batch->md_NumVertices = used;
      batch->md_NumIndices = indexCount;
      const int result = dp->ExecuteCurrentPrimitive(static_cast<float>(depthKey));
      if (!result) return result;
      i = j;
    }
    return 1;
  }
};

}  // namespace

// Draws the cells that Prepare chose textures for. Lighting and texture lookup come first, then
// the rows are walked with two projected vertex rows in hand, and each cell is culled, clipped if
// necessary and added to the block. The large work arrays are static, so the function must not be
// entered again while it is running.
int CHField::Execute() {
  if (!mRecord || mCellSpans.firstRow >= mCellSpans.lastRow || !Preparing()) return 1;
  // The terrain is lit in world space, by the world's lights: the chain is gathered afresh, as the
  // one the frame's preparation left behind holds whatever lights were prepared last (the
  // interface's among them).
  static CMatrix identity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
  gev_LightChain = nullptr;
  if (gei_MapWho && gei_MapWho->FrontList(7)) gei_MapWho->FrontList(7)->PrepareLights();
  if (gei_LightManager) gei_LightManager->PrepareLighting(&identity, nullptr);
  CalcFullLighting();
  static CTextureBase* pages[128 * 128 + 1];
  int32_t pageCount = 0;
  GetTexturesUsed(pages, &pageCount, gQuadTextures);
  CDrawPrimitive* dp = gei_DrawPrimitive;
  if (!dp) return 1;
  static std::vector<QuadSaveInfo> records;
  TerrainBlock block;
  block.dp = dp;
  block.mode = (gei_Display.md_Flags & 0x200000) ? 0x101256u : 0x1256u;
  block.records = &records;
  if (!block.Open(pageCount ? pages[0] : nullptr)) return 1;

  const int32_t nx = mVerticesPerRow - 1, nz = mVertexRows - 1;
  const bool imported = gModBkwWorlds && kvl::gBkwThemeIsMod;
  // Display flag 0x0800 turns off the darkening of shaded cells.
  const bool halve = !(gei_Display.md_Flags & 0x0800);
  static SFVF_TLCTEX rows[2][kHFieldRows];
  static uint8_t codes[2][kHFieldRows];
  int32_t n = 0;
  int current = 0;
  const int32_t firstRow = mCellSpans.firstRow;
  // The first vertex row is projected ahead of the loop. From then on each pass projects only row
  // r + 1 and reuses the other, so every row is transformed once.
  CalcLine(codes[current], rows[current], mVertexSpans.first[firstRow], mVertexSpans.last[firstRow], firstRow);
  bool full = false;
  for (int32_t r = firstRow; r < mCellSpans.lastRow && !full; ++r) {
    const int next = current ^ 1;
    CalcLine(codes[next], rows[next], mVertexSpans.first[r + 1], mVertexSpans.last[r + 1], r + 1);
    const int32_t end = std::min<int32_t>(mCellSpans.last[r], nx);
    for (int32_t c = std::max<int32_t>(mCellSpans.first[r], 0); c < end; ++c) {
      const uint32_t flags = Cell(c, r).flags;
      if (flags & HFQ_HIDDEN) continue;
      // The counter moves on before the view test below, as GetTexturesUsed stored an entry for
      // cells outside the view too. Skipping first would shift the textures of all later cells.
      CTextureEntry* texture = gQuadTextures[n++];
      const int32_t vx[4] = {c, c, c + 1, c + 1}, vz[4] = {r, r + 1, r + 1, r};
      const int which[4] = {current, next, next, current};
      uint8_t all, any;
      CellCodes(codes, current, next, c, all, any);
      if (all) continue;
      if (!block.Fits()) {
        // The block is full: it is drawn and the cells go on in a new one, while the pool has room.
        const bool wrote = block.used > 0;
        const int result = block.Close();
        if (!result) return result;
        // A block that took no cell, a refused new block or one with too little room ends the
        // drawing, since trying again would not help. A primitive still open at that point is
        // closed without drawing.
        if (!wrote || !block.Open(texture ? texture->mPageTexture : nullptr) || !block.Fits()) {
          if (block.batch && dp->mps_Current == block.batch) dp->ExecuteCurrentPrimitive(-1);
          full = true;
          break;
        }
      }
      // Taken only after the room test, because opening a new block changes the base and resets
      // the count.
      SFVF_TLCTEX* const base = block.base;
      int32_t& used = block.used;
      int32_t order[4];
      CornerOrder(flags, order);
      Corner corners[4];
      uint32_t shade = (flags & HFQ_SHADED) ? 0xF : 0;
      if (imported) {
        shade = 0;
        for (int k = 0; k < 4; ++k)
          if (Cell(std::min(vx[k], nx - 1), std::min(vz[k], nz - 1)).flags & HFQ_SHADED) shade |= 1u << k;
      }
      if (!halve) shade = 0;
      for (int k = 0; k < 4; ++k) corners[k] = {&rows[which[k]][vx[k]], mVertexColours[vz[k]][vx[k]], order[k]};
      TexturePlace place = {0, 0, 0, 0};
      if (texture) place = {texture->mUVExtentU, texture->mUVExtentV, texture->mUVOriginU, texture->mUVOriginV};
      SFVF_TLCTEX quad[4];
      PutCell(quad, corners, flags, place, shade);
      // The corners of a cell need not lie in one plane, so one half can face the viewer while the
      // other faces away.
      const bool front0 = Facing(quad[0], quad[1], quad[2]), front1 = Facing(quad[0], quad[2], quad[3]);
      QuadSaveInfo info = {texture ? texture->mPageTexture : nullptr, used, texture ? texture->mSpare : 0xFFFFFFFF,
                           {0, 0}};
      int polygons = 0;
      // No corner is outside any plane, so the vertices can be copied unclipped: four when both
      // halves face the viewer, three when only one does.
      if (!any) {
        if (front0 && front1) {
          std::memcpy(base + used, quad, sizeof quad);
          info.counts[polygons++] = 4;
          used += 4;
        } else if (front0 || front1) {
          // The first half is corners 0, 1, 2 of the quad and the second 0, 2, 3.
          const SFVF_TLCTEX tri[3] = {quad[0], front0 ? quad[1] : quad[2], front0 ? quad[2] : quad[3]};
          std::memcpy(base + used, tri, sizeof tri);
          info.counts[polygons++] = 3;
          used += 3;
        }
      } else {
        for (int t = 0; t < 2; ++t) {
          if (!(t == 0 ? front0 : front1)) continue;
          SFVF_TLCTEX in[10] = {quad[0], quad[t + 1], quad[t + 2]};
          uint8_t triCodes = 0;
          // The codes are gathered again for this triangle alone, since the bits in any may come
          // from the corner it does not use.
          for (const SFVF_TLCTEX& v : {in[0], in[1], in[2]}) triCodes |= ClipCode(v.x, v.y, v.z, v.w) & 0x3F;
          int count = 3;
          // The clipped polygon is written straight into the block. When nothing is left of it,
          // used does not move and the next polygon overwrites the place.
          if (!gei_Clipping->ClipPoly(triCodes, base + used, in, count, sizeof(SFVF_TLCTEX)) || count < 3) continue;
          info.counts[polygons++] = static_cast<int16_t>(count);
          used += count;
        }
      }
      // Cells with both halves culled or clipped away leave no record, and Close treats a block
      // without records as empty.
      if (polygons) records.push_back(info);
    }
    current = next;
  }
  // The last block was already closed when the room ran out, so it must not be closed again.
  if (full) return 1;
  return block.Close();
}
