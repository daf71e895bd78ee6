// Picture files into render areas. A loader record describes the picture it read (format, size,
// palette); a line loader walks the file a row at a time, converts each row into the target's
// format and copies it in, top row down or bottom row up as the file stores them. The general
// entry points of XnGraphicFileLoader read TGA pictures.
#pragma once

#include <cstdint>
#include <vector>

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

// ---- The other formats: loaders ready for use, though nothing in the game reads these files ----

// Windows bitmaps: 4, 8 and 24 bits, 8 bits also run-length encoded; rows bottom first.
class _BromBMPGLL : public _BromGLL {
 public:
  ~_BromBMPGLL();
  int32_t ReadHeaderInfo(wml::FileSystem::CFile& file, XnPictureLoader& loader);
  int32_t ReadData(XnRenderArea& target, wml::FileSystem::CFile& file, XnPictureLoader& loader);
  int32_t ReadFirstLine(wml::FileSystem::CFile& file) override;
  int32_t ReadNextLine(wml::FileSystem::CFile& file) override;
  uint32_t GetSourceLineLength() override;

  uint8_t m_fileHeader[14] = {};
  uint8_t m_info[40] = {};
  uint32_t m_width = 0, m_height = 0, m_bits = 0, m_compression = 0, m_imageSize = 0, m_dataOffset = 0;
  uint32_t m_rowsLeft = 0;
  uint32_t m_rowBytes = 0;
  uint64_t m_fileSize = 0;
  // Run-length data, read whole.
  uint8_t* m_data = nullptr;
  uint32_t m_cursor = 0;
  uint32_t m_skipLines = 0;
  uint32_t m_startColumn = 0;
  bool m_endOfBitmap = false;
  std::vector<uint8_t> m_row;

 private:
  int32_t ReadRunLengthLine();
};

// ZSoft PCX: byte runs over 1 plane (8-bit indices) or 3 planes (24-bit); runs carry across rows.
class _BromPCXGLL : public _BromGLL {
 public:
  int32_t ReadHeaderInfo(wml::FileSystem::CFile& file, XnPictureLoader& loader);
  int32_t ReadData(XnRenderArea& target, wml::FileSystem::CFile& file, XnPictureLoader& loader);
  int32_t ReadFirstLine(wml::FileSystem::CFile& file) override;
  int32_t ReadNextLine(wml::FileSystem::CFile& file) override;
  uint32_t GetSourceLineLength() override;

  uint8_t m_header[128] = {};
  uint32_t m_width = 0, m_height = 0, m_planes = 0, m_bytesPerLine = 0;
  uint32_t m_rowsLeft = 0;
  uint32_t m_encodedPerRow = 0;
  uint32_t m_pendingCount = 0;
  uint8_t m_pendingValue = 0;
};

// IFF ILBM (interleaved bit planes) and PBM (chunky) pictures of 8 planes, plain or byte-run.
class _BromIFFGLL : public _BromGLL {
 public:
  int32_t ReadHeaderInfo(wml::FileSystem::CFile& file, XnPictureLoader& loader);
  int32_t ReadData(XnRenderArea& target, wml::FileSystem::CFile& file, XnPictureLoader& loader);
  int32_t ReadFirstLine(wml::FileSystem::CFile& file) override;
  int32_t ReadNextLine(wml::FileSystem::CFile& file) override;
  uint32_t GetSourceLineLength() override;

  uint8_t m_header[40] = {};
  uint8_t m_chunk[8] = {};
  bool m_ilbm = false;
  uint32_t m_width = 0, m_height = 0;
  uint32_t m_planes = 0;
  uint32_t m_planeRowBytes = 0;
  uint32_t m_rowBytes = 0;
  uint32_t m_fileBytesAt = 0;
  uint32_t m_rowsRead = 0;
};

// GIF: the first image, with a 256-entry global table, straight or interlaced, LZW decoded a row
// at a time.
class _BromGIFGLL : public _BromGLL {
 public:
  int32_t ReadHeaderInfo(wml::FileSystem::CFile& file, XnPictureLoader& loader);
  int32_t ReadData(XnRenderArea& target, wml::FileSystem::CFile& file, XnPictureLoader& loader);
  int32_t _GifReadPalette(wml::FileSystem::CFile& file, XnPalette* palette);
  int32_t _GifGetNextCode(wml::FileSystem::CFile& file);
  int32_t ReadFirstLine(wml::FileSystem::CFile& file) override;
  int32_t ReadNextLine(wml::FileSystem::CFile& file) override;
  uint32_t GetSourceLineLength() override { return m_width; }
  void WriteLine() override;

  uint8_t m_header[13] = {};
  uint8_t m_palette[768] = {};
  uint32_t m_width = 0, m_height = 0, m_targetHeight = 0;
  bool m_interlaced = false;
  int32_t m_minimum = 0, m_clear = 0, m_end = 0, m_firstFree = 0, m_next = 0, m_codeSize = 0, m_limit = 0;
  int32_t m_previous = 0, m_firstPixel = 0;
  // Bit reader.
  uint32_t m_bits = 0, m_bitCount = 0;
  uint32_t m_blockLeft = 0, m_blockAt = 0;
  uint8_t m_block[255] = {};
  // Tables, allocated for one read.
  uint8_t* m_stack = nullptr;
  uint32_t m_top = 0;
  uint8_t* m_suffix = nullptr;
  uint16_t* m_prefix = nullptr;
  // Interlace.
  uint32_t m_pass = 0, m_row = 0;
  uint8_t* m_firstRow = nullptr;

 private:
  int32_t NextByte(wml::FileSystem::CFile& file, uint32_t& byte);
  bool Push(int32_t value);
};

// PlayStation TIM: 4- and 8-bit with a colour table, 16- and 24-bit direct colour.
class _TimGLL : public _BromGLL {
 public:
  int32_t ReadHeaderInfo(wml::FileSystem::CFile& file, XnPictureLoader& loader);
  int32_t ReadData(XnRenderArea& target, wml::FileSystem::CFile& file, XnPictureLoader& loader);
  int32_t ReadFirstLine(wml::FileSystem::CFile& file) override;
  int32_t ReadNextLine(wml::FileSystem::CFile& file) override;
  uint32_t GetSourceLineLength() override { return m_mode == 0 ? 4 * m_units : 2 * m_units; }

  uint32_t m_width = 0, m_units = 0, m_height = 0;
  uint32_t m_id = 0, m_flags = 0, m_mode = 0;
  uint32_t m_rowsLeft = 0, m_rowBytes = 0;
};

// The loader records: each describes the picture it read and offers the three loader operations.
class XnBMPLoader : public XnPictureLoader {
 public:
  int32_t ReadHeaderInfo(wml::FileSystem::CFile& file, XnRenderArea* area);
  int32_t ReadData(XnRenderArea& target, wml::FileSystem::CFile& file, XnRenderArea* area);
  static int32_t ValidImage(wml::FileSystem::CFile& file);
};

class XnPCXLoader : public XnPictureLoader {
 public:
  int32_t ReadHeaderInfo(wml::FileSystem::CFile& file, XnRenderArea* area);
  int32_t ReadData(XnRenderArea& target, wml::FileSystem::CFile& file, XnRenderArea* area);
  static int32_t ValidImage(wml::FileSystem::CFile& file);
};

class XnIFFLoader : public XnPictureLoader {
 public:
  int32_t ReadHeaderInfo(wml::FileSystem::CFile& file, XnRenderArea* area);
  int32_t ReadData(XnRenderArea& target, wml::FileSystem::CFile& file, XnRenderArea* area);
  static int32_t ValidImage(wml::FileSystem::CFile& file);
};

class XnGIFLoader : public XnPictureLoader {
 public:
  int32_t ReadHeaderInfo(wml::FileSystem::CFile& file, XnRenderArea* area);
  int32_t ReadData(XnRenderArea& target, wml::FileSystem::CFile& file, XnRenderArea* area);
  static int32_t ValidImage(wml::FileSystem::CFile& file);
};

class XnTIMLoader : public XnPictureLoader {
 public:
  int32_t ReadHeaderInfo(wml::FileSystem::CFile& file, XnRenderArea* area);
  int32_t ReadData(XnRenderArea& target, wml::FileSystem::CFile& file, XnRenderArea* area);
  static int32_t ValidImage(wml::FileSystem::CFile& file);
};
