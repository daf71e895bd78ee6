/*
 * Draws the game's particles as sprites, keeps the shadow matrices of the scene's lights, and
 * manages a pool of simple sprites. Particles take two steps: Prepare tests each emitter's box and
 * readies its textures, and PlotParticles later draws the emitters whose stored clip byte allows
 * it, so Prepare has to come first. Both ask the game for a fresh particle list through callbacks
 * and hand it back after use. Simple sprites share their instance array with a sprite list, which
 * Enable links into the map and which must be kept in step with the instance count.
 */
#include "engine/scene/particle.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "engine/core/clipping.h"
#include "engine/core/display.h"
#include "engine/core/engine_util.h"
#include "engine/core/matrix.h"
#include "engine/core/module_instance.h"
#include "engine/core/system.h"
#include "engine/draw/draw_primitive.h"
#include "engine/draw/texture_cache.h"
#include "engine/terrain/map_who.h"
#include "host/msl.h"

CParticle* gei_Particle = nullptr;
CShadow gShadow;
CEZSprite gei_EZSprite;
float gUpVector[3] = {0, 1, 0};
float gShadowHeadingReference[2] = {0, 1};

// Without a map the instance is still created and 1 returned, but it is not linked.
int Particle_Init() {
  if (!MakeInstance(gei_Particle)) return 0;
  if (gei_MapWho) gei_MapWho->Link(gei_Particle, 0);
  return 1;
}
int Particle_Close() { return FreeInstance(gei_Particle); }

int32_t CParticle::Prepare() {
  if (!mCount || !mBuildList) return 1;
  for (int32_t e = 0; e < kParticleEmitters; ++e) {
    const int32_t count = mCount(e);
    if (count <= 0) continue;
    int32_t lo[3] = {}, hi[3] = {};
    if (mBoundingBox) mBoundingBox(e, lo, hi);
    // An all-zero box, also the result of a missing callback, means the extent is unknown. The
    // value 124 includes bit 0x40, so such an emitter is drawn untested.
    if (!lo[0] && !lo[1] && !lo[2] && !hi[0] && !hi[1] && !hi[2]) {
      mClip[e] = 124;
    } else if (gei_Clipping && gei_FinalMatrix) {
      // Box corners come in 1/1024 units: 2048 becomes 2.0.
      const sAlignedBox box = {{lo[0] / 1024.0f, lo[1] / 1024.0f, lo[2] / 1024.0f},
                               {hi[0] / 1024.0f, hi[1] / 1024.0f, hi[2] / 1024.0f}};
      mClip[e] = static_cast<uint8_t>(gei_Clipping->CheckBoundingBox(box, *gei_FinalMatrix));
    } else {
      // With nothing to test against, bit 0x40 stays clear and PlotParticles skips the emitter.
      mClip[e] = 0;
    }
    SParticle* list = mBuildList(e);
    // The frame is compared with null and the all-ones marker before it is read, as neither points
    // to a real frame.
    for (int32_t i = 0; list && i < count && gei_TCache; ++i)
      if (list[i].frame && list[i].frame != UntexturedParticle() && list[i].frame->mTexture)
        gei_TCache->Prepare(list[i].frame->mTexture, 0.5f);
    if (list && mFreeList) mFreeList(list);
  }
  return 1;
}

int CParticle::PlotParticles() {
  // Frame counter in the high half, per-frame counter in the low half: 5 and 2 give 0x500000002. A
  // repeated call with the same pair draws nothing, so particles are not plotted twice.
  const uint64_t stamp = uint64_t{gei_Display.md_FrameCounter} << 32 | gei_Display.md_PerFrameCounter;
  if (stamp == mStamp || !mCount || !mBuildList) return 1;
  mStamp = stamp;
  const float a = gei_Display.md_Aspect;
  for (int32_t e = 0; e < kParticleEmitters; ++e) {
    const int32_t count = mCount(e);
    if (count <= 0 || !(mClip[e] & 0x40)) continue;
    SParticle* list = mBuildList(e);
    bool failed = false;
    for (int32_t i = 0; list && i < count && !failed; ++i) {
      const SParticle& q = list[i];
      // Half the height: a size of 2048 is 2.0 units, so b is 1.0. The half width is b times the
      // frame's aspect, or the display's for an untextured particle.
      const float b = q.size / 1024.0f / 2;
      SSpriteDrawParameters p = {};
      float half;
      if (!q.frame || q.frame == UntexturedParticle()) {
        // Alpha is the low byte of the colour. Values 1 to 239 take one blending mode; 0 and 240
        // to 255 take the other.
        const uint32_t alpha = q.colour & 0xFF;
        p.blending = alpha >= 1 && alpha <= 239 ? 0x556 : 0x1256;
        half = b * a;
      } else {
        CTextureEntry* t = q.frame->mTexture;
        half = b * q.frame->mAspect;
        if (t) {
          p.texture = t;
          p.blending = t->GetBlendingMode();
          p.page = (t->md_Flags & TEFLAG_HELD) ? t->mPageTexture : nullptr;
          p.u0 = t->mUVOriginU, p.v0 = t->mUVOriginV;
          p.u1 = p.u0 + t->mUVExtentU, p.v1 = p.v0 + t->mUVExtentV;
          if (t->md_Flags & TEFLAG_BLEND_MASK) p.flags |= 0x4;
        } else {
          p.blending = 0x1256;
        }
      }
      // Replaces the mode chosen above, so it must come before the two lines that add bits to it.
      if (q.flags & 0x4) p.blending = (q.flags & 0x2000) ? 0x200552 : 0x200522;
      if (q.flags & 0x20000) p.blending |= 0x20000;
      if (q.flags & 0x4000) p.blending |= 0x800;
      p.projection = (q.flags & 0x10000) ? 2 : 0;
      float at[4] = {q.x / 1024.0f, q.y / 1024.0f, q.z / 1024.0f, 1};
      // Flag 0x40000 marks a position that is used as it is, without the final matrix.
      if (!(q.flags & 0x40000) && gei_FinalMatrix) {
        const float in[3] = {at[0], at[1], at[2]};
        gei_FinalMatrix->TransformVertex(at, in, 0);
      }
      // The corners are offset after the transform, so the quad stays flat to the view whatever
      // the camera's angle.
      p.corners[0] = {at[0] - half, at[1] - b, at[2], at[3]};
      p.corners[1] = {at[0] - half, at[1] + b, at[2], at[3]};
      p.corners[2] = {at[0] + half, at[1] + b, at[2], at[3]};
      p.corners[3] = {at[0] + half, at[1] - b, at[2], at[3]};
      // A turn of 16384 is 0.25, a quarter turn.
      if (q.turn) RotateVertex_Y(p.corners, q.turn / 65536.0f, nullptr);
      p.colour = q.colour;
      // A refused sprite ends the plotting of all remaining emitters, but the current list is
      // still freed first.
      failed = gei_DrawPrimitive && !gei_DrawPrimitive->DrawSprite(&p, -1);
    }
    if (list && mFreeList) mFreeList(list);
    if (failed) break;
  }
  return 1;
}

// Returns 0 only when all four places are taken. A light that does not shine downwards is ignored
// and still returns 1.
int CShadow::AddLightSource(float x, float y, float z) {
  if (mCount >= kLights) return 0;
  const float length = std::sqrt(x * x + y * y + z * z);
  if (length != 0) x /= length, y /= length, z /= length;
  const float* up = gUpVector;
  // Grows as the light steepens: with up at (0, 1, 0), straight down gives 127, and level or
  // rising light gives 0 or less and is dropped. With that up vector the test also keeps y from
  // being 0 in the divisions below.
  const float d = (up[0] * x + up[1] * y + up[2] * z) * -127.0f;
  if (!(d > 0)) return 1;
  const int32_t i = mCount;
  float* m = mMatrices[i];
  for (int k = 0; k < 16; ++k) m[k] = (k % 5 == 0) ? 1.0f : 0.0f;
  // The height axis is replaced by a slide along the light, which flattens a shape onto the
  // ground. For direction (0.6, -0.8, 0), m[4] is 0.75, so a point 4 units up lands 3 units along
  // x.
  m[4] = -x / y, m[5] = 0, m[6] = -z / y, m[7] = 0;
  // Cross product of up and the light direction; not normalised, so it shrinks as the light nears
  // vertical.
  mSide[i][0] = up[1] * z - up[2] * y;
  mSide[i][1] = up[2] * x - up[0] * z;
  mSide[i][2] = up[0] * y - up[1] * x;
  mDirection[i][0] = x, mDirection[i][1] = y, mDirection[i][2] = z;
  mStrength[i] = static_cast<uint32_t>(d);
  float gx = x, gz = z;
  const float ground = std::sqrt(gx * gx + gz * gz);
  if (ground != 0) gx /= ground, gz /= ground;
  // Rounding can push the product just past 1, where acos would return NaN.
  const float dot = std::clamp(gx * gShadowHeadingReference[0] + gz * gShadowHeadingReference[1], -1.0f, 1.0f);
  float heading = std::acos(dot);
  // acos covers only half a turn, so the sign of the cross product picks the side. With reference
  // (0, 1), a light heading along (1, 0) gives a quarter turn from acos and becomes three
  // quarters.
  if (gShadowHeadingReference[0] * gz - gShadowHeadingReference[1] * gx < 0)
    heading = 2 * std::numbers::pi_v<float> - heading;
  mHeading[i] = heading;
  ++mCount;
  return 1;
}

// Restarts the walk; call it before GetNextShadowMatrix, which returns null after the last light.
const float* CShadow::GetFirstShadowMatrix() {
  mIndex = 0;
  return mCount ? mMatrices[0] : nullptr;
}
const float* CShadow::GetNextShadowMatrix() {
  ++mIndex;
  return mIndex < mCount ? mMatrices[mIndex] : nullptr;
}

// Simple sprites.

int CEZSprite::Init(int32_t instanceCapacity, int32_t spriteCapacity) {
  // A second setup is refused until Close has cleared the list.
  if (mList) {
    gei_ErrorHandler.Push(2, kErrSimpleSprites);
    msl_assertion_failed("simple sprites set up twice", __FILE__, __LINE__);
    return 0;
  }
  // A sprite capacity of 0 means the same as the instance capacity.
  if (!spriteCapacity) spriteCapacity = instanceCapacity;
  if (instanceCapacity <= 0 || spriteCapacity <= 0) return 0;
  mList = new (std::nothrow) CSpriteList;
  if (!mList || !mList->Init(instanceCapacity)) {
    delete mList;
    mList = nullptr;
    return 0;
  }
  mSprites = static_cast<SSpriteEngineData**>(gMalloc(static_cast<uint32_t>(spriteCapacity * sizeof(void*))));
  if (!mSprites) {
    delete mList;
    mList = nullptr;
    return 0;
  }
  // The array belongs to mList; it is only borrowed here, so Close must not free it separately.
  mInstances = mList->mSprites;
  mInstanceCapacity = instanceCapacity;
  mSpriteCapacity = spriteCapacity;
  mList->mCount = 0;
  return 1;
}

// The link number 96 has to match the one in Disable, and bit 1 of mFlags records that the list is
// linked.
int CEZSprite::Enable() {
  if (!gei_MapWho || !mList || !gei_MapWho->Link(mList, 96)) return 0;
  mFlags |= 1;
  return 1;
}

int CEZSprite::Disable() {
  if (gei_MapWho && mList && (mFlags & 1)) gei_MapWho->Unlink(mList, 96);
  mFlags &= ~1u;
  return 1;
}

SSpriteEngineData* CEZSprite::LoadSprite(const char* name) {
  if (!mSprites || mSpriteCount >= mSpriteCapacity) return nullptr;
  auto* sprite = new (std::nothrow) SSpriteEngineData;
  if (!sprite) return nullptr;
  if (!sprite->Init(name)) {
    delete sprite;
    return nullptr;
  }
  mSprites[mSpriteCount++] = sprite;
  return sprite;
}

// Instances keep a plain pointer to their sprite, so those showing it should be deleted first.
int CEZSprite::DeleteSprite(SSpriteEngineData* sprite) {
  int32_t i = mSpriteCount - 1;
  while (i >= 0 && mSprites[i] != sprite) --i;
  if (i < 0) msl_assertion_failed("unknown simple sprite", __FILE__, __LINE__);
  if (i < 0) return 0;
  delete sprite;
  // The last sprite fills the gap, so order is not kept: deleting A from A, B, C leaves C, B.
  mSprites[i] = mSprites[--mSpriteCount];
  return 1;
}

SSpriteGameData* CEZSprite::CreateSpriteInstance(SSpriteEngineData* sprite) {
  if (!mList || mInstanceCount >= mInstanceCapacity) return nullptr;
  auto* instance = new (std::nothrow) SSpriteGameData;
  if (!instance) return nullptr;
  instance->mFlags = 0x58000;
  instance->mColour = 0xFFFFFFFF;
  instance->mSize = 10;
  instance->mFrame = sprite;
  mInstances[mInstanceCount++] = instance;
  // The list walks the shared array by its own count, so both counts must change together.
  mList->mCount = mInstanceCount;
  return instance;
}

void CEZSprite::SetSpritePosition(SSpriteGameData* instance, float x, float y, float z) {
  instance->mX = x, instance->mY = y, instance->mZ = z;
}

int CEZSprite::DeleteSpriteInstance(SSpriteGameData* instance) {
  int32_t i = mInstanceCount - 1;
  while (i >= 0 && mInstances[i] != instance) --i;
  if (i < 0) msl_assertion_failed("unknown simple sprite instance", __FILE__, __LINE__);
  if (i < 0) return 0;
  delete instance;
  mInstances[i] = mInstances[--mInstanceCount];
  mList->mCount = mInstanceCount;
  return 1;
}

// Unlinks the list before anything it refers to is deleted, and deletes the instances while mList
// still holds their array. Everything ends null or zero, so a second call, such as the
// destructor's, finds nothing to do and Init can be used again.
int CEZSprite::Close() {
  if (mFlags & 1) Disable();
  for (int32_t i = 0; i < mSpriteCount; ++i) delete mSprites[i];
  if (mSprites) EngineFree(mSprites);
  mSprites = nullptr;
  for (int32_t i = 0; i < mInstanceCount; ++i) delete mInstances[i];
  mInstances = nullptr;
  delete mList;
  mList = nullptr;
  mFlags = 0;
  mInstanceCapacity = mSpriteCapacity = mSpriteCount = mInstanceCount = 0;
  return 1;
}
