/*
 * Reads pictures a row at a time into render areas, and decodes TGA files. The XnGraphicFileLoader
 * calls open or rewind the file and have a line loader read the header into the loader record;
 * loading then goes on to DoRead, which relies on that header for the row length and source
 * format. ReadFirstLine and ReadNextLine fill m_line, the converter changes it in place where the
 * formats differ, and WriteLine copies it out and moves m_destination on. The record keeps the
 * description after the line loader is gone.
 */
#include "studio/draw/BromGLL.h"

#include <algorithm>
#include <cstring>

#include "studio/QdApp.h"
#include "studio/XnBufferAccess.h"
#include "studio/draw/XnRaConvert.h"

using wml::FileSystem::CFile;

// Zero bits per pixel and a null memory pointer mark a record that has not read a header yet.
XnPictureLoader::XnPictureLoader() {
  m_picture.m_format.bitsPerPixel = 0;
  m_picture.m_format.palettised = 0;
  m_picture.m_memory = nullptr;
  m_picture.m_size = {0, 0};
  m_picture.m_pitch = 0;
}

// m_destinationStep is negative for pictures stored bottom row first, so the same step walks up
// the target.
void _BromGLL::WriteLine() {
  std::memcpy(m_destination, m_line, m_copyLength);
  m_destination += m_destinationStep;
}

namespace {

// The palettised flags are compared as truth values, so two different nonzero values still match.
bool DifferentFormats(const XnPixFormat& a, const XnPixFormat& b) {
  return a.redMask != b.redMask || a.greenMask != b.greenMask || a.blueMask != b.blueMask ||
         a.alphaMask != b.alphaMask || a.bitsPerPixel != b.bitsPerPixel || (a.palettised != 0) != (b.palettised != 0);
}

// What an index picture without a colour table (a grey one) shows when it goes into a colour target.
const XnPalette* GreyRamp() {
  // Built once, on the first call, and shared by later ones; entry i has red, green and blue all
  // equal to i.
  static const XnPalette* const ramp = [] {
    static XnPalette grey[256];
    for (int i = 0; i < 256; ++i) grey[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
    return grey;
  }();
  return ramp;
}

}  // namespace

// Fails only when the buffer cannot be had, the first row cannot be read or a skipped row is
// missing. Once rows are being written, a failed read just ends the loop and the result is 0.
int32_t _BromGLL::DoRead(XnRenderArea& target, CFile& file, XnPictureLoader& source) {
  const uint32_t targetBytes = target.BytesPerPixel();
  const uint32_t sourceBytes = source.m_picture.BytesPerPixel();
  const uint32_t sourceWidth = source.m_picture.Width(), sourceHeight = source.m_picture.Height();
  // Conversion happens inside m_line, so it must hold a row in either format: 100 pixels from 8 to
  // 32 bits need 400 bytes, not 100.
  const uint64_t lineSize = std::max<uint64_t>(GetSourceLineLength(), uint64_t{targetBytes} * sourceWidth);
  if (lineSize == 0 || lineSize > UINT32_MAX) return -1;
  m_lineSize = static_cast<uint32_t>(lineSize);
  m_line = static_cast<uint8_t*>(QdMem_Alloc(m_lineSize));
  if (!m_line) return -1;
  // A wider picture is cut at the target's right edge; a narrower one leaves the rest of the row
  // untouched.
  m_copyLength = targetBytes * std::min(sourceWidth, target.Width());
  m_sourceRowLength = sourceBytes * sourceWidth;
  const auto finish = [&](int32_t result) {
    QdMem_Free(m_line);
    m_line = nullptr;
    return result;
  };
  // This must come before the test of m_bottomUp, which a line loader may set only here.
  if (ReadFirstLine(file) != 0) return finish(-1);

  if (m_bottomUp) {
    // A picture of 20 rows in a target of 50 starts at row 19 and ends at row 0, so it lies at the
    // top. With 100 rows in a target of 60, 40 are skipped and writing starts at row 59.
    const uint32_t rows = std::min(sourceHeight, target.Height());
    m_destination = target.m_memory + (static_cast<int64_t>(rows) - 1) * target.m_pitch;
    m_destinationStep = -target.m_pitch;
    // A shorter target takes the picture's top rows: the file's first rows are its bottom ones.
    for (uint32_t skip = sourceHeight > target.Height() ? sourceHeight - target.Height() : 0; skip > 0; --skip)
      if (ReadNextLine(file) < 0) return finish(-1);
  } else {
    m_destination = target.m_memory;
    m_destinationStep = target.m_pitch;
  }

  CConverter converter;
  const bool convert = DifferentFormats(source.m_picture.m_format, target.m_format);
  if (convert) {
    const XnPalette* palette = source.m_hasPalette ? source.m_palette : GreyRamp();
    converter.Init(&target.m_format, &source.m_picture.m_format, palette, 1);
  }
  uint32_t written = 0;
  while (written < target.Height()) {
    // The whole source row is converted, even where WriteLine copies only part of it.
    if (convert) converter.ConvBuf(m_line, m_line, static_cast<int32_t>(sourceWidth));
    WriteLine();
    ++written;
    if (written >= target.Height() || ReadNextLine(file) < 0) break;
  }
  converter.Release();
  return finish(0);
}

// ---- General entry points (TGA) ----

namespace {

int32_t OpenNamed(wml::FileSystem::CWadFile& file, const char* name, const char* container) {
  return file.Open(name, container) < 0 ? -1 : 0;
}

// The memory pointer is cleared, since only the shape is described. Passing the target itself as
// `out` would therefore lose its pixel pointer.
void Describe(const XnPictureLoader& loader, XnRenderArea* out) {
  if (!out) return;
  out->m_format = loader.m_picture.m_format;
  out->m_memory = nullptr;
  out->m_size = loader.m_picture.m_size;
  out->m_pitch = loader.m_picture.m_pitch;
}

}  // namespace

int32_t XnGraphicFileLoader::ReadHeader(const char* name, const char* container, XnRenderArea* out) {
  wml::FileSystem::CWadFile file;
  if (OpenNamed(file, name, container) != 0) return -1;
  const int32_t result = ReadHeader(file, out);
  file.Close();
  return result;
}

// Rewinds first, so the file's position on entry does not matter. On failure `out` is left as it
// was.
int32_t XnGraphicFileLoader::ReadHeader(CFile& file, XnRenderArea* out) {
  if (file.Seek(0, wml::FileSystem::kSeekStart) != 0) return -1;
  _TgaGLL lines;
  if (lines.ReadHeaderInfo(file, *this) < 0) return -1;
  Describe(*this, out);
  return 0;
}

int32_t XnGraphicFileLoader::Load(XnRenderArea& target, const char* name, const char* container, XnRenderArea* out) {
  wml::FileSystem::CWadFile file;
  if (OpenNamed(file, name, container) != 0) return -1;
  const int32_t result = Load(target, file, out);
  file.Close();
  return result;
}

// Reads go through a 1024-byte buffer, which suits the run-length decoder's one-byte reads. `out`
// is filled only after the pixels have been read.
int32_t XnGraphicFileLoader::Load(XnRenderArea& target, CFile& file, XnRenderArea* out) {
  wml::FileSystem::_XnBufferedFile buffered;
  if (buffered.Open(file, 1024) != 0) return -1;
  if (buffered.Seek(0, wml::FileSystem::kSeekStart) != 0 || !target.m_memory) return -1;
  _TgaGLL lines;
  if (lines.ReadData(target, buffered, *this) < 0) return -1;
  Describe(*this, out);
  return 0;
}

int32_t XnGraphicFileLoader::IsValid(CFile& file) {
  if (file.Seek(0, wml::FileSystem::kSeekStart) != 0) return 0;
  return XnTGALoader::ValidImage(file);
}

// ---- TGA ----

namespace {

// Also serves as the length of the footer's signature: 17 characters and a closing zero make 18
// bytes.
constexpr uint32_t kTgaHeaderSize = 18;
constexpr char kTgaSignature[] = "TRUEVISION-XFILE.";

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool KnownDepth(uint32_t depth) { return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32; }

// Types 9 to 11 are the run-length forms of 1 to 3.
bool KnownType(uint32_t type) { return type <= 3 || (type >= 9 && type <= 11); }

}  // namespace

int32_t XnTGALoader::ReadHeaderInfo(CFile& file, XnRenderArea*) {
  _TgaGLL lines;
  return lines.ReadHeaderInfo(file, *this) < 0 ? -1 : 0;
}

int32_t XnTGALoader::ReadData(XnRenderArea& target, CFile& file, XnRenderArea*) {
  _TgaGLL lines;
  return lines.ReadData(target, file, *this) < 0 ? -1 : 0;
}

// The footer settles the matter when present; otherwise depth, map type and picture type must all
// be plausible. The file's position is moved either way.
int32_t XnTGALoader::ValidImage(CFile& file) {
  const int32_t size = file.GetSize();
  if (size < static_cast<int32_t>(kTgaHeaderSize)) return 0;
  // The extra zero byte ends the string for strcmp even when the file's last 18 bytes hold no
  // zero.
  char footer[kTgaHeaderSize + 1] = {};
  if (file.Seek(static_cast<uint32_t>(-static_cast<int32_t>(kTgaHeaderSize)), wml::FileSystem::kSeekEnd) ==
          size - static_cast<int32_t>(kTgaHeaderSize) &&
      file.Read(footer, kTgaHeaderSize) == static_cast<int32_t>(kTgaHeaderSize) &&
      std::strcmp(footer, kTgaSignature) == 0)
    return 1;
  uint8_t header[kTgaHeaderSize];
  if (file.Seek(0, wml::FileSystem::kSeekStart) != 0) return 0;
  if (file.Read(header, kTgaHeaderSize) != static_cast<int32_t>(kTgaHeaderSize)) return 0;
  return KnownDepth(header[16]) && header[1] <= 1 && KnownType(header[2]) ? 1 : 0;
}

// The parts are taken in file order: header, identification field, colour map. The file is then
// left at the first pixel, where ReadFirstLine starts without a seek.
int32_t _TgaGLL::ReadHeaderInfo(CFile& file, XnPictureLoader& loader) {
  if (file.Read(loader.m_header, kTgaHeaderSize) != static_cast<int32_t>(kTgaHeaderSize)) return -1;
  const uint8_t* h = loader.m_header;
  std::memcpy(m_header, h, kTgaHeaderSize);
  const uint32_t mapType = h[1], type = h[2], mapLength = Word(h + 5), mapEntryBits = h[7];
  if (!KnownType(type) || mapType > 1) return -1;
  const bool mapped = type == 1 || type == 9;
  if (mapped && mapType == 0) return -1;
  // At most 256 entries of 3 bytes fit the 768-byte buffer below, and the skip of an unused map
  // also counts on 3 bytes an entry.
  if ((mapped || mapType == 1) && (mapLength > 256 || mapEntryBits != 24)) return -1;
  m_runLength = type > 8;
  m_rightToLeft = (h[17] >> 4) & 1;
  // Bit 5 set means that the top row comes first.
  m_bottomUp = (h[17] & 0x20) == 0;
  if (h[0] && file.Seek(h[0], wml::FileSystem::kSeekCurrent) < 0) return -1;
  loader.m_hasPalette = 0;
  if (mapped) {
    uint8_t compact[256 * 3];
    const int32_t bytes = static_cast<int32_t>(mapLength * 3);
    // A map cut short by the end of the file refuses the picture.
    if (bytes > 0 && file.Read(compact, static_cast<uint32_t>(bytes)) != bytes) return -1;
    // The file keeps blue, green, red; the palette wants red, green, blue.
    for (uint32_t i = 0; i < mapLength; ++i) std::swap(compact[3 * i], compact[3 * i + 2]);
    // Entries beyond a short map become zero rather than keeping colours from an earlier picture.
    std::memset(loader.m_palette, 0, sizeof loader.m_palette);
    QdPalette_FromCompact(loader.m_palette, compact, mapLength);
    loader.m_hasPalette = 1;
  } else if (mapType == 1 && mapLength > 0) {
    // A direct-colour picture may still carry a map; it has to be stepped over to reach the
    // pixels.
    if (file.Seek(mapLength * 3, wml::FileSystem::kSeekCurrent) < 0) return -1;
  }
  const uint32_t depth = h[16];
  const XnPixFormat* format = depth == 8                    ? &XnPixFormat8
                              : depth == 15 || depth == 16  ? &XnPixFormat16
                              : depth == 24                 ? &XnPixFormat24
                              : depth == 32                 ? &XnPixFormat32
                                                            : nullptr;
  if (!format) return -1;
  const uint32_t width = Word(h + 12), height = Word(h + 14);
  if (width > kXnLargestPictureSide || height > kXnLargestPictureSide) return -1;
  loader.m_picture.m_format = *format;
  loader.m_picture.m_size = {width, height};
  loader.m_picture.m_pitch = static_cast<int32_t>(width * format->BytesPerPixel());
  m_width = width;
  // Rounds up to whole bytes, so 15 bits take 2 bytes, the same as 16.
  m_pixelBytes = (depth + 7) / 8;
  m_rowBytes = m_pixelBytes * width;
  m_rowsLeft = height;
  return 0;
}

int32_t _TgaGLL::ReadData(XnRenderArea& target, CFile& file, XnPictureLoader& loader) {
  if (ReadHeaderInfo(file, loader) < 0) return -1;
  return DoRead(target, file, loader);
}

// The row count is taken afresh from the stored header, so ReadHeaderInfo must have run on this
// object.
int32_t _TgaGLL::ReadFirstLine(CFile& file) {
  m_rowsLeft = Word(m_header + 14);
  m_rowBytes = m_pixelBytes * m_width;
  return ReadNextLine(file) < 0 ? -1 : 0;
}

int32_t _TgaGLL::ReadNextLine(CFile& file) {
  // Running out of rows is reported like a failed read; DoRead stops on either.
  if (m_rowsLeft == 0) return -1;
  --m_rowsLeft;
  if (!m_runLength) {
    if (file.Read(m_line, m_rowBytes) != static_cast<int32_t>(m_rowBytes)) return -1;
  } else {
    // Packets never carry into the next row: one that runs past the row's end is cut there.
    uint32_t done = 0;
    while (done < m_width) {
      uint8_t head;
      if (file.Read(&head, 1) != 1) return -1;
      // The low seven bits hold the count less one: 0x83 repeats one pixel 4 times, 0x03 is
      // followed by 4 separate pixels.
      const uint32_t count = (head & 127) + 1u;
      // With a width of 10 and 8 pixels done, a packet of 4 keeps 2. The count is at least 1, so
      // each turn moves forward.
      const uint32_t kept = std::min(count, m_width - done);
      uint8_t* at = m_line + static_cast<size_t>(done) * m_pixelBytes;
      if (head & 0x80) {
        uint8_t pixel[4];
        if (file.Read(pixel, m_pixelBytes) != static_cast<int32_t>(m_pixelBytes)) return -1;
        for (uint32_t i = 0; i < kept; ++i) std::memcpy(at + i * m_pixelBytes, pixel, m_pixelBytes);
      } else {
        if (file.Read(at, kept * m_pixelBytes) != static_cast<int32_t>(kept * m_pixelBytes)) return -1;
        // The cut pixels of a raw packet are still in the file and must be passed over to reach
        // the next packet. A repeated pixel is stored once and leaves nothing behind.
        const uint32_t dropped = (count - kept) * m_pixelBytes;
        if (dropped && file.Seek(dropped, wml::FileSystem::kSeekCurrent) < 0) return -1;
      }
      done += kept;
    }
  }
  if (m_rightToLeft && m_header[16] >= 8) {
    // Mirrors the row while it is still in source pixels, before any conversion. With a width of
    // 5, pixels 0 and 4 and pixels 1 and 3 change places, and the middle one stays.
    for (uint32_t i = 0; i < m_width / 2; ++i) {
      uint8_t* a = m_line + static_cast<size_t>(i) * m_pixelBytes;
      uint8_t* b = m_line + static_cast<size_t>(m_width - 1 - i) * m_pixelBytes;
      for (uint32_t k = 0; k < m_pixelBytes; ++k) std::swap(a[k], b[k]);
    }
  }
  return 0;
}
