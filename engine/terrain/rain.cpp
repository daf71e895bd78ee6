/*
 * Draws the weather around the camera: rain or snow in a wrapping box 8 units wide, and lightning
 * bolts with a full-screen flash. CRain::Render measures the elapsed time, draws the lightning
 * first, then moves one drift shared by all drops and passes it to the rain or snow routine; the
 * polygons go out through gei_DrawPrimitive. Bolts are split recursively. Their random draws are
 * recorded in HeldDraws and replayed until DrawPace reports a new 31 ms step, so shapes do not
 * change with every frame. Rain_Init must come first, as it creates gei_Rain.
 */
#include "engine/terrain/rain.h"

#include <cmath>
#include <cstring>
#include <new>

#include "base/game_switches.h"
#include "engine/core/display.h"
#include "engine/core/engine_util.h"
#include "engine/core/file_callbacks.h"
#include "engine/core/system.h"
#include "engine/draw/draw_primitive.h"
#include "engine/draw/light_manager.h"
#include "engine/draw/sprite_draw_parameters.h"
#include "engine/draw/texture_cache.h"
#include "engine/draw/texture_entry.h"
#include "engine/draw/texture_load.h"
#include "engine/terrain/sky.h"
#include "host/kells_core.h"
#include "host/msl.h"

CRain* gei_Rain = nullptr;
// Recorded random values: bolt shapes, bolt brightness and snow jitter each have their own, so
// that one does not shift the order of another.
HeldDraws gBoltShapeDraws, gBoltFlickerDraws, gSnowDraws;
DrawPace gLightningPace, gSnowPace;
// Time in microseconds until which a flash is raised again on each frame.
uint64_t gFlashUntil = 0;
uint64_t (*gRainMicros)() = KellsUtilities::UTimer::GetAbsolute;

namespace {

uint32_t gRainRandomState = 1;

constexpr uint32_t kShapeFlags = 0x200D52;

// Brings a value back into -4 to 4 with a single step of 8, so the input must lie within -12 to
// 12.
float Wrap(float v) {
  if (v > 4) return v - 8;
  if (v < -4) return v + 8;
  return v;
}

// The weather box's slide against the camera: period 8 units.
float W(float v) {
  // One unit is 16384 steps, so the 17-bit mask below repeats every 8 units. For v = 5, u is
  // 147456, the mask leaves 16384, and the result is 1 - 4 = -3.
  const float u = (v + 4) * 16384.0f;
  // These two tests keep the conversion within the range of uint32_t, outside which it is
  // undefined. NaN fails the first one too.
  if (!(u >= 0)) return -4;
  if (u >= 4294967296.0f) return 131071.0f / 16384.0f - 4;
  const uint32_t t = static_cast<uint32_t>(u) & 0x1FFFF;
  return std::fma(static_cast<float>(t), 1.0f / 16384.0f, -4.0f);
}

_D3DVECTOR Add(_D3DVECTOR a, _D3DVECTOR b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
_D3DVECTOR Sub(_D3DVECTOR a, _D3DVECTOR b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
_D3DVECTOR Scale(_D3DVECTOR a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(_D3DVECTOR a, _D3DVECTOR b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct TexRect {
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  void* handle = nullptr;
};

// Gives the texture's place on its page, or zeros and a null handle when it is missing or not held
// on a page.
TexRect TextureRect(CTextureEntry* e) {
  TexRect r;
  if (!e || !(e->md_Flags & TEFLAG_HELD) || !e->mPageTexture) return r;
  r.u0 = e->mUVOriginU;
  r.v0 = e->mUVOriginV;
  r.u1 = r.u0 + e->mUVExtentU;
  r.v1 = r.v0 + e->mUVExtentV;
  r.handle = e->mPageTexture;
  return r;
}

void Vertex(SFVF_TLCTEX& v, float x, float y, float z, float w, uint32_t colour, float u, float t) {
  v.x = x, v.y = y, v.z = z, v.w = w;
  v.diffuse = colour;
  v.fog = 0;
  v.SetUV(0, u, t);
}

void CloseTexture(CTextureEntry*& entry) {
  if (!entry) return;
  entry->Close();
  delete[] entry;  // the load manager made it as an array
  entry = nullptr;
}

}  // namespace

// A linear congruential generator that returns bits 16 to 30, so 0 to 32767. From the starting
// state 1 the first value is 16838.
int RainRandom() {
  gRainRandomState = gRainRandomState * 1103515245u + 12345u;
  return static_cast<int>((gRainRandomState >> 16) & 0x7FFF);
}

void Rain_SeedRandom(uint32_t seed) { gRainRandomState = seed; }

float RainFrameSeconds() { return gei_Rain ? gei_Rain->mf_FrameSeconds : 0; }

// A new step forgets the old values and records afresh; otherwise reading restarts at the first
// recorded value.
void HeldDraws::Begin(bool newStep) {
  read = 0;
  if (newStep) {
    draws.clear();
    replay = false;
  } else {
    replay = true;
  }
}

// A replay must ask in the same order as the recording to get the same picture. Draws beyond the
// recorded end come fresh from the generator and are not kept.
uint32_t HeldDraws::Draw(int (*generator)()) {
  if (replay && read < draws.size()) return draws[read++];
  const uint32_t value = static_cast<uint32_t>(generator());
  if (!replay) draws.push_back(value);
  return value;
}

// Tells whether at least one 31 ms step has passed, carrying the remainder over. With frames of 16
// ms, the first adds 0.516 and gives false, the second reaches 1.032 and gives true, leaving
// 0.032.
bool DrawPace::Step() {
  const uint64_t now = gRainMicros();
  bool fresh;
  // The first call, a clock that ran backwards or a gap over 250 ms starts the count anew.
  if (previous == 0 || previous > now || now - previous > 250000) {
    fraction = 0;
    fresh = true;
  } else {
    const double steps = static_cast<double>(now - previous) / 31000.0 + fraction;
    const double n = std::trunc(steps);
    fraction = steps - n;
    fresh = n >= 1;
  }
  previous = now;
  return fresh;
}

void SLightning::Init(const _D3DVECTOR& start, const _D3DVECTOR& end, int32_t life, int32_t seeded) {
  ms_Start = start;
  ms_End = end;
  md_Life = life;
  // A seed of 0 marks a plain bolt for __RenderLightning, so the lowest bit is set to keep a
  // seeded one nonzero.
  md_Seed = seeded ? (GetCycleCount() | 1) : 0;
  // Points from the end back to the start. For a bolt of no length it stays zero instead of being
  // divided by 0.
  const _D3DVECTOR d = Sub(start, end);
  const float length = std::sqrt(Dot(d, d));
  ms_Direction = length > 0 ? Scale(d, 1 / length) : d;
}

// Returns 0 both when the weather already exists and when memory runs out; only the latter pushes
// an error.
int Rain_Init() {
  if (gei_Rain) return 0;
  gei_Rain = new (std::nothrow) CRain;
  if (!gei_Rain) {
    gei_ErrorHandler.Push(3, kErrOutOfMemory);
    return 0;
  }
  gei_Rain->Init();
  return 1;
}

int Rain_Close() {
  if (!gei_Rain) return 0;
  gei_Rain->Close();
  delete gei_Rain;
  gei_Rain = nullptr;
  return 1;
}

CRain::CRain() {
  // Clears the whole object after its members were constructed, so it must precede the defaults,
  // and a member whose constructor sets anything up would be wiped.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  md_Kind = 1;
  mf_Jitter = 0.6f;
  mf_Length = 0.1f;
  ms_Direction = {0, -1, 0};
  mf_RainSpeed = 5.0f;
  mf_SnowSpeed = 0.7f;
  mf_Parallax = 0.1f;
  mf_FlakeSize = 0.1f;
  // Every fifth element lies on the diagonal of a 4 by 4 matrix, which makes this the identity.
  for (int i = 0; i < 16; ++i) ms_Rotation.m[i] = (i % 5) == 0 ? 1.0f : 0.0f;
  mf_RibbonWidth = 1.3f;
  mf_SegmentLimit = 6.0f;
  mf_LimitSpread = 2.0f;
  mf_SnowA = 0.4f, mf_SnowB = 6.0f, mf_SnowC = 13.0f;
}

int CRain::Init() {
  for (_D3DVECTOR& o : ms_Offsets) {
    // Values from 0 to 16383 become -4 to just under 4, the extent of the weather box.
    o.x = static_cast<float>((msl_rand() & 0x3FFF) - 8192) / 2048.0f;
    o.y = static_cast<float>((msl_rand() & 0x3FFF) - 8192) / 2048.0f;
    o.z = static_cast<float>((msl_rand() & 0x3FFF) - 8192) / 2048.0f;
  }
  for (int j = 0; j < kMaxDrops; ++j) {
    // The discarded draws still advance msl_rand; without them every later value would differ.
    for (int k = 0; k < 4; ++k) msl_rand();
    mf_Phases[j] = static_cast<float>(j) + static_cast<float>(msl_rand() % 75499 + 1) / 1000.0f;
  }
  float points[128][3];
  // Random control points within about 0.033 of zero, for the curves the snow follows.
  for (auto& p : points)
    for (float& c : p) c = static_cast<float>((msl_rand() & 0x7FF) - 1024) / 30720.0f;
  for (int i = 0; i < 128; ++i) {
    // Each segment is a cubic that runs from p1 at t = 0 to p2 at t = 1, since its four
    // coefficients add up to p2. The index mask joins the last segment to the first, so the path
    // is a closed loop.
    const float* p0 = points[(i - 3) & 127];
    const float* p1 = points[(i - 2) & 127];
    const float* p2 = points[(i - 1) & 127];
    const float* p3 = points[i];
    for (int c = 0; c < 3; ++c) {
      const float a = (p3[c] - p2[c]) - (p0[c] - p1[c]);
      const float b = (p0[c] - p1[c]) - a;
      mf_Curve[i][c] = a;
      mf_Curve[i][3 + c] = b;
      mf_Curve[i][6 + c] = p2[c] - p0[c];
      mf_Curve[i][9 + c] = p1[c];
    }
  }
  md_LastClock = static_cast<int32_t>(KellsUtilities::UTimer::GetAbsolute() / 1000);
  return 1;
}

int CRain::Close() {
  CloseTexture(mp_Snow);
  CloseTexture(mp_Lightning);
  CloseTexture(mp_Raindrop);
  return 1;
}

int CRain::Load(int kind, const char* name) {
  if (!name) return 0;
  // Kinds other than 1 and 2 mean lightning. A picture that is already loaded is kept, and the
  // call still succeeds.
  CTextureEntry*& slot = kind == 2 ? mp_Snow : kind == 1 ? mp_Raindrop : mp_Lightning;
  if (!slot && gei_TLoadManager) {
    slot = gei_TLoadManager->LoadFile(name);
    if (slot) slot->md_Flags |= 0x80200;
  }
  return slot != nullptr;
}

int CRain::GameLoad() {
  static const struct {
    int kind;
    const char* name;
  } kFiles[] = {{2, "Data:Generic:Weather:snow.tga"},
                {1, "Data:Generic:Weather:raindrop.tga"},
                {3, "Data:Generic:Weather:lightning.tga"}};
  for (const auto& f : kFiles) {
    // Files the callback cannot name are skipped, and a picture that fails to load does not change
    // the result.
    const char* host = gFileName ? gFileName(f.name, 1) : nullptr;
    if (host) Load(f.kind, host);
  }
  md_FlashRequest = 0;
  return 1;
}

// The clamp matters beyond tidiness: the render methods use arrays sized by kMaxDrops.
void CRain::SetRaindrops(int count) { md_Drops = count < 0 ? 0 : count > kMaxDrops ? kMaxDrops : count; }

void CRain::SetVelocity(float speed) {
  // Bit 1 of md_Kind means rain and bit 2 snow; each keeps its own speed.
  if (md_Kind & 1) mf_RainSpeed = speed;
  if (md_Kind & 2) mf_SnowSpeed = speed;
}

// Turns the wind into scroll directions for four sky layers, with small angle offsets so that the
// layers do not move quite alike. At angle 0 and strength 100, layer 0 gets sin(270) * 100 *
// 0.0017 = -0.17 in x.
void CRain::SetWindParameters(float angle, float strength) {
  static constexpr float kSine[4] = {0, -1.9f, -1.2f, 1.8f}, kCosine[4] = {0, -2.3f, 1.7f, 2.9f};
  constexpr float kRadians = 3.14159265358979f / 180.0f;
  const float base = angle + 270;
  for (int i = 0; i < 4; ++i) {
    mf_Scroll[i][0] = std::sin((base + kSine[i]) * kRadians) * strength * 0.0017f;
    mf_Scroll[i][1] = -1;
    mf_Scroll[i][2] = std::cos((base + kCosine[i]) * kRadians) * strength * 0.0017f;
    if (gei_Sky) gei_Sky->SetupScrollDirection(i, mf_Scroll[i]);
  }
  // The drops lean with a fifth of layer 3's wind. The fixed -1 in y keeps the length above zero
  // for the division.
  const _D3DVECTOR d = {0.2f * mf_Scroll[3][0], -1, 0.2f * mf_Scroll[3][2]};
  ms_Direction = Scale(d, 1 / std::sqrt(Dot(d, d)));
}

int CRain::AddLightning(const _D3DVECTOR& start, const _D3DVECTOR& end, int life, int seeded) {
  // When all bolt slots are taken, the new bolt is dropped and the call still returns 1.
  if (md_LightningsUsed < kMaxBolts) ms_Bolts[md_LightningsUsed++].Init(start, end, life, seeded);
  return 1;
}

int CRain::Prepare() {
  if (!gei_TCache) return 1;
  if (md_LightningsUsed && mp_Lightning) gei_TCache->Prepare(mp_Lightning, 0.5f);
  if (md_Drops) {
    if (md_Kind == 2 && mp_Snow) gei_TCache->Prepare(mp_Snow, 0.1f);
    if (md_Kind == 1 && mp_Raindrop) gei_TCache->Prepare(mp_Raindrop, 0.5f);
  }
  return 1;
}

int CRain::Render() {
  const int32_t now = gReadClock ? static_cast<int32_t>(gReadClock()) : md_LastClock;
  int32_t elapsed = now - md_LastClock;
  md_LastClock = now;
  // After a long pause the drops move on by half a second at most.
  if (elapsed > 500) elapsed = 500;
  md_FrameMs = elapsed;
  // Flag 4 stops the drops, but bolts keep ageing, as they use md_FrameMs.
  mf_FrameSeconds = (gei_System.ms_Flags & 4) ? 0 : static_cast<float>(elapsed) / 1000.0f;
  md_PrimitiveKind = 2;
  if (!__RenderLightning()) return 0;
  if (!md_Drops) return 1;
  const float k = (gIsFirstPerson && gIsFirstPerson()) ? 0.3f : mf_Parallax;
  const float* c = gei_ViewMatrix->m + 12;
  // Camera movement slides the box, scaled by the parallax factor. The y term has the opposite
  // sign because the drop routines add py but subtract px and pz.
  const float fx = W(k * c[0]), fy = W(-k * c[1]), fz = W(k * c[2]);
  ms_Rotation = *gei_InvViewMatrix;
  // Without the translation the box stays centred on the camera and only turns with the view.
  ms_Rotation.m[12] = ms_Rotation.m[13] = ms_Rotation.m[14] = 0;
  const float s = mf_FrameSeconds * ((md_Kind & 1) ? mf_RainSpeed : mf_SnowSpeed);
  // x and z run against the direction since they are subtracted later, while y is added. Falling
  // straight down at speed 5 for 20 ms lowers ms_Drift.y, and with it each drop, by 0.1.
  ms_Drift.x = Wrap(ms_Drift.x - s * ms_Direction.x);
  ms_Drift.y = Wrap(ms_Drift.y + s * ms_Direction.y);
  ms_Drift.z = Wrap(ms_Drift.z - s * ms_Direction.z);
  if (md_Kind & 1) return __RenderRain(ms_Drift.x + fx, ms_Drift.y + fy, ms_Drift.z + fz);
  if (md_Kind & 2) return __RenderSnow(ms_Drift.x + fx, ms_Drift.y + fy, ms_Drift.z + fz);
  return 1;
}

int CRain::__RenderRain(float px, float py, float pz) {
  const TexRect t = TextureRect(mp_Raindrop);
  _D3DVECTOR points[2 * kMaxDrops];
  for (int i = 0; i < md_Drops; ++i) {
    const _D3DVECTOR& r = ms_Offsets[i];
    // Offset, drift and camera slide are each within 4 of zero, so the sum stays within the 12
    // that Wrap can handle.
    const _D3DVECTOR h = {Wrap(r.x - px), Wrap(py + r.y), Wrap(r.z - pz)};
    points[2 * i] = h;
    // Each drop is a pair of points: its wrapped position and a second one mf_Length further along
    // the fall.
    points[2 * i + 1] = {std::fma(mf_Length, ms_Direction.x, h.x), std::fma(mf_Length, ms_Direction.y, h.y),
                         std::fma(mf_Length, ms_Direction.z, h.z)};
  }
  if (!gei_MathUnit) msl_assertion_failed("gei_MathUnit", "xn_matrix", 140);
  gei_MathUnit->Transform(&ms_Rotation, points, points, sizeof(_D3DVECTOR), sizeof(_D3DVECTOR), 2 * md_Drops, 2);
  CDrawPrimitive* dp = gei_DrawPrimitive;
  const uint32_t flags = (gei_Display.md_Flags & 2) ? 0x200D22 : 0x200D52;
  SPrimitive* p = dp ? dp->GetNextPrimitive(md_PrimitiveKind, 4, FVF_TLCTEX, static_cast<int>(flags), t.handle) : nullptr;
  if (!p) return 1;
  const uint32_t mask = LightColourMask();
  for (int i = 0; i < md_Drops; ++i) {
    const _D3DVECTOR& a = points[2 * i];
    const _D3DVECTOR& b = points[2 * i + 1];
    // Drops behind the camera are skipped.
    if (!(a.z > 0)) continue;
    // Drops fade with distance. At z = 3 the level is 36 and g is 108, at z = 6 and beyond it is
    // 0; in front of the camera g cannot pass 216, so it fits its byte.
    int32_t level = static_cast<int32_t>((6 - a.z) * 12);
    if (level < 0) level = 0;
    const uint32_t g = static_cast<uint32_t>(3 * level);
    const uint32_t grey = g << 24 | g << 16 | g << 8;
    const uint32_t colourA = (grey | 0x80) & mask, colourB = (grey | 0xFF) & mask;
    // A tenth of the drop's vector; swapping the parts with one sign turned gives the sideways
    // offset that widens the line into a quad.
    const float dx = 0.1f * (b.x - a.x), dy = 0.1f * (a.y - b.y);
    SFVF_TLCTEX quad[4];
    Vertex(quad[0], a.x + dy, -a.y - dx, a.z + 0.04f, a.z + 0.1f, colourA, t.u1, t.v1);
    Vertex(quad[1], a.x - dy, -a.y + dx, a.z + 0.04f, a.z + 0.1f, colourA, t.u0, t.v1);
    Vertex(quad[2], b.x - dy, -b.y + dx, a.z + 0.04f, b.z + 0.1f, colourB, t.u0, t.v0);
    Vertex(quad[3], b.x + dy, -b.y - dx, a.z + 0.04f, b.z + 0.1f, colourB, t.u1, t.v0);
    if (!dp->AddPoly_TLCTEX(quad, 4, sizeof(SFVF_TLCTEX), nullptr, 0)) return 0;
  }
  dp->ProjectCurrentPrimitive(0);
  if (dp->mps_Current) dp->mps_Current->mf_Depth = 0;
  return dp->ExecuteCurrentPrimitive(-1);
}

_D3DVECTOR CRain::SnowCubic(float x) const {
  const float whole = std::trunc(x);
  // The whole part of x picks the segment, repeating every 128, and the fraction is the position
  // in it.
  const float* s = mf_Curve[static_cast<int32_t>(whole) & 127];
  const float t = x - whole, t2 = t * t, t3 = t2 * t;
  float out[3];
  for (int c = 0; c < 3; ++c) out[c] = std::fma(s[6 + c], t, std::fma(s[c], t3, s[3 + c] * t2)) + s[9 + c];
  return {out[0], out[1], out[2]};
}

int CRain::__RenderSnow(float px, float py, float pz) {
  const TexRect t = TextureRect(mp_Snow);
  const float um = t.u0 + (t.u1 - t.u0) / 2, vm = t.v0 + (t.v1 - t.v0) / 2;
  const float w = mf_FlakeSize * gei_Display.md_Aspect;
  _D3DVECTOR points[kMaxDrops];
  // With this display flag the flakes drift along the curves; without it they jitter at random in
  // place.
  if (gei_Display.md_Flags & 0x100) {
    const float dt = mf_FrameSeconds;
    _D3DVECTOR gust[2], slot[16];
    // Movement has three layers: two gusts shared by even and odd slots, sixteen slots shared by
    // the flakes, and a small path for each flake.
    for (int k = 0; k < 2; ++k) {
      const _D3DVECTOR g = SnowCubic((mf_Phases[k] + 5 * dt) / 13);
      gust[k] = {g.x * mf_SnowC + ms_Direction.x, ms_Direction.y * g.y * mf_SnowC, g.z * mf_SnowC * ms_Direction.z};
    }
    // The phases are advanced only in the loop below, so the step is added here by hand.
    for (int m = 0; m < 16; ++m) slot[m] = Add(Scale(SnowCubic((mf_Phases[m] + 5 * dt) / 7), mf_SnowB), gust[m & 1]);
    for (int j = 0; j < md_Drops; ++j) {
      mf_Phases[j] += 5 * dt;
      const _D3DVECTOR e = SnowCubic(mf_Phases[j]);
      const _D3DVECTOR& s = slot[j & 15];
      const _D3DVECTOR o = {std::fma(e.x, mf_SnowA, s.x), std::fma(e.y, mf_SnowA, s.y), std::fma(e.z, mf_SnowA, s.z)};
      const _D3DVECTOR& r = ms_Offsets[j];
      points[j] = {Wrap(r.x - px + o.x), Wrap(r.y + py + o.y), Wrap(r.z - pz + o.z)};
    }
  } else {
    // The jitter, at most 16 / 2048 either way, changes only on a new 31 ms step and is replayed
    // in between.
    gSnowDraws.Begin(gSnowPace.Step());
    auto jitter = [] { return static_cast<float>(static_cast<int32_t>(gSnowDraws.Draw(RainRandom) & 0x1F) - 16) / 2048.0f; };
    for (int j = 0; j < md_Drops; ++j) {
      const float jx = jitter(), jy = jitter(), jz = jitter();
      const _D3DVECTOR& r = ms_Offsets[j];
      points[j] = {Wrap(r.x - px + jx), Wrap(r.y + py + jy), Wrap(r.z - pz + jz)};
    }
  }
  if (!gei_MathUnit) msl_assertion_failed("gei_MathUnit", "xn_matrix", 140);
  gei_MathUnit->Transform(&ms_Rotation, points, points, sizeof(_D3DVECTOR), sizeof(_D3DVECTOR), md_Drops, 2);
  CDrawPrimitive* dp = gei_DrawPrimitive;
  SPrimitive* p = dp ? dp->GetNextPrimitive(md_PrimitiveKind, 4, FVF_TLCTEX, 0x556, t.handle) : nullptr;
  if (!p) return 1;
  const uint32_t colour = LightColourMask();
  const float size = mf_FlakeSize;
  for (int j = 0; j < md_Drops; ++j) {
    const _D3DVECTOR& q = points[j];
    if (!(q.z > 0)) continue;
    // Spreads flakes outwards with depth; at z = 4, x and y grow by half.
    const float x = std::fma(q.x, q.z / 8, q.x), y = std::fma(q.y, q.z / 8, q.y);
    // The picture is used as two by two flakes: bit 0 of the index picks the column and bit 1 the
    // row.
    const float uA = (j & 1) ? um : t.u0, uB = (j & 1) ? t.u1 : um;
    const float vA = (j & 2) ? vm : t.v0, vB = (j & 2) ? t.v1 : vm;
    SFVF_TLCTEX tri[3];
    Vertex(tri[0], x, -(y + size), q.z + 0.1f, q.z + 0.1501f, colour, (uA + uB) / 2, vA);
    Vertex(tri[1], x + w, size - y, q.z + 0.1f, q.z + 0.1501f, colour, uB, vB);
    Vertex(tri[2], x - w, size - y, q.z + 0.1f, q.z + 0.1501f, colour, uA, vB);
    if (!dp->AddPoly_TLCTEX(tri, 3, sizeof(SFVF_TLCTEX), nullptr, 0)) return 0;
  }
  dp->ProjectCurrentPrimitive(0);
  return dp->ExecuteCurrentPrimitive(-1);
}

int CRain::__RenderLightning() {
  // Step advances the pace, so it is called once and its answer shared by both recordings.
  const bool fresh = gLightningPace.Step();
  gBoltShapeDraws.Begin(fresh);
  gBoltFlickerDraws.Begin(fresh);
  const uint64_t now = gRainMicros();
  // Keeps a flash up for 31 ms whatever the frame rate: __LightningFlash clears the request, and
  // later frames raise it again until the time is over.
  if (md_FlashRequest) gFlashUntil = now + 31000;
  else if (gFlashUntil > now) md_FlashRequest = 1;
  if (md_FlashRequest) {
    if (gPortNoLightningFlash)
      md_FlashRequest = 0;
    else if (!__LightningFlash())
      return 0;
  }
  // Runs downwards because a spent bolt is replaced by the last one, which this loop has already
  // handled, so no bolt is skipped.
  for (int32_t i = md_LightningsUsed - 1; i >= 0; --i) {
    SLightning& bolt = ms_Bolts[i];
    bolt.md_Life -= md_FrameMs;
    if (bolt.md_Life <= 0) {
      if (!(md_LightningsUsed > 0)) msl_assertion_failed("md_LightningsUsed>0", "xn_rain", 0);
      ms_Bolts[i] = ms_Bolts[--md_LightningsUsed];
      if (!(md_LightningsUsed >= 0)) msl_assertion_failed("md_LightningsUsed>=0", "xn_rain", 0);
      continue;
    }
    md_CurrentBolt = i;
    if (!bolt.md_Seed) {
      // An unseeded bolt is plain white and has no branches.
      md_BoltColour = 0xFFFFFFFF;
      md_BranchLimit = 0;
    } else {
      // Brightness follows a 500 ms cycle as life counts down: it climbs from about 192 to 255 in
      // the first 50 ms, then sinks back to 192. At 250 ms left, f is 0.5 and l is 255 - 28 = 227,
      // before up to 63 of flicker.
      const float f = static_cast<float>(bolt.md_Life % 500) / 500.0f;
      const int32_t l = f < 0.9f ? 255 - static_cast<int32_t>((0.9f - f) * 1.11f * 64)
                                 : static_cast<int32_t>((1 - f) * 10 * 64) + 192;
      const uint32_t r = gBoltFlickerDraws.Draw(RainRandom);
      int32_t level = l + static_cast<int32_t>(r & 63);
      // Levels above 255 would spill into the next channel: they saturate.
      if (level > 255) level = 255;
      if (level < 0) level = 0;
      const uint32_t v = static_cast<uint32_t>(level);
      md_BoltColour = 0xFF000000u | v << 16 | v << 8 | v;
      md_BranchLimit = 4;
    }
    if (!RenderLightning2(bolt.ms_End, bolt.ms_Start)) return 0;
  }
  return 1;
}

int CRain::__LightningFlash() {
  md_FlashRequest = 0;
  if (!gei_DrawPrimitive) return 1;
  SSpriteDrawParameters s = {};
  // Corners from -1 to 1 cover the whole screen in normalised device coordinates.
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int k = 0; k < 4; ++k) s.corners[k] = {corners[k][0], corners[k][1], 0.001f, 1};
  s.colour = 0xFFFFFFFF;
  s.blending = 0x9A1;
  return gei_DrawPrimitive->DrawSprite(&s, -1);
}

int CRain::RenderLightning2(const _D3DVECTOR& end, const _D3DVECTOR& start) {
  const TexRect t = TextureRect(mp_Lightning);
  mf_BoltUV[0] = t.u0, mf_BoltUV[1] = t.v0, mf_BoltUV[2] = t.u1, mf_BoltUV[3] = t.v1;
  CDrawPrimitive* dp = gei_DrawPrimitive;
  SPrimitive* p = dp ? dp->GetNextPrimitive(md_PrimitiveKind, 4, FVF_TLCTEX, static_cast<int>(kShapeFlags), t.handle)
                     : nullptr;
  if (!p) return 1;
  // Resetting depth and section count here also clears what a bolt that failed midway left behind.
  md_BranchDepth = 0;
  md_Sections[0] = 0;
  if (!NewRenderLightning(end, start)) return 0;
  // The recursion adds the start of each piece, so the end point of the whole bolt is still due.
  if (!AddLightningSection(nullptr, end)) return 0;
  dp->ProjectCurrentPrimitive(0);
  return dp->ExecuteCurrentPrimitive(0);
}

// Splits the stretch at a displaced midpoint and emits pieces from b towards a, halving until they
// are short enough. The order of the random draws is part of the shape, since replays rely on it.
int CRain::NewRenderLightning(const _D3DVECTOR& a, const _D3DVECTOR& b) {
  const _D3DVECTOR m = GeneratePoint(b, a, mf_Jitter);
  const uint32_t r1 = gBoltShapeDraws.Draw(RainRandom);
  // A branch starts in 9 of 512 cases, up to the depth limit.
  if ((r1 & 0x1FF) < 9 && md_BranchDepth < md_BranchLimit) {
    const int32_t d = ++md_BranchDepth;
    _D3DVECTOR v = Sub(b, a);
    const float length = std::sqrt(Dot(v, v));
    if (length != 0) v = Scale(v, 1 / length);
    const uint32_t r2 = gBoltShapeDraws.Draw(RainRandom);
    // Both lengths shrink with depth: at depth 1 the factor k lies between 5.3 and 16, at depth 2
    // it is half that.
    v = Scale(v, static_cast<float>((r2 & 0x3FF) + 512) / (96.0f * d) * 2.5f);
    const uint32_t r3 = gBoltShapeDraws.Draw(RainRandom);
    const float k = static_cast<float>((r3 & 0x3FF) + 512) / (96.0f * d);
    const _D3DVECTOR& D = ms_Bolts[md_CurrentBolt].ms_Direction;
    _D3DVECTOR o = {std::fma(k, D.x, v.x), std::fma(k, D.y, v.y), std::fma(k, D.z, v.z)};
    // An offset that runs against the bolt's direction is halved and pulled towards it.
    if (Dot(o, D) < 0) o = Add(Scale(o, 0.5f), Scale(D, k / 2));
    const _D3DVECTOR e = Add(a, o);
    // Each depth has its own ribbon state, so a branch leaves the unfinished ribbon of its parent
    // intact.
    md_Sections[d] = 0;
    if (!NewRenderLightning(e, a)) return 0;
    if (!AddLightningSection(nullptr, e)) return 0;
    --md_BranchDepth;
  }
  const uint32_t r4 = gBoltShapeDraws.Draw(RainRandom);
  // The limit applies to squared lengths and varies by up to 2 around 6, so pieces end once
  // shorter than about 2 to 2.8 units.
  const float t = (static_cast<float>(r4 & 0xFFF) - 2048) / 2048.0f * mf_LimitSpread;
  const _D3DVECTOR mb = Sub(m, b), ma = Sub(m, a);
  if (Dot(mb, mb) < t + mf_SegmentLimit) {
    if (!AddLightningSection(&m, b)) return 0;
  } else if (!NewRenderLightning(m, b)) {
    return 0;
  }
  if (Dot(ma, ma) < t + mf_SegmentLimit) return AddLightningSection(&a, m);
  return NewRenderLightning(a, m);
}

// Moves the midpoint of p and q by a random share of their distance. Squaring the first draw
// favours small shifts: two draws of 4096 give 0.25 * 0.5 = 0.125, so with f = 0.6 and a distance
// of 10 the shift is 0.75.
_D3DVECTOR CRain::GeneratePoint(const _D3DVECTOR& p, const _D3DVECTOR& q, float f) {
  const _D3DVECTOR m = Scale(Add(p, q), 0.5f), d = Sub(q, p);
  const float s2 = Dot(m, m);
  const uint32_t r1 = gBoltShapeDraws.Draw(RainRandom);
  float a = static_cast<float>(r1 % 8191) / 8192.0f;
  a *= a;
  const uint32_t r2 = gBoltShapeDraws.Draw(RainRandom);
  float s = a * static_cast<float>(r2 % 8191) / 8192.0f;
  if (gBoltShapeDraws.Draw(RainRandom) & 1) s = -s;
  // The value is unused, but the draw keeps its place in the sequence; without it the axis would
  // come from another value.
  gBoltShapeDraws.Draw(RainRandom);
  const uint32_t axis = gBoltShapeDraws.Draw(RainRandom) % 3;
  const float dv[3] = {d.x, d.y, d.z};
  float qv[3] = {m.x, m.y, m.z};
  static constexpr int kOrder[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
  // Starts at the random axis and moves on to the next while d is zero there, which avoids
  // dividing by zero.
  for (int c : kOrder[axis]) {
    if (dv[c] != 0) {
      qv[c] = qv[c] - s2 / dv[c];
      break;
    }
  }
  const _D3DVECTOR qd = {qv[0], qv[1], qv[2]};
  const float ql = std::sqrt(Dot(qd, qd));
  if (!(ql > 0)) return m;
  return Add(m, Scale(qd, f * std::sqrt(Dot(d, d)) * s / ql));
}

// Adds point q to the ribbon of the current depth; p is the point that follows, or null at the
// end. A joint needs the directions on both sides, so it is built one call late, at the stored
// previous point.
int CRain::AddLightningSection(const _D3DVECTOR* p, const _D3DVECTOR& q) {
  // A piece of no length is dropped before it is counted, as it has no direction.
  if (p && p->x == q.x && p->y == q.y && p->z == q.z) return 1;
  const int32_t n = md_BranchDepth;
  // The offset to each side of the centre line: 1.3 for the main bolt, 0.65 for its first
  // branches.
  const float width = mf_RibbonWidth / static_cast<float>(n + 1);
  const int32_t count = md_Sections[n]++;
  float qt[4];
  const float qin[4] = {q.x, q.y, q.z, 1};
  gei_FinalMatrix->TransformVertex(qt, qin, 0);
  float (&edge)[2][4] = mf_Edges[n];
  float (&last)[4] = mf_Last[n];
  float (&dir)[2] = mf_Directions[n];
  // The first point only stores the position, direction and edges; there is nothing yet to join it
  // to.
  if (count == 0) {
    if (!p) return 1;
    float pt[4];
    const float pin[4] = {p->x, p->y, p->z, 1};
    gei_FinalMatrix->TransformVertex(pt, pin, 0);
    std::memcpy(last, qt, sizeof last);
    const float gx = pt[0] - qt[0], gy = pt[1] - qt[1];
    const float g2 = gx * gx + gy * gy;
    if (std::isnan(g2)) return 1;
    const float scale = g2 > 0 ? width / std::sqrt(g2) : 0;
    dir[0] = gx * scale, dir[1] = gy * scale;
    edge[0][0] = qt[0] + dir[1], edge[0][1] = qt[1] - dir[0];
    edge[1][0] = qt[0] - dir[1], edge[1][1] = qt[1] + dir[0];
    edge[0][2] = edge[1][2] = qt[2];
    edge[0][3] = edge[1][3] = qt[3];
    return 1;
  }
  const float gx = qt[0] - last[0], gy = qt[1] - last[1];
  const float g2 = gx * gx + gy * gy;
  if (std::isnan(g2)) return 1;
  const float gs = g2 > 0 ? width / std::sqrt(g2) : 0;
  float fresh[2][4];
  if (!p) {
    // The last point has no following piece, so the ribbon is closed at q itself, square to the
    // final direction.
    const float ox = gx * gs, oy = gy * gs;
    fresh[0][0] = qt[0] + oy, fresh[0][1] = qt[1] - ox;
    fresh[1][0] = qt[0] - oy, fresh[1][1] = qt[1] + ox;
    fresh[0][2] = fresh[1][2] = qt[2];
    fresh[0][3] = fresh[1][3] = qt[3];
  } else {
    const float tx = gx * gs, ty = gy * gs;
    // Adding the old and new directions gives the middle one; scaling it back to width keeps the
    // ribbon's breadth at the bend.
    const float ox = dir[0] + tx, oy = dir[1] + ty;
    const float o2 = ox * ox + oy * oy;
    if (std::isnan(o2)) return 1;
    const float os = o2 > 0 ? width / std::sqrt(o2) : 0;
    const float hx = ox * os, hy = oy * os;
    fresh[0][0] = last[0] + hy, fresh[0][1] = last[1] - hx;
    fresh[1][0] = last[0] - hy, fresh[1][1] = last[1] + hx;
    fresh[0][2] = fresh[1][2] = last[2];
    fresh[0][3] = fresh[1][3] = last[3];
    dir[0] = tx, dir[1] = ty;
    std::memcpy(last, qt, sizeof last);
  }
  const uint32_t colour = md_BoltColour;
  SFVF_TLCTEX quad[4];
  Vertex(quad[0], edge[0][0], edge[0][1], edge[0][2], edge[0][3], colour, mf_BoltUV[0], mf_BoltUV[1]);
  Vertex(quad[1], edge[1][0], edge[1][1], edge[1][2], edge[1][3], colour, mf_BoltUV[2], mf_BoltUV[1]);
  Vertex(quad[2], fresh[1][0], fresh[1][1], fresh[1][2], fresh[1][3], colour, mf_BoltUV[2], mf_BoltUV[3]);
  Vertex(quad[3], fresh[0][0], fresh[0][1], fresh[0][2], fresh[0][3], colour, mf_BoltUV[0], mf_BoltUV[3]);
  // The new edge starts the next quad, so neighbouring quads share their corners without a gap.
  if (p) std::memcpy(edge, fresh, sizeof fresh);
  return gei_DrawPrimitive->AddPoly_TLCTEX(quad, 4, sizeof(SFVF_TLCTEX), nullptr, 0);
}
