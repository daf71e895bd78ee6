// The online protocol's message frame: a 20-byte big-endian header before every payload, and the
// small encodings the request payloads are built from (fixed UTF-16 fields, the session block,
// GUID texts, hexadecimal UTF-16). Pure functions; the connection that numbers requests is in
// loom_lines.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvl::online::loom {

inline constexpr size_t kHeaderSize = 20;
// The largest payload a reply may announce.
inline constexpr uint32_t kLargestReply = 0x100000;
// The session block that opens city, upload and vote payloads.
inline constexpr size_t kSessionSize = 48;
// A GUID text placed in a payload takes this many bytes.
inline constexpr size_t kGuidField = 48;

// The header in wire order; "Lc" leads a request, "Ls" a reply.
struct Header {
  char lead[2] = {0, 0};
  uint16_t type = 0;
  uint16_t param = 0;
  uint16_t status = 0;
  uint32_t length = 0;
  uint32_t sequence = 0;
  uint32_t request = 0;
};

void PutHeader(unsigned char* out, const Header& header);
// Reads the 20 bytes back; checks nothing.
Header GetHeader(const unsigned char* in);

// Big-endian words of payloads.
void PutU32(unsigned char* out, uint32_t value);
uint32_t GetU32(const unsigned char* in);
uint16_t GetU16(const unsigned char* in);

// "{00010203-0405-0607-0809-0A0B0C0D0E0F}": the bytes in memory order, upper-case, braced.
std::string GuidText(const unsigned char* bytes);
// "03020100-0504-0706-0809-0A0B0C0D0E0F": the first three fields read as little-endian numbers.
std::string LoomGuidText(const unsigned char* bytes);
// "0x" and four hex digits per unit, low byte first; stops at a zero unit or after count units.
std::string HexText(const char16_t* text, size_t count);

// At most size - 1 units of the source (stopping at a zero unit), the rest zero; null zero-fills.
void CopyWide(char16_t* buffer, size_t size, const char16_t* source);
// A fixed UTF-16 field of the given width at out, each unit low byte first.
void PutWide(unsigned char* out, size_t units, const char16_t* text);

class Owner;
// The connection's session block into the payload's first 48 bytes (already zero-filled).
void PutSession(std::vector<unsigned char>& payload, const Owner& owner);

// Zeroes bytes that held a secret before they are freed or reused.
void Wipe(void* data, size_t size);

}  // namespace kvl::online::loom
