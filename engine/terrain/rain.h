// The weather drawn over the scene: rain streaks or snow flakes in a box of space that moves with
// the camera, lightning bolts between two world points, the full-screen flash of a strike, and the
// wind that sets the fall direction and the sky layers' scrolling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/maths.h"
#include "engine/core/matrix.h"

class CTextureEntry;
struct SFVF_TLCTEX;

struct SLightning {
  void Init(const _D3DVECTOR& start, const _D3DVECTOR& end, int32_t life, int32_t seeded);

  _D3DVECTOR ms_Start;
  _D3DVECTOR ms_End;
  _D3DVECTOR ms_Direction;
  int32_t md_Life;
  uint32_t md_Seed;
};

// Random draws held for one 31 ms step, so frames drawn inside a step repeat them.
struct HeldDraws {
  std::vector<uint32_t> draws;
  size_t read = 0;
  bool replay = false;
  // Empties the list (recording) or rewinds it (replaying).
  void Begin(bool newStep);
  uint32_t Draw(int (*generator)());
};
struct DrawPace {
  uint64_t previous = 0;
  double fraction = 0;
  // Whether this call begins a new step.
  bool Step();
};
extern HeldDraws gBoltShapeDraws, gBoltFlickerDraws, gSnowDraws;
extern DrawPace gLightningPace, gSnowPace;
extern uint64_t gFlashUntil;
// The microsecond clock the pacing and the flash read (the host's timer unless a test replaces it).
extern uint64_t (*gRainMicros)();

// The weather's own generator for bolt shapes, bolt flicker and snow jitter: drawing frames never
// takes numbers from the game's shared generator, so the park's numbers never depend on how many
// frames were drawn. Same form as the shared one; the world seeds it when a level starts.
int RainRandom();
void Rain_SeedRandom(uint32_t seed);

inline constexpr int32_t kMaxDrops = 1024;
inline constexpr int32_t kMaxBolts = 16;

class CRain {
 public:
  CRain();
  int Init();
  int Close();
  int Load(int kind, const char* name);
  int GameLoad();
  void SetRainType(int kind) { md_Kind = static_cast<uint32_t>(kind); }
  void SetLength(float length) { mf_Length = length; }
  void SetRaindrops(int count);
  void SetDirection(const _D3DVECTOR& direction) { ms_Direction = direction; }
  void SetDirection(float x, float y, float z) { ms_Direction = {x, y, z}; }
  void SetWindParameters(float angle, float strength);
  void SetVelocity(float speed);
  void SetSnowCubicParameters(float a, float b, float c) { mf_SnowA = a, mf_SnowB = b, mf_SnowC = c; }
  void LightningFlash() { md_FlashRequest = 1; }
  int AddLightning(const _D3DVECTOR& start, const _D3DVECTOR& end, int life, int seeded);
  int Prepare();
  int Render();

  // Internal steps, open for tests.
  int __RenderRain(float px, float py, float pz);
  int __RenderSnow(float px, float py, float pz);
  int __RenderLightning();
  int __LightningFlash();
  int RenderLightning2(const _D3DVECTOR& end, const _D3DVECTOR& start);
  int NewRenderLightning(const _D3DVECTOR& a, const _D3DVECTOR& b);
  int AddLightningSection(const _D3DVECTOR* p, const _D3DVECTOR& q);
  _D3DVECTOR GeneratePoint(const _D3DVECTOR& p, const _D3DVECTOR& q, float f);
  _D3DVECTOR SnowCubic(float x) const;

  uint32_t md_Kind;
  int32_t md_FlashRequest;
  _D3DVECTOR ms_Offsets[kMaxDrops];
  SLightning ms_Bolts[kMaxBolts];
  int32_t md_LightningsUsed;
  int32_t md_PrimitiveKind;
  float mf_Jitter;
  float mf_Length;
  int32_t md_Drops;
  _D3DVECTOR ms_Direction;
  _D3DVECTOR ms_Drift;
  float mf_RainSpeed;
  float mf_SnowSpeed;
  float mf_Parallax;
  int32_t md_LastClock;
  CTextureEntry* mp_Snow;
  CTextureEntry* mp_Lightning;
  CTextureEntry* mp_Raindrop;
  float mf_FlakeSize;
  float mf_Phases[kMaxDrops];
  float mf_Curve[128][12];
  CMatrix ms_Rotation;
  float mf_FrameSeconds;
  int32_t md_FrameMs;
  int32_t md_CurrentBolt;
  int32_t md_Sections[16];
  float mf_Last[16][4];
  float mf_Edges[16][2][4];
  float mf_Directions[16][2];
  float mf_RibbonWidth;
  float mf_BoltUV[4];
  float mf_SegmentLimit;
  float mf_LimitSpread;
  int32_t md_BranchDepth;
  float mf_SnowA, mf_SnowB, mf_SnowC;
  uint32_t md_BoltColour;
  int32_t md_BranchLimit;
  // The sky layers' scroll vectors the wind last set.
  float mf_Scroll[4][3];
};

extern CRain* gei_Rain;
int Rain_Init();
int Rain_Close();

// The weather's elapsed seconds of the last frame (0 without weather); the sky reads it.
float RainFrameSeconds();
