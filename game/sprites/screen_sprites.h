// Screen sprites: the sprite sets loaded from ".ESP" description files and their picture files, and
// the per-frame draw lists built from the shown sprite scripts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/draw/sprite.h"
#include "engine/scene/sprite_manager.h"
#include "engine/scene/sprite_models.h"

enum ESP_Sprites : int32_t {
  ESP_KIDS, ESP_KIDSHEADS, ESP_COSTUMES, ESP_COSTUMEHEADS, ESP_ENTERTAINERS, ESP_HANDYMEN, ESP_MECHANICS,
  ESP_GUARDS, ESP_RESEARCHERS, ESP_THOUGHTS, ESP_BALLOONS, ESP_LITTER, ESP_SPECIALFX, ESP_PARTICLES,
  ESP_SET_COUNT
};

struct ESP_Group {
  const char* folder;
  int32_t first;
  int32_t count;
};
extern ESP_Group gESPGroups[ESP_SET_COUNT];

struct ESP_Action {
  uint16_t firstFrame;
  uint8_t frameCount;
  uint8_t directions;
};
struct ESP_Custom {
  uint8_t program;  // program type + 1, 0 none
  uint8_t action;   // action + 1
  int8_t a;
  int8_t b;
};

class ESP_CSprite {
 public:
  ~ESP_CSprite();
  int32_t GetActionFrames(int32_t action) const;
  void GetCustomData(int32_t n, int32_t* type, int32_t* action, int32_t* a, int32_t* b) const;
  // Reads a description image; false when it is shorter than the action records.
  bool ReadDescription(const uint8_t* data, size_t size);

  CSpriteFileIO* spriteFile = nullptr;
  char name[512] = {};
  uint8_t loaded = 0;
  uint8_t hasFirstPerson = 0;
  uint8_t fileFlag = 0;
  uint8_t semitransparent = 0;
  int32_t frameCount = 0;
  int16_t customCount = 0;
  ESP_Custom customs[4] = {};
  int16_t actionCount = 0;
  ESP_Action actions[16] = {};
};

// The view of a set the console characters track (engine/scene/sprite_models.h), drawn with an action.
inline Ps2SpriteSet Ps2SpriteSetOf(const ESP_CSprite& set, int action) {
  const ESP_Action& standing = set.actions[set.actions[1].frameCount != 0 ? 1 : 0];
  Ps2SpriteSet view;
  view.key = &set;
  view.name = set.name;
  view.file = set.spriteFile;
  view.firstFrame = standing.firstFrame;
  view.frameCount = standing.frameCount;
  view.directions = standing.directions;
  view.actionFrames = set.actions[action & 15].frameCount;
  return view;
}

constexpr int32_t kESPMaxSprites = 512;
constexpr size_t kESPFileSize = 350;
constexpr size_t kESPFileSizeNoCustom = 334;
extern ESP_CSprite* gESPSprites[528];
extern int32_t gESPSpriteCount;
extern int32_t gESPTotalSprites;
extern int32_t gESPDrawEnabled;
extern int32_t gESPThirdPerson;
extern int32_t gESPFirstPerson;

// Frame references are frame indexes of a sprite's picture file (the draw side takes the frame record
// from it); an index outside the file gives frame 0.
int64_t ESP_FrameRef(const CSpriteFileIO* file, int32_t index);
// The frame record a reference names, none when the file has no such frame.
SSpriteEngineData* ESP_FrameOf(const CSpriteFileIO* file, int64_t ref);

// The sprite of a set, or none when the set or the index is out of range.
ESP_CSprite* ESP_GetSprite(int32_t set, int32_t sprite);

class CKVBaseResource;
int ESP_LoadSprites(bool particlesOnly);
int32_t ESP_FindESPFiles(CKVBaseResource& resource, const char* folder);
void ESP_InitialiseAndLoadSprites(bool firstPerson, bool particlesOnly);
void ESP_RemoveSprites();
int ESP_SwitchSprites(int32_t thirdPerson);
int ESP_SwitchToFirstPersonSprites();
int ESP_SwitchToThirdPersonSprites();
int32_t ESP_GetNumberOfSprites(int32_t set);
int32_t ESP_GetRandomSpritesFrom(int32_t set);
int32_t ESP_GetNumberOfCustomAnims(int32_t set, int32_t sprite);
int32_t ESP_GetRandomActionFrom(int32_t set, int32_t sprite);
// The frame record of a particle picture as the engine draws it, all ones (UntexturedParticle) for
// none.
const SSpriteEngineData* ESP_GetParticleSprite(int32_t entry, int32_t frame, int32_t facing);
void ESP_EnableSpriteDraw();
void ESP_DisableSpriteDraw();

// Per-frame draw lists: 16 map blocks (list 4 x column + row) of up to 2048 and a global list of 32.
constexpr int32_t kESPBlockCapacity = 2048;
constexpr int32_t kESPGlobalCapacity = 32;
// The engine's sprite lists; a list's count is how many entries the engine draws. Their entry arrays
// are made once, by the first sprite set-up.
class CSpriteList;
extern CSpriteList gESPBlockLists[16];
extern CSpriteList gESPGlobalList;
extern int32_t gESPCellsWide, gESPCellsHigh;
void SCR_BuildScriptSpriteList();
struct tagSCRIPT;
void ESP_AddHLSpriteFromScript(tagSCRIPT& script);
int32_t SCR_WhichScriptHasThisSprite(const void* sprite);
