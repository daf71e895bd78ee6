// Sprite instances, the lists game code keeps them in, and the one manager that prepares them each
// frame and draws them batched by texture page and blending, far to near, with fringes and shadows.
#pragma once

#include <cstdint>

#include "engine/core/clipping.h"
#include "engine/core/light.h"
#include "engine/draw/sprite.h"
#include "engine/draw/sprite_draw_parameters.h"

struct SPrimitive;

class CSpriteFileIO;
struct sHField;

inline constexpr uint32_t SPRITE_HIDDEN = 0x1;
inline constexpr uint32_t SPRITE_FIXED_BLEND = 0x4;
inline constexpr uint32_t SPRITE_MIRROR_X = 0x10;
inline constexpr uint32_t SPRITE_MIRROR_Y = 0x60;
inline constexpr uint32_t SPRITE_ROTATED = 0x80;
inline constexpr uint32_t SPRITE_SHADOWED = 0x200;
inline constexpr uint32_t SPRITE_ON_TERRAIN = 0x400;
inline constexpr uint32_t SPRITE_SHADOW_RAISED = 0x800;
inline constexpr uint32_t SPRITE_VIEW_TURNED = 0x1000;
inline constexpr uint32_t SPRITE_FLIP_V = 0x8000;
inline constexpr uint32_t SPRITE_SCREEN = 0x40000;
inline constexpr uint32_t SPRITE_GROUND = 0x80000;
inline constexpr uint32_t SPRITE_CENTRE_Y = 0x2000000;
inline constexpr uint32_t SPRITE_BOTTOM = 0x4000000;
inline constexpr uint32_t SPRITE_HANDED_IN = 0x10000000;
inline constexpr uint32_t SPRITE_CENTRE_X = 0x20000000;
inline constexpr uint32_t SPRITE_RIGHT = 0x40000000;

// Display flags the sprites read.
inline constexpr uint32_t DISPLAY_SPRITES_IMMEDIATE = 0x80;
inline constexpr uint32_t DISPLAY_SPRITE_NEAR_OFF = 0x2000;
inline constexpr uint32_t DISPLAY_NO_SHADOWS = 0x20000;
inline constexpr uint32_t DISPLAY_BLOB_SHADOWS = 0x40000;
inline constexpr uint32_t DISPLAY_SHADOW_SETS = 0x100000;
inline constexpr uint32_t DISPLAY_PICKING = 0x1000000;

struct SSpriteGameData {
  SSpriteGameData() = default;

  int Prepare();
  int CalcRegular(SSpriteDrawParameters* parameters);
  int DrawRegular();
  int AddRegular();
  int DrawPartial();
  int DrawRegularShadow();
  int AddRegularShadow(CTextureEntry* entry = nullptr);
  // The shadow quad of the current shadow light; gives that light's strength.
  int32_t CreateShadow(SVertex* corners, const float* shadowMatrix, float sx, float sy);
  void SetUsedPosition(uint16_t x, uint16_t y);
  void SetUsedSize(uint16_t width, uint16_t height);
  // Fills the four corners around p; returns whether the quad is mirrored.
  bool SetupVertices(SVertex* corners, const SVertex& p, float sx, float sy, float* left, float* right, float* y0,
                     float* y1);

  float mClip[4] = {};  // x, y, z, w
  uint32_t mFlags = 0;
  float mX = 0, mY = 0, mZ = 0;
  float mShadowHeight = 0;
  uint32_t mColour = 0xFFFFFFFF;
  SSpriteEngineData* mFrame = nullptr;
  float mSize = 1;
  float mAngle = 0;
  uint16_t mShownWidth = 0, mShownHeight = 0;  // whole pictures
  uint16_t mShownX = 0, mShownY = 0;
  CSpriteFileIO* mShadowSet = nullptr;  // direction-dependent shadows
  uint16_t mShadowBase = 0;
  uint8_t mShadowOffsets[4] = {};
  SSpriteGameData* mGroupNext = nullptr;
};

class CSpriteList : public virtual CMapLinkBase {
 public:
  CSpriteList() = default;
  ~CSpriteList() override;
  CSpriteList(const CSpriteList&) = delete;
  CSpriteList& operator=(const CSpriteList&) = delete;

  SSpriteGameData** Init(int32_t capacity);
  int Close();
  int32_t Prepare() override;
  int32_t GetLinkType() override { return 3; }
  void* GetData() override { return nullptr; }

  int32_t mCount = 0;
  SSpriteGameData** mSprites = nullptr;
  int32_t mCapacity = 0;
  uint32_t mStamp[2] = {0xFFFFFFFFu, 0};
};

class CSpriteManager {
 public:
  static constexpr int32_t kSprites = 2048;
  static constexpr int32_t kPartials = 2048;
  static constexpr int32_t kLists = 128;

  CSpriteManager() = default;
  ~CSpriteManager() { Close(); }
  CSpriteManager(const CSpriteManager&) = delete;
  CSpriteManager& operator=(const CSpriteManager&) = delete;

  int LoadBlobShadow(const char* path);
  int Close();
  void Reset();
  int AddSprite(SSpriteGameData* sprite);
  int AddPartialSprite(SSpriteGameData* sprite);
  int AddList(CSpriteList* list);
  int Prepare();
  int Render();
  int RenderSprites();
  int RenderPartialSprites();

  SSpriteGameData* mSprites[kSprites] = {};
  SSpriteGameData* mPartials[kPartials] = {};
  CSpriteList* mLists[kLists] = {};
  CTextureEntry* mBlobShadow = nullptr;
  int32_t mSpriteCount = 0, mPartialCount = 0, mListCount = 0;
};

extern CSpriteManager* gei_SpriteManager;
int SpriteManager_Init();
int SpriteManager_Close();

// The pointer position the game sets for picking, and the sprite under it this frame.
extern float gSpriteHotX, gSpriteHotY;
extern SSpriteGameData* gHotSprite;

// The terrain height under (x, z) from the given heights (the current height field's grid).
float SpriteTerrainHeight(const float* heights, float x, float z);

namespace kvl {
// Whether fringes are drawn is the game's switch (base/game_switches.h).
// The height array a shadow at the point falls on: the field's own, or an imported world's tunnel
// floor under the tunnel top.
const float* BkwShadowHeights(float x, float y, float z);
}  // namespace kvl
