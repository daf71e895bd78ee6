// Picture files into render areas. A loader record describes the picture it read (format, size,
// palette); a line loader walks the file a row at a time, converts each row into the target's
// format and copies it in, top row down or bottom row up as the file stores them. The general
// entry points of XnGraphicFileLoader read TGA pictures.
#pragma once

#include <cstdint>

#include "studio/FileSystem.h"
#include "studio/draw/QdPalette.h"
#include "studio/draw/XnRenderArea.h"

// Pictures wider or taller than this come from no game file; they are refused.
inline constexpr uint32_t kXnLargestPictureSide = 8192;

// The fields every loader record shares.
class XnPictureLoader {
 public:
  XnPictureLoader();

  XnRenderArea m_picture;  // format, no memory, width, height, pitch = width x bytes per pixel
  XnPalette m_palette[256] = {};
  uint32_t m_hasPalette = 0;
  uint8_t m_header[128] = {};
};

class _BromGLL {
 public:
  // Positions the file at the pixels, sets the bottom-up flag and reads the first row: 0 when ready.
  virtual int32_t ReadFirstLine(wml::FileSystem::CFile& file) = 0;
  // Not negative when a row is ready.
  virtual int32_t ReadNextLine(wml::FileSystem::CFile& file) = 0;
  virtual uint32_t GetSourceLineLength() = 0;
  virtual void WriteLine();

  // Converts and copies every row; the rows a short file does not hold keep their old pixels.
  int32_t DoRead(XnRenderArea& target, wml::FileSystem::CFile& file, XnPictureLoader& source);

  uint8_t* m_line = nullptr;
  uint32_t m_lineSize = 0;
  uint32_t m_copyLength = 0;
  uint32_t m_sourceRowLength = 0;
  uint32_t m_bottomUp = 0;
  uint8_t* m_destination = nullptr;
  int32_t m_destinationStep = 0;

 protected:
  ~_BromGLL() = default;
};

class _TgaGLL : public _BromGLL {
 public:
  int32_t ReadHeaderInfo(wml::FileSystem::CFile& file, XnPictureLoader& loader);
  int32_t ReadData(XnRenderArea& target, wml::FileSystem::CFile& file, XnPictureLoader& loader);
  int32_t ReadFirstLine(wml::FileSystem::CFile& file) override;
  int32_t ReadNextLine(wml::FileSystem::CFile& file) override;
  uint32_t GetSourceLineLength() override { return m_rowBytes; }

  uint8_t m_header[18] = {};
  uint32_t m_runLength = 0;
  uint32_t m_rightToLeft = 0;
  uint32_t m_rowsLeft = 0;
  uint32_t m_rowBytes = 0;
  uint32_t m_width = 0;
  uint32_t m_pixelBytes = 0;
};

class XnTGALoader : public XnPictureLoader {
 public:
  int32_t ReadHeaderInfo(wml::FileSystem::CFile& file, XnRenderArea* area);
  int32_t ReadData(XnRenderArea& target, wml::FileSystem::CFile& file, XnRenderArea* area);
  // Nonzero for a TGA picture: the version 2 footer, or else a plausible header.
  static int32_t ValidImage(wml::FileSystem::CFile& file);
};

class XnGraphicFileLoader : public XnPictureLoader {
 public:
  // The picture's description into `out` (when given); 0, or -1 when it cannot be read.
  int32_t ReadHeader(const char* name, const char* container, XnRenderArea* out);
  int32_t ReadHeader(wml::FileSystem::CFile& file, XnRenderArea* out);
  // The picture converted into the target's format; 0, or -1 for a target without memory or a
  // picture that cannot be read.
  int32_t Load(XnRenderArea& target, const char* name, const char* container, XnRenderArea* out);
  int32_t Load(XnRenderArea& target, wml::FileSystem::CFile& file, XnRenderArea* out);
  int32_t IsValid(wml::FileSystem::CFile& file);
};
