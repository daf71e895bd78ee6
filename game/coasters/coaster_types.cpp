/*
 * Builds the coaster types from balance tables and keeps them in gCoasterTypes until
 * DestroyCoasterTypes frees the lot. LoadCoasterType drives a load: defaults are set first, then
 * the tables are read through Reader, where a zero mostly means "keep the default", and then the
 * track mesh, cars and pylons are made. Each stage relies on the one before it, and a failure
 * leaves iUsable at 0 while the type stays registered and is still returned. Later code therefore
 * tests iUsable, as IsCoasterTypeBuildable does, and not just the pointer. The lookups in
 * CCoasterBalance, which find a value by group, field and row, are defined here too.
 */
#include "game/coasters/coaster_types.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/models/v3e2.h"
#include "game/coasters/coaster_pylon_models.h"
#include "game/coasters/coaster_track.h"
#include "game/rides/ride_types.h"
#include "game/shell/exit_error.h"
#include "game/view/mesh_wrappers.h"

// Slots fill from the front and gCoasterTypeCount is the next free one. The table owns its types,
// including those whose setup failed.
tag_sCoasterType* gCoasterTypes[kMaxCoasterTypes] = {};
uint32_t gCoasterTypeCount = 0;
// This and gCoasterMaxTextures hold the largest value over the types loaded so far, raised in
// LoadCoasterType and reset in DestroyCoasterTypes.
uint32_t gCoasterMaxSectionFaces = 0;
uint32_t gCoasterMaxTextures = 0;
// Holds the message of the latest failure, or an empty string once a new load begins. It points at
// constant text, so it must not be freed.
const char* gCoasterSetupError = "";

namespace {

// Radians per degree: the tables give angles in degrees and the types keep radians, so 90 becomes
// about 1.571.
constexpr float kDegrees = 0.017453292f;
constexpr const char* kFailTrack = "Failed to setup track for coaster";
constexpr const char* kFailSections = "Failed to setup cross sections for coaster";
constexpr const char* kFailPylons = "Failed to setup pylon controls for coaster";
constexpr const char* kFailCars = "Failed to setup car and trains for coaster";
// These names are appended after each type's own textures and are string literals, so
// DestroyCoasterTypes must leave them out when it frees names.
constexpr const char* kSharedTextures[3] = {"m_erase.tga", "red.tga", "blue.tga"};
// Five x, y pairs: (4, 8), (4, 0), (0, -3), (-4, -1) and (-4, 8). Types without an outline in
// their file share this one array.
constexpr float kDefaultOutline[10] = {4, 8, 4, 0, 0, -3, -4, -1, -4, 8};
constexpr uint32_t kPylonLoadFlags = 16856069, kCarLoadFlags = 192;

// The copy includes the terminator and belongs to the caller, who releases it with CoasterFree. A
// null text gives null, so an absent name stays absent.
char* CopyText(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(CoasterAlloc(static_cast<uint32_t>(n)));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// Returns 0 so that a setup step can record the message, show it and report failure in one return
// statement.
int Fail(const char* message) {
  gCoasterSetupError = message;
  ERRORBox("%s", message);
  return 0;
}

// Whether a balance is present: a type made without a coaster file reads every value as 0.
struct Reader {
  // May be null, in which case the numeric reads give 0, Text gives null and tables have no rows.
  const CCoasterBalance* b;
  int32_t Int(const char* group, const char* field, int row = 0) const { return b ? b->Int(group, field, row) : 0; }
  float Float(const char* group, const char* field, int row = 0) const { return b ? b->Float(group, field, row) : 0; }
  const char* Text(const char* group, const char* field, int row = 0) const {
    // An empty string counts as missing, so callers need to test for null alone.
    const char* t = b ? b->Text(group, field, row) : nullptr;
    return t && *t ? t : nullptr;
  }
  int32_t Rows(const char* table) const { return b ? b->Rows(table) : 0; }
  // Overwrites the target when the value is not zero. Defaults must be in place before the call,
  // and a file cannot use this route to set a field to 0.
  void TakeFloat(float* to, const char* group, const char* field, int row = 0) const {
    const float v = Float(group, field, row);
    if (v != 0) *to = v;
  }
  void TakeUint(uint32_t* to, const char* group, const char* field, int row = 0) const {
    const int32_t v = Int(group, field, row);
    if (v != 0) *to = static_cast<uint32_t>(v);
  }
};

// Resets the whole control, so it has to run before any table value is taken. The special flag
// selects a second set of thresholds, angles and distances.
void SetPylonDefaults(sPylonControl* c, int special) {
  *c = sPylonControl{};
  c->uiFlags = PCTRL_DEFAULT | (special ? PCTRL_SPECIAL : 0);
  c->iTopNode = c->iEndNode = -1;
  for (int32_t& n : c->aiSpecialNodes) n = -1;
  c->sNormal.iTrackNode = c->sNormal.iExtraNode = c->sLoop.iTrackNode = c->sLoop.iExtraNode = -1;
  c->fCollisionPossibleRadius = 5.0f;
  c->fPylonStraightDotThreshold = special ? -0.8f : -0.999f;
  c->uiPylonWidthCells = c->uiPylonLengthCells = 1;
  c->uiMaxStackedPylons = 1;
  c->fMinHeight = c->fMaxHeight = 10.0f;
  // Degrees, in the order of kAngles in SetupPylonControlsFromSamFile, because both fill afAngles
  // by the same index.
  static constexpr float kNormal[10] = {140, 180, 110, 180, 80, 180, 50, 180, 45, 0};
  static constexpr float kSpecial[10] = {120, 174, 120, 174, 0, 174, 0, 174, 90, 90};
  for (int i = 0; i < 10; ++i) c->afAngles[i] = (special ? kSpecial : kNormal)[i] * kDegrees;
  // Distances are kept both plain and squared, and the two must agree: 3 and 8 give 9 and 64 for a
  // normal pylon, 3 and 9 give 9 and 81 for a special one.
  const uint32_t minDist = 3, maxDist = special ? 9 : 8;
  c->uiMinPlaceDistSq = minDist * minDist, c->uiMaxPlaceDistSq = maxDist * maxDist;
  c->fMinPlaceDist = static_cast<float>(minDist), c->fMaxPlaceDist = static_cast<float>(maxDist);
  // For the special control this comes to 250 times kDegrees, about 4.363. A value from the file
  // goes through the same scaling.
  c->fMaxLoopHeightDifference = special ? 25.0f * 10 * kDegrees : 0.0f;
  // Start cap 0, end cap 1, multiplier 1 and add 0, the same order as kParts uses when the file
  // overrides them.
  for (sPylonAnimRule& r : c->asAnim) r = {0, 1, 1, 0};
}

// ---- Textures ----

int CreateCoasterTrackMasterDMeshSet(tag_sCoasterType* type, const char* textureFolder, const Reader& r) {
  // A type needs at least one texture row. With none the function stops before it allocates
  // anything, and the caller reports the track failure.
  const int32_t n = r.Rows("asTextureData");
  if (n <= 0) return 0;
  auto* set = CoasterNew<sDTextureSet>();
  // Three extra entries make room for kSharedTextures. With 4 rows the set holds 7 names, the
  // shared ones at indices 4 to 6.
  auto* names = CoasterNew<sDTextureName>(static_cast<uint32_t>(n) + 3);
  set->folder = CopyText(textureFolder);
  set->textureCount = static_cast<uint32_t>(n) + 3;
  set->names = names;
  type->psTextures = set;
  for (int32_t i = 0; i < n; ++i) {
    sDTextureName& t = names[i];
    t.name = CopyText(r.Text("asTextureData", "pcTextureFilename", i));
    t.flags = r.Int("asTextureData", "bIsSelfIlluminating", i) ? 6 : 2;
    t.scrollRate = r.Float("asTextureData", "fScrollRate", i);
    if (t.scrollRate != 0) {
      t.flags |= TEXTURE_SCROLLS;
      // One scrolling texture is enough to mark the whole type.
      type->uiFlags |= CTYPE_SCROLLS;
    }
  }
  for (int i = 0; i < 3; ++i) names[n + i] = {kSharedTextures[i], 7, 0};
  // Counts the file's textures without the three shared ones, unlike textureCount.
  // DestroyCoasterTypes uses it to know how many names it owns.
  type->uiNumTextures = static_cast<uint32_t>(n);
  type->psMeshParams = CoasterNew<sTrackMeshParams>();
  type->psMasterMesh = CoasterNew<tag_sDMeshSet>();
  return 1;
}

// ---- Cross-sections ----

struct Blocks {
  // Block numbers start at 1, as in the tables that refer to them, so entry 0 stays unused and 20
  // tables need 21 entries.
  uint32_t start[21], count[21];
  uint32_t numBlocks;
};

// Each index has its own static buffer, so a returned name stays valid after calls for other
// tables. Index i runs from 0 to 19 while the table names count from 1.
const char* PointTable(int i) {
  static char names[20][32];
  std::snprintf(names[i], sizeof names[i], "asCrossSectionPoints%d", i + 1);
  return names[i];
}
const char* EdgeTable(int i) {
  static char names[20][32];
  std::snprintf(names[i], sizeof names[i], "asCrossSectionEdges%d", i + 1);
  return names[i];
}

// Packs the point tables into one array and notes where each block begins. fTrackHeightAdjust must
// already be read, because it is added to each y here.
void BuildCrossSectionPoints(tag_sCoasterType* type, const Reader& r, Blocks* blocks) {
  uint32_t total = 0;
  for (int i = 0; i < 20; ++i) total += static_cast<uint32_t>(r.Rows(PointTable(i)));
  // At least one element is allocated, so a file without points does not ask for an empty array.
  type->pasPoints = CoasterNew<sCrossSectionPoint>(total ? total : 1);
  *blocks = Blocks{};
  uint32_t at = 0;
  for (int i = 0; i < 20; ++i) {
    const int32_t rows = r.Rows(PointTable(i));
    // Empty tables do not use up a block number. If table 1 has 5 rows, table 2 none and table 3
    // has 4, then block 1 starts at 0 and block 2, starting at 5, is table 3.
    if (rows <= 0) continue;
    const uint32_t k = ++blocks->numBlocks;
    blocks->start[k] = at, blocks->count[k] = static_cast<uint32_t>(rows);
    for (int32_t row = 0; row < rows; ++row, ++at) {
      sCrossSectionPoint& p = type->pasPoints[at];
      p.x = r.Float(PointTable(i), "fX", row);
      p.y = r.Float(PointTable(i), "fY", row) + type->fTrackHeightAdjust;
      p.u = r.Float(PointTable(i), "fU", row);
      p.nx = r.Float(PointTable(i), "fNx", row);
      p.ny = r.Float(PointTable(i), "fNy", row);
    }
  }
}

// Same packing and numbering as for the points. The point numbers in an edge count from 0 within
// the record's point block, not within the whole array.
void BuildCrossSectionEdges(tag_sCoasterType* type, const Reader& r, Blocks* blocks) {
  uint32_t total = 0;
  for (int i = 0; i < 20; ++i) total += static_cast<uint32_t>(r.Rows(EdgeTable(i)));
  type->pasEdges = CoasterNew<sCrossSectionEdge>(total ? total : 1);
  *blocks = Blocks{};
  uint32_t at = 0;
  for (int i = 0; i < 20; ++i) {
    const int32_t rows = r.Rows(EdgeTable(i));
    if (rows <= 0) continue;
    const uint32_t k = ++blocks->numBlocks;
    blocks->start[k] = at, blocks->count[k] = static_cast<uint32_t>(rows);
    for (int32_t row = 0; row < rows; ++row, ++at) {
      sCrossSectionEdge& e = type->pasEdges[at];
      e.usTexture = static_cast<uint16_t>(r.Int(EdgeTable(i), "usTexture", row));
      e.usPoint1 = static_cast<uint16_t>(r.Int(EdgeTable(i), "usCSPoint1", row));
      e.usPoint2 = static_cast<uint16_t>(r.Int(EdgeTable(i), "usCSPoint2", row));
    }
  }
}

// Which points of a record its edges use; the count of used points.
uint32_t UsedPoints(const sCoasterRecord& c, bool used[20]) {
  for (int i = 0; i < 20; ++i) used[i] = false;
  for (uint32_t e = 0; e < c.uiNumEdges; ++e) {
    if (c.pasEdges[e].usPoint1 < 20) used[c.pasEdges[e].usPoint1] = true;
    if (c.pasEdges[e].usPoint2 < 20) used[c.pasEdges[e].usPoint2] = true;
  }
  uint32_t n = 0;
  // Counts used points within the record's own range, so the result can be compared directly with
  // uiNumPoints.
  for (uint32_t i = 0; i < c.uiNumPoints && i < 20; ++i) n += used[i];
  return n;
}

// Drops the points no edge uses and renumbers the edges to match. With 5 points of which edges use
// 0, 2 and 4, the new numbers are 0, 1 and 2, so an edge from 2 to 4 becomes 1 to 2.
void RepackCrossSection(sCoasterRecord& c, sCrossSectionPoint* to) {
  bool used[20];
  UsedPoints(c, used);
  int32_t renumber[20];
  uint32_t n = 0;
  // The kept points are gathered in a local array first, because the target may be the very array
  // they are read from.
  sCrossSectionPoint kept[20];
  for (uint32_t i = 0; i < c.uiNumPoints && i < 20; ++i) {
    renumber[i] = used[i] ? static_cast<int32_t>(n) : -1;
    if (used[i]) kept[n++] = c.pasPoints[i];
  }
  for (uint32_t e = 0; e < c.uiNumEdges; ++e) {
    sCrossSectionEdge& edge = c.pasEdges[e];
    // Edge arrays can be shared between records. The flag keeps an edge from being renumbered a
    // second time, which would map its new numbers as if they were old ones.
    if (edge.uiEdgeFlags & EDGE_RENUMBERED) continue;
    edge.usPoint1 = static_cast<uint16_t>(renumber[edge.usPoint1]);
    edge.usPoint2 = static_cast<uint16_t>(renumber[edge.usPoint2]);
    edge.uiEdgeFlags |= EDGE_RENUMBERED;
  }
  std::memcpy(to, kept, n * sizeof(sCrossSectionPoint));
  c.pasPoints = to;
  c.uiNumPoints = n;
}

// Works in two passes. The first decides which records to repack and counts the copies while the
// pointers and edge numbers are still as read; the second changes them. Merging the passes would
// let an early repack distort the tests for later records.
void OptimiseCrossSections(tag_sCoasterType* type) {
  const uint32_t total = type->uiNumCrossSections + 1;
  sCoasterRecord* recs = type->pasCrossSections;
  // A record with blend points is not picked, since its two point blocks are paired by index and
  // must keep equal lengths.
  auto wants = [&](uint32_t i) {
    bool used[20];
    return !recs[i].pasBlendPoints && UsedPoints(recs[i], used) < recs[i].uiNumPoints;
  };
  // True when another record uses the same points, either as its own or as its blend target.
  // Compacting them in place would then pull points away from that record's edges.
  auto shared = [&](uint32_t i) {
    for (uint32_t j = 0; j < total; ++j)
      if (j != i && (recs[j].pasPoints == recs[i].pasPoints || recs[j].pasBlendPoints == recs[i].pasPoints))
        return true;
    return false;
  };
  // Records that share an edge array take the result of the first one repacked.
  auto earlier = [&](uint32_t i) -> int32_t {
    // Looks at lower indices, so the first record with a given edge array is the one that does the
    // work. The edge pointers do not change, which lets both passes get the same answer.
    for (uint32_t j = 0; j < i; ++j)
      if (recs[j].pasEdges == recs[i].pasEdges && recs[j].uiNumEdges == recs[i].uiNumEdges) return static_cast<int32_t>(j);
    return -1;
  };
  uint32_t copies = 0;
  bool copy[21] = {};
  bool repack[21] = {};
  for (uint32_t i = 0; i < total; ++i) {
    if (!wants(i) || earlier(i) >= 0) continue;
    repack[i] = true;
    copy[i] = shared(i);
    if (copy[i]) {
      bool used[20];
      // Adds up the points that will be kept, so that one allocation holds the compacted copies.
      copies += UsedPoints(recs[i], used);
    }
  }
  if (copies) type->pasOptimisedPoints = CoasterNew<sCrossSectionPoint>(copies);
  uint32_t at = 0;
  for (uint32_t i = 0; i < total; ++i) {
    const int32_t first = earlier(i);
    // The shared edges now carry the new numbers, so this record has to move to the compacted
    // points as well.
    if (first >= 0 && repack[first]) {
      recs[i].pasPoints = recs[first].pasPoints;
      recs[i].uiNumPoints = recs[first].uiNumPoints;
      continue;
    }
    if (!repack[i]) continue;
    sCrossSectionPoint* to = copy[i] ? type->pasOptimisedPoints + at : recs[i].pasPoints;
    RepackCrossSection(recs[i], to);
    // RepackCrossSection has just set uiNumPoints to the kept count, so the next copy starts right
    // behind this one.
    if (copy[i]) at += recs[i].uiNumPoints;
  }
}

// Select rows hold pointers into pasCrossSections. OptimiseCrossSections edits those records where
// they stand, so the pointers survive it.
int CreateCrossSectionSelectsFromSamFile(tag_sCoasterType* type, const Reader& r) {
  const int32_t rows = r.Rows("asCrossSectionSelects");
  if (rows <= 0) return 0;
  const uint32_t n = type->uiNumCrossSections;
  type->pasSelects = CoasterNew<tag_sCrossSectionSelect>(static_cast<uint32_t>(rows));
  type->uiNumSelects = static_cast<uint32_t>(rows);
  static const char* const kRange[4][2] = {{"fSpeedRangeMin", "fSpeedRangeMax"},
                                           {"fDirectionRangeMin", "fDirectionRangeMax"},
                                           {"fPitchRangeMin", "fPitchRangeMax"},
                                           {"fBankRangeMin", "fBankRangeMax"}};
  for (int32_t row = 0; row < rows; ++row) {
    tag_sCrossSectionSelect& s = type->pasSelects[row];
    for (int k = 0; k < 4; ++k) {
      // Starts with the widest range a float can hold, so a row that leaves a bound pair at zero
      // does not restrict that quantity.
      s.afRanges[k][0] = -3.4028235e38f, s.afRanges[k][1] = 3.4028235e38f;
      const float lo = r.Float("asCrossSectionSelects", kRange[k][0], row);
      const float hi = r.Float("asCrossSectionSelects", kRange[k][1], row);
      // One non-zero bound is enough to count as given: a pitch range of 0 to 90 is stored as 0 to
      // about 1.571.
      if (lo != 0 || hi != 0) s.afRanges[k][0] = lo * kDegrees, s.afRanges[k][1] = hi * kDegrees;
    }
    const int32_t index = r.Int("asCrossSectionSelects", "usCrossSectionIndex", row);
    const int32_t from = r.Int("asCrossSectionSelects", "usBlendFromCrossSectionIndex", row);
    const int32_t to = r.Int("asCrossSectionSelects", "usBlendToCrossSectionIndex", row);
    // Section numbers count from 1 and this one is required, so 0 is refused along with numbers
    // beyond the table.
    if (index < 1 || static_cast<uint32_t>(index) > n) return 0;
    // For the blend sections 0 means none. The cast turns a negative number into a huge one, so
    // this single test refuses it too.
    if (static_cast<uint32_t>(from) > n || static_cast<uint32_t>(to) > n) return 0;
    s.psCrossSection = &type->pasCrossSections[index - 1];
    s.psBlendFrom = from ? &type->pasCrossSections[from - 1] : nullptr;
    s.psBlendTo = to ? &type->pasCrossSections[to - 1] : nullptr;
  }
  const int32_t winch = r.Int("sCoasterType", "uiWinchCrossSection");
  // Zero means the type has no winch section; otherwise the number counts from 1 like the others.
  if (winch) {
    if (static_cast<uint32_t>(winch) > n) return 0;
    type->uiFlags |= CTYPE_WINCH;
    type->psWinchCrossSection = &type->pasCrossSections[winch - 1];
  }
  return 1;
}

int CreateCrossSectionsFromSamFile(tag_sCoasterType* type, const Reader& r) {
  const int32_t rows = r.Rows("asCrossSections");
  if (rows <= 0) return 0;
  const uint32_t n = static_cast<uint32_t>(rows);
  // The extra record at index n holds the invalid section. uiNumCrossSections does not count it,
  // so loops that need it run to n inclusive.
  type->pasCrossSections = CoasterNew<sCoasterRecord>(n + 1);
  type->uiNumCrossSections = n;
  Blocks points{}, edges{};
  BuildCrossSectionPoints(type, r, &points);
  for (uint32_t i = 0; i < n; ++i) {
    sCoasterRecord& c = type->pasCrossSections[i];
    const int32_t block = r.Int("asCrossSections", "usCSPointBlockIndex", static_cast<int>(i));
    if (block <= 0 || static_cast<uint32_t>(block) > points.numBlocks) return 0;
    c.pasPoints = type->pasPoints + points.start[block];
    c.uiNumPoints = points.count[block];
    const int32_t blend = r.Int("asCrossSections", "usBlendToCSPointBlockIndex", static_cast<int>(i));
    if (blend) {
      // Both ends of a blend need the same number of points, because the record keeps one point
      // count for the two.
      if (static_cast<uint32_t>(blend) > points.numBlocks || points.count[blend] != c.uiNumPoints) return 0;
      c.pasBlendPoints = type->pasPoints + points.start[blend];
      c.fBlendLength = r.Float("asCrossSections", "fBlendLength", static_cast<int>(i));
      type->uiFlags2 |= 1;
    }
  }
  BuildCrossSectionEdges(type, r, &edges);
  for (uint32_t i = 0; i < n; ++i) {
    sCoasterRecord& c = type->pasCrossSections[i];
    const int32_t block = r.Int("asCrossSections", "usCSEdgeBlockIndex", static_cast<int>(i));
    if (block <= 0 || static_cast<uint32_t>(block) > edges.numBlocks) return 0;
    c.pasEdges = type->pasEdges + edges.start[block];
    c.uiNumEdges = edges.count[block];
    // An edge naming a point beyond its block would read past the point store.
    for (uint32_t e = 0; e < c.uiNumEdges; ++e)
      if (c.pasEdges[e].usPoint1 >= c.uiNumPoints || c.pasEdges[e].usPoint2 >= c.uiNumPoints) return 0;
  }
  const int32_t invalid = r.Int("sCoasterType", "uiInvalidCrossSection");
  // Zero is allowed and falls back to the first section. A negative number fails this test through
  // the cast.
  if (static_cast<uint32_t>(invalid) > n) return 0;
  sCoasterRecord& bad = type->pasCrossSections[n];
  bad = type->pasCrossSections[invalid ? invalid - 1 : 0];
  // The invalid section gets its own copy of the edges, so a change to them leaves the source
  // section alone. This copy lies outside pasEdges and is freed separately in DestroyCoasterTypes.
  bad.pasEdges = CoasterNew<sCrossSectionEdge>(bad.uiNumEdges ? bad.uiNumEdges : 1);
  std::memcpy(bad.pasEdges, type->pasCrossSections[invalid ? invalid - 1 : 0].pasEdges,
              bad.uiNumEdges * sizeof(sCrossSectionEdge));
  type->psInvalidCrossSection = &bad;
  if (!CreateCrossSectionSelectsFromSamFile(type, r)) return 0;
  // Must follow the edge checks, which compare against the point counts as read, and the making of
  // the invalid record, so that this record is considered as well.
  OptimiseCrossSections(type);
  return 1;
}

// ---- Pylon controls ----

int SetupPylonControlsFromSamFile(tag_sCoasterType* type, const Reader& r) {
  const int32_t rows = r.Rows("asPylonControls");
  // Pylon controls are optional: without rows the defaults stand, no mesh is named and
  // LoadCoasterPylons skips both.
  if (rows <= 0) return 1;
  const char* t = "asPylonControls";
  // Row 0 is the normal control and row 1 the special one; further rows are ignored.
  for (int row = 0; row < rows && row < 2; ++row) {
    sPylonControl* c = row == 0 ? &type->sNormalControl : &type->sSpecialControl;
    const char* mesh = r.Text(t, "pcMeshFilename", row);
    const int32_t id = r.Int(t, "uiPylonTypeUniqueID", row);
    const float radius = r.Float(t, "fCollisionPossibleRadius", row);
    // Mesh, id and collision radius have no usable default here, so a row that lacks one of them
    // fails the whole type.
    if (!mesh || id == 0 || radius == 0) return 0;
    c->pcMeshFilename = CopyText(mesh);
    c->uiPylonTypeUniqueID = static_cast<uint32_t>(id);
    if (r.Int(t, "bDontDisableBaseOnStack", row)) c->uiFlags |= PCTRL_KEEP_BASE;
    c->fCollisionPossibleRadius = radius;
    r.TakeFloat(&c->fPylonStraightDotThreshold, t, "fPylonStraightDotThreshold", row);
    r.TakeUint(&c->uiPylonWidthCells, t, "uiPylonWidthCells", row);
    r.TakeUint(&c->uiPylonLengthCells, t, "uiPylonLengthCells", row);
    r.TakeUint(&c->uiMaxStackedPylons, t, "uiMaxStackedPylons", row);
    if (c->uiMaxStackedPylons > kMaxStackedBraces) c->uiMaxStackedPylons = kMaxStackedBraces;  // five slots
    r.TakeFloat(&c->fMinHeight, t, "fMinHeight", row);
    r.TakeFloat(&c->fMaxHeight, t, "fMaxHeight", row);
    r.TakeFloat(&c->fMaxHeightDiffPerGSquareDist, t, "fMaxHeightDiffPerGSquareDist", row);
    static const char* const kAngles[10] = {
        "fEntranceMinXZAngleAtMinDist", "fEntranceMaxXZAngleAtMinDist", "fEntranceMinXZAngleAtMaxDist",
        "fEntranceMaxXZAngleAtMaxDist", "fMinXZAngleAtMinDist",         "fMaxXZAngleAtMinDist",
        "fMinXZAngleAtMaxDist",         "fMaxXZAngleAtMaxDist",         "fMaxRotnAngleDeviance",
        "fMaxLoopRotnAngleDeviance"};
    for (int k = 0; k < 10; ++k) {
      const float v = r.Float(t, kAngles[k], row);
      if (v != 0) c->afAngles[k] = v * kDegrees;
    }
    const int32_t minDist = r.Int(t, "uiMinPlaceDist", row), maxDist = r.Int(t, "uiMaxPlaceDist", row);
    // The plain and squared distances are replaced together, so that they cannot drift apart.
    if (minDist) c->uiMinPlaceDistSq = static_cast<uint32_t>(minDist * minDist), c->fMinPlaceDist = float(minDist);
    if (maxDist) c->uiMaxPlaceDistSq = static_cast<uint32_t>(maxDist * maxDist), c->fMaxPlaceDist = float(maxDist);
    const float loop = r.Float(t, "fMaxLoopHeightDifference", row);
    if (loop != 0) c->fMaxLoopHeightDifference = loop * 10 * kDegrees;
    c->fCostPerUnit = r.Float(t, "fCostPerUnit", row);
    c->fCostPer2DLength = r.Float(t, "fCostPer2DLength", row);
    c->fCostPerHeight = r.Float(t, "fCostPerHeight", row);
    static const char* const kAnims[PANIM_COUNT] = {"Loft", "Rotate", "Incline", "Bank", "LoopRotate"};
    static const char* const kParts[4] = {"StartCap", "EndCap", "Multiplier", "Add"};
    // Builds each key from an animation and a part, so the first animation with the second part
    // reads "fLoftAnimEndCap".
    for (int a = 0; a < PANIM_COUNT; ++a)
      for (int p = 0; p < 4; ++p) {
        char key[48];
        std::snprintf(key, sizeof key, "f%sAnim%s", kAnims[a], kParts[p]);
        // Treats the four values of a rule as an array starting at fStartCap, so kParts must keep
        // the order in which the rule declares them.
        r.TakeFloat(&(&c->asAnim[a].fStartCap)[p], t, key, row);
      }
  }
  return 1;
}

// ---- Cars and trains ----

int SetupCarAndTrainTypesFromSamFile(tag_sCoasterType* type, const Reader& r) {
  const int32_t rows = r.Rows("asCarTypes");
  if (rows <= 0) return 0;
  const char* t = "asCarTypes";
  type->pasCarTypes = CoasterNew<sCarType>(static_cast<uint32_t>(rows));
  type->uiNumCarTypes = static_cast<uint32_t>(rows);
  for (int row = 0; row < rows; ++row) {
    sCarType& c = type->pasCarTypes[row];
    const int32_t id = r.Int(t, "uiCarTypeUniqueID", row);
    const char* mesh = r.Text(t, "pcMeshFilename", row);
    if (id == 0 || !mesh) return 0;
    // Flag 1 marks a car that bends with the track; SetupCarType tests it to prepare the model.
    c.uiFlags = r.Int(t, "bBendCar", row) ? 1 : 0;
    c.uiCarTypeUniqueID = static_cast<uint32_t>(id);
    c.pcMeshFilename = CopyText(mesh);
    c.fFrontDistanceAdd = r.Float(t, "fFrontDistanceAdd", row);
    c.fRearDistanceAdd = r.Float(t, "fRearDistanceAdd", row);
    c.fYOffset = r.Float(t, "fYOffset", row);
    c.fAnimSpeedMultiplier = r.Float(t, "fAnimSpeedMultiplier", row);
    // A missing multiplier becomes 0.1, so the stored value is not zero.
    if (c.fAnimSpeedMultiplier == 0) c.fAnimSpeedMultiplier = 0.1f;
  }
  // These indices count from 0, unlike the section numbers, so a missing entry selects the first
  // car type.
  const int32_t front = r.Int("sTrainType", "uiFrontCarTypeIndex");
  const int32_t centre = r.Int("sTrainType", "uiCentreCarTypeIndex");
  const int32_t rear = r.Int("sTrainType", "uiRearCarTypeIndex");
  if (front >= rows || centre >= rows || rear >= rows) return 0;
  type->psFrontCarType = &type->pasCarTypes[front];
  type->psCentreCarType = &type->pasCarTypes[centre];
  type->psRearCarType = &type->pasCarTypes[rear];
  // Bit 1 is set when the front differs from the centre, bit 2 when the rear does. Indices 0, 1, 1
  // give 1; indices 0, 1, 2 give 3.
  type->uiCarKinds = (front != centre ? 1u : 0u) | (centre != rear ? 2u : 0u);
  const int32_t cars = r.Int("sTrainType", "uiMaxCars");
  // A saved train keeps its car count in one byte, and every train's cars are made with the coaster:
  // a longer train is refused rather than overrunning what is made for it or the save.
  if (cars < 0 || cars > static_cast<int32_t>(kMaxCarsPerTrain)) return 0;
  // An absent or zero count gives a train of three cars.
  type->uiCarsPerTrain = cars ? static_cast<uint32_t>(cars) : 3;
  // These file values hold until SetupTrainType replaces them with spacings worked out from the
  // loaded models.
  type->fFrontCarSpacing = r.Float("sTrainType", "fFrontCarSpacing");
  type->fStdCarSpacing = r.Float("sTrainType", "fStdCarSpacing");
  type->fEndCarSpacing = r.Float("sTrainType", "fEndCarSpacing");
  return 1;
}

// Loads the model and takes from it the distances and seats that SetupTrainType needs. If the load
// fails it returns early and those fields keep what they had.
void SetupCarType(sCarType* car, const char* itemFolder) {
  car->uiModelRideType = LoadRideType(itemFolder, car->pcMeshFilename, nullptr, nullptr, kCarLoadFlags,
                                      static_cast<int32_t>(car->uiCarTypeUniqueID), 1, nullptr, nullptr, 0, 0);
  if (!car->uiModelRideType) return;
  tag_sRideAnimSet* set = GetRideType(car->uiModelRideType);
  tag_sV3E2Header* model = set && set->mesh ? set->mesh->model : nullptr;
  if (!model) return;
  const tag_sMiniNode* root = model->p_Root ? V3E2At<tag_sMiniNode>(model->p_Root) : nullptr;
  const float rootZ = root ? root->s_Matrix.m[14] : 0.0f;
  // Distances run from the root node to the ends of the bounding box along z. With a box from -8
  // to 12, a root at 2 and both adds at 0.5, front and rear each come to 10.5.
  car->fFrontDistance = model->s_Box.maximum.z - rootZ + car->fFrontDistanceAdd;
  car->fRearDistance = rootZ - model->s_Box.minimum.z + car->fRearDistanceAdd;
  // Data nodes of type 128 mark the seats, so the model and not the table decides how many riders
  // fit.
  const uint32_t seats = CountDataNodesByType(model, 128);
  car->uiNumSeats = seats;
  car->puiSeatNodes = seats ? CoasterNew<uint32_t>(seats) : nullptr;
  for (uint32_t i = 0; i < seats; ++i) car->puiSeatNodes[i] = FindNthDataNodeIndex(model, 128, i + 1);  // counted from 1
  if (car->uiFlags & 1) BendCarModel(car, model);
}

}  // namespace

// ---- The balance table's lookups ----

const BalanceSlot* CCoasterBalance::Value(const char* group, const char* field, int row) const {
  // Finds the closing row that bears the group's name, then searches the fields between it and the
  // latest opening row. Null means an unknown group or field, a row out of range, or no values at
  // all.
  const BalanceValueRef* refs = Refs();
  if (!refs) return nullptr;
  int start = 0;
  for (int i = 0; i < kCoasterBalanceRows; ++i) {
    const BalanceDescription& d = gCoasterBalanceDescription[i];
    // Remembers the nearest opening row, so at the matching closing row the fields are those from
    // start + 1 up to i - 1.
    if (d.kind == BALANCE_GROUP_START || d.kind == BALANCE_TABLE_START) start = i;
    if ((d.kind != BALANCE_GROUP_END && d.kind != BALANCE_TABLE_END) || std::strcmp(d.name, group) != 0) continue;
    // A table is bounded by its declared capacity here, not by the rows a file filled in. Callers
    // limit themselves with Rows.
    const int rows = d.kind == BALANCE_TABLE_END ? d.count : 1;
    if (row < 0 || row >= rows) return nullptr;
    for (int f = start + 1; f < i; ++f)
      if (std::strcmp(gCoasterBalanceDescription[f].name, field) == 0 && refs[f].value)
        return refs[f].value + row * refs[f].stride;
    return nullptr;
  }
  return nullptr;
}

// A missing value reads as 0, the same as a stored zero. The field's declared kind is not checked,
// so the caller must pick the accessor that fits.
int32_t CCoasterBalance::Int(const char* group, const char* field, int row) const {
  const BalanceSlot* v = Value(group, field, row);
  return v ? v->i : 0;
}

float CCoasterBalance::Float(const char* group, const char* field, int row) const {
  const BalanceSlot* v = Value(group, field, row);
  return v ? v->f : 0.0f;
}

const char* CCoasterBalance::Text(const char* group, const char* field, int row) const {
  const BalanceSlot* v = Value(group, field, row);
  return v ? v->text : nullptr;
}

int32_t CCoasterBalance::Rows(const char* table) const {
  const BalanceValueRef* refs = Refs();
  for (int i = 0; refs && i < kCoasterBalanceRows; ++i) {
    const BalanceDescription& d = gCoasterBalanceDescription[i];
    if (d.kind == BALANCE_TABLE_END && std::strcmp(d.name, table) == 0) {
      // The row count hangs on the entry just before the table's closing row, so that entry must
      // stay last in the table's description.
      const int32_t n = refs[i - 1].rowCount ? refs[i - 1].rowCount->i : 0;
      // Clamped to the declared capacity, which keeps later reads inside the table: with a
      // capacity of 20, a count of 25 gives 20 and -1 gives 0.
      return n < 0 ? 0 : n > d.count ? d.count : n;
    }
  }
  return 0;
}

// ---- Types ----

void SetCoasterTypeDefaults(tag_sCoasterType* t) {
  // These values remain wherever the file gives none or zero, so this has to run before
  // CreateCoasterFromSamFile.
  t->fCurviness = 1.25f, t->fStraightDivisor = 1.25f, t->fAutoBankDivisor = 4.0f;
  t->fAccelerationPerHeight = 1.5f, t->fUphillAccelModifier = 1.0f, t->fDownhillAccelModifier = 1.0f;
  t->fInitialPylonLoftHeight = 10.0f;
  t->uiMaxTrains = 1, t->uiTrainReleaseRate = 15000;
  t->fWinchSpeed = 5.0f, t->fMinSpeed = 5.0f, t->fMaxSpeedAtMinSetting = 80.0f, t->fMaxSpeedAtMaxSetting = 130.0f;
  t->fFrictionMultiplier = 0.8f, t->fGravityY = -0.3f, t->fForceMultiplier = 0.2f, t->fSpare = 1.0f;
  // In the order of the CoasterExcite enum, which kExcite follows too: index 8,
  // EXC_BANK_EXCITEMENT, starts at 5.
  static constexpr float kExcitement[15] = {0, 1, 0, 0.5f, 3, 0.1f, 1, 1, 5, 1, 2, 0.5f, 1, 10, 20};
  for (int i = 0; i < 15; ++i) t->afExcitement[i] = kExcitement[i];
  t->uiSectionVerts = t->uiSectionVerts2 = 100, t->uiSectionFaces = 150;
  t->uiCarsPerTrain = 3;
  SetPylonDefaults(&t->sNormalControl, 0);
  SetPylonDefaults(&t->sSpecialControl, 1);
  // Points at shared constant data, so it must not be written through or freed. A file with its
  // own outline swaps in a new array and sets iOwnCollisionPoints.
  t->pasCollisionPoints = const_cast<float*>(kDefaultOutline);
  t->uiNumCollisionPoints = 5;
}

int CreateCoasterFromSamFile(tag_sCoasterType* type, const char* textureFolder, CCoasterBalance* balance) {
  const Reader r{balance};
  const char* g = "sCoasterType";
  // Read ahead of the other settings because BuildCrossSectionPoints adds it to the points as it
  // stores them.
  r.TakeFloat(&type->fTrackHeightAdjust, g, "fTrackHeightAdjust");
  // The four setup steps stop at the first failure, each with its own message. What was built by
  // then stays attached to the type for DestroyCoasterTypes to free.
  if (!CreateCoasterTrackMasterDMeshSet(type, textureFolder, r)) return Fail(kFailTrack);
  if (!CreateCrossSectionsFromSamFile(type, r)) return Fail(kFailSections);
  if (!SetupPylonControlsFromSamFile(type, r)) return Fail(kFailPylons);
  if (!SetupCarAndTrainTypesFromSamFile(type, r)) return Fail(kFailCars);
  const int32_t outline = r.Rows("asTrackCollisionPoints");
  if (outline > 0) {
    type->pasCollisionPoints = CoasterNew<float>(static_cast<uint32_t>(outline) * 2);
    // Tells DestroyCoasterTypes that this array, unlike the default outline, belongs to the type.
    type->iOwnCollisionPoints = 1;
    type->uiNumCollisionPoints = static_cast<uint32_t>(outline);
    for (int i = 0; i < outline; ++i) {
      type->pasCollisionPoints[2 * i] = r.Float("asTrackCollisionPoints", "fCollisionX", i);
      type->pasCollisionPoints[2 * i + 1] = r.Float("asTrackCollisionPoints", "fCollisionY", i);
    }
  }
  r.TakeFloat(&type->fCurviness, g, "fCurviness");
  r.TakeFloat(&type->fStraightDivisor, g, "fStraightDivisor");
  // fAutoBankDivisor is read by the file's grammar; the type keeps its own.
  r.TakeFloat(&type->fAccelerationPerHeight, g, "fAccelerationPerHeight");
  r.TakeFloat(&type->fUphillAccelModifier, g, "fUphillAccelModifier");
  r.TakeFloat(&type->fDownhillAccelModifier, g, "fDownhillAccelModifier");
  r.TakeFloat(&type->fInitialPylonLoftHeight, g, "fInitialPylonLoftHeight");
  static const char* const kPhysics[12] = {"fWinchSpeed",  "fMinSpeed",     "fMaxSpeedAtMinSetting", "fMaxSpeedAtMaxSetting",
                                           "fFrictionMultiplier", "fBendElevationLow", "fBendElevationHigh", "fGravityX",
                                           "fGravityY",    "fGravityZ",     "fForceMultiplier",      nullptr};
  // Paired with kPhysics by index, so a new setting has to go into both lists at the same place.
  // The null that ends kPhysics lies beyond the loop.
  float* physics[11] = {&type->fWinchSpeed,        &type->fMinSpeed,          &type->fMaxSpeedAtMinSetting,
                        &type->fMaxSpeedAtMaxSetting, &type->fFrictionMultiplier, &type->fBendElevationLow,
                        &type->fBendElevationHigh, &type->fGravityX,          &type->fGravityY,
                        &type->fGravityZ,          &type->fForceMultiplier};
  for (int i = 0; i < 11; ++i) r.TakeFloat(physics[i], g, kPhysics[i]);
  static const char* const kExcite[15] = {
      "fInitialSickness",           "fInitialExcitement",           "fInitialUncomfortableness",
      "fGForceSicknessModifier",    "fUpsideDownSicknessModifier",  "fSpeedExcitementModifier",
      "fGForceExcitementModifier",  "fUpsideDownExcitementModifier", "fBankExcitementModifier",
      "fXGForceUncomfortableModifier", "fInvertedUncomfortableModifier", "fNormalScreamStartExciteDelta",
      "fTerrorScreamStartExciteDelta", "fNormalScreamSustainExcitement", "fTerrorScreamSustainExcitement"};
  for (int i = 0; i < 15; ++i) r.TakeFloat(&type->afExcitement[i], g, kExcite[i]);
  r.TakeUint(&type->uiMaxTrains, g, "uiMaxTrains");
  r.TakeUint(&type->uiTrainReleaseRate, g, "uiTrainReleaseRate");
  type->fEntranceSizeInterval = r.Float(g, "fEntranceSizeInterval");
  if (r.Int(g, "bSpecialIsTrough")) {
    type->uiFlags |= CTYPE_TROUGH;
    // A trough control carries PCTRL_TROUGH in place of PCTRL_SPECIAL, not both.
    type->sSpecialControl.uiFlags = (type->sSpecialControl.uiFlags & ~PCTRL_SPECIAL) | PCTRL_TROUGH;
  }
  type->uiFlags |= CTYPE_STATION_THREE | CTYPE_ALWAYS;
  if (!r.Int(g, "bNoAutoBanking")) type->uiFlags |= CTYPE_AUTO_BANK;
  // Must come after the automatic banking test, because a suspended coaster drops that flag even
  // when the file permits banking.
  if (r.Int(g, "bIsSuspendedCoaster")) type->uiFlags = (type->uiFlags & ~CTYPE_AUTO_BANK) | CTYPE_SUSPENDED;
  const int32_t verts = r.Int(g, "iTrackSectionMeshVerts"), faces = r.Int(g, "iTrackSectionMeshFaces");
  if (verts) type->uiSectionVerts = type->uiSectionVerts2 = static_cast<uint32_t>(verts);
  if (faces) type->uiSectionFaces = static_cast<uint32_t>(faces);
  // A track section mesh must hold at least two rings of the largest cross-section.
  for (uint32_t i = 0; i <= type->uiNumCrossSections; ++i) {
    const sCoasterRecord& c = type->pasCrossSections[i];
    // With the default 100 vertices and 150 faces, a section may have up to 50 points and 75
    // edges.
    if (type->uiSectionVerts < 2 * c.uiNumPoints || type->uiSectionFaces < 2 * c.uiNumEdges)
      return Fail(kFailSections);
  }
  // Reached when every step above has succeeded, so a type that failed part way keeps iUsable at
  // 0.
  type->iUsable = 1;
  return 1;
}

tag_sCoasterType* LoadCoasterTypeDataFile(uint32_t rideType, const char* itemFolder, const char* textureFolder,
                                          CCoasterBalance* balance) {
  (void)itemFolder;
  // Null comes back when the table is full or the type cannot be allocated. A bad coaster file
  // still yields a type, which is marked unusable.
  if (gCoasterTypeCount >= kMaxCoasterTypes) return nullptr;
  auto* type = CoasterNew<tag_sCoasterType>();
  if (!type) return nullptr;
  // Registered before the file is read, so that DestroyCoasterTypes also finds and frees a type
  // whose setup fails.
  gCoasterTypes[gCoasterTypeCount++] = type;
  type->uiRideTypeID = rideType;
  SetCoasterTypeDefaults(type);
  gCoasterSetupError = "";
  CreateCoasterFromSamFile(type, textureFolder, balance);
  if (type->psTextures) type->psTextures->sharedFolder = kCoasterSharedTextureFolder;
  return type;
}

namespace {

// The master track mesh "TrackMaster" over the type's textures, with the capacities of one
// extruded track section; when it cannot be made the textures are given back.
int CreateTrackSectionMesh(tag_sCoasterType* type) {
  sTrackMeshParams& m = *type->psMeshParams;
  m.uiFaces = type->uiSectionFaces;
  m.uiVerts = m.uiVerts2 = type->uiSectionVerts;
  m.uiTextures = type->psTextures->textureCount;
  m.sBoundsMin = {0, 0, 0};
  m.sBoundsMax = {800, 800, 800};
  SetMatrixIdentity(&m.sTransform);
  sDSubMesh& sub = m.sSubMesh;
  sub = sDSubMesh{};
  sub.numFaces = m.uiFaces;
  sub.numVertices = m.uiVerts;
  sub.numUVs = m.uiVerts2;
  sub.numFaceSets = sub.numTextures = m.uiTextures;
  sub.tail.box.minimum = m.sBoundsMin;
  sub.tail.box.maximum = m.sBoundsMax;
  tag_sDMeshSet& set = *type->psMasterMesh;
  set = tag_sDMeshSet{};
  set.numSubMeshes = 1;
  // The mesh set refers to the submesh and transform inside psMeshParams, so that block must
  // outlive the mesh. DestroyCoasterTypes frees them in that order.
  set.subMeshes = &sub;
  set.matrix = &m.sTransform;
  // The textures load first because the mesh is created over them; if they fail, the mesh is not
  // attempted.
  if (!DMLoadTextures(type->psTextures) || !DMCreateMesh(&set, type->psTextures, "TrackMaster", DMBUILD_IDENTITY_LISTS)) {
    DMFreeTextures(type->psTextures);
    return 0;
  }
  // One empty face set over each texture; the extrusion fills them.
  for (uint32_t k = 0; k < m.uiTextures; ++k) {
    sFaceSet& faces = sub.faceSets[k];
    faces = sFaceSet{};
    // The address is worked out in bytes, k times the size of a texture past the first, so face
    // set k uses texture k.
    faces.p_Texture = set.model->p_Textures + static_cast<uint32_t>(k * sizeof(sTexture));
    faces.us_FirstVertex = 1;  // empty: the last vertex lies before the first
  }
  return 1;
}

}  // namespace

tag_sCoasterType* LoadCoasterType(uint32_t rideType, const char* itemFolder, CCoasterBalance* balance) {
  char textures[1024];
  // The separator is added when the folder does not already end in one: "a:b" and "a:b:" both lead
  // to "a:b:GTexture".
  const size_t length = itemFolder ? std::strlen(itemFolder) : 0;
  // The texture folder follows the game's own path separator, like every other game path.
  std::snprintf(textures, sizeof textures, "%s%sGTexture", itemFolder ? itemFolder : "",
                length && itemFolder[length - 1] == ':' ? "" : ":");
  tag_sCoasterType* type = LoadCoasterTypeDataFile(rideType, itemFolder, textures, balance);
  if (!type) {
    ERRORBox("Too many coaster types");
    return nullptr;
  }
  // Marks the ride's animation set as a coaster, whether or not the type turned out usable.
  if (tag_sRideAnimSet* set = GetRideType(rideType)) set->flags |= RSET_COASTER;
  if (type->uiSectionFaces > gCoasterMaxSectionFaces) gCoasterMaxSectionFaces = type->uiSectionFaces;
  if (type->psTextures && type->psTextures->textureCount > gCoasterMaxTextures)
    gCoasterMaxTextures = type->psTextures->textureCount;
  // From here each stage runs while iUsable holds and may clear it, so a failed mesh skips cars
  // and pylons, and too many seats skips the pylons.
  if (type->iUsable && type->psMeshParams && type->psMasterMesh && !CreateTrackSectionMesh(type)) type->iUsable = 0;
  if (type->iUsable) {
    SetupTrainType(type, itemFolder);
    // A saved car keeps its riders' counts in one byte each: a car with more seats is refused.
    for (const sCarType* car : {type->psFrontCarType, type->psCentreCarType, type->psRearCarType})
      if (car && car->uiNumSeats > kMaxSeatsPerCar) {
        Fail(kFailCars);
        type->iUsable = 0;
      }
  }
  if (type->iUsable) LoadCoasterPylons(type, itemFolder);
  // Needs the seats per train from SetupTrainType, so it comes last.
  type->uiTotalSeats = type->uiSeatsPerTrain * type->uiMaxTrains;
  return type;
}

void SetupTrainType(tag_sCoasterType* type, const char* itemFolder) {
  sCarType* front = type->psFrontCarType;
  sCarType* centre = type->psCentreCarType;
  sCarType* rear = type->psRearCarType;
  if (!front || !centre || !rear) return;
  SetupCarType(centre, itemFolder);
  // A front or rear that is the centre type has just been set up, so it is not loaded again.
  if (front != centre) SetupCarType(front, itemFolder);
  if (rear != centre) SetupCarType(rear, itemFolder);
  // Each gap is the rear reach of the leading car plus the front reach of the one behind, so the
  // models must be loaded first. Reaches of 10 and 12 put the two roots 22 apart.
  type->fFrontCarSpacing = front->fRearDistance + centre->fFrontDistance;
  type->fStdCarSpacing = centre->fRearDistance + centre->fFrontDistance;
  type->fEndCarSpacing = centre->fRearDistance + rear->fFrontDistance;
  const uint32_t cars = type->uiCarsPerTrain;
  // One car counts as the front and two as front and rear. From three up, the cars between are
  // centre cars: 5 cars with 2, 4 and 2 seats give 2 + 4 * 3 + 2 = 16. The one-car case also keeps
  // the unsigned cars - 2 from wrapping.
  type->uiSeatsPerTrain = cars == 1   ? front->uiNumSeats
                          : cars == 2 ? front->uiNumSeats + rear->uiNumSeats
                                      : front->uiNumSeats + centre->uiNumSeats * (cars - 2) + rear->uiNumSeats;
}

void LoadCoasterPylons(tag_sCoasterType* type, const char* itemFolder) {
  for (int special = 0; special < 2; ++special) {
    sPylonControl* c = special ? &type->sSpecialControl : &type->sNormalControl;
    // A control without a mesh name had no row in the file. It is passed over and its type flag
    // stays unset.
    if (!c->pcMeshFilename) continue;
    c->uiModelRideType = LoadRideType(itemFolder, c->pcMeshFilename, nullptr, nullptr, kPylonLoadFlags,
                                      static_cast<int32_t>(c->uiPylonTypeUniqueID), 5, nullptr, nullptr,
                                      static_cast<int32_t>(c->uiPylonWidthCells),
                                      static_cast<int32_t>(c->uiPylonLengthCells));
    // A pylon model that fails to load does not make the type unusable; the missing flags show
    // that there is none.
    if (!c->uiModelRideType) continue;
    c->uiFlags |= PCTRL_MODEL;
    type->uiFlags |= special ? CTYPE_SPECIAL_PYLON : CTYPE_NORMAL_PYLON;
    SetupPylonData(type, c);
  }
}

namespace {

void FreeCarType(sCarType* c) {
  if (!c) return;
  CoasterFree(c->puiSeatNodes);
  // Front and rear may be the same type while the centre differs, which brings it here twice.
  // Clearing the pointer keeps the second call from freeing the seats again.
  c->puiSeatNodes = nullptr;
}

}  // namespace

void DestroyCoasterTypes() {
  gTrackTextureCacheType = nullptr;  // a later type may take the same address
  for (uint32_t i = 0; i < kMaxCoasterTypes; ++i) {
    tag_sCoasterType* t = gCoasterTypes[i];
    if (!t) continue;
    // Must come before pasCarTypes is freed, because the three car pointers lead into that array.
    FreeCarType(t->psCentreCarType);
    if (t->psFrontCarType != t->psCentreCarType) FreeCarType(t->psFrontCarType);
    if (t->psRearCarType != t->psCentreCarType) FreeCarType(t->psRearCarType);
    for (uint32_t c = 0; c < t->uiNumCarTypes; ++c) CoasterFree(t->pasCarTypes[c].pcMeshFilename);
    CoasterFree(t->pasCarTypes);
    if (t->psTextures) {
      // The shared names that follow the file's are not owned.
      auto* names = const_cast<sDTextureName*>(t->psTextures->names);
      for (uint32_t k = 0; k < t->uiNumTextures; ++k) CoasterFree(const_cast<char*>(names[k].name));
      DMFreeTextures(t->psTextures);
    }
    if (t->psMasterMesh) DMFreeMesh(t->psMasterMesh);
    if (t->psTextures) {
      CoasterFree(const_cast<sDTextureName*>(t->psTextures->names));
      CoasterFree(const_cast<char*>(t->psTextures->folder));
      CoasterFree(t->psTextures);
    }
    CoasterFree(t->psMasterMesh);
    CoasterFree(t->psMeshParams);
    // The invalid section's edges are a separate allocation and can be reached through this record
    // alone, so they go before pasCrossSections. The other records point into pasEdges.
    if (t->pasCrossSections) CoasterFree(t->pasCrossSections[t->uiNumCrossSections].pasEdges);
    CoasterFree(t->pasPoints);
    CoasterFree(t->pasEdges);
    CoasterFree(t->pasOptimisedPoints);
    CoasterFree(t->pasCrossSections);
    CoasterFree(t->pasSelects);
    CoasterFree(t->sNormalControl.pcMeshFilename);
    CoasterFree(t->sSpecialControl.pcMeshFilename);
    // The default outline is static data and is skipped here.
    if (t->iOwnCollisionPoints) CoasterFree(t->pasCollisionPoints);
    CoasterFree(t);
    gCoasterTypes[i] = nullptr;
  }
  // With the count back at 0, the next load starts again at the first slot.
  gCoasterTypeCount = 0;
  gCoasterMaxSectionFaces = 0;
  gCoasterMaxTextures = 0;
}

void SetCurrentEditCoaster(tag_sCoasterInstance* coaster) { gCoasterEditInstance = coaster; }

tag_sCoasterType* FindCoasterType(uint32_t rideType) {
  // Zero is treated as no ride type, so it does not match a type. Otherwise the first match is
  // returned, including one that is not usable.
  if (rideType == 0) return nullptr;
  for (uint32_t i = 0; i < gCoasterTypeCount; ++i)
    if (gCoasterTypes[i] && gCoasterTypes[i]->uiRideTypeID == rideType) return gCoasterTypes[i];
  return nullptr;
}

int IsCoasterTypeBuildable(uint32_t rideType) {
  // An unknown ride type and one whose setup failed both give 0.
  const tag_sCoasterType* t = FindCoasterType(rideType);
  return t && t->iUsable ? 1 : 0;
}

void __sinit_KVCoaster_cpp() {
  // The module keeps no copy of the unit x-axis here: nothing read it.
}
