/*
 * Draws the sky around the camera: scrolling cloud layers on a shallow cone-shaped grid, a picture
 * ring at the horizon, and loose sprites before and after them. Init builds the grid, the ring and
 * the colour tables from the sphere position; the loaders fill the texture slots and can replace
 * the tables with samples from a colour picture. Each frame, Prepare moves the scroll offsets by
 * the weather's elapsed time and readies the textures in the cache, then Render builds mSkyMatrix
 * and draws with those offsets and cache places. Init refills the colour tables, so a colour
 * picture has to be loaded after it. Without both a cloud and a ring picture, nothing is drawn.
 */
#include "engine/terrain/sky.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/display.h"
#include "engine/core/engine_util.h"
#include "engine/core/file_callbacks.h"
#include "engine/core/matrix.h"
#include "engine/core/system.h"
#include "engine/draw/draw_primitive.h"
#include "engine/draw/light_manager.h"
#include "engine/draw/sprite_draw_parameters.h"
#include "engine/draw/texture_cache.h"
#include "engine/draw/texture_load.h"
#include "engine/terrain/rain.h"
#include "host/msl.h"

namespace {
CSky gSky;

// Takes the pointer by reference and nulls it, so a second call returns at once and the null tests
// elsewhere see an empty slot. The entry must come from an array new, to match the delete[].
void FreeTexture(CTextureEntry*& texture) {
  if (!texture) return;
  texture->Close();
  delete[] texture;
  texture = nullptr;
}

constexpr float kPi = 3.14159265f;
}  // namespace

CSky* gei_Sky = &gSky;

// Only the ring's indexes are built here, because they don't depend on the sphere position. The
// points, and the dome's indexes, stay zero until Init runs.
CSky::CSky() {
  static const float kDirections[SKYLAYERS][3] = {
      {0.0008f, 0, 0.00009f}, {0.0013f, 0, 0.00006f}, {0.0018f, 0, 0.00003f}, {0.0023f, 0, 3.637978807091713e-12f}};
  std::memcpy(mScrollDirection, kDirections, sizeof mScrollDirection);
  SetMatrixIdentity(&mSkyMatrix);
  std::memset(mRing, 0, sizeof mRing);
  std::memset(mDome, 0, sizeof mDome);
  std::memset(mDomeIndexes, 0, sizeof mDomeIndexes);
  std::memset(mColours, 0, sizeof mColours);
  int32_t n = 0;
  // The ring is two half circles of 9 columns with 4 points each, and no quad joins column 8 to
  // column 9. Quad 0 of the first half gives triangles 0,5,4 and 0,1,5; the second half starts at
  // point 36. That makes 2 * 8 * 3 * 6 = 288 indexes.
  for (int32_t half = 0; half < 2; ++half)
    for (int32_t k = 0; k < 8; ++k)
      for (int32_t band = 0; band < 3; ++band) {
        const int32_t a = (half * 9 + k) * 4 + band;
        const uint16_t t[6] = {uint16_t(a), uint16_t(a + 5), uint16_t(a + 4),
                               uint16_t(a), uint16_t(a + 1), uint16_t(a + 5)};
        std::memcpy(mRingIndexes + n, t, sizeof t);
        n += 6;
      }
}

CSky::~CSky() { Close(); }

// Runs again whenever the sphere position or radius is set. Each run takes one number from
// msl_rand per dome point and overwrites the colours InitColors stored.
int CSky::Init() {
  const float sx = mSpherePosition[0], sy = mSpherePosition[1], sz = mSpherePosition[2];
  for (int32_t c = 0; c < kDomeSide; ++c)
    for (int32_t r = 0; r < kDomeSide; ++r) {
      const float dx = c * float(mGridX) / 15 - float(mGridX) / 2;
      const float dz = r * float(mGridZ) / 15 - float(mGridZ) / 2;
      float* p = mDome[r + 16 * c];
      p[0] = sx + dx;
      // Height falls by 0.2 for each unit of horizontal distance from the centre, which makes a
      // cone: with sy at 300, a point 600 away lies at 180.
      p[1] = sy - 0.2f * std::sqrt(dx * dx + dz * dz);
      p[2] = sz + dz;
      // q is 0 to 127, so each of the three low bytes ends between 0x80 and 0xFF and none carries
      // into the next. All layers get the same grey at a point.
      const uint32_t q = static_cast<uint32_t>(msl_rand()) & 0x7F;
      for (auto& table : mColours) table[r + 16 * c] = 0xFF808080u + q * 0x010101u;
    }
  // -g is the dome's height at distance R, so the ring's top edge meets the dome there. With
  // mGridX 2000 and sy 300, R is 600 and g is -180: the ring runs from 180 down to -180 while
  // narrowing to 0.84 R.
  const float R = 0.3f * float(mGridX), g = 0.2f * R - sy;
  const float radius[4] = {R, 0.98f * R, 0.96f * R, 0.84f * R};
  const float height[4] = {-g, -g / 2, 0, g};
  for (int32_t j = 0; j < 18; ++j) {
    // Columns 8 and 9 both get the angle pi, and column 17 closes the circle at 2 pi. The doubled
    // column lets one point carry the end of one picture strip and its twin the start of the next.
    const float angle = float(j < 9 ? 2 * j : 2 * j - 2) * kPi / 16;
    for (int32_t k = 0; k < 4; ++k) {
      float* p = mRing[4 * j + k];
      p[0] = radius[k] * std::cos(angle) + sx;
      p[1] = height[k];
      p[2] = radius[k] * std::sin(angle) + sz;
    }
  }
  mDomeIndexCount = 0;
  // A dome triangle is kept only when its three corners lie above the ring's last height, g. The
  // index count therefore changes with the position and has to be rebuilt with the points.
  auto above = [&](int32_t i) { return mDome[i][1] > g; };
  for (int32_t c = 0; c < 15; ++c)
    for (int32_t r = 0; r < 15; ++r) {
      // Point i + 1 is the next row and i + 16 the next column; both triangles share the diagonal
      // from i to i + 17. Each is tested by itself, so a cell at the rim may keep just one.
      const int32_t i = 16 * c + r;
      if (above(i) && above(i + 1) && above(i + 17)) {
        const uint16_t t[3] = {uint16_t(i + 1), uint16_t(i), uint16_t(i + 17)};
        std::memcpy(mDomeIndexes + mDomeIndexCount, t, sizeof t);
        mDomeIndexCount += 3;
      }
      if (above(i) && above(i + 16) && above(i + 17)) {
        const uint16_t t[3] = {uint16_t(i), uint16_t(i + 16), uint16_t(i + 17)};
        std::memcpy(mDomeIndexes + mDomeIndexCount, t, sizeof t);
        mDomeIndexCount += 3;
      }
    }
  return 1;
}

void CSky::SetSpherePos(const float position[3]) {
  std::memcpy(mSpherePosition, position, sizeof mSpherePosition);
  Init();
}
void CSky::SetSphereRadius(float radius) {
  mSphereRadius = radius;
  Init();
}
void CSky::ResetSpherePos() {
  const float home[3] = {0, 300, 0};
  SetSpherePos(home);
}

// The old texture goes before the new one is tried, so a failed load leaves the slot empty. For
// the cloud or ring slot that stops the sky from drawing.
int CSky::Load(int32_t slot, const char* name) {
  FreeTexture(mTextures[slot]);
  CTextureEntry* entry = gei_TLoadManager && name ? gei_TLoadManager->LoadFile(name) : nullptr;
  if (!entry) {
    gei_ErrorHandler.Push(1, kErrFileNotFound);
    return 0;
  }
  // Semi-transparent, and repeating where the cache can wrap the picture: a ring picture need not be
  // square, its coordinates stay inside it.
  entry->md_Flags = (entry->md_Flags & ~0x30300u) | 0x200u | (CanWrap(entry) ? TEFLAG_WRAP_U | TEFLAG_WRAP_V : 0u);
  mTextures[slot] = entry;
  return 1;
}

// Returns 1 even when pictures are missing; failures show only as pushed errors and empty slots.
int CSky::SkyLoad(const char* folder) {
  static const char* const kNames[3] = {":sky:sky.tga", ":sky:sky_rgb.tga", ":sky:sky_cyl.tga"};
  for (int32_t slot = 0; slot < 3; ++slot) {
    const std::string game = std::string(folder ? folder : "") + kNames[slot];
    const char* path = gFileName ? gFileName(game.c_str(), 1) : game.c_str();
    if (!path) {
      FreeTexture(mTextures[slot]);
      gei_ErrorHandler.Push(1, kErrFileNotFound);
      continue;
    }
    const std::string full = path;
    if (Load(slot, full.c_str()) && slot == SKY_COLOURS) {
      InitColors();
      // The colours now live in mColours, so the picture isn't needed any more. LoadAll, in
      // contrast, keeps it in its slot.
      FreeTexture(mTextures[SKY_COLOURS]);
    }
  }
  return 1;
}

int CSky::LoadAll(const char* cloud, const char* colours, const char* ring) {
  Load(SKY_CLOUDS, cloud);
  if (Load(SKY_COLOURS, colours)) InitColors();
  Load(SKY_RING, ring);
  return 1;
}

// Reads a 16 by 16 grid of texels into the colour table of every layer. A missing picture, or one
// in another texel format, leaves the tables as they were.
void CSky::InitColors() {
  CTextureEntry* picture = mTextures[SKY_COLOURS];
  if (!picture) return;
  const auto* data = static_cast<const uint8_t*>(picture->GetData());
  const int32_t w = picture->mSrcWidth, h = picture->mSrcHeight, row = picture->mRowLength;
  const int32_t format = gei_TextureSettings.mTexelFormat;
  if (!data || w <= 0 || h <= 0) return;
  for (int32_t r = 0; r < 16; ++r)
    for (int32_t c = 0; c < 16; ++c) {
      // Samples the middle of each cell: a width of 256 gives x = 8, 24, up to 248. Below 16
      // texels the step is 0 and every sample falls on texel 0.
      const int32_t x = w / 32 + r * (w / 16), y = h / 32 + c * (h / 16);
      if (x >= w || y >= h) continue;
      uint32_t colour;
      if (format == 3 || format == 5) {
        const uint8_t* p = data + (size_t(y) * row + x) * 4;
        colour = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
      } else if (format == 2 || format == 4) {
        uint16_t v;
        std::memcpy(&v, data + (size_t(y) * row + x) * 2, 2);
        // Each 4-bit part becomes the high half of a byte with 8 as its low half, and the 16-bit
        // texel's lowest part is dropped for 0xFF: 0xF4A3 becomes 0xF848A8FF.
        colour = ((v >> 12) & 0xF) << 28 | 0x8u << 24 | ((v >> 8) & 0xF) << 20 | 0x8u << 16 | ((v >> 4) & 0xF) << 12 |
                 0x8u << 8 | 0xFF;
      } else {
        return;
      }
      for (auto& table : mColours) table[c + 16 * r] = colour;
    }
}

int CSky::LoadAdd(CTextureEntry** handle, const char* name, const float position[3], float size, uint32_t blending,
                  uint32_t passMask) {
  if (handle) *handle = nullptr;
  if (mObjectCount >= kSkyObjects) {
    gei_ErrorHandler.Push(1, kErrSkyLayer);
    return 0;
  }
  // The entry is counted before its file is loaded, so a failed load leaves one with a null
  // texture, which Prepare and RenderAdd pass over.
  SSkyObject& object = mObjects[mObjectCount++];
  object = {nullptr, blending, passMask, {position[0], position[1], position[2]}, size};
  object.texture = gei_TLoadManager && name ? gei_TLoadManager->LoadFile(name) : nullptr;
  if (!object.texture) {
    gei_ErrorHandler.Push(1, kErrFileNotFound);
    return 0;
  }
  if (handle) *handle = object.texture;
  return 1;
}

// Fills the gap with the last object, so indexes and drawing order can change: removing object 0
// of three puts object 2 in its place. The handle is dead afterwards, as its texture is deleted.
int CSky::RemoveAdd(CTextureEntry* handle) {
  for (int32_t i = mObjectCount - 1; i >= 0; --i) {
    if (mObjects[i].texture != handle) continue;
    FreeTexture(mObjects[i].texture);
    --mObjectCount;
    std::swap(mObjects[i], mObjects[mObjectCount]);
    return 1;
  }
  return 0;
}

// Frees the texture but keeps the entry and the count, so the other objects hold their indexes,
// unlike removal by handle.
int CSky::RemoveAdd(int32_t index) {
  if (index < 0 || index >= kSkyObjects) return 0;
  FreeTexture(mObjects[index].texture);
  return 1;
}

// The vector is an offset step per 1/25 second; only its x and z parts are used by Prepare. A
// layer out of range is ignored.
void CSky::SetupScrollDirection(int32_t layer, const float direction[3]) {
  if (layer >= 0 && layer < SKYLAYERS) std::memcpy(mScrollDirection[layer], direction, sizeof mScrollDirection[0]);
}

// The count bounds the loops over the per-layer arrays in Prepare and Render, so it must not pass
// SKYLAYERS. Zero turns the sky off.
void CSky::SetActiveLayers(int32_t layers) {
  if (layers < 0 || layers > SKYLAYERS) msl_assertion_failed("(layers>=0) && (layers<=SKYLAYERS)", __FILE__, __LINE__);
  mActiveLayers = layers;
}

int CSky::Close() {
  for (CTextureEntry*& texture : mTextures) FreeTexture(texture);
  return 1;
}

void CSky::Prepare() {
  if (!mActiveLayers || !mTextures[SKY_CLOUDS] || !mTextures[SKY_RING] || (gei_Display.md_Flags & 0x80000000u)) return;
  if (gei_System.ms_Flags & (SYSTEM_LIGHTSCHANGED | SYSTEM_SCENECHANGED)) mTextures[SKY_CLOUDS]->Lock();
  if (gei_TCache) {
    gei_TCache->Prepare(mTextures[SKY_CLOUDS], 0);
    gei_TCache->Prepare(mTextures[SKY_RING], 0);
  }
  // Elapsed time in units of 1/25 second: a frame of 0.04 s gives 1. A gap of more than one second
  // counts as 0, so the clouds stay put instead of jumping, and without weather they don't scroll
  // at all.
  float a = 25 * RainFrameSeconds();
  if (a < -25 || a > 25 || (gei_System.ms_Flags & 4)) a = 0;
  for (int32_t layer = 0; layer < mActiveLayers; ++layer) {
    for (int axis : {0, 2}) {
      float& offset = mScrollOffset[layer][axis];
      offset += mScrollDirection[layer][axis] * a;
      // Drops whole turns and keeps the fraction and sign, so 1.25 becomes 0.25. A whole unit is
      // one full picture, which looks the same on a repeating texture, and the offset stays small
      // enough to take tiny steps precisely.
      if (offset < -1 || offset > 1) offset -= std::trunc(offset);
    }
  }
  for (int32_t i = 0; i < mObjectCount; ++i)
    if (gei_TCache && mObjects[i].texture) gei_TCache->Prepare(mObjects[i].texture, 0);
}

namespace {

void Transform(const sMatrix& m, const float* in, SFVF_TLCTEX& out) {
  float r[4];
  static_cast<const CMatrix&>(m).TransformVertex(r, in, 0);
  out.x = r[0], out.y = r[1], out.z = r[2], out.w = r[3];
  out.fog = 0;
}

}  // namespace

int CSky::Render() {
  if (!mActiveLayers || !mTextures[SKY_CLOUDS] || !mTextures[SKY_RING]) return 1;
  CMatrix inverse;
  std::memcpy(inverse.m, gei_InvViewMatrix->m, sizeof inverse.m);
  // Clearing the translation leaves only the camera's rotation, so the sky stays centred on the
  // camera however far it travels.
  inverse.m[12] = inverse.m[13] = inverse.m[14] = 0;
  CMatrix step, sky;
  gei_MathUnit->MultMatrix(&inverse, &gei_ProjectionMatrix, &step);
  gei_MathUnit->MultMatrix(&step, &gScreenMatrix, &sky);
  // Must be stored before RenderAdd, which places its sprites with it. Objects with bit 2 are
  // submitted before the clouds, those with bit 1 after the ring; a mask of 3 draws an object in
  // both passes.
  mSkyMatrix = sky;
  RenderAdd(2);

  const CTextureEntry* cloud = mTextures[SKY_CLOUDS];
  const float u0 = cloud->mUVOriginU, v0 = cloud->mUVOriginV, du = cloud->mUVExtentU, dv = cloud->mUVExtentV;
  const bool single = gei_Display.md_Flags & 0x8;
  const int32_t layers = single ? 1 : mActiveLayers;
  const uint32_t blending = single ? 0x401a56 : 0x401d56;
  CDrawPrimitive* dp = gei_DrawPrimitive;
  if (!dp) return 1;
  // A primitive of the sky: the fixed-depth projection when closed. Null when render memory is full.
  auto open = [&](uint32_t mode, CTextureBase* page, int32_t vertices, int32_t indices) -> SPrimitive* {
    SPrimitive* p = dp->GetNextPrimitive(CRENDERMEMORYFLAGS_DYNAMIC, PRIMITIVE_TRIANGLELIST, FVF_TLCTEX,
                                         static_cast<int>(mode), page);
    if (!p) return nullptr;
    if (!dp->HasRoom(vertices, indices)) {
      dp->ExecuteCurrentPrimitive(-1);  // nothing written: closes it unused
      return nullptr;
    }
    p->md_Flags = PRIMFLAG_PROJECT | 1;
    return p;
  };
  auto drawLayers = [&](const float (*points)[3]) -> int {
    for (int32_t layer = 0; layer < layers; ++layer) {
      SPrimitive* batch = open(blending, cloud->mPageTexture, kDomePoints, mDomeIndexCount);
      // Full render memory isn't an error: the remaining layers are skipped and Render goes on.
      // Only a failed ExecuteCurrentPrimitive makes it return 0.
      if (!batch) return 1;
      auto* vertices = static_cast<SFVF_TLCTEX*>(batch->mps_Vertices);
      // Layer 0 keeps all bits but 4 and 5 of the low byte; each further layer lowers the mask by
      // mAlphaMaskStep.
      const uint32_t mask = static_cast<uint32_t>(static_cast<int32_t>(0xFFFFFFCF) - mAlphaMaskStep * layer);
      const float s = mTextureStep[layer], ox = mScrollOffset[layer][0], oz = mScrollOffset[layer][2];
      for (int32_t c = 0; c < kDomeSide; ++c)
        for (int32_t r = 0; r < kDomeSide; ++r) {
          const int32_t i = r + 16 * c;
          SFVF_TLCTEX& v = vertices[i];
          Transform(mSkyMatrix, points[i], v);
          // The colour index is the vertex index with row and column swapped, matching InitColors:
          // the dome's row picks the picture's x and its column the y.
          v.diffuse = LightColourMask() & mask & mColours[layer][c + 16 * r];
          // The picture lies turned on the dome: the first coordinate follows the row, negated and
          // scaled by the V extent, the second follows the column. With a step of 0.25, the
          // picture repeats every four grid points.
          v.uv[0][0] = -(v0 + dv * (ox + r * s));
          v.uv[0][1] = u0 + du * (oz + c * s);
        }
      std::memcpy(batch->mps_Indices, mDomeIndexes, sizeof(uint16_t) * mDomeIndexCount);
      batch->md_NumVertices = kDomePoints;
      batch->md_NumIndices = mDomeIndexCount;
      // Has to be set before the primitive is closed, since that is when the fixed depth is
      // applied; RenderAdd leaves another value in it.
      gei_Display.md_FixedDepth = gei_Display.md_DepthFar;
      if (!dp->ExecuteCurrentPrimitive(100000000.0f)) return 0;
    }
    return 1;
  };
  if (!drawLayers(mDome)) return 0;
  if (gei_Display.md_Flags & 0x2000000) {
    static float mirrored[kDomePoints][3];
    // Negating both x and y is a half turn about the z axis, not a reflection, so the triangles
    // keep their winding and mDomeIndexes serves this copy too.
    for (int32_t i = 0; i < kDomePoints; ++i) {
      mirrored[i][0] = -mDome[i][0];
      mirrored[i][1] = -mDome[i][1];
      mirrored[i][2] = mDome[i][2];
    }
    if (!drawLayers(mirrored)) return 0;
  }

  const CTextureEntry* ring = mTextures[SKY_RING];
  SPrimitive* batch = open(0x1d56, ring->mPageTexture, kRingPoints, kRingIndexes);
  if (batch) {
    auto* vertices = static_cast<SFVF_TLCTEX*>(batch->mps_Vertices);
    const bool reflect = gei_Display.md_Flags & 0x2000000;
    // The picture holds two strips, one per half circle: v 0.51 to 0.99 for the first, 0.01 to
    // 0.49 for the second. Normally a strip spans all four heights. With reflect, it is used up by
    // the third point, at height 0, and the last band runs back to 0.49, mirroring the picture
    // below the horizon.
    const float c1 = reflect ? 0.19f : 0.34f, c2 = reflect ? 0.01f : 0.17f, c3 = reflect ? 0.49f : 0.01f;
    const float vFirst[4] = {0.99f, c1 + 0.5f, c2 + 0.5f, c3 + 0.5f};
    const float vSecond[4] = {0.49f, c1, c2, c3};
    // The coordinates run over the ring picture, through its place in the cache's page: a ring that
    // cannot wrap shares its page with other pictures.
    const float ru = ring->mUVOriginU, rv = ring->mUVOriginV, rdu = ring->mUVExtentU, rdv = ring->mUVExtentV;
    for (int32_t j = 0; j < 18; ++j)
      for (int32_t k = 0; k < 4; ++k) {
        SFVF_TLCTEX& v = vertices[4 * j + k];
        Transform(mSkyMatrix, mRing[4 * j + k], v);
        v.diffuse = LightColourMask();
        // Nine columns cover the strip from 0 to 1 in eighths; column 8 ends at 1 and column 9, at
        // the same place, starts again at 0.
        v.uv[0][0] = ru + rdu * (float(j % 9) * 0.125f);
        v.uv[0][1] = rv + rdv * (j < 9 ? vFirst[k] : vSecond[k]);
      }
    std::memcpy(batch->mps_Indices, mRingIndexes, sizeof mRingIndexes);
    batch->md_NumVertices = kRingPoints;
    batch->md_NumIndices = kRingIndexes;
    gei_Display.md_FixedDepth = gei_Display.md_DepthFar;
    if (!dp->ExecuteCurrentPrimitive(0)) return 0;
  }
  RenderAdd(1);
  return 1;
}

// Draws the objects whose mask shares a bit with passMask, as sprites facing the screen. It relies
// on the mSkyMatrix of the current Render.
void CSky::RenderAdd(uint32_t passMask) {
  if (!(gei_Display.md_Flags & 0x400000) || (gei_Display.md_Flags & 0x8)) return;
  gei_Display.md_FixedDepth = 1;
  const float ratio = gei_Display.md_ScreenWidth > 0 ? float(gei_Display.md_ScreenHeight) / gei_Display.md_ScreenWidth : 1;
  for (int32_t i = 0; i < mObjectCount; ++i) {
    const SSkyObject& object = mObjects[i];
    if (!(object.passMask & passMask) || !object.texture) continue;
    SSpriteDrawParameters p = {};
    p.texture = object.texture;
    // A blending of 0 means the object takes its texture's own mode.
    p.blending = (object.blending ? object.blending : object.texture->GetBlendingMode()) | 0x1800;
    float at[4];
    static_cast<const CMatrix&>(mSkyMatrix).TransformVertex(at, object.position, 0);
    const float h = 0.5f * object.size;
    SVertex quad[4] = {{-h, -h, 0, 0}, {h, -h, 0, 0}, {h, h, 0, 0}, {-h, h, 0, 0}};
    RotateVertex_Y(quad, gViewAngle, nullptr);
    // The corners are added after the transform, so the quad stays flat to the screen and shares
    // one depth and w. The turn comes before the ratio, so x is always narrowed along the screen's
    // width: at 800 by 600 by 0.75, which keeps the sprite square at any angle.
    for (int k = 0; k < 4; ++k)
      p.corners[k] = {quad[k].x * ratio + at[0], quad[k].y + at[1], at[2], at[3]};
    // The whole picture, wherever the cache put it on its page; corner 0 is the top left.
    p.page = (object.texture->md_Flags & TEFLAG_HELD) ? object.texture->mPageTexture : nullptr;
    p.u0 = object.texture->mUVOriginU, p.u1 = p.u0 + object.texture->mUVExtentU;
    p.v0 = object.texture->mUVOriginV, p.v1 = p.v0 + object.texture->mUVExtentV;
    p.colour = 0xFFFFFFFF;
    p.flags = 0x1 | ((object.texture->md_Flags & TEFLAG_BLEND_MASK) ? 0x4 : 0);
    p.projection = 1;
    if (gei_DrawPrimitive) gei_DrawPrimitive->DrawSprite(&p, -3);
  }
}
