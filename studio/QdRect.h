// Points, sizes and rectangles of the studio library. A rectangle is normal when right >= left and
// bottom >= top, empty when right == left or bottom == top.
#pragma once

#include <cstdint>

struct XnPoint {
  int32_t x;
  int32_t y;
};

struct XnSize {
  uint32_t width;
  uint32_t height;
};

struct XnRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;

  // The smallest rectangle holding both.
  XnRect Bounding(const XnRect& other) const;
  // The common part; a disjoint pair gives a zero width or height at the larger left and top.
  XnRect Intersection(const XnRect& other) const;
  // Overlapping or touching.
  bool Intersects(const XnRect& other) const;
  void Normalise();
};

XnPoint* XnPoint_Construct(XnPoint* point, int32_t x, int32_t y);
void QdPoint_Set(XnPoint* point, int32_t x, int32_t y);
void QdPoint_Offset(XnPoint* point, int32_t dx, int32_t dy);

void QdRect_Set(XnRect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom);
void QdRect_SetWindow(XnRect* rect, int32_t x, int32_t y, int32_t width, int32_t height);
void QdRect_SetFromSize(XnRect* rect, const XnSize* size);
void QdRect_Copy(XnRect* dst, const XnRect* src);
void QdRect_Offset(XnRect* rect, int32_t dx, int32_t dy);
int32_t QdRect_Width(const XnRect* rect);
int32_t QdRect_Height(const XnRect* rect);
void QdRect_Empty(XnRect* rect);
void QdRect_Bounding(XnRect* rect, const XnRect* other);
// In place; true when something of positive width and height is left.
bool QdRect_Intersection(XnRect* rect, const XnRect* other);
bool QdRect_Intersects(const XnRect* a, const XnRect* b);
// Edges included.
bool QdRect_Contains(const XnRect* outer, const XnRect* inner);
bool QdRect_IsEmpty(const XnRect* rect);
bool QdRect_IsNormal(const XnRect* rect);
void QdRect_Normalise(XnRect* rect);

void QdSize_Set(XnSize* size, uint32_t width, uint32_t height);
bool QdSize_IsNull(const XnSize* size);
uint32_t QdSize_Area(const XnSize* size);
