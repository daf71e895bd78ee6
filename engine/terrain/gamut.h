// The visible area: the part of the terrain grid the camera can see, as a convex polygon on the
// ground clipped to the terrain and scan-converted into rows of column spans, with the furthest
// distance seen handed to the projection. Also the texture cache's frequency slot.
#pragma once

#include <cstdint>

#include "engine/core/maths.h"
#include "engine/core/spans.h"

using SGamutRows = SSpans;

// A convex polygon on the ground plane (x and z; heights are kept but ignored).
struct CPolygon {
  static constexpr int32_t kMaxVertices = 16;
  void AddVertex(_D3DVECTOR p);
  bool GetNewVertexOutsideStatus(_D3DVECTOR p);
  float IsOutsideOfPlane(_D3DVECTOR p, int32_t i) const;
  void DumpData(_D3DVECTOR*) {}

  _D3DVECTOR mVertices[kMaxVertices];
  uint8_t mOutside[kMaxVertices];
  int32_t md_Count;
  int32_t md_OutsideCount;
};

class CGamut {
 public:
  CGamut();
  void Init(float fov);
  void SetYClipper(float low, float high) { mf_Low = low, mf_High = high; }
  void SetX(float start, float end, float cellSize);
  void SetZ(float start, float end, float cellSize);
  float CalcFurthestDistance();
  _D3DVECTOR GetHFieldIntersection(const _D3DVECTOR* corner) const;
  int CalculateGamut();
  SGamutRows* GetQuads() { return &ms_Quads; }
  SGamutRows* GetVertices() { return &ms_Vertices; }

  _D3DVECTOR ms_Corners[4];
  float mf_Low, mf_High;
  float mf_Furthest;
  float mf_XStart, mf_XEnd, mf_ZStart, mf_ZEnd;
  float mf_XCell, mf_ZCell;
  int32_t md_XCount, md_ZCount, md_XLast, md_ZLast;
  SGamutRows ms_Quads;
  SGamutRows ms_Vertices;

 private:
  // Empties the quad table (and with it the vertex table's rows).
  void ResetTables();
  bool FreeCamera() const;
};

extern CGamut* gei_Gamut;

// The camera's view switches, which the game's camera sets each frame and the frame render reads:
// an external camera matrix drives the view, and the free camera's low view is on.
extern uint8_t gPortExternalView;
extern uint8_t gPortFreeLowView;
int Gamut_Init();
int Gamut_Close();

// Clips a polygon to low < coordinate <= high on axis 0 (x) or 2 (z); returns the vertices written.
using ClipVectorFunction = _D3DVECTOR (*)(_D3DVECTOR a, _D3DVECTOR b, float value);
int ClipToSlab(const _D3DVECTOR* in, int count, _D3DVECTOR* out, int axis, float low, float high,
               ClipVectorFunction crossing);
_D3DVECTOR GenerateClipXVector(_D3DVECTOR a, _D3DVECTOR b, float x);
_D3DVECTOR GenerateClipZVector(_D3DVECTOR a, _D3DVECTOR b, float z);
