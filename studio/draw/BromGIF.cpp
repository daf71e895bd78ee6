// GIF pictures: the first image, LZW decoded a row at a time.
#include <cstring>

#include "studio/QdApp.h"
#include "studio/draw/BromGLL.h"

using wml::FileSystem::CFile;

namespace {

// Row steps of passes 0 to 4, then the first rows of passes 1 to 4.
constexpr uint32_t kInterlace[10] = {8, 8, 4, 2, 0, 4, 2, 1, 0, 0};
// Entry n keeps the low n bits; code sizes go up to 12, the last entry.
constexpr uint32_t kCodeMask[13] = {0, 1, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095};
// One entry for each 12-bit code, so a masked code cannot index outside the prefix and suffix
// tables.
constexpr uint32_t kTableSize = 4096;

// A count of zero succeeds without touching the file; a short read counts as a failure.
bool ReadAll(CFile& file, void* buffer, uint32_t count) {
  return count == 0 || file.Read(buffer, count) == static_cast<int32_t>(count);
}

uint32_t Le16(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }

}  // namespace

// The table is 256 three-byte entries, 768 bytes, and is read from where the 13-byte header ends.
int32_t _BromGIFGLL::_GifReadPalette(CFile& file, XnPalette* palette) {
  if (!ReadAll(file, m_palette, sizeof m_palette)) return -1;
  QdPalette_FromCompact(palette, m_palette, 256);
  return 0;
}

int32_t _BromGIFGLL::ReadHeaderInfo(CFile& file, XnPictureLoader& loader) {
  if (!ReadAll(file, loader.m_header, 13)) return -1;
  std::memcpy(m_header, loader.m_header, 13);
  if (std::memcmp(m_header, "GIF", 3) != 0) return -1;
  m_width = Le16(m_header + 6);
  m_height = Le16(m_header + 8);
  if (m_width > kXnLargestPictureSide || m_height > kXnLargestPictureSide) return -1;
  loader.m_picture.m_size = {m_width, m_height};
  loader.m_picture.m_pitch = static_cast<int32_t>(m_width);
  // The low three bits n stand for 2^(n+1) table entries. Only 7, meaning 256, is accepted, even
  // when bit 7 says that no table follows.
  if ((m_header[10] & 7) != 7) return -1;
  loader.m_hasPalette = 0;
  loader.m_picture.m_format = XnPixFormat8;
  if (m_header[10] & 0x80) {
    if (_GifReadPalette(file, loader.m_palette) < 0) return -1;
    loader.m_hasPalette = 1;
  }
  return 0;
}

// The header comes first because DoRead takes the sizes and format from it. The three tables live
// for this one call; the decoder's state is set up later, in ReadFirstLine.
int32_t _BromGIFGLL::ReadData(XnRenderArea& target, CFile& file, XnPictureLoader& loader) {
  if (ReadHeaderInfo(file, loader) < 0) return -1;
  m_stack = static_cast<uint8_t*>(QdMem_Alloc(kTableSize));
  m_suffix = static_cast<uint8_t*>(QdMem_Alloc(kTableSize));
  m_prefix = static_cast<uint16_t*>(QdMem_Alloc(kTableSize * sizeof(uint16_t)));
  int32_t result = -1;
  if (m_stack && m_suffix && m_prefix) {
    m_targetHeight = target.Height();
    result = DoRead(target, file, loader);
  }
  QdMem_Free(m_stack);
  QdMem_Free(m_suffix);
  QdMem_Free(m_prefix);
  m_stack = m_suffix = nullptr;
  m_prefix = nullptr;
  return result;
}

int32_t _BromGIFGLL::ReadFirstLine(CFile& file) {
  m_bottomUp = 0;
  uint8_t byte;
  if (!ReadAll(file, &byte, 1)) return -1;
  // One extension block may stand before the image.
  if (byte == 0x21) {
    uint8_t label, size;
    if (!ReadAll(file, &label, 1)) return -1;
    for (;;) {
      if (!ReadAll(file, &size, 1)) return -1;
      if (size == 0) break;
      uint8_t skipped[255];
      if (!ReadAll(file, skipped, size)) return -1;
    }
    if (!ReadAll(file, &byte, 1)) return -1;
  }
  if (byte != 0x2C) return -1;
  uint8_t descriptor[9];
  if (!ReadAll(file, descriptor, 9)) return -1;
  // Bit 7 announces a local colour table, which is refused.
  if (descriptor[8] & 0x80) return -1;
  m_interlaced = (descriptor[8] & 0x40) != 0;
  uint8_t minimum;
  if (!ReadAll(file, &minimum, 1)) return -1;
  if (minimum < 2 || minimum > 9) return -1;
  m_minimum = minimum;
  // With a minimum of 8, clear is 256, end is 257, the first free entry is 258, codes start at 9
  // bits and the limit is 512.
  m_clear = 1 << minimum;
  m_end = m_clear + 1;
  m_firstFree = m_next = m_clear + 2;
  m_codeSize = minimum + 1;
  m_limit = 1 << m_codeSize;
  m_bits = m_bitCount = m_blockLeft = m_blockAt = 0;
  m_pass = m_row = 0;
  m_firstRow = nullptr;
  m_top = 0;
  m_previous = m_firstPixel = 0;
  return ReadNextLine(file) < 0 ? -1 : 0;
}

int32_t _BromGIFGLL::NextByte(CFile& file, uint32_t& byte) {
  // Code bytes come in blocks led by a length byte. A length of 0 closes the data and is returned
  // as a failure, which ends the picture.
  if (m_blockLeft == 0) {
    uint8_t size;
    if (!ReadAll(file, &size, 1) || size == 0 || !ReadAll(file, m_block, size)) return -1;
    m_blockLeft = size;
    m_blockAt = 0;
  }
  byte = m_block[m_blockAt++];
  --m_blockLeft;
  return 0;
}

// Codes are packed from each byte's least significant bit.
int32_t _BromGIFGLL::_GifGetNextCode(CFile& file) {
  // Fewer than 12 bits are waiting whenever a byte is added, so 32 bits are enough. With 9-bit
  // codes, bytes 0x00 and 0x05 give code 256 and leave 7 bits holding 2.
  while (m_bitCount < static_cast<uint32_t>(m_codeSize)) {
    uint32_t byte;
    if (NextByte(file, byte) < 0) return -1;
    m_bits |= byte << m_bitCount;
    m_bitCount += 8;
  }
  const int32_t code = static_cast<int32_t>(m_bits & kCodeMask[m_codeSize]);
  m_bits >>= m_codeSize;
  m_bitCount -= static_cast<uint32_t>(m_codeSize);
  return code;
}

bool _BromGIFGLL::Push(int32_t value) {
  if (m_top >= kTableSize) return false;
  m_stack[m_top++] = static_cast<uint8_t>(value);
  return true;
}

int32_t _BromGIFGLL::ReadNextLine(CFile& file) {
  uint32_t x = 0;
  const auto pop = [&] {
    while (m_top > 0 && x < m_width) m_line[x++] = m_stack[--m_top];
    return x >= m_width;
  };
  // A string may run past the end of a row; the pixels still on the stack open the next one.
  if (pop()) return 0;
  for (;;) {
    int32_t code = _GifGetNextCode(file);
    if (code < 0 || code == m_end) return -1;
    if (code == m_clear) {
      m_codeSize = m_minimum + 1;
      m_next = m_firstFree;
      m_limit = 1 << m_codeSize;
      do {
        code = _GifGetNextCode(file);
      } while (code == m_clear);
      if (code < 0 || code == m_end) return -1;
      // Just after a clear the table has no strings, so a code above the plain pixels is taken as
      // pixel 0.
      if (code >= m_next) code = 0;
      m_previous = m_firstPixel = code;
      m_line[x++] = static_cast<uint8_t>(code);
      if (x >= m_width) return 0;
      continue;
    }
    // A code beyond the next one names nothing: the picture ends there.
    if (code > m_next) return -1;
    int32_t value = code;
    // This code names the entry about to be added: the previous string plus its own first pixel.
    // With a minimum of 2, codes 1 and 6 after a clear give 1, then 1 1.
    if (code == m_next) {
      if (!Push(m_firstPixel)) return -1;
      value = m_previous;
    }
    // Strings unwind from last pixel to first, and the stack turns them round. A prefix is always
    // a smaller code than its entry, so the walk ends.
    while (value >= m_firstFree) {
      if (!Push(m_suffix[value])) return -1;
      value = m_prefix[value];
    }
    if (!Push(value)) return -1;
    if (m_next < m_limit) {
      m_firstPixel = value;
      m_suffix[m_next] = static_cast<uint8_t>(value);
      m_prefix[m_next] = static_cast<uint16_t>(m_previous);
      ++m_next;
      m_previous = code;
    }
    // When m_next reaches 512, codes widen to 10 bits. At 12 bits the limit stays 4096 and the
    // table stands still until the next clear code.
    if (m_next >= m_limit && m_codeSize <= 11) {
      m_limit <<= 1;
      ++m_codeSize;
    }
    if (pop()) return 0;
  }
}

// Interlaced rows land pass by pass: 0, 8, 16, ...; 4, 12, ...; 2, 6, ...; 1, 3, ...
void _BromGIFGLL::WriteLine() {
  // On the first call m_destination still points at the target's top row, from which later rows
  // are measured.
  if (!m_firstRow) m_firstRow = m_destination;
  if (m_row < m_targetHeight) std::memcpy(m_destination, m_line, m_copyLength);
  if (m_interlaced) {
    // A height of 10 gives the rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    m_row += kInterlace[m_pass];
    // Passes with no row inside the picture are passed over.
    while (m_row >= m_height && m_pass < 4) m_row = kInterlace[5 + m_pass++];
  } else {
    ++m_row;
  }
  m_destination = m_firstRow + static_cast<int64_t>(m_row) * m_destinationStep;
}

int32_t XnGIFLoader::ReadHeaderInfo(CFile& file, XnRenderArea*) {
  _BromGIFGLL lines;
  return lines.ReadHeaderInfo(file, *this) < 0 ? -1 : 0;
}

// The header is read again here without a seek, so the file must stand at its start.
int32_t XnGIFLoader::ReadData(XnRenderArea& target, CFile& file, XnRenderArea*) {
  _BromGIFGLL lines;
  return lines.ReadData(target, file, *this) < 0 ? -1 : 0;
}

// Reads at the current position and leaves the file three bytes further on.
int32_t XnGIFLoader::ValidImage(CFile& file) {
  uint8_t magic[3];
  if (file.GetSize() < 3 || !ReadAll(file, magic, 3)) return 0;
  return std::memcmp(magic, "GIF", 3) == 0 ? 1 : 0;
}
