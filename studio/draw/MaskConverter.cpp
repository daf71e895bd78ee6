/*
 * Turns rows of pixels from one format into another: masked to masked, palette to masked, and
 * masked to palette. A converter is set up first, which derives rotations, shifts or lookup tables
 * from the channel masks; its line methods then walk the row forwards or backwards. The masked
 * converter folds its own Convert into tables indexed by source byte, so Convert stays the
 * definition that the quicker loops are built from. The masked-to-palette converter has
 * CInverseMap fill a map of nearest indices, and searches the palette directly when memory for it
 * cannot be had.
 */
#include "studio/draw/MaskConverter.h"

#include <emmintrin.h>

#include <cstring>
#include <new>

namespace {

// Zero has its own branch since value << 32 is undefined. Counts wrap at 32, so a right rotation
// by 24 moves bits up by 8.
uint32_t RotateRight(uint32_t value, uint32_t count) {
  count &= 31;
  return count == 0 ? value : (value >> count | value << (32 - count));
}

// Source pixels as the files store them: least significant byte first.
uint32_t ReadSource(const uint8_t* p, uint32_t bytes) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(p[i]) << (8 * i);
  return value;
}

// Set bits counted down from the highest one.
uint32_t RunFromTop(uint32_t mask) {
  // Counting ends at the first clear bit: 0x07E0 gives 6, and a split mask such as 0xF0F0 gives 4.
  if (mask == 0) return 0;
  uint32_t run = 0;
  for (int32_t bit = XnHighestBit(mask); bit >= 0 && (mask >> bit & 1); --bit) ++run;
  return run;
}

int32_t LowestBit(uint32_t mask) {
  for (int32_t bit = 0; bit < 32; ++bit)
    if (mask >> bit & 1) return bit;
  return -1;
}

// Shifts of 32 or more yield zero here, where the plain operator is undefined; GetShiftBits relies
// on that to silence a channel.
uint32_t Shift(uint32_t value, uint32_t right, uint32_t left) {
  value = right >= 32 ? 0 : value >> right;
  return left >= 32 ? 0 : value << left;
}

// Converts a row with a per-pixel function, in either direction.
template <typename Convert>
void Line(uint8_t* destination, const uint8_t* source, int32_t count, uint32_t destinationBytes, uint32_t sourceBytes,
          bool down, Convert convert) {
  for (int32_t n = 0; n < count; ++n) {
    // Going down matters when a row widens within its own buffer: pixel 5 of a 2-byte row is read
    // from byte 10 and written as four bytes at byte 20, past the sources of pixels 0 to 4 that
    // are still to be read.
    const int32_t i = down ? count - 1 - n : n;
    const uint32_t value = ReadSource(source + static_cast<intptr_t>(i) * sourceBytes, sourceBytes);
    XnStorePixel(destination + static_cast<intptr_t>(i) * destinationBytes, destinationBytes, convert(value));
  }
}

}  // namespace

// ---- Masked to masked ----

void CMaskConverter::GetShiftBits(uint32_t sourceMask, uint32_t destinationMask, int32_t& rotation,
                                  uint32_t& sourceWidth) {
  rotation = 0;
  sourceWidth = 0;
  if (sourceMask == 0 || destinationMask == 0) return;
  // Lines up the top bits of both masks. Red 0xF800 tops out at bit 15 and 0x00FF0000 at bit 23,
  // so 15 - 23 = -8 becomes 24: rotating right by 24 moves the channel up by 8.
  rotation = (XnHighestBit(sourceMask) - XnHighestBit(destinationMask)) & 31;
  sourceWidth = RunFromTop(sourceMask);
  // The four channels share this flag and it is not cleared here, so Init zeroes it before the
  // first call.
  if (sourceWidth < RunFromTop(destinationMask)) m_expand = 1;
}

void CMaskConverter::Init(const XnPixFormat& source, const XnPixFormat& destination) {
  if (!m_byteTables.empty() && m_madeFrom.SameAs(source) && m_madeFor.SameAs(destination)) return;
  m_madeFrom = source;
  m_madeFor = destination;
  m_sourceBytes = source.BytesPerPixel();
  m_destinationBytes = destination.BytesPerPixel();
  const uint32_t sources[4] = {source.redMask, source.greenMask, source.blueMask, source.alphaMask};
  const uint32_t destinations[4] = {destination.redMask, destination.greenMask, destination.blueMask,
                                    destination.alphaMask};
  m_expand = 0;
  for (int c = 0; c < 4; ++c) {
    m_sourceMasks[c] = sources[c];
    m_destinationMasks[c] = destinations[c];
    GetShiftBits(sources[c], destinations[c], m_rotations[c], m_sourceWidths[c]);
  }
  // A source without alpha gives fully set alpha; otherwise alpha is converted like the other
  // channels and the fill stays zero.
  m_alphaFill = source.alphaMask == 0 ? destination.alphaMask : 0;
  m_byteTables.assign(size_t{m_sourceBytes} * 256, 0);
  // Pixel sizes outside one to four bytes leave the tables empty, which sends ConvertLine through
  // Convert pixel by pixel.
  if (m_sourceBytes == 0 || m_sourceBytes > 4 || m_destinationBytes == 0 || m_destinationBytes > 4) {
    m_byteTables.clear();
    return;
  }
  for (uint32_t k = 0; k < m_sourceBytes; ++k)
    for (uint32_t b = 0; b < 256; ++b) {
      uint8_t stored[4] = {};
      // Convert reads the masks, rotations, fill and expand flag, so these must be final before
      // this loop. The fill lands in every entry, which changes nothing because entries are joined
      // with OR.
      XnStorePixel(stored, m_destinationBytes, Convert(b << (8 * k)));
      uint32_t memoryOrder;
      std::memcpy(&memoryOrder, stored, 4);
      m_byteTables[k * 256 + b] = memoryOrder;
    }
  FindWidening();
}

namespace {

uint32_t MemoryOrder(uint32_t value, uint32_t bytes) {
  uint8_t stored[4] = {};
  XnStorePixel(stored, bytes, value);
  uint32_t v;
  std::memcpy(&v, stored, 4);
  return v;
}

// A 5- or 6-bit channel widened to 8 bits by copying its top bits below it.
uint32_t Widen(uint32_t c, uint32_t bits) { return bits == 5 ? (c << 3 | c >> 2) : (c << 2 | c >> 4); }

}  // namespace

void CMaskConverter::FindWidening() {
  // Reset before the tests, so an early return leaves the eight-pixel loop off even after an
  // earlier setup had enabled it.
  for (int32_t& b : m_wideBytes) b = -1;
  if (m_sourceBytes != 2 || m_destinationBytes != 4 || m_sourceMasks[0] != 0xF800 || m_sourceMasks[1] != 0x07E0 ||
      m_sourceMasks[2] != 0x001F || m_sourceMasks[3] != 0)
    return;
  const uint32_t fill = MemoryOrder(Convert(0), 4);
  int32_t at[3];
  const uint32_t whole[3] = {0xF800, 0x07E0, 0x001F};
  for (int c = 0; c < 3; ++c) {
    // With the fill taken out, a full channel has to light exactly one whole byte. A destination
    // channel narrower than eight bits, or one straddling two bytes, fails here and keeps to the
    // tables.
    const uint32_t word = MemoryOrder(Convert(whole[c]), 4) & ~fill;
    at[c] = -1;
    for (int32_t byte = 0; byte < 4; ++byte)
      if (word == 0xFFu << (8 * byte)) at[c] = byte;
    if (at[c] < 0) return;
  }
  // Both forms are one source bit an output bit: they agree everywhere when they agree bit by bit.
  const uint32_t shifts[3] = {11, 5, 0}, widths[3] = {5, 6, 5};
  for (uint32_t bit = 0; bit < 16; ++bit) {
    const uint32_t v = 1u << bit;
    uint32_t word = fill;
    for (int c = 0; c < 3; ++c) word |= Widen((v >> shifts[c]) & ((1u << widths[c]) - 1), widths[c]) << (8 * at[c]);
    if (word != MemoryOrder(Convert(v), 4)) return;
  }
  // Stored together after the last test, so ConvertLine can judge all three by the first.
  for (int c = 0; c < 3; ++c) m_wideBytes[c] = at[c];
  m_wideFill = fill;
}

void CMaskConverter::ConvertLine(uint8_t* destination, const uint8_t* source, int32_t count, bool down) const {
  if (m_byteTables.empty()) {
    Line(destination, source, count, m_destinationBytes, m_sourceBytes, down, [this](uint32_t v) { return Convert(v); });
    return;
  }
  const uint32_t* t = m_byteTables.data();
  const uint32_t from = m_sourceBytes, to = m_destinationBytes;
  // A pixel's source bytes are all looked up before its destination is written, so the two may
  // overlap. The entries are already in memory order, so the first bytes of v can be copied as
  // they stand.
  auto one = [&](int32_t i) {
    const uint8_t* p = source + static_cast<intptr_t>(i) * from;
    uint32_t v = t[p[0]];
    for (uint32_t k = 1; k < from; ++k) v |= t[k * 256 + p[k]];
    std::memcpy(destination + static_cast<intptr_t>(i) * to, &v, to);
  };
  if (down) {
    for (int32_t i = count - 1; i >= 0; --i) one(i);
    return;
  }
  if (from == 2 && to == 4) {
    // The common widening (16-bit pictures onto 32-bit areas) in a loop of its own; 5-6-5 pictures
    // eight pixels at a time.
    const uint32_t* high = t + 256;
    int32_t i = 0;
    if (m_wideBytes[0] >= 0) {
      const __m128i zero = _mm_setzero_si128(), fill = _mm_set1_epi32(static_cast<int>(m_wideFill));
      const __m128i six = _mm_set1_epi16(63), five = _mm_set1_epi16(31);
      const __m128i at[3] = {_mm_cvtsi32_si128(8 * m_wideBytes[0]), _mm_cvtsi32_si128(8 * m_wideBytes[1]),
                             _mm_cvtsi32_si128(8 * m_wideBytes[2])};
      // Blocks run while eight whole pixels remain and the loop below takes the rest: 19 pixels
      // make two blocks and three single steps.
      for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 2 * i));
        __m128i r = _mm_srli_epi16(v, 11), g = _mm_and_si128(_mm_srli_epi16(v, 5), six), b = _mm_and_si128(v, five);
        r = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
        g = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
        b = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
        // Interleaving with zero spreads pixels 0 to 3 into 32-bit lanes, and pixels 4 to 7 for
        // the upper half; each channel then moves to the byte FindWidening found for it.
        const __m128i low = _mm_or_si128(
            _mm_or_si128(_mm_sll_epi32(_mm_unpacklo_epi16(r, zero), at[0]), _mm_sll_epi32(_mm_unpacklo_epi16(g, zero), at[1])),
            _mm_or_si128(_mm_sll_epi32(_mm_unpacklo_epi16(b, zero), at[2]), fill));
        const __m128i highHalf = _mm_or_si128(
            _mm_or_si128(_mm_sll_epi32(_mm_unpackhi_epi16(r, zero), at[0]), _mm_sll_epi32(_mm_unpackhi_epi16(g, zero), at[1])),
            _mm_or_si128(_mm_sll_epi32(_mm_unpackhi_epi16(b, zero), at[2]), fill));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * static_cast<intptr_t>(i)), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * static_cast<intptr_t>(i) + 16), highHalf);
      }
    }
    for (; i < count; ++i) {
      const uint32_t v = t[source[2 * i]] | high[source[2 * i + 1]];
      std::memcpy(destination + 4 * static_cast<intptr_t>(i), &v, 4);
    }
    return;
  }
  for (int32_t i = 0; i < count; ++i) one(i);
}

// Red 0xF800 onto 0x00FF0000 shows the steps: the rotation by 24 gives 0x00F80000, the copy
// rotated by 24 + 5 = 29 gives 0x0007C000, and the destination mask keeps 0x00070000 of that,
// which makes 0x00FF0000 in all.
uint32_t CMaskConverter::Convert(uint32_t value) const {
  uint32_t out = m_alphaFill;
  for (int c = 0; c < 4; ++c) {
    const uint32_t x = value & m_sourceMasks[c];
    uint32_t part = RotateRight(x, static_cast<uint32_t>(m_rotations[c]));
    // One copy of the source bits right below the first, so that 0x1F widens to 0xFF. The copy
    // rotates like the first, so a channel moved up (blue and green into 8 bits) widens as well.
    if (m_expand) part |= RotateRight(x, static_cast<uint32_t>(m_rotations[c]) + m_sourceWidths[c]);
    // The expand flag holds for all channels at once. With unbroken masks, the copy of a channel
    // that was already wide enough falls outside its destination mask and is trimmed here.
    out |= part & m_destinationMasks[c];
  }
  return out;
}

void CMaskConverter::ConvertLineUp(uint8_t* destination, const uint8_t* source, int32_t count) {
  ConvertLine(destination, source, count, false);
}

void CMaskConverter::ConvertLineDown(uint8_t* destination, const uint8_t* source, int32_t count) {
  ConvertLine(destination, source, count, true);
}

// ---- Palette to masked ----

void CPalToMaskConverter::GetShiftBits(uint32_t sourceMask, uint32_t destinationMask, uint32_t& right,
                                       uint32_t& left) {
  right = left = 0;
  if (sourceMask == 0) return;
  if (destinationMask == 0) {
    right = 32;  // shifted out: the channel gives nothing
    return;
  }
  // Keeps the top bits, as many as the narrower mask has. Green 0x0000FF00 onto 0x07E0 has widths
  // 8 and 6, so right is 15 - 6 + 1 = 10 and left is 5: green 200, held as 51200, becomes 50 and
  // then 1600.
  const uint32_t ws = RunFromTop(sourceMask), wd = RunFromTop(destinationMask);
  right = static_cast<uint32_t>(XnHighestBit(sourceMask)) - (ws < wd ? ws : wd) + 1;
  left = static_cast<uint32_t>(LowestBit(destinationMask));
}

void CPalToMaskConverter::Init(const XnPalette& palette, const XnPixFormat& destination) {
  // Reads 256 entries, so the reference must be to the first entry of a full table. Later edits to
  // the caller's palette show only after another Init.
  std::memcpy(m_palette, &palette, sizeof m_palette);
  const uint32_t masks[3] = {destination.redMask, destination.greenMask, destination.blueMask};
  for (int c = 0; c < 3; ++c) GetShiftBits(m_sourceMasks[c], masks[c], m_right[c], m_left[c]);
  m_alphaFill = destination.alphaMask;
  m_destinationBytes = destination.BytesPerPixel();
}

uint32_t CPalToMaskConverter::Convert(uint8_t index) const {
  const XnPalette& e = m_palette[index];
  const uint32_t entry = e.red | static_cast<uint32_t>(e.green) << 8 | static_cast<uint32_t>(e.blue) << 16 |
                         static_cast<uint32_t>(e.flags) << 24;
  uint32_t out = m_alphaFill;
  for (int c = 0; c < 3; ++c) out |= Shift(entry & m_sourceMasks[c], m_right[c], m_left[c]);
  return out;
}

void CPalToMaskConverter::ConvertLineUp(uint8_t* destination, const uint8_t* source, int32_t count) {
  Line(destination, source, count, m_destinationBytes, 1, false,
       [this](uint32_t v) { return Convert(static_cast<uint8_t>(v)); });
}

void CPalToMaskConverter::ConvertLineDown(uint8_t* destination, const uint8_t* source, int32_t count) {
  Line(destination, source, count, m_destinationBytes, 1, true,
       [this](uint32_t v) { return Convert(static_cast<uint8_t>(v)); });
}

// ---- Masked to palette ----

namespace {
constexpr uint32_t kMapCells = 32 * 32 * 32;
}

CMaskToPalConverter::CMaskToPalConverter(const XnPixFormat& source, const XnPalette& palette) {
  Setup(source, palette, false);
}

CMaskToPalConverter::~CMaskToPalConverter() { Release(); }

void CMaskToPalConverter::Init(const XnPixFormat& source, const XnPalette& palette) { Setup(source, palette, true); }

void CMaskToPalConverter::Release() {
  delete[] m_map;
  m_map = nullptr;
  m_lastPalette = nullptr;
}

void CMaskToPalConverter::Setup(const XnPixFormat& source, const XnPalette& palette, bool keepMap) {
  std::memcpy(m_palette, &palette, sizeof m_palette);
  m_sourceBytes = source.BytesPerPixel();
  m_sourceMasks[0] = source.redMask;
  m_sourceMasks[1] = source.greenMask;
  m_sourceMasks[2] = source.blueMask;
  // The palette is recognised by address and not by content. After changing entries in place, call
  // Release before Init to have the map built again; m_palette is refreshed either way.
  const bool unchanged = keepMap && m_map && m_lastPalette == &palette;
  if (!unchanged) {
    if (!m_map) m_map = new (std::nothrow) uint8_t[kMapCells];
    if (m_map) {
      uint32_t* distances = new (std::nothrow) uint32_t[kMapCells];
      if (distances) {
        CInverseMap().InvCMap(0, 256, &palette, m_bits, distances, m_map);
        delete[] distances;
        m_lastPalette = &palette;
      } else {
        // Without the scratch distances the map cannot be filled; it would be uninitialised or
        // belong to an earlier palette, so it is dropped too.
        Release();
      }
    }
  }
  static const uint32_t kCells[3] = {0x7C00, 0x03E0, 0x001F};
  static const uint32_t kBytes[3] = {0xFF, 0xFF, 0xFF};
  // Comes after the allocation because the target depends on it: a 15-bit cell index with a map,
  // plain 8-bit channels without. For a 5-6-5 source with a map, green goes right by 6 and left by
  // 5, losing its lowest bit.
  for (int c = 0; c < 3; ++c) GetShiftBits(m_sourceMasks[c], (m_map ? kCells : kBytes)[c], m_right[c], m_left[c]);
}

// The strict comparison keeps the lowest index on a tie, as the map does, and an exact match ends
// the search.
uint8_t CMaskToPalConverter::BruteFindColour(uint8_t red, uint8_t green, uint8_t blue) const {
  uint32_t best = ~0u;
  uint8_t found = 0;
  for (int i = 0; i < 256; ++i) {
    const int32_t dr = m_palette[i].red - red, dg = m_palette[i].green - green, db = m_palette[i].blue - blue;
    const uint32_t d = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
    if (d < best) {
      best = d;
      found = static_cast<uint8_t>(i);
      if (d == 0) break;
    }
  }
  return found;
}

uint8_t CMaskToPalConverter::Convert(uint32_t value) const {
  if (m_map) {
    uint32_t index = 0;
    for (int c = 0; c < 3; ++c) index |= Shift(value & m_sourceMasks[c], m_right[c], m_left[c]);
    return m_map[index & (kMapCells - 1)];
  }
  uint8_t channel[3];
  for (int c = 0; c < 3; ++c) channel[c] = static_cast<uint8_t>(Shift(value & m_sourceMasks[c], m_right[c], m_left[c]));
  return BruteFindColour(channel[0], channel[1], channel[2]);
}

void CMaskToPalConverter::ConvertLineUp(uint8_t* destination, const uint8_t* source, int32_t count) {
  Line(destination, source, count, 1, m_sourceBytes, false, [this](uint32_t v) { return Convert(v); });
}

void CMaskToPalConverter::ConvertLineDown(uint8_t* destination, const uint8_t* source, int32_t count) {
  Line(destination, source, count, 1, m_sourceBytes, true, [this](uint32_t v) { return Convert(v); });
}

// ---- Inverse colour map ----

void CInverseMap::maxfill(uint32_t* buffer, uint32_t side) {
  const uint64_t cells = uint64_t{side} * side * side;
  for (uint64_t i = 0; i < cells; ++i) buffer[i] = ~0u;
}

int32_t CInverseMap::AxisDistance(int axis, int32_t k) const {
  const int32_t d = m_colour[axis] - (k * m_width + m_width / 2);
  return d * d;
}

// The caller owns both buffers, each of side * side * side cells. bits may be at most 8, since a
// cell is 1 << (8 - bits) wide.
void CInverseMap::InvCMap(uint32_t first, uint32_t count, const XnPalette* palette, uint32_t bits,
                          uint32_t* distances, uint8_t* map) {
  m_side = 1 << bits;
  m_width = 1 << (8 - bits);
  m_distances = distances;
  m_map = map;
  maxfill(distances, static_cast<uint32_t>(m_side));
  m_lineMax.assign(static_cast<size_t>(m_side) * m_side, ~0u);
  for (m_index = first; m_index < first + count && m_index < 256; ++m_index) {
    const XnPalette& e = palette[m_index];
    m_colour[0] = e.red;
    m_colour[1] = e.green;
    m_colour[2] = e.blue;
    for (int axis = 0; axis < 3; ++axis) m_centre[axis] = m_colour[axis] / m_width;
    m_farthest = 0;
    // Taken once for each colour. Stored distances can only shrink while it is placed, so this
    // stays an upper bound and the early exits lose nothing. For the first colour it is ~0u and no
    // layer is skipped.
    for (uint32_t d : m_lineMax) m_farthest = d > m_farthest ? d : m_farthest;
    redloop();
  }
}

// Red layers up from the colour's own, then down. A layer is skipped for good once even its cell
// nearest to the colour lies as far as the farthest distance stored anywhere: nothing beyond can
// improve. (Stopping at the first layer that does not improve would miss thin, slanted regions
// whose lattice points skip a layer.)
bool CInverseMap::redloop() {
  const uint32_t nearestRest = static_cast<uint32_t>(AxisDistance(1, m_centre[1]) + AxisDistance(2, m_centre[2]));
  bool detect = false;
  for (int32_t r = m_centre[0]; r < m_side; ++r) {
    const int32_t rdist = AxisDistance(0, r);
    if (static_cast<uint32_t>(rdist) + nearestRest >= m_farthest) break;
    detect |= greenloop(r, rdist);
  }
  for (int32_t r = m_centre[0] - 1; r >= 0; --r) {
    const int32_t rdist = AxisDistance(0, r);
    if (static_cast<uint32_t>(rdist) + nearestRest >= m_farthest) break;
    detect |= greenloop(r, rdist);
  }
  return detect;
}

bool CInverseMap::greenloop(int32_t r, int32_t rdist) {
  // The starting hint for blue lines begins anew in each red layer, and carries over from the
  // upward green scan to the downward one.
  m_here = -1;
  const uint32_t nearestBlue = static_cast<uint32_t>(AxisDistance(2, m_centre[2]));
  bool detect = false;
  const auto line = [&](int32_t g) {
    const int32_t gdist = rdist + AxisDistance(1, g);
    if (static_cast<uint32_t>(gdist) + nearestBlue >= m_farthest) return false;  // this and every farther line
    const size_t at = static_cast<size_t>(r) * m_side + g;
    // Skips a line when even its nearest possible cell is no closer than the farthest distance the
    // line already stores. The scan goes on regardless, since a later line may still hold farther
    // cells.
    if (static_cast<uint32_t>(gdist) + nearestBlue < m_lineMax[at]) {
      const int32_t offset = static_cast<int32_t>(at) * m_side;
      if (blueloop(m_distances + offset, m_map + offset, gdist)) {
        detect = true;
        uint32_t most = 0;
        for (int32_t b = 0; b < m_side; ++b) most = m_distances[offset + b] > most ? m_distances[offset + b] : most;
        m_lineMax[at] = most;
      }
    }
    return true;
  };
  for (int32_t g = m_centre[1]; g < m_side && line(g); ++g) {
  }
  for (int32_t g = m_centre[1] - 1; g >= 0 && line(g); --g) {
  }
  return detect;
}

// One blue line, starting where the previous line first improved (the colour's own blue cell on a
// scan's first line), up and then down; the distance steps incrementally, cells being m_width wide.
bool CInverseMap::blueloop(uint32_t* distances, uint8_t* cells, int32_t gdist) {
  const int32_t start = m_here >= 0 ? m_here : m_centre[2];
  // Squared distance is quadratic in the cell number, so the step grows by a constant. With width
  // 8, colour 30 and start 3 the distances are 4, 36 and 196: steps of 32 and 32 + 128 = 160.
  const int32_t twoWidthSquared = 2 * m_width * m_width;
  int32_t firstImproved = -1;
  bool detect = false;
  // Distance and the step to the next cell up: d(k + 1) - d(k) = 2 * ((k + 1) * w^2 - c * w).
  int32_t dist = gdist + AxisDistance(2, start);
  int32_t step = 2 * ((start + 1) * m_width * m_width - m_colour[2] * m_width);
  for (int32_t b = start; b < m_side; ++b, dist += step, step += twoWidthSquared) {
    if (static_cast<uint32_t>(dist) < distances[b]) {
      distances[b] = static_cast<uint32_t>(dist);
      cells[b] = static_cast<uint8_t>(m_index);
      if (firstImproved < 0) firstImproved = b;
      detect = true;
    } else if (detect) {
      // Compared with any one earlier colour, this one is nearer on one side of a single point of
      // the line. The cells it wins therefore form one unbroken run, and nothing beyond its end
      // can change.
      break;
    }
  }
  bool detectDown = false;
  // Going down, the step is subtracted. In the example above it starts at 2 * (192 - 240) = -96,
  // giving 4 + 96 = 100 for cell 2, then 100 + 224 = 324 for cell 1.
  step = 2 * (start * m_width * m_width - m_colour[2] * m_width);  // d(start) - d(start - 1)
  dist = gdist + AxisDistance(2, start) - step;
  for (int32_t b = start - 1; b >= 0; --b) {
    if (static_cast<uint32_t>(dist) < distances[b]) {
      distances[b] = static_cast<uint32_t>(dist);
      cells[b] = static_cast<uint8_t>(m_index);
      if (firstImproved < 0) firstImproved = b;
      detectDown = true;
    } else if (detectDown) {
      break;
    }
    step -= twoWidthSquared;
    dist -= step;
  }
  if (firstImproved >= 0) m_here = firstImproved;
  return detect || detectDown;
}
