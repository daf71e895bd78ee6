// Riders' heads on rides: sprite scripts placed at the head data nodes and turned to the camera.
#include <cmath>

#include "base/mod_flags.h"
#include "content/Ps2Characters.h"
#include "game/people/person.h"
#include "game/sprites/sprite_script.h"
#include "game/view/camera.h"
#include "game/view/data_nodes.h"
#include "game/view/mesh_instancing.h"
#include "game/world/thing.h"

namespace {

// Shows riders' heads as sprites whose frame and roll follow the camera's place relative to each
// head. A set-up pass hides the model's own head nodes, enabling a record spawns a sprite script
// for it, and the tick moves and turns that script until disabling kills it. The shared state
// lives in the mesh's data nodes: each entry keeps an on flag and its script number, while a count
// of enabled heads drives flag 0x4, without which the tick leaves the mesh at once.
constexpr uint32_t kTypeHead = 0x80, kNodeHidden = 0x80000010u, kNodeMirrored = 0x400, kNodeHeadHidden = 0x8000;
constexpr double kDegree = 3.14159265358979 / 180;
// Riders' heads play the head sprite's first custom animation.
constexpr uint32_t kRideHeadScriptStart = 0;
// Sprite sets of the heads: costumed visitors' heads, everyone else's.
constexpr int32_t kCostumeHeads = 3, kHeads = 1;

// The head sprite of the visitor with that id; 0 for none or for anyone else.
int32_t HeadSpriteOf(int32_t thingId) {
  // The model check must come before the downcast, since an id can belong to a thing that is not a
  // person.
  CThing* thing = GetThing(static_cast<uint32_t>(thingId));
  if (!thing || thing->GetModel() != CThing::MODEL_PERSON) return 0;
  return static_cast<int32_t>(static_cast<CPerson*>(thing)->GetHeadSpriteID());
}

sDataNodeEntry* Entry(tag_sMesh* mesh, uint32_t record) {
  if (!mesh || !mesh->dataNodes || !mesh->model || record >= mesh->model->us_NumEmbedded) return nullptr;
  return &mesh->dataNodes->entries[record];
}

// Unit vector for a cell of the view grid: the angle is measured from +Y, and each column turns
// -45 degrees about Y. For example 90 degrees and column 2 give (-1, 0, 0).
s3DPoint Direction(double rowDegrees, int32_t column) {
  const double a = rowDegrees * kDegree, b = -45 * column * kDegree;
  return {static_cast<float>(std::sin(a) * std::sin(b)), static_cast<float>(std::cos(a)),
          static_cast<float>(std::sin(a) * std::cos(b))};
}

}  // namespace

void SetupRideHeads(tag_sMesh* mesh) {
  if (!mesh || !mesh->model || !mesh->model->us_NumEmbedded || !mesh->model->p_Embedded) return;
  const sEmbeddedData* records = V3E2At<sEmbeddedData>(mesh->model->p_Embedded);
  for (uint32_t i = 0; i < mesh->model->us_NumEmbedded; ++i) {
    if (!(records[i].ul_Flags & kTypeHead)) continue;
    if (tag_sMiniNode* node = DataNodeOfRecord(mesh->model, i)) node->ul_Flags |= kNodeHidden;
    if (mesh->dataNodes) mesh->dataNodes->flags |= 0x2;
  }
}

int32_t EnableRideHead(tag_sMesh* mesh, uint32_t record, int32_t thingId) {
  sDataNodeEntry* entry = Entry(mesh, record);
  if (!entry) return -1;
  // A second enable returns the running script and ignores the new thingId, so the count rises
  // once per head.
  if (entry->flags & DNODE_HEAD_ON) return entry->script;
  mesh->dataNodes->flags |= 0x4;
  ++mesh->dataNodes->enabledHeads;
  entry->flags |= DNODE_HEAD_ON;
  const int32_t sprite = thingId ? HeadSpriteOf(thingId) : 0;
  // The sign bit of the head sprite marks a costumed head and is masked off for the index:
  // 0x80000005 becomes sprite 5 of set 3.
  entry->script = sprite < 0 ? ESP_SpawnScript(kRideHeadScriptStart, kCostumeHeads, sprite & 0x7FFFFFFF, 0, 0, 0, 0)
                             : ESP_SpawnScript(kRideHeadScriptStart, kHeads, sprite, 0, 0, 0, 0);
  return entry->script;
}

void DisableRideHead(tag_sMesh* mesh, uint32_t record) {
  sDataNodeEntry* entry = Entry(mesh, record);
  if (!entry || !(entry->flags & DNODE_HEAD_ON)) return;
  // Testing the count first keeps it from wrapping below zero; the last head to go clears the flag
  // that keeps the tick running.
  if (mesh->dataNodes->enabledHeads && --mesh->dataNodes->enabledHeads == 0) mesh->dataNodes->flags &= ~0x4u;
  entry->flags &= ~DNODE_HEAD_ON;
  if (entry->script >= 0) SCR_KillScript(entry->script);
  entry->script = -1;
}

void TickRideHeads(tag_sMesh* mesh) {
  if (!mesh || !mesh->dataNodes || !(mesh->dataNodes->flags & 0x4)) return;
  for (uint32_t i = 0; i < mesh->model->us_NumEmbedded; ++i) {
    sDataNodeEntry& entry = mesh->dataNodes->entries[i];
    if (!(entry.flags & DNODE_HEAD_ON) || !entry.world) continue;
    sMatrix& w = *entry.world;
    const int32_t script = entry.script;
    const tag_sMiniNode* node = DataNodeOfRecord(mesh->model, i);
    if (!node) continue;
    // Negating the X and Z axes is a half turn about the node's own Y axis, so handedness is kept.
    // It is written into the entry's matrix itself, before anything below reads it.
    if (node->ul_Flags & kNodeMirrored)
      for (int row : {0, 2})
        for (int c = 0; c < 3; ++c) w.m[row * 4 + c] = -w.m[row * 4 + c];
    if (node->ul_Flags & kNodeHeadHidden) {
      // The script stays alive with -1 in the variable that otherwise holds the frame, so the head
      // can return without a new spawn.
      SCR_SetVariable(script, 13, -1);
      continue;
    }
    SCR_SetScriptPosition(script, w.m[12], w.m[13], w.m[14], 0);
    if (gModPs2Characters) gPs2Runtime.noteRideHead(script, w.m);
    // The camera as seen from the head.
    sMatrix inverse, seen = gCameraMatrix;
    InvertMatrix(&inverse, &w);
    CombineMatricesNoWDest1st(&seen, &inverse);
    s3DPoint v{seen.m[12], seen.m[13], seen.m[14]};
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length > 0) v = {v.x / length, v.y / length, v.z / length};
    int32_t row = 0, column = 0;
    RideHeadDirection(v, row, column);
    const int32_t frame = RideHeadFrame(v);
    // At the poles every column gives the same forward vector but a different up vector, so column
    // 0 is fixed to keep the roll reference steady.
    if (row == 0 || row == 6) column = 0;
    const s3DPoint forward = Direction(30.0 * row, column);
    // Ninety degrees further along the same column is perpendicular to forward, and the cross
    // product below completes the basis.
    const s3DPoint up = Direction(30.0 * row + 90, column);
    const s3DPoint right{up.y * forward.z - up.z * forward.y, up.z * forward.x - up.x * forward.z,
                         up.x * forward.y - up.y * forward.x};
    sMatrix orient, turned;
    SetMatrixIdentity(&orient);
    SetLMatrixOrientation(&orient, &right, &up, &forward);
    InvertMatrix(&turned, &orient);
    CombineMatricesNoWDest1st(&turned, &seen);
    const float roll = GetLMatrixRotationAroundZAxisYOnly(&turned);
    SCR_SetVariable(script, 13, frame);
    // The angle is passed as a fraction of a full turn: a quarter turn, pi/2, becomes 0.25.
    SCR_SetFloatVariable(script, 9, static_cast<float>(roll / (2 * 3.14159265358979)));
    SCR_SetFloatVariable(script, 8, 0.685f);
  }
}
