// The per-frame sprite lists: every shown script's frame is worked out from its set, sprite, action,
// facing and the camera heading, written into the script's drawing state and its host sprite, and
// sorted into one of 16 map blocks (or the global list). Nothing is allocated per frame.
#include <cmath>
#include <cstring>

#include "base/mod_flags.h"
#include "content/Ps2Characters.h"
#include "engine/core/display.h"
#include "engine/models/hfield_record.h"
#include "engine/scene/engine_add.h"
#include "engine/scene/sprite_manager.h"
#include "game/interface/Intrface.h"
#include "game/sprites/screen_sprites.h"
#include "game/sprites/script_blocks.h"
#include "game/sprites/sprite_script.h"
#include "game/view/camera.h"
#include "game/world/cell_tools.h"
#include "game/world/height_field.h"
#include "game/world/thing.h"

CSpriteList gESPBlockLists[16];
CSpriteList gESPGlobalList;
int32_t gESPCellsWide = 33, gESPCellsHigh = 33;

namespace {

constexpr float kPi = 3.14159265f;
constexpr int32_t kMapCells = 128;  // the park map's side
constexpr int32_t kGlobalListLink = 32;  // the engine's front list drawn regardless of the grid
float gESPF88 = 0;     // camera heading
int32_t gESPF34 = 0;   // facing offset of the last sprite
uint16_t gESPF20 = 0;  // thing under the pointer last frame
int32_t gHLSpritesEnabled = 0;

template <typename T>
void Put(tagSCRIPT& s, int offset, T value) {
  std::memcpy(reinterpret_cast<uint8_t*>(&s) + offset, &value, sizeof value);
}
template <typename T>
T Get(const tagSCRIPT& s, int offset) {
  T v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&s) + offset, sizeof v);
  return v;
}

int32_t Clamp(int32_t v) { return v < 0 ? 0 : v > 3 ? 3 : v; }

void EmptyLists() {
  for (CSpriteList& list : gESPBlockLists) list.mCount = 0;
  gESPGlobalList.mCount = 0;
}

// The entry arrays live as long as the program; a list whose array could not be made stays empty.
void MakeLists() {
  for (CSpriteList& list : gESPBlockLists)
    if (!list.mSprites) list.Init(kESPBlockCapacity);
  if (!gESPGlobalList.mSprites) gESPGlobalList.Init(kESPGlobalCapacity);
  EmptyLists();
}

// The block lists stand in the engine's map grid over their blocks' cells, so that the engine draws
// a block's sprites with the cells they stand in (the last blocks reaching to the map's far edges);
// the global list stands in a front list, drawn wherever the view looks. Without the links the
// lists are filled every frame and never drawn.
void LinkLists(int32_t width, int32_t height) {
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 4; ++j) {
      const int32_t x1 = i == 3 ? width - 1 : (i + 1) * gESPCellsWide - 1;
      const int32_t y1 = j == 3 ? height - 1 : (j + 1) * gESPCellsHigh - 1;
      RenderSystem_MapLink(i * gESPCellsWide, j * gESPCellsHigh, x1, y1, &gESPBlockLists[4 * i + j], 0);
    }
  RenderSystem_FrontLink(&gESPGlobalList, kGlobalListLink);
}

}  // namespace

void ESP_InitialiseAndLoadSprites(bool firstPerson, bool particlesOnly) {
  gESPDrawEnabled = 1;
  // The engine picks the sprite under the pointer only while this display flag is on: it is how a
  // visitor or staff member is pointed at and clicked in the park.
  gei_Display.md_Flags |= DISPLAY_PICKING;
  gESPF20 = 0;
  gESPF88 = 0;
  gESPFirstPerson = firstPerson;
  gESPThirdPerson = !firstPerson;
  ESP_LoadSprites(particlesOnly);
  gSpriteHotX = gSpriteHotY = 0;
  // The blocks split the level's height field; without one, the whole map.
  const sHField* field = HFieldOf(gHeightfieldHeader);
  const int32_t width = field ? static_cast<int32_t>(field->across) : kMapCells;
  const int32_t height = field ? static_cast<int32_t>(field->down) : kMapCells;
  gESPCellsWide = width / 4 + 1;
  gESPCellsHigh = height / 4 + 1;
  MakeLists();
  LinkLists(width, height);
}

void ESP_AddHLSpriteFromScript(tagSCRIPT& s) {
  if (!ScriptShown(s) || s.vars[13] == -1 || !gESPDrawEnabled) return;
  const int32_t set = s.vars[10], spriteIndex = s.vars[11], action = s.vars[12], facing = s.vars[15];
  const uint32_t flags = static_cast<uint32_t>(s.vars[16]);
  const int32_t frame = s.vars[13];
  float x = ScriptFloatVar(s, 1), y = ScriptFloatVar(s, 2), z = ScriptFloatVar(s, 3);
  if (!(flags & 0x1000000)) y += DetermineHFieldHeightQuick(x, z);

  const bool global = (flags & 0x40000) != 0;
  const int32_t column = Clamp(static_cast<int32_t>(x) / 10 / gESPCellsWide);
  const int32_t row = Clamp(static_cast<int32_t>(z) / 10 / gESPCellsHigh);
  const int32_t block = 4 * column + row;
  CSpriteList& list = global ? gESPGlobalList : gESPBlockLists[block];
  if (list.mCount >= list.mCapacity) return;  // beyond 32 global sprites a frame: dropped

  // Action 16 and up address the next sprites of the set.
  const ESP_CSprite* sprite = action >= 0 ? ESP_GetSprite(set, spriteIndex + action / 16) : nullptr;
  if (!sprite) return;
  const ESP_Action& a = sprite->actions[action % 16];
  gESPF34 = (flags & 0x40000) ? 0 : 8 - (static_cast<int32_t>((kPi / 8 + gESPF88) / (2 * kPi) * 8) & 7);
  int32_t index;
  bool mirrored = false;
  if (a.directions == 0 || (flags & 0x2000000)) {
    index = a.firstFrame + frame;
  } else {
    const int32_t d = (facing + gESPF34) & 7;
    if (d >= a.directions) {
      index = a.firstFrame + frame + (8 - d) * a.frameCount;
      mirrored = true;
    } else {
      index = a.firstFrame + frame + d * a.frameCount;
    }
  }
  const CSpriteFileIO* picture = sprite->spriteFile;
  const int64_t ref = ESP_FrameRef(picture, index);

  Put<uint32_t>(s, 224, (flags & 0xFFFFFF) | (mirrored ? 0x10u : 0) | (set == 5 ? 0x100000u : 0));
  Put<float>(s, 228, x);
  Put<float>(s, 232, y);
  Put<float>(s, 236, z);
  Put<uint32_t>(s, 244, 0xFFFFFF00u | (static_cast<uint32_t>(s.vars[7]) & 0xFF));
  Put<uint32_t>(s, 248, static_cast<uint32_t>(ref));
  Put<float>(s, 252, ScriptFloatVar(s, 8));
  Put<float>(s, 256, ScriptFloatVar(s, 9));
  if (flags & 0x200) {
    Put<uint32_t>(s, kScriptPictureOffset, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(picture)));
    Put<uint16_t>(s, 264, a.firstFrame);
    Put<uint8_t>(s, 266, static_cast<uint8_t>(a.directions * 16 + a.frameCount));
    Put<uint8_t>(s, 267, static_cast<uint8_t>(frame + 16 * (a.directions - 1 >= facing ? facing : 8 - facing)));
  }

  SSpriteGameData* host = ESP_ScriptHostSprite(&s);
  if (!host) return;
  SSpriteGameData& drawn = *host;
  drawn.mFlags = Get<uint32_t>(s, 224);
  drawn.mX = x;
  drawn.mY = y;
  drawn.mZ = z;
  drawn.mColour = Get<uint32_t>(s, 244);
  drawn.mFrame = ESP_FrameOf(picture, ref);
  drawn.mSize = ScriptFloatVar(s, 8);
  drawn.mAngle = ScriptFloatVar(s, 9);
  if (gModPs2Characters)
    gPs2Runtime.capture(&drawn, s.slot, Ps2SpriteSetOf(*sprite, action % 16), action % 16, frame, facing);
  list.mSprites[list.mCount++] = &drawn;
}

void SCR_BuildScriptSpriteList() {
  if (gScriptInitialised) {
    gHLSpritesEnabled = 1;
    EmptyLists();
    // Walking and riding views turn with their own matrix; the orbit view by its heading.
    float heading = (gFirstPersonFlags & FP_ANY) ? GetLMatrixRotationAroundYAxis(gCurrentCameraMatrix) : gCameraYaw;
    heading = std::fmod(heading, 2 * kPi);
    if (heading < 0) heading += 2 * kPi;
    gESPF88 = heading;
    for (int32_t slot = 1; slot < gScriptTableSize; ++slot)
      if (tagSCRIPT* s = SCR_GetScript(slot)) ESP_AddHLSpriteFromScript(*s);
  }
  const uint16_t pointed = LLCC_SystemGetPointedPeepThing();
  gIntrface.SetCurrentThing(GetThing(gESPF20));
  gESPF20 = pointed;
}

int32_t SCR_WhichScriptHasThisSprite(const void* sprite) {
  for (int32_t slot = 1; slot < gScriptTableSize; ++slot) {
    const tagSCRIPT* s = SCR_GetScript(slot);
    if (!s || !ScriptShown(*s)) continue;
    if (sprite == reinterpret_cast<const uint8_t*>(s) + 208) return slot;
    if (ESP_IsScriptHostSprite(s, sprite)) {
      ++gScriptHostSpritesTraced;
      return slot;
    }
  }
  return 0;
}
