// The clouds' shadows: the sky's texture laid as a thin layer just above the terrain, its texture
// coordinates following the sky so that the pattern drifts with the clouds.
#include <algorithm>
#include <cstring>

#include "engine/core/display.h"
#include "engine/core/matrix.h"
#include "engine/core/system.h"
#include "engine/draw/draw_primitive.h"
#include "engine/draw/texture_entry.h"
#include "engine/terrain/hfield.h"
#include "engine/terrain/sky.h"

// Both scales count only once their flag is set. DrawSkyShadow puts 1 in a scale whose flag is
// still false when it rebuilds the layer, so code that sets a scale must set the flag too or its
// value is replaced.
float gShadowUScale = 0, gShadowVScale = 0;
bool gShadowUInitialized = false, gShadowVInitialized = false;

namespace {

// Rows and columns are vertex numbers and both ends are included, so a step from row 10 to row 10
// raises one row.
struct AdjustStep {
  int32_t row0, row1, column0, column1;
  float height;
};

// Raised rectangles of vertices within the first 17 vertex rows; overlapping steps add up.
constexpr AdjustStep kAdjustSteps[] = {
    {0, 12, 28, 30, 4},  {11, 13, 31, 43, 4}, {11, 16, 44, 46, 4}, {0, 12, 29, 29, 4},  {11, 12, 30, 44, 4},
    {11, 16, 45, 45, 4}, {10, 10, 31, 47, 1}, {8, 8, 32, 34, 1},   {9, 9, 31, 46, 1},   {0, 8, 31, 32, 1},
    {6, 8, 33, 34, 1},   {7, 8, 35, 39, 1},   {0, 12, 66, 68, 4},  {11, 13, 53, 65, 4}, {11, 16, 50, 52, 4},
    {0, 12, 67, 67, 4},  {11, 12, 52, 67, 4}, {11, 16, 51, 51, 4}, {10, 10, 49, 65, 1}, {8, 8, 48, 50, 1},
    {9, 9, 49, 65, 1},   {0, 8, 63, 65, 1},   {6, 8, 63, 65, 1},   {7, 8, 58, 62, 1},   {0, 6, 33, 46, 1.4f},
    {0, 6, 50, 60, 1.4f}, {0, 4, 46, 49, 1.4f},
};

// Takes the sign of the determinant of the three (x, y, w) rows, which gives the winding without
// dividing by w, so it can run before clipping. With w = 1, the points (0,0), (1,0), (0,1) give 1
// and are kept; the reverse order gives -1. A triangle without area gives 0 and is dropped.
bool Facing(const SFVF_TLCTEX& a, const SFVF_TLCTEX& b, const SFVF_TLCTEX& c) {
  const float det = a.x * (b.y * c.w - b.w * c.y) - a.y * (b.x * c.w - b.w * c.x) + a.w * (b.x * c.y - b.y * c.x);
  return det > 0;
}

}  // namespace

// Adds the steps onto whatever the adjusted heights hold, so a second call raises the same
// vertices again; it belongs after a fresh fill of the heights. Row 0, column 29 lies in two steps
// of 4 and rises by 8. Steps reaching past a smaller field are cut at its last row and column.
void CHField::AdjustHField() {
  if (!mAdjustedHeights || !mRecord) return;
  const int32_t nx = mVerticesPerRow - 1, nz = mVertexRows - 1;
  for (const AdjustStep& step : kAdjustSteps)
    for (int32_t r = step.row0; r <= std::min(step.row1, nz); ++r)
      for (int32_t c = step.column0; c <= std::min(step.column1, nx); ++c)
        mAdjustedHeights[r * (nx + 1) + c] += step.height;
}

// Projects one vertex row into arrays indexed by column, not packed from zero. Columns outside
// first to last keep what an earlier row left there, so callers may read only columns inside the
// span. A first of 127 or a last of -1 marks an empty row. The lift keeps the layer off the
// terrain's own surface.
void CHField::CalcShadowLine(uint8_t* codes, SFVF_TLCTEX* vertices, int32_t first, int32_t last, int32_t row) {
  if (first == 127 || last == -1 || !mRecord) return;
  const sHField& f = *mRecord;
  const float lift = gei_Display.md_GroundLift;
  for (int32_t x = first; x <= last; ++x) {
    const int32_t i = row * mVerticesPerRow + x;
    const float p[3] = {f.originX + x * f.cellX, (mAdjustedHeights ? mAdjustedHeights[i] : mHeights[i]) + lift,
                        f.originZ + row * f.cellZ};
    ProjectCorner(p, vertices[x], codes[x]);
  }
}

// The four vertices of one layer cell, from corner 0 with the diagonal bit, else corner 1.
void PutCell_2(SFVF_TLCTEX* out, const SFVF_TLCTEX* const corners[4], const int32_t rows[4], bool diagonal,
               uint32_t colour, const float uv[4][2], const CTextureEntry& place) {
  // The caller cuts the quad into a fan from out[0], so the starting corner chooses the diagonal:
  // order 0,1,2,3 splits along 0-2, and order 1,2,3,0 splits along 1-3. It has to follow the
  // cell's own split for the layer to lie parallel to the ground.
  const int32_t start = diagonal ? 0 : 1;
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t corner = (start + k) & 3;
    SFVF_TLCTEX& v = out[k];
    v.x = corners[corner]->x;
    v.y = corners[corner]->y;
    v.z = corners[corner]->z;
    v.w = corners[corner]->w;
    // Corners on the field's vertex row 0 lose the low colour byte, so 0x11223380 becomes
    // 0x11223300 and the value blends across the first row of cells.
    v.diffuse = rows[corner] == 0 ? colour & 0xFFFFFF00u : colour;
    v.fog = 0;
    v.uv[0][0] = uv[corner][0] * place.mUVExtentU + place.mUVOriginU;
    v.uv[0][1] = uv[corner][1] * place.mUVExtentV + place.mUVOriginV;
  }
}

// Either shifts the batch kept from an earlier call or builds a new one. A rebuild happens when
// lights or scene changed, or when no batch is kept. A return of 1 also covers having nothing to
// draw.
int CHField::DrawSkyShadow() {
  if (!mAdjustedHeights || !mRecord || !gei_Sky) return 1;
  const float* sky = gei_Sky->GetPosition();
  const bool preparing = gei_System.ms_Flags & (SYSTEM_LIGHTSCHANGED | SYSTEM_SCENECHANGED);
  if (!preparing && mShadowBatch) {
    // Only the movement since the last call is added, so the stored position must be renewed every
    // time; otherwise the same drift would be added again. The vertices are changed in place,
    // which relies on the kept batch's memory still being alive.
    const float du = sky[0] - mSkyPosition[0], dv = sky[2] - mSkyPosition[2];
    std::memcpy(mSkyPosition, sky, sizeof mSkyPosition);
    auto* kept = static_cast<SFVF_TLCTEX*>(mShadowBatch->mps_Vertices);
    for (int32_t i = 0; i < mShadowBatch->md_NumVertices; ++i) {
      kept[i].uv[0][0] += du;
      kept[i].uv[0][1] += dv;
    }
    return 1;
  }
  CTextureEntry* texture = gei_Sky->GetSkyTEntry();
  if (!texture) return 1;
  // With bits 0x0C00 cleared first, adding 0x800 cannot carry into higher bits, so it acts like
  // the OR in the other branch.
  uint32_t mode = texture->GetBlendingMode() & ~0x0C00u;
  if (gei_Display.md_Flags & 0x2000)
    mode |= 0x100800;
  else
    mode += 0x800;
  CDrawPrimitive* dp = gei_DrawPrimitive;
  SPrimitive* batch = dp ? dp->GetNextPrimitive(CRENDERMEMORYFLAGS_STATIC, PRIMITIVE_TRIANGLELIST, FVF_TLCTEX,
                                                static_cast<int>(mode), texture->mPageTexture)
                         : nullptr;
  // Stored even when null, so that the next call tries to build again instead of shifting an old
  // batch.
  mShadowBatch = batch;
  if (!batch) return 1;
  batch->md_Flags = (gei_Display.md_Flags & 0x2000) ? 96 : 32;
  SFVF_TLCTEX* vertices = static_cast<SFVF_TLCTEX*>(batch->mps_Vertices);
  // The pool's end, and no further than 16-bit indices reach.
  const SFVF_TLCTEX* vertexRoom = std::min(reinterpret_cast<SFVF_TLCTEX*>(dp->mps_VertexEnd), vertices + 0x10000) - 16;
  const uint16_t* indexRoom = dp->mps_IndexEnd - 24;
  if (!gShadowUInitialized) gShadowUScale = 1, gShadowUInitialized = true;
  if (!gShadowVInitialized) gShadowVScale = 1, gShadowVInitialized = true;
  std::memcpy(mSkyPosition, sky, sizeof mSkyPosition);

  const uint32_t colour = static_cast<uint32_t>(gei_Display.md_SkyShadowValue);
  const int32_t nx = mVerticesPerRow - 1;
  // Two projected rows are enough, since a cell touches only its own row and the next; current and
  // next swap by XOR, and each row is projected once. Being static, they are shared between calls,
  // so the function must not run twice at the same time.
  static SFVF_TLCTEX rows[2][kHFieldRows];
  static uint8_t codes[2][kHFieldRows];
  uint16_t* indices = batch->mps_Indices;
  int32_t used = 0, indexCount = 0;
  bool full = false;
  int current = 0;
  if (mCellSpans.firstRow < mCellSpans.lastRow) {
    const int32_t firstRow = mCellSpans.firstRow;
    CalcShadowLine(codes[current], rows[current], mVertexSpans.first[firstRow], mVertexSpans.last[firstRow], firstRow);
    for (int32_t r = firstRow; r < mCellSpans.lastRow && !full; ++r) {
      const int next = current ^ 1;
      CalcShadowLine(codes[next], rows[next], mVertexSpans.first[r + 1], mVertexSpans.last[r + 1], r + 1);
      const int32_t end = std::min<int32_t>(mCellSpans.last[r], nx);
      for (int32_t c = std::max<int32_t>(mCellSpans.first[r], 0); c < end; ++c) {
        // Corners run 0 (c, r), 1 (c, r+1), 2 (c+1, r+1), 3 (c+1, r). The array which names the
        // row buffer holding each, and must match vz.
        const int32_t vx[4] = {c, c, c + 1, c + 1}, vz[4] = {r, r + 1, r + 1, r};
        const int which[4] = {current, next, next, current};
        uint8_t all, any;
        CellCodes(codes, current, next, c, all, any);
        if (all) continue;
        // Tested once per cell for the worst case. A triangle cut by six planes has at most nine
        // corners, so two need 18 vertices and 2 x 7 x 3 = 42 indices; the 24 asked for here and
        // the 24 held back in indexRoom cover that.
        if (vertices + used + 24 > vertexRoom || indices + indexCount + 24 > indexRoom) {
          full = true;
          break;
        }
        const SFVF_TLCTEX* corners[4];
        float uv[4][2];
        for (int k = 0; k < 4; ++k) {
          corners[k] = &rows[which[k]][vx[k]];
          uv[k][0] = (sky[0] + vx[k] * 0.023f) * gShadowUScale;
          // The second coordinate falls as rows grow: with no drift and scale 1, rows 0, 1 and 2
          // give 0.023, 0 and -0.023.
          uv[k][1] = (sky[2] + 0.023f - vz[k] * 0.023f) * gShadowVScale;
        }
        SFVF_TLCTEX quad[4];
        PutCell_2(quad, corners, vz, Cell(c, r).flags & HFQ_DIAGONAL, colour, uv, *texture);
        for (int t = 0; t < 2; ++t) {
          const SFVF_TLCTEX& a = quad[0];
          const SFVF_TLCTEX& b = quad[t + 1];
          const SFVF_TLCTEX& d = quad[t + 2];
          if (!Facing(a, b, d)) continue;
          SFVF_TLCTEX in[10] = {a, b, d};
          int count = 3;
          if (any) {
            uint8_t triCodes = 0;
            // The cell's code mixes all four corners, so the code is worked out again for this
            // triangle's own three.
            for (int k = 0; k < 3; ++k) triCodes |= ClipCode(in[k].x, in[k].y, in[k].z, in[k].w) & 0x3F;
            // ClipPoly updates count, which sizes the fan below. On failure used stays put, and
            // the next triangle overwrites anything written here.
            if (!gei_Clipping->ClipPoly(triCodes, vertices + used, in, count, sizeof(SFVF_TLCTEX)) || count < 3)
              continue;
          } else {
            std::memcpy(vertices + used, in, 3 * sizeof(SFVF_TLCTEX));
          }
          for (int32_t k = 1; k + 1 < count; ++k) {
            indices[indexCount++] = static_cast<uint16_t>(used);
            indices[indexCount++] = static_cast<uint16_t>(used + k);
            indices[indexCount++] = static_cast<uint16_t>(used + k + 1);
          }
          used += count;
        }
      }
      current = next;
    }
  }
  batch->md_NumVertices = used;
  batch->md_NumIndices = indexCount;
  if (used && indexCount) {
    // The product is taken unsigned because wrapping is defined there: 100 vertices give
    // 190000000, while 1131 already pass the int32 range.
    const int32_t depthKey = static_cast<int32_t>(static_cast<uint32_t>(used) * 1900000u);
    return dp->ExecuteCurrentPrimitive(static_cast<float>(depthKey));
  }
  batch->md_NumVertices = 0;
  // Forgetting the empty batch makes the next call rebuild rather than shift nothing.
  mShadowBatch = nullptr;
  return dp->ExecuteCurrentPrimitive(-1);  // closes the empty batch without drawing it
}
