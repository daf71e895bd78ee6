/*
 * Turns mCamera and mLookAt into the external camera matrix on each tick, then updates the sky and
 * fade on the display. Init saves the display's flags and fog before changing them and Close
 * writes them back, so each Init needs its Close before the next. Projection and gamut get the
 * same field of view first; the sky and fade then advance by as many steps as their pace counters
 * report.
 */
#include "game/lobby/lobby_view.h"

#include <algorithm>
#include <cmath>

#include "engine/core/display.h"
#include "engine/core/light.h"
#include "engine/core/matrix.h"
#include "engine/core/system.h"
#include "engine/draw/light_manager.h"
#include "engine/terrain/gamut.h"
#include "engine/terrain/map_who.h"
#include "engine/terrain/sky.h"
#include "game/lobby/lobby_vectors.h"
#include "game/shell/player_settings.h"
#include "game/shell/shell_balance.h"
#include "game/view/camera.h"

namespace {

constexpr int32_t kLightList = 112;
// The kept mask clears 0x04012000, which includes kDisplayFog, so Init drops the fog flag;
// 0x04000000 is set again at once.
constexpr uint32_t kLobbyFlagsKept = 0xFBFEDFFF, kLobbyFlagsSet = 0x04000000;
constexpr uint32_t kLobbyFog = 0x44DDFFFF;
constexpr int32_t kFadeBig = 8007;

using lobby_vectors::Cross;
using lobby_vectors::Unit;

float Byte(uint32_t word, int shift) { return static_cast<float>((word >> shift) & 0xFF) / 255.0f; }

// The low byte of the word goes first, then the others from the top down: 0xFF800033 gives 0.2,
// 1.0, about 0.5 and 0.
void TakeColour(CLight& light, uint32_t colour) {
  light.mPackedColour = colour;
  light.mColour[0] = Byte(colour, 0);
  light.mColour[1] = Byte(colour, 24);
  light.mColour[2] = Byte(colour, 16);
  light.mColour[3] = Byte(colour, 8);
}

void Aim(CLight& light, const s3DPoint& direction) {
  light.mDirection[0] = direction.x;
  light.mDirection[1] = direction.y;
  light.mDirection[2] = direction.z;
}

}  // namespace

CLBLobbyView::~CLBLobbyView() { DeleteLight(); }

void CLBLobbyView::DeleteLight() {
  if (!mLight) return;
  // The light is unlinked before it is deleted, or the list would keep a pointer to freed memory.
  if (gei_MapWho) gei_MapWho->Unlink(mLight, kLightList);
  delete mLight;
  mLight = nullptr;
}

void CLBLobbyView::Init() {
  mSavedFlags = gei_Display.md_Flags;
  mSavedFogColour = gei_Display.md_FogColour;
  mSavedFogStart = gei_Display.md_FogStart;
  mSavedFogEnd = gei_Display.md_FogEnd;
  if (gei_Sky) {
    gei_Sky->SkyLoad("Data:Levels:fantasy");
    const float sphere[3] = {0, 180, 0};
    gei_Sky->SetSpherePos(sphere);
  }
  gei_Display.md_Flags = (gei_Display.md_Flags & kLobbyFlagsKept) | kLobbyFlagsSet;
  SetFogSettings(kLobbyFog, 50, 300);
  mFov = 115;
  // This start looks straight down, so MoveView uses its fallback: forward (0, -1, 0) and right
  // (1, 0, 0) give up (0, 0, 1).
  mCamera = {500, 100, 500};
  mLookAt = {500, 0, 500};
  SetGlobalAmbientLight(0, 0);
  DeleteLight();
  mLightFollows = 0;
  mLightUpOffset = mLightRightOffset = 0;
  mLightFlattened = 0;
  MoveView();
  for (int c = 0; c < 3; ++c) mSkyColour[c] = mSkyTarget[c] = 0;
  mFadeLevel = mFadeTarget = 0;
}

void CLBLobbyView::MoveView() {
  SetExternalCamera(1);
  SetMatrixIdentity(&gExternalCameraMatrix);
  s3DPoint forward{mLookAt.x - mCamera.x, mLookAt.y - mCamera.y, mLookAt.z - mCamera.z};
  if (!Unit(forward)) forward = {0, 0, 1};
  // Straight up or down there is no right from the world's up: it is taken as (1, 0, 0).
  s3DPoint right{forward.z, 0, -forward.x};
  if (!Unit(right)) right = {1, 0, 0};
  s3DPoint up = Cross(forward, right);
  if (!Unit(up)) up = {0, 1, 0};
  const s3DPoint rows[4] = {right, up, forward, mCamera};
  for (int r = 0; r < 4; ++r) {
    gExternalCameraMatrix.m[r * 4 + 0] = rows[r].x;
    gExternalCameraMatrix.m[r * 4 + 1] = rows[r].y;
    gExternalCameraMatrix.m[r * 4 + 2] = rows[r].z;
  }
  if (!mLight || !mLightFollows) return;
  const s3DPoint from{mCamera.x + up.x * mLightUpOffset + right.x * mLightRightOffset,
                      mCamera.y + up.y * mLightUpOffset + right.y * mLightRightOffset,
                      mCamera.z + up.z * mLightUpOffset + right.z * mLightRightOffset};
  s3DPoint aim{mLookAt.x - from.x, mLookAt.y - from.y, mLookAt.z - from.z};
  // A flattened aim is made level and then dipped: y = -0.3 on a unit horizontal vector becomes
  // about -0.287 when Unit runs again below. With no horizontal part left, the light keeps its old
  // direction.
  if (mLightFlattened) {
    aim.y = 0;
    if (Unit(aim)) aim.y = -0.3f;
  }
  gei_System.UpdateLights();
  // A light whose aim has no length keeps its direction.
  if (Unit(aim)) Aim(*mLight, aim);
}

void CLBLobbyView::Tick() {
  gei_ProjectionMatrix.Projection(0.1f, 1000.0f, mFov);
  if (gei_Gamut) gei_Gamut->Init(mFov);
  MoveView();
  HandleCamera();
  UpdateSky();
  UpdatedFade();
}

void CLBLobbyView::SetGlobalAmbientLight(int on, uint32_t colour) {
  GlobalDiffuse[0] = 1.0f;
  GlobalDiffuse[1] = on ? Byte(colour, 24) : 0.0f;
  GlobalDiffuse[2] = on ? Byte(colour, 16) : 0.0f;
  GlobalDiffuse[3] = on ? Byte(colour, 8) : 0.0f;
}

// A null colour or direction leaves that part of an existing light alone; a new light falls back
// to colour word 0 and direction (1, 0, 0). UpdateLights precedes each change to a light already
// in use, while a new one is filled in before it is linked.
void CLBLobbyView::SetGlobalDirectionalLight(int on, const uint32_t* colour, const s3DPoint* direction, int follow) {
  if (!on) {
    DeleteLight();
  } else if (mLight) {
    if (colour) {
      gei_System.UpdateLights();
      TakeColour(*mLight, *colour);
    }
    if (direction) {
      gei_System.UpdateLights();
      s3DPoint d = *direction;
      if (Unit(d)) Aim(*mLight, d);
    }
  } else {
    auto* light = new CLightParallel;
    TakeColour(*light, colour ? *colour : 0);
    s3DPoint d{1, 0, 0};
    if (direction) {
      s3DPoint given = *direction;
      if (Unit(given)) d = given;
    }
    Aim(*light, d);
    mLight = light;
    if (gei_MapWho) gei_MapWho->Link(mLight, kLightList);
  }
  mLightFollows = follow;
}

void CLBLobbyView::SetFogOn() { gei_Display.md_Flags |= kDisplayFog; }
void CLBLobbyView::SetFogOff() { gei_Display.md_Flags &= ~kDisplayFog; }

void CLBLobbyView::SetFogSettings(uint32_t colour, float start, float end) {
  gei_Display.SetFogColor(colour);
  gei_Display.SetFogSpace(start, end);
}

void CLBLobbyView::UpdateSky() {
  // Once all three channels equal their targets, or the options rule tinting out, the sky takes
  // the fog colour instead.
  const bool tinted = gOptionsBalance.Int(OPTIONS_SKYQUALITY) > 1 && gPlayerSettings.mRendererType == 1 &&
                      (mSkyColour[0] != mSkyTarget[0] || mSkyColour[1] != mSkyTarget[1] ||
                       mSkyColour[2] != mSkyTarget[2]);
  uint32_t word;
  if (tinted) {
    // Each step closes a sixteenth of the gap, and the shown byte is bits 16 to 23: going from 0
    // to 0x800000, the first step adds 0x80000, which shows as 8.
    for (int steps = mSkyPace.Steps(); steps > 0; --steps)
      for (int c = 0; c < 3; ++c) mSkyColour[c] += (mSkyTarget[c] - mSkyColour[c]) >> 4;
    const auto channel = [this](int c) { return (static_cast<uint32_t>(mSkyColour[c]) >> 16) & 0xFF; };
    word = channel(0) << 24 | channel(1) << 16 | channel(2) << 8 | 0xFF;
  } else {
    word = gei_Display.md_FogColour;
  }
  mSkyWord = word;
  if (!gei_Sky) return;
  for (auto& table : gei_Sky->mColours)
    for (uint32_t& entry : table) entry = word;
}

void CLBLobbyView::UpdatedFade() {
  // Only a rising fade is gradual. Towards 65536 the first steps reach 8192 and 15360; once the
  // gap is 8007 or less the level goes to 65535 and then 65536. A lower target is taken in one
  // step.
  for (int steps = mFadePace.Steps(); steps > 0; --steps) {
    const int32_t d = mFadeTarget - mFadeLevel;
    if (d > kFadeBig)
      mFadeLevel += d >> 3;
    else if (d >= 16)
      mFadeLevel = mFadeTarget - 1;
    else
      mFadeLevel = mFadeTarget;
  }
  if (mFadeLevel > 0) {
    // A full level of 65536 shifts down to 256, so the minimum holds it to 255.
    const int32_t amount = std::min(mFadeLevel >> 8, 255);
    gei_Display.md_Flags |= kDisplayFade;
    gei_Display.md_Fade = static_cast<float>(amount);
    gei_Display.md_TintColour = static_cast<uint32_t>(amount);
  } else {
    gei_Display.md_Flags &= ~kDisplayFade;
  }
}

void CLBLobbyView::Close() {
  SetGlobalAmbientLight(0, 0);
  DeleteLight();
  mLightFollows = 0;
  gei_Display.md_Flags = mSavedFlags;
  SetFogSettings(mSavedFogColour, mSavedFogStart, mSavedFogEnd);
  if (gei_Sky) gei_Sky->ResetSpherePos();
}
