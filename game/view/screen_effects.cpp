// The screen effect emitters and the loader of a theme's scenery objects.
#include "game/view/screen_effects.h"

#include <cmath>
#include <cstring>

#include "game/economy/advisor_speech.h"
#include "game/media/sound_layer.h"
#include "game/rides/bumper_rides.h"
#include "game/sprites/particles.h"
#include "game/world/park_sounds.h"
#include "studio/QdFile.h"


EM_Effect gEffects[3];

namespace {

constexpr int32_t kHLMinEmitters = 2, kHLMaxEmitters = 5, kHLEmitter = 35;
constexpr float kHLBaseArea = 0.0016f, kHLAreaScale = 0.0051f;

bool Valid(int32_t effect) { return effect >= 0 && effect < 3; }

int32_t Saturate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int32_t Be(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                              static_cast<uint32_t>(p[2]) << 8 | p[3]);
}

}  // namespace

void EM_Init() {
  std::memset(gEffects, 0, sizeof gEffects);
  BMP_GenerateSinTab();
}

int32_t EM_SetEmitersOn(int32_t effect, int32_t n, int32_t libraryEmitter) {
  if (!Valid(effect)) return 0;
  EM_Effect& e = gEffects[effect];
  n = n < 0 ? 0 : n > 5 ? 5 : n;
  int32_t change = 0;
  if (n > e.count) {
    for (int32_t i = e.count; i < n; ++i) e.handles[i] = PAR_InitEmitter(libraryEmitter, 0, 0, 0);
    change = n - e.count;
  } else if (n < e.count) {
    for (int32_t i = n; i < e.count; ++i) {
      if (e.handles[i] == 0) continue;
      PAR_KillEmitter(e.handles[i]);
      e.handles[i] = 0;
      --change;
    }
  }
  e.count = n;
  return change;
}

void EM_SetEffectTranslation(int32_t effect, int32_t immediate, float x, float y, float duration) {
  if (!Valid(effect)) return;
  EM_Effect& e = gEffects[effect];
  if (immediate) e.from[0] = x, e.from[1] = y;
  else e.from[0] = e.to[0], e.from[1] = e.to[1];
  e.to[0] = x, e.to[1] = y;
  if (duration != 0) {
    e.startTime = RealTimePauseAdjusted();
    e.duration = duration;
  }
}

void EM_SetEffectOrbit(int32_t effect, int32_t immediate, float radiusX, float radiusY, float speed) {
  if (!Valid(effect)) return;
  EM_Effect& e = gEffects[effect];
  e.speed = speed;
  if (immediate) e.radiusFrom[0] = radiusX, e.radiusFrom[1] = radiusY;
  else e.radiusFrom[0] = e.radiusTo[0], e.radiusFrom[1] = e.radiusTo[1];
  e.radiusTo[0] = radiusX, e.radiusTo[1] = radiusY;
}

void EM_Tick() {
  const float now = RealTimePauseAdjusted();
  for (EM_Effect& e : gEffects) {
    if (e.count == 0) continue;
    const float t = e.duration != 0 ? (now - e.startTime) / e.duration : 1.0f;
    const float cx = e.from[0] + (e.to[0] - e.from[0]) * t, cy = e.from[1] + (e.to[1] - e.from[1]) * t;
    const float u = t < 1 ? t : 1;
    const float rx = e.radiusFrom[0] + (e.radiusTo[0] - e.radiusFrom[0]) * u;
    const float ry = e.radiusFrom[1] + (e.radiusTo[1] - e.radiusFrom[1]) * u;
    for (int32_t i = 0; i < e.count; ++i) {
      float phase = static_cast<float>(i) / static_cast<float>(e.count) + t * e.speed;
      phase -= std::floor(phase);
      const int32_t a = static_cast<int32_t>(phase * 512);
      const float s = static_cast<float>(HOST_Sin(a)) / 1024, c = static_cast<float>(HOST_Cos(a)) / 1024;
      PAR_SetEmitterPos(e.handles[i], Saturate((cx + s * rx + 1) * 50000.0), 0, Saturate((cy - c * ry + 1) * 37500.0));
    }
  }
}

void BTN_HighLight_On(float x, float y, float w, float h) {
  int32_t n = static_cast<int32_t>((w * h - kHLBaseArea) / kHLAreaScale * 3) + 2;
  n = n < kHLMinEmitters ? kHLMinEmitters : n > kHLMaxEmitters ? kHLMaxEmitters : n;
  EM_Effect& e = gEffects[2];
  // A highlight left on when its button went (a panel closed under the pointer) may have lost its
  // emitters since, or never had them (none were free): it starts afresh rather than counting
  // emitters that are not there, which would leave every later button without its sparkle.
  for (int32_t i = 0; i < e.count; ++i)
    if (!PAR_GetEmitterStatus(e.handles[i])) {
      BTN_HighLight_Off();
      break;
    }
  EM_SetEmitersOn(2, n, kHLEmitter);
  e.from[0] = e.to[0] = x;
  e.from[1] = e.to[1] = y;
  e.startTime = RealTimePauseAdjusted();
  e.duration = 400;
  e.speed = 0.4f;
  e.radiusFrom[0] = w / 3, e.radiusFrom[1] = h / 3;
  e.radiusTo[0] = w, e.radiusTo[1] = h;
}

void BTN_HighLight_Move(float x, float y) {
  EM_Effect& e = gEffects[2];
  e.from[0] = e.to[0] = x;
  e.from[1] = e.to[1] = y;
}

void BTN_HighLight_Off() { EM_SetEmitersOn(2, 0, 0); }

int32_t EM_TakeBackAfterLoad(const int32_t** handles) {
  // The handles held before the load name slots of the state that was replaced: none is kept.
  for (EM_Effect& e : gEffects) {
    e.count = 0;
    for (int32_t& h : e.handles) h = 0;
  }
  EM_Effect& e = gEffects[2];
  *handles = e.handles;
  // A saved highlight holds from kHLMinEmitters to kHLMaxEmitters emitters of its type at height 0
  // (EM_Tick places them so); any other number is not a highlight's, and is left alone.
  int32_t found[kHLMaxEmitters];
  const int32_t n = PAR_LiveEmittersOfType(kHLEmitter, found, kHLMaxEmitters);
  if (n < kHLMinEmitters) return 0;
  // The emitters stand at equal steps round the highlight's ellipse: their middle is its centre,
  // and their farthest reach from it its radii.
  float x[kHLMaxEmitters], y[kHLMaxEmitters], cx = 0, cy = 0;
  for (int32_t i = 0; i < n; ++i) {
    int32_t px = 0, py = 0, pz = 0;
    PAR_GetEmitterPos(found[i], &px, &py, &pz);
    x[i] = static_cast<float>(px) / 50000.0f - 1, y[i] = static_cast<float>(pz) / 37500.0f - 1;
    cx += x[i] / static_cast<float>(n), cy += y[i] / static_cast<float>(n);
  }
  float rx = 0, ry = 0;
  for (int32_t i = 0; i < n; ++i) rx = std::fmax(rx, std::fabs(x[i] - cx)), ry = std::fmax(ry, std::fabs(y[i] - cy));
  e.from[0] = e.to[0] = cx;
  e.from[1] = e.to[1] = cy;
  e.startTime = static_cast<float>(RealTimePauseAdjusted());
  e.duration = 400;
  e.speed = 0.4f;
  e.radiusFrom[0] = e.radiusTo[0] = rx;
  e.radiusFrom[1] = e.radiusTo[1] = ry;
  for (int32_t i = 0; i < n; ++i) e.handles[i] = found[i];
  e.count = n;
  return n;
}

void BTN_HighLight_Kill() {
  for (int32_t h : gEffects[2].handles) PAR_SetEmitterMask(h, 1);
  BTN_HighLight_Off();
}

void OBJECT_Load(const char* path) {
  if (!path) return;
  void* file = nullptr;
  if (QdFile_Open(file, path, 0x80000000) < 0 || !file) return;
  uint8_t head[12];
  int32_t done = 0;
  if (!QdFile_Read(file, head, 12, &done) || head[0] != 0x5F || head[1] != 0x4A || head[2] != 0x42 || head[3] != 0x4F) {
    QdFile_Close(file);
    return;
  }
  const int32_t count = Be(head + 4), size = Be(head + 8);
  for (int32_t r = 0; r < count && size > 0; ++r) {
    uint8_t rec[60] = {};
    const uint32_t take = size < 60 ? static_cast<uint32_t>(size) : 60u;
    if (!QdFile_Read(file, rec, take, &done)) break;  // a short file ends the records
    if (size > 60 && QdFile_Seek(file, size - 60, 1) < 0) break;
    int32_t w[15];
    for (int i = 0; i < 15; ++i) w[i] = Be(rec + 4 * i);
    // The first sound bank's category, or the second's.
    const uint32_t bank = static_cast<uint32_t>(gSoundBanks[w[1] == 0 ? 0 : 1]);
    if (w[0] == 2) {
      PAR_InitEmitter(w[1], w[3], w[4], w[5]);
    } else if (w[0] == 1) {
      SOUND_SendEventExt(0, bank, w[2], w[3] / 1024, w[4] / 1024, w[5] / 1024, static_cast<int32_t>(2 * int64_t{w[6]} / 1024));
    } else if (w[0] == 3) {
      const uint32_t handle = SOUND_SendEvent(0, bank, w[2], w[3] / 1024, w[4] / 1024, w[5] / 1024);
      SOUND_SetRect(handle, w[3] / 1024, w[5] / 1024, w[7] / 1024, w[8] / 1024);
    }
  }
  QdFile_Close(file);
}
