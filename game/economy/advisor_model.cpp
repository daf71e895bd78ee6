/*
 * Keeps one store per advisor slot, holding a template set and the instance made from it; a
 * non-null instance marks the slot as loaded. Later calls reach the model through
 * GetAdvisorRideAnim, which gives null for a bad index or an empty slot, and then change nothing.
 * The instance and the map are handed pointers to the store's matrix and light, so a store must
 * stay in place while loaded. With gPortAdvisorAspect on, the width scale follows the interface
 * units: LoadAdvisor records the width it used and PortAdvisorFollowUnits corrects from there.
 */
#include "game/economy/advisor_model.h"

#include <cstdio>

#include "base/game_switches.h"
#include "engine/models/v3e2.h"
#include "engine/terrain/map_who.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/shell/exit_error.h"
#include "game/shell/game_system.h"
#include "game/view/data_nodes.h"
#include "game/view/mesh_instancing.h"

sAdvisorStore gAdvisorStore[kAdvisorModels];
int16_t gAdvisorUnitWidth[kAdvisorModels] = {};

namespace {

// Link and Unlink must be given the same value.
constexpr int32_t kLightLink = 16;
constexpr int32_t kLobbyStarting = 1;

bool Valid(int32_t index) { return index >= 0 && index < kAdvisorModels; }

tag_sMiniNode* RootOf(tag_sRideAnimSet* set) {
  return set && set->mesh && set->mesh->model ? V3E2At<tag_sMiniNode>(set->mesh->model->p_Root) : nullptr;
}

int32_t UnitWidth() {
  int32_t realWidth = 0, realHeight = 0, width = 0, height = 0;
  UI_InterfaceUnits(gGameSystemState != kLobbyStarting, &realWidth, &realHeight, &width, &height);
  return width;
}

void SetAccessory(int32_t id, int32_t index, bool shown) {
  tag_sRideAnimSet* set = GetAdvisorRideAnim(index);
  if (!set || !set->mesh || !set->mesh->model) return;
  // An accessory is found by the identifier of its embedded record, but the hidden flag sits on
  // the node that owns the record. A model without it is left as it is.
  const uint32_t record = FindDataNodeIndexByID(set->mesh->model, 1024, static_cast<uint32_t>(id));
  if (record == 0xFFFFFFFFu) return;
  if (tag_sMiniNode* node = DataNodeOfRecord(set->mesh->model, record)) {
    if (shown)
      node->ul_Flags &= ~NODE_HIDDEN;
    else
      node->ul_Flags |= NODE_HIDDEN;
  }
}

}  // namespace

sAdvisorStore::sAdvisorStore() {
  matrix = sMatrix{};
  // Steps of 5 hit elements 0, 5, 10 and 15, the diagonal of the 4 x 4 matrix.
  for (int i = 0; i < 16; i += 5) matrix.m[i] = 1.0f;
  light.mFlags = (light.mFlags & ~LIGHT_KINDMASK) | LIGHT_PARALLEL;
  light.SetNormal(0, 0, 1);
  light.SetColor(1, 1, 1, 1);
}

void LoadAdvisor(const char* dataFolder, const char* textureFolder, const char* suffix, int32_t index) {
  if (!Valid(index)) return;
  sAdvisorStore& store = gAdvisorStore[index];
  float scale = 1.0f;
  int32_t width = gUIUnitWidth;
  if (gPortAdvisorAspect) {
    scale = gGameSystemState == kLobbyStarting ? 1.0f : gUIScale;
    width = UnitWidth();
  }
  store.matrix = sMatrix{};
  for (int i = 0; i < 16; i += 5) store.matrix.m[i] = 1.0f;
  // Scale 1 gives the fixed 0.6; scale 0.5 gives 0.8, so a smaller model sits further out.
  const float x = gPortAdvisorAspect ? 1.0f - 0.4f * scale : 0.6f;
  store.matrix.m[12] = x;
  store.matrix.m[13] = -x;
  store.matrix.m[14] = 0.2f;
  store.light.SetColor(1, 1, 1, 1);
  store.light.SetNormal(26.666668f, -26.666668f, 800.0f);

  char file[64];
  if (suffix)
    std::snprintf(file, sizeof file, "Advisor%s.md2", suffix);
  else
    std::snprintf(file, sizeof file, "Advisor.md2");
  SetupDirectoryForMeshLoad(file, dataFolder, textureFolder);
  // Cleared first, so a failed load leaves the slot without an instance. A loaded slot has to go
  // through DestroyAdvisor before it is loaded again, as its pointers are overwritten here.
  store.templateSet = nullptr;
  store.instance = nullptr;
  if (LoadRideAnimSet(file, 0x50120, &store.templateSet, nullptr, 1) && store.templateSet &&
      InstanceRideAnimSet(store.templateSet, nullptr, 0x2117, &store.instance, 0, 1) && store.instance) {
    InitRideAnimSet(store.instance, 1, 1, 1);
    store.instance->flags |= 4;
  }
  if (!store.instance) return;
  SetMeshInUISpace(store.instance->mesh);
  store.instance->matrix = &store.matrix;
  if (gei_MapWho) gei_MapWho->Link(&store.light, kLightLink);
  if (tag_sMiniNode* root = RootOf(store.instance)) {
    // Wider units need a narrower model: 2048 keeps 0.01125, 2560 gives 0.009. A width of 0 skips
    // the division.
    const float sx = gPortAdvisorAspect && width > 0 ? 0.01125f * 2048.0f / static_cast<float>(width) : 0.01125f;
    ScaleLMatrixNoTrans(&root->s_Matrix, sx, 0.001f, 0.015f * scale);
  }
  gAdvisorUnitWidth[index] = static_cast<int16_t>(width);
}

void DestroyAdvisor(int32_t index) {
  if (!Valid(index) || !gAdvisorStore[index].instance) return;
  sAdvisorStore& store = gAdvisorStore[index];
  if (gei_MapWho) gei_MapWho->Unlink(&store.light, kLightLink);
  // The instance goes before the template it was made from.
  DestroyRideAnimSetInstance(store.instance, nullptr, 0);
  if (store.templateSet) DestroyRideAnimSet(store.templateSet, 0);
  store.instance = store.templateSet = nullptr;
}

void TickAdvisor(int32_t index) {
  if (tag_sRideAnimSet* set = GetAdvisorRideAnim(index)) AnimateRideSet(set, 1, 0);
}

int StartAdvisorAnimation(int32_t animation, int32_t index) {
  CTRACE(5, "Initial advisor call\n");
  tag_sRideAnimSet* set = GetAdvisorRideAnim(index);
  if (!set) return 1000;
  // Callers count animations from 1, the set from 0.
  return static_cast<int>(SetCurRideAnimDuration(set, 5, static_cast<uint32_t>(animation - 1), 16, 1.0f, 0));
}

void DisableAdvisorDisplay(int32_t index) {
  tag_sRideAnimSet* set = GetAdvisorRideAnim(index);
  // A model already hidden is left alone, so its animation isn't stopped twice.
  if (!set || !IsMeshDrawEnabled(set->mesh)) return;
  CTRACE(5, "Kill advisor\n");
  SetCurRideAnim(set, ANIM_NONE, 0, 2, 1.0f, 0);
  DisableMeshDraw(set->mesh);
}

void EnableAdvisorAccessory(int32_t id, int32_t index) { SetAccessory(id, index, true); }
void DisableAdvisorAccessory(int32_t id, int32_t index) { SetAccessory(id, index, false); }

tag_sRideAnimSet* GetAdvisorRideAnim(int32_t index) { return Valid(index) ? gAdvisorStore[index].instance : nullptr; }

void PortAdvisorFollowUnits() {
  if (!gPortAdvisorAspect) return;
  for (int i = 0; i < kAdvisorModels; ++i) {
    const int32_t old = gAdvisorUnitWidth[i];
    if (!gAdvisorStore[i].instance || old <= 0) continue;
    const int32_t now = UnitWidth();
    if (now <= 0 || now == old) continue;
    // Scales relative to the last width: from 2048 to 2560 the factor is 0.8, which takes 0.01125
    // to 0.009, the same as a fresh load.
    if (tag_sMiniNode* root = RootOf(gAdvisorStore[i].instance))
      ScaleLMatrixNoTrans(&root->s_Matrix, static_cast<float>(old) / static_cast<float>(now), 1.0f, 1.0f);
    // Without this the same factor would be applied again on the next call.
    gAdvisorUnitWidth[i] = static_cast<int16_t>(now);
  }
}
