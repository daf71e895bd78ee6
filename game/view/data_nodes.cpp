// Data node lookups in ride and coaster models, and the facing frame of ride heads.
#include "game/view/data_nodes.h"

#include <strings.h>

#include <cmath>

#include "engine/models/v3e2.h"

namespace {

// Scans a model's embedded records for the first one matching an identifier, a disable code or an
// order among a type, and maps a record to its node. The scans take their array and count from
// Records, which gives a count of zero for a null or recordless model, so the loops then do not
// run. Hiding goes from a record through DataNodeOfRecord to ModelNodeByNumber and changes flags
// in the model itself. The ride head functions stand apart and compare a direction with a fixed
// grid.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kIdMaskBits = 0x3DA1F83, kIdDefault = 0x3DA1F82;
constexpr uint32_t kCodeMaskBits = 0x3DA1F82, kCodeDefault = 0x1;

// Embedded records: type bits, identifier, disable code, morph data, a last word.
const sEmbeddedData* Records(const tag_sV3E2Header* model, uint32_t& count) {
  count = 0;
  if (!model || !model->p_Embedded || model->us_NumEmbedded == 0) return nullptr;
  count = model->us_NumEmbedded;
  return V3E2At<sEmbeddedData>(model->p_Embedded);
}

uint32_t Type(const sEmbeddedData& r) { return r.ul_Flags; }
uint32_t Identifier(const sEmbeddedData& r) { return r.ul_Carried[0]; }
uint32_t DisableCode(const sEmbeddedData& r) { return r.ul_Carried[1]; }

}  // namespace

uint32_t FindDataNodeIndexByID(const tag_sV3E2Header* model, uint32_t typeMask, uint32_t identifier) {
  // The mask is tested for overlap: 0x4 shares no bit with kIdMaskBits and is replaced by the
  // default, while 0x5 shares 0x1 and is kept whole.
  if (!(typeMask & kIdMaskBits)) typeMask = kIdDefault;
  uint32_t count = 0;
  const sEmbeddedData* records = Records(model, count);
  for (uint32_t i = 0; i < count; ++i)
    if (Identifier(records[i]) == identifier && (Type(records[i]) & typeMask)) return i;
  return kNone;
}

uint32_t FindDataNodeIndexByDisableCode(const tag_sV3E2Header* model, uint32_t typeMask, uint32_t code) {
  if (!(typeMask & kCodeMaskBits)) typeMask = kCodeDefault;
  uint32_t count = 0;
  const sEmbeddedData* records = Records(model, count);
  for (uint32_t i = 0; i < count; ++i)
    if (DisableCode(records[i]) == code && (Type(records[i]) & typeMask)) return i;
  return kNone;
}

// n counts from 1, because seen is raised before the comparison; n of 0 finds nothing. No default
// replaces the mask here, so a zero mask matches no record.
uint32_t FindNthDataNodeIndex(const tag_sV3E2Header* model, uint32_t typeMask, uint32_t n) {
  uint32_t count = 0, seen = 0;
  const sEmbeddedData* records = Records(model, count);
  for (uint32_t i = 0; i < count; ++i)
    if ((Type(records[i]) & typeMask) && ++seen == n) return i;
  return kNone;
}

uint32_t CountDataNodesByType(const tag_sV3E2Header* model, uint32_t typeMask) {
  uint32_t count = 0, found = 0;
  const sEmbeddedData* records = Records(model, count);
  for (uint32_t i = 0; i < count; ++i)
    if (Type(records[i]) & typeMask) ++found;
  return found;
}

tag_sMiniNode* ModelNodeByNumber(const tag_sV3E2Header* model, uint32_t number) {
  if (!model || number >= model->us_NumNodes) return nullptr;
  // Numbers run through the full nodes and then the short ones: with 10 full nodes, number 12 is
  // short node 2. The offset is added while the pointer still has the full node type, so that it
  // steps by that size.
  if (number < model->us_NumFullNodes) return model->p_Nodes ? V3E2At<tag_sNode>(model->p_Nodes) + number : nullptr;
  return model->p_MiniNodes ? V3E2At<tag_sMiniNode>(model->p_MiniNodes) + (number - model->us_NumFullNodes) : nullptr;
}

tag_sMiniNode* DataNodeOfRecord(const tag_sV3E2Header* model, uint32_t record) {
  // us_Carried2 is the node number of record 0, and the others follow in order: with 20 there,
  // record 3 has node 23.
  return ModelNodeByNumber(model, uint32_t{model ? model->us_Carried2 : 0u} + record);
}

namespace {

constexpr uint32_t kNodeHidden = 0x80000010u;

template <typename Pick>
void HideDataNodes(tag_sV3E2Header* model, Pick pick) {
  uint32_t count = 0;
  const sEmbeddedData* records = Records(model, count);
  // Flags are only added, so repeated calls accumulate and none shows a node again. A record
  // without a node is skipped.
  for (uint32_t i = 0; i < count; ++i)
    if (pick(DisableCode(records[i])))
      if (tag_sMiniNode* node = DataNodeOfRecord(model, i)) node->ul_Flags |= kNodeHidden;
}

}  // namespace

void DisableDataNodesRender(tag_sV3E2Header* model, uint32_t mask) {
  HideDataNodes(model, [mask](uint32_t code) { return (code & mask) != 0; });
}

void DisableDataNodesRenderExcept(tag_sV3E2Header* model, uint32_t code) {
  HideDataNodes(model, [code](uint32_t own) { return own != code; });
}

void RideHeadDirection(const s3DPoint& v, int32_t& row, int32_t& column) {
  constexpr double kDegree = 3.14159265358979 / 180;
  double best = 0;
  row = column = 0;
  for (int32_t r = 0; r < 7; ++r)
    for (int32_t c = 0; c < 8; ++c) {
      // Rows tilt away from +y in steps of 30 degrees and columns turn about y in steps of 45. For
      // v = (1, 0, 0) the best is row 3, column 6, which is frame 30.
      const double a = 30 * r * kDegree, b = -45 * c * kDegree;
      const double dot = std::sin(a) * std::sin(b) * v.x + std::cos(a) * v.y + std::sin(a) * std::cos(b) * v.z;
      // The margin keeps the earliest of equal directions. At the poles all columns coincide, so
      // rounding noise cannot move the column from 0.
      if (dot > best + 1e-9) best = dot, row = r, column = c;
    }
}

int32_t RideHeadFrame(const s3DPoint& v) {
  int32_t row = 0, column = 0;
  RideHeadDirection(v, row, column);
  if (row == 0) return 0;
  if (row == 6) return 48;
  return 8 * row + column;
}

uint32_t FindDataNodeIndexByIDAdvisorTempHack(const tag_sV3E2Header* model, uint32_t, int32_t kind) {
  static const char* const kMouths[5] = {"mouth - normal", "mouth - aah", "mouth - eee", "mouth - ooh", "mouth - sss"};
  const char* wanted = kind == -1 ? "bug head" : kind >= 1 && kind <= 5 ? kMouths[kind - 1] : nullptr;
  // The result is a node number, not a record index as in the lookups above. An unknown kind or a
  // null model leaves nodes null, which ends the loop at once.
  const auto* nodes = wanted && model ? V3E2At<tag_sNode>(model->p_Nodes) : nullptr;
  for (uint32_t i = 0; nodes && i < model->us_NumFullNodes; ++i) {
    const char* name = V3E2At<char>(nodes[i].p_Name);
    if (name && strcasecmp(name, wanted) == 0) return i;
  }
  return 0;
}
