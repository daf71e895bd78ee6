// Little- and big-endian words appended to, or written into, the kit's byte strings and vectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kvl::kit {

// Low byte first, and bits above the lowest 16 are dropped: 0x12345 appends 45 23.
template <typename Bytes>
void Put16(Bytes& out, uint32_t v) {
  using Byte = typename Bytes::value_type;
  out.push_back(static_cast<Byte>(v));
  out.push_back(static_cast<Byte>(v >> 8));
}

template <typename Bytes>
void Put32(Bytes& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Copies the bits unchanged: 1.0f appends 00 00 80 3F.
template <typename Bytes>
void PutF32(Bytes& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  Put32(out, bits);
}

template <typename Bytes>
void PutBe16(Bytes& out, uint32_t v) {
  using Byte = typename Bytes::value_type;
  out.push_back(static_cast<Byte>(v >> 8));
  out.push_back(static_cast<Byte>(v));
}

// The high half goes first: 0x11223344 appends 11 22 33 44.
template <typename Bytes>
void PutBe32(Bytes& out, uint32_t v) {
  PutBe16(out, v >> 16);
  PutBe16(out, v & 0xFFFF);
}

// Into bytes already there.
template <typename Bytes>
void Put16(Bytes& out, size_t at, uint32_t v) {
  using Byte = typename Bytes::value_type;
  // Both bytes must already exist; nothing here grows out.
  out[at] = static_cast<Byte>(v);
  out[at + 1] = static_cast<Byte>(v >> 8);
}

// Overwrites at to at + 3, low byte first, so at + 4 must not exceed the size.
template <typename Bytes>
void Put32(Bytes& out, size_t at, uint32_t v) {
  Put16(out, at, v & 0xFFFF);
  Put16(out, at + 2, v >> 16);
}

}  // namespace kvl::kit
