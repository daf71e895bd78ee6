/*
 * Binds a model's height grid, finds the cells the camera can see, lights the vertices and
 * projects them for drawing. InitField has to accept a record first: DivideAndConquer,
 * CalcFullLighting and CalcLine do nothing while mRecord is null. DivideAndConquer collects
 * visible columns per vertex row in mVertexSpans, CloseSpans turns these into mCellSpans, and
 * CheckGamutArea tests areas against the result. CalcLine, ProjectCorner and CellCodes then handle
 * corners one row at a time. Heights and cells stay in the arena and are only pointed to, while
 * the texture handler and the adjusted heights are owned and freed here.
 */
#include "engine/terrain/hfield.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/game_switches.h"
#include "engine/core/display.h"
#include "engine/core/system.h"
#include "engine/draw/light_manager.h"
#include "engine/draw/texture_entry.h"
#include "engine/models/v3e2.h"
#include "engine/terrain/bkw_tunnel.h"
#include "engine/terrain/gamut.h"
#include "engine/terrain/map_who.h"
#include "engine/terrain/proc_texture.h"
#include "host/arena.h"

CHField* gei_HField = nullptr;

namespace {

// These values let min and max widen an empty row with no special case: adding columns 10 to 12
// gives min(127, 10) = 10 and max(-1, 12) = 12. CalcLine takes a first column of 127 to mean that
// the row is empty.
constexpr int16_t kEmptyFirst = 127, kEmptyLast = -1;

// With firstRow above lastRow, row loops run zero times, and Prepare and Execute read firstRow >=
// lastRow as nothing visible.
void EmptySpans(SSpans& spans) {
  spans.firstRow = 127;
  spans.lastRow = -1;
  for (int32_t i = 0; i < kSpanRows; ++i) {
    spans.first[i] = kEmptyFirst;
    spans.last[i] = kEmptyLast;
  }
}

// The bytes are copied because a position inside a file or table need not be aligned for a direct
// 32-bit read.
uint32_t U32At(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

// The offset is compared with the size before being subtracted from it, so size - at cannot wrap
// below zero. At the largest grid, 128 by 128 cells, the record must count 129 * 129 = 16641
// vertices, whose heights take 66564 bytes, and its 16384 cells take 65536 bytes.
bool HFieldInFile(const uint8_t* data, size_t size) {
  if (!data || size < 0x70) return false;
  const uint64_t at = U32At(data + 0x6C);
  if (at == 0) return true;
  if (at > size || size - at < sizeof(sHField)) return false;
  sHField f;
  std::memcpy(&f, data + at, sizeof f);
  if (f.across < 1 || f.across > 128 || f.down < 1 || f.down > 128) return false;
  const uint64_t vertices = uint64_t{f.across + 1} * (f.down + 1);
  if (f.vertexCount != vertices) return false;
  const uint64_t cells = uint64_t{f.across} * f.down;
  auto inside = [&](uint64_t offset, uint64_t bytes) { return offset != 0 && offset <= size && bytes <= size - offset; };
  return inside(f.heights, 4 * vertices) && inside(f.cells, 4 * cells);
}

CHField::CHField() {
  EmptySpans(mVertexSpans);
  EmptySpans(mCellSpans);
}

// Close frees the same two things and nulls their pointers, so destroying a field that was already
// closed frees nothing twice.
CHField::~CHField() {
  if (mProcHandler) {
    mProcHandler->Close();
    delete mProcHandler;
  }
  delete[] mAdjustedHeights;
}

// Returns 0 both when a field already exists and when memory runs out; only the second pushes an
// error.
int HField_Init() {
  if (gei_HField) return 0;
  gei_HField = new (std::nothrow) CHField;
  if (!gei_HField) {
    gei_ErrorHandler.Push(3, kErrOutOfMemory);
    return 0;
  }
  return 1;
}

int HField_Close() {
  if (!gei_HField) return 1;
  delete gei_HField;
  gei_HField = nullptr;
  return 1;
}

int CHField::Init(tag_sV3E2Header* model) {
  return InitField(ModelHeightField(model), ModelTextureTable(model), ModelTextureCount(model));
}

// Clearing mRecord first leaves the field not Ready when the new record is refused. The limit of
// 128 cells a side keeps a row within 129 vertices, the size of the colour and projection rows
// (kHFieldRows).
int CHField::InitField(const sHField* field, const uint8_t* textureTable, uint32_t textureCount) {
  mRecord = nullptr;
  if (!field || field->across < 1 || field->across > 128 || field->down < 1 || field->down > 128) return 0;
  if (field->vertexCount != (field->across + 1) * (field->down + 1) || !field->heights || !field->cells) return 0;
  mRecord = field;
  mTextureTable = textureTable;
  mTextureCount = textureTable ? textureCount : 0;
  mHeights = reinterpret_cast<const float*>(kvl::gArenaBase + field->heights);
  mCells = reinterpret_cast<sHFieldQuad*>(kvl::gArenaBase + field->cells);
  mVerticesPerRow = static_cast<int32_t>(field->across) + 1;
  mVertexRows = static_cast<int32_t>(field->down) + 1;
  mRecipX = field->cellX != 0 ? 1.0f / field->cellX : 0;
  mRecipZ = field->cellZ != 0 ? 1.0f / field->cellZ : 0;
  // Slopes are scaled by the field's height range: heights from 0 to 20 give 0.05. A flat field
  // has no range to divide by and takes 0.0625.
  mNormalScale = field->highest != field->lowest ? 1.0f / (field->highest - field->lowest) : 0.0625f;
  mLightingStamp = kNeverLit;
  EmptySpans(mVertexSpans);
  EmptySpans(mCellSpans);
  if (gei_Display.md_Flags & 0x10000) {
    // The old copy goes first because the new field may have another vertex count. If the
    // allocation fails, setup carries on without adjusted heights.
    delete[] mAdjustedHeights;
    mAdjustedHeights = new (std::nothrow) float[field->vertexCount];
    if (mAdjustedHeights) {
      std::memcpy(mAdjustedHeights, mHeights, sizeof(float) * field->vertexCount);
      AdjustHField();
    }
  }
  return InitGamut();
}

// The extents and height limits are set before CalcFurthestDistance, which takes no arguments and
// so depends on what the gamut already holds. A missing gamut or map is skipped and still counts
// as success.
int CHField::InitGamut() {
  const sHField& f = *mRecord;
  if (gei_Gamut) {
    gei_Gamut->SetX(f.originX, f.originX + f.cellX * f.across, f.cellX);
    gei_Gamut->SetZ(f.originZ, f.originZ + f.cellZ * f.down, f.cellZ);
    gei_Gamut->SetYClipper(f.lowest, f.highest);
    gei_Gamut->CalcFurthestDistance();
  }
  if (gei_MapWho) gei_MapWho->Init(static_cast<int32_t>(f.across), static_cast<int32_t>(f.down));
  return 1;
}

int CHField::Close() {
  if (mProcHandler) {
    mProcHandler->Close();
    delete mProcHandler;
    mProcHandler = nullptr;
  }
  delete[] mAdjustedHeights;
  mAdjustedHeights = nullptr;
  mShadowBatch = nullptr;
  mRecord = nullptr;
  mTextureTable = nullptr;
  mTextureCount = 0;
  mHeights = nullptr;
  mCells = nullptr;
  EmptySpans(mVertexSpans);
  EmptySpans(mCellSpans);
  return 1;
}

// Both ends are inclusive. Prepare numbers generated tiles from the first column and row, so with
// a range starting at column 10, cell column 13 becomes tile column 3.
void CHField::ProcTextureRange(int32_t firstColumn, int32_t firstRow, int32_t lastColumn, int32_t lastRow) {
  mProcRange[0] = firstColumn;
  mProcRange[1] = firstRow;
  mProcRange[2] = lastColumn;
  mProcRange[3] = lastRow;
}

// A table entry takes 8 bytes, with the texture record's arena offset in the second half: index 3
// reads bytes 28 to 31. No table, an index past its end or an offset of 0 gives null.
CTextureEntry* CHField::CellTexture(int32_t x, int32_t z) const {
  const uint32_t index = Cell(x, z).texture;
  if (!mTextureTable || index >= mTextureCount) return nullptr;
  const uint32_t record = U32At(mTextureTable + 8 * size_t{index} + 4);
  return record ? TextureRecordEntry(reinterpret_cast<const uint8_t*>(kvl::gArenaBase + record)) : nullptr;
}

void PT_SetRange(int32_t firstColumn, int32_t firstRow, int32_t lastColumn, int32_t lastRow) {
  if (gei_HField) gei_HField->ProcTextureRange(firstColumn, firstRow, lastColumn, lastRow);
}
void PT_Enable() { gei_TextureSettings.mFlags |= 4; }
void PT_Disable() { gei_TextureSettings.mFlags &= ~4u; }
int PT_Load(const char* path, int32_t tileSize) {
  return gei_HField ? gei_HField->LoadProcTextures(path, tileSize) : 1;
}

// Visibility.

void CHField::TestConQuad(int32_t x0, int32_t z0, int32_t x1, int32_t z1) {
  // The cells are tested as a box spanning the field's whole height range, so no heights need
  // reading, at the price of accepting some cells whose own ground is out of view. Bits 0, 1 and 2
  // of i choose the x, y and z side of each corner.
  const sHField& f = *mRecord;
  float corners[8][3], clip[8][4];
  for (int i = 0; i < 8; ++i) {
    corners[i][0] = f.originX + ((i & 1) ? x1 : x0) * f.cellX;
    corners[i][1] = (i & 2) ? f.highest : f.lowest;
    corners[i][2] = f.originZ + ((i & 4) ? z1 : z0) * f.cellZ;
    gei_FinalMatrix->TransformVertex(clip[i], corners[i], 0);
  }
  // A bit left in all means that every corner is outside the same plane, so the box cannot be
  // seen. No bit in any means that the box is wholly inside and needs no further splitting.
  uint8_t all = 0x3F, any = 0;
  for (auto& c : clip) {
    const uint8_t code = ClipCode(c[0], c[1], c[2], c[3]) & 0x3F;
    all &= code;
    any |= code;
  }
  if (all) return;
  // A box that straddles a plane is split until single cells remain, and a straddling single cell
  // is accepted. A side one cell long does not halve: columns 4 to 5 give mx = 4, and the empty
  // part from 4 to 4 is dropped by the size test below.
  if (any && (x1 - x0) * (z1 - z0) != 1) {
    const int32_t mx = (x0 + x1) / 2, mz = (z0 + z1) / 2;
    const int32_t quads[4][4] = {{x0, z0, mx, mz}, {x0, mz, mx, z1}, {mx, z0, x1, mz}, {mx, mz, x1, z1}};
    for (const auto& q : quads)
      if (q[2] > q[0] && q[3] > q[1]) TestConQuad(q[0], q[1], q[2], q[3]);
    return;
  }
  // Spans count vertices, so both end rows and both end columns are included: cells 4 to 6 have
  // vertices 4 to 7. Boxes in one row merge into a single span that also covers any gap between
  // them.
  for (int32_t z = z0; z <= z1; ++z) {
    mVertexSpans.first[z] = static_cast<int16_t>(std::min<int32_t>(mVertexSpans.first[z], x0));
    mVertexSpans.last[z] = static_cast<int16_t>(std::max<int32_t>(mVertexSpans.last[z], x1));
  }
  mVertexSpans.firstRow = std::min(mVertexSpans.firstRow, z0);
  mVertexSpans.lastRow = std::max(mVertexSpans.lastRow, z1);
  // A corner's view depth: its clip w is the depth scaled by the projection's w term (1 for a flat
  // projection). Taking w itself would put the far plane short of the farthest visible cells.
  const float wTerm = gei_ProjectionMatrix.m[11];
  const float toDepth = wTerm > 0 ? 1 / wTerm : 1;
  for (auto& c : clip) mVisibleDepth = std::max(mVisibleDepth, c[3] * toDepth);
}

// Searches with a generous far plane, then pulls the plane in to the depth of what was found. The
// projection has to be adjusted and the matrices rebuilt before each use: once for TestConQuad,
// and again so that drawing uses the final depth.
void CHField::DivideAndConquer() {
  if (!mRecord) return;
  const sHField& f = *mRecord;
  const int32_t nx = static_cast<int32_t>(f.across), nz = static_cast<int32_t>(f.down);
  const uint32_t flags = gei_Display.md_Flags;
  const float range = (flags & 0x2000) ? gei_Display.md_ViewDistance : 460.0f;
  const float camX = gei_ViewMatrix->m[12], camY = gei_ViewMatrix->m[13], camZ = gei_ViewMatrix->m[14];
  const bool freeCamera = gPortFreeCamera && !gPortExternalView;

  float far = 1000;
  if ((gPortDrawDistance && (flags & 0x2000) && range > 700) || freeCamera) {
    auto farther = [](float at, float lo, float hi) { return std::max(std::fabs(at - lo), std::fabs(at - hi)); };
    const float dx = farther(camX, f.originX, f.originX + f.cellX * nx);
    const float dy = farther(camY, f.lowest, f.highest);
    const float dz = farther(camZ, f.originZ, f.originZ + f.cellZ * nz);
    // The distance to the field's farthest corner plus one cell, which line by line becomes a far
    // plane in steps of 100: 1234.5 gives 1300. Anything up to 1000 keeps the default, and the
    // result is capped at a million.
    const float wide = std::sqrt(dx * dx + dy * dy + dz * dz) + std::max(f.cellX, f.cellZ);
    if (wide > 1000) far = std::min(std::ceil(wide / 100) * 100, 1000000.0f);
  }
  mFarPlane = far;
  gei_ProjectionMatrix.AdjustProjection(far);
  PreprocessMatrices();

  // This is the least depth the far plane can shrink to, even when no box is accepted.
  mVisibleDepth = 100;
  EmptySpans(mVertexSpans);
  EmptySpans(mCellSpans);
  const float half = range / 2;
  if (flags & 0x2000) {
    TestConQuad(0, 0, nx, nz);
  } else {
    int32_t x0 = static_cast<int32_t>((camX - half) * mRecipX);
    int32_t x1 = static_cast<int32_t>((camX + half + 0.999f) * mRecipX);
    int32_t z0 = static_cast<int32_t>((camZ - half) * mRecipZ);
    int32_t z1 = static_cast<int32_t>((camZ + half + 0.999f) * mRecipZ);
    if (freeCamera || (gPortFarZoom && !(flags & 0x200000))) {
      x0 = z0 = 0;
      x1 = nx;
      z1 = nz;
    }
    // When the camera's square misses the field, the spans stay empty and the far plane keeps its
    // wide value, as the tightening below is not reached.
    if (x1 < 0 || z1 < 0 || x0 > nx || z0 > nz) return;
    x0 = std::clamp(x0, 0, nx);
    x1 = std::clamp(x1, 0, nx);
    z0 = std::clamp(z0, 0, nz);
    z1 = std::clamp(z1, 0, nz);
    if (x1 > x0 && z1 > z0) TestConQuad(x0, z0, x1, z1);
  }

  // The band round the camera shows even when the search finds nothing near it.
  const float cx = camX * (f.cellX != 0 ? 1 / f.cellX : 0) + 5 * gei_ViewMatrix->m[8];
  // The band is centred ahead of the camera position by five cells times the view matrix's third
  // row. A centre of 20 covers cells 15 to 25, hence vertices 15 to 26. The clamps keep at least
  // one cell row: a centre of -20 gives vertex rows 0 to 1.
  const float cz = camZ * (f.cellZ != 0 ? 1 / f.cellZ : 0) + 5 * gei_ViewMatrix->m[10];
  const int32_t bx0 = std::clamp(static_cast<int32_t>(cx - 5), 0, nx - 1);
  const int32_t bx1 = std::clamp(static_cast<int32_t>(cx + 5), 0, nx - 1);
  const int32_t bz0 = std::clamp(static_cast<int32_t>(cz - 5), 0, nz - 1);
  const int32_t bz1 = std::clamp(static_cast<int32_t>(cz + 5) + 1, 1, nz);
  for (int32_t z = bz0; z <= bz1; ++z) {
    mVertexSpans.first[z] = static_cast<int16_t>(std::min<int32_t>(mVertexSpans.first[z], bx0));
    mVertexSpans.last[z] = static_cast<int16_t>(std::max<int32_t>(mVertexSpans.last[z], bx1 + 1));
  }
  mVertexSpans.firstRow = std::min(mVertexSpans.firstRow, bz0);
  mVertexSpans.lastRow = std::max(mVertexSpans.lastRow, bz1);

  CloseSpans();

  mFarPlane = mVisibleDepth;
  gei_ProjectionMatrix.AdjustProjection(mVisibleDepth);
  PreprocessMatrices();
  auto cell = [](float v) { return std::clamp(static_cast<int32_t>(v), -128, 127); };
  mViewCells[0] = cell((camX - half - f.originX) * mRecipX);
  mViewCells[1] = cell((camX + half - f.originX) * mRecipX);
  mViewCells[2] = cell((camZ - half - f.originZ) * mRecipZ);
  mViewCells[3] = cell((camZ + half - f.originZ) * mRecipZ);
}

// Going down the rows lets a run of empty ones all inherit the last filled row above.
void CHField::CloseSpans() {
  for (int32_t z = mVertexSpans.firstRow + 1; z < mVertexSpans.lastRow; ++z) {
    if (mVertexSpans.first[z] == kEmptyFirst && mVertexSpans.last[z] == kEmptyLast) {
      mVertexSpans.first[z] = mVertexSpans.first[z - 1];
      mVertexSpans.last[z] = mVertexSpans.last[z - 1];
    }
  }
  mCellSpans.firstRow = mVertexSpans.firstRow;
  mCellSpans.lastRow = mVertexSpans.lastRow;
  for (int32_t j = mVertexSpans.firstRow; j < mVertexSpans.lastRow; ++j) {
    // A cell needs corners from both rows, so its span is the overlap of the two. Vertex spans 10
    // to 20 and 12 to 22 give first 12 and last 20, where last is exclusive: cells 12 to 19 are
    // drawn. The last row is exclusive too.
    mCellSpans.first[j] = std::max(mVertexSpans.first[j], mVertexSpans.first[j + 1]);
    mCellSpans.last[j] = std::min(mVertexSpans.last[j], mVertexSpans.last[j + 1]);
  }

}

// The area holds its high row, low row, high column and low column, in that order. One row where
// the columns meet the span is enough.
int CHField::CheckGamutArea(const int8_t area[4]) {
  const int32_t high = area[0], low = area[1];
  if (high < mCellSpans.firstRow || low > mCellSpans.lastRow || high < low) return 0;
  const int32_t from = std::max(low, mCellSpans.firstRow);
  const int32_t to = std::min({high, mCellSpans.lastRow - 1, kHFieldRows - 1});
  for (int32_t r = std::max(from, 0); r <= to; ++r)
    if (area[2] >= mCellSpans.first[r] && mCellSpans.last[r] >= area[3]) return 1;
  return 0;
}

// Lighting.

void CHField::CalcFullLighting() {
  if (!mRecord) return;
  // Colours are kept between frames and remade only when the lights' frame differs from the stamp
  // or the lights are flagged as changed.
  if (gei_System.ms_LightsFrame == mLightingStamp && !(gei_System.ms_Flags & SYSTEM_LIGHTSCHANGED)) return;
  const sHField& f = *mRecord;
  const int32_t nx = mVerticesPerRow - 1, nz = mVertexRows - 1, row = mVerticesPerRow;

  // Next to an open tunnel hole, vertices on its rim look only toward the hole.
  static uint8_t rim[kHFieldRows][kHFieldRows];
  const bool tunnel = kvl::gBkwTunnelTopOpen && kvl::gBkwTunnelTopField == mRecord;
  if (tunnel) {
    const kvl::BkwTunnelTop& t = kvl::gBkwTunnelTop;
    std::memset(rim, 0, sizeof rim);
    for (int32_t r = 0; r < nz; ++r) {
      for (int32_t c = 0; c < nx; ++c) {
        if (c < t.holeX || c >= t.holeX + t.holeWidth || r < t.holeZ || r >= t.holeZ + t.holeHeight) continue;
        // Mask bits run row by row through the hole's rectangle: in a hole 3 cells wide, row 2,
        // column 1 is bit 2 * 3 + 1 = 7. All four corners of an open cell join the rim.
        const int64_t bit = int64_t{r - t.holeZ} * t.holeWidth + (c - t.holeX);
        if (bit < 0 || bit >= 64 || !((t.holeMask >> bit) & 1)) continue;
        rim[r][c] = rim[r][c + 1] = rim[r + 1][c] = rim[r + 1][c + 1] = 1;
      }
    }
  }

  float normals[kHFieldRows * 3];
  SVertex positions[kHFieldRows];
  for (int32_t z = 0; z <= nz; ++z) {
    for (int32_t x = 0; x <= nx; ++x) {
      const int32_t i = z * row + x;
      int32_t left = x > 0 ? i - 1 : i, right = x < nx ? i + 1 : i;
      int32_t up = z > 0 ? i - row : i, down = z < nz ? i + row : i;
      // Replacing a neighbour off the rim by the vertex itself removes its height from the slope.
      // Vertices on the field's border are left out because they lack a neighbour on some side.
      if (tunnel && rim[z][x] && x > 0 && x < nx && z > 0 && z < nz) {
        if (!rim[z][x - 1]) left = i;
        if (!rim[z][x + 1]) right = i;
        if (!rim[z - 1][x]) up = i;
        if (!rim[z + 1][x]) down = i;
      }
      // The slope comes from the neighbours on either side, or from the vertex itself at the
      // border. Heights 3 on the left and 1 on the right at scale 0.05 give x = 0.1, leaning
      // toward the lower side. The vector is not normalised here.
      normals[3 * x] = (mHeights[left] - mHeights[right]) * mNormalScale;
      normals[3 * x + 1] = 1;
      normals[3 * x + 2] = (mHeights[up] - mHeights[down]) * mNormalScale;
      positions[x] = {f.originX + x * f.cellX, mHeights[i], f.originZ + z * f.cellZ, 1.0f};
    }
    if (gei_LightManager)
      gei_LightManager->CalcIntensities(mVertexColours[z], reinterpret_cast<const _D3DVECTOR*>(normals), positions,
                                        nx + 1);
    else
      std::fill(mVertexColours[z], mVertexColours[z] + nx + 1, 0xFFFFFFFFu);
  }
  mLightingStamp = gei_System.ms_LightsFrame;
}

// The last column is inclusive. Entries outside the span keep whatever an earlier row left there,
// so callers may only read columns inside it.
void CHField::CalcLine(uint8_t* codes, SFVF_TLCTEX* vertices, int32_t first, int32_t last, int32_t row) {
  if (first == kEmptyFirst || !mRecord) return;
  const sHField& f = *mRecord;
  for (int32_t x = first; x <= last; ++x) {
    const float p[3] = {f.originX + x * f.cellX, Height(x, row), f.originZ + row * f.cellZ};
    ProjectCorner(p, vertices[x], codes[x]);
  }
}

// The coordinates stay undivided by w, because culling and clipping in Execute need them that way.
void CHField::ProjectCorner(const float position[3], SFVF_TLCTEX& vertex, uint8_t& code) {
  float out[4];
  gei_FinalMatrix->TransformVertex(out, position, 0);
  vertex.x = out[0];
  vertex.y = out[1];
  vertex.z = out[2];
  vertex.w = out[3];
  code = ClipCode(out[0], out[1], out[2], out[3]) & 0x3F;
}

// The corners go round the cell: (column, row), (column, row + 1), (column + 1, row + 1), (column
// + 1, row). Execute uses the same order for its positions and colours.
void CHField::CellCodes(const uint8_t (*codes)[kHFieldRows], int current, int next, int32_t column, uint8_t& all,
                        uint8_t& any) {
  const int32_t vx[4] = {column, column, column + 1, column + 1};
  const int which[4] = {current, next, next, current};
  all = 0x3F;
  any = 0;
  for (int k = 0; k < 4; ++k) {
    all &= codes[which[k]][vx[k]];
    any |= codes[which[k]][vx[k]];
  }
}
