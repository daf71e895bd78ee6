// Ride-script effects: node positions, one-shot events and effect objects that follow their nodes;
// the visitor holders (heads, limbo, bounce, walk table) and their drawing; screams, lights, repair
// and upgrade effects, sparks and the reverb of a ride ridden in first person.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/clipping.h"
#include "game/media/sound_layer.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_db.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_placement.h"
#include "game/rides/ride_surfaces.h"
#include "game/rides/rsse.h"
#include "game/shell/shell_balance.h"
#include "game/sprites/particles.h"
#include "game/view/camera.h"
#include "game/view/data_nodes.h"
#include "game/view/level_lights.h"
#include "game/view/mesh_instancing.h"
#include "game/world/park_sounds.h"
#include "game/world/ride_height_maps.h"
#include "game/world/world.h"

namespace {

// Drops its message, so where the code below reports a problem, only the return value or the early
// exit shows that anything failed.
inline void Report(const char*) {}
// Marks a failed node lookup. RsseAddHead also uses it for "no slot chosen yet", so it must stay
// outside the range of real indices.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Node kinds are separate single bits. Ids are looked up within a kind, so the same id can name a
// head node and a walk node.
constexpr uint32_t kHeadNode = 128, kParticleNode = 256, kSoundNode = 512, kWalkNode = 2048, kLightNode = 131072;

// Returns a mesh only when its model is there too, so callers that get a non-null result can read
// mesh->model without another test.
tag_sMesh* Mesh(const RSSE_SCRIPT* s) {
  tag_sRideAnimSet* set = RsseAnimSet(s);
  return set && set->mesh && set->mesh->model ? set->mesh : nullptr;
}

// Negative ids are turned away before the cast, which would otherwise make them huge unsigned ids.
uint32_t NodeIndex(const RSSE_SCRIPT* s, uint32_t kind, int32_t id) {
  tag_sMesh* mesh = Mesh(s);
  return mesh && id >= 0 ? FindDataNodeIndexByID(mesh->model, kind, static_cast<uint32_t>(id)) : kNone;
}

// The bounds test also catches kNone, the largest 32-bit value, so the result of a failed
// NodeIndex can be passed straight in and comes back as null.
const sDataNodeEntry* Entry(const RSSE_SCRIPT* s, uint32_t index) {
  tag_sMesh* mesh = Mesh(s);
  if (!mesh || !mesh->dataNodes || index >= mesh->model->us_NumEmbedded) return nullptr;
  return &mesh->dataNodes->entries[index];
}

// Reads the translation part of the node's world matrix. A null entry or one without a matrix
// gives the origin.
void EntryPosition(const sDataNodeEntry* e, float pos[3]) {
  pos[0] = pos[1] = pos[2] = 0;
  if (e && e->world) pos[0] = e->world->m[12], pos[1] = e->world->m[13], pos[2] = e->world->m[14];
}

// Takes the third axis of the world matrix and scales it to length 1024, so an axis of (0, 0, 2)
// gives (0, 0, 1024). Mirrored nodes have the axis negated. A missing matrix or a zero-length axis
// leaves the default of straight along +z.
void EntryDirection(const sDataNodeEntry* e, float dir[3]) {
  dir[0] = dir[1] = 0, dir[2] = 1024;
  if (!e || !e->world) return;
  float v[3] = {e->world->m[8], e->world->m[9], e->world->m[10]};
  if (e->flags & DNODE_MIRRORED) v[0] = -v[0], v[1] = -v[1], v[2] = -v[2];
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length > 0)
    for (int i = 0; i < 3; ++i) dir[i] = v[i] / length * 1024;
}

int32_t Rand() { return gWorld ? gWorld->GetRand() : 0; }
// Truncates towards zero: 1.9 becomes 1 and -1.9 becomes -1.
int32_t Whole(float v) { return static_cast<int32_t>(v); }

// Does nothing when no drawing hook is installed or the visitor id is 0, so callers needn't test
// for either.
void Draw(uint32_t peep, float x, float y, float z, int32_t facing, int32_t script) {
  if (gRsseDrawPeep && peep) gRsseDrawPeep(peep, x, y, z, facing, script);
}
void Hide(uint32_t peep) {
  if (gRsseHidePeep && peep) gRsseHidePeep(peep);
}

// Which sound category each object type plays in (gSoundBanks entries); type 10 is the ride's own.
constexpr int kCategoryOfType[11] = {-1, -1, -1, 7, 6, 2, 1, 4, 0, 3, -1};

}  // namespace

// ---- Positions ----

int RsseBoundBox(const RSSE_SCRIPT* s, float mn[3], float mx[3]) {
  // On failure mn and mx are left unwritten, so callers must check the result before they read
  // them.
  sAlignedBox box{};
  if (!s || !GetRideMasterBoundArea(s->animSetIndex, &box)) return 0;
  mn[0] = box.minimum.x, mn[1] = box.minimum.y, mn[2] = box.minimum.z;
  mx[0] = box.maximum.x, mx[1] = box.maximum.y, mx[2] = box.maximum.z;
  return 1;
}

// Uses the translation of the model's root node, and gives the origin when there is no mesh or no
// root.
void RsseRidePosition(const RSSE_SCRIPT* s, float out[3]) {
  out[0] = out[1] = out[2] = 0;
  tag_sMesh* mesh = Mesh(s);
  if (!mesh || !mesh->model->p_Root) return;
  const tag_sNode* root = V3E2At<tag_sNode>(mesh->model->p_Root);
  out[0] = root->s_Matrix.m[12], out[1] = root->s_Matrix.m[13], out[2] = root->s_Matrix.m[14];
}

// Takes x and z from the middle of the bounding box but the height from the root node, so the
// point sits at the ride's base level and not halfway up. Without a box, out is zero and the
// result is 0.
int RsseRideCentre(const RSSE_SCRIPT* s, float out[3]) {
  float mn[3], mx[3];
  out[0] = out[1] = out[2] = 0;
  if (!RsseBoundBox(s, mn, mx)) return 0;
  float root[3];
  RsseRidePosition(s, root);
  out[0] = (mn[0] + mx[0]) / 2, out[1] = root[1], out[2] = (mn[2] + mx[2]) / 2;
  return 1;
}

// Starts an emitter at the ride's centre and spreads it over the ride: half the box's extent in x
// and z, a quarter of it in height. Positions are passed in 1024ths, so a box 10 wide and 8 high
// gives spreads of 5120 and 2048.
void RsseCentreEmitter(const RSSE_SCRIPT* s, int32_t code) {
  float mn[3], mx[3], c[3];
  if (!RsseBoundBox(s, mn, mx)) return;
  RsseRideCentre(s, c);
  const int32_t h = PAR_InitEmitter(code, Whole(c[0] * 1024), Whole(c[1] * 1024), Whole(c[2] * 1024));
  PAR_SetEmitterRandomPos(h, Whole((mx[0] - mn[0]) / 2 * 1024), Whole((mx[1] - mn[1]) / 4 * 1024),
                          Whole((mx[2] - mn[2]) / 2 * 1024));
}

// Returns 0 only when a mesh exists but has no such node. A negative id means the ride's centre,
// and a ride without a mesh gives the origin; both count as success. When dir is given it is
// filled in every case, with +z as the default.
int RsseGetNodePos(const RSSE_SCRIPT* s, float pos[3], float* dir, int32_t nodeId, uint32_t kind) {
  if (dir) dir[0] = dir[1] = 0, dir[2] = 1024;
  if (nodeId < 0) {
    RsseRideCentre(s, pos);
    return 1;
  }
  pos[0] = pos[1] = pos[2] = 0;
  if (!Mesh(s)) return 1;
  const uint32_t index = NodeIndex(s, kind, nodeId);
  if (index == kNone) {
    Report("RSSE: Invalid Node ID\n");
    return 0;
  }
  EntryPosition(Entry(s, index), pos);
  if (dir) EntryDirection(Entry(s, index), dir);
  return 1;
}

// ---- Events and effect objects ----

uint32_t gRsseEmittersStarted = 0, gRsseSoundsStarted = 0;
// Running totals kept by DrawPeep: how many walker figures it passed on for drawing, and the
// greatest height of one above its ride's root.
uint32_t gRsseWalkersDrawn = 0;
float gRsseWalkerHighest = 0;

// Types 1 and 2 start particle emitters at particle nodes, type 2 with a launch direction as well;
// types 3 to 10 send sound events at sound nodes. The result is the emitter or sound handle, or 0
// when nothing was started.
int32_t RsseStartEvent(RSSE_SCRIPT* s, uint32_t type, int32_t nodeId, int32_t code, int32_t scale) {
  float pos[3], dir[3];
  if (type == 1 || type == 2) {
    if (!RsseGetNodePos(s, pos, type == 2 ? dir : nullptr, nodeId, kParticleNode)) return 0;
    const int32_t emitter = RsseEmitterCode(s, code);
    const int32_t h = type == 1 ? PAR_InitEmitter(emitter, Whole(pos[0] * 1024), Whole(pos[1] * 1024), Whole(pos[2] * 1024))
                                : PAR_InitEmitterLaunch(emitter, Whole(pos[0] * 1024), Whole(pos[1] * 1024),
                                                        Whole(pos[2] * 1024), Whole(dir[0]), Whole(dir[1]), Whole(dir[2]));
    // A scale of 1000 means leave the emitter as it is, so the call is skipped.
    if (scale != 1000) PAR_SetEmitterScale(h, scale);
    gRsseEmittersStarted += h != 0;
    return h;
  }
  // Besides rejecting unknown types, this keeps the index into kCategoryOfType below within the
  // table and off its -1 entries.
  if (type < 3 || type > 10) {
    Report("RSSE: Unknown object type - can't initialise it !");
    return 0;
  }
  uint32_t category;
  // Type 10 has no fixed category in the table, so its bank comes from the ride's own data; a bank
  // of 0 means the ride has none.
  if (type == 10) {
    const RideInfo* info = RsseRideInfo(s);
    category = info ? info->GetCustomSoundBank() : 0;
    if (!category) {
      Report("RSSE: Tried to trigger a custom effect with no registered custom sound bank");
      return 0;
    }
  } else {
    category = static_cast<uint32_t>(gSoundBanks[kCategoryOfType[type]]);
  }
  if (!RsseGetNodePos(s, pos, nullptr, nodeId, kSoundNode)) return 0;
  // Sounds are placed in whole world units, unlike emitters, which take 1024ths.
  const auto sound = static_cast<int32_t>(
      SOUND_SendEvent(0, category, static_cast<uint32_t>(code), Whole(pos[0]), Whole(pos[1]), Whole(pos[2])));
  gRsseSoundsStarted += sound != 0;
  return sound;
}

namespace {

// Links are arena offsets, turned into pointers by RsseAt. When the object is the first in the
// list, the script's head must move on too, or it would point at freed memory.
void Unlink(RSSE_SCRIPT* s, RSSE_OBJECT* o) {
  if (auto* p = RsseAt<RSSE_OBJECT>(o->prev)) p->next = o->next;
  if (s->objectList == kvl::ArenaOffset(o)) s->objectList = o->next;
  if (auto* n = RsseAt<RSSE_OBJECT>(o->next)) n->prev = o->prev;
}

void FreeObject(RSSE_SCRIPT* s, RSSE_OBJECT* o) {
  Unlink(s, o);
  kvl::ArenaFree(o);
  if (gRSSEF7BE0) --gRSSEF7BE0;
}

// Ends the running effect but leaves the object in the list; FreeObject does the rest. The fade
// flag matters only for sounds.
void StopEffect(RSSE_OBJECT* o, int fade) {
  if (o->objectType == 1 || o->objectType == 2)
    PAR_SetEmitterLife(o->handle, -2);
  else if (o->objectType >= 3 && o->objectType <= 10)
    fade ? SOUND_FadeSoundEffect(static_cast<uint32_t>(o->handle)) : SOUND_StopSoundEffect(static_cast<uint32_t>(o->handle));
  else
    Report("RSSE: Unknown object type - can't kill it !");
}

}  // namespace

// Links the object first, then starts its effect. If no handle comes back the object is taken out
// again, so a failed start leaves no entry behind.
void RsseAddObject(RSSE_SCRIPT* s, uint32_t type, int32_t nodeId, int32_t code, int32_t scale, int32_t userId) {
  auto* o = static_cast<RSSE_OBJECT*>(kvl::ArenaAllocZeroed(sizeof(RSSE_OBJECT)));
  if (!o) return;
  o->next = s->objectList;
  if (auto* h = RsseAt<RSSE_OBJECT>(s->objectList)) h->prev = kvl::ArenaOffset(o);
  s->objectList = kvl::ArenaOffset(o);
  ++gRSSEF7BE0;
  o->objectType = type;
  o->nodeId = nodeId;
  o->handle = RsseStartEvent(s, type, nodeId, code, scale);
  // The index is looked up once and kept, so RsseProcessObjects can follow the node each tick
  // without searching by id. It must use the same node kind as RsseStartEvent.
  if (type == 1 || type == 2)
    o->nodeIndex = NodeIndex(s, kParticleNode, nodeId);
  else if (type >= 3 && type <= 10)
    o->nodeIndex = NodeIndex(s, kSoundNode, nodeId);
  if (!o->handle) {
    FreeObject(s, o);
    return;
  }
  o->userId = userId;
}

// Stops and frees every object carrying this userId; several may share one.
void RsseKillObjects(RSSE_SCRIPT* s, int32_t userId, int fade) {
  for (auto* o = RsseAt<RSSE_OBJECT>(s->objectList); o;) {
    // The next pointer is read before the object can be freed.
    auto* next = RsseAt<RSSE_OBJECT>(o->next);
    if (o->userId == userId) {
      StopEffect(o, fade);
      FreeObject(s, o);
    }
    o = next;
  }
}

// Reaches every sound object with this userId and passes over particle emitters. Only the low 8
// bits of the parameter number are used.
void RsseSetObjParam(RSSE_SCRIPT* s, int32_t userId, int32_t parameter, int32_t setting) {
  for (auto* o = RsseAt<RSSE_OBJECT>(s->objectList); o; o = RsseAt<RSSE_OBJECT>(o->next)) {
    if (o->userId != userId || o->objectType == 1 || o->objectType == 2) continue;
    if (o->objectType >= 3 && o->objectType <= 10)
      o->handle = static_cast<int32_t>(
          SOUND_SetParamValue(static_cast<uint32_t>(o->handle), parameter & 255, static_cast<uint32_t>(setting)));
    else
      Report("RSSE: Unknown object type - can't set parameter on it !");
  }
}

void RsseProcessObjects(RSSE_SCRIPT* s) {
  // Sounds move on one tick in eight, when the low three bits of the tick match those of the
  // script id. Script 5 moves its sounds on ticks 5, 13 and 21, which spreads the work of many
  // scripts over the ticks.
  const bool soundStep = ((s->scriptId ^ gRSSEState.tick) & 7) == 0;
  for (auto* o = RsseAt<RSSE_OBJECT>(s->objectList); o; o = RsseAt<RSSE_OBJECT>(o->next)) {
    // Objects started at the ride's centre have no node to follow and stay where they began.
    if (o->nodeId < 0) continue;
    const sDataNodeEntry* e = Entry(s, o->nodeIndex);
    float pos[3], dir[3];
    EntryPosition(e, pos);
    const int32_t x = Whole(pos[0]), y = Whole(pos[1]), z = Whole(pos[2]);
    if (o->objectType == 1 || o->objectType == 2) {
      PAR_SetEmitterPos(o->handle, x * 1024, y * 1024, z * 1024);
      if (o->objectType == 2) {
        EntryDirection(e, dir);
        PAR_SetEmitterLaunchVector(o->handle, Whole(dir[0]), Whole(dir[1]), Whole(dir[2]));
      }
    } else if (o->objectType >= 3 && o->objectType <= 10) {
      if (soundStep) o->handle = static_cast<int32_t>(SOUND_MoveSoundEffect(static_cast<uint32_t>(o->handle), x, y, z));
    } else {
      Report("RSSE: Unknown object type");
    }
  }
}

// FreeObject advances the list head, so reading the head anew each time walks the whole list.
// Sounds are cut here, not faded.
void RsseFreeObjects(RSSE_SCRIPT* s) {
  while (auto* o = RsseAt<RSSE_OBJECT>(s->objectList)) {
    StopEffect(o, 0);
    FreeObject(s, o);
  }
}

// ---- Heads ----

void RsseAddHead(RSSE_SCRIPT* s, int32_t peep) {
  const uint32_t visitor = RsseLiveVisitor(peep);
  auto* heads = RsseAt<uint32_t>(s->headSlots);
  if (!visitor || !heads || !s->headCount) return;
  uint32_t slot = kNone;
  for (int tries = 0; tries < 4096 && slot == kNone; ++tries) {
    // Widening to 64 bits keeps abs from overflowing, and the remainder keeps the pick below
    // headCount.
    const uint32_t pick = static_cast<uint32_t>(std::abs(int64_t{Rand() >> 1}) % s->headCount);
    if (!heads[pick]) slot = pick;
  }
  // Runs only when the random tries found nothing. It guarantees that a free slot is found if
  // there is one, even in a nearly full ride.
  for (uint32_t i = 0; i < s->headCount && slot == kNone; ++i)
    if (!heads[i]) slot = i;
  if (slot == kNone) return;
  heads[slot] = visitor;
  const uint32_t node = NodeIndex(s, kHeadNode, static_cast<int32_t>(slot + 1));
  if (node != kNone) EnableRideHead(Mesh(s), node, static_cast<int32_t>(visitor));
}

// Clears every slot that holds this visitor and switches off the matching head. Id 0 is refused
// because it would match the free slots.
void RsseDelHead(RSSE_SCRIPT* s, int32_t peep) {
  auto* heads = RsseAt<uint32_t>(s->headSlots);
  if (!heads || peep == 0) return;
  for (uint32_t i = 0; i < s->headCount; ++i) {
    if (heads[i] != static_cast<uint32_t>(peep)) continue;
    const uint32_t node = NodeIndex(s, kHeadNode, static_cast<int32_t>(i + 1));
    if (node != kNone) DisableRideHead(Mesh(s), node);
    heads[i] = 0;
  }
}

// ---- Limbo and bounce ----

uint32_t LIMBO_Put(RSSE_SCRIPT* s, int32_t peep, int32_t seconds) {
  const uint32_t visitor = RsseLiveVisitor(peep);
  auto* t = RsseAt<RSSE_LIMBO>(s->limboTable);
  if (!visitor || !t) return 0;
  for (uint32_t i = 0; i < s->limboCapacity; ++i)
    if (!t[i].peepId) {
      t[i] = {visitor, RsseNow() + static_cast<uint32_t>(seconds) * 1000u};
      ++s->limboCount;
      return 1;
    }
  return 0;
}

namespace {
// Hands out one visitor per call and frees the entry, or returns 0 when none is due. It scans by
// slot, so the lowest slot wins and not the longest wait. The comparison is strict: a release time
// of 25000 is let go from 25001 on.
uint32_t LimboTake(RSSE_SCRIPT* s, bool force) {
  auto* t = RsseAt<RSSE_LIMBO>(s->limboTable);
  const uint32_t now = RsseNow();
  for (uint32_t i = 0; t && i < s->limboCapacity; ++i)
    if (t[i].peepId && (force || t[i].releaseTime < now)) {
      const uint32_t peep = t[i].peepId;
      t[i] = {};
      if (s->limboCount) --s->limboCount;
      return peep;
    }
  return 0;
}

// Looks at the time since the start within a 1000 ms cycle. After 2100 ms the phase is 100 and the
// visitor may leave; after 2500 ms it is 500 and it may not.
bool AtBottom(const RSSE_BOUNCE& b, uint32_t now) {
  const int32_t phase = static_cast<int32_t>(now - b.startTime) % 1000;
  return phase >= -199 && phase <= 199;
}

// Works like LimboTake with one more condition: the visitor must be near the bottom of the bounce.
// Force skips the release time but not that condition, so BOUNCE_ForceGet can return 0 while
// visitors are still bouncing, and must be called again.
uint32_t BounceTake(RSSE_SCRIPT* s, bool force) {
  auto* t = RsseAt<RSSE_BOUNCE>(s->bounceTable);
  const uint32_t now = RsseNow();
  for (uint32_t i = 0; t && i < s->bounceCapacity; ++i)
    if (t[i].peepId && (force || t[i].releaseTime < now) && AtBottom(t[i], now)) {
      const uint32_t peep = t[i].peepId;
      t[i] = {};
      if (s->bouncingCount) --s->bouncingCount;
      return peep;
    }
  return 0;
}
}  // namespace

uint32_t LIMBO_Get(RSSE_SCRIPT* s) { return LimboTake(s, false); }
uint32_t LIMBO_ForceGet(RSSE_SCRIPT* s) { return LimboTake(s, true); }

uint32_t BOUNCE_Put(RSSE_SCRIPT* s, int32_t peep, int32_t seconds) {
  const uint32_t visitor = RsseLiveVisitor(peep);
  auto* t = RsseAt<RSSE_BOUNCE>(s->bounceTable);
  if (!visitor || !t) return 0;
  const uint32_t now = RsseNow();
  for (uint32_t i = 0; i < s->bounceCapacity; ++i)
    if (!t[i].peepId) {
      // Each slot has its own walk node: with a node base of 10, slot 2 bounces at node 12. The
      // start time also sets the phase of the bounce.
      t[i] = {visitor, i + s->bounceNodeBase, now + static_cast<uint32_t>(seconds) * 1000u, now};
      ++s->bouncingCount;
      return 1;
    }
  return 0;
}
uint32_t BOUNCE_Get(RSSE_SCRIPT* s) { return BounceTake(s, false); }
uint32_t BOUNCE_ForceGet(RSSE_SCRIPT* s) { return BounceTake(s, true); }

// Draws each bouncing visitor over its walk node. It moves nobody out of the table; that is left
// to BounceTake.
void BOUNCE_Tick(RSSE_SCRIPT* s) {
  auto* t = RsseAt<RSSE_BOUNCE>(s->bounceTable);
  if (!t || !s->bouncingCount) return;
  const uint32_t now = RsseNow();
  float root[3];
  RsseRidePosition(s, root);
  const float base = root[1] + s->bounceHeight;
  // Script variable 7 stops the bouncing when it isn't zero. The count is tested first so that a
  // script with fewer variables isn't read past its end.
  const bool broken = s->variableCount > 7 && RsseVars(s)[7] != 0;
  for (uint32_t i = 0; i < s->bounceCapacity; ++i) {
    const RSSE_BOUNCE& b = t[i];
    if (!b.peepId) continue;
    const uint32_t index = NodeIndex(s, kWalkNode, static_cast<int32_t>(b.nodeId));
    if (index == kNone) continue;
    float pos[3];
    EntryPosition(Entry(s, index), pos);
    if (broken) {
      // Visitors stand at the node itself, with a facing taken from the id so that it doesn't
      // change from frame to frame.
      Draw(b.peepId, pos[0], pos[1], pos[2], static_cast<int32_t>(b.peepId % 7), 3);
      continue;
    }
    const uint32_t gone = now - b.startTime;
    // Ride speed stretches time: speed 40 gives a factor of 1.0 and one bounce a second, speed 240
    // gives 2.0 and two.
    const double scaled = (s->rideSpeed / 200.0 + 0.8) * gone;
    // Capped before the cast, since converting a double too large for the integer type is
    // undefined.
    const uint32_t u = (scaled >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(scaled)) % 1000;
    // u / 320 runs from 0 to just under pi, so each cycle is a single hump. The id sets its
    // height, between 12 and 18: visitor 10 gets 10 % 7 + 12 = 15, reached near u = 500.
    const float height = TableSin(u / 320.0f) * static_cast<float>(b.peepId % 7 + 12) + base;
    // The figure never sinks below its node. It turns one eighth every 500 ms, a full turn in four
    // seconds.
    Draw(b.peepId, pos[0], std::max(height, pos[1]), pos[2], static_cast<int32_t>((gone / 500) % 8), 2);
  }
}

// ---- Walk table ----

uint32_t RsseLegTime(const float a[3], const float b[3]) {
  const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
  const double d = std::sqrt(double{dx} * dx + double{dy} * dy + double{dz} * dz);
  const uint32_t t = (d >= 42949672.0 ? 42949672u : static_cast<uint32_t>(d)) * 100u;
  return t ? t : 100;
}

// Turns a direction into one of eight facings, rounded to the nearest: +z is 0, +x is 2, -z is 4
// and -x is 6. The value before the remainder is positive for every angle, so the result stays
// between 0 and 7. A zero vector gives 2.
uint16_t RsseFacing(float dx, float dz) {
  const double a = std::atan2(static_cast<double>(dz), static_cast<double>(dx));
  const double f = (6.28318 - (a - 1.570795)) * 8 / 6.28318 + 0.5;
  return static_cast<uint16_t>(static_cast<int32_t>(f) % 8);
}

namespace {

RSSE_WALK* Walks(RSSE_SCRIPT* s) { return RsseAt<RSSE_WALK>(s->walkTable); }

void NodePos(const RSSE_SCRIPT* s, uint32_t kind, int32_t id, float pos[3]) {
  if (!RsseGetNodePos(s, pos, nullptr, id, kind)) pos[0] = pos[1] = pos[2] = 0;
}

// Starts a new leg from now, setting its facing and times. The end is looked up as a walk node;
// only the kind of the start varies.
void Leg(RSSE_SCRIPT* s, RSSE_WALK& w, uint32_t fromKind, int32_t from, int32_t to) {
  float a[3], b[3];
  NodePos(s, fromKind, from, a);
  NodePos(s, kWalkNode, to, b);
  const uint32_t now = RsseNow();
  w.facing = RsseFacing(b[0] - a[0], b[2] - a[2]);
  w.startTime = now;
  w.arriveTime = now + RsseLegTime(a, b);
}

// Progress along the leg in thousandths: a leg from 2000 to 4000 gives 250 at time 2500. It goes
// above 1000 once the arrival time has passed, so callers test for at least 1000. The 64-bit
// product prevents overflow on long waits.
uint32_t Progress(const RSSE_WALK& w, uint32_t now) {
  const uint32_t span = w.arriveTime - w.startTime;
  return span ? static_cast<uint32_t>(uint64_t{static_cast<uint32_t>(now - w.startTime)} * 1000 / span) : 0;
}

// The ride a walk table's walkers stand on, made the height context once per pass of the table.
struct WalkSurface {
  // Set by WalkerHeight at the first surface lookup, so a pass that needs no surface never changes
  // the focus. WALKNODE_Tick reads it to know whether the focus must be cleared.
  bool focused = false;
};

// Where a walker stands between its nodes: on the nodes' own heights when the walk asks for them,
// else on the ride's surface under it. A surface search that finds no polygon there answers -100;
// the walker then keeps the nodes' height rather than sinking out of sight.
float WalkerHeight(const RSSE_SCRIPT* s, const RSSE_WALK& w, WalkSurface& surface, float x, float z, float nodes) {
  if (w.walkFlags & 1) return nodes;
  if (!surface.focused) {
    SetRideSpritePosnFocus(RideSurfaceOfInstance(s->animSetIndex));
    surface.focused = true;
  }
  const float h = GetRideHeightAtPoint(x, z, nullptr);
  return h == -100.0f ? nodes : h;
}

// Draws a walker at p thousandths of the straight line from node a to node b. From 10 to 20 at p =
// 250 it stands at 12.5. Walkers that have arrived (state 2) are then floated, posed or hidden
// according to the script and the walk mode.
void DrawPeep(RSSE_SCRIPT* s, RSSE_WALK& w, WalkSurface& surface, uint32_t kindA, int32_t a, uint32_t kindB, int32_t b,
              uint32_t p) {
  // Progress can run past the end of the leg; without the cap the figure would overshoot its node.
  p = std::min<uint32_t>(p, 1000);
  float pa[3], pb[3];
  NodePos(s, kindA, a, pa);
  NodePos(s, kindB, b, pb);
  float x = pa[0] + (pb[0] - pa[0]) * p / 1000.0f, z = pa[2] + (pb[2] - pa[2]) * p / 1000.0f;
  float y = WalkerHeight(s, w, surface, x, z, pa[1] + (pb[1] - pa[1]) * p / 1000.0f);
  // Counts only the figures that are drawn below: walkers under way, floating ones, and the three
  // modes with a pose. The condition must be kept in step with the switch.
  if (w.walkState != 2 || s->floatDuration || w.walkMode == 3 || w.walkMode == 5 || w.walkMode == 6) {
    float root[3];
    RsseRidePosition(s, root);
    gRsseWalkersDrawn += 1;
    gRsseWalkerHighest = std::max(gRsseWalkerHighest, y - root[1]);
  }
  if (w.walkState != 2) {
    Draw(w.peepId, x, y, z, w.facing, 1);
    return;
  }
  // Floating comes before the mode, so even visitors whose mode would hide them are drawn while it
  // lasts.
  if (s->floatDuration) {
    const uint32_t id = w.peepId, t = RsseNow();
    // The low bits of the id vary the rates, fa from 0.4 to 1.1 and fb from 0.4 to 1.15, so the
    // visitors don't move in step.
    const float fa = (id & 7) / 10.0f + 0.4f, fb = (id & 3) * 0.25f + 0.4f, f = RsseSpeedFactor(s);
    // Half a sine wave over the whole duration: 0 at the start, 1 in the middle, 0 at the end. It
    // scales every offset, so visitors leave the ground and come back without a jump.
    const float e = TableSin(static_cast<float>(t - s->floatStart) * 3.14159f / s->floatDuration);
    // Lift and sway are in thousandths: a lift of 1000 raises the visitor by 12 at the peak, with
    // a bob of up to 3 either way.
    y += s->floatLift / 1000.0f * (12 * e + 3 * e * TableSin(fa * f * t / 250));
    x += s->floatSway / 1000.0f * 3 * fb * e * TableSin(fa * f * t / 300);
    z += s->floatSway / 1000.0f * 3 * fa * e * TableSin(t * f * fb / 300 + 1.570795f);
    const uint32_t step = static_cast<uint32_t>(300 * fb);
    w.facing = static_cast<uint16_t>((w.facing + (step ? t / step : 0)) % 8);
    Draw(w.peepId, x, y, z, w.facing, 2);
    return;
  }
  switch (w.walkMode) {
    case 3: Draw(w.peepId, x, y, z, w.facing, 3); break;
    case 5: Draw(w.peepId, x, y, z, w.facing, 8); break;
    case 6: Draw(w.peepId, x, y, z, w.facing, 5); break;
    // In these modes the arrived visitor isn't shown as a walker; for mode 4 the ride head enabled
    // by WALKNODE_Tick stands in for it.
    case 1:
    case 2:
    case 4: Hide(w.peepId); break;
    default: break;
  }
}

}  // namespace

// Puts a visitor in the walk table and starts the leg to its destination. Entries go through state
// 1 (walking in), 2 (arrived), 3 (walking out, after WALKNODE_Release) and 4 (out, waiting for
// WALKNODE_Get). In mode 4 the destination is a head node, otherwise a walk node.
void WALKNODE_Trigger(RSSE_SCRIPT* s, int32_t peep, int32_t from, int32_t to, int32_t exitFrom, int32_t exitTo,
                      int32_t mode, int32_t flags) {
  // Bad nodes don't stop the walk; NodePos then uses the origin for them.
  if (Mesh(s)) {
    if (NodeIndex(s, kWalkNode, from) == kNone) Report("RSSE: Bad walknode in %s");
    if (NodeIndex(s, mode == 4 ? kHeadNode : kWalkNode, to) == kNone)
      Report(mode == 4 ? "RSSE: Bad head node in %s" : "RSSE: Bad walk node in %s");
  }
  RSSE_WALK* walks = Walks(s);
  if (!s->walkCapacity || !walks) {
    Report("RSSE: Walknodes need a 'setwalk' in the script");
    Report("RSSE: WALK: Could not add peep to walk list");
    return;
  }
  const uint32_t visitor = RsseLiveVisitor(peep);
  if (!visitor) return;
  for (uint32_t i = 0; i < s->walkCapacity; ++i) {
    RSSE_WALK& w = walks[i];
    // An entry is free only when both its state and its visitor are 0, the condition WALKNODE_Get
    // leaves behind.
    if (w.walkState || w.peepId) continue;
    w = {};
    w.fromNode = static_cast<uint16_t>(from), w.toNode = static_cast<uint16_t>(to);
    w.exitFromNode = static_cast<uint16_t>(exitFrom), w.exitToNode = static_cast<uint16_t>(exitTo);
    w.peepId = visitor;
    w.walkMode = static_cast<uint16_t>(mode);
    w.walkFlags = static_cast<uint16_t>(flags);
    float a[3], b[3];
    NodePos(s, kWalkNode, from, a);
    NodePos(s, mode == 4 ? kHeadNode : kWalkNode, to, b);
    const uint32_t now = RsseNow();
    w.startTime = now;
    w.arriveTime = now + RsseLegTime(a, b);
    w.facing = RsseFacing(b[0] - a[0], b[2] - a[2]);
    w.walkState = 1;
    return;
  }
  Report("RSSE: WALK: Could not add peep to walk list");
}

// Sends a visitor off along the exit leg given to WALKNODE_Trigger. Any active entry will do, so
// one still walking in is moved straight to the start of its exit leg.
void WALKNODE_Release(RSSE_SCRIPT* s, int32_t peep) {
  RSSE_WALK* walks = Walks(s);
  for (uint32_t i = 0; walks && peep && i < s->walkCapacity; ++i) {
    RSSE_WALK& w = walks[i];
    if (!w.walkState || w.peepId != static_cast<uint32_t>(peep)) continue;
    Leg(s, w, w.walkMode == 4 ? kHeadNode : kWalkNode, w.exitFromNode, w.exitToNode);
    // Mode 2 fires the emitter as the visitor reappears, to match the one fired on arrival in
    // WALKNODE_Tick.
    if (w.walkMode == 2) FireEmitter(s, w.exitFromNode);
    // The head was switched on only on reaching state 2, so this must be tested before the state
    // changes to 3.
    if (w.walkMode == 4 && w.walkState == 2) {
      const uint32_t node = NodeIndex(s, kHeadNode, w.toNode);
      if (node != kNone) DisableRideHead(Mesh(s), node);
    }
    w.walkState = 3;
    return;
  }
  Report("RSSE: WALK: Tried to release a peep who is not here.");
}

// Returns one visitor that has finished its exit leg and frees the entry, or 0 when there is none.
// Call it until it returns 0 to collect them all.
uint32_t WALKNODE_Get(RSSE_SCRIPT* s) {
  RSSE_WALK* walks = Walks(s);
  for (uint32_t i = 0; walks && i < s->walkCapacity; ++i)
    if (walks[i].walkState == 4) {
      const uint32_t peep = walks[i].peepId;
      walks[i].peepId = 0;
      walks[i].walkState = 0;
      return peep;
    }
  return 0;
}

// Applies to every arrived walker of the script at once, and a new call restarts the motion. A
// duration of 0 turns floating off.
void WALKNODE_Float(RSSE_SCRIPT* s, uint32_t duration, int32_t sway, int32_t lift) {
  s->floatDuration = duration;
  s->floatStart = RsseNow();
  s->floatSway = static_cast<int16_t>(sway);
  s->floatLift = static_cast<int16_t>(lift);
}

// Advances and draws every walker once. Time alone moves states 1 and 3 on; state 2 waits for
// WALKNODE_Release and state 4 for WALKNODE_Get.
void WALKNODE_Tick(RSSE_SCRIPT* s) {
  RSSE_WALK* walks = Walks(s);
  if (!walks || !s->walkCapacity) return;
  const uint32_t now = RsseNow();
  WalkSurface surface;
  for (uint32_t i = 0; i < s->walkCapacity; ++i) {
    RSSE_WALK& w = walks[i];
    if (!w.walkState) continue;
    if (!w.peepId) {
      Report("RSSE: WALK: Very odd ! Just found a zero peepid in walk table.");
      continue;
    }
    const bool head = w.walkMode == 4;
    switch (w.walkState) {
      case 1: {
        const uint32_t p = Progress(w, now);
        // Drawn before the state changes, so the figure is seen at the end of its leg for one
        // frame before it is posed or hidden.
        DrawPeep(s, w, surface, kWalkNode, w.fromNode, head ? kHeadNode : kWalkNode, w.toNode, p);
        if (p >= 1000) {
          w.walkState = 2;
          w.startTime = now;
          if (head) {
            const uint32_t node = NodeIndex(s, kHeadNode, w.toNode);
            if (node != kNone) EnableRideHead(Mesh(s), node, static_cast<int32_t>(w.peepId));
          } else if (w.walkMode == 2) {
            FireEmitter(s, w.toNode);
          }
        }
        break;
      }
      case 2:
        if (head) {
          DrawPeep(s, w, surface, kWalkNode, w.fromNode, kHeadNode, w.toNode, 1000);
        } else if (w.walkMode == 1 || w.walkMode == 2) {
          DrawPeep(s, w, surface, kWalkNode, w.fromNode, kWalkNode, w.toNode, 1000);
        } else {
          // A walker that stays visible takes its facing from the node's own direction. If the
          // node is missing, it keeps the facing it walked in with.
          float pos[3], dir[3];
          if (RsseGetNodePos(s, pos, dir, w.toNode, kWalkNode)) w.facing = RsseFacing(dir[0], dir[2]);
          DrawPeep(s, w, surface, kWalkNode, w.toNode, kWalkNode, w.toNode, 1000);
        }
        break;
      case 3: {
        const uint32_t p = Progress(w, now);
        DrawPeep(s, w, surface, head ? kHeadNode : kWalkNode, w.exitFromNode, kWalkNode, w.exitToNode, p);
        if (p > 999) w.walkState = 4;
        break;
      }
      default:
        // The visitor stands at the exit until the script collects it, so it doesn't vanish in
        // between.
        DrawPeep(s, w, surface, kWalkNode, w.exitToNode, kWalkNode, w.exitToNode, 1000);
        break;
    }
  }
  // The focus is shared state outside the script, so it is released once the pass is over, and
  // only if this pass took it.
  if (surface.focused) SetRideSpritePosnFocus(nullptr);
  // Checked after drawing. Clearing the duration gives the walkers back to their modes from the
  // next tick.
  if (s->floatDuration && s->floatStart + s->floatDuration < now) s->floatDuration = 0;
}

// ---- Screams ----

int32_t ScreamVolume(int32_t s) {
  if (s > 201) return 100;
  if (s < -1) return 0;
  return s / 2;
}

namespace {
// Four crowd sizes: up to 1, 2 to 3, 4 to 7, and 8 or more people.
int Crowd(int32_t people) { return people <= 1 ? 0 : people <= 3 ? 1 : people <= 7 ? 2 : 3; }

uint32_t Bank(int slot) { return static_cast<uint32_t>(gSoundBanks[slot]); }

// A ride event of a category at a position; the sound layer's handle, 0 for none.
int32_t Send(int slot, int32_t event, int32_t x, int32_t y, int32_t z) {
  return static_cast<int32_t>(SOUND_SendEvent(0, Bank(slot), static_cast<uint32_t>(event), x, y, z));
}

// Returns the handle given back by the sound layer; callers should keep that one.
int32_t Volume(int32_t handle, int32_t level) {
  return static_cast<int32_t>(SOUND_SetParamValue(static_cast<uint32_t>(handle), 6, static_cast<uint32_t>(level)));
}

// The park's own reverb, "Sound.Reverb" of the main balance.
int32_t ParkReverb() {
  // Gives 0 when the balance isn't loaded, the row is missing or it has no value.
  int entry = -1;
  if (!gMainBalance.Initialised() || !gMainBalance.LocateBalanceTableRow("Sound", "Reverb", &entry, false, 0)) return 0;
  const BalanceSlot* v = gMainBalance.Refs()[entry].value;
  return v ? v->i : 0;
}
}  // namespace

// Starts a continuous scream, one of events 71 to 74 by crowd size: 5 people give 73. The current
// handle must be 0, so stop a running scream first. Level and speed are added to set the volume.
int32_t SCREAM_Start(int32_t current, int32_t people, int32_t level, int32_t speed, int32_t x, int32_t y, int32_t z) {
  if (current) {
    Report("RSSE: Started screaming without stopping first.");
    return 0;
  }
  if (people <= 0) return 0;
  const int32_t h = Send(1, 71 + Crowd(people), x, y, z);
  return h ? Volume(h, ScreamVolume(level + speed)) : 0;
}

// The returned handle replaces the one passed in; 0 in gives 0 out.
int32_t SCREAM_SetLevel(int32_t handle, int32_t level, int32_t speed) {
  return handle ? Volume(handle, ScreamVolume(level + speed)) : 0;
}

void SCREAM_Move(int32_t handle, int32_t x, int32_t y, int32_t z) {
  if (handle) SOUND_MoveSoundEffect(static_cast<uint32_t>(handle), x, y, z);
}
void SCREAM_Stop(int32_t handle) {
  if (handle) SOUND_FadeSoundEffect(static_cast<uint32_t>(handle));
}

// Sends a single scream chosen by crowd and intensity, with four events per crowd size. 5 people
// at an intensity of 120 give 75 + 8 + 2 = 85. From 200 up the strongest of the four is used, and
// below -49 there is no scream.
int32_t SCREAM_Single(int32_t people, int32_t level, int32_t speed, int32_t x, int32_t y, int32_t z) {
  const int32_t s = level + speed;
  if (people <= 0 || s < -49) return 0;
  const int c = Crowd(people);
  const int32_t event = s >= 200 ? 78 + 4 * c : 75 + 4 * c + s / 50;
  return Send(1, event, x, y, z);
}

void SCREAM_SingleSad(int32_t people, int32_t x, int32_t y, int32_t z) {
  if (people <= 0) return;
  // The event numbers have a gap, so they are listed and not computed.
  static constexpr int32_t kSad[4] = {105, 106, 108, 109};
  Send(1, kSad[Crowd(people)], x, y, z);
}

// ---- Lights, repair, upgrade, sparks, reverb ----

void RsseLight(RSSE_SCRIPT* s, int op, int32_t light, int32_t a, int32_t b, int32_t c) {
  const uint32_t node = NodeIndex(s, kLightNode, light);
  if (node == kNone) return;
  sNodeLightParams* handle = GetLightsourceHandle(s->animSetIndex, node);
  if (!handle) return;
  switch (op) {
    case 0: EnableLight(handle); break;
    case 1: DisableLight(handle); break;
    case 2: SetLightColourRelative(handle, a / 100.0f); break;
    default: SetLightColourExplicit(handle, a / 100.0f, b / 100.0f, c / 100.0f); break;
  }
}

// The handle is kept in the script between the two calls, on and off. Clearing it on stopping
// keeps a second off call from touching an emitter that is no longer ours.
void TriggerRepairParticleEffect(RSSE_SCRIPT* s, int32_t on) {
  if (!on) {
    if (s->repairEmitter) PAR_SetEmitterLife(static_cast<int32_t>(s->repairEmitter), -2);
    s->repairEmitter = 0;
    return;
  }
  // The effect code comes from the ride type, which is looked up only for a script tied to a
  // thing. A code of 0 means no effect.
  const int32_t code = s->thingId ? RsseRideTypeInt(s, "RepairParticleEffect") : 0;
  if (!code) return;
  float c[3];
  RsseRideCentre(s, c);
  s->repairEmitter = static_cast<uint32_t>(PAR_InitEmitter(code, Whole(c[0] * 1024), Whole(c[1] * 1024), Whole(c[2] * 1024)));
}

// Beginning a repair plays two sounds at the ride's root. Ending it plays one scream for the
// number of people in script variable 5, at an intensity of 2, which picks the mildest event for
// that crowd.
void RsseRepairEffect(RSSE_SCRIPT* s, int32_t on) {
  TriggerRepairParticleEffect(s, on);
  float p[3];
  RsseRidePosition(s, p);
  if (on) {
    Send(2, 111, Whole(p[0]), Whole(p[1]), Whole(p[2]));
    Send(2, 211, Whole(p[0]), Whole(p[1]), Whole(p[2]));
  } else if (s->variableCount >= 6) {
    SCREAM_Single(RsseVars(s)[5], 1, 1, Whole(p[0]), Whole(p[1]), Whole(p[2]));
  }
}

// Both the effect code and the bounding box are checked before anything starts, so the sound isn't
// played without the particles.
void RSSE_UpgradeRideEffect(uint32_t id) {
  RSSE_SCRIPT* s = RSSE_GetScriptPointer(id);
  if (!s || !s->thingId) return;
  const int32_t code = RsseRideTypeInt(s, "UpgradeParticleEffect");
  float mn[3], mx[3], c[3];
  if (!code || !RsseBoundBox(s, mn, mx)) return;
  RsseCentreEmitter(s, code);
  RsseRideCentre(s, c);
  Send(2, 184, Whole(c[0]), Whole(c[1]), Whole(c[2]));
}

// Fires emitter 19 at a walk node, or at the ride's centre for a negative node. An unknown node
// still fires, at the origin.
void FireEmitter(const RSSE_SCRIPT* s, int32_t node) {
  float pos[3] = {0, 0, 0};
  if (node < 0)
    RsseRideCentre(s, pos);
  else if (!Mesh(s) || !RsseGetNodePos(s, pos, nullptr, node, kWalkNode))
    pos[0] = pos[1] = pos[2] = 0, Report("RSSE: Invalid Node ID\n");
  // Truncated before scaling, so the emitter sits on whole units: 2.7 becomes 2048, not 2764.
  PAR_InitEmitter(19, Whole(pos[0]) * 1024, Whole(pos[1]) * 1024, Whole(pos[2]) * 1024);
}

// Only stores the pair, cut to 16 bits each. A bad node is reported but stays stored.
void RsseSpark(RSSE_SCRIPT* s, int32_t a, int32_t b) {
  s->sparkNodeA = static_cast<uint16_t>(a & 0xFFFF);
  s->sparkNodeB = static_cast<uint16_t>(b & 0xFFFF);
  if (NodeIndex(s, kParticleNode, s->sparkNodeA) == kNone || NodeIndex(s, kParticleNode, s->sparkNodeB) == kNone)
    Report("RSSE: Bad particle node in %s");
}

// Looks for the ride ridden in first person. The first script of that ride with no parent and a
// non-zero level decides: a positive level is applied, a negative one leaves the reverb as it is.
// In all other cases the park's own reverb is set.
void RSSE_SetReverbOnEax() {
  if (const uint32_t ride = static_cast<uint32_t>(GetFirstPersonRideID())) {
    for (RSSE_SCRIPT* s = RsseFirst(); s; s = RsseNext(s)) {
      if (s->animSetIndex != ride || s->parentId || !s->reverbLevel) continue;
      if (s->reverbLevel > 0) SOUND_SetReverbLevel(s->reverbLevel);
      return;
    }
  }
  SOUND_SetReverbLevel(ParkReverb());
}

// Draws the bouncing and walking visitors of every script. Both calls also move timed states on,
// so this has to run regularly for walkers to arrive.
void RSSE_RenderTick() {
  if (!gRSSEState.initialised) {
    Report("RSSE: Need to initialise before you can tick\n");
    return;
  }
  for (RSSE_SCRIPT* s = RsseFirst(); s; s = RsseNext(s)) {
    BOUNCE_Tick(s);
    WALKNODE_Tick(s);
  }
}
