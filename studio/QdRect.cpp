/*
 * Rectangle, point and size arithmetic on integers, offered as XnRect members and as free
 * functions over pointers. The two forms lean on each other: Intersects and Normalise forward to
 * the free functions, while QdRect_Bounding forwards to the member. Pointers are used without a
 * null test. Only the Normalise pair swaps inverted edges, so a caller whose edges may be inverted
 * runs it before measuring or testing.
 */
#include "studio/QdRect.h"

#include <algorithm>
#include <utility>

XnRect XnRect::Bounding(const XnRect& other) const {
  return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
          std::max(bottom, other.bottom)};
}

XnRect XnRect::Intersection(const XnRect& other) const {
  XnRect r{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
           std::min(bottom, other.bottom)};
  // For 0..10 against 20..30 the edges come out as left 20 and right 10; raising right to 20 gives
  // a width of 0, not -10.
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  return r;
}

bool XnRect::Intersects(const XnRect& other) const { return QdRect_Intersects(this, &other); }

void XnRect::Normalise() { QdRect_Normalise(this); }

XnPoint* XnPoint_Construct(XnPoint* point, int32_t x, int32_t y) {
  point->x = x;
  point->y = y;
  return point;
}

void QdPoint_Set(XnPoint* point, int32_t x, int32_t y) { XnPoint_Construct(point, x, y); }

void QdPoint_Offset(XnPoint* point, int32_t dx, int32_t dy) {
  point->x += dx;
  point->y += dy;
}

void QdRect_Set(XnRect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  *rect = {left, top, right, bottom};
}

void QdRect_SetWindow(XnRect* rect, int32_t x, int32_t y, int32_t width, int32_t height) {
  *rect = {x, y, x + width, y + height};
}

void QdRect_SetFromSize(XnRect* rect, const XnSize* size) {
  *rect = {0, 0, static_cast<int32_t>(size->width), static_cast<int32_t>(size->height)};
}

void QdRect_Copy(XnRect* dst, const XnRect* src) { *dst = *src; }

void QdRect_Offset(XnRect* rect, int32_t dx, int32_t dy) {
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
}

int32_t QdRect_Width(const XnRect* rect) { return rect->right - rect->left; }

int32_t QdRect_Height(const XnRect* rect) { return rect->bottom - rect->top; }

void QdRect_Empty(XnRect* rect) {
  rect->right = rect->left;
  rect->bottom = rect->top;
}

void QdRect_Bounding(XnRect* rect, const XnRect* other) { *rect = rect->Bounding(*other); }

// Unlike the member Intersection, this leaves a disjoint result inverted, such as left 20 and
// right 10, which QdRect_IsEmpty does not call empty. Go by the return value.
bool QdRect_Intersection(XnRect* rect, const XnRect* other) {
  *rect = {std::max(rect->left, other->left), std::max(rect->top, other->top), std::min(rect->right, other->right),
           std::min(rect->bottom, other->bottom)};
  return rect->left < rect->right && rect->top < rect->bottom;
}

// Edges that merely meet count: 0..10 and 10..20 intersect here, though QdRect_Intersection
// answers false for them because the common width is 0.
bool QdRect_Intersects(const XnRect* a, const XnRect* b) {
  return a->right >= b->left && b->right >= a->left && a->bottom >= b->top && b->bottom >= a->top;
}

bool QdRect_Contains(const XnRect* outer, const XnRect* inner) {
  return inner->left >= outer->left && inner->right <= outer->right && inner->top >= outer->top &&
         inner->bottom <= outer->bottom;
}

bool QdRect_IsEmpty(const XnRect* rect) { return rect->right == rect->left || rect->bottom == rect->top; }

bool QdRect_IsNormal(const XnRect* rect) { return rect->right >= rect->left && rect->bottom >= rect->top; }

void QdRect_Normalise(XnRect* rect) {
  if (rect->right < rect->left) std::swap(rect->left, rect->right);
  if (rect->bottom < rect->top) std::swap(rect->top, rect->bottom);
}

void QdSize_Set(XnSize* size, uint32_t width, uint32_t height) { *size = {width, height}; }

bool QdSize_IsNull(const XnSize* size) { return size->width == 0 || size->height == 0; }

// The product is kept to 32 bits, so 65536 by 65536 gives 0.
uint32_t QdSize_Area(const XnSize* size) { return size->width * size->height; }
