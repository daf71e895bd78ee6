/*
 * Builds one open primitive at a time in render memory and passes it to the back end. Taking a
 * primitive sets mps_Current, the vertex stride and the pool ends; polygons, clipped triangle
 * lists or sprites are then written into it, fogged, projected and their depths summed. Executing
 * it turns the sum into a mean depth and either draws it at once through Execute or sorts its
 * faces and leaves it for later. A primitive must therefore be taken before anything is added, and
 * SaveInfo gets the used ends before the argument-free ExecuteCurrentPrimitive runs.
 */
#include "engine/draw/draw_primitive.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/game_switches.h"
#include "engine/core/display.h"
#include "engine/core/matrix.h"
#include "engine/core/system.h"
#include "engine/draw/light_manager.h"
#include "engine/draw/sprite_draw_parameters.h"
#include "engine/draw/texture_entry.h"
#include "host/msl.h"
#include "platform/gamework.h"

CDrawPrimitive* gei_DrawPrimitive = nullptr;

namespace {

constexpr int kProbeExternExecute = 34;
constexpr uint8_t kAllPlanes = 0x3F;

bool HardwareRenderer() { return gei_System.ms_RenderSystemKind == 1 || gei_System.ms_RenderSystemKind == 3; }

// Returns the plain sum, because a primitive can gather several batches and
// ExecuteCurrentPrimitive divides once by the final vertex count. Two batches with sums 2 and 6
// over 8 vertices in all end at depth 1.
float SumDepths(const void* vertices, int stride, int count) {
  float sum = 0;
  const uint8_t* p = static_cast<const uint8_t*>(vertices);
  for (int i = 0; i < count; ++i, p += stride) sum += reinterpret_cast<const SFVF_TLCTEX*>(p)->z;
  return sum;
}

}  // namespace

// Position with rhw and two colours take 16 + 8 = 24 bytes and each coordinate pair adds two
// floats, so three pairs give 24 + 3 * 8 = 48.
int32_t VertexFormatSize(uint32_t vertexType) {
  switch (vertexType) {
    case FVF_TLC:
      return 24;
    case FVF_TLCTEX:
      return 32;
    case FVF_TLCTEX2:
      return 40;
    case FVF_TLCTEX3:
      return 48;
    default:
      msl_assertion_failed("0", "xn_typedef", 427);
  }
}

bool CDrawPrimitive::HasRoom(int vertices, int indices) const {
  const SPrimitive* p = mps_Current;
  // The bytes are counted from the primitive's first vertex, as is the room they are compared
  // with. With 100 vertices of 32 bytes, 10 more need 110 * 32 = 3,520 bytes in all.
  const int64_t vertexBytes = static_cast<int64_t>(p->md_NumVertices + vertices) * md_VertexSize;
  // Indices are 16-bit: a primitive holds at most 65,536 vertices.
  return p->md_NumVertices + vertices <= 0x10000 && vertexBytes <= mps_VertexEnd - static_cast<uint8_t*>(p->mps_Vertices) &&
         p->md_NumIndices + indices <= mps_IndexEnd - p->mps_Indices;
}

SPrimitive* CDrawPrimitive::GetNextPrimitive(int memoryFlags, int primitiveType, unsigned vertexType, int blendMode,
                                             void* texture) {
  // An instant primitive is drawn as soon as it is executed, so a dynamic one is marked temporary
  // unless SYSTEM_KEEPINSTANT is set.
  if ((memoryFlags & CRENDERMEMORYFLAGS_BITMASK) == CRENDERMEMORYFLAGS_DYNAMIC &&
      (static_cast<uint32_t>(blendMode) & md_InstantModes) && !(gei_System.ms_Flags & SYSTEM_KEEPINSTANT))
    memoryFlags |= CRENDERMEMORYFLAGS_TEMPORARY;
  SPrimitive* p = gei_RenderMemory ? gei_RenderMemory->LoadInfo(static_cast<uint32_t>(memoryFlags)) : nullptr;
  return TakePrimitive(p, primitiveType, vertexType, blendMode, texture);
}

SPrimitive* CDrawPrimitive::DuplicateCurrentPrimitive(int memoryFlags, int primitiveType, unsigned vertexType,
                                                      int blendMode, void* texture) {
  SPrimitive* p = gei_RenderMemory ? gei_RenderMemory->LoadInfo_CopyVDB(static_cast<uint32_t>(memoryFlags)) : nullptr;
  // Only the index count restarts: the vertex count stays as LoadInfo_CopyVDB hands it back, and
  // new triangles are written from the first index place.
  if (p) p->md_NumIndices = 0;
  return TakePrimitive(p, primitiveType, vertexType, blendMode, texture);
}

SPrimitive* CDrawPrimitive::TakePrimitive(SPrimitive* p, int primitiveType, unsigned vertexType, int blendMode,
                                          void* texture) {
  // A failed request clears mps_Current too, so the adding and executing methods find no open
  // primitive and return without writing.
  mps_Current = p;
  if (!p) return nullptr;
  p->md_BlendMode = static_cast<uint32_t>(blendMode);
  p->mp_Texture = texture;
  p->md_PrimitiveType = primitiveType;
  p->md_VertexType = vertexType;
  p->md_TextureTag = -1;
  // HasRoom and Vertex depend on this stride and on the two pool ends, so all three are renewed
  // for each primitive taken.
  md_VertexSize = VertexFormatSize(vertexType);
  mps_VertexEnd = gei_RenderMemory->GetVertexEndPosition();
  mps_IndexEnd = reinterpret_cast<uint16_t*>(gei_RenderMemory->GetIndexEndPosition());
  return p;
}

// Appends one polygon as a triangle fan, clipping it first if it crosses a plane. The result is 1
// whether it was added or dropped, so a caller learns the outcome only from md_NumVertices, as
// AddSpriteCorners does. The counts change at the very end, so a dropped polygon leaves them as
// they were.
int CDrawPrimitive::AddPoly_TLCTEX(SFVF_TLCTEX* vertices, int count, int stride, ClipCodeType* codes, int flags) {
  SPrimitive* p = mps_Current;
  if (!p || count < 3 || count > kMaxPolyVertices) return 1;
  // Clipping adds at most one vertex per plane, so the written polygon needs count + 6 places.
  if (!HasRoom(std::max(10, count + 6), 24)) return 1;
  ClipCodeType c;
  if (codes) {
    c = *codes;
  } else {
    uint8_t perVertex[kMaxPolyVertices], result[2];
    gei_Clipping->CPP_TestData(result, nullptr, perVertex, vertices, count, stride, kAllPlanes);
    c = {result[0], result[1]};
  }
  // A bit common to all vertices puts the whole polygon outside one plane.
  if (c.andCode) return 1;
  SFVF_TLCTEX* out = Vertex(p->md_NumVertices);
  int n = count;
  if (c.orCode) {
    // The clipper works between the pool and a scratch copy, never in the caller's array.
    alignas(16) uint8_t scratch[(kMaxPolyVertices + 6) * 48];
    // The smaller stride limits the copy, so neither the source vertex nor the pool's is overrun.
    const int size = std::min(stride, static_cast<int>(md_VertexSize));
    for (int i = 0; i < count; ++i)
      std::memcpy(scratch + i * md_VertexSize, reinterpret_cast<uint8_t*>(vertices) + i * stride,
                  static_cast<size_t>(size));
    if (!gei_Clipping->ClipPoly(c.orCode, out, reinterpret_cast<SFVF_TLCTEX*>(scratch), n, md_VertexSize) || n < 3)
      return 1;
    // At most 8 vertices give 6 triangles or 18 indices, within the 24 asked of HasRoom.
    if (n > 8) return 1;
  } else {
    if (n > 8) return 1;
    for (int i = 0; i < n; ++i)
      std::memcpy(reinterpret_cast<uint8_t*>(out) + i * md_VertexSize,
                  reinterpret_cast<uint8_t*>(vertices) + i * stride, static_cast<size_t>(std::min(stride, md_VertexSize)));
  }
  const int b = p->md_NumVertices;
  uint16_t* index = p->mps_Indices + p->md_NumIndices;
  const bool reversed = flags & 0x2;
  // The fan is written from its last triangle to its first. A quad at b = 10 gives 10, 12, 13 and
  // 10, 11, 12; with flag 0x2 the winding turns and it gives 10, 13, 12 and 10, 12, 11.
  for (int j = n - 2; j >= 1; --j) {
    *index++ = static_cast<uint16_t>(b);
    *index++ = static_cast<uint16_t>(b + (reversed ? j + 1 : j));
    *index++ = static_cast<uint16_t>(b + (reversed ? j : j + 1));
  }
  p->md_NumVertices += n;
  p->md_NumIndices += 3 * (n - 2);
  return 1;
}

// Clips a triangle list over vertices already placed at the start of the primitive and writes the
// surviving indices from its first index place. It returns the number of indices, and vertexCount
// may come back larger after clipping. Neither count is stored in the primitive, so the caller has
// to do that before executing it.
int CDrawPrimitive::AddClipPolyList(int& vertexCount, uint16_t* triangles, int indexCount, int ignoredPlanes) {
  SPrimitive* p = mps_Current;
  if (!p || vertexCount < 0 || indexCount < 0) return 0;
  if (vertexCount > kMaxClipListVertices) return 0;
  if (!HasRoom(vertexCount, indexCount)) return 0;
  uint8_t codes[kMaxClipListVertices], result[2];
  gei_Clipping->CPP_TestData(result, nullptr, codes, Vertex(0), vertexCount, md_VertexSize, kAllPlanes);
  if (vertexCount > 0 && result[0]) return 0;
  const uint8_t kept = static_cast<uint8_t>(~ignoredPlanes & kAllPlanes);
  uint16_t* first = p->mps_Indices;
  uint16_t* out = first;
  for (int t = 0; t + 2 < indexCount; t += 3) {
    const uint16_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
    if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
    // A triangle goes only when its vertices share a kept plane. Codes 0x01, 0x03 and 0x05 share
    // 0x01 and are dropped; 0x01, 0x02 and 0x04 share nothing, so that triangle may still cross
    // the view and is clipped.
    if (codes[a] & codes[b] & codes[c] & kept) continue;
    const int64_t vertexRoom = (mps_VertexEnd - reinterpret_cast<uint8_t*>(Vertex(vertexCount))) / md_VertexSize;
    // Room is measured again for each triangle because clipping earlier ones uses up both pools.
    // When it runs short the list ends early and keeps the triangles already written.
    if (mps_IndexEnd - out < 12 || vertexRoom < 10) break;
    out[0] = a, out[1] = b, out[2] = c;
    out += 3;
    const uint8_t crossed = (codes[a] | codes[b] | codes[c]) & kept;
    // The clipper gets the place behind the triangle just written and returns the new end of the
    // list.
    if (crossed) out = gei_Clipping->ClipPoly(crossed, out, Vertex(0), vertexCount, md_VertexSize);
  }
  return static_cast<int>(out - first);
}

void CDrawPrimitive::FogVertices(SFVF_TLCTEX* vertices, int count) {
  if (!mps_Current || !gei_LightManager) return;
  const bool fogged = gei_LightManager->CalcVertexFogIntensities(vertices, count, md_VertexSize);
  // The wanted bit is a request and is cleared either way; BLEND_SPECULAR is set only when the
  // light manager reports fog, and makes the OpenGL back end draw its extra fog layer.
  mps_Current->md_BlendMode &= ~BLEND_FOGWANTED;
  if (fogged) mps_Current->md_BlendMode |= BLEND_SPECULAR;
}

void CDrawPrimitive::ApplyFog(SFVF_TLCTEX* vertices, int count) {
  const uint32_t both = DISPLAY__ENABLEFOG | DISPLAY__VERTEXFOG;
  if ((gei_Display.md_Flags & both) == both) FogVertices(vertices, count);
}

void CDrawPrimitive::CheckFogOnCurrentPrimitive() {
  if (mps_Current && HardwareRenderer() && (gei_Display.md_Flags & DISPLAY__VERTEXFOG))
    FogVertices(Vertex(0), mps_Current->md_NumVertices);
}

// Projects in place, so a second call would project the same vertices again. The returned depth is
// the running sum, not the mean.
float CDrawPrimitive::ProjectCurrentPrimitive(int mode) {
  SPrimitive* p = mps_Current;
  if (!p || p->md_NumVertices <= 0) return 0;
  gei_MathUnit->Project(p->mps_Vertices, md_VertexSize, p->md_NumVertices, mode);
  p->mf_Depth += SumDepths(p->mps_Vertices, md_VertexSize, p->md_NumVertices);
  return p->mf_Depth;
}

int CDrawPrimitive::ExecuteCurrentPrimitive(float depth) {
  SPrimitive* p = mps_Current;
  if (!p || p->md_NumVertices <= 0 || p->md_NumIndices <= 0) {
    mps_Current = nullptr;
    return 1;
  }
  // -1 keeps the depth gathered so far. A given depth is later divided by the vertex count like
  // any sum: 6 with 4 vertices ends as 1.5.
  if (depth != -1) p->mf_Depth = depth;
  gei_RenderMemory->SaveInfo(static_cast<uint8_t*>(p->mps_Vertices) + p->md_NumVertices * md_VertexSize,
                             p->mps_Indices + p->md_NumIndices);
  return ExecuteCurrentPrimitive();
}

int CDrawPrimitive::ExecuteCurrentPrimitive() {
  SPrimitive* p = mps_Current;
  if (!p) return 1;
  // Fog comes before projection, as in the sprite methods, because projection replaces the
  // positions.
  if ((p->md_Flags & PRIMFLAG_FOG) && HardwareRenderer() && (gei_Display.md_Flags & DISPLAY__VERTEXFOG))
    FogVertices(Vertex(0), p->md_NumVertices);
  if ((p->md_Flags & PRIMFLAG_PROJECT) && p->md_NumVertices > 0) {
    gei_MathUnit->Project(p->mps_Vertices, md_VertexSize, p->md_NumVertices,
                          static_cast<int>(p->md_Flags & PRIMFLAG_PROJECTMASK));
    p->mf_Depth += SumDepths(p->mps_Vertices, md_VertexSize, p->md_NumVertices);
  }
  if (p->md_NumVertices > 0) p->mf_Depth /= static_cast<float>(p->md_NumVertices);
  if ((p->md_BlendMode & md_InstantModes) || (p->md_Flags & PRIMFLAG_INSTANT)) {
    // Cleared before drawing, so a failed Execute leaves no primitive open either.
    mps_Current = nullptr;
    if (!Execute(p)) return 0;
    p->md_Flags |= PRIMITIVE_DRAWN;
    return 1;
  }
  // These primitives keep their triangles in the order they were added. BLEND_NOZWRITE counts only
  // when it is the whole mode, not as one bit among others.
  const bool unsorted = (kvl::spritefringe::enabled && (p->md_Flags & PRIMFLAG_FRINGETRANSLUCENT)) ||
                        p->md_BlendMode == BLEND_NOZWRITE ||
                        (gei_System.ms_RenderSystemKind == 4 && (p->md_BlendMode & BLEND_INSTANT));
  if (!unsorted) {
    if (!HardwareRenderer()) msl_assertion_failed("0", "xn_drawprimitive", 439);
    const int triangles = p->md_NumIndices / 3;
    // The keys borrow the free scratch space behind the window's transformed positions.
    float* keys = reinterpret_cast<float*>(gei_RenderMemory->md_ScratchPosition);
    // One float per triangle has to fit: 500 triangles need 2,000 bytes. The scratch position is
    // not moved, so the keys last only for this sort; without room the faces stay unsorted.
    if (triangles > 1 && keys &&
        static_cast<int64_t>(triangles) * 4 <= gei_RenderMemory->md_ScratchEnd - gei_RenderMemory->md_ScratchPosition) {
      const uint16_t* index = p->mps_Indices;
      for (int t = 0; t < triangles; ++t, index += 3) {
        const float z0 = Vertex(index[0])->z, z1 = Vertex(index[1])->z, z2 = Vertex(index[2])->z;
        keys[t] = z0 + z1 + z2;
      }
      QSortFaces_float(keys, p->mps_Indices, 0, triangles - 1);
    }
  }
  mps_Current = nullptr;
  return 1;
}

// A result of 1 also covers a primitive that is not instant and was left alone.
int CDrawPrimitive::ExecutePrimitiveIfInstant(SPrimitive* primitive) {
  if (!(primitive->md_BlendMode & md_InstantModes)) return 1;
  const int result = Execute(primitive);
  if (result) primitive->md_Flags |= PRIMITIVE_DRAWN;
  return result;
}

// Leaves mps_Current alone and, unlike ExecutePrimitiveIfInstant, does not mark the primitive as
// drawn.
int CDrawPrimitive::ExternExecute(SPrimitive* primitive) {
  ++kvl_probe::gCounters[kProbeExternExecute];
  if (primitive->md_NumVertices <= 0 || primitive->md_NumIndices <= 0) return 1;
  return Execute(primitive);
}

// Sorts descending, so the farthest face comes first, and moves the three indices along with each
// key. Keys 1, 3, 2 with pivot 3 become 3, 1, 2, and pivot 1 then makes them 3, 2, 1. Equal keys
// may change places.
void CDrawPrimitive::QSortFaces_float(float* keys, uint16_t* triangles, int first, int last) {
  while (first < last) {
    const float pivot = keys[(first + last) / 2];
    int i = first, j = last;
    while (i <= j) {
      while (i <= last && keys[i] > pivot) ++i;
      while (j >= first && keys[j] < pivot) --j;
      if (i <= j) {
        std::swap(keys[i], keys[j]);
        for (int k = 0; k < 3; ++k) std::swap(triangles[3 * i + k], triangles[3 * j + k]);
        ++i;
        --j;
      }
    }
    if (first < j) QSortFaces_float(keys, triangles, first, j);
    // Only the left part recurses; the loop goes on with the right part.
    first = i;
  }
}

SPrimitive* CDrawPrimitive::OpenSprite(SSpriteDrawParameters* sprite) {
  int memory = CRENDERMEMORYFLAGS_DYNAMIC;
  if ((sprite->blending & md_InstantModes) && !(gei_System.ms_Flags & SYSTEM_KEEPINSTANT))
    memory |= CRENDERMEMORYFLAGS_TEMPORARY;
  // The page of a texture the cache holds this frame; otherwise whatever page the caller named.
  const CTextureEntry* texture = sprite->texture;
  void* page = texture && (texture->md_Flags & TEFLAG_HELD) ? texture->mPageTexture : sprite->page;
  SPrimitive* p = GetNextPrimitive(memory, PRIMITIVE_TRIANGLELIST, FVF_TLCTEX, static_cast<int>(sprite->blending), page);
  return p;
}

// Adds a sprite to the open primitive, which may already hold others. Fog, projection and depth
// cover only the vertices from the old count on, so earlier sprites are not projected twice.
int CDrawPrimitive::AddSpriteCorners(SSpriteDrawParameters* sprite, uint8_t orCode) {
  SPrimitive* p = mps_Current;
  if (gei_LightManager) sprite->colour &= gei_LightManager->md_ColourMask;
  SFVF_TLCTEX quad[4];
  const float u[4] = {sprite->u0, sprite->u1, sprite->u1, sprite->u0};
  const float v[4] = {sprite->v0, sprite->v0, sprite->v1, sprite->v1};
  for (int k = 0; k < 4; ++k) {
    quad[k].SetVertex(sprite->corners[k]);
    quad[k].diffuse = sprite->colour;
    quad[k].fog = 0;
    quad[k].SetUV(0, u[k], v[k]);
  }
  const int before = p->md_NumVertices;
  if (orCode) {
    ClipCodeType codes = {0, orCode};
    AddPoly_TLCTEX(quad, 4, sizeof(SFVF_TLCTEX), &codes, static_cast<int>(sprite->flags));
  } else {
    if (!HasRoom(4, 6)) return 0;
    for (int k = 0; k < 4; ++k) std::memcpy(Vertex(before + k), &quad[k], static_cast<size_t>(md_VertexSize));
    const uint16_t b = static_cast<uint16_t>(before);
    uint16_t* index = p->mps_Indices + p->md_NumIndices;
    // The same index order as the fan of AddPoly_TLCTEX, so clipped and unclipped sprites wind
    // alike.
    const uint16_t plain[6] = {b, uint16_t(b + 2), uint16_t(b + 3), b, uint16_t(b + 1), uint16_t(b + 2)};
    const uint16_t reversed[6] = {b, uint16_t(b + 3), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 1)};
    std::memcpy(index, (sprite->flags & 0x2) ? reversed : plain, sizeof plain);
    p->md_NumVertices += 4;
    p->md_NumIndices += 6;
  }
  const int added = p->md_NumVertices - before;
  if (added > 0) {
    ApplyFog(Vertex(before), added);
    gei_MathUnit->Project(Vertex(before), md_VertexSize, added, sprite->projection);
    p->mf_Depth += SumDepths(Vertex(before), md_VertexSize, added);
  }
  return 1;
}

// Draws a sprite in a primitive of its own, which replaces the open one. Only the planes passed in
// are tested and clipped against, and the sprite's blending and colour are changed in place.
int CDrawPrimitive::DrawSprite(SSpriteDrawParameters* sprite, int planes) {
  if (gei_Display.md_Flags & DISPLAY__ENABLEFOG) sprite->blending |= BLEND_FOGWANTED;
  SFVF_TLCTEX corners[4];
  for (int k = 0; k < 4; ++k) corners[k].SetVertex(sprite->corners[k]);
  uint8_t codes[4], result[2];
  gei_Clipping->CPP_TestData(result, nullptr, codes, corners, 4, sizeof(SFVF_TLCTEX), static_cast<uint8_t>(planes));
  if (result[0]) return 1;
  SPrimitive* p = OpenSprite(sprite);
  if (!p) return 1;
  // A sprite on its own always goes through the clipper.
  ClipCodeType all = {0, result[1]};
  if (gei_LightManager) sprite->colour &= gei_LightManager->md_ColourMask;
  SFVF_TLCTEX quad[4];
  const float u[4] = {sprite->u0, sprite->u1, sprite->u1, sprite->u0};
  const float v[4] = {sprite->v0, sprite->v0, sprite->v1, sprite->v1};
  for (int k = 0; k < 4; ++k) {
    quad[k].SetVertex(sprite->corners[k]);
    quad[k].diffuse = sprite->colour;
    quad[k].fog = 0;
    quad[k].SetUV(0, u[k], v[k]);
  }
  AddPoly_TLCTEX(quad, 4, sizeof(SFVF_TLCTEX), &all, static_cast<int>(sprite->flags));
  if (p->md_NumVertices > 0) {
    ApplyFog(Vertex(0), p->md_NumVertices);
    gei_MathUnit->Project(Vertex(0), md_VertexSize, p->md_NumVertices, sprite->projection);
    p->mf_Depth += SumDepths(Vertex(0), md_VertexSize, p->md_NumVertices);
  }
  if (sprite->flags & PRIMFLAG_SPRITE) p->md_Flags |= PRIMFLAG_SPRITE;
  if (p->md_NumVertices <= 0 || p->md_NumIndices <= 0) return 1;
  gei_RenderMemory->SaveInfo(static_cast<uint8_t*>(p->mps_Vertices) + p->md_NumVertices * md_VertexSize,
                             p->mps_Indices + p->md_NumIndices);
  return ExecuteCurrentPrimitive();
}

int CDrawPrimitive::AddSprite(SSpriteDrawParameters* sprite, int planes) {
  if (gei_Display.md_Flags & DISPLAY__ENABLEFOG) sprite->blending |= BLEND_FOGWANTED;
  SFVF_TLCTEX corners[4];
  for (int k = 0; k < 4; ++k) corners[k].SetVertex(sprite->corners[k]);
  uint8_t codes[4], result[2];
  gei_Clipping->CPP_TestData(result, nullptr, codes, corners, 4, sizeof(SFVF_TLCTEX), static_cast<uint8_t>(planes));
  if (result[0]) return 1;
  if (!mps_Current) {
    if (!OpenSprite(sprite)) return 1;
  } else {
    // The blend mode follows the latest sprite, but the texture stays the one the primitive was
    // opened with, so sprites added together must share a page.
    mps_Current->md_BlendMode = sprite->blending;
  }
  // The primitive stays open for more sprites; the caller finishes it with
  // ExecuteCurrentPrimitive, where a depth of -1 keeps the sum gathered here.
  AddSpriteCorners(sprite, result[1]);
  return 1;
}
