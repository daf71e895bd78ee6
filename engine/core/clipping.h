// Polygon clipping against the six planes of clip space (0 <= z <= w, -w <= x, y <= w), done on the
// processor because OpenGL receives clip-space vertices with identity matrices.
#pragma once

#include <cstdint>

#include "engine/core/maths.h"
#include "engine/core/matrix.h"

struct SVertex {
  float x, y, z, w;
};

// A transformed, lit, coloured, textured vertex: 24 bytes plus 8 for each (u, v) pair.
struct SFVF_TLCTEX {
  float x, y, z, w;
  uint32_t diffuse;
  uint32_t fog;  // fog colour in the upper three bytes, amount 0 to 255 in the low byte
  float uv[1][2];

  SFVF_TLCTEX* ReturnPtr(int index, int size) {
    return reinterpret_cast<SFVF_TLCTEX*>(reinterpret_cast<char*>(this) + index * size);
  }
  void SetVertex(const SVertex& v) {
    x = v.x;
    y = v.y;
    z = v.z;
    w = v.w;
  }
  void SetDiffuse(uint32_t colour) { diffuse = colour; }
  void SetUV(int pair, float u, float v) {
    uv[pair][0] = u;
    uv[pair][1] = v;
  }
};

inline constexpr uint8_t CLIP_FRONT = 0x01, CLIP_BACK = 0x02, CLIP_LEFT = 0x04, CLIP_RIGHT = 0x08,
                         CLIP_TOP = 0x10, CLIP_BOTTOM = 0x20, CLIP_VISIBLE = 0x40;

struct VertexClipList {
  int count;
  uint16_t* indices;
};

struct sAlignedBox {
  s3DPoint minimum;
  s3DPoint maximum;
};

struct sClipPlane {
  float a, b, c, d;
};
using EdgeClipper = void (*)(SFVF_TLCTEX* result, const SFVF_TLCTEX* outside, const SFVF_TLCTEX* inside, int size);
// In the order Bottom, Top, Right, Left, Back, Front: index 5 - bit.
extern const sClipPlane kPlanes[6];
extern const EdgeClipper kEdgeClippers[6];

// The clip state of the last new vertex, kept for inspection.
extern float gClipInsideDistance, gClipOutsideDistance, gClipFraction;
extern int gClipStep, gClipBytesLeft;

uint8_t ClipCode(float x, float y, float z, float w);
uint32_t InterpolateColour(uint32_t a, uint32_t b, uint32_t t);

void VertexClip_Front(SFVF_TLCTEX* result, const SFVF_TLCTEX* outside, const SFVF_TLCTEX* inside, int size);
void VertexClip_Back(SFVF_TLCTEX* result, const SFVF_TLCTEX* outside, const SFVF_TLCTEX* inside, int size);
void VertexClip_Left(SFVF_TLCTEX* result, const SFVF_TLCTEX* outside, const SFVF_TLCTEX* inside, int size);
void VertexClip_Right(SFVF_TLCTEX* result, const SFVF_TLCTEX* outside, const SFVF_TLCTEX* inside, int size);
void VertexClip_Top(SFVF_TLCTEX* result, const SFVF_TLCTEX* outside, const SFVF_TLCTEX* inside, int size);
void VertexClip_Bottom(SFVF_TLCTEX* result, const SFVF_TLCTEX* outside, const SFVF_TLCTEX* inside, int size);

class CClipping {
 public:
  void CPP_TestData(uint8_t result[2], const void* ignored, uint8_t* codes, const SFVF_TLCTEX* vertices, int count,
                    int stride, uint8_t mask);
  uint32_t CheckBoundingBox(const sAlignedBox& box, const CMatrix& m);
  // Array form: the result always ends in out; both arrays need room for count plus one per plane.
  int ClipPoly(uint8_t codes, SFVF_TLCTEX* out, SFVF_TLCTEX* in, int& count, int size);
  // Index-list form: new vertices are appended to the shared array at vertexCount.
  void ClipPoly(uint8_t codes, SFVF_TLCTEX* vertices, VertexClipList* list, int& vertexCount, int size);
  // Triangle form: clips the triangle just before end and returns the new end of the index buffer.
  uint16_t* ClipPoly(uint8_t codes, uint16_t* end, SFVF_TLCTEX* vertices, int& vertexCount, int size);

  float mNearestDepth = 0;
};

extern CClipping* gei_Clipping;
int Clipping_Init();
int Clipping_Close();
