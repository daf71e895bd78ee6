// Drawing walkers between game turns.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "game/people/bkw_visitors.h"
#include "game/people/bkw_walkers.h"
#include "game/people/peep.h"
#include "game/people/person.h"
#include "game/sprites/sprite_script.h"
#include "game/world/dynamic_cell_meshes.h"
#include "game/world/height_field.h"
#include "game/world/map.h"

// Places a walker's sprite, thought bubble and balloon at a time t between the turn's start (0)
// and now (1), from the previous position and the pilot's current one. UpdatePositionInEngine does
// this for walkers on the map, while DrawMySpriteAt and HideMySprite let a caller place or remove
// the sprite itself. The balloon animation counters are shared by all walkers and move on as
// balloons are drawn.
uint32_t gBalloonAnimIndex = 0;
float gBalloonAnimTime = 0.0f;

namespace {

constexpr float kBalloonLag = 0.35f;
constexpr float kBalloonBaseHeight = 1.0f;
constexpr float kBalloonLossDivisor = 0.5f;
constexpr float kBalloonOffsetScale = 1.5f;
constexpr float kBalloonAnimStep = 0.1f;
constexpr float kThoughtBubbleHeight = 2.5f;

struct Bob {
  float x, y, z;
};
// The balloon's bob: up 0.02 a row to 0.2, down again, and rest on the last row.
constexpr Bob kBalloonBob[20] = {
    {0, 0.00f, 0}, {0, 0.02f, 0}, {0, 0.04f, 0}, {0, 0.06f, 0}, {0, 0.08f, 0}, {0, 0.10f, 0}, {0, 0.12f, 0},
    {0, 0.14f, 0}, {0, 0.16f, 0}, {0, 0.18f, 0}, {0, 0.20f, 0}, {0, 0.18f, 0}, {0, 0.16f, 0}, {0, 0.14f, 0},
    {0, 0.12f, 0}, {0, 0.10f, 0}, {0, 0.08f, 0}, {0, 0.06f, 0}, {0, 0.04f, 0}, {0, 0.00f, 0},
};

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// Casting a float outside the int range is undefined in C++, so such values are pinned to the
// limits first and NaN gives the minimum.
int32_t SaturateToInt(float v) {
  if (std::isnan(v) || v <= -2147483649.0f) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

}  // namespace

// A cell is 65536 in 16.16 and 10 in world units: from 32768 to 98304 at s = 0.5 gives 65536,
// which returns 10.0.
float CPeep::Interpolate(int32_t p0, int32_t p1, float s) {
  const float v = std::fmaf(static_cast<float>(WrapSub(p1, p0)), s, static_cast<float>(p0));
  return static_cast<float>(SaturateToInt(v)) * 10.0f * (1.0f / 65536.0f);
}

void CPeep::UpdatePositionInEngine(float t) {
  // The balloon uses a time 0.35 of a turn behind the walker, so at t = 0.2 it trails at -0.15,
  // before the turn's start.
  const float s = Clamp(t - kBalloonLag, -1.0f, 2.0f);
  const float xl = Interpolate(mPreviousX, pilot.pos.x, s), zl = Interpolate(mPreviousY, pilot.pos.y, s);
  const float tt = Clamp(t, 0.0f, 1.0f);
  const float x = Interpolate(mPreviousX, pilot.pos.x, tt), z = Interpolate(mPreviousY, pilot.pos.y, tt);
  const float y = kvl::BkwSpriteHeight(pilot, x, z);
  // Under ride control only the sprite is left where it is; bubble and balloon still follow the
  // walker.
  if (!mSpriteUnderRideCtrl) SCR_SetScriptPosition(mSpriteScript.mSpriteScript, x, y, z, SpriteDirection());
  // A mark later than the clock cannot be valid and is dropped; a valid one draws a square on the
  // walker's cell.
  if (CMap::MakeNewTimeStamp() < mStrandedTime) {
    mStrandedTime = 0;
  } else if (mStrandedTime) {
    DC_AddSquareFaceToList(static_cast<float>(CellX() * 10), 1.0f, static_cast<float>(CellY() * 10), 0, 1, 0, 1.0f, 0, 0, 0,
                           DYN_BLUEPRINT);
  }
  if (thoughts.mThoughtScript) SCR_SetScriptPosition(thoughts.mThoughtScript, x, y + kThoughtBubbleHeight, z, 0);
  CPerson* person = mModel == MODEL_PERSON ? PERSON_Of(mId) : nullptr;
  if (person && person->mBalloonScript && !kvl::BkwPlaceUmbrella(*person, x, z)) {
    // Adding the id puts walkers on different rows, so balloons do not bob in step.
    const Bob& o = kBalloonBob[(mId + gBalloonAnimIndex) % 20];
    // The further the balloon trails, the lower it hangs: 0.1 behind on each axis takes 0.4 off
    // its height.
    const float h = kBalloonBaseHeight - (std::fabs(xl - x) + std::fabs(zl - z)) / kBalloonLossDivisor + y;
    person->DrawBalloon(xl + o.x * kBalloonOffsetScale, h + o.y * kBalloonOffsetScale, zl + o.z * kBalloonOffsetScale, 0);
    if (gBalloonAnimTime >= 1.0f) {
      gBalloonAnimIndex = (gBalloonAnimIndex + 1) % 20;
      gBalloonAnimTime = 0.0f;
    } else {
      gBalloonAnimTime += kBalloonAnimStep;
    }
  }
}

void CPeep::GetInterpolatedPeepPosition(float t, int clampToTurn, float& x, float& y, float& z, uint32_t& angle) const {
  // Unclamped, the position may run one turn back or one turn ahead of the last step.
  const float s = clampToTurn ? Clamp(t, 0.0f, 1.0f) : Clamp(t, -1.0f, 2.0f);
  x = Interpolate(mPreviousX, pilot.pos.x, s);
  y = 0.0f;
  z = Interpolate(mPreviousY, pilot.pos.y, s);
  angle = mSpriteAngle;
}

void CPeep::DrawMySpriteAt(float x, float y, float z, int32_t direction, int32_t scriptIndex) {
  // HideMySprite kills the script, so it may have to be made again here.
  if (!mSpriteScript.mSpriteScript) mSpriteScript.SpawnSpriteScript(scriptIndex, mESPSprite, kvl::BkwSpawnSprite(*this));
  const float g = DetermineHFieldHeight(x, z, 1);
  SCR_SetScriptPosition(mSpriteScript.mSpriteScript, x, y - g, z, direction);
  // Switching only on a change lets repeated calls leave a running animation alone.
  if (!mSpriteScript.IsRunningThisScript(scriptIndex)) mSpriteScript.SetSpriteScript(scriptIndex);
}

void CPeep::HideMySprite() {
  mSpriteScript.KillSpriteScript();
  thoughts.RemoveThoughtBubble();
  if (CPerson* person = mModel == MODEL_PERSON ? PERSON_Of(mId) : nullptr) person->MakeBalloonPop();
}
