/*
 * Turns header fields, ids, GUIDs and UTF-16 texts into the bytes and strings the protocol
 * carries, and reads a header back. Numbers are laid out high byte first through the small word
 * functions, on which the header and session writers build, while UTF-16 units go low byte first.
 * Nothing is kept between calls, and the functions that take a bare output pointer rely on the
 * caller for enough room.
 */
#include "online/loom_frame.h"

#include <cstring>

#include "online/loom_lines.h"

namespace kvl::online::loom {

namespace {

void PutU16(unsigned char* out, uint16_t value) {
  out[0] = static_cast<unsigned char>(value >> 8);
  out[1] = static_cast<unsigned char>(value);
}

const char kHexDigits[] = "0123456789ABCDEF";

void AppendHex(std::string& out, unsigned char byte) {
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 15];
}

// order[i] names the source byte printed at place i, so one loop serves both byte layouts. The
// dashes before places 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
std::string GuidOf(const unsigned char* bytes, const int (&order)[16], bool braces) {
  std::string out;
  if (braces) out += '{';
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    AppendHex(out, bytes[order[i]]);
  }
  if (braces) out += '}';
  return out;
}

}  // namespace

void PutU32(unsigned char* out, uint32_t value) {
  out[0] = static_cast<unsigned char>(value >> 24);
  out[1] = static_cast<unsigned char>(value >> 16);
  out[2] = static_cast<unsigned char>(value >> 8);
  out[3] = static_cast<unsigned char>(value);
}

uint32_t GetU32(const unsigned char* in) {
  // Each shifted byte is widened to unsigned first; promoted to a signed int, a top byte of 0x80
  // or more would be shifted into the sign bit.
  return uint32_t{in[0]} << 24 | uint32_t{in[1]} << 16 | uint32_t{in[2]} << 8 | in[3];
}

uint16_t GetU16(const unsigned char* in) { return static_cast<uint16_t>(in[0] << 8 | in[1]); }

void PutHeader(unsigned char* out, const Header& header) {
  out[0] = static_cast<unsigned char>(header.lead[0]);
  out[1] = static_cast<unsigned char>(header.lead[1]);
  PutU16(out + 2, header.type);
  PutU16(out + 4, header.param);
  PutU16(out + 6, header.status);
  PutU32(out + 8, header.length);
  PutU32(out + 12, header.sequence);
  PutU32(out + 16, header.request);
}

Header GetHeader(const unsigned char* in) {
  Header header;
  header.lead[0] = static_cast<char>(in[0]);
  header.lead[1] = static_cast<char>(in[1]);
  header.type = GetU16(in + 2);
  header.param = GetU16(in + 4);
  header.status = GetU16(in + 6);
  header.length = GetU32(in + 8);
  header.sequence = GetU32(in + 12);
  header.request = GetU32(in + 16);
  return header;
}

std::string GuidText(const unsigned char* bytes) {
  static const int kInOrder[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  return GuidOf(bytes, kInOrder, true);
}

std::string LoomGuidText(const unsigned char* bytes) {
  static const int kFieldsSwapped[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  return GuidOf(bytes, kFieldsSwapped, false);
}

std::string HexText(const char16_t* text, size_t count) {
  std::string out = "0x";
  // The unit 0x0041 comes out as "4100". Null or empty text leaves just "0x".
  for (size_t i = 0; text && i < count && text[i] != 0; ++i) {
    AppendHex(out, static_cast<unsigned char>(text[i] & 0xFF));
    AppendHex(out, static_cast<unsigned char>(text[i] >> 8));
  }
  return out;
}

void CopyWide(char16_t* buffer, size_t size, const char16_t* source) {
  if (size == 0) return;
  // Stopping at n + 1 < size keeps the last unit for the zero: with size 4, "ABCDE" is stored as
  // "ABC" and one zero.
  size_t n = 0;
  if (source)
    while (n + 1 < size && source[n] != 0) {
      buffer[n] = source[n];
      ++n;
    }
  for (; n < size; ++n) buffer[n] = 0;
}

void PutWide(unsigned char* out, size_t units, const char16_t* text) {
  size_t n = 0;
  if (text)
    while (n + 1 < units && text[n] != 0) {
      out[2 * n] = static_cast<unsigned char>(text[n] & 0xFF);
      out[2 * n + 1] = static_cast<unsigned char>(text[n] >> 8);
      ++n;
    }
  // Clears the rest of the field, so old bytes never go out after a short text. The loop stops one
  // unit early, which leaves at least one zero unit in a field of nonzero width.
  std::memset(out + 2 * n, 0, 2 * (units - n));
}

void PutSession(std::vector<unsigned char>& payload, const Owner& owner) {
  // A shorter payload is left untouched. The block needs 4 + 4 + 20 * 2 = 48 bytes.
  if (payload.size() < kSessionSize) return;
  PutU32(payload.data(), static_cast<uint32_t>(owner.player_id));
  PutU32(payload.data() + 4, static_cast<uint32_t>(owner.customer_id));
  PutWide(payload.data() + 8, 20, owner.password.c_str());
}

void Wipe(void* data, size_t size) {
  // A plain memset of memory about to be freed may be dropped by the optimizer; explicit_bzero is
  // not.
  if (data && size) explicit_bzero(data, size);
}

}  // namespace kvl::online::loom
