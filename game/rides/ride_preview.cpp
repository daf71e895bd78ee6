/*
 * Shows a ride type as a turning model in the interface, and paints placed rides white for
 * highlighting or pulsing for flashing. A preview is created, ticked and destroyed through one
 * global block. Painting writes colours into the area that holds a node's vertex normals: a
 * highlight points the nodes at shared buffers and later restores the saved offsets, while
 * flashing paints in place or in a table owned by the copy. Both may be active on one ride, so a
 * stop of flashing first lifts the highlight and afterwards puts it back.
 */
#include "game/rides/ride_preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/maths.h"
#include "game/economy/clock.h"
#include "game/file_names.h"
#include "game/interface/UI_Base.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_signs.h"
#include "game/rides/ride_types.h"
#include "game/shell/korvoland.h"
#include "game/view/camera.h"
#include "game/view/mesh_instancing.h"
#include "game/world/ride_height_maps.h"
#include "host/arena.h"

// The one preview block; CreateRidePreview returns its address, so a new preview overwrites the
// previous one's state.
sRidePreviewInfo gRidePreviewBlock = {};
// Set by SetPotentiallyHighlightedRide; nothing changes on screen until HighlightRide acts on it.
tag_sRideAnimSet* gPotentialHighlightedRide = nullptr;
tag_sRideAnimSet* gHighlightedRide = nullptr;
// Holds the highlighted model's replacement areas, one after another: vertex colours followed by
// face normals for each node.
uint32_t* gHighlightFaceColours = nullptr;
// Holds no colours in spite of its name, but each node's original p_Normals offset; 0 marks a node
// the highlight left alone.
uint32_t* gHighlightNodeColours = nullptr;
uint32_t gHighlightColourWords = 0;
// Head of the flashing list, which is chained through the copies' previewSet. On a ride type that
// same field holds the preview model.
tag_sRideAnimSet* gFlashObjects = nullptr;
// Runs from 0 up to 2: brightness rises over the first half and falls over the second.
float gFlashPhase = 0;

namespace {

constexpr float kTwoPi = 6.2831855f;
// A node's lighting block before its first lighting: the engine lights it on the next frame.
constexpr uint32_t kUnlit = static_cast<uint32_t>(-129);
// A flashing model whose normals were the type's own wears a colour table of its own.
constexpr uint32_t MODEL_OWN_COLOUR_TABLE = 0x100000;
// Capacity of gHighlightNodeColours in nodes, as gHighlightColourWords is that of the area buffer
// in words.
uint32_t gHighlightNodeSlots = 0;

tag_sV3E2Header* ModelOf(tag_sRideAnimSet* set) { return set && set->mesh ? set->mesh->model : nullptr; }

// A node that draws its own colours (node flag 0x1000000) is not lit: the engine takes its vertex
// colours, one word per render vertex, from the start of its normals. So the normals are the node's
// colour area: C vertex normals (C the render-vertex count), whose first C words the colours take,
// then E face normals, which picking and the walkable surfaces still read.
uint32_t* ColourArea(const tag_sNode& node) { return node.p_Normals ? V3E2At<uint32_t>(node.p_Normals) : nullptr; }
uint32_t Colours(const tag_sNode& node) { return node.us_NumVertices; }
uint32_t FaceEntries(const tag_sNode& node) {
  // The subtraction is guarded because the values are unsigned; a total below the vertex count
  // would wrap to a huge size.
  const uint32_t all = V3E2NodeNormalCount(&node);
  return all > Colours(node) ? all - Colours(node) : 0;
}

template <typename F>
void ForNodes(tag_sV3E2Header* model, F&& f) {
  tag_sNode* nodes = model ? ModelNodes(model) : nullptr;
  for (uint32_t n = 0; nodes && n < model->us_NumFullNodes; ++n) f(nodes[n], n);
}

// The ride type a placed copy was made from (or its preview model), while it is still loaded: a
// level's teardown frees the types before the last copies, whose flashing then stops.
tag_sRideAnimSet* LiveType(tag_sRideAnimSet* set) {
  // The master pointer is compared with the loaded types but not followed, as it may already be
  // freed.
  tag_sRideAnimSet* master = set ? set->master : nullptr;
  for (uint32_t i = 1; master && i < kMaxRideTypes; ++i)
    if (gRideTypes[i] && (gRideTypes[i] == master || gRideTypes[i]->previewSet == master)) return master;
  return nullptr;
}

// The node of the ride type's model that a placed copy's node was copied from.
tag_sNode* TypeNode(tag_sRideAnimSet* set, uint32_t n) {
  tag_sV3E2Header* type = ModelOf(LiveType(set));
  tag_sNode* nodes = type ? ModelNodes(type) : nullptr;
  return nodes && n < type->us_NumFullNodes ? nodes + n : nullptr;
}

// Fills one word per render vertex and leaves the rest of the area, with the face normals,
// untouched.
void Paint(tag_sRideAnimSet* set, uint32_t colour, bool skipKept) {
  ForNodes(ModelOf(set), [&](tag_sNode& node, uint32_t) {
    if (skipKept && (node.ul_Flags & NODE_KEEP_COLOURS)) return;
    if (uint32_t* area = ColourArea(node))
      for (uint32_t v = 0; v < Colours(node); ++v) area[v] = colour;
  });
}

// Lit again on the next frame: the lighting block forgets its stamp.
void Relight(tag_sNode& node) {
  if (node.pv_UserData) *V3E2At<uint32_t>(node.pv_UserData) = kUnlit;
}

void FreeBuffers() {
  if (gHighlightFaceColours) kvl::ArenaFree(gHighlightFaceColours);
  if (gHighlightNodeColours) kvl::ArenaFree(gHighlightNodeColours);
  gHighlightFaceColours = gHighlightNodeColours = nullptr;
  gHighlightColourWords = gHighlightNodeSlots = 0;
}

// The buffers hold at least a model's areas and nodes.
bool EnsureBuffers(uint32_t words, uint32_t nodes) {
  // Buffers grow but do not shrink, and growing discards their contents. No highlight may be in
  // place then, since its nodes point into the old buffer and its saved offsets would be lost.
  if (words <= gHighlightColourWords && nodes <= gHighlightNodeSlots && gHighlightFaceColours && gHighlightNodeColours)
    return true;
  const uint32_t w = words > gHighlightColourWords ? words : gHighlightColourWords;
  const uint32_t n = nodes > gHighlightNodeSlots ? nodes : gHighlightNodeSlots;
  FreeBuffers();
  gHighlightFaceColours = static_cast<uint32_t*>(kvl::ArenaAllocZeroed(4u * (w ? w : 1)));
  gHighlightNodeColours = static_cast<uint32_t*>(kvl::ArenaAllocZeroed(4u * (n ? n : 1)));
  if (!gHighlightFaceColours || !gHighlightNodeColours) {
    FreeBuffers();
    return false;
  }
  gHighlightColourWords = w;
  gHighlightNodeSlots = n;
  return true;
}

// Expects no ride to be highlighted. The first pass measures and the second hands out space, so
// both must skip the same nodes. If the buffers cannot be had, the ride simply stays
// unhighlighted.
void DoHighlight(tag_sRideAnimSet* set) {
  tag_sV3E2Header* model = ModelOf(set);
  if (!model) return;
  uint32_t words = 0;
  ForNodes(model, [&](tag_sNode& node, uint32_t) {
    // Each entry is three words: 8 vertices and 6 faces take 3 * 14 = 42.
    if (!(node.ul_Flags & NODE_KEEP_COLOURS) && ColourArea(node)) words += 3u * (Colours(node) + FaceEntries(node));
  });
  if (!EnsureBuffers(words, model->us_NumFullNodes)) return;
  uint32_t* at = gHighlightFaceColours;
  ForNodes(model, [&](tag_sNode& node, uint32_t n) {
    gHighlightNodeColours[n] = 0;
    uint32_t* area = ColourArea(node);
    if ((node.ul_Flags & NODE_KEEP_COLOURS) || !area) return;
    const uint32_t c = Colours(node), e = FaceEntries(node);
    node.ul_Flags |= NODE_OWN_COLOURS;
    // Just the face normals are carried over; the vertex part is filled with colour by
    // TickRideHighlights.
    std::memcpy(at + 3u * c, area + 3u * c, 12u * e);
    // The old offset has to be saved before p_Normals is replaced, as this is the one record from
    // which UnhighlightRide restores it.
    gHighlightNodeColours[n] = node.p_Normals;
    node.p_Normals = kvl::ArenaOffset(at);
    at += 3u * (c + e);
  });
  gHighlightedRide = set;
  set->flags |= RSET_HIGHLIGHTED;
  model->ul_Flags |= MODEL_HIGHLIGHTED;
}

void Unlink(tag_sRideAnimSet* set) {
  // Walking the links rather than the sets treats the head of the list like any other entry.
  for (tag_sRideAnimSet** link = &gFlashObjects; *link; link = &(*link)->previewSet)
    if (*link == set) {
      *link = set->previewSet;
      break;
    }
  set->previewSet = nullptr;
}

float Sin(float a) { return TableSin(a); }
float Cos(float a) { return TableSin(a + 1.5707964f); }

const sRideHeightMap* HeightMapOf(uint32_t instance) {
  tag_sRideAnimSet* set = instance && instance < static_cast<uint32_t>(kRideSetSlots) ? gRideAnimSets[instance] : nullptr;
  return set ? set->heightMap : nullptr;
}

// The face-group references of a model from one texture record to another.
void Redirect(tag_sV3E2Header* model, uint32_t from, uint32_t to) {
  ForNodes(model, [&](tag_sNode& node, uint32_t) {
    auto* sets = V3E2At<sFaceSet>(node.p_FaceSets);
    for (uint32_t s = 0; sets && s < node.us_NumFaceSets; ++s)
      if (sets[s].p_Texture == from) sets[s].p_Texture = to;
  });
}

// The texture records of the two signs of a model, as arena offsets; false unless both are there.
bool SignRecords(tag_sV3E2Header* model, uint32_t out[2]) {
  out[0] = out[1] = 0;
  auto* states = model ? V3E2At<sTexture>(model->p_Textures) : nullptr;
  auto* infos = model ? V3E2At<sTextureInfo>(model->p_TextureInfo) : nullptr;
  for (uint32_t t = 0; states && infos && t < model->us_NumTextures; ++t) {
    // Texture records and their descriptions run in parallel, so index t serves both arrays.
    const sTextureInfo& info = infos[t];
    auto named = [&](const char* want) {
      if (info.us_NumNames < 1 || !info.p_Names || (info.ul_Flags & SIGNTEX_GENERATED)) return false;
      const char* name = V3E2At<char>(info.p_Names);
      // Compares without regard to case, so "SIGN1.TGA" matches; the terminator must match as
      // well, so a longer name does not.
      for (size_t i = 0; i < 20; ++i) {
        const char a = (name[i] >= 'A' && name[i] <= 'Z') ? static_cast<char>(name[i] + 32) : name[i];
        if (a != want[i]) return false;
        if (!a) return true;
      }
      return false;
    };
    // Both bits of the mask must be set, or the name must match. The first match for each sign is
    // kept.
    const bool first = ((info.ul_Flags & 0xA) == 0xA) || named("sign1.tga");
    const bool second = ((info.ul_Flags & 0x12) == 0x12) || named("sign2.tga");
    if (first && !out[0]) out[0] = kvl::ArenaOffset(&states[t]);
    else if (second && !out[1]) out[1] = kvl::ArenaOffset(&states[t]);
  }
  return out[0] && out[1];
}

}  // namespace

// ---- Preview ----

void DetermineRidePreviewScale(uint32_t instance, float width, float height, float* scale, float*, float* offsetX,
                               float* offsetY, float* extentX, float* extentZ, float* radiusRatio, float* diagonal,
                               float* radius) {
  // The box holds the low x, y, z and then the high x, y, z; without a height map it stays all
  // zero.
  float box[6] = {};
  if (const sRideHeightMap* map = HeightMapOf(instance)) std::memcpy(box, map->box, sizeof box);
  const float ex = box[3] - box[0], ez = box[5] - box[2];
  // g is half the floor diagonal, the radius the model sweeps when turning. A floor of 30 by 40
  // gives 25, and a height of 120 makes the full diagonal d 130. In a space 0.3 wide and 0.26 high
  // the width allows 0.008 and the height 0.002, so the scale is 0.002.
  const float g = std::sqrt((ex / 2) * (ex / 2) + (ez / 2) * (ez / 2));
  const float cx = (box[0] + box[3]) / 2, cz = (box[2] + box[5]) / 2;
  const float r = std::sqrt((box[3] - cx) * (box[3] - cx) + box[4] * box[4] + (box[5] - cz) * (box[5] - cz));
  const float d = std::sqrt(ex * ex + box[4] * box[4] + ez * ez);
  float s = 1;
  // A ride without a height map or of no size keeps its own scale.
  if (g > 0 && d > 0) s = std::fmin(width / 0.75f * 0.5f / g, height / d);
  if (!std::isfinite(s)) s = 1;
  if (scale) *scale = s;
  if (offsetX) *offsetX = -(box[0] / 10 * s);
  if (offsetY) *offsetY = 0;
  if (extentX) *extentX = ex;
  if (extentZ) *extentZ = ez;
  if (radiusRatio) *radiusRatio = d > 0 && (g + r) > 0 ? (r / d) / (g / d + r / d) : 0;
  if (diagonal) *diagonal = d;
  if (radius) *radius = r;
}

sRidePreviewInfo* CreateRidePreview(float x, float y, float depth, float width, float height, uint32_t typeIndex) {
  sRidePreviewInfo& p = gRidePreviewBlock;
  p.instance = InstanceRide(typeIndex, 0xC01, nullptr, 0, 0, nullptr, 0, 0, -1, 0);
  tag_sRideAnimSet* set = p.instance ? gRideAnimSets[p.instance] : nullptr;
  tag_sRideAnimSet* type = typeIndex && typeIndex < kMaxRideTypes ? gRideTypes[typeIndex] : nullptr;
  // Cleared first: a non-zero value tells DestroyRidePreview that sign textures were redirected
  // and must be put back.
  p.typeIndex = 0;
  if (set && type && type->previewSet) {
    uint32_t own[2], borrowed[2];
    // All four records are needed, two in the copy and two in the type's main model. With one
    // missing, the faces keep their own textures.
    if (SignRecords(ModelOf(set), own) && SignRecords(ModelOf(type), borrowed)) {
      p.signTextures[0] = own[0], p.signTextures[1] = own[1];
      p.signTextures[2] = borrowed[0], p.signTextures[3] = borrowed[1];
      p.typeIndex = typeIndex;
      Redirect(ModelOf(set), own[0], borrowed[0]);
      Redirect(ModelOf(set), own[1], borrowed[1]);
    }
  }
  p.rect[0] = x, p.rect[1] = y, p.rect[2] = width, p.rect[3] = height;
  float scale = 1, unused = 0, offsetX = 0, offsetY = 0;
  DetermineRidePreviewScale(p.instance, width, height, &scale, &unused, &offsetX, &offsetY, &p.halfExtent[0],
                            &p.halfExtent[1], &p.radiusRatio, &p.diagonal, &p.radius);
  // These came back as full, unscaled extents; scale / 2 makes them scaled halves, so 30 at scale
  // 0.002 becomes 0.03.
  p.halfExtent[0] *= scale / 2;
  p.halfExtent[1] *= scale / 2;
  p.diagonal *= scale;
  p.radius *= scale;
  if (set && set->mesh) {
    ScaleMesh(set->mesh, s3DPoint{scale, scale, scale});
    // Saved after scaling and before any turn, as the pose every tick starts from.
    if (auto* root = V3E2At<tag_sMiniNode>(set->mesh->model->p_Root)) p.rootMatrix = root->s_Matrix;
    SetRideMobile(set);
    SetMeshInUISpace(set->mesh);
    SetMatrixIdentity(&p.drawMatrix);
    p.drawMatrix.m[14] = depth;
    // Set and mesh keep pointers to this matrix, which works because the block is global and
    // outlives the call.
    set->matrix = &p.drawMatrix;
    EnableMeshDraw(set->mesh, &p.drawMatrix, 1);
    SetCurRideAnim(set, 5, 0, ANIMMODE_LOOP, 1.0f, 0);
  }
  p.firstTick = 1;
  // The angle carries over from the last preview, so a new one goes on turning from there.
  p.angle = std::fmod(p.angle, kTwoPi);
  return &p;
}

float TickRidePreview(sRidePreviewInfo* p) {
  if (!p) return 0;
  const uint32_t now = gClock.Read();
  // The first tick takes the present time as its start, so no time before it counts as movement.
  if (p->firstTick) {
    p->lastTime = now;
    p->firstTick = 0;
  }
  // Unsigned subtraction gives the right span even when the clock has wrapped past zero.
  const uint32_t dt = now - p->lastTime;
  p->lastTime = now;
  tag_sRideAnimSet* set = p->instance ? gRideAnimSets[p->instance] : nullptr;
  auto* root = set && set->mesh && set->mesh->model ? V3E2At<tag_sMiniNode>(set->mesh->model->p_Root) : nullptr;
  if (root) {
    sMatrix& m = root->s_Matrix;
    // Starting again from the saved pose keeps rounding errors and the screen scaling below from
    // piling up frame after frame.
    m = p->rootMatrix;
    YRotateLMatrix(&m, Cos(p->angle), Sin(p->angle));
    XRotateLMatrix(&m, Cos(-0.7853982f), Sin(-0.7853982f));
    const float c = Cos(p->angle), s = Sin(p->angle);
    const float P = p->halfExtent[0], N = p->halfExtent[1];
    // Height over width of the interface, for example 480 / 640 = 0.75, applied to x so that the
    // model is not stretched sideways.
    const float V = gUIUnitWidth ? static_cast<float>(gUIUnitHeight) / static_cast<float>(gUIUnitWidth) : 1.0f;
    const float cx = p->rect[0] + p->rect[2] / 2, cy = p->rect[1] + p->rect[3] / 2;
    // Subtracting the turned half extents makes the model spin about its middle, which then sits
    // at the rectangle's centre. The 0.7 below approximates the sine and cosine of the 45 degree
    // tilt.
    m.m[12] += V * (-(P * c + N * s)) + cx;
    m.m[13] += 0.7f * (P * s - N * c) - 0.7f * 0.5f * p->radius * p->radiusRatio + cy;
    m.m[14] *= 0.1f;
    for (int row = 0; row < 3; ++row) {
      // Depth is squeezed to a tenth without changing the picture's x and y.
      m.m[row * 4 + 2] *= 0.1f;
      m.m[row * 4 + 0] *= V;
    }
  }
  // At 0.0004 radians per clock unit a full turn takes about 15708 units.
  p->angle += static_cast<float>(dt) * 0.0004f;
  return p->angle;
}

void DestroyRidePreview(sRidePreviewInfo* p) {
  if (!p) return;
  if (p->typeIndex) {
    tag_sRideAnimSet* set = p->instance ? gRideAnimSets[p->instance] : nullptr;
    // Undone before the copy is destroyed, so that its faces refer to its own sign records again
    // and not to the type's.
    Redirect(ModelOf(set), p->signTextures[2], p->signTextures[0]);
    Redirect(ModelOf(set), p->signTextures[3], p->signTextures[1]);
    p->typeIndex = 0;
  }
  DestroyRideInstance(p->instance);
  p->instance = 0;
}

// ---- Highlight ----

void CreateHighlightColourBuffers() {
  FreeBuffers();
  EnsureBuffers((gMaxMeshF3E + gMaxMeshFaces4) * 3, gMaxMeshNodes);
}

void DestroyHighlightColourBuffers() {
  // The highlight must go first, because the model's nodes point into the buffers about to be
  // freed.
  if (gHighlightedRide) UnhighlightRide();
  FreeBuffers();
}

void SetPotentiallyHighlightedRide(tag_sRideAnimSet* set) { gPotentialHighlightedRide = set; }

void HighlightRide() {
  // A different candidate lifts the old highlight even while highlighting is disabled. With no
  // candidate the present highlight stays.
  if (gHighlightedRide && gPotentialHighlightedRide && gPotentialHighlightedRide != gHighlightedRide) UnhighlightRide();
  if (!gPotentialHighlightedRide) return;
  if (!gRideHighlightDisabled && gPotentialHighlightedRide != gHighlightedRide) DoHighlight(gPotentialHighlightedRide);
}

void UnhighlightRide() {
  tag_sRideAnimSet* set = gHighlightedRide;
  tag_sV3E2Header* model = ModelOf(set);
  if (set && (set->flags & RSET_HIGHLIGHTED)) {
    ForNodes(model, [&](tag_sNode& node, uint32_t n) {
      if ((node.ul_Flags & NODE_KEEP_COLOURS) || !gHighlightNodeColours || n >= gHighlightNodeSlots ||
          !gHighlightNodeColours[n])
        return;
      node.p_Normals = gHighlightNodeColours[n];
      // A ride that is still flashing keeps drawing its own colours; clearing the flag here would
      // end the flashing's effect.
      if (!(set->flags & RSET_FLASHING)) {
        node.ul_Flags &= ~NODE_OWN_COLOURS;
        Relight(node);
      }
    });
  }
  gHighlightedRide = nullptr;
  if (set) set->flags &= ~RSET_HIGHLIGHTED;
  if (model) model->ul_Flags &= ~MODEL_HIGHLIGHTED;
}

void TickRideHighlights() {
  // The white is written again on every tick, over vertex words that DoHighlight did not fill.
  if (gHighlightedRide) Paint(gHighlightedRide, 0xFFFFFFFFu, true);
}

// ---- Flashing ----

// Engine colours hold red in the top byte and alpha in the low one: the level goes into red and
// green over full blue and alpha.
uint32_t FlashColour(uint32_t level) { return (level & 0xFF) << 24 | (level & 0xFF) << 16 | 0xFFFFu; }

void StartFlashingObject(tag_sRideAnimSet* set) {
  tag_sV3E2Header* model = ModelOf(set);
  // A set already in the list must not be linked twice, as that would make the chain loop.
  if (!set || (set->flags & RSET_FLASHING)) return;
  set->flags |= RSET_FLASHING;
  if (model) model->ul_Flags |= MODEL_FLASHING;
  set->previewSet = gFlashObjects;
  gFlashObjects = set;
  tag_sV3E2Header* type = ModelOf(LiveType(set));
  // A copy whose normals are still the type's would paint every ride of the type: it takes a table
  // of its own, one part a node.
  if (model && type && model != type && model->p_Normals && model->p_Normals == type->p_Normals &&
      model->p_Nodes != type->p_Nodes) {
    const uint32_t entries = model->us_NumNormals;
    if (auto* table = static_cast<uint32_t*>(kvl::ArenaAllocZeroed(12u * (entries ? entries : 1)))) {
      model->ul_Flags |= MODEL_OWN_COLOUR_TABLE;
      model->p_Normals = kvl::ArenaOffset(table);
      // Counts normals, not words: after a node with 14 entries the next one starts at word 42.
      uint32_t used = 0;
      ForNodes(model, [&](tag_sNode& node, uint32_t) {
        const uint32_t part = Colours(node) + FaceEntries(node);
        // A node past the table's end keeps the type's normals and its lighting.
        if (!node.p_Normals || used + part > entries) return;
        node.p_Normals = kvl::ArenaOffset(table + 3u * used);
        node.ul_Flags |= NODE_OWN_COLOURS;
        used += part;
      });
      return;
    }
  }
  // Reached when the normals are not shared with the type, or when no table could be allocated;
  // the colours then go into the areas the nodes already have.
  ForNodes(model, [](tag_sNode& node, uint32_t) { node.ul_Flags |= NODE_OWN_COLOURS; });
}

void StopFlashingObject(tag_sRideAnimSet* set) {
  if (!set || !(set->flags & RSET_FLASHING)) return;
  const bool highlighted = gHighlightedRide == set;
  // While highlighted, the nodes point into the highlight buffer. Their real areas must be back
  // before normals are restored or a table is freed.
  if (highlighted) UnhighlightRide();
  tag_sV3E2Header* model = ModelOf(set);
  set->flags &= ~RSET_FLASHING;
  if (model) model->ul_Flags &= ~MODEL_FLASHING;
  Unlink(set);
  tag_sV3E2Header* type = ModelOf(LiveType(set));
  if (model && (model->ul_Flags & MODEL_OWN_COLOUR_TABLE)) {
    model->ul_Flags &= ~MODEL_OWN_COLOUR_TABLE;
    if (model->p_Normals) kvl::ArenaFree(V3E2At<uint32_t>(model->p_Normals));
    // If the type is no longer loaded, model and nodes are left with no normals instead of an
    // offset into the freed table.
    model->p_Normals = type ? type->p_Normals : 0;
    ForNodes(model, [&](tag_sNode& node, uint32_t n) {
      const tag_sNode* from = TypeNode(set, n);
      node.p_Normals = from ? from->p_Normals : 0;
      node.ul_Flags &= ~NODE_OWN_COLOURS;
      Relight(node);
    });
  } else {
    // The colours took the place of the vertex normals: the type's give them back.
    ForNodes(model, [&](tag_sNode& node, uint32_t n) {
      node.ul_Flags &= ~NODE_OWN_COLOURS;
      const tag_sNode* from = TypeNode(set, n);
      // Nothing is copied when the type is gone or when both nodes share one area. The smaller
      // vertex count bounds the copy in both areas, and the face normals, which painting did not
      // touch, stay.
      if (from && from != &node && from->p_Normals && node.p_Normals && from->p_Normals != node.p_Normals) {
        const uint32_t c = std::min(Colours(node), Colours(*from));
        std::memmove(V3E2At<uint8_t>(node.p_Normals), V3E2At<uint8_t>(from->p_Normals), 12u * c);
      }
      Relight(node);
    });
  }
  // Highlighted again from the restored normals.
  if (highlighted) DoHighlight(set);
}

void TickFlashObjects() {
  const float phase = gFlashPhase;
  // A triangle wave: phase 0.5 and phase 1.5 both give 127, and phase 1 gives 255.
  int32_t level = static_cast<int32_t>(phase <= 1 ? 255 * phase : 255 * (2 - phase));
  level = level < 0 ? 0 : level > 255 ? 255 : level;
  // Two phase units per animation second make one full pulse a second. The phase is global, so all
  // flashing rides pulse together.
  float next = std::fmod(phase + 2 * gKVGlobals.mAnimationSeconds, 2.0f);
  // Written as a negated test so that it catches a result that is not a number as well as a
  // negative one.
  if (!(next >= 0)) next = 0;
  gFlashPhase = next;
  const uint32_t colour = FlashColour(static_cast<uint32_t>(level));
  // Limits the walk to the size of the instance table, so a damaged chain cannot loop forever.
  uint32_t steps = 0;
  for (tag_sRideAnimSet* set = gFlashObjects; set && steps < static_cast<uint32_t>(kRideSetSlots); set = set->previewSet, ++steps)
    Paint(set, colour, false);
}
