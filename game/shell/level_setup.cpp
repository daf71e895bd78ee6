// Setting a level up around the world's own set-up, taking it down, and the advisor figures.
#include "game/shell/level_setup.h"

#include <strings.h>

#include <cstdio>
#include <string>

#include "engine/models/hfield_record.h"
#include "engine/models/mesh_paths.h"
#include "engine/terrain/hfield.h"
#include "game/coasters/coaster_instances.h"
#include "game/economy/advisor_model.h"
#include "game/economy/advisor_speech.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_db.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_preview.h"
#include "game/rides/ride_types.h"
#include "game/rides/rsse.h"
#include "game/save/file_paths.h"
#include "game/shell/game_object.h"
#include "game/shell/korvoland.h"
#include "game/sprites/screen_sprites.h"
#include "game/sprites/sprite_script.h"
#include "game/view/camera.h"
#include "game/view/engine_startup.h"
#include "game/view/level_lights.h"
#include "game/world/cell_tools.h"
#include "game/world/dynamic_cell_meshes.h"
#include "game/world/ride_height_maps.h"
#include "game/world/ride_hoardings.h"
#include "game/world/world.h"
#include "host/content_overlays.h"
#include "host/msl.h"

uint32_t gLevelRandom = 0;
// LevelInit2 multiplies the start cell by the height field's cell size, so start 12 with cells of
// 10 units gives 120. They keep their last values when no height field is found.
float gHeightfieldXOrigin = 0, gHeightfieldYOrigin = 0;
// Added to the far corner alone when LevelInit2 sets the PT_ range; the start corner is not moved.
int32_t gHeightfieldRangeExtraX = 0, gHeightfieldRangeExtraY = 0;

int32_t LevelTextureSize(uint32_t dialogOptions) {
  // The bits are tested from the smallest size up, so when several are set the smallest wins: 0x5
  // gives 16, not 64.
  if (dialogOptions & 0x4) return 16;
  if (dialogOptions & 0x2) return 32;
  if (dialogOptions & 0x1) return 64;
  return 32;
}

void AdvisorSuffix(char* out, uint32_t size) {
  std::string name = gGame.GetCurrentThemeName();
  if (gModBkwWorlds)
    for (const kvl::BkwWorld& world : kvl::kBkwWorlds)
      if (world.folder && strcasecmp(name.c_str(), world.folder) == 0 && world.donor) name = world.donor;
  // The precision cuts the name to three letters, so a theme called "jungle" gives "_jun". With
  // the closing zero that is at most five bytes, which fits the caller's eight.
  snprintf(out, size, "_%.3s", name.c_str());
}

// Figure 0 pairs the global mesh with the theme's textures; figure 1 pairs the theme's mesh with
// the global textures and also gets the suffix. ADV_Init runs once both loads have been made.
void LoadLevelAdvisors() {
  char mesh[300], textures[300], suffix[8];
  snprintf(mesh, sizeof mesh, "%s:Global:Advisor", FS_DataPath());
  snprintf(textures, sizeof textures, "%s:Advisor:%s", get_theme_path(), gThemeTextureFolder);
  LoadAdvisor(mesh, textures, nullptr, 0);
  AdvisorSuffix(suffix, sizeof suffix);
  snprintf(mesh, sizeof mesh, "%s:Advisor", get_theme_path());
  snprintf(textures, sizeof textures, "%s:Global:Advisor:%s", FS_DataPath(), gThemeTextureFolder);
  LoadAdvisor(mesh, textures, suffix, 1);
  ADV_Init();
}

int LevelInit1() {
  gLevelRandom = msl_rand();
  SetAnimationDetail(0);
  InitCamera();
  CreateScratchGeomBuffer(1);
  LoadLevelHeightfield(0, LevelTextureSize(gKVDialogOptions));
  LoadLevelAdvisors();
  Load1stPersonMesh();
  SetupLevelLights();
  return 1;
}

// Runs after the world's own set-up, because it copies the park's rectangle out of CWorld, and
// after LevelInit1, whose scratch buffer it replaces.
int LevelInit2() {
  LoadLevelAttributeMap();
  gHeightfieldXStart = CWorld::GetHeightfieldXStart();
  gHeightfieldYStart = CWorld::GetHeightfieldYStart();
  gHeightfieldWidth = CWorld::GetHeightfieldWidth();
  gHeightfieldHeight = CWorld::GetHeightfieldHeight();
  if (const sHField* field = HFieldOf(gHeightfieldHeader)) {
    gHeightfieldXOrigin = static_cast<float>(gHeightfieldXStart) * field->cellX;
    gHeightfieldYOrigin = static_cast<float>(gHeightfieldYStart) * field->cellZ;
  }
  if (gGameOptions & 0x2000)
    PT_SetRange(gHeightfieldXStart, gHeightfieldYStart, gHeightfieldXStart + gHeightfieldWidth + gHeightfieldRangeExtraX,
                gHeightfieldYStart + gHeightfieldHeight + gHeightfieldRangeExtraY);
  DC_SetupDynamicCellMeshes();
  SetupForPolySearch();
  DestroyHighlightColourBuffers();
  DestroyScratchGeomBuffer();
  CreateScratchGeomBuffer(0);
  CreateHighlightColourBuffers();
  SetupHeightmapSystem();
  InitialiseCoasterTypes();
  LLCC_SystemInit(128, 128);
  SCR_InitScriptSystem();
  return 1;
}

namespace {
void DestroyRideInstances() {
  // Ride numbers start at 1, and the kRideSetSlots test stops the walk even if the two counts add
  // up to more. Empty slots are skipped.
  for (int32_t n = 1; n <= gRideCountA + gRideCountB && n < kRideSetSlots; ++n)
    if (gRideAnimSets[n]) DestroyRideInstance(static_cast<uint32_t>(n));
}
}  // namespace

// With keep set, the poly search, the ESP_ sprites, the height field, the ride types and the
// highlight buffers stay; the rest goes either way. Instances are destroyed before their types,
// for coasters and rides alike.
void LevelDeInit(bool keep) {
  DC_FreeDynamicCellMeshes();
  DestroyScratchGeomBuffer();
  ADV_Close();
  DestroyAdvisor(1);
  DestroyAdvisor(0);
  ClosedownRideHoardings();
  DestroyCoasterInstances();
  DestroyCoasterTypes();
  DestroyLevelLights();
  if (!keep) {
    SetdownFromPolySearch();
    LLCC_SystemDeInit();
    ESP_RemoveSprites();
    DestroyRideInstances();
    DestroyLevelHeightfield();
    DestroyAllRideTypes();
    DestroyHighlightColourBuffers();
  } else {
    LLCC_SystemDeInit();
    DestroyRideInstances();
  }
  DestroyPathAllocs();
}

void RestoreLevelHeightfield() { RestoreHFieldDataFromCopy(gHeightfieldHeader, gHeightfieldCopy); }
