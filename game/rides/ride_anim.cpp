// The channel machine and the per-frame step of ride animation sets.
#include "game/rides/ride_anim.h"

#include <cstring>
#include <vector>

#include "engine/core/system.h"
#include "game/economy/clock.h"
#include "game/file_names.h"
#include "game/save/file_paths.h"
#include "host/arena.h"


namespace {

// Both clock hooks below start out pointing here, so the variable and the fixed ride time run
// alike until one hook is replaced.
uint32_t ReadGameClock() { return gClock.Read(); }

// The kinds each node collected for restoring; grown only when a larger model appears.
std::vector<uint32_t>& RestoreScratch(uint32_t nodes) {
  // One buffer serves every restore, and each call zeroes its first entries again, so the returned
  // reference is good only until the next call. A caller must be done with its collected kinds
  // before anything else starts a restore.
  static std::vector<uint32_t> scratch;
  if (scratch.size() < nodes) scratch.resize(nodes);
  std::memset(scratch.data(), 0, nodes * sizeof(uint32_t));
  return scratch;
}

uint32_t Detail() { return static_cast<uint32_t>(gKVGlobals.mAnimationDetail); }

tag_sV3E2Header* ModelOf(const tag_sRideAnimSet* set) { return set && set->mesh ? set->mesh->model : nullptr; }

// A relative model is handled apart in several places: its pose is restored before each step and
// even when restoring is otherwise skipped, and its driven marks stay on the nodes.
bool Relative(const tag_sRideAnimSet* set) {
  const tag_sV3E2Header* model = ModelOf(set);
  return model && (model->ul_Flags & MODEL_RELATIVE);
}

// The channel's own flag picks the clock. All times stored in one channel must come from the same
// clock, because frames are worked out from their differences.
uint32_t Now(const sAnimTimeControl* c) {
  return (c->flags & CHAN_FIXED_CLOCK) ? static_cast<uint32_t>(gKVGlobals.mAnimationClock)
                                       : static_cast<uint32_t>(gKVGlobals.mAnimationTime);
}

// Milliseconds that f frames last at the speed.
uint32_t FramesToMs(float frames, float speed) { return SaturateU32(frames * 1000.0f / 30.0f / speed); }

// The difference is taken in unsigned 32 bits, so it stays right when the millisecond counter
// wraps. At 30 frames a second and speed 1, a start of 1000 and a time of 1500 give frame 15.
float FrameAt(uint32_t now, uint32_t start, float speed) {
  return static_cast<float>(static_cast<uint32_t>(now - start)) * 30.0f / 1000.0f * speed;
}

// A held channel is pinned to its first or last frame, and the start wins if both holds are set. A
// running channel is not clamped: its frame may go past the length, which is how DoAnimateRideSet
// sees that the animation has ended.
void SetControlFrame(sAnimTimeControl* c, uint32_t now) {
  if (c->flags & CHAN_HOLD_START) {
    c->currentTime = c->startTime;
    c->lastTime = now;
    c->frame = 0;
  } else if (c->flags & CHAN_HOLD_END) {
    c->currentTime = c->startTime + FramesToMs(c->length, c->speed);
    c->lastTime = now;
    c->frame = c->length;
  } else {
    c->currentTime = c->lastTime = now;
    c->frame = FrameAt(now, c->startTime, c->speed);
  }
}

// The range test must come first, since the slot number can be one of the special request values
// and would otherwise index outside the slot array.
bool Playable(const tag_sRideAnimSet* set, uint32_t slot) {
  return slot < kRideSlots && (set->slots[slot].flags & 0x3) != 0;
}

// The length at speed 1, counted from the header's first frame: frames 10 to 40 last 1000 ms.
uint32_t HeaderDuration(const tag_sAnimHeader* h) {
  return SaturateU32(static_cast<float>(AnimLastFrame(h) - AnimFirstFrame(h)) * 1000.0f / 30.0f);
}

tag_sAnimHeader* CurrentHeader(const tag_sRideAnimSet* set, const sAnimTimeControl* c) {
  return RideAnimHeader(set, c->slot, c->index);
}

// The animation whose pose was last put into the mesh, which can differ from the one the channel
// now names. It is stored as an arena offset, with 0 for none.
tag_sAnimHeader* AppliedHeader(const sAnimTimeControl* c) {
  return c->appliedHeader ? V3E2At<tag_sAnimHeader>(c->appliedHeader) : nullptr;
}

tag_sMiniNode* BoundNode(const tag_sNodeAnim& na) { return na.p_Node ? V3E2At<tag_sMiniNode>(na.p_Node) : nullptr; }

// The bound node's number in the model, or -1.
int64_t NodeNumberOf(const tag_sV3E2Header* model, const tag_sMiniNode* node) {
  if (!node || !model) return -1;
  const uint32_t full = model->us_NumFullNodes;
  const auto* nodes = ModelNodes(model);
  const auto at = reinterpret_cast<uintptr_t>(node);
  if (nodes) {
    // Addresses are compared as integers because the node may lie in either of two arrays, or in
    // neither.
    const auto base = reinterpret_cast<uintptr_t>(nodes);
    if (at >= base && at < base + full * sizeof(tag_sNode)) return static_cast<int64_t>((at - base) / sizeof(tag_sNode));
  }
  if (const auto* minis = ModelMiniNodes(model)) {
    const auto base = reinterpret_cast<uintptr_t>(minis);
    // Mini nodes are numbered on from the full ones, so with 10 full nodes the third mini node is
    // number 12. The comparison keeps the unsigned subtraction from wrapping when there are no
    // mini nodes.
    const uint32_t count = model->us_NumNodes > full ? model->us_NumNodes - full : 0;
    if (at >= base && at < base + count * sizeof(tag_sMiniNode))
      return full + static_cast<int64_t>((at - base) / sizeof(tag_sMiniNode));
  }
  return -1;
}

tag_sNodeAnim* NodeAnims(const tag_sAnimHeader* h) { return V3E2At<tag_sNodeAnim>(h->p_NodeAnims); }

template <typename F>
void ForEachNode(tag_sV3E2Header* model, F f) {
  for (uint32_t n = 0; model && n < model->us_NumNodes; ++n)
    if (tag_sMiniNode* node = ModelNode(model, n)) f(node);
}

// The node a disable-list entry names: by number, or by identifier when the mesh names nodes so.
tag_sMiniNode* DisabledNode(const tag_sMesh* mesh, uint16_t entry) {
  tag_sV3E2Header* model = mesh->model;
  if (!(mesh->flags & MESH_NODES_BY_ID)) return ModelNode(model, entry);
  for (uint32_t n = 0; n < model->us_NumNodes; ++n)
    if (tag_sMiniNode* node = ModelNode(model, n); node && node->us_Carried == entry) return node;
  return nullptr;
}

void UnhideDisabled(const tag_sMesh* mesh, const tag_sAnimHeader* h) {
  const auto* list = V3E2At<uint16_t>(h->p_Disabled);
  for (uint32_t i = 0; list && i < h->us_NumDisabled; ++i)
    if (tag_sMiniNode* node = ModelNode(mesh->model, list[i]); node && !(node->ul_Flags & NODE_FIXED_VIS))
      node->ul_Flags &= ~NODE_HIDDEN;
}

// Undoes what SetupAnimationFlags marked, so that a following animation can mark its own nodes.
// Nodes with NODE_FIXED_VIS keep their visibility, and a relative model keeps its driven marks.
void ClearDrivenFlags(tag_sMiniNode* node, bool relative) {
  node->ul_Flags &= ~NODE_MORPH_CURSORS;
  if (!relative) node->ul_Flags &= ~(NODE_DRIVEN | NODE_TRANSFORM_DRIVEN | NODE_VERTEX_DRIVEN | NODE_UV_DRIVEN);
  if (!(node->ul_Flags & NODE_FIXED_VIS)) node->ul_Flags &= ~NODE_HIDDEN;
}

// Copies back from the master's same-numbered node what the collected kinds changed.
void RestoreNode(const tag_sV3E2Header* master, tag_sV3E2Header* model, uint32_t n, uint32_t kinds) {
  tag_sMiniNode* to = ModelNode(model, n);
  const tag_sMiniNode* from = ModelNode(master, n);
  // Callers pass the model itself when the set has no master, so the two nodes are then the same
  // and nothing is copied.
  if (!to || !from || to == from) return;
  // Only the first three values of each matrix row are copied; the fourth is left as it is.
  if (kinds & NA_MATRIX_KINDS)
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 3; ++k) to->s_Matrix.m[4 * r + k] = from->s_Matrix.m[4 * r + k];
  // Mini nodes have no positions or UVs here, so the casts below hold only when the number is a
  // full node in both models.
  if (n >= model->us_NumFullNodes || n >= master->us_NumFullNodes) return;
  auto* dst = static_cast<tag_sNode*>(to);
  const auto* src = static_cast<const tag_sNode*>(from);
  if (kinds & NA_MORPH) {
    const uint32_t count = dst->us_NumPositions < src->us_NumPositions ? dst->us_NumPositions : src->us_NumPositions;
    // Positions are copied in whole groups of four, 48 bytes each: 5 positions round up to 2
    // groups, 96 bytes. Both buffers must therefore be padded to a full group.
    if (dst->p_Positions && src->p_Positions && count)
      std::memcpy(V3E2At<uint8_t>(dst->p_Positions), V3E2At<uint8_t>(src->p_Positions), (count + 3) / 4 * 48);
    // The box goes with the positions; left alone it would still describe the animated shape.
    dst->s_Box = src->s_Box;
  }
  if (kinds & NA_UV) {
    const uint32_t count = dst->us_NumVertices < src->us_NumVertices ? dst->us_NumVertices : src->us_NumVertices;
    // UVs are rounded up to groups of four in the same way, at 32 bytes a group.
    if (dst->p_UVs && src->p_UVs && count)
      std::memcpy(V3E2At<uint8_t>(dst->p_UVs), V3E2At<uint8_t>(src->p_UVs), (count + 3) / 4 * 32);
  }
}

void ResetAnimatedTextures(tag_sV3E2Header* model, bool onlyMoved) {
  auto* textures = ModelTextures(model);
  for (uint32_t t = 0; textures && t < model->us_NumTextures; ++t) {
    if (!(textures[t].us_TextureFlags & 0x40)) continue;
    // With onlyMoved set, a texture already at frame 0 is passed over, so bit 0x400 is raised only
    // where the frame really changes.
    if (onlyMoved && textures[t].us_Frame == 0) continue;
    textures[t].us_TextureFlags |= 0x400;
    textures[t].us_Frame = 0;
  }
}

// Entries not bound to a node are skipped. Texture frames advance only for a header with bit 0x2,
// and not while bit 0x8 of the detail setting is set.
void ApplyAnimation(sAnimTimeControl* c, tag_sMesh* mesh, tag_sAnimHeader* h) {
  tag_sNodeAnim* anims = NodeAnims(h);
  for (uint32_t i = 0; anims && i < h->us_NumNodeAnims; ++i)
    if (tag_sMiniNode* node = BoundNode(anims[i])) AnimateNode(c, mesh->model, h, node, &anims[i]);
  if ((h->ul_Flags & 0x2) && !(Detail() & 0x8)) RAAnimateTextureFrames(mesh->model, h, c);
}

// With RSET_ACTIVE_OVERRIDDEN set, the count is left alone, so a value imposed by
// OverrideActiveChannels survives later requests.
void Recount(tag_sRideAnimSet* set) {
  if (!(set->flags & RSET_ACTIVE_OVERRIDDEN)) GetNumActiveChannels(set);
}

uint32_t ResultLength(const tag_sRideAnimSet* set, const sAnimTimeControl* c) {
  const tag_sAnimHeader* h = CurrentHeader(set, c);
  return h ? HeaderDuration(h) : 0;
}

}  // namespace

uint32_t (*gRideAnimClockVariable)() = ReadGameClock;
uint32_t (*gRideAnimClockFixed)() = ReadGameClock;

uint32_t SaturateU32(double value) {
  // Written as a negated test so that NaN also gives 0; casting NaN or an out-of-range value would
  // be undefined. A frame time divided by speed 0 thus ends up as 0 or the largest value.
  if (!(value > 0)) return 0;
  if (value >= 4294967296.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(value);
}

// Null covers a missing set, an unplayable slot and an index past the slot's count, so callers can
// pass unchecked numbers and need only test the result.
tag_sAnimHeader* RideAnimHeader(const tag_sRideAnimSet* set, uint32_t slot, uint32_t index) {
  if (!set || !Playable(set, slot)) return nullptr;
  const sRideAnimSlot& s = set->slots[slot];
  return index < s.count && s.entries ? s.entries[index].header : nullptr;
}

// ---- Clock ----

void TickRideAnims() {
  // The old time has to be read before it is overwritten. The step length in seconds follows the
  // variable clock only, and the unsigned difference survives a wrap of the counter.
  const uint32_t old = static_cast<uint32_t>(gKVGlobals.mAnimationTime);
  const uint32_t now = gRideAnimClockVariable();
  gKVGlobals.mAnimationTime = static_cast<int32_t>(now);
  gKVGlobals.mAnimationSeconds = static_cast<float>(static_cast<uint32_t>(now - old)) / 1000.0f;
  gKVGlobals.mAnimationClock = static_cast<int32_t>(gRideAnimClockFixed());
}

// Changes neither the fixed clock nor the step length, and holds only until the next TickRideAnims
// reads the clock again.
void SetRideAnimTime(uint32_t ms) { gKVGlobals.mAnimationTime = static_cast<int32_t>(ms); }

uint32_t GetRideAnimTime(int fixed) {
  return static_cast<uint32_t>(fixed ? gKVGlobals.mAnimationClock : gKVGlobals.mAnimationTime);
}

void SetAnimationDetail(uint32_t detail) { gKVGlobals.mAnimationDetail = static_cast<int32_t>(detail); }

// ---- Binding ----

int RAInitType(tag_sMesh* mesh, const tag_sAnimHeader* header) {
  if (mesh && mesh->model && header && header->us_NumNodeAnims) mesh->model->ul_Flags |= MODEL_NODE_ANIMS;
  return 1;
}

int InitRideAnimSet(tag_sRideAnimSet* set, int resetSlots, int fixedClock, int keepNodeFlags) {
  for (uint32_t i = 0; i < set->numChannels; ++i) {
    sAnimTimeControl& c = set->channels[i];
    if (fixedClock) c.flags |= CHAN_FIXED_CLOCK;
    c.length = c.frame = 0;
    c.startTime = 0;
    // Without resetSlots the channels keep the slots they already name, while their lengths,
    // frames and start times are cleared either way.
    if (resetSlots) c.slot = c.deferredSlot = ANIM_NONE;
  }
  tag_sV3E2Header* model = ModelOf(set);
  if (!keepNodeFlags) ForEachNode(model, [](tag_sMiniNode* node) { node->ul_Flags |= NODE_CREATE_ONLY; });
  bool others = false;
  for (uint32_t s = 0; s < kRideSlots; ++s)
    for (uint32_t e = 0; e < set->slots[s].count; ++e)
      if (tag_sAnimHeader* h = set->slots[s].entries[e].header) {
        // Slot 0 is the creation animation as far as this code treats it: its entries are bound
        // with a different last argument, and its end triggers StaticifyCreateOnlyAnimNodes.
        RAInitNodeAnimNodes(set->mesh, h, s == 0);
        others = others || s != 0;
      }
  // A set with no animation outside slot 0 has nothing to go on to, so it plays once and then
  // keeps its last pose.
  if (!keepNodeFlags && !others) set->flags |= RSET_PLAY_ONCE;
  return 1;
}

// ---- Requests ----

uint32_t SetNewAnimDuration(tag_sRideAnimSet* set, uint32_t s, uint32_t i, sAnimTimeControl* c, uint32_t m,
                            float v) {
  // A request ends in one of three ways: the current animation is held at its start or end, the
  // channel is stopped, or a new animation starts at once. The result is the length at speed 1 of
  // what the channel then names, or 0 for nothing.
  if (!set || !c) return 0;
  const uint32_t now = Now(c);
  // Scripts and saves pass these numbers: anything that names no animation stops the channel.
  if (s > ANIM_FINISH || (s < ANIM_NONE && Playable(set, s) && i >= set->slots[s].count)) s = ANIM_NONE;
  // The mode's loop bit is copied straight into the channel's flags, which works only while
  // ANIMMODE_LOOP and CHAN_LOOP are the same bit.
  c->flags = (c->flags & ~CHAN_LOOP) | (m & ANIMMODE_LOOP);
  if (m & ANIMMODE_KEEP_POSE)
    c->flags |= CHAN_KEEP_POSE;
  else
    c->flags &= ~CHAN_KEEP_POSE;

  if (s == ANIM_REWIND || s == ANIM_FINISH) {
    // An idle channel has nothing to hold and gets no hold flag. CHAN_APPLY_AGAIN is needed
    // because DoAnimateRideSet passes over channels held at their end, so without it the last
    // frame would not be put into the mesh.
    if (c->slot != ANIM_NONE) c->flags |= s == ANIM_REWIND ? CHAN_HOLD_START : (CHAN_HOLD_END | CHAN_APPLY_AGAIN);
    c->startTime = c->lastTime = now;
    if (c->flags & CHAN_HOLD_START) {
      c->currentTime = now;
      c->frame = 0;
    } else {
      c->currentTime = now + FramesToMs(c->length, c->speed);
      // Exactly the length and not beyond it, so the test for a finished animation stays false
      // while the channel is held.
      c->frame = c->length;
    }
  } else if (s == ANIM_NONE || !Playable(set, s)) {
    // The old pose must be restored before the slot is cleared, because CurrentHeader finds the
    // old animation through the slot.
    if (c->slot != ANIM_NONE && !(m & (ANIMMODE_KEEP_POSE | ANIMMODE_NO_RESTORE)))
      if (tag_sAnimHeader* old = CurrentHeader(set, c)) ResetRideAnimationSingleChannel(set, old, nullptr);
    c->slot = ANIM_NONE;
    c->speed = 1.0f;
    c->startTime = c->currentTime = c->lastTime = 0;
    c->frame = 0;
    if (set->flags & RSET_ACTIVE_OVERRIDDEN) return 0;
  } else {
    tag_sAnimHeader* h = set->slots[s].entries[i].header;
    bool fresh = true;
    float carry = 0;
    if (c->slot != ANIM_NONE) {
      // Time played past the end is handed to the next animation so that chains and loops do not
      // drift. With length 30 and frame 33, 3 frames are carried over.
      if (c->frame > c->length) {
        fresh = false;
        carry = c->frame - c->length;
      }
      c->flags &= ~(CHAN_HOLD_START | CHAN_HOLD_END);
      // The new header goes along so that what it will drive anyway is not first copied back from
      // the master.
      if (!(m & (ANIMMODE_KEEP_POSE | ANIMMODE_NO_RESTORE)))
        if (tag_sAnimHeader* old = CurrentHeader(set, c)) ResetRideAnimationSingleChannel(set, old, h);
    }
    c->slot = s;
    c->index = i;
    // The speed must be in place before ResetAnimTimeStats, which uses it to turn the carried
    // frames into milliseconds.
    c->speed = v;
    ResetAnimTimeStats(c, h, fresh, carry);
    // Works the frame out from the new start time: 0 for a fresh start, or 3 when 3 frames were
    // carried over. A frozen set keeps its stored frame.
    if (h && !(set->flags & RSET_FROZEN)) SetControlFrame(c, c->currentTime);
    // Has to follow the restore above, which clears the driven marks and shows hidden nodes again.
    if (h && !(m & ANIMMODE_NO_RESTORE)) SetupAnimationFlags(h, set->mesh);
  }
  Recount(set);
  return ResultLength(set, c);
}

uint32_t SetNewAnim(tag_sRideAnimSet* set, uint32_t slot, uint32_t index, sAnimTimeControl* c, uint32_t mode,
                    float speed) {
  return SetNewAnimDuration(set, slot, index, c, mode, speed);
}

uint32_t SetCurRideAnimDuration(tag_sRideAnimSet* set, uint32_t s, uint32_t i, uint32_t m, float v, uint32_t channel) {
  sAnimTimeControl* c = RideChannel(set, channel);
  if (!c) return 0;
  // Drawing is switched back on as soon as something is asked for, even if the request itself has
  // to wait. DoAnimateRideSet switches it off again when the animation ends with nothing queued.
  if ((set->flags & RSET_SHOW_WHILE_ANIMATING) && set->mesh && !IsMeshDrawEnabled(set->mesh) && s != ANIM_NONE)
    EnableMeshDraw(set->mesh, set->matrix, 0);
  // Only an animation that is neither finished nor held makes a request wait; rewinding and
  // finishing act at once.
  const bool running = c->slot != ANIM_NONE && Playable(set, c->slot) && c->index < set->slots[c->slot].count &&
                       !(c->frame > c->length) && !(c->flags & (CHAN_HOLD_START | CHAN_HOLD_END)) &&
                       s != ANIM_REWIND && s != ANIM_FINISH;
  if (running && !(m & ANIMMODE_IMMEDIATE)) {
    // A single request can wait, and a later one replaces it. ANIM_NONE here means that nothing
    // waits, so asking to stop without ANIMMODE_IMMEDIATE merely drops the queued request and lets
    // the running animation play out.
    c->deferredSlot = s;
    c->deferredIndex = i;
    c->deferredMode = m;
    c->deferredSpeed = v;
    const double left = static_cast<double>((c->length - c->frame) * 33.333332f);
    // Clamped before the cast, which would be undefined for values outside 32 bits. The result is
    // the time left plus the next animation's length, or plus 1000 when the request names none;
    // neither part takes the speed into account.
    const int32_t remaining = left >= 2147483647.0 ? 2147483647 : left <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(left);
    const tag_sAnimHeader* next = IsValidAnimation(set, s, i) ? RideAnimHeader(set, s, i) : nullptr;
    return static_cast<uint32_t>(remaining) + (next ? HeaderDuration(next) : 1000u);
  }
  if (m & ANIMMODE_IMMEDIATE) {
    c->deferredSlot = ANIM_NONE;
    c->deferredIndex = 0;
    c->deferredSpeed = 0;
  }
  const uint32_t r = SetNewAnimDuration(set, s, i, c, m, v);
  // A zero length is reported as 1000, so the caller gets a time to wait even when nothing plays.
  return r ? r : 1000;
}

void SetCurRideAnim(tag_sRideAnimSet* set, uint32_t slot, uint32_t index, uint32_t mode, float speed,
                    uint32_t channel) {
  SetCurRideAnimDuration(set, slot, index, mode, speed, channel);
}

void FlushDeferredAnim(tag_sRideAnimSet* set, uint32_t channel) {
  // Clearing the slot is enough, since DoAnimateRideSet starts a waiting request only while the
  // deferred slot is not ANIM_NONE.
  if (sAnimTimeControl* c = RideChannel(set, channel)) c->deferredSlot = ANIM_NONE;
}

uint32_t GetCurrentAnim(tag_sRideAnimSet* set, uint32_t* slot, uint32_t* index, uint32_t channel) {
  sAnimTimeControl* c = RideChannel(set, channel);
  if (!c) return 0;
  if (slot) *slot = c->slot;
  if (index) *index = c->index;
  return c->flags;
}

void GetDeferredAnim(tag_sRideAnimSet* set, uint32_t* slot, uint32_t* index, uint32_t channel) {
  sAnimTimeControl* c = RideChannel(set, channel);
  if (!c) return;
  if (slot) *slot = c->deferredSlot;
  if (index) *index = c->deferredIndex;
}

uint32_t GetCurrentAnimStats(tag_sRideAnimSet* set, uint32_t* slot, uint32_t* index, uint32_t* loop,
                             uint32_t channel) {
  sAnimTimeControl* c = RideChannel(set, channel);
  if (!c) return 0;
  if (slot) *slot = c->slot;
  if (index) *index = c->index;
  if (loop) *loop = c->flags & CHAN_LOOP;
  // Based on the frame worked out in the last step and on speed 1; an animation past its end gives
  // 0 because negative values saturate.
  return SaturateU32(GetAnimRemainingMilliseconds(c));
}

uint32_t GetAnimLength(const tag_sRideAnimSet* set, uint32_t slot, uint32_t index) {
  const tag_sAnimHeader* h = RideAnimHeader(set, slot, index);
  // Counted from frame 0, not from the header's first frame: frames 10 to 40 give 1333 ms here but
  // 1000 in HeaderDuration.
  return h ? AnimLastFrame(h) * 1000u / 30u : 0;
}

bool IsValidAnimation(const tag_sRideAnimSet* set, uint32_t slot, uint32_t index) {
  return set && slot != ANIM_NONE && Playable(set, slot) && index < set->slots[slot].count;
}

float GetAnimRemainingMilliseconds(const sAnimTimeControl* c) { return (c->length - c->frame) * 33.333332f; }

void UpdateRideAnimSpeedAllChannels(tag_sRideAnimSet* set, float speed) {
  // Running animations keep their speed for now. The value is picked up when a loop restarts, and
  // a later deferred request overwrites it; 0 leaves a loop at its current speed.
  for (uint32_t i = 0; set && i < set->numChannels; ++i) set->channels[i].deferredSpeed = speed;
}

void UpdateRideAnimSpeedImmediate(tag_sRideAnimSet* set, float speed, uint32_t channel) {
  // The start time is not moved, so the time already played is rescaled as well: 1000 ms in, going
  // from speed 1 to 2 takes the frame from 30 to 60.
  if (sAnimTimeControl* c = RideChannel(set, channel)) c->speed = speed;
}

// ---- The per-frame step ----

int TickRideAnimSet(tag_sRideAnimSet* set) {
  // Returns 1 when channel 0 is idle or past its end and so ready for a new animation. Only
  // channel 0 is looked at; a frozen set or one without animations gives 0.
  if (!set->numAnims || (set->flags & RSET_FROZEN)) return 0;
  if (!set->numChannels || set->channels[0].slot == ANIM_NONE) return 1;
  sAnimTimeControl* c = &set->channels[0];
  const uint32_t now = Now(c);
  c->currentTime = c->lastTime = now;
  c->frame = FrameAt(now, c->startTime, c->speed);
  return c->frame > c->length ? 1 : 0;
}

void DoAnimateRideSet(tag_sRideAnimSet* set, sAnimTimeControl* c, int drawn) {
  if (c->slot == ANIM_NONE) return;
  // A frozen set applies its stored frame without moving the time, whether or not it is drawn.
  if (set->flags & RSET_FROZEN) {
    if (tag_sAnimHeader* h = CurrentHeader(set, c)) ApplyAnimation(c, set->mesh, h);
    return;
  }
  const uint32_t now = Now(c);
  SetControlFrame(c, now);
  bool playOnceEnd = false;
  // At the end, the first choice that fits wins: a waiting request, hiding the mesh, keeping the
  // pose of a play-once set, looping, and otherwise holding the last frame.
  if (c->frame > c->length) {
    if (c->slot == 0) c->flags |= CHAN_CREATE_DONE;
    if (c->deferredSlot != ANIM_NONE) {
      // The request is copied out because its fields are cleared before it starts. An undrawn set
      // skips the restore of the old pose.
      const uint32_t s = c->deferredSlot, i = c->deferredIndex, m = c->deferredMode | (drawn ? 0 : ANIMMODE_NO_RESTORE);
      const float v = c->deferredSpeed;
      c->deferredSlot = ANIM_NONE;
      c->deferredIndex = 0;
      c->deferredSpeed = 0;
      SetNewAnimDuration(set, s, i, c, m, v);
      // Starting the animation moved the start time, so the frame is worked out again before it is
      // applied below.
      SetControlFrame(c, now);
    } else if (set->flags & RSET_SHOW_WHILE_ANIMATING) {
      SetNewAnimDuration(set, ANIM_NONE, 0, c, 0, 1.0f);
      if (IsMeshDrawEnabled(set->mesh)) {
        if (set->flags & RSET_OVER_CELLS) {
          // The corners are passed as z, x pairs, in that order.
          const int16_t low[2] = {set->cellMin.z, set->cellMin.x}, high[2] = {set->cellMax.z, set->cellMax.x};
          DisableMeshDraw(set->mesh, low, high);
        } else {
          DisableMeshDraw(set->mesh);
        }
      }
    } else if (set->flags & RSET_PLAY_ONCE) {
      // The frame is pulled back to the length and the step is forced even when undrawn, so the
      // pose that stays behind is exactly the last frame.
      c->frame = c->length;
      set->flags |= RSET_STATICIFY | RSET_APPLY_UNDRAWN;
      c->flags &= ~CHAN_CREATE_DONE;
      playOnceEnd = true;
    } else if (c->flags & CHAN_LOOP) {
      // Looping goes through a normal start, so the overshoot carries into the next round, and a
      // speed left by UpdateRideAnimSpeedAllChannels takes effect here.
      SetNewAnimDuration(set, c->slot, c->index, c, drawn ? ANIMMODE_LOOP : (ANIMMODE_LOOP | ANIMMODE_NO_RESTORE),
                         c->deferredSpeed != 0 ? c->deferredSpeed : c->speed);
      SetControlFrame(c, now);
    } else {
      SetNewAnimDuration(set, ANIM_FINISH, 0, c, drawn ? 0 : ANIMMODE_NO_RESTORE, 1.0f);
      SetControlFrame(c, now);
    }
  }
  // Fires once the channel has moved on from the finished slot 0 animation; clearing the flag
  // keeps it from firing again each step.
  if (c->slot != 0 && (c->flags & CHAN_CREATE_DONE)) {
    set->flags |= RSET_STATICIFY;
    c->flags &= ~CHAN_CREATE_DONE;
  }
  tag_sAnimHeader* h = nullptr;
  if (c->slot < kRideSlots) {
    if (set->slots[c->slot].count == 0)
      c->index = 0;
    else
      h = CurrentHeader(set, c);
  }
  // Undrawn sets are not applied unless forced. A channel held at its end is applied once, while
  // CHAN_APPLY_AGAIN is set, and then skipped because the mesh already has that pose.
  if ((set->flags & RSET_APPLY_UNDRAWN) || (drawn && (c->flags & (CHAN_HOLD_END | CHAN_APPLY_AGAIN)) != CHAN_HOLD_END)) {
    if (h) {
      ApplyAnimation(c, set->mesh, h);
      // Remembered so that ResetRideAnimationAllChannels later knows which nodes this animation
      // changed.
      c->appliedHeader = kvl::ArenaOffset(h);
    } else {
      c->appliedHeader = 0;
    }
    c->flags &= ~CHAN_APPLY_AGAIN;
  }
  // The stop waits until the last frame has been applied, since it clears the slot the header is
  // found through; ANIMMODE_KEEP_POSE prevents that pose from being restored away.
  if (playOnceEnd) SetNewAnimDuration(set, ANIM_NONE, 0, c, ANIMMODE_KEEP_POSE, 1.0f);
}

void AnimateRideSet(tag_sRideAnimSet* set, int drawn, uint32_t mode) {
  if (!set || !set->mesh) return;
  // Asks for slot 5 whenever channel 0 is ready. The tries are limited because a set with nothing
  // playable in slot 5 would report ready every time.
  if (!(set->flags & (RSET_NO_AUTOSTART | RSET_FROZEN)))
    for (int tries = 0; tries < 3 && TickRideAnimSet(set); ++tries) SetCurRideAnimDuration(set, 5, 0, mode, 1.0f, 0);
  tag_sV3E2Header* model = set->mesh->model;
  const bool relative = Relative(set);
  if (set->numAnims) {
    // All channels are restored before any is applied; doing both in one loop would let a later
    // channel's restore wipe out what an earlier one had just posed.
    if (relative)
      for (uint32_t i = 0; i < set->numChannels; ++i)
        if (tag_sAnimHeader* h = CurrentHeader(set, &set->channels[i])) ResetRideAnimationSingleChannel(set, h, nullptr);
    for (uint32_t i = 0; i < set->numChannels; ++i) DoAnimateRideSet(set, &set->channels[i], drawn);
    if (set->flags & RSET_STATICIFY) StaticifyCreateOnlyAnimNodes(set);
    // The forced step lasts for one pass over the channels only.
    set->flags &= ~RSET_APPLY_UNDRAWN;
    if (relative) RecalculateInvalidFaceNormals(model);
  }
  if (model && model->us_NumEmbedded && !(set->flags & RSET_NO_EMBEDDED) && (!(mode & 0x8) || relative))
    KVProcessEmbeddedData(set->mesh);
}

int RATick(sAnimTimeControl* c, tag_sMesh* mesh, tag_sAnimHeader* header) {
  if (c && mesh && header) ApplyAnimation(c, mesh, header);
  return 1;
}

// ---- Restoring ----

namespace {
// Shows a set's nodes again when it asks for that; true when the restore is to be skipped (the
// detail setting's bit, or a set that keeps its animated pose).
bool BeginRestore(const tag_sRideAnimSet* set, tag_sV3E2Header* model) {
  bool skip = (Detail() & 0x1) != 0;
  // RSET_NO_RESTORE counts only for sets without RSET_SHOW_WHILE_ANIMATING. This unhiding also
  // reaches nodes with NODE_FIXED_VIS, unlike the other places that clear NODE_HIDDEN.
  if (set->flags & RSET_SHOW_WHILE_ANIMATING)
    ForEachNode(model, [](tag_sMiniNode* node) { node->ul_Flags &= ~NODE_HIDDEN; });
  else if (set->flags & RSET_NO_RESTORE)
    skip = true;
  return skip;
}
}  // namespace

// Works in passes: note which kinds the old animation drives on each node and clear its marks,
// strike out the kinds the next one drives, then copy the rest from the master. The marks are
// cleared even when the copying is skipped.
void ResetRideAnimationSingleChannel(tag_sRideAnimSet* set, tag_sAnimHeader* header, tag_sAnimHeader* next) {
  if (!set || !set->mesh || !header) return;
  tag_sV3E2Header* model = set->mesh->model;
  const bool relative = Relative(set);
  bool skip = BeginRestore(set, model);
  UnhideDisabled(set->mesh, header);
  std::vector<uint32_t>& scratch = RestoreScratch(model->us_NumNodes);
  tag_sNodeAnim* anims = NodeAnims(header);
  for (uint32_t i = 0; anims && i < header->us_NumNodeAnims; ++i) {
    tag_sMiniNode* node = BoundNode(anims[i]);
    const int64_t n = NodeNumberOf(model, node);
    if (n < 0) continue;
    scratch[n] = anims[i].ul_Flags;
    ClearDrivenFlags(node, relative);
  }
  if (!skip || relative) {
    if (next)
      if (tag_sNodeAnim* more = NodeAnims(next))
        for (uint32_t i = 0; i < next->us_NumNodeAnims; ++i)
          if (const int64_t n = NodeNumberOf(model, BoundNode(more[i])); n >= 0) scratch[n] &= ~more[i].ul_Flags;
    const tag_sV3E2Header* master = set->master && set->master->mesh ? set->master->mesh->model : model;
    for (uint32_t i = 0; anims && i < header->us_NumNodeAnims; ++i)
      if (const int64_t n = NodeNumberOf(model, BoundNode(anims[i])); n >= 0)
        RestoreNode(master, model, static_cast<uint32_t>(n), scratch[n]);
  }
  // A set that keeps its nodes' animated pose still shows its animated textures from their first
  // frame again.
  if ((header->ul_Flags & 0x2) && !(Detail() & 0x8)) ResetAnimatedTextures(model, false);
}

void ResetRideAnimationAllChannels(tag_sRideAnimSet* set) {
  if (!set || !set->mesh) return;
  tag_sV3E2Header* model = set->mesh->model;
  const bool relative = Relative(set);
  bool skip = BeginRestore(set, model);
  std::vector<uint32_t>& scratch = RestoreScratch(model->us_NumNodes);
  for (uint32_t k = 0; k < set->numChannels; ++k) {
    sAnimTimeControl* c = &set->channels[k];
    // A channel told to keep its pose is left out of both the collecting and the copying.
    if (c->flags & CHAN_KEEP_POSE) continue;
    // Starts from the animation last applied, not the one now named, because only the applied one
    // has changed the mesh.
    if (tag_sAnimHeader* applied = AppliedHeader(c)) {
      UnhideDisabled(set->mesh, applied);
      tag_sNodeAnim* anims = NodeAnims(applied);
      for (uint32_t i = 0; anims && i < applied->us_NumNodeAnims; ++i) {
        tag_sMiniNode* node = BoundNode(anims[i]);
        const int64_t n = NodeNumberOf(model, node);
        if (n < 0) continue;
        scratch[n] = anims[i].ul_Flags;
        ClearDrivenFlags(node, relative);
      }
    }
    if (tag_sAnimHeader* current = CurrentHeader(set, c); current && (!skip || relative))
      if (tag_sNodeAnim* anims = NodeAnims(current))
        for (uint32_t i = 0; i < current->us_NumNodeAnims; ++i)
          if (const int64_t n = NodeNumberOf(model, BoundNode(anims[i])); n >= 0) scratch[n] &= ~anims[i].ul_Flags;
  }
  const tag_sV3E2Header* master = set->master && set->master->mesh ? set->master->mesh->model : model;
  bool texturesReset = false;
  for (uint32_t k = 0; k < set->numChannels; ++k) {
    sAnimTimeControl* c = &set->channels[k];
    if (!Playable(set, c->slot)) continue;
    tag_sAnimHeader* applied = AppliedHeader(c);
    if (applied && !(c->flags & CHAN_KEEP_POSE) && (!skip || relative)) {
      tag_sNodeAnim* anims = NodeAnims(applied);
      for (uint32_t i = 0; anims && i < applied->us_NumNodeAnims; ++i)
        if (const int64_t n = NodeNumberOf(model, BoundNode(anims[i])); n >= 0)
          RestoreNode(master, model, static_cast<uint32_t>(n), scratch[n]);
      // Textures belong to the whole model, so one reset is enough however many channels ask for
      // it.
      if ((applied->ul_Flags & 0x2) && !(Detail() & 0x8) && !texturesReset) {
        ResetAnimatedTextures(model, true);
        texturesReset = true;
      }
    }
    // The restore may have wiped the held pose, and a channel held at its end is not applied again
    // without this flag.
    if (c->flags & CHAN_HOLD_END) c->flags |= CHAN_APPLY_AGAIN;
    // Marks the nodes once more, since collecting cleared the marks of the applied animations.
    if (tag_sAnimHeader* current = CurrentHeader(set, c)) SetupAnimationFlags(current, set->mesh);
  }
}

void SetupAnimationFlags(tag_sAnimHeader* header, tag_sMesh* mesh) {
  if (!header || !mesh) return;
  tag_sNodeAnim* anims = NodeAnims(header);
  for (uint32_t i = 0; anims && i < header->us_NumNodeAnims; ++i) {
    tag_sMiniNode* node = BoundNode(anims[i]);
    if (!node) continue;
    const uint32_t f = anims[i].ul_Flags;
    // Only sets marks; taking them away is left to the restore functions, so several channels can
    // mark the same node.
    node->ul_Flags |= NODE_DRIVEN;
    if (f & NA_MORPH) node->ul_Flags |= NODE_VERTEX_DRIVEN;
    if (f & NA_UV) node->ul_Flags |= NODE_UV_DRIVEN;
    if (f & NA_MATRIX_KINDS) node->ul_Flags |= NODE_TRANSFORM_DRIVEN;
  }
  const auto* list = V3E2At<uint16_t>(header->p_Disabled);
  for (uint32_t i = 0; list && i < header->us_NumDisabled; ++i)
    if (tag_sMiniNode* node = DisabledNode(mesh, list[i]); node && !(node->ul_Flags & NODE_FIXED_VIS))
      node->ul_Flags |= NODE_HIDDEN;
}

uint64_t GetNumActiveChannels(tag_sRideAnimSet* set) {
  tag_sV3E2Header* model = ModelOf(set);
  uint64_t active = 0;
  // ANIM_NONE and the request values above it are not animations and do not count. The model's
  // flag mirrors whether the count is above zero.
  for (uint32_t i = 0; i < set->numChannels; ++i)
    if (set->channels[i].slot < ANIM_NONE) ++active;
  set->activeChannels = active;
  if (model) {
    model->ul_Flags &= ~MODEL_ACTIVE_CHANNELS;
    if (active) model->ul_Flags |= MODEL_ACTIVE_CHANNELS;
  }
  return active;
}

void OverrideActiveChannels(tag_sRideAnimSet* set) {
  set->activeChannels = 1;
  if (tag_sV3E2Header* model = ModelOf(set)) model->ul_Flags |= MODEL_ACTIVE_CHANNELS;
}

void StaticifyCreateOnlyAnimNodes(tag_sRideAnimSet* set) {
  bool changed = false;
  ForEachNode(ModelOf(set), [&changed](tag_sMiniNode* node) {
    if ((node->ul_Flags & NODE_CREATE_ONLY) && (node->ul_Flags & NODE_ANIMATED)) {
      node->ul_Flags &= ~NODE_ANIMATED;
      changed = true;
    }
  });
  // Raised once, and only if a node really stopped being animated, so a repeated call on a settled
  // set has no effect outside it.
  if (changed) gei_System.ms_Flags |= 0x80000000u;  // static geometry changed
  set->flags &= ~RSET_STATICIFY;
}

// ---- Time helpers ----

void ResetAnimTimeStats(sAnimTimeControl* c, const tag_sAnimHeader* header, int fresh, float carry) {
  if (!header) {
    c->length = c->frame = 0;
    c->startTime = 0;
    return;
  }
  c->length = static_cast<float>(AnimLastFrame(header) - AnimFirstFrame(header));
  const uint32_t now = Now(c);
  if (fresh) {
    c->startTime = c->currentTime = c->lastTime = now;
  } else {
    // The carried frames are capped at the new length, so a long gap lands at most on the last
    // frame of a short animation.
    const float frames = carry < c->length ? carry : c->length;
    // Counts back from currentTime, the moment the overshoot was measured, and not from the clock.
    c->startTime = c->lastTime = c->currentTime - FramesToMs(frames, c->speed);
  }
}

float GetAnimTimeStats(sAnimTimeControl* c, const uint32_t* time) {
  // Without a time, the frame is worked out from the channel's stored current time.
  if (time) c->currentTime = c->lastTime = *time;
  c->frame = FrameAt(c->currentTime, c->startTime, c->speed);
  return c->frame;
}

void RestoreAnimTimeStats(sAnimTimeControl* c, const tag_sAnimHeader* header) {
  if (!header) {
    c->startTime = 0;
    c->length = c->frame = 0;
    return;
  }
  // Unlike ResetAnimTimeStats, this keeps the stored start and current times and rebuilds only the
  // length and frame from them, so the animation goes on where those times put it.
  c->length = static_cast<float>(AnimLastFrame(header) - AnimFirstFrame(header));
  c->frame = FrameAt(c->currentTime, c->startTime, c->speed);
}

void QuickCopyUnmaskedMeshVertices(const tag_sMesh* from, tag_sMesh* to, int all) {
  if (!from || !to) return;
  const tag_sV3E2Header* src = from->model;
  tag_sV3E2Header* dst = to->model;
  auto* dn = ModelNodes(dst);
  const auto* sn = ModelNodes(src);
  for (uint32_t n = 0; dn && sn && n < dst->us_NumFullNodes && n < src->us_NumFullNodes; ++n) {
    if (!dn[n].us_NumPositions) continue;
    // Unless all is set, only nodes whose positions the target's animation drives are copied, so
    // NODE_VERTEX_DRIVEN must already be set on the target.
    if (!all && !(dn[n].ul_Flags & NODE_VERTEX_DRIVEN)) continue;
    const uint32_t count = sn[n].us_NumPositions < dn[n].us_NumPositions ? sn[n].us_NumPositions : dn[n].us_NumPositions;
    // Copies whole groups of four positions, as RestoreNode does, with the same need for padded
    // buffers.
    if (dn[n].p_Positions && sn[n].p_Positions && count)
      std::memcpy(V3E2At<uint8_t>(dn[n].p_Positions), V3E2At<uint8_t>(sn[n].p_Positions), (count + 3) / 4 * 48);
    dn[n].s_Box = sn[n].s_Box;
  }
}
