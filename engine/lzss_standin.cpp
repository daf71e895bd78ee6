/*
 * Unpacks a stream of one-bit flags: 0 leads an 8-bit literal, 1 leads a 12-bit distance and a
 * 7-bit length copied from output already written. BitReader reports short input through ok, which
 * the loop tests before it uses a value.
 */
#include "engine/lzss_standin.h"

namespace {

struct BitReader {
  const uint8_t* at;
  const uint8_t* end;
  uint32_t bits = 0;
  int32_t count = 0;
  bool ok = true;

  // Fields are taken least significant first; a new 16-bit word goes above the bits left.
  uint32_t Take(int32_t n) {
    if (count < n) {
      if (end - at < 2) {
        ok = false;
        return 0;
      }
      bits |= static_cast<uint32_t>(at[0] | at[1] << 8) << count;
      at += 2;
      count += 16;
    }
    const uint32_t value = bits & ((1u << n) - 1);
    bits >>= n;
    count -= n;
    return value;
  }
};

}  // namespace

size_t LzssDecompressBounded(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t capacity) {
  BitReader reader{source, source + sourceSize};
  size_t out = 0;
  while (true) {
    const uint32_t flag = reader.Take(1);
    if (!reader.ok) break;
    if (flag == 0) {
      const uint32_t literal = reader.Take(8);
      if (!reader.ok || out >= capacity) break;
      destination[out++] = static_cast<uint8_t>(literal);
      continue;
    }
    const uint32_t offset = reader.Take(12);
    const uint32_t length = reader.Take(7) + 1;
    // Distance 0 is the end mark; a distance beyond the bytes written would read before the
    // destination.
    if (!reader.ok || offset == 0 || offset > out) break;
    // Copied a byte at a time because a run may overlap itself: after A, distance 1 and length 4
    // add AAAA.
    for (uint32_t i = 0; i < length && out < capacity; ++i, ++out) destination[out] = destination[out - offset];
    if (out >= capacity) break;
  }
  return out;
}
