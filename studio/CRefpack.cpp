/*
 * Packs and unpacks Refpack streams: a header with a 24-bit size, then commands that carry
 * literals and copy earlier output. MemCompress finds repeats through hash chains kept in a
 * workspace, and takes at each position the match that saves the most bytes. Decode is the
 * bounds-checked reader behind both MemDecompress and the file access class, and each of them
 * compares its count with the expected size. The encoder's field layouts and Decode's must change
 * together.
 */
#include "studio/CRefpack.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace wml::compress {

namespace {

// Each entry is its index after eight shift steps, so Hash3 can take a byte at a time; entry 1 is
// 0xC0C1.
constexpr std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    table[i] = static_cast<uint16_t>(crc);
  }
  return table;
}

// CRC-16 (reflected 0xA001, start 0) of three bytes: the match hash.
constexpr std::array<uint16_t, 256> kRefpackTableGen = MakeTable();

// Reads three bytes, so callers first check that three remain. Different triples may share a hash,
// which is why the search compares the bytes themselves.
uint32_t Hash3(const uint8_t* p) {
  uint32_t crc = 0;
  for (int i = 0; i < 3; ++i) crc = (crc >> 8) ^ kRefpackTableGen[(crc ^ p[i]) & 0xFF];
  return crc & 0xFFFF;
}

// One chain head for each 16-bit hash value.
constexpr uint32_t kHeads = 65536;
// A ring of links by position, one longer than the window: the slot of position c is reused only
// by c + 131072, when c is already out of reach.
constexpr uint32_t kLinks = 131072;
constexpr uint32_t kWindow = 0x1FFFF;
// The four-byte command stores length minus 5 in 10 bits, so 1023 + 5 is the longest match.
constexpr uint32_t kLongest = 1028;

// Neither method checks for room, so the caller's buffer must hold the worst case. 1000 bytes
// without a match take 5 header bytes, 9 run commands, the data and one end byte, 1015 in all.
struct Writer {
  uint8_t* out;
  uint32_t at = 0;
  void Put(uint8_t b) { out[at++] = b; }
  void Copy(const uint8_t* p, uint32_t n) {
    if (n > 0) std::memcpy(out + at, p, n);  // an empty output may have no buffer at all
    at += n;
  }
};

// Pending literals in runs of 4 to 112 while more than 3 remain.
void FlushRuns(Writer& w, const uint8_t* src, uint32_t& litStart, uint32_t& pending) {
  while (pending > 3) {
    // 117 pending bytes give a run of 112 (0xFB), then one of 4 (0xE0), and leave 1. A longer run
    // would reach 0xFC, where the end commands begin. The 0 to 3 left over fit the two literal
    // bits of the next command.
    uint32_t m = pending & ~3u;
    if (m > 112) m = 112;
    w.Put(static_cast<uint8_t>(0xE0 + m / 4 - 1));
    w.Copy(src + litStart, m);
    litStart += m;
    pending -= m;
  }
}

}  // namespace

// malloc(0) may return null, which callers would take for a failure.
void* Refpack_NewArray(uint32_t n) { return std::malloc(n ? n : 1); }
void Refpack_DeleteArray(void* p) {
  if (p) std::free(p);
}

// Returns the bytes written, or 0 for bad arguments or a failed allocation. Empty input gives 6
// bytes, the header and the end command. A caller's workspace must be aligned for int32_t and hold
// both tables, 786432 bytes.
uint32_t CRefpack::MemCompress(void* dst, const void* source, uint32_t n, void* workspace) {
  if (!dst || (!source && n) || n > kRefpackMaxSize) return 0;
  void* temporary = nullptr;
  if (!workspace) {
    temporary = Refpack_NewArray(CompressWorkspaceSize());
    if (!temporary) return 0;
    workspace = temporary;
  }
  const uint8_t* src = static_cast<const uint8_t*>(source);
  int32_t* head = static_cast<int32_t*>(workspace);
  int32_t* link = head + kHeads;
  Writer w{static_cast<uint8_t*>(dst)};
  w.Put(0x10);
  w.Put(0xFB);
  w.Put(static_cast<uint8_t>(n >> 16));
  w.Put(static_cast<uint8_t>(n >> 8));
  w.Put(static_cast<uint8_t>(n));
  // Sets every head to -1, the end of a chain. The links need no clearing, as each is written
  // before a head leads to it.
  std::memset(head, 0xFF, kHeads * sizeof(int32_t));

  // Puts p at the front of its chain, so searches meet the nearest candidates first. It must
  // follow the search at p, or p would find itself.
  auto insert = [&](uint32_t p) {
    const uint32_t h = Hash3(src + p);
    link[p % kLinks] = head[h];
    head[h] = static_cast<int32_t>(p);
  };

  uint32_t p = 0;
  uint32_t pending = 0;
  uint32_t litStart = 0;
  while (p < n) {
    const uint32_t r = n - p;
    uint32_t bestLength = 2;
    uint32_t bestCost = 2;
    uint32_t bestOffset = 0;
    if (r >= 3) {
      const uint32_t limit = r < kLongest ? r : kLongest;
      // Signed and wider, because the result is negative near the start of the input.
      const int64_t lowest = int64_t{p} - kWindow;
      for (int32_t c = head[Hash3(src + p)]; c != -1 && c >= lowest && bestLength < limit;
           c = link[static_cast<uint32_t>(c) % kLinks]) {
        const uint32_t cand = static_cast<uint32_t>(c);
        // A longer match must also agree at this byte, so most candidates can be dropped without a
        // full comparison.
        if (src[cand + bestLength] != src[p + bestLength]) continue;
        uint32_t t = 0;
        while (t < limit && src[cand + t] == src[p + t]) ++t;
        if (t <= bestLength) continue;
        const uint32_t o = p - cand - 1;
        // The command's size in bytes, literals aside. A match of 3 at offset 2000 costs 3 and
        // saves nothing, so it is refused; thus three-byte commands get at least length 4 and
        // four-byte ones at least 5, and t - 4 and t - 5 below cannot wrap.
        const uint32_t cost = (o <= 1023 && t <= 10) ? 2 : (o <= 16383 && t <= 67) ? 3 : 4;
        // Strictly greater, so the nearer candidate wins when two save the same.
        if (int64_t{t} - cost > int64_t{bestLength} - bestCost) {
          bestLength = t;
          bestCost = cost;
          bestOffset = o;
          if (cost == 4 && t == kLongest) break;
        }
      }
    }
    if (bestCost >= bestLength) {
      if (r >= 3) insert(p);
      ++pending;
      ++p;
      continue;
    }
    FlushRuns(w, src, litStart, pending);
    const uint32_t t = bestLength;
    const uint32_t o = bestOffset;
    const uint32_t L = pending;
    if (bestCost == 2) {
      // Length 5, offset 300 and 1 literal give 0x29 0x2C. Offsets are stored as distance minus
      // one, so Decode gets 301.
      w.Put(static_cast<uint8_t>(((o >> 8) << 5) + ((t - 3) << 2) + L));
      w.Put(static_cast<uint8_t>(o & 0xFF));
    } else if (bestCost == 3) {
      // Length 20, offset 5000 and 2 literals give 0x90 0x93 0x88.
      w.Put(static_cast<uint8_t>(0x80 + (t - 4)));
      w.Put(static_cast<uint8_t>((L << 6) + (o >> 8)));
      w.Put(static_cast<uint8_t>(o & 0xFF));
    } else {
      // Length 600, offset 70000 and no literals give 0xD8 0x11 0x70 0x53.
      w.Put(static_cast<uint8_t>(0xC0 + ((o >> 16) << 4) + (((t - 5) >> 8) << 2) + L));
      w.Put(static_cast<uint8_t>((o >> 8) & 0xFF));
      w.Put(static_cast<uint8_t>(o & 0xFF));
      w.Put(static_cast<uint8_t>((t - 5) & 0xFF));
    }
    w.Copy(src + litStart, L);
    // Positions inside the match are indexed too, so later matches can start there.
    for (uint32_t q = p; q < p + t; ++q)
      if (n - q >= 3) insert(q);
    p += t;
    pending = 0;
    litStart = p;
  }
  FlushRuns(w, src, litStart, pending);
  w.Put(static_cast<uint8_t>(0xFC + pending));
  w.Copy(src + litStart, pending);
  Refpack_DeleteArray(temporary);
  return w.at;
}

// Returns the declared size, or -1 when the header is cut short. With bit 0 of the first byte set,
// three more bytes stand before the size, so it begins at 5 instead of 2.
int64_t CRefpack::HeaderSize(const uint8_t* src, uint32_t srcSize) {
  if (!src || srcSize < 5) return -1;
  const uint32_t at = (src[0] & 1) ? 5 : 2;
  if (srcSize < at + 3) return -1;
  return (uint32_t{src[at]} << 16) | (uint32_t{src[at + 1]} << 8) | src[at + 2];
}

// Returns the bytes written, or -1 for a broken stream. An end command may come before dst is
// full, so callers must compare the count with the size they expect.
int64_t CRefpack::Decode(const uint8_t* src, uint32_t srcSize, uint8_t* dst, uint32_t dstSize) {
  if (!src || HeaderSize(src, srcSize) < 0) return -1;
  uint32_t in = (src[0] & 1) ? 8 : 5;
  uint32_t out = 0;
  auto copyLiterals = [&](uint32_t count) {
    // Compares with what is left instead of adding, so nothing can overflow. This relies on in and
    // out never passing their sizes.
    if (count > srcSize - in || count > dstSize - out) return false;
    if (count) std::memcpy(dst + out, src + in, count);  // an empty output may have no buffer
    in += count;
    out += count;
    return true;
  };
  auto copyMatch = [&](uint32_t length, uint32_t distance) {
    if (distance > out || length > dstSize - out) return false;
    const uint8_t* from = dst + out - distance;
    // Goes byte by byte because source and target may overlap: distance 1 with length 5 repeats
    // the last byte five times, which memcpy would not ensure.
    for (uint32_t i = 0; i < length; ++i) dst[out + i] = from[i];
    out += length;
    return true;
  };
  while (in < srcSize) {
    const uint32_t b0 = src[in];
    uint32_t literals, length, distance;
    if (b0 < 0x80) {
      if (srcSize - in < 2) return -1;
      const uint32_t b1 = src[in + 1];
      in += 2;
      literals = b0 & 3;
      length = ((b0 >> 2) & 7) + 3;
      distance = ((b0 & 0x60) << 3) + b1 + 1;
    } else if (b0 < 0xC0) {
      if (srcSize - in < 3) return -1;
      const uint32_t b1 = src[in + 1], b2 = src[in + 2];
      in += 3;
      literals = b1 >> 6;
      length = (b0 & 0x3F) + 4;
      distance = ((b1 & 0x3F) << 8) + b2 + 1;
    } else if (b0 < 0xE0) {
      if (srcSize - in < 4) return -1;
      const uint32_t b1 = src[in + 1], b2 = src[in + 2], b3 = src[in + 3];
      in += 4;
      literals = b0 & 3;
      length = ((b0 & 0x0C) << 6) + b3 + 5;
      distance = ((b0 & 0x10) << 12) + (b1 << 8) + b2 + 1;
    } else if (b0 < 0xFC) {
      ++in;
      if (!copyLiterals(((b0 & 0x1F) + 1) * 4)) return -1;
      continue;
    } else {
      ++in;
      // The last 0 to 3 literals; anything after this command is ignored.
      if (!copyLiterals(b0 & 3)) return -1;
      return out;
    }
    if (!copyLiterals(literals) || !copyMatch(length, distance)) return -1;
  }
  // Some encoders end a stream without its end command once the output is complete.
  return out == dstSize ? int64_t{out} : -1;
}

uint32_t CRefpack::MemDecompress(void* dst, const void* src, void* workspace) {
  return MemDecompress(dst, src, workspace, kRefpackUnboundedInput);
}

// dst must have room for the size in the header. A result of 0 means failure, but also a valid
// stream of an empty input.
uint32_t CRefpack::MemDecompress(void* dst, const void* src, void*, uint32_t srcSize) {
  if (!src || !dst) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(src);
  const int64_t size = HeaderSize(bytes, srcSize < 8 ? srcSize : 8);
  if (size < 0) return 0;
  // Every command is bounded by the output: no stream is longer than 9 bytes per output byte
  // plus its header and end. Reads stop at the source's end when the caller gives it.
  const uint64_t outputBound = uint64_t(size) * 9 + 16;
  const uint32_t inputBound = outputBound < srcSize ? static_cast<uint32_t>(outputBound) : srcSize;
  const int64_t count = Decode(bytes, inputBound, static_cast<uint8_t*>(dst), static_cast<uint32_t>(size));
  return count == size ? static_cast<uint32_t>(size) : 0;
}

uint32_t CRefpack::DecompressedSize(const void* src) {
  if (!src) return 0;
  const uint8_t* b = static_cast<const uint8_t*>(src);
  const uint32_t at = (b[0] == 0x10 && b[1] == 0xFB) ? 2 : 5;
  return (uint32_t{b[at]} << 16) | (uint32_t{b[at + 1]} << 8) | b[at + 2];
}

}  // namespace wml::compress

namespace wml::FileSystem {

// m_unpacked turns true only if the whole stored item is read, its header declares m_size and
// Decode fills exactly that much. Each early return leaves it false.
void _XnRefpackFileAccess::AttachAccessClass(CAccessItem* item) {
  CAccessItem::AttachAccessClass(item);
  m_unpacked = false;
  if (!m_buffer) return;
  const int32_t stored = m_next->GetSize();
  if (stored <= 0) return;
  std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[static_cast<uint32_t>(stored)]);
  if (!packed) return;
  if (m_next->Read(packed.get(), static_cast<uint32_t>(stored)) != stored) return;
  const int64_t declared = wml::compress::CRefpack::HeaderSize(packed.get(), static_cast<uint32_t>(stored));
  if (declared != m_size) return;
  m_unpacked = wml::compress::CRefpack::Decode(packed.get(), static_cast<uint32_t>(stored), m_buffer, m_size) == m_size;
}

}  // namespace wml::FileSystem
