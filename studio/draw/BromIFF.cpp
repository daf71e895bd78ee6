// IFF (ILBM and PBM) and TIM pictures.
#include <algorithm>
#include <cstring>

#include "studio/draw/BromGLL.h"

using wml::FileSystem::CFile;
using wml::FileSystem::kSeekCurrent;
using wml::FileSystem::kSeekStart;

namespace {

// IFF stores numbers most significant byte first, so the bytes 01 40 read as 320. TIM stores them
// the other way round and uses the Le pair below.
uint32_t Be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
uint32_t Be32(const uint8_t* p) { return Be16(p) << 16 | Be16(p + 2); }
uint32_t Le16(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// A short read counts as failure just like an error return, so callers never work on a half-filled
// buffer they take for whole. A count of zero succeeds without touching the file.
bool ReadAll(CFile& file, void* buffer, uint32_t count) {
  return count == 0 || file.Read(buffer, count) == static_cast<int32_t>(count);
}

bool Tag(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

void Describe(XnPictureLoader& loader, const XnPixFormat& format, uint32_t width, uint32_t height) {
  loader.m_picture.m_format = format;
  loader.m_picture.m_size = {width, height};
  // Rows are packed with no padding: 101 pixels of 3 bytes give a pitch of 303.
  loader.m_picture.m_pitch = static_cast<int32_t>(width * format.BytesPerPixel());
}

// Steps over a chunk's data, padded to even, its length taken as 31 bits; false when that passes
// the end of the file (a relative seek that large would wrap backwards).
bool SkipChunk(CFile& file, const uint8_t* chunk) {
  // Adding 1 and clearing the lowest bit rounds up to even: 7 becomes 8 and 8 stays 8. The sum is
  // done in 64 bits, so neither this nor the position added below can wrap.
  const uint64_t skip = ((uint64_t{Be32(chunk + 4)} & 0x7FFFFFFF) + 1) & ~uint64_t{1};
  const int32_t at = file.GetPos(), size = file.GetSize();
  if (at < 0 || size < 0 || at + skip > static_cast<uint64_t>(size)) return false;
  return file.Seek(static_cast<uint32_t>(skip), kSeekCurrent) >= 0;
}

}  // namespace

// ---- IFF ----

int32_t _BromIFFGLL::ReadHeaderInfo(CFile& file, XnPictureLoader& loader) {
  // The 40 bytes are the 12-byte FORM header, the 8-byte BMHD chunk header and 20 bytes of BMHD
  // data. Width lies at 20, height at 22, the number of planes at 28 and the compression at 30.
  if (!ReadAll(file, loader.m_header, 40)) return -1;
  std::memcpy(m_header, loader.m_header, 40);
  // BMHD has to follow the form type directly, and only pictures of eight planes are taken, which
  // is what lets every pixel fit one byte.
  if (!Tag(m_header, "FORM") || !(Tag(m_header + 8, "ILBM") || Tag(m_header + 8, "PBM ")) ||
      !Tag(m_header + 12, "BMHD") || m_header[28] != 8)
    return -1;
  m_ilbm = Tag(m_header + 8, "ILBM");
  m_width = Be16(m_header + 20);
  m_height = Be16(m_header + 22);
  if (m_width > kXnLargestPictureSide || m_height > kXnLargestPictureSide) return -1;
  loader.m_hasPalette = 0;
  Describe(loader, XnPixFormat8, m_width, m_height);
  // Running out of chunks is the normal end and gives success, so a picture without a colour map
  // still loads its header, with m_hasPalette left at 0. BODY is stepped over like any unknown
  // chunk, so a CMAP behind it is found too.
  for (;;) {
    if (!ReadAll(file, m_chunk, 8)) return 0;
    if (Tag(m_chunk, "CMAP")) {
      // 768 is 256 entries of three bytes. The length is even, so no pad byte follows the map.
      if (Be32(m_chunk + 4) != 768) return -1;
      uint8_t map[768];
      if (!ReadAll(file, map, 768)) continue;
      QdPalette_FromCompact(loader.m_palette, map, 256);
      loader.m_hasPalette = 1;
      continue;
    }
    if (!SkipChunk(file, m_chunk)) return 0;
  }
}

int32_t _BromIFFGLL::ReadData(XnRenderArea& target, CFile& file, XnPictureLoader& loader) {
  // The header has to be read first, because the line readers take width, height, plane layout and
  // compression from it.
  if (ReadHeaderInfo(file, loader) < 0) return -1;
  return DoRead(target, file, loader);
}

uint32_t _BromIFFGLL::GetSourceLineLength() {
  // An ILBM line needs room twice over: the finished pixels in the first half and the plane bytes
  // in the second. A width of 20 rounds up to 32 pixels, which gives 64 bytes.
  if (m_ilbm) return 2 * 8 * 2 * ((m_width + 15) / 16);
  return (m_width + 7) & ~7u;
}

int32_t _BromIFFGLL::ReadFirstLine(CFile& file) {
  // The header pass has walked on through the chunks, so this goes back to the first chunk behind
  // BMHD to look for BODY.
  if (file.Seek(40, kSeekStart) != 40) return -1;
  m_bottomUp = 0;
  m_rowsRead = 0;
  if (m_ilbm) {
    m_planes = 8;
    // Each plane's row is padded to a 16-bit word. For a width of 20 that is 4 bytes per plane and
    // 32 for all eight, so the file bytes are read in at offset 32.
    m_planeRowBytes = 2 * ((m_width + 15) / 16);
    m_rowBytes = 8 * m_planeRowBytes;
    m_fileBytesAt = m_rowBytes;
  } else {
    m_planes = 1;
    // A PBM row already holds one byte per pixel, padded to even, and is read straight to the
    // start of the line.
    m_rowBytes = (m_width + 1) & ~1u;
    m_fileBytesAt = 0;
  }
  // Unlike in the header pass, running out of chunks here is a failure, since without BODY there
  // are no pixels.
  for (;;) {
    if (!ReadAll(file, m_chunk, 8)) return -1;
    if (Tag(m_chunk, "BODY")) break;
    if (!SkipChunk(file, m_chunk)) return -1;
  }
  return ReadNextLine(file) < 0 ? -1 : 0;
}

int32_t _BromIFFGLL::ReadNextLine(CFile& file) {
  // The row is counted before it is read, so the call after the last row fails, as does the first
  // call for a picture of height 0.
  if (++m_rowsRead > m_height) return -1;
  uint8_t* out = m_line + m_fileBytesAt;
  if (m_header[30] == 0) {
    if (!ReadAll(file, out, m_rowBytes)) return -1;
  } else {
    // Byte runs; what would reach past the row's end is read and dropped.
    uint32_t done = 0;
    while (done < m_rowBytes) {
      // A control of 0 to 127 copies the next control + 1 bytes, and one of -1 to -127 repeats the
      // next byte 1 - control times, so 2 copies three bytes and -2 repeats one byte three times.
      // A control of -128 does nothing and has no data byte.
      int8_t control;
      if (!ReadAll(file, &control, 1)) return -1;
      if (control >= 0) {
        const uint32_t n = static_cast<uint32_t>(control) + 1;
        uint8_t bytes[128];
        // All n bytes are read even when fewer are kept, so that the file stands at the next
        // control byte when the next row starts.
        if (!ReadAll(file, bytes, n)) return -1;
        const uint32_t kept = std::min(n, m_rowBytes - done);
        std::memcpy(out + done, bytes, kept);
        done += kept;
      } else if (control != -128) {
        uint8_t value;
        if (!ReadAll(file, &value, 1)) return -1;
        const uint32_t kept = std::min<uint32_t>(1 - control, m_rowBytes - done);
        std::memset(out + done, value, kept);
        done += kept;
      }
    }
  }
  if (m_ilbm) {
    // Gathers each pixel from the eight plane rows: bit 7 - k of byte c in plane p becomes bit p
    // of pixel 8 * c + k. Pixels fill only the first m_rowBytes bytes, below m_fileBytesAt, so no
    // plane byte is overwritten before it is used.
    for (uint32_t c = 0; c < m_planeRowBytes; ++c)
      for (uint32_t k = 0; k < 8; ++k) {
        uint8_t pixel = 0;
        for (uint32_t p = 0; p < 8; ++p) pixel |= ((out[p * m_planeRowBytes + c] >> (7 - k)) & 1) << p;
        m_line[8 * c + k] = pixel;
      }
  }
  return 0;
}

int32_t XnIFFLoader::ReadHeaderInfo(CFile& file, XnRenderArea*) {
  // The line reader lives only for this call; what outlasts it is the header, palette and picture
  // description it wrote into this loader.
  _BromIFFGLL lines;
  return lines.ReadHeaderInfo(file, *this) < 0 ? -1 : 0;
}

int32_t XnIFFLoader::ReadData(XnRenderArea& target, CFile& file, XnRenderArea*) {
  _BromIFFGLL lines;
  return lines.ReadData(target, file, *this) < 0 ? -1 : 0;
}

int32_t XnIFFLoader::ValidImage(CFile& file) {
  // A looser test than ReadHeaderInfo: plane count and size are not looked at, so a picture
  // accepted here can still be refused there. The file is left 40 bytes further on.
  uint8_t header[40];
  if (file.GetSize() < 40 || !ReadAll(file, header, 40)) return 0;
  return Tag(header, "FORM") && (Tag(header + 8, "ILBM") || Tag(header + 8, "PBM ")) && Tag(header + 12, "BMHD");
}

// ---- TIM ----

namespace {
// 16-bit TIM pixels: red in the low bits; bit 15 lies outside every mask.
const XnPixFormat kTim16 = {0x001F, 0x03E0, 0x7C00, 0, 16, 0};
}  // namespace

int32_t _TimGLL::ReadHeaderInfo(CFile& file, XnPictureLoader& loader) {
  // On success the file stands at the first pixel row, behind the optional palette block and the
  // image block's 12-byte header. ReadFirstLine does no seek and relies on that position.
  if (!ReadAll(file, loader.m_header, 8)) return -1;
  m_id = Le32(loader.m_header);
  m_flags = Le32(loader.m_header + 4);
  // The low three bits give the pixel kind: 0 for 4-bit, 1 for 8-bit, 2 for 16-bit and 3 for
  // 24-bit pixels. Bit 3 marks a palette block, so flags 8 and 9 are the two indexed kinds with a
  // palette.
  m_mode = m_flags & 7;
  if (m_id != 0x10 || m_mode >= 4) return -1;
  loader.m_hasPalette = 0;
  if (m_flags == 8 || m_flags == 9) {
    loader.m_hasPalette = 1;
    uint8_t block[12];
    if (!ReadAll(file, block, 12)) return -1;
    // The product is taken in 64 bits since both factors can reach 65535. The block length must
    // agree with it, 44 for 16 entries, and the limit of 256 keeps the read within colours.
    const uint64_t entries = uint64_t{Le16(block + 8)} * Le16(block + 10);
    if (Le32(block) != 12 + 2 * entries || entries > 256) return -1;
    uint8_t colours[512];
    if (!ReadAll(file, colours, static_cast<uint32_t>(2 * entries))) return -1;
    // A 16-colour palette fills only the first entries; the rest stay black.
    std::memset(loader.m_palette, 0, sizeof loader.m_palette);
    for (uint32_t i = 0; i < entries; ++i) {
      const uint32_t c = Le16(colours + 2 * i);
      // Five bits are widened by a factor of 8, so the brightest value, 31, becomes 248 and not
      // 255.
      loader.m_palette[i] = {static_cast<uint8_t>((c & 31) * 8), static_cast<uint8_t>((c >> 5 & 31) * 8),
                             static_cast<uint8_t>((c >> 10 & 31) * 8), 0};
    }
  }
  m_bottomUp = 0;
  uint8_t image[12];
  if (!ReadAll(file, image, 12)) return -1;
  m_units = Le16(image + 8);
  m_height = Le16(image + 10);
  if (Le32(image) != 12 + 2 * uint64_t{m_units} * m_height) return -1;
  static const XnPixFormat* const kFormats[4] = {&XnPixFormat8, &XnPixFormat8, &kTim16, &XnPixFormat24};
  // The stored width counts 16-bit units, not pixels. With 160 units the picture is 640, 320, 160
  // or 106 pixels wide for modes 0 to 3; the last is 320 bytes divided by 3, rounded down.
  m_width = m_mode == 0 ? 4 * m_units : m_mode == 1 ? 2 * m_units : m_mode == 2 ? m_units : 2 * m_units / 3;
  if (m_width > kXnLargestPictureSide || m_height > kXnLargestPictureSide) return -1;
  Describe(loader, *kFormats[m_mode], m_width, m_height);
  return 0;
}

int32_t _TimGLL::ReadData(XnRenderArea& target, CFile& file, XnPictureLoader& loader) {
  if (ReadHeaderInfo(file, loader) < 0) return -1;
  return DoRead(target, file, loader);
}

int32_t _TimGLL::ReadFirstLine(CFile& file) {
  m_rowsLeft = m_height;
  // The row length follows from the units, not the pixel width: 160 units are 320 bytes, of which
  // 106 24-bit pixels use 318. The two left over must still be read to reach the next row.
  m_rowBytes = 2 * m_units;
  return ReadNextLine(file) < 0 ? -1 : 0;
}

int32_t _TimGLL::ReadNextLine(CFile& file) {
  if (m_rowsLeft == 0) return -1;
  --m_rowsLeft;
  if (!ReadAll(file, m_line, m_rowBytes)) return -1;
  if (m_mode == 0) {
    // Widens in place from the last byte to the first, because pixels 2 * j and 2 * j + 1 land at
    // or beyond byte j and going forwards would overwrite bytes not yet split. The low nibble is
    // the left pixel.
    for (uint32_t j = m_rowBytes; j-- > 0;) {
      const uint8_t b = m_line[j];
      m_line[2 * j] = b & 15;
      m_line[2 * j + 1] = b >> 4;
    }
  } else if (m_mode == 3) {
    // TIM stores 24-bit pixels with red first; the swap puts blue first.
    for (uint32_t i = 0; i < m_width; ++i) std::swap(m_line[3 * i], m_line[3 * i + 2]);
  }
  return 0;
}

int32_t XnTIMLoader::ReadHeaderInfo(CFile& file, XnRenderArea*) {
  _TimGLL lines;
  return lines.ReadHeaderInfo(file, *this) < 0 ? -1 : 0;
}

int32_t XnTIMLoader::ReadData(XnRenderArea& target, CFile& file, XnRenderArea*) {
  _TimGLL lines;
  return lines.ReadData(target, file, *this) < 0 ? -1 : 0;
}

int32_t XnTIMLoader::ValidImage(CFile& file) {
  uint8_t id[4];
  // Only the leading id number is tested, so an unknown mode or a wrong block length shows up
  // later, in ReadHeaderInfo.
  if (file.GetSize() < 4 || !ReadAll(file, id, 4)) return 0;
  return Le32(id) == 0x10 ? 1 : 0;
}
