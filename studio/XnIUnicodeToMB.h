// A language's code-page tables: code-page text to UTF-16 through a flat table, UTF-16 to code page
// through a chain of ranged nodes, and the lead-byte record. A byte up to S is one character; a
// larger byte leads a two-byte code.
#pragma once

#include <cstdint>
#include <vector>

#include "studio/XnIResourceIndex.h"

class XnIMBInfo : public XnResource {
 public:
  uint8_t m_singleByteCount = 255;  // S
  uint16_t m_tableLength = 0;       // L

  bool IsLeadByte(uint8_t byte) const { return byte > m_singleByteCount; }
  // The code index of a single byte or of a lead and trail byte, in 16 bits.
  uint16_t CodeIndex(uint8_t lead, uint8_t trail) const;
  // Decodes the code at p and moves past it; false at the end of the text, also when a lead byte
  // stands right before the terminator.
  bool NextCode(const uint8_t*& p, uint16_t& index) const;
  // The index of the character at p, which moves past it: byte b - 1 below S is one character,
  // any other lead takes the next byte. A terminator is never taken as the second byte.
  uint16_t GetIndex(const uint8_t*& p) const;
};

class XnIMBToUnicode : public XnIMBInfo {
 public:
  // The character of a code index, 0 beyond the table.
  char16_t CharOf(uint16_t index) const { return index < m_tableLength ? m_table[index] : 0; }
  // n units of room with the terminator; -1 when the input was cut.
  int32_t ConvertString(char16_t* out, const char* in, int32_t n) const;

  std::vector<char16_t> m_table;
};

class XnIUnicodeToMB : public XnResource {
 public:
  // The code-page value of a character (one byte, or lead byte low and trail byte high), 0 for none.
  uint32_t LocateValue(char16_t character) const;
  // n bytes of room; two-byte codes are written whole or not at all.
  int32_t ConvertString(char* out, const char16_t* in, int32_t n) const;

  // The node structure, its first node at 0; checked whole when loaded.
  std::vector<uint8_t> m_nodes;
};

class MBToUnicodeFactory : public XnResourceFactory {
 public:
  int32_t CreateInterface(wml::FileSystem::CFile& file, XnResource** out, uint32_t id,
                          XnIResourceIndex* index) override;
};

class UnicodeToMBFactory : public XnResourceFactory {
 public:
  int32_t CreateInterface(wml::FileSystem::CFile& file, XnResource** out, uint32_t id,
                          XnIResourceIndex* index) override;
  // Every node reachable from the first lies wholly inside the data.
  static bool NodesSound(const std::vector<uint8_t>& nodes);
};

class MBInfoFactory : public XnResourceFactory {
 public:
  int32_t CreateInterface(wml::FileSystem::CFile& file, XnResource** out, uint32_t id,
                          XnIResourceIndex* index) override;
};

// The rest of a file from its position; false on a short read.
bool ReadRest(wml::FileSystem::CFile& file, std::vector<uint8_t>& data);
