// A ride's animation file from outside: loaded as an animation and, the same bytes, as the model it
// drives; its node animations bound to the model's nodes and played at frames in and past its
// length, on a plain and on a relative model, then restored.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/maths.h"
#include "game/rides/ride_anim.h"
#include "host/arena.h"
#include "tests/engine/v3e2_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  static const bool tables = [] {
    BuildGeometryTables(4096);
    return true;
  }();
  (void)tables;
  kvl::test::MemoryModels models;
  models.Add("fuzz.md2", std::vector<uint8_t>(data, data + size));
  tag_sV3E2Header* file = LoadV3E2Header("fuzz.md2", 0);
  tag_sV3E2Header* model = file ? LoadV3E2Header("fuzz.md2", 0) : nullptr;
  if (!file || !model || !file->p_Anim) {
    FreeV3E2Header(file);
    FreeV3E2Header(model);
    return 0;
  }
  for (int relative = 0; relative < 2; ++relative) {
    tag_sMesh mesh{};
    mesh.model = model;
    model->ul_Flags = relative ? (model->ul_Flags | MODEL_RELATIVE) : (model->ul_Flags & ~MODEL_RELATIVE);
    auto* set = static_cast<tag_sRideAnimSet*>(kvl::ArenaAllocZeroed(sizeof(tag_sRideAnimSet) + 2 * sizeof(sAnimTimeControl)));
    if (!set) break;
    tag_sAnimHeader* header = V3E2At<tag_sAnimHeader>(file->p_Anim);
    sRideAnimEntry entry{0, header};
    set->mesh = &mesh;
    set->master = set;
    set->numChannels = 2;
    set->channels = reinterpret_cast<sAnimTimeControl*>(set + 1);
    set->slots[5] = {0x2, 1, &entry};
    set->numAnims = 1;
    set->anims = &header;
    set->flags = RSET_NO_AUTOSTART;
    InitRideAnimSet(set, 1, 0, 0);
    SetRideAnimTime(0);
    SetCurRideAnim(set, 5, 0, ANIMMODE_LOOP, 1.0f, 0);
    SetCurRideAnim(set, 5, 0, 0, 0.5f, 1);
    for (uint32_t t : {0u, 40u, 333u, 1000u, 5000u, 70000u}) {
      SetRideAnimTime(t);
      AnimateRideSet(set, 1, 0);
    }
    ResetRideAnimationAllChannels(set);
    SetCurRideAnim(set, ANIM_NONE, 0, ANIMMODE_IMMEDIATE, 1.0f, 0);
    kvl::ArenaFree(set);
  }
  SetRideAnimTime(0);
  FreeV3E2Header(file);
  FreeV3E2Header(model);
  return 0;
}
