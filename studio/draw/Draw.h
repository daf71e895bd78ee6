// The object front: a current render area with a viewport and a clip rectangle, and the render
// class of the area's depth. CDraw draws nothing itself; its users call the chosen class with the
// viewport area and the clip.
#pragma once

#include <cstdint>

#include "studio/QdRect.h"
#include "studio/draw/QdPalette.h"
#include "studio/draw/XnPixFormat.h"
#include "studio/draw/XnRenderArea.h"

// Only pointers to it appear here, so a declaration is enough; Draw.cpp includes QdSurface.h for
// the full type.
struct XnSurface;

namespace wml::draw {

// The operations of every depth's render class. Coordinates are relative to the viewport area; the
// class clips every pixel against the clip rectangle.
class CRenderClass {
 public:
  virtual ~CRenderClass() = default;
  // Like the operations below, it is const and is handed the area, clip and flags on every call.
  // The classes hold no drawing state, so one object of each can serve any number of CDraw
  // objects.
  virtual void Pixel(XnRenderArea* area, const XnRect& clip, uint32_t flags, int32_t x, int32_t y,
                     const CColour& colour) const = 0;
  virtual void HorizontalLine(XnRenderArea* area, const XnRect& clip, uint32_t flags, int32_t x, int32_t y,
                              int32_t length, const CColour& colour) const = 0;
  virtual void VerticalLine(XnRenderArea* area, const XnRect& clip, uint32_t flags, int32_t x, int32_t y,
                            int32_t length, const CColour& colour) const = 0;
  virtual void Line(XnRenderArea* area, const XnRect& clip, uint32_t flags, int32_t x1, int32_t y1, int32_t x2,
                    int32_t y2, const CColour& colour) const = 0;
  virtual void RectangleOutline(XnRenderArea* area, const XnRect& clip, uint32_t flags, const XnRect& rect,
                                const CColour& colour) const = 0;
  virtual void RectangleFilled(XnRenderArea* area, const XnRect& clip, uint32_t flags, const XnRect& rect,
                               const CColour& colour) const = 0;
  virtual void Triangle(XnRenderArea* area, const XnRect& clip, uint32_t flags, int32_t x1, int32_t y1, int32_t x2,
                        int32_t y2, int32_t x3, int32_t y3, const CColour& colour) const = 0;
  virtual void CircleOutline(XnRenderArea* area, const XnRect& clip, uint32_t flags, int32_t x, int32_t y,
                             uint32_t radius, const CColour& colour) const = 0;
  virtual void CircleFilled(XnRenderArea* area, const XnRect& clip, uint32_t flags, int32_t x, int32_t y,
                            uint32_t radius, const CColour& colour) const = 0;
  virtual void OneColourSprite(XnRenderArea* area, const XnRect& clip, uint32_t flags, int32_t x, int32_t y,
                               const XnSprite& sprite, const CColour& colour) const = 0;
  // Takes no CColour: its colours arrive as a table of finished pixel values, such as
  // CDraw::m_spriteColours. That table has to be built for the format of the area drawn to.
  virtual void Sprite(XnRenderArea* area, const XnRect& clip, uint32_t flags, const uint32_t* spriteColours, int32_t x,
                      int32_t y, const XnSprite& sprite) const = 0;
  virtual void PropText(XnRenderArea* area, const XnRect& clip, uint32_t flags, int32_t x, int32_t y, const char* text,
                        const CColour& colour) const = 0;
};

// One list of overrides shared by the four depth classes. An operation added to CRenderClass as
// pure virtual must be added here too, or the classes stay abstract and the gDrawContext objects
// no longer compile. The override keyword turns any mismatch in parameters into a compile error.
#define KVL_RENDER_CLASS_OPERATIONS                                                                                 \
  void Pixel(XnRenderArea* area, const XnRect& clip, uint32_t flags, int32_t x, int32_t y, const CColour& colour)   \
      const override;                                                                                               \
  void HorizontalLine(XnRenderArea* area, const XnRect& clip, uint32_t flags, int32_t x, int32_t y, int32_t length, \
                      const CColour& colour) const override;                                                        \
  void VerticalLine(XnRenderArea* area, const XnRect& clip, uint32_t flags, int32_t x, int32_t y, int32_t length,   \
                    const CColour& colour) const override;                                                          \
  void Line(XnRenderArea* area, const XnRect& clip, uint32_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2, \
            const CColour& colour) const override;                                                                  \
  void RectangleOutline(XnRenderArea* area, const XnRect& clip, uint32_t flags, const XnRect& rect,                 \
                        const CColour& colour) const override;                                                      \
  void RectangleFilled(XnRenderArea* area, const XnRect& clip, uint32_t flags, const XnRect& rect,                  \
                       const CColour& colour) const override;                                                       \
  void Triangle(XnRenderArea* area, const XnRect& clip, uint32_t flags, int32_t x1, int32_t y1, int32_t x2,         \
                int32_t y2, int32_t x3, int32_t y3, const CColour& colour) const override;                          \
  void CircleOutline(XnRenderArea* area, const XnRect& clip, uint32_t flags, int32_t x, int32_t y, uint32_t radius, \
                     const CColour& colour) const override;                                                         \
  void CircleFilled(XnRenderArea* area, const XnRect& clip, uint32_t flags, int32_t x, int32_t y, uint32_t radius,  \
                    const CColour& colour) const override;                                                          \
  void OneColourSprite(XnRenderArea* area, const XnRect& clip, uint32_t flags, int32_t x, int32_t y,                \
                       const XnSprite& sprite, const CColour& colour) const override;                               \
  void Sprite(XnRenderArea* area, const XnRect& clip, uint32_t flags, const uint32_t* spriteColours, int32_t x,     \
              int32_t y, const XnSprite& sprite) const override;                                                    \
  void PropText(XnRenderArea* area, const XnRect& clip, uint32_t flags, int32_t x, int32_t y, const char* text,     \
                const CColour& colour) const override;

// CDraw picks this class only for 8-bit formats that are not palettised.
class CRenderClass8 : public CRenderClass {
 public:
  KVL_RENDER_CLASS_OPERATIONS
};
// Serves every 16-bit layout, since the choice is made by depth alone. Where the channels lie, as
// in 555 against 565, can only be told from the area's format.
class CRenderClass16 : public CRenderClass {
 public:
  KVL_RENDER_CLASS_OPERATIONS
};
class CRenderClass24 : public CRenderClass {
 public:
  KVL_RENDER_CLASS_OPERATIONS
};
// As with 16 bits, the depth alone leads here, whatever the order of the channels and with or
// without alpha.
class CRenderClass32 : public CRenderClass {
 public:
  KVL_RENDER_CLASS_OPERATIONS
};

#undef KVL_RENDER_CLASS_OPERATIONS

// The park map's four operations over one render class, forwarding their arguments unchanged.
template <class RenderClass>
class RenderClassOps {
 public:
  // Only a reference is kept, so the render class has to outlive this object. The gDrawContext
  // objects do, as they last for the whole program.
  explicit RenderClassOps(const RenderClass& renderClass) : m_class(renderClass) {}
  // The parameters stand in the same order as in CRenderClass, so template code can be handed
  // either a render class or this wrapper.
  void HorizontalLine(XnRenderArea* area, const XnRect& clip, uint32_t flags, int32_t x, int32_t y, int32_t length,
                      const CColour& colour) const {
    m_class.HorizontalLine(area, clip, flags, x, y, length, colour);
  }
  void VerticalLine(XnRenderArea* area, const XnRect& clip, uint32_t flags, int32_t x, int32_t y, int32_t length,
                    const CColour& colour) const {
    m_class.VerticalLine(area, clip, flags, x, y, length, colour);
  }
  void RectangleOutline(XnRenderArea* area, const XnRect& clip, uint32_t flags, const XnRect& rect,
                        const CColour& colour) const {
    m_class.RectangleOutline(area, clip, flags, rect, colour);
  }
  void RectangleFilled(XnRenderArea* area, const XnRect& clip, uint32_t flags, const XnRect& rect,
                       const CColour& colour) const {
    m_class.RectangleFilled(area, clip, flags, rect, colour);
  }

 private:
  // Being a reference, it cannot be pointed at another class later: the wrapper can be copied but
  // not assigned.
  const RenderClass& m_class;
};

// One of each, made at start-up; their identity tells the depth of the chosen class.
extern const CRenderClass8 gDrawContext8;
// The extern declarations are needed because a const object at namespace scope is otherwise
// private to its own source file. Draw.cpp sees them before its definitions, which gives those
// external linkage.
extern const CRenderClass16 gDrawContext16;
extern const CRenderClass24 gDrawContext24;
extern const CRenderClass32 gDrawContext32;

// The areas nest: the viewport lies within the current area and the clip within the viewport. The
// setters keep this by intersecting what they are given. Code that writes the public fields
// directly has to keep it as well.
class CDraw {
 public:
  // Starts with no render class and an empty clip, so an area has to be set before anything can be
  // drawn.
  CDraw();
  ~CDraw();

  // Null does nothing.
  void SetCurrent(XnRenderArea* area);
  // Null leaves no render class and changes nothing else.
  void SetCurrent(XnSurface* surface);
  // Takes viewport coordinates and replaces the old clip. In a viewport of 100 by 50, a rectangle
  // from (80, 10) to (200, 40) is cut to end at (100, 40).
  void SetClipRect(const XnRect& rect);
  void ClearClipRect();
  // Takes coordinates of the current area, cuts them to it and drops any clip set before. Drawing
  // coordinates then count from the viewport's top left corner.
  void SetViewPort(const XnRect& rect);
  // Makes the viewport the whole current area again and, with it, the clip.
  void ClearViewPort();
  // This and the two getters below return references to the live state, so what they refer to
  // changes with the next setter call.
  const XnRenderArea& GetCurrent() const { return m_current; }
  const XnRenderArea& GetViewPort() const { return m_viewPort; }
  const XnRect& GetClipRect() const { return m_clip; }
  // Null: the current area's format.
  void SetSpritePalette(const XnPalette* palette, const XnPixFormat* format = nullptr);

  // Null before an area is set, after a null surface, and for formats that are palettised or not
  // 8, 16, 24 or 32 bits deep. Check it before calling through it.
  const CRenderClass* m_renderClass;
  // The whole target. Viewports are cut from it, and its format is the default for
  // SetSpritePalette.
  XnRenderArea m_current;
  XnRenderArea m_viewPort;
  // Relative to m_viewPort, not to m_current.
  XnRect m_clip;
  // Entry i is m_spritePalette[i] as a pixel value in the format given to, or taken by, the last
  // SetSpritePalette. After a change to an area of another format it has to be built again.
  uint32_t m_spriteColours[256];
  // A copy of the caller's palette, so the original need not be kept. All 256 entries are read
  // from the caller, whatever number the sprites use.
  XnPalette m_spritePalette[256];
};

}  // namespace wml::draw
