/*
 * Shows a chosen rectangle of one large picture by drawing it as a grid of textured sprites, one
 * per tile. Init lays tile entries over the caller's pixels without copying them, so that memory
 * must outlive the tiles. Use picks the source area in picture pixels and Window the target
 * rectangle. In each frame Prepare asks the texture cache for the tiles and Execute draws them
 * once the cache has done its work; both give 0 until Use has accepted an area. After the pixels
 * change, Update drops the cached tiles concerned.
 */
#include "engine/scene/map_zoom.h"

#include <cmath>
#include <new>

#include "engine/core/display.h"
#include "engine/draw/draw_primitive.h"
#include "engine/draw/sprite_draw_parameters.h"
#include "engine/draw/texture_cache.h"

CMapZoom gei_MapZoom;

int CMapZoom::Init(void* pixels, int32_t width, int32_t height, int32_t rowBytes) {
  // Closing first also clears the area flag, so Use has to be called again after every Init, and a
  // failed Init leaves nothing to draw.
  Close();
  if (!pixels || width <= 0 || height <= 0 || rowBytes <= 0) return 0;
  mWidth = width, mHeight = height, mRowBytes = rowBytes;
  // Rounds up so that a partly filled tile still counts: a width of 1000 gives 16 columns, as 15
  // would cover only 960.
  mColumns = (width + kTile - 1) / kTile;
  mRows = (height + kTile - 1) / kTile;
  mTiles = new (std::nothrow) CTextureEntry[mColumns * mRows];
  if (!mTiles) return 0;
  mTileCount = mColumns * mRows;
  const int32_t format = gei_TextureSettings.mTexelFormat;
  const int32_t bytes = format >= 0 && format < 6 ? kBytesPerPixel[format] : 2;
  auto* base = static_cast<uint8_t*>(pixels);
  for (int32_t r = 0; r < mRows; ++r)
    for (int32_t c = 0; c < mColumns; ++c) {
      CTextureEntry& tile = mTiles[r * mColumns + c];
      tile.md_Flags = 0x5180000;
      tile.SetSize(kTile, kTile);
      // The stride is that of the whole picture, in pixels: 2048 bytes at 2 bytes per pixel gives
      // 1024, which carries a tile from one of its rows to the next, past its neighbours.
      tile.mRowLength = static_cast<int16_t>(rowBytes / bytes);
      // Row 1, column 2 with 2048 bytes per row and 2 bytes per pixel starts at 64 * 2048 + 2 * 64
      // * 2 = 131328.
      tile.mData = base + static_cast<size_t>(r) * kTile * rowBytes + static_cast<size_t>(c) * kTile * bytes;
    }
  return 1;
}

// The ends may equal the width and height. Empty or reversed areas are refused, which keeps the
// divisions in Execute away from zero, and a refused call leaves the earlier area in place.
int CMapZoom::Use(float xBegin, float yBegin, float xEnd, float yEnd) {
  const auto inside = [](float v, int32_t limit) { return v >= 0 && v <= static_cast<float>(limit); };
  if (!inside(xBegin, mWidth) || !inside(xEnd, mWidth) || !inside(yBegin, mHeight) || !inside(yEnd, mHeight) ||
      !(xEnd > xBegin) || !(yEnd > yBegin))
    return 0;
  mArea[0] = xBegin, mArea[1] = yBegin, mArea[2] = xEnd, mArea[3] = yEnd;
  mFlags |= 0x4;
  return 1;
}

void CMapZoom::Window(float x0, float y0, float x1, float y1) {
  mWindow[0] = x0, mWindow[1] = y0, mWindow[2] = x1, mWindow[3] = y1;
}

// Here the ends are inclusive pixels, unlike in Use, so xEnd must be below the width. Columns 60
// to 70 touch tiles 0 and 1. The count includes tiles the cache does not hold.
int CMapZoom::Update(int32_t xBegin, int32_t yBegin, int32_t xEnd, int32_t yEnd) {
  if (!mTiles || xBegin < 0 || yBegin < 0 || xEnd < xBegin || yEnd < yBegin || xEnd >= mWidth || yEnd >= mHeight)
    return -1;
  int32_t touched = 0;
  for (int32_t r = yBegin / kTile; r <= yEnd / kTile; ++r)
    for (int32_t c = xBegin / kTile; c <= xEnd / kTile; ++c) {
      CTextureEntry& tile = mTiles[r * mColumns + c];
      if ((tile.md_Flags & TEFLAG_HELD) && gei_TCache) gei_TCache->Remove(&tile);
      ++touched;
    }
  return touched;
}

int CMapZoom::Prepare() {
  if (!mTiles || !(mFlags & 0x4)) return 0;
  // An end at the picture's edge, such as 1024 of 1024, would name tile 16 of 16; the test against
  // mRows and mColumns stops that.
  for (int32_t r = static_cast<int32_t>(mArea[1]) / kTile; r <= static_cast<int32_t>(mArea[3]) / kTile && r < mRows; ++r)
    for (int32_t c = static_cast<int32_t>(mArea[0]) / kTile; c <= static_cast<int32_t>(mArea[2]) / kTile && c < mColumns;
         ++c)
      if (gei_TCache) gei_TCache->Prepare(&mTiles[r * mColumns + c], 0);
  return 1;
}

int CMapZoom::Execute() {
  if (!mTiles || !(mFlags & 0x4)) return 0;
  const float xb = mArea[0], yb = mArea[1], xe = mArea[2], ye = mArea[3];
  // Screen units per picture pixel.
  const float sx = (mWindow[2] - mWindow[0]) / (xe - xb), sy = (mWindow[3] - mWindow[1]) / (ye - yb);
  const int32_t c0 = static_cast<int32_t>(std::floor(xb / kTile)), c1 = static_cast<int32_t>(std::floor(xe / kTile));
  const int32_t r0 = static_cast<int32_t>(std::floor(yb / kTile)), r1 = static_cast<int32_t>(std::floor(ye / kTile));
  uint32_t blending = (mColour >> 24) == 0xFF ? 0x1256 : 0x556;
  if (!mFiltering) blending |= 0x20000;
  float rowY = mWindow[1];
  for (int32_t r = r0; r <= r1 && r < mRows; ++r) {
    // Only the first and last rows of tiles are cut, as fractions of a tile. An area from y 32 to
    // 160 gives 0.5 to 1, 0 to 1 and 0 to 0.5; at a scale of 2 the strips are 64, 128 and 64 high,
    // together the full 256.
    const float vs = r == r0 ? (yb - kTile * r) / kTile : 0, ve = r == r1 ? (ye - kTile * r) / kTile : 1;
    const float y0 = rowY, y1 = rowY + (ve - vs) * sy * kTile;
    rowY = y1;
    if (ve <= vs) continue;  // an area ending on a tile's first pixel row
    float columnX = mWindow[0];
    for (int32_t c = c0; c <= c1 && c < mColumns; ++c) {
      const float us = c == c0 ? (xb - kTile * c) / kTile : 0, ue = c == c1 ? (xe - kTile * c) / kTile : 1;
      const float x0 = columnX, x1 = columnX + (ue - us) * sx * kTile;
      columnX = x1;
      if (ue <= us) continue;
      const CTextureEntry& tile = mTiles[r * mColumns + c];
      SSpriteDrawParameters p = {};
      // The corners start at the lower edge, y1, and go round to the upper, y0; the v values are
      // swapped further down to match.
      p.corners[0] = {x0, -y1, mDepth, 1};
      p.corners[1] = {x1, -y1, mDepth, 1};
      p.corners[2] = {x1, -y0, mDepth, 1};
      p.corners[3] = {x0, -y0, mDepth, 1};
      p.colour = 0xFFFFFFFF;
      p.blending = blending;
      p.projection = 2;
      p.texture = const_cast<CTextureEntry*>(&tile);
      // A tile the cache does not hold has no page, and the texture inset below is then skipped as
      // well.
      p.page = (tile.md_Flags & TEFLAG_HELD) ? tile.mPageTexture : nullptr;
      if (tile.md_Flags & TEFLAG_BLEND_MASK) p.flags |= 0x4;
      float u0 = tile.mUVOriginU + tile.mUVExtentU * us, u1 = tile.mUVOriginU + tile.mUVExtentU * ue;
      float v0 = tile.mUVOriginV + tile.mUVExtentV * vs, v1 = tile.mUVOriginV + tile.mUVExtentV * ve;
      if (p.page && p.page->mWidth > 0 && p.page->mHeight > 0) {
        // Keeps the filter from reading the neighbouring texture on the page.
        const float k = (gei_Display.md_Flags & 0x2) ? 1.0f : 0.3f;
        u0 += 0.3f / p.page->mWidth, u1 -= 0.3f / p.page->mWidth;
        v0 += k / p.page->mHeight, v1 -= k / p.page->mHeight;
      }
      // Screen y runs the other way.
      p.u0 = u0, p.v0 = v1, p.u1 = u1, p.v1 = v0;
      if (gei_DrawPrimitive && !gei_DrawPrimitive->DrawSprite(&p, -3)) return 0;
    }
  }
  return 1;
}

int CMapZoom::Close() {
  for (int32_t i = 0; i < mTileCount; ++i) {
    // The cache must let go of an entry before the array is deleted, or it would keep a pointer to
    // freed memory.
    if ((mTiles[i].md_Flags & TEFLAG_HELD) && gei_TCache) gei_TCache->Remove(&mTiles[i]);
    mTiles[i].mData = nullptr;
  }
  delete[] mTiles;
  mTiles = nullptr;
  mTileCount = 0;
  mFlags = 0;
  return 1;
}
