// The primitive batcher and the abstract drawing back end: clipped, lit, fogged polygons, triangle
// lists and sprites go into primitives in render memory, which are drawn at once or kept, their
// faces sorted back to front, for the end of the window.
#pragma once

#include <cstdint>

#include "engine/core/clipping.h"
#include "engine/core/display.h"
#include "engine/draw/render_memory.h"

class CTextureBase;
struct XZType;

// Vertex formats: transformed position with rhw, diffuse, specular, 0 to 3 coordinate pairs.
inline constexpr uint32_t FVF_TLC = 0xC4, FVF_TLCTEX = 0x1C4, FVF_TLCTEX2 = 0x2C4, FVF_TLCTEX3 = 0x3C4;
inline constexpr int32_t PRIMITIVE_LINESTRIP = 3, PRIMITIVE_TRIANGLELIST = 4;

// Primitive flags.
inline constexpr uint32_t PRIMFLAG_PROJECTMASK = 0x0F, PRIMFLAG_PROJECT = 0x20, PRIMFLAG_FOG = 0x40,
                          PRIMFLAG_SECONDSET = 0x80, PRIMFLAG_INSTANT = 0x200, PRIMFLAG_SPRITE = 0x400,
                          PRIMFLAG_FRINGEOPAQUE = 0x10000000, PRIMFLAG_FRINGETRANSLUCENT = 0x20000000;
// Blend-mode bits the batcher itself reads or writes.
inline constexpr uint32_t BLEND_NOZWRITE = 0x800, BLEND_INSTANT = 0x1000, BLEND_SPECULAR = 0x80000,
                          BLEND_FOGWANTED = 0x100000;

inline constexpr uint32_t SYSTEM_KEEPINSTANT = 0x4000000;

// The polygon's clip codes when the caller knows them.
struct ClipCodeType {
  uint8_t andCode;
  uint8_t orCode;
};

struct SSpriteDrawParameters;

// Stride of a vertex format; any other code stops the program.
int32_t VertexFormatSize(uint32_t vertexType);

class CDrawPrimitive {
 public:
  static constexpr int32_t kMaxClipListVertices = 1040;
  // Polygons handed to AddPoly_TLCTEX; larger ones are dropped.
  static constexpr int32_t kMaxPolyVertices = 32;

  CDrawPrimitive() = default;
  virtual ~CDrawPrimitive() = default;
  virtual int Init() = 0;
  virtual int SetBlendingMode(int mode) = 0;
  virtual int SetTexture(int stage, void* texture) = 0;
  virtual int Execute(SPrimitive* primitive) = 0;
  virtual int ExecuteShadow(SPrimitive* primitive) = 0;
  virtual int SetFogParameters(float start, float end, unsigned colour) = 0;
  virtual int BeginDraw() = 0;
  virtual int EndDraw() = 0;
  virtual int DrawTestPoly() = 0;
  virtual int DrawFilledBox(float x0, float y0, float x1, float y1, int colour, CTextureBase* texture) = 0;
  virtual int DrawEdgeBox() { return 0; }
  virtual int DrawPoly(XZType*, int, int, float) { return 0; }
  virtual int DrawProfileBox() { return 0; }
  virtual float GetPixelFillRate() { return 0.0f; }
  virtual int DrawWiredframedBoundingBox(SVertex*, int, int) { return 0; }
  virtual int GetPixel(int, int, unsigned*) { return 0; }
  virtual int DrawDetectPoly(float, int, int, float, float, float, float) { return 0; }

  SPrimitive* GetNextPrimitive(int memoryFlags, int primitiveType, unsigned vertexType, int blendMode, void* texture);
  SPrimitive* DuplicateCurrentPrimitive(int memoryFlags, int primitiveType, unsigned vertexType, int blendMode,
                                        void* texture);
  int AddPoly_TLCTEX(SFVF_TLCTEX* vertices, int count, int stride, ClipCodeType* codes, int flags);
  int AddClipPolyList(int& vertexCount, uint16_t* triangles, int indexCount, int ignoredPlanes);
  void ApplyFog(SFVF_TLCTEX* vertices, int count);
  void CheckFogOnCurrentPrimitive();
  float ProjectCurrentPrimitive(int mode);
  void RoundOffPrimitive() {}
  int ExecuteCurrentPrimitive(float depth);
  int ExecuteCurrentPrimitive();
  int ExecutePrimitiveIfInstant(SPrimitive* primitive);
  int ExternExecute(SPrimitive* primitive);
  int DrawSprite(SSpriteDrawParameters* sprite, int planes);
  int AddSprite(SSpriteDrawParameters* sprite, int planes);
  void QSortFaces_float(float* keys, uint16_t* triangles, int first, int last);

  // The open primitive's vertex i.
  SFVF_TLCTEX* Vertex(int i) const {
    return reinterpret_cast<SFVF_TLCTEX*>(static_cast<uint8_t*>(mps_Current->mps_Vertices) + i * md_VertexSize);
  }
  // Whether the open primitive has room for that many more vertices and indices.
  bool HasRoom(int vertices, int indices) const;

  uint32_t md_InstantModes = 0;
  uint32_t md_BlendState = 0xFFFFFFFF;
  // The relief planes a texture loaded for bump mapping gets: 0 none, 1 and 2 two, 3 one.
  int32_t md_BumpKind = 0;
  int32_t md_VertexSize = 32;
  SPrimitive* mps_Current = nullptr;
  uint8_t* mps_VertexEnd = nullptr;
  uint16_t* mps_IndexEnd = nullptr;

 private:
  // The primitive just taken from render memory becomes the current one with its kinds and texture.
  SPrimitive* TakePrimitive(SPrimitive* p, int primitiveType, unsigned vertexType, int blendMode, void* texture);
  // Fog over vertices just written: the mode loses the wanted bit and gains the second pass.
  void FogVertices(SFVF_TLCTEX* vertices, int count);
  SPrimitive* OpenSprite(SSpriteDrawParameters* sprite);
  int AddSpriteCorners(SSpriteDrawParameters* sprite, uint8_t orCode);
};

extern CDrawPrimitive* gei_DrawPrimitive;
