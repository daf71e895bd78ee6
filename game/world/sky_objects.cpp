/*
 * Hangs the theme's sky pictures in the engine's sky and takes them down again. InitSkyObjects
 * reads one balance row per object and keeps the engine's handle in mHandles; DestroySkyObjects
 * gives the handles back and clears them. It has to run before another Init, which would overwrite
 * them, and while the balance still gives the same count.
 */
#include "game/world/sky_objects.h"

#include <string>

#include "engine/terrain/sky.h"
#include "game/shell/game_object.h"
#include "game/shell/shell_balance.h"

namespace {

// Null when the balance is not ready or has no such value. A table row is reached by its stride:
// row 2 with stride 3 is slot 6.
const BalanceSlot* Value(const char* group, const char* field, int row, bool table) {
  int entry = -1;
  if (!gMainBalance.Initialised() || !gMainBalance.LocateBalanceTableRow(group, field, &entry, table, row)) return nullptr;
  const BalanceValueRef& ref = gMainBalance.Refs()[entry];
  return ref.value ? &ref.value[table ? row * ref.stride : 0] : nullptr;
}
float Float(const char* field, int row) {
  const BalanceSlot* v = Value("SkyObjects", field, row, true);
  return v ? v->f : 0.0f;
}

void AddSeparator(std::string& path) {
  if (!path.empty() && path.back() != ':') path += ':';
}

}  // namespace

int32_t SkyObjectCount() {
  const BalanceSlot* v = Value("NumSkyObjects", "n", 0, false);
  const int32_t n = v ? v->i : 0;
  if (n < 0) return 0;
  return n > kMaxSkyObjects ? kMaxSkyObjects : n;
}

void CSkyObjects::InitSkyObjects() {
  const int32_t count = SkyObjectCount();
  for (int i = 0; i < count; ++i) {
    const BalanceSlot* name = Value("SkyObjects", "Filename", i, true);
    const char* theme = get_theme_path();
    std::string path = theme ? theme : "";
    // Theme T and file F give T:Sky:F; an empty theme gets no leading colon.
    AddSeparator(path);
    path += "Sky";
    AddSeparator(path);
    path += name && name->text ? name->text : "";
    const float position[3] = {Float("X", i), Float("Y", i), Float("Z", i)};
    const BalanceSlot* front = Value("SkyObjects", "FrontFlag", i, true);
    const uint32_t layer = front && front->i ? 1 : 2;
    CTextureEntry* handle = nullptr;
    // Only a successful add fills the slot.
    if (gei_Sky && gei_Sky->LoadAdd(&handle, path.c_str(), position, Float("Size", i), 0, layer)) mHandles[i] = handle;
  }
}

// Slots that never received a picture are skipped: the engine has nothing of theirs to remove.
void CSkyObjects::DestroySkyObjects() {
  const int32_t count = SkyObjectCount();
  for (int i = 0; i < count; ++i) {
    if (!mHandles[i]) continue;
    if (gei_Sky) gei_Sky->RemoveAdd(mHandles[i]);
    mHandles[i] = nullptr;
  }
}
