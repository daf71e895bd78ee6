// The level's light, the ride mesh lights and procedural ground texturing.
#include "game/view/level_lights.h"

#include <cmath>
#include <new>

#include "engine/core/light.h"
#include "engine/core/system.h"
#include "engine/draw/light_manager.h"
#include "engine/models/hfield_record.h"
#include "engine/models/mesh_load.h"
#include "engine/models/mesh_paths.h"
#include "engine/terrain/hfield.h"
#include "engine/terrain/map_who.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/save/file_paths.h"
#include "game/shell/korvoland.h"
#include "game/shell/player_settings.h"
#include "game/world/height_field.h"

uint32_t gGlobalAmbientColour = 0x262626FF;
uint32_t gGlobalLightColour = 0xFFFFFFFF;
// TickLevelLights writes the scaled direction back here, so its length after a tick is normally
// gGlobalLightScale.
float gGlobalLightDirection[3] = {0, -1, 0};
float gGlobalLightScale = 1.0f;
// Owns the record from SetupLevelLights until DestroyLevelLights frees it and clears the pointer.
sGlobalLight* gGlobalLight = nullptr;

namespace {

constexpr uint32_t kTexturingAvailable = 0x2000, kTexturingOn = 0x4000;
constexpr int32_t kLightLinkClass = 0x70;

// Takes one byte of the colour as 0 to 1: 0x262626FF with shift 24 gives 38 / 255, about 0.149.
float Channel(uint32_t colour, int shift) { return static_cast<float>((colour >> shift) & 0xFF) / 255.0f; }

// The integer part of component x 255, kept to a byte.
uint32_t ColourByteOf(float component) {
  const float v = component * 255.0f;
  // The negated test also sends NaN to 0, since converting it to an integer is undefined. A
  // component of 0.5 gives 127.
  if (!(v > 0)) return 0;
  return v >= 255.0f ? 255u : static_cast<uint32_t>(v);
}

// mColour holds alpha first, then red, green and blue, while the packed word has red on top and
// alpha lowest. Components above 1 stay as given in mColour but are capped at 255 in the packed
// word.
void SetLightColour(CLight& light, float red, float green, float blue) {
  gei_System.UpdateLights();
  light.mColour[0] = 1.0f;
  light.mColour[1] = red;
  light.mColour[2] = green;
  light.mColour[3] = blue;
  light.mPackedColour = ColourByteOf(red) << 24 | ColourByteOf(green) << 16 | ColourByteOf(blue) << 8 | 0xFF;
}

// Unlike SetLightColour, this keeps the word's own alpha and leaves the UpdateLights call to the
// caller.
void SetFromWord(CLight& light, uint32_t colour) {
  light.mColour[0] = Channel(colour, 0);
  light.mColour[1] = Channel(colour, 24);
  light.mColour[2] = Channel(colour, 16);
  light.mColour[3] = Channel(colour, 8);
  light.mPackedColour = colour;
}

// Scales the direction to the length given; a direction of length 0 keeps the previous one.
bool Normalise(float* d, float length) {
  // Doubles keep the squares of large floats from overflowing.
  const double size = std::sqrt(double{d[0]} * d[0] + double{d[1]} * d[1] + double{d[2]} * d[2]);
  // On failure the direction is left untouched, and the callers put gLastDirection back. NaN and
  // infinite lengths fail as well as zero.
  if (!(size > 0) || !std::isfinite(size)) return false;
  for (int i = 0; i < 3; ++i) d[i] = static_cast<float>(d[i] / size * length);
  return true;
}

// Takes the pointer by reference so that the record's field is cleared along with the light; a
// null field is skipped.
template <typename T>
void Release(T*& light) {
  if (!light) return;
  // Unlinked before the delete, or the map would still point at freed memory.
  if (gei_MapWho) gei_MapWho->Unlink(light, kLightLinkClass);
  delete light;
  light = nullptr;
}

// The direction the level light last took.
float gLastDirection[3] = {0, -1, 0};

}  // namespace

// The loaded terrain's cell words as 16-bit flags and texture halves, with the copy kept at load;
// null without terrain.
SHFieldCells* LevelHeightfieldCells() {
  // One view is shared by all callers and refilled on each call, so nobody frees it and its
  // pointers hold only while this terrain is loaded.
  static SHFieldCells view;
  const sHField* field = HFieldOf(gHeightfieldHeader);
  if (!field) return nullptr;
  view.width = static_cast<int32_t>(field->across);
  view.depth = static_cast<int32_t>(field->down);
  view.cells = V3E2At<uint16_t>(field->cells);
  view.saved = gHeightfieldCopy && gHeightfieldCopy->cells ? V3E2At<uint16_t>(gHeightfieldCopy->cells) : nullptr;
  return &view;
}

// Renderer type 1 turns texturing on. Type 0 removes the available bit too, so later toggles do
// nothing; other types change nothing.
void EnableProceduralTexturing() {
  if (!(gGameOptions & kTexturingAvailable) || (gGameOptions & kTexturingOn)) return;
  if (gPlayerSettings.mRendererType == 1) {
    gGameOptions |= kTexturingOn;
    PT_Enable();
    // The orientation flags in the terrain cells depend on the mode, so each switch corrects them:
    // 1 here, 0 when turning off.
    if (SHFieldCells* cells = LevelHeightfieldCells()) CorrectOrientationFlagsForDiffProceduralMode(*cells, 1);
  } else if (gPlayerSettings.mRendererType == 0) {
    gGameOptions &= ~(kTexturingAvailable | kTexturingOn);
  }
}

void DisableProceduralTexturing() {
  if ((gGameOptions & (kTexturingAvailable | kTexturingOn)) != (kTexturingAvailable | kTexturingOn)) return;
  gGameOptions &= ~kTexturingOn;
  PT_Disable();
  if (SHFieldCells* cells = LevelHeightfieldCells()) CorrectOrientationFlagsForDiffProceduralMode(*cells, 0);
}

int ToggleProceduralTexturing() {
  // The result is 1 on every path, so it does not tell whether the mode changed;
  // IsProceduralTexturingActive does.
  if (!(gGameOptions & kTexturingAvailable)) return 1;
  if (gGameOptions & kTexturingOn)
    DisableProceduralTexturing();
  else
    EnableProceduralTexturing();
  return 1;
}

bool IsProceduralTexturingActive() {
  return (gGameOptions & (kTexturingAvailable | kTexturingOn)) == (kTexturingAvailable | kTexturingOn);
}

// Stores the radius, its square and the inverse square: 100 gives 100, 10000 and 0.0001. The
// radius must not be 0.
void LightSetRadius(CLight& light, float radius) {
  light.mRadius[0] = radius;
  light.mRadius[1] = radius * radius;
  light.mRadius[2] = 1.0f / (radius * radius);
}

// Type 1 makes no light object and only sets GlobalDiffuse. Types 2 and 3 make a light and link it
// into the map; type 0 is refused with null.
sGlobalLight* CreateGlobalLight(int32_t type, uint32_t colour, s3DPoint position, s3DPoint direction) {
  if (type == 0) {
    DataErrorHandler("Invalid lightsource creation attempted");
    return nullptr;
  }
  auto* record = static_cast<sGlobalLight*>(MReleaseAllocF(sizeof(sGlobalLight), 1));
  if (!record) return nullptr;
  record->type = type;
  record->colour = colour;
  if (type == 1) {
    GlobalDiffuse[0] = 1.0f;
    GlobalDiffuse[1] = Channel(colour, 24);
    GlobalDiffuse[2] = Channel(colour, 16);
    GlobalDiffuse[3] = Channel(colour, 8);
  } else if (type == 2) {
    auto* light = new (std::nothrow) CLightParallel;
    if (light) {
      gei_System.UpdateLights();
      SetFromWord(*light, colour);
      // The direction is stored as given, so the caller chooses its length; SetupLevelLights
      // passes a unit vector.
      light->mDirection[0] = direction.x, light->mDirection[1] = direction.y, light->mDirection[2] = direction.z;
      if (gei_MapWho) gei_MapWho->Link(light, kLightLinkClass);
      record->parallel = light;
    }
  } else if (type == 3) {
    auto* light = new (std::nothrow) CLightPoint;
    if (light) {
      gei_System.UpdateLights();
      // A point light starts with radius 100; LightSetRadius can change it afterwards.
      LightSetRadius(*light, 100);
      SetFromWord(*light, colour);
      light->mPosition[0] = position.x, light->mPosition[1] = position.y, light->mPosition[2] = position.z;
      if (gei_MapWho) gei_MapWho->Link(light, kLightLinkClass);
      record->point = light;
    }
  }
  return record;
}

// Replaces gGlobalLight without releasing the old record, so DestroyLevelLights must run before a
// second setup.
void SetupLevelLights() {
  if (Normalise(gGlobalLightDirection, 1.0f)) {
    for (int i = 0; i < 3; ++i) gLastDirection[i] = gGlobalLightDirection[i];
  } else {
    for (int i = 0; i < 3; ++i) gGlobalLightDirection[i] = gLastDirection[i];
  }
  const s3DPoint direction{gGlobalLightDirection[0], gGlobalLightDirection[1], gGlobalLightDirection[2]};
  gGlobalLight = CreateGlobalLight(2, gGlobalLightColour, s3DPoint{}, direction);
}

void TickLevelLights(int32_t apply) {
  if (!apply) return;
  // The ambient colour is set before the light is looked for, so it takes effect even in a level
  // without one.
  GlobalDiffuse[0] = 1.0f;
  GlobalDiffuse[1] = Channel(gGlobalAmbientColour, 24);
  GlobalDiffuse[2] = Channel(gGlobalAmbientColour, 16);
  GlobalDiffuse[3] = Channel(gGlobalAmbientColour, 8);
  // The direction's length carries the light's scale. It is normalised afresh each time, so a
  // scale of 2 gives length 2 on every tick and does not build up.
  if (Normalise(gGlobalLightDirection, gGlobalLightScale)) {
    for (int i = 0; i < 3; ++i) gLastDirection[i] = gGlobalLightDirection[i];
  } else {
    for (int i = 0; i < 3; ++i) gGlobalLightDirection[i] = gLastDirection[i];
  }
  if (!gGlobalLight || !gGlobalLight->parallel) return;
  CLightParallel& light = *gGlobalLight->parallel;
  gei_System.UpdateLights();
  for (int i = 0; i < 3; ++i) light.mDirection[i] = gGlobalLightDirection[i];
  // Copied on every applied tick, so a change to gGlobalLightColour shows at the next one.
  SetFromWord(light, gGlobalLightColour);
}

void DestroyLevelLights() {
  sGlobalLight* record = gGlobalLight;
  if (!record) return;
  // An ambient record has no light to delete; its effect is undone by setting GlobalDiffuse to
  // black with alpha 1.
  if (record->type == 1) GlobalDiffuse[0] = 1.0f, GlobalDiffuse[1] = GlobalDiffuse[2] = GlobalDiffuse[3] = 0.0f;
  if (record->type == 1 || record->type == 2 || record->type == 3) {
    gei_System.UpdateLights();
    // Both fields can be passed whatever the type, because Release skips a null one.
    Release(record->parallel);
    Release(record->point);
  }
  MReleaseFreeF(record);
  // Nothing may reach the freed record through the global.
  gGlobalLight = nullptr;
}

sNodeLightParams* GetLightsourceHandle(uint32_t ride, uint32_t record) {
  // The index is checked before the array is read; a negative number turned unsigned becomes huge
  // and is refused here.
  if (ride >= static_cast<uint32_t>(kRideSetSlots) || !gRideAnimSets[ride]) return nullptr;
  return DataNodeLightHandle(gRideAnimSets[ride]->mesh, record);
}

// Works from the base colour, not the current one, so calls do not build up: a base of 0.8 with
// factor 0.5 gives 0.4 each time, and factor 1 restores the base.
void SetLightColourRelative(sNodeLightParams* handle, float factor) {
  if (!handle || !handle->light) return;
  SetLightColour(*handle->light, factor * handle->base[0], factor * handle->base[1], factor * handle->base[2]);
}

// Leaves the base colour alone, so a later SetLightColourRelative replaces this colour with a
// multiple of the base.
void SetLightColourExplicit(sNodeLightParams* handle, float red, float green, float blue) {
  if (!handle || !handle->light) return;
  SetLightColour(*handle->light, red, green, blue);
}

void EnableLight(sNodeLightParams* handle) {
  if (!handle || !handle->light) return;
  gei_System.UpdateLights();
  // Only the flag changes; colour and map links stay, so the light comes back as it was.
  handle->light->mFlags &= ~LIGHT_DISABLED;
}

void DisableLight(sNodeLightParams* handle) {
  if (!handle || !handle->light) return;
  gei_System.UpdateLights();
  handle->light->mFlags |= LIGHT_DISABLED;
}
