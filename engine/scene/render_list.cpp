/*
 * Turns the visible model nodes of a window into triangle primitives. AddEntry transforms a node's
 * positions into render memory and keeps an entry; RenderByTexture then makes a record per face
 * set, files it under its texture page and emits the groups, with CalcRenderEntry doing the
 * culling, clipping and vertex work. Records and groups live in fixed pools shared by the whole
 * program, so only one list can be rendered at a time. Rendering leaves md_Count alone, so entries
 * stay until Reset.
 */
#include "engine/scene/render_list.h"

#include <cmath>
#include <cstring>
#include <new>

#include "base/game_switches.h"
#include "base/log.h"
#include "engine/core/display.h"
#include "engine/core/system.h"
#include "engine/draw/direct_draw.h"
#include "engine/draw/draw_primitive.h"
#include "engine/draw/light_manager.h"
#include "engine/draw/texture_entry.h"
#include "engine/models/v3e2.h"
#include "engine/terrain/map_who.h"
#include "host/content_overlays.h"
#include "host/msl.h"
#include "platform/gamework.h"

CRenderList* gei_RenderList = nullptr;
uint32_t gRenderEntryFlags = 0;

namespace {

constexpr int kProbeRenderEntries = 35;
constexpr float kDepthUnit = 1.1920929e-7f;  // 2^-23

struct SFaceRecord {
  SRenderListEntry* entry;
  CTextureEntry* texture;
  uint32_t blendMode;
  bool batched;
  int32_t faceSet;
  SFaceRecord* next;
};

// A texture page with its face sets. The child links form an unbalanced search tree ordered by key
// address, used only for lookup; groups are drawn in array order, the order in which their pages
// were first met. A null key collects face sets without a page.
struct STextureGroup {
  void* key;
  STextureGroup* child[2];
  SFaceRecord* batched;
  SFaceRecord* single;
};

SFaceRecord gRenderFaces[CRenderList::kFaceRecords];
STextureGroup gRenderGroups[CRenderList::kGroups];
bool gFacesLogged = false, gGroupsLogged = false;

bool DeviceTexture(const CTextureEntry* e) { return e && (e->md_Flags & TEFLAG_HELD) && e->mPageTexture; }

sFaceSet* FaceSets(const tag_sNode* node) { return V3E2At<sFaceSet>(node->p_FaceSets); }

// Finds or appends the group of a texture key; null when the table is full.
STextureGroup* Group(void* key, int32_t& count) {
  STextureGroup** link = nullptr;
  STextureGroup* at = count ? &gRenderGroups[0] : nullptr;
  while (at) {
    if (at->key == key) return at;
    link = &at->child[reinterpret_cast<uintptr_t>(key) > reinterpret_cast<uintptr_t>(at->key) ? 1 : 0];
    at = *link;
  }
  // Reached only for an unknown key, so a full table still serves the pages it already holds.
  if (count >= CRenderList::kGroups) {
    if (!gGroupsLogged) KellsUtilities::UDebug("render list: more than %d textures in a window, the rest dropped",
                                               CRenderList::kGroups);
    gGroupsLogged = true;
    return nullptr;
  }
  STextureGroup* g = &gRenderGroups[count++];
  *g = {key, {nullptr, nullptr}, nullptr, nullptr};
  if (link) *link = g;
  return g;
}

// Whether a face set of the entry's node still fits the primitive's 16-bit vertex indices, with
// room for what clipping may add.
bool FitsIndices(const SPrimitive* p, const SRenderListEntry* e) {
  const tag_sNode* node = e->mps_Node;
  // Clipping is budgeted at 6 extra vertices for each face of the whole node. With 65000 vertices
  // in the primitive, a node of 300 vertices and 100 faces needs 65900 when clipped, over the
  // limit of 65536, but 65300 when not.
  const int64_t clipped = (e->md_Flags & 0x3F) ? 6 * int64_t{node->us_NumFaces} : 0;
  return p->md_NumVertices + int64_t{node->us_NumVertices} + clipped <= 0x10000;
}

// Batched faces by blend mode, then by texture in the order the textures were made: the draw order
// of a batch must not hang on where the heap put the entries, or coplanar faces swap places.
bool Before(const SFaceRecord* a, const SFaceRecord* b) {
  // Equal records compare false both ways, and the insertion in RenderByTexture relies on this for
  // their order. A missing texture counts as serial 0.
  if (a->blendMode != b->blendMode) return a->blendMode < b->blendMode;
  const uint64_t sa = a->texture ? a->texture->mSerial : 0, sb = b->texture ? b->texture->mSerial : 0;
  return sa < sb;
}

// One coordinate pair per vertex at out, stride bytes apart.
void SetTextureCoordinates(uint8_t* out, int stride, const CTextureEntry* e, bool environment, const tag_sNode* node,
                           int v0, int n) {
  float pair[2] = {0, 0};
  if (!DeviceTexture(e)) {
    for (int i = 0; i < n; ++i) std::memcpy(out + i * stride, pair, sizeof pair);
    return;
  }
  const float su = e->mUVExtentU, sv = e->mUVExtentV, ou = e->mUVOriginU, ov = e->mUVOriginV;
  // Environment mapping looks the picture up by the view-rotated normal. Components from -1 to 1
  // become 0 to 1, with y flipped, and are then fitted into the picture's part of the page: x = 0
  // with extent 0.5 and origin 0.25 gives 0.5 * 0.5 + 0.25 = 0.5.
  if (environment) {
    const auto* normals = V3E2At<_D3DVECTOR>(node->p_Normals);
    const auto* table = V3E2At<uint16_t>(node->p_VertexPositions);
    const float* m = gei_ViewMatrix->m;
    for (int i = 0; i < n; ++i) {
      const int v = v0 + i;
      const _D3DVECTOR& nv = normals[table ? table[v] : v];
      const float x = std::fma(m[0], nv.x, std::fma(m[1], nv.y, m[2] * nv.z));
      const float y = std::fma(m[4], nv.x, std::fma(m[5], nv.y, m[6] * nv.z));
      pair[0] = std::fma(su, std::fma(0.5f, x, 0.5f), ou);
      pair[1] = std::fma(sv, std::fma(-0.5f, y, 0.5f), ov);
      std::memcpy(out + i * stride, pair, sizeof pair);
    }
    return;
  }
  // Coordinates are stored in blocks of four u followed by four v, so vertex 6 is slot 2 of block
  // 1.
  struct UVBlock {
    float u[4];
    float v[4];
  };
  const auto* blocks = V3E2At<UVBlock>(node->p_UVs);
  for (int i = 0; i < n; ++i) {
    const int v = v0 + i;
    pair[0] = blocks ? std::fma(su, blocks[v / 4].u[v % 4], ou) : 0;
    pair[1] = blocks ? std::fma(sv, blocks[v / 4].v[v % 4], ov) : 0;
    std::memcpy(out + i * stride, pair, sizeof pair);
  }
}

// Whether the triangle's screen-space winding is front facing: det of the rows (x, y, w) > 0.
bool FrontFacing(const SFVF_TLCTEX* a, const SFVF_TLCTEX* b, const SFVF_TLCTEX* c) {
  // The determinant uses w instead of dividing by it, so it works before projection. With every w
  // at 1, the corners (0,0), (1,0), (0,1) give 1 and pass; a degenerate triangle gives 0 and
  // fails.
  const float x0 = a->x, y0 = a->y, w0 = a->w, x1 = b->x, y1 = b->y, w1 = b->w, x2 = c->x, y2 = c->y, w2 = c->w;
  return x1 * (w0 * y2 - y0 * w2) - x0 * y2 * w1 > x2 * (w0 * y1 - y0 * w1) - x0 * y1 * w2;
}

// The colour a face takes while its texture is not in a page: a compressed picture's average colour,
// so the face keeps roughly the hue of its picture; white for the others.
uint32_t PlaceholderColour(CTextureEntry* e) {
  if ((e->md_Flags & TEFLAG_COMPRESSED) && e->mData) return static_cast<CCompBase*>(e->mData)->AverageColor();
  return 0xFFFFFFFF;
}

// The pictures a texture object holds: a made or adopted one (a ride sign, a ride base) keeps its
// single picture as frame 0 under the frame count -32768.
int32_t FramesHeld(const CsTexture* frames) { return frames->mFrameCount == -32768 ? 1 : frames->mFrameCount; }

}  // namespace

float DotProduct(_D3DVECTOR a, _D3DVECTOR b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

SFaceSetTexture FaceSetTexture(const sFaceSet* faceSet) {
  SFaceSetTexture t = {nullptr, nullptr, 0, nullptr};
  t.record = faceSet ? V3E2At<sTexture>(faceSet->p_Texture) : nullptr;
  if (!t.record) return t;
  t.frames = V3E2At<CsTexture>(t.record->p_Texture);
  if (!t.frames || !t.frames->mpps_TEntry) return t;
  // Without this setting every record shows frame 0. A frame beyond the pictures held keeps its
  // number but leaves entry null, and the face set then counts as untextured.
  t.frame = (gei_TextureSettings.mFlags & 0x40) ? t.record->us_Frame : 0;
  if (t.frame < FramesHeld(t.frames)) t.entry = t.frames->mpps_TEntry[t.frame];
  return t;
}

// Returns 1 only when it made the list; 0 means either that one already exists, which is kept, or
// that memory ran out.
int RenderList_Init() {
  if (gei_RenderList) return 0;
  gei_RenderList = new (std::nothrow) CRenderList;
  if (!gei_RenderList) {
    gei_ErrorHandler.Push(3, kErrOutOfMemory);
    return 0;
  }
  return 1;
}

int RenderList_Close() {
  if (!gei_RenderList) return 0;
  delete gei_RenderList;
  gei_RenderList = nullptr;
  return 1;
}

// Returns 0 only for a full list. A node that has no positions or finds no vertex memory is
// dropped with 1, so callers cannot tell it from an added one.
int CRenderList::AddEntry(CMatrix& view, CMatrix&, CLight**, tag_sNode* node, int flags) {
  if (md_Count >= kEntries) {
    gei_ErrorHandler.Push(1, kErrRenderListFull);
    return 0;
  }
  if (!node->us_NumPositions) return 1;
  SRenderListEntry& e = ms_Entries[md_Count];
  e.mps_LightList = gei_MapWho ? gei_MapWho->mps_CurrentList : nullptr;
  e.mps_Node = node;
  e.md_Flags = static_cast<uint32_t>(flags) | gRenderEntryFlags;
  void* room = gei_RenderMemory ? gei_RenderMemory->GetVertexBufferPtr(node->us_NumPositions) : nullptr;
  if (!room) return 1;
  if (!gei_MathUnit) msl_assertion_failed("gei_MathUnit", "xn_matrix", 140);
  gei_MathUnit->Transform(&view, room, V3E2At<sVertexPosnSet>(node->p_Positions), 16, 0, node->us_NumPositions);
  e.mps_Positions = static_cast<float*>(room);
  // For nodes with this flag p_Normals leads to colours. The others take them from the user data
  // after one leading 32-bit word, or have none and are drawn unlit.
  if (node->ul_Flags & NODE_OWNCOLOURS)
    e.mps_Colours = V3E2At<uint32_t>(node->p_Normals);
  else
    e.mps_Colours = node->pv_UserData ? V3E2At<uint32_t>(node->pv_UserData) + 1 : nullptr;
  ++md_Count;
  return 1;
}

int CRenderList::Render() {
  if (!RenderByTexture()) return 0;
  return gei_RenderMemory->ExecuteUnrenderedPrimitives() ? 1 : 0;
}

int CRenderList::RenderByTexture() {
  if (!md_Count) return 1;
  int32_t faces = 0, groups = 0;
  const uint32_t instant = gei_DrawPrimitive->md_InstantModes;
  // Entries and face sets are walked backwards because records are put in front of their equals,
  // which restores the order of adding: of equal A and B, B is filed first, then A goes ahead of
  // it.
  for (int32_t i = md_Count - 1; i >= 0; --i) {
    SRenderListEntry& e = ms_Entries[i];
    sFaceSet* sets = FaceSets(e.mps_Node);
    for (int32_t f = e.mps_Node->us_NumFaceSets - 1; f >= 0; --f) {
      // When the pool is full this break runs for every remaining entry too, so the nodes added
      // first are the ones that lose face sets.
      if (faces >= kFaceRecords) {
        if (!gFacesLogged)
          KellsUtilities::UDebug("render list: more than %d face sets in a window, the rest dropped", kFaceRecords);
        gFacesLogged = true;
        break;
      }
      SFaceRecord* r = &gRenderFaces[faces];
      const SFaceSetTexture t = FaceSetTexture(&sets[f]);
      void* key = nullptr;
      *r = {&e, t.entry, 0, true, f, nullptr};
      if (t.entry) {
        key = (t.entry->md_Flags & TEFLAG_HELD) ? t.entry->mPageTexture : nullptr;
        r->blendMode = e.GetFaceSetBlendMode(&sets[f], t.entry);
        // Only modes sharing a bit with the instant modes may be batched, and textured interface
        // face sets are kept apart.
        r->batched = (r->blendMode & instant) && !e.Interface();
      } else {
        r->blendMode = e.GetFaceSetBlendMode(&sets[f], nullptr);
      }
      STextureGroup* g = Group(key, groups);
      // The record is not counted yet, so a face set without a group gives its slot to the next
      // one.
      if (!g) continue;
      ++faces;
      if (r->batched) {
        SFaceRecord** at = &g->batched;
        while (*at && Before(*at, r)) at = &(*at)->next;
        r->next = *at;
        *at = r;
      } else {
        r->next = g->single;
        g->single = r;
      }
    }
  }
  for (int32_t i = 0; i < groups; ++i) {
    STextureGroup& g = gRenderGroups[i];
    for (SFaceRecord* r = g.batched; r;) {
      int stride = 32;
      SPrimitive* p = r->entry->SetupPrimitive(r->faceSet, &stride);
      if (!p) return 1;
      const uint32_t mode = r->blendMode;
      for (; r && r->blendMode == mode; r = r->next) {
        // A full batch is closed and the run goes on in a new one.
        if (!FitsIndices(p, r->entry)) {
          if (!gei_DrawPrimitive->ExecuteCurrentPrimitive(-1)) return 0;
          p = r->entry->SetupPrimitive(r->faceSet, &stride);
          if (!p) return 1;
        }
        r->entry->CalcRenderEntry(p, r->faceSet, stride);
      }
      if (!gei_DrawPrimitive->ExecuteCurrentPrimitive(-1)) return 0;
    }
    for (SFaceRecord* r = g.single; r; r = r->next) {
      int stride = 32;
      SPrimitive* p = r->entry->SetupPrimitive(r->faceSet, &stride);
      if (!p) return 0;
      r->entry->CalcRenderEntry(p, r->faceSet, stride);
      if (!gei_DrawPrimitive->ExecuteCurrentPrimitive(-1)) return 0;
    }
  }
  return 1;
}

uint32_t SRenderListEntry::GetFaceSetBlendMode(sFaceSet* faceSet, CTextureEntry* entry) {
  const uint32_t node = mps_Node->ul_Flags;
  uint32_t m = 0;
  if (gei_Display.md_Flags & DISPLAY__ENABLEFOG) m |= BLEND_FOGWANTED;
  if (gei_Display.md_Flags & DISPLAY__SPECULARENABLE) m |= BLEND_SPECULAR;
  if (node & NODE_NOZWRITE) m |= 0x800;
  if (node & NODE_SECONDTEXTURE) m |= 0x5156;
  if (node & NODE_FLAG8000000) m |= 0x20000;
  if (faceSet->uc_Flags & 0x2) m |= 0x800000;
  if (md_Flags & 0x10000000) m |= 0x10000000;
  if (md_Flags & 0x4000000) m |= 0x30000000;
  if (md_Flags & 0x8000000) m |= 0x50000000;
  const sTexture* record = V3E2At<sTexture>(faceSet->p_Texture);
  if (!record || !entry) return m | 0x1256;
  const uint32_t base = (record->us_TextureFlags & 0x800) ? 0x1256 : entry->GetBlendingMode();
  uint32_t result = base | m;
  if (entry->md_Flags & 0x100000) result |= 0x40000;
  if (entry->md_Flags & 0x30000) result |= 0x400000;
  // SetupPrimitive and CalcRenderEntry repeat this test to choose the vertex format and the extra
  // textures, so the three must change together.
  if ((entry->md_Flags & TEFLAG_SECOND_DATA) && !entry->mSecondData) result |= 0x80;
  return result;
}

// Opens a primitive for one face set and reports its vertex size in stride, also when the result
// is null. The stride has to match the format given to GetNextPrimitive: 32 bytes with one
// coordinate pair, 40 with two.
SPrimitive* SRenderListEntry::SetupPrimitive(int faceSet, int* stride) {
  const uint32_t node = mps_Node->ul_Flags;
  const int memory = (node & NODE_DYNAMIC) ? CRENDERMEMORYFLAGS_DYNAMIC : CRENDERMEMORYFLAGS_STATIC;
  unsigned format = (node & NODE_SECONDTEXTURE) ? FVF_TLCTEX2 : FVF_TLCTEX;
  sFaceSet* set = &FaceSets(mps_Node)[faceSet];
  CTextureEntry* entry = FaceSetTexture(set).entry;
  const uint32_t interfaceFlag = Interface() ? 2 : 0;
  SPrimitive* p;
  if (entry) {
    uint32_t flags = 0;
    if ((entry->md_Flags & TEFLAG_SECOND_DATA) && !entry->mSecondData) {
      format = FVF_TLCTEX2;
      flags = PRIMFLAG_SECONDSET;
    }
    void* texture = (entry->md_Flags & TEFLAG_HELD) ? entry->mPageTexture : nullptr;
    p = gei_DrawPrimitive->GetNextPrimitive(memory, PRIMITIVE_TRIANGLELIST, format,
                                            static_cast<int>(GetFaceSetBlendMode(set, entry)), texture);
    if (p) {
      p->md_Flags = flags | interfaceFlag;
      p->md_TextureTag = entry->mKey;
    }
  } else {
    p = gei_DrawPrimitive->GetNextPrimitive(memory, PRIMITIVE_TRIANGLELIST, format,
                                            static_cast<int>(GetFaceSetBlendMode(set, nullptr)), nullptr);
    if (p) {
      p->md_Flags = interfaceFlag;
      p->md_TextureTag = -1;
    }
  }
  *stride = format == FVF_TLCTEX2 ? 40 : 32;
  return p;
}

// Appends one face set to an open primitive. Vertices are written past md_NumVertices and take
// effect only when the counts are raised near the end, so an early return adds nothing. The result
// is 1 on each path, even when the set is skipped.
int SRenderListEntry::CalcRenderEntry(SPrimitive* p, int faceSet, int stride) {
  ++kvl_probe::gCounters[kProbeRenderEntries];
  CDrawPrimitive& draw = *gei_DrawPrimitive;
  tag_sNode* node = mps_Node;
  sFaceSet& set = FaceSets(node)[faceSet];
  const int v0 = set.us_FirstVertex;
  const int n = set.us_LastVertex - v0 + 1;
  if (n <= 0 || !mps_Positions) return 1;
  // Room is asked for the whole node, not just this set. The index check is repeated here because
  // a node can be too large even for a fresh primitive.
  if (!draw.HasRoom(node->us_NumVertices, 3 * node->us_NumFaces) || !FitsIndices(p, this)) return 1;
  const int base = p->md_NumVertices;
  uint8_t* first = reinterpret_cast<uint8_t*>(draw.Vertex(base));
  const SFaceSetTexture t = FaceSetTexture(&set);
  CTextureEntry* entry = t.entry;

  SetTextureCoordinates(first + 24, stride, entry, entry && (entry->md_Flags & TEFLAG_OPTION4), node, v0, n);
  if (p->md_VertexType == FVF_TLCTEX2) {
    if (node->ul_Flags & NODE_SECONDTEXTURE) {
      const sTexture* record = V3E2At<sTexture>(node->p_NodeTexture);
      const CsTexture* frames = record ? V3E2At<CsTexture>(record->p_Texture) : nullptr;
      CTextureEntry* second = frames && frames->mpps_TEntry && FramesHeld(frames) > 0 ? frames->mpps_TEntry[0] : nullptr;
      SetTextureCoordinates(first + 32, stride, second, second && (second->md_Flags & TEFLAG_OPTION4), node, v0, n);
      p->mp_Texture2 = second && (second->md_Flags & TEFLAG_HELD) ? second->mPageTexture : nullptr;
    } else if (entry && (entry->md_Flags & TEFLAG_SECOND_DATA) && !entry->mSecondData) {
      SetTextureCoordinates(first + 32, stride, entry, false, node, v0, n);
      // The further textures come from the following frames: from frame 3 of 6, frame 4 supplies
      // the second and, if that is marked as followed, frame 5 the third. A single held picture
      // has a negative count, so no next frame is found.
      const int32_t frames = t.frames ? t.frames->mFrameCount : 0;
      CTextureEntry* next = t.frame + 1 < frames ? t.frames->mpps_TEntry[t.frame + 1] : nullptr;
      if (next && (next->md_Flags & TEFLAG_HELD)) p->mp_Texture2 = next->mPageTexture;
      if (next && (next->md_Flags & TEFLAG_FOLLOWED)) {
        CTextureEntry* third = t.frame + 2 < frames ? t.frames->mpps_TEntry[t.frame + 2] : nullptr;
        if (third && (third->md_Flags & TEFLAG_HELD)) p->mp_Texture3 = third->mPageTexture;
      }
    }
  }

  const uint32_t mask = LightColourMask();
  const auto* table = V3E2At<uint16_t>(node->p_VertexPositions);
  const bool unlit = (set.uc_Flags & 0x1) || !mps_Colours;
  for (int i = 0; i < n; ++i) {
    const int v = v0 + i;
    SFVF_TLCTEX* out = reinterpret_cast<SFVF_TLCTEX*>(first + i * stride);
    std::memcpy(&out->x, mps_Positions + 4 * (table ? table[v] : v), 4 * sizeof(float));
    out->diffuse = unlit ? mask : mask & mps_Colours[v];
    out->fog = 0;
  }
  if (entry && !DeviceTexture(entry))
    ColorVertices(reinterpret_cast<SFVF_TLCTEX*>(first), PlaceholderColour(entry), n, stride);

  const auto* faces = V3E2At<sFace>(node->p_Faces) + set.us_FirstFace;
  uint16_t* indices = p->mps_Indices + p->md_NumIndices;
  uint16_t* out = indices;
  int vertexCount = base + n;
  const uint8_t planes = md_Flags & 0x3F;
  // Node vertex numbers become primitive numbers: vertex 12 of a set starting at 10, appended at
  // base 100, becomes 102.
  auto corner = [&](const sFace& f, int k) { return static_cast<uint16_t>(f.us_Vertex[k] - v0 + base); };
  if (!planes) {
    for (int f = 0; f < set.us_NumFaces; ++f) {
      const uint16_t a = corner(faces[f], 0), b = corner(faces[f], 1), c = corner(faces[f], 2);
      if (!FrontFacing(draw.Vertex(a), draw.Vertex(b), draw.Vertex(c))) continue;
      out[0] = a, out[1] = b, out[2] = c;
      out += 3;
    }
  } else {
    // One outcode per vertex, indexed from the start of this set. Being static, the table is
    // shared between calls, so the method cannot run on two threads at once.
    static uint8_t codes[65536];
    uint8_t result[2];
    gei_Clipping->CPP_TestData(result, nullptr, codes, reinterpret_cast<SFVF_TLCTEX*>(first), n, stride, planes);
    if (result[0]) {
      p->md_NumVertices = base;
      return 1;
    }
    for (int f = 0; f < set.us_NumFaces; ++f) {
      const uint16_t a = corner(faces[f], 0), b = corner(faces[f], 1), c = corner(faces[f], 2);
      const uint8_t ca = codes[a - base], cb = codes[b - base], cc = codes[c - base];
      // A bit common to all three codes puts the whole triangle outside one plane. Codes 1, 3 and
      // 1 share bit 1 and are dropped; 1, 2 and 0 share none but combine to 3, so that triangle is
      // clipped.
      if (ca & cb & cc) continue;
      const int64_t vertexRoom = (draw.mps_VertexEnd - reinterpret_cast<uint8_t*>(draw.Vertex(vertexCount))) / stride;
      // Clipping can add vertices and indices, so space for 10 and 24 is demanded before writing.
      // Running short ends the loop, yet the triangles already written are kept.
      if (vertexRoom < 10 || draw.mps_IndexEnd - out < 24) break;
      if (!FrontFacing(draw.Vertex(a), draw.Vertex(b), draw.Vertex(c))) continue;
      out[0] = a, out[1] = b, out[2] = c;
      out += 3;
      if (ca | cb | cc) out = gei_Clipping->ClipPoly(ca | cb | cc, out, draw.Vertex(0), vertexCount, stride);
    }
  }
  if (out == indices) {
    p->md_NumVertices = base;
    return 1;
  }
  p->md_NumVertices = vertexCount;
  p->md_NumIndices += static_cast<int32_t>(out - indices);
  const int added = vertexCount - base;
  draw.ApplyFog(draw.Vertex(base), added);
  // Culling and clipping work on unprojected coordinates, so they must come first. Only the added
  // range is passed, because earlier vertices of the batch have already been projected.
  gei_MathUnit->Project(draw.Vertex(base), stride, added, Interface() ? 2 : 0);
  float sum = 0;
  for (int i = 0; i < added; ++i) sum += draw.Vertex(base + i)->z;
  // The depth is a running sum over the vertices of the primitive, taken before the shifts below
  // so that they do not change it.
  p->mf_Depth += sum;

  const float step = gei_Display.md_DepthScale * kDepthUnit;
  // Lowers z by a multiple of the depth step, scaled by w. With 4 steps, a depth scale of 1 and w
  // = 1, z drops by 4 * 2^-23, about 4.8e-7.
  auto nearer = [&](float steps) {
    for (int i = 0; i < added; ++i) {
      SFVF_TLCTEX* v = draw.Vertex(base + i);
      v->z = std::fma(-v->w, steps * step, v->z);
    }
  };
  if (!Interface()) {
    if (gModBkwWorlds && (set.uc_LoadFlags & 1)) nearer(4);
    const float pad = static_cast<float>(kvl::groundpad::nearerSteps);
    if (pad > 0 && t.record && (t.record->us_TextureFlags & 0x800)) nearer(pad);
  }
  // This bit replaces the sum. Interface sets get 0; others get the added vertices times the far
  // depth plus 0.01, so 4 vertices at far depth 1 give 4.01, just above what vertices at that
  // depth would sum to.
  if (p->md_BlendMode & 0x800000)
    p->mf_Depth = Interface() ? 0 : std::fma(static_cast<float>(added), gei_Display.md_DepthFar, 0.01f);
  if (entry && (entry->md_Flags & TEFLAG_UV_FIXUP)) p->md_Flags |= PRIMFLAG_SPRITE;
  return 1;
}
