/*
 * Walks the node names of the height field's model, parses those that begin with a descriptor word
 * and puts the level's tunnel top and shut cells back. A tunnel top restores vertex heights of the
 * live field from the copy, resets the globals of the open top and rewrites the shut bits of its
 * cells in the copy. A shut descriptor only sets bits in the copy. Bit 0 of a cell word is the
 * shut flag in both cases. Descriptors take effect in node order, and one that does not parse
 * changes nothing.
 */
#include "game/save/bkw_shut_cells.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/models/hfield_record.h"
#include "engine/models/v3e2.h"
#include "engine/terrain/bkw_tunnel.h"
#include "engine/terrain/bkw_tunnel_prepared.h"
#include "engine/terrain/hfield.h"
#include "game/view/bkw_scenery.h"
#include "game/world/height_field.h"
#include "host/content_overlays.h"

namespace kvl {

namespace {

constexpr int kEdge = 128;
constexpr char kTopWord[] = "bkwtop ";
constexpr char kShutWord[] = "bkwshut ";

// A decimal number of at most three digits (0 to 128 fit).
bool Decimal(const char*& p, int32_t* out) {
  if (*p < '0' || *p > '9') return false;
  int32_t v = 0, digits = 0;
  while (*p >= '0' && *p <= '9') {
    // A fourth digit fails the parse, leading zeros included, which also keeps v far from
    // overflow.
    if (++digits > 3) return false;
    v = v * 10 + (*p++ - '0');
  }
  *out = v;
  return true;
}

bool Spaces(const char*& p) {
  const char* start = p;
  while (*p == ' ') ++p;
  return p != start;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// The running park reads the same names to open the tunnel top: one reader serves both, over the
// whole 128 x 128 map.
bool ParseBkwTop(const char* text, BkwTopDescriptor* out) {
  if (!text || !out) return false;
  // The result is filled by position: groundMask lands in shutMask and topMask in coveredMask, so
  // the order of the struct's fields matters here.
  BkwTunnelTopDescriptor t;
  if (!BkwReadTop(text, kEdge, kEdge, t)) return false;
  *out = BkwTopDescriptor{t.x, t.y, t.w, t.h, t.fx, t.fy, t.fw, t.fh, t.height, t.groundMask, t.topMask};
  return true;
}

// Parses into a local, so out stays untouched on failure. Example: "4 5 3 2 52" is 3 x 2 = 6 cells
// in two digits; 5 shuts cells 0 and 2, and 2 shuts cell 4 + 1 = 5, which is column 6, row 6.
bool ParseBkwShut(const char* text, BkwShutDescriptor* out) {
  if (!text || !out) return false;
  BkwShutDescriptor d;
  const char* p = text;
  int32_t* fields[4] = {&d.x, &d.y, &d.width, &d.height};
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && !Spaces(p)) return false;
    if (!Decimal(p, fields[i]) || *fields[i] > kEdge) return false;
  }
  if (d.width == 0 || d.height == 0 || d.x + d.width > kEdge || d.y + d.height > kEdge) return false;
  const int32_t cells = d.width * d.height;
  // 252 is the size of d.cells, so this must come before the digit loop writes to it.
  if (cells > 252 || !Spaces(p)) return false;
  const int32_t digits = (cells + 3) / 4;
  for (int32_t i = 0; i < digits; ++i) {
    const int v = HexDigit(p[i]);
    // The text's terminator is no hex digit either, so a short string ends here before p[i] can
    // run past it.
    if (v < 0) return false;
    for (int b = 0; b < 4 && 4 * i + b < cells; ++b) d.cells[4 * i + b] = static_cast<uint8_t>((v >> b) & 1);
  }
  p += digits;
  while (*p == ' ') ++p;
  if (*p) return false;
  *out = d;
  return true;
}

namespace {

float* HeightsOf(const sHField& f) { return V3E2At<float>(f.heights); }
uint32_t* CellsOf(const sHField& f) { return V3E2At<uint32_t>(f.cells); }

bool Covered(const BkwTopDescriptor& d, int32_t column, int32_t row) {
  if (column < d.originX || column >= d.originX + d.topWidth || row < d.originY || row >= d.originY + d.topHeight)
    return false;
  // Masks run row by row inside the top: with origin 10, 20 and width 4, cell 12, 21 is bit 1 * 4
  // + 2 = 6.
  const int bit = (row - d.originY) * d.topWidth + (column - d.originX);
  return (d.coveredMask >> bit) & 1;
}

void CloseTop(const BkwTopDescriptor& d, sHField& live, sHField& copy) {
  const int32_t endX = d.originX + d.topWidth, endY = d.originY + d.topHeight;
  const bool inCopy = endX <= static_cast<int64_t>(copy.across) && endY <= static_cast<int64_t>(copy.down);
  // One index serves both height arrays below, so heights are copied only between fields of equal
  // size.
  if (inCopy && live.across == copy.across && live.down == copy.down) {
    float* to = HeightsOf(live);
    const float* from = HeightsOf(copy);
    // The engine may keep its own heights of this field (it reads them for the ground, the camera
    // and the shadows): the running tunnel top writes both, and so does closing it here.
    float* engine = nullptr;
    if (gei_HField && gei_HField->mRecord == &live && gei_HField->mHeights && gei_HField->mHeights != to)
      engine = const_cast<float*>(gei_HField->mHeights);
    bool changed = false;
    // Both loops include the end because vertices outnumber cells by one each way. A vertex is
    // restored when at least one of the four cells around it is covered.
    for (int32_t row = d.originY; row <= endY; ++row)
      for (int32_t column = d.originX; column <= endX; ++column) {
        if (!Covered(d, column - 1, row - 1) && !Covered(d, column, row - 1) && !Covered(d, column - 1, row) &&
            !Covered(d, column, row))
          continue;
        const size_t at = static_cast<size_t>(row) * (live.across + 1) + column;
        // Written before the equality test, since the live height may already match while the
        // engine's own still differs.
        if (engine) engine[at] = from[at];
        if (to[at] == from[at]) continue;
        to[at] = from[at];
        changed = true;
      }
    // Flatness is derived from the heights, so it is worked out again once they have moved.
    if (changed) DetermineHFieldFlatness(gHeightfieldHeader);
  }
  // Reset even when the heights were skipped for unequal sizes.
  gBkwTunnelTopOpen = false;
  gBkwTunnelTopField = nullptr;
  gBkwTunnelTopPrepared = false;
  uint32_t* words = CellsOf(copy);
  for (int32_t row = d.originY; row < endY; ++row)
    for (int32_t column = d.originX; column < endX; ++column) {
      if (column >= static_cast<int64_t>(copy.across) || row >= static_cast<int64_t>(copy.down)) continue;
      const int bit = (row - d.originY) * d.topWidth + (column - d.originX);
      uint32_t& w = words[static_cast<size_t>(row) * copy.across + column];
      // Sets and clears, unlike Shut: a cell opened in the copy is shut or open again exactly as
      // the mask says.
      w = ((d.shutMask >> bit) & 1) ? (w | 1u) : (w & ~1u);
    }
}

void Shut(const BkwShutDescriptor& d, sHField& copy) {
  uint32_t* words = CellsOf(copy);
  for (int32_t i = 0; i < d.width * d.height; ++i) {
    if (!d.cells[i]) continue;
    const int32_t column = d.x + i % d.width, row = d.y + i / d.width;
    if (column >= static_cast<int64_t>(copy.across) || row >= static_cast<int64_t>(copy.down)) continue;
    words[static_cast<size_t>(row) * copy.across + column] |= 1u;
  }
}

template <typename Visit>
void ForEachNodeName(const tag_sV3E2Header& model, Visit visit) {
  if (tag_sNode* full = V3E2At<tag_sNode>(model.p_Nodes))
    for (uint32_t i = 0; i < model.us_NumFullNodes; ++i)
      if (const char* name = V3E2At<char>(full[i].p_Name)) visit(name);
  // The counts are unsigned, so without the test a smaller total would wrap to a huge number of
  // mini nodes.
  const uint32_t minis = model.us_NumNodes > model.us_NumFullNodes ? model.us_NumNodes - model.us_NumFullNodes : 0;
  if (tag_sMiniNode* mini = V3E2At<tag_sMiniNode>(model.p_MiniNodes))
    for (uint32_t i = 0; i < minis; ++i)
      if (const char* name = V3E2At<char>(mini[i].p_Name)) visit(name);
}

}  // namespace

}  // namespace kvl

void CloseBkwShutCells() {
  if (!gModBkwWorlds || !kvl::gBkwThemeIsMod) return;
  sHField* live = HFieldOf(gHeightfieldHeader);
  sHField* copy = gHeightfieldCopy;
  if (!live || !copy || !copy->cells || !copy->heights) return;
  kvl::ForEachNodeName(*gHeightfieldHeader, [&](const char* name) {
    // The length leaves out the terminator but keeps the trailing space, so parsing starts right
    // at the first number.
    if (std::strncmp(name, kvl::kTopWord, sizeof kvl::kTopWord - 1) == 0) {
      kvl::BkwTopDescriptor d;
      if (kvl::ParseBkwTop(name + sizeof kvl::kTopWord - 1, &d)) kvl::CloseTop(d, *live, *copy);
    } else if (std::strncmp(name, kvl::kShutWord, sizeof kvl::kShutWord - 1) == 0) {
      kvl::BkwShutDescriptor d;
      if (kvl::ParseBkwShut(name + sizeof kvl::kShutWord - 1, &d)) kvl::Shut(d, *copy);
    }
  });
}
