// BMP and PCX pictures.
#include <algorithm>
#include <cstring>

#include "studio/QdApp.h"
#include "studio/draw/BromGLL.h"

using wml::FileSystem::CFile;
using wml::FileSystem::kSeekCurrent;
using wml::FileSystem::kSeekEnd;
using wml::FileSystem::kSeekStart;

namespace {

uint32_t Le16(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

bool ReadAll(CFile& file, void* buffer, uint32_t count) {
  return count == 0 || file.Read(buffer, count) == static_cast<int32_t>(count);
}

void Describe(XnPictureLoader& loader, const XnPixFormat& format, uint32_t width, uint32_t height) {
  loader.m_picture.m_format = format;
  loader.m_picture.m_size = {width, height};
  loader.m_picture.m_pitch = static_cast<int32_t>(width * format.BytesPerPixel());
}

}  // namespace

// ---- BMP ----

_BromBMPGLL::~_BromBMPGLL() { QdMem_Free(m_data); }

int32_t _BromBMPGLL::ReadHeaderInfo(CFile& file, XnPictureLoader& loader) {
  if (!ReadAll(file, m_fileHeader, 14)) return -1;
  if (m_fileHeader[0] != 'B' || m_fileHeader[1] != 'M') return -1;
  const int32_t size = file.GetSize();
  if (size < 0 || Le32(m_fileHeader + 2) != static_cast<uint32_t>(size)) return -1;
  m_fileSize = static_cast<uint32_t>(size);
  if (!ReadAll(file, loader.m_header, 40)) return -1;
  std::memcpy(m_info, loader.m_header, 40);
  const int32_t width = static_cast<int32_t>(Le32(m_info + 4)), height = static_cast<int32_t>(Le32(m_info + 8));
  m_bits = Le16(m_info + 14);
  if (Le32(m_info) != 40 || width <= 0 || height <= 0 || Le16(m_info + 12) != 1 ||
      (m_bits != 4 && m_bits != 8 && m_bits != 24))
    return -1;
  if (static_cast<uint32_t>(width) > kXnLargestPictureSide || static_cast<uint32_t>(height) > kXnLargestPictureSide)
    return -1;
  m_width = static_cast<uint32_t>(width);
  m_height = static_cast<uint32_t>(height);
  m_compression = Le32(m_info + 16);
  m_imageSize = Le32(m_info + 20);
  m_dataOffset = Le32(m_fileHeader + 10);
  loader.m_hasPalette = 0;
  const uint32_t used = Le32(m_info + 32);
  if (m_bits != 24 && used != 0) {
    if (used <= 255) std::memset(loader.m_palette, 0, sizeof loader.m_palette);
    // A table longer than 256 entries: the rest is skipped (the pixels are sought by offset).
    const uint32_t kept = std::min<uint32_t>(used, 256);
    if (!ReadAll(file, loader.m_palette, kept * 4)) return -1;
    loader.m_hasPalette = 1;
    for (uint32_t i = 0; i < kept; ++i) std::swap(loader.m_palette[i].red, loader.m_palette[i].blue);
  }
  Describe(loader, m_bits == 24 ? XnPixFormat24 : XnPixFormat8, m_width, m_height);
  return file.Seek(m_dataOffset, kSeekStart) == static_cast<int32_t>(m_dataOffset) ? 0 : -1;
}

int32_t _BromBMPGLL::ReadData(XnRenderArea& target, CFile& file, XnPictureLoader& loader) {
  if (ReadHeaderInfo(file, loader) < 0) return -1;
  return DoRead(target, file, loader);
}

uint32_t _BromBMPGLL::GetSourceLineLength() {
  if (m_bits == 4) return (m_width + 7) & ~3u;
  return static_cast<uint32_t>((uint64_t{m_width} * m_bits / 8 + 3) & ~uint64_t{3});
}

int32_t _BromBMPGLL::ReadFirstLine(CFile& file) {
  m_rowsLeft = m_height;
  if (m_compression == 1) {
    if (m_bits != 8) return -1;
    // The run-length data must lie within the file.
    if (m_imageSize == 0 || uint64_t{m_dataOffset} + m_imageSize > m_fileSize) return -1;
    m_data = static_cast<uint8_t*>(QdMem_Alloc(m_imageSize));
    if (!m_data) return -1;
    if (!ReadAll(file, m_data, m_imageSize)) {
      QdMem_Free(m_data);
      m_data = nullptr;
      return -1;
    }
    m_cursor = 0;
    m_skipLines = 0;
    m_startColumn = 0;
    m_endOfBitmap = false;
  } else if (m_compression == 0) {
    const uint64_t pixels = m_bits == 4 ? uint64_t{m_width} + 1 : m_width;
    m_rowBytes = static_cast<uint32_t>((m_bits * pixels / 8 + 3) & ~uint64_t{3});
  } else {
    return -1;
  }
  m_bottomUp = 1;
  return ReadNextLine(file) < 0 ? -1 : 0;
}

int32_t _BromBMPGLL::ReadNextLine(CFile& file) {
  if (m_rowsLeft == 0) return -1;
  --m_rowsLeft;
  if (m_compression == 1) return ReadRunLengthLine();
  if (!ReadAll(file, m_line, m_rowBytes)) return -1;
  if (m_bits == 4)
    for (uint32_t j = (m_width + 1) / 2; j-- > 0;) {
      const uint8_t b = m_line[j];
      m_line[2 * j] = b >> 4;
      m_line[2 * j + 1] = b & 15;
    }
  return 0;
}

// One row of run-length data. Writing stops at the row's end and reading at the data's end; the
// pixels a row does not write keep the previous row's. The rows are decoded in a buffer of their
// own: the line buffer is converted in place for targets of other formats.
int32_t _BromBMPGLL::ReadRunLengthLine() {
  if (m_endOfBitmap) {
    QdMem_Free(m_data);
    m_data = nullptr;
    return -1;
  }
  if (m_row.size() != m_width) m_row.assign(m_width, 0);
  const auto done = [&] {
    std::memcpy(m_line, m_row.data(), m_width);
    return 0;
  };
  if (m_skipLines > 0) {
    --m_skipLines;
    return done();
  }
  uint32_t column = m_startColumn;
  m_startColumn = 0;
  const auto put = [&](uint8_t value) {
    if (column < m_width) m_row[column] = value;
    ++column;
  };
  for (;;) {
    if (m_imageSize - m_cursor < 2) {
      m_endOfBitmap = true;
      return done();
    }
    const uint32_t count = m_data[m_cursor], value = m_data[m_cursor + 1];
    m_cursor += 2;
    if (count > 0) {
      for (uint32_t i = 0; i < count && column < m_width; ++i) put(static_cast<uint8_t>(value));
      continue;
    }
    switch (value) {
      case 0:
        return done();
      case 1:
        m_endOfBitmap = true;
        return done();
      case 2: {
        if (m_imageSize - m_cursor < 2) {
          m_endOfBitmap = true;
          return done();
        }
        const uint32_t dx = m_data[m_cursor], dy = m_data[m_cursor + 1];
        m_cursor += 2;
        column = std::min(column + dx, m_width);
        if (dy > 0) {
          m_skipLines = dy - 1;
          m_startColumn = column;
          return done();
        }
        break;
      }
      default: {
        const uint32_t available = std::min(value, m_imageSize - m_cursor);
        for (uint32_t i = 0; i < available; ++i) put(m_data[m_cursor + i]);
        m_cursor += available;
        if (value & 1 && m_cursor < m_imageSize) ++m_cursor;
        break;
      }
    }
  }
}

int32_t XnBMPLoader::ReadHeaderInfo(CFile& file, XnRenderArea*) {
  _BromBMPGLL lines;
  return lines.ReadHeaderInfo(file, *this) < 0 ? -1 : 0;
}

int32_t XnBMPLoader::ReadData(XnRenderArea& target, CFile& file, XnRenderArea*) {
  _BromBMPGLL lines;
  return lines.ReadData(target, file, *this) < 0 ? -1 : 0;
}

int32_t XnBMPLoader::ValidImage(CFile& file) {
  uint8_t magic[2];
  if (file.GetSize() <= 1 || !ReadAll(file, magic, 2)) return 0;
  return magic[0] == 'B' && magic[1] == 'M' ? 1 : 0;
}

// ---- PCX ----

int32_t _BromPCXGLL::ReadHeaderInfo(CFile& file, XnPictureLoader& loader) {
  if (!ReadAll(file, m_header, 128)) return -1;
  std::memcpy(loader.m_header, m_header, 128);
  m_planes = m_header[65];
  if (m_header[3] != 8 || (m_planes != 1 && m_planes != 3)) return -1;
  const uint32_t xMin = Le16(m_header + 4), yMin = Le16(m_header + 6), xMax = Le16(m_header + 8),
                 yMax = Le16(m_header + 10);
  if (xMax < xMin || yMax < yMin) return -1;
  m_width = xMax - xMin + 1;
  m_height = yMax - yMin + 1;
  m_bytesPerLine = Le16(m_header + 66);
  // A plane's bytes must hold the row; so the interleaved row fits where the planes were.
  if (m_width > kXnLargestPictureSide || m_height > kXnLargestPictureSide || m_bytesPerLine < m_width) return -1;
  Describe(loader, m_planes == 3 ? XnPixFormat24 : XnPixFormat8, m_width, m_height);
  loader.m_hasPalette = 0;
  const int32_t size = file.GetSize();
  if (size < 769 || file.Seek(static_cast<uint32_t>(-769), kSeekEnd) != size - 769) return -1;
  uint8_t tail[769];
  if (!ReadAll(file, tail, 769)) return -1;
  if (tail[0] == 12) {
    QdPalette_FromCompact(loader.m_palette, tail + 1, 256);
    loader.m_hasPalette = 1;
  }
  return file.Seek(128, kSeekStart) == 128 ? 0 : -1;
}

int32_t _BromPCXGLL::ReadData(XnRenderArea& target, CFile& file, XnPictureLoader& loader) {
  if (ReadHeaderInfo(file, loader) < 0) return -1;
  return DoRead(target, file, loader);
}

uint32_t _BromPCXGLL::GetSourceLineLength() { return m_bytesPerLine * m_planes * (m_planes == 3 ? 2 : 1); }

int32_t _BromPCXGLL::ReadFirstLine(CFile& file) {
  m_bottomUp = 0;
  m_encodedPerRow = m_bytesPerLine * m_planes;
  m_rowsLeft = m_height;
  m_pendingCount = 0;
  return ReadNextLine(file) < 0 ? -1 : 0;
}

int32_t _BromPCXGLL::ReadNextLine(CFile& file) {
  if (m_rowsLeft == 0) return -1;
  --m_rowsLeft;
  uint8_t* out = m_line + (m_planes == 3 ? m_encodedPerRow : 0);
  uint32_t done = 0;
  // A run longer than the row needs carries into the next one.
  const auto run = [&] {
    const uint32_t n = std::min(m_pendingCount, m_encodedPerRow - done);
    std::memset(out + done, m_pendingValue, n);
    done += n;
    m_pendingCount -= n;
  };
  run();
  while (done < m_encodedPerRow) {
    uint8_t b;
    if (!ReadAll(file, &b, 1)) return -1;
    if (b < 0xC0) {
      out[done++] = b;
      continue;
    }
    if (!ReadAll(file, &m_pendingValue, 1)) return -1;
    m_pendingCount = b & 0x3F;
    run();
  }
  if (m_planes == 3) {
    const uint8_t* plane0 = out;
    const uint8_t* plane1 = out + m_bytesPerLine;
    const uint8_t* plane2 = out + 2 * m_bytesPerLine;
    for (uint32_t i = 0; i < m_width; ++i) {
      m_line[3 * i] = plane2[i];
      m_line[3 * i + 1] = plane1[i];
      m_line[3 * i + 2] = plane0[i];
    }
  }
  return 0;
}

int32_t XnPCXLoader::ReadHeaderInfo(CFile& file, XnRenderArea*) {
  _BromPCXGLL lines;
  return lines.ReadHeaderInfo(file, *this) < 0 ? -1 : 0;
}

int32_t XnPCXLoader::ReadData(XnRenderArea& target, CFile& file, XnRenderArea*) {
  _BromPCXGLL lines;
  return lines.ReadData(target, file, *this) < 0 ? -1 : 0;
}

int32_t XnPCXLoader::ValidImage(CFile& file) {
  uint8_t first;
  if (file.GetSize() <= 0 || !ReadAll(file, &first, 1)) return 0;
  return first == 0x0A ? 1 : 0;
}
