/*
 * Reads a pylon model's data nodes and animations into the control block that the coaster code
 * works from, and poses pylon instances. SetupPylonData finds the nodes, then measures the loft
 * range on a temporary instance. There the order matters: the channels are started, one is posed,
 * the set is animated, and only then are node heights read. The remaining functions enlarge a car
 * model's box, set a model's height and show or hide nodes.
 */
#include "game/coasters/coaster_pylon_models.h"

#include <algorithm>
#include <cmath>

#include "engine/models/v3e2.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/view/data_nodes.h"
#include "game/view/mesh_instancing.h"

// The row number is also the animation channel, so the rows must stay in the order of the PANIM
// constants. Rotation and loop share slot 10 and differ only by index.
const sPylonAnimSlot kPylonAnimSlots[PANIM_COUNT] = {
    {3, 0, PCTRL_ANIM_LOFT}, {10, 0, PCTRL_ANIM_ROTATE}, {2, 0, PCTRL_ANIM_INCLINE}, {9, 0, PCTRL_ANIM_BANK},
    {10, 1, PCTRL_ANIM_LOOP}};

namespace {
// What FindNthDataNodeIndex gives when the model has no such node.
constexpr uint32_t kNoNode = 0xFFFFFFFFu;
constexpr uint32_t kPylonPlacement = 1018;
}  // namespace

tag_sV3E2Header* RideSetModel(const tag_sRideAnimSet* set) { return set && set->mesh ? set->mesh->model : nullptr; }

tag_sV3E2Header* RideTypeModel(uint32_t rideType) { return RideSetModel(GetRideType(rideType)); }

// Returns 0 for a missing model or record, which cannot be told from a node that carries 0.
uint32_t DataNodeParameter(const tag_sV3E2Header* model, uint32_t record) {
  if (!model || !model->p_Embedded || record >= model->us_NumEmbedded) return 0;
  return V3E2At<sEmbeddedData>(model->p_Embedded)[record].ul_Carried[0];
}

// The result points at one static block that the next call overwrites, so use it at once and do
// not keep or free it. Width and length have no effect.
const sFixedRideParams* GetTempFixedRideParams(int32_t width, int32_t length, int32_t a, int32_t b) {
  static sFixedRideParams place;
  (void)width, (void)length;
  place = sFixedRideParams{a, b, 0, nullptr};
  return &place;
}

void StartPylonAnims(tag_sRideAnimSet* set, const sPylonControl* control) {
  if (!set || !control) return;
  for (uint32_t ch = 0; ch < PANIM_COUNT; ++ch) {
    // The flags must be set beforehand, as SetupPylonData does from the animations the model
    // really has.
    if (!(control->uiFlags & kPylonAnimSlots[ch].flag)) continue;
    // A pylon loaded from a save already holds its pose on the channel: starting the animation
    // again would only queue a second start behind the held pose, which a saved park never had.
    const sAnimTimeControl* c = RideChannel(set, ch);
    if (c && c->slot == kPylonAnimSlots[ch].slot && c->index == kPylonAnimSlots[ch].index) continue;
    SetCurRideAnim(set, kPylonAnimSlots[ch].slot, kPylonAnimSlots[ch].index, 0, 0.0f, ch);
  }
}

// Holds a channel at a fraction of its animation, with values outside 0 to 1 clamped. A channel
// that was never started is left alone, so StartPylonAnims has to run first.
void PosePylonChannel(tag_sRideAnimSet* set, uint32_t channel, float fraction) {
  sAnimTimeControl* c = RideChannel(set, channel);
  if (!c || c->slot >= kRideSlots) return;
  // A type's animation records move the nodes of the instance they were last bound to, the pylon
  // made last (or the measuring one, since freed): bound to this pylon's own model, the pose moves
  // this pylon's head, which its brace's track controls are read from.
  if (tag_sAnimHeader* h = RideAnimHeader(set, c->slot, c->index)) RAInitNodeAnimNodes(set->mesh, h, 0);
  const float frame = c->length * std::clamp(fraction, 0.0f, 1.0f);
  // A paused channel (speed 0) stays on the frame it is given.
  c->speed = 0;
  c->frame = frame;
  // Time is in milliseconds at 30 frames a second and has to agree with the frame: half of a
  // 60-frame animation is frame 30, or 1000 ms after the start.
  c->currentTime = c->startTime + SaturateU32(frame * 1000.0f / 30.0f);
}

// Reads the matrices as they stand, so pose and animate the set before calling. On failure it
// returns 0 and leaves the output untouched.
int NodeWorldMatrix(tag_sRideAnimSet* set, uint32_t record, sMatrix* out) {
  tag_sV3E2Header* model = RideSetModel(set);
  if (!model || record >= model->us_NumEmbedded) return 0;
  tag_sMiniNode* node = DataNodeOfRecord(model, record);
  if (!node) return 0;
  // The node's matrix through its parents': right for a posed model whether it is drawn or not.
  sMatrix m = node->s_Matrix;
  // The guard stops the climb after 256 parents, so a looped parent chain cannot hang it.
  for (uint32_t parent = node->p_Parent, guard = 0; parent && guard < 256; ++guard) {
    const tag_sMiniNode* p = V3E2At<tag_sMiniNode>(parent);
    CombineMatricesNoWDest1st(&m, &p->s_Matrix);
    parent = p->p_Parent;
  }
  *out = m;
  return 1;
}

namespace {

// Element 13 is the vertical translation. A negative record, meaning no node, gives 0.
float NodeHeight(tag_sRideAnimSet* set, int32_t record) {
  sMatrix m{};
  return record >= 0 && NodeWorldMatrix(set, static_cast<uint32_t>(record), &m) ? m.m[13] : 0.0f;
}

// Turns a loft from 0 to 1 into an animation fraction. With multiplier 0.5, add 0.25 and caps 0
// and 1, loft 0 gives 0.25 and loft 1 gives 0.75. The start cap must not exceed the end cap, as
// std::clamp requires.
float LoftFraction(const sPylonControl* c, float x) {
  const sPylonAnimRule& r = c->asAnim[PANIM_LOFT];
  return std::clamp(x * r.fMultiplier + r.fAdd, r.fStartCap, r.fEndCap);
}

}  // namespace

// Fills the control from its ride type's model, and changes nothing if there is no model. Flags
// are only added, never cleared, so the caller provides the starting values.
void SetupPylonData(tag_sCoasterType* type, sPylonControl* c) {
  (void)type;
  // The model's data nodes of a kind are counted from 1 (FindNthDataNodeIndex).
  tag_sRideAnimSet* typeSet = GetRideType(c->uiModelRideType);
  tag_sV3E2Header* model = RideSetModel(typeSet);
  if (!model) return;
  for (const sPylonAnimSlot& a : kPylonAnimSlots)
    if (IsValidAnimation(typeSet, a.slot, a.index)) c->uiFlags |= a.flag;

  const uint32_t tracks = CountDataNodesByType(model, NODEKIND_TRACK);
  // More than one track node marks a loop pylon, and this choice steers the node counts and
  // parameters read below.
  const bool loop = tracks > 1;
  if (tracks == 1) {
    c->sNormal.iTrackNode = static_cast<int32_t>(FindNthDataNodeIndex(model, NODEKIND_TRACK, 1));
    c->sNormal.uiFirstControlNode = 1;
  } else if (loop) {
    c->uiFlags |= PCTRL_LOOP;
    c->sNormal.uiFirstControlNode = 2;
    c->sLoop.uiFirstControlNode = 1;
    for (uint32_t i = 0; i < tracks; ++i) {
      // On a loop pylon, parameter 1 marks the loop's track node and other values the normal one.
      // If several match, the last wins.
      const uint32_t n = FindNthDataNodeIndex(model, NODEKIND_TRACK, i + 1);
      (DataNodeParameter(model, n) == 1 ? c->sLoop.iTrackNode : c->sNormal.iTrackNode) = static_cast<int32_t>(n);
    }
  }
  const uint32_t end = FindNthDataNodeIndex(model, NODEKIND_END, 1);
  if (end != kNoNode) {
    c->iEndNode = static_cast<int32_t>(end);
    if (loop) {
      c->sNormal.uiFixedControls = 0;
      c->sLoop.uiFixedControls = 1;
    } else {
      const uint32_t p = DataNodeParameter(model, end);
      // The parameter is one more than the count, so 3 means two fixed controls. Testing for 0
      // first keeps the unsigned subtraction from wrapping.
      c->sNormal.uiFixedControls = p ? p - 1 : 0;
    }
  }
  const uint32_t extras = CountDataNodesByType(model, NODEKIND_EXTRA);
  for (uint32_t i = 0; i < extras; ++i) {
    const uint32_t n = FindNthDataNodeIndex(model, NODEKIND_EXTRA, i + 1);
    (loop && DataNodeParameter(model, n) == 3 ? c->sLoop.iExtraNode : c->sNormal.iExtraNode) = static_cast<int32_t>(n);
  }
  const uint32_t top = FindNthDataNodeIndex(model, NODEKIND_TOP, 1);
  c->iTopNode = top == kNoNode ? -1 : static_cast<int32_t>(top);
  const uint32_t specials = CountDataNodesByType(model, NODEKIND_SPECIAL);
  for (uint32_t i = 0; i < specials; ++i) {
    const uint32_t n = FindNthDataNodeIndex(model, NODEKIND_SPECIAL, i + 1);
    const uint32_t p = DataNodeParameter(model, n);
    // Parameters 1 to 4 select the entry and its flag: 3 fills aiSpecialNodes[2] and shifts the
    // first flag left by 2. Other values are ignored, which keeps the index inside the array.
    if (p >= 1 && p <= 4) {
      c->aiSpecialNodes[p - 1] = static_cast<int32_t>(n);
      c->uiFlags |= PCTRL_SPECIAL_NODE1 << (p - 1);
    }
  }
  if (loop) {
    c->sNormal.uiNumControlNodes = 1;
    c->sLoop.uiNumControlNodes = 3;
  } else {
    c->sNormal.uiNumControlNodes = CountDataNodesByType(model, NODEKIND_CONTROL);
  }

  // Measure the loft range on a temporary instance.
  const int32_t w = static_cast<int32_t>(c->uiPylonWidthCells), l = static_cast<int32_t>(c->uiPylonLengthCells);
  const uint32_t temp =
      InstanceRide(c->uiModelRideType, kPylonPlacement, GetTempFixedRideParams(w, l, 0, 0), 0, 0, nullptr, w, l, -1, 0);
  tag_sRideAnimSet* set = temp ? gRideAnimSets[temp] : nullptr;
  // Without an instance the node data above stays filled in, but the measured heights keep their
  // earlier values.
  if (!set) return;
  StartPylonAnims(set, c);
  PosePylonChannel(set, PANIM_LOFT, LoftFraction(c, 0));
  AnimateRideSet(set, 1, 0);
  const float base = NodeHeight(set, c->iEndNode);
  c->fBaseLoftHeight = base;
  // The minimum is only ever raised, because the pylon cannot go lower than its fully lowered
  // pose.
  c->fMinHeight = std::max(c->fMinHeight, base);
  // Both heights must come from the lowered pose, so this is worked out before the loft is raised.
  c->fTopNodeRise = c->iTopNode >= 0 ? NodeHeight(set, c->iTopNode) - base : 0.0f;
  PosePylonChannel(set, PANIM_LOFT, LoftFraction(c, 1));
  AnimateRideSet(set, 1, 0);
  c->fFullLoftHeight = NodeHeight(set, c->iEndNode);
  // The instance exists only for measuring; set must not be used after this.
  DestroyRideInstance(temp);
}

void BendCarModel(sCarType* car, tag_sV3E2Header* model) {
  uint32_t best = 0, most = 0;
  bool found = false;
  for (uint32_t i = 0; i < model->us_NumFullNodes; ++i) {
    const tag_sNode* node = static_cast<const tag_sNode*>(ModelNodeByNumber(model, i));
    // The first node is taken even with no vertices, and on a tie the earlier node stays.
    if (node && (!found || node->us_NumVertices > most)) best = i, most = node->us_NumVertices, found = true;
  }
  if (!found) return;
  car->uiBendNode = best;
  // A reference into the model, not a copy, so the radius has to be worked out before the box is
  // written.
  const sAlignedBox& b = model->s_Box;
  const float corners = std::max(std::sqrt(b.minimum.x * b.minimum.x + b.minimum.y * b.minimum.y + b.minimum.z * b.minimum.z),
                                 std::sqrt(b.maximum.x * b.maximum.x + b.maximum.y * b.maximum.y + b.maximum.z * b.maximum.z));
  // Corners (-3, 0, -4) and (3, 2, 4) lie 5 and about 5.39 from the origin, so r is about 9.39 and
  // the box reaches at least that far each way. A second call on the same model would enlarge it
  // again, so call this once per model.
  const float r = corners + 4;
  model->s_Box.minimum = {std::min(b.minimum.x, -r), std::min(b.minimum.y, -r), std::min(b.minimum.z, -r)};
  model->s_Box.maximum = {std::max(b.maximum.x, r), std::max(b.maximum.y, r), std::max(b.maximum.z, r)};
  if (tag_sMiniNode* node = ModelNodeByNumber(model, best)) node->ul_Flags |= 0x200000;
}

// Replaces the root's height rather than adding to it, so repeated calls do not build up. The x
// and z position stay as they are.
void PlaceModelAtHeight(tag_sRideAnimSet* set, float y) {
  tag_sV3E2Header* model = RideSetModel(set);
  if (!model || !model->p_Root) return;
  V3E2At<tag_sMiniNode>(model->p_Root)->s_Matrix.m[13] = y;
}

void ShowBaseNode(tag_sRideAnimSet* set, int show) {
  tag_sMiniNode* node = set && set->mesh ? set->mesh->baseNode : nullptr;
  if (!node) return;
  if (show)
    node->ul_Flags &= ~NODE_HIDDEN;
  else
    node->ul_Flags |= 0x80000010u;
}

// Negative records are accepted and ignored, so an optional node such as iTopNode, stored as -1
// when absent, can be passed without a test.
void ShowDataNode(tag_sRideAnimSet* set, int32_t record, int show) {
  tag_sV3E2Header* model = RideSetModel(set);
  if (!model || record < 0) return;
  tag_sMiniNode* node = DataNodeOfRecord(model, static_cast<uint32_t>(record));
  if (!node) return;
  if (show)
    node->ul_Flags &= ~NODE_HIDDEN;
  else
    node->ul_Flags |= NODE_HIDDEN;
}
