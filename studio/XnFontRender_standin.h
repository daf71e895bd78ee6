// Stand-ins for the 2D drawing library's fonts, glyph renderer and static text buffers, until that
// library is built: just what the text resources, the string tables and the formatter call.
#pragma once

#include <cstdint>

#include "studio/QdRect.h"
#include "studio/XnIResourceIndex.h"
#include "studio/draw/XnPixFormat.h"
#include "studio/draw/XnRenderArea.h"

class XnIMBToUnicode;
class XnIUnicodeToMB;
class XnFontRenderParams;

class XnIFont : public XnResource {
 public:
  virtual uint32_t GetCaps() = 0;
  virtual uint32_t GetType() = 0;
  virtual uint32_t GetVerticalSpacing() = 0;
  // Borrowed: the font keeps its reference.
  virtual XnIMBToUnicode* GetMBToUnicode() = 0;
  virtual int32_t GetCharSize(uint16_t codeIndex) = 0;
};

// Holds the file's bytes; the glyphs are not decoded by the stand-in.
class XnIRLE4bitFont : public XnIFont {
 public:
  uint32_t GetCaps() override { return 0; }
  uint32_t GetType() override { return 0; }
  uint32_t GetVerticalSpacing() override { return 0; }
  XnIMBToUnicode* GetMBToUnicode() override { return nullptr; }
  int32_t GetCharSize(uint16_t) override { return 0; }
};

class RLE4bitFontFactory : public XnResourceFactory {
 public:
  // Any non-empty file is taken.
  int32_t CreateInterface(wml::FileSystem::CFile& file, XnResource** out, uint32_t id,
                          XnIResourceIndex* index) override;
};

class XnFontRender {
 public:
  XnFontRender();
  ~XnFontRender();
  XnFontRender(const XnFontRender&) = delete;
  XnFontRender& operator=(const XnFontRender&) = delete;
  // -1 without a font.
  int32_t Initialise(const XnFontRenderParams& params);
  // Draws nothing; the rectangle is the glyph's cell at the point.
  int32_t DrawChar(const XnPoint& point, uint16_t glyph, XnRect* covered);

 private:
  XnFontRenderParams* m_params;
};

// Text over caller memory [start, end); never writes past the end.
class CStaticBuffer {
 public:
  CStaticBuffer() = default;
  CStaticBuffer(const CStaticBuffer&) = delete;
  CStaticBuffer& operator=(const CStaticBuffer&) = delete;
  virtual ~CStaticBuffer() = default;
  // A length of -1 means up to the terminating zero.
  virtual void AppendMB(const char* bytes, int32_t length) = 0;
  virtual void AppendUnicode(const char16_t* units, int32_t length) = 0;
  virtual void Close() = 0;

  bool m_full = false;
};

class CStaticUnicodeBuffer : public CStaticBuffer {
 public:
  CStaticUnicodeBuffer(char16_t* start, char16_t* end, XnIMBToUnicode* converter);
  ~CStaticUnicodeBuffer() override;
  void AppendMB(const char* bytes, int32_t length) override;
  void AppendUnicode(const char16_t* units, int32_t length) override;
  void Close() override;

 private:
  void Put(char16_t unit);
  char16_t* m_start;
  char16_t* m_cursor;
  char16_t* m_end;
  XnIMBToUnicode* m_converter;
  bool m_closed = false;
};

class CStaticMBBuffer : public CStaticBuffer {
 public:
  CStaticMBBuffer(char* start, char* end, XnIUnicodeToMB* converter);
  ~CStaticMBBuffer() override;
  void AppendMB(const char* bytes, int32_t length) override;
  void AppendUnicode(const char16_t* units, int32_t length) override;
  void Close() override;

 private:
  // One code of one or two bytes, whole or not at all.
  void Put(const char* code, int32_t size);
  char* m_start;
  char* m_cursor;
  char* m_end;
  int32_t m_lastSize = 0;
  XnIUnicodeToMB* m_converter;
  bool m_closed = false;
};
