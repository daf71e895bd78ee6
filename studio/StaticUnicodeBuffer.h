// Write cursors over caller-owned text arrays: code-page bytes or UTF-16 units. They never write
// past the array's end, remember that text was cut off, convert between the language's code page
// and Unicode on the way in, and terminate the text when closed. A length of 0xFFFFFFFF means up
// to the terminating zero. A code-page value packs one character: its first byte in the low 8
// bits, the second byte of a two-byte character in the high 8 bits.
#pragma once

#include <cstdint>

class XnIMBToUnicode;
class XnIUnicodeToMB;

inline constexpr uint32_t kStaticBufferToZero = 0xFFFFFFFF;

class CStaticBuffer {
 public:
  CStaticBuffer() = default;
  CStaticBuffer(const CStaticBuffer&) = delete;
  CStaticBuffer& operator=(const CStaticBuffer&) = delete;
  virtual ~CStaticBuffer() = default;

  virtual void Close() = 0;
  virtual void AppendMB(const char* bytes, uint32_t length) = 0;
  virtual void AppendMB(uint16_t value) = 0;
  virtual void AppendUnicode(const char16_t* units, uint32_t length) = 0;
  virtual void AppendUnicode(char16_t unit) = 0;
};

class CStaticMBBuffer : public CStaticBuffer {
 public:
  // Over [start, end); takes a reference to the converter, which may be null.
  CStaticMBBuffer(char* start, char* end, XnIUnicodeToMB* converter);
  ~CStaticMBBuffer() override;

  void Close() override;
  void AppendMB(const char* bytes, uint32_t length) override;
  void AppendMB(uint16_t value) override;
  void AppendUnicode(const char16_t* units, uint32_t length) override;
  void AppendUnicode(char16_t unit) override;

  char* m_position;
  char* m_end;
  XnIUnicodeToMB* m_converter;
  uint8_t m_full = 0;

 private:
  void Store(char byte);
  char* m_start;
  // Where the last two-byte value began, so that closing never leaves its first byte alone.
  char* m_lastPair = nullptr;
};

class CStaticUnicodeBuffer : public CStaticBuffer {
 public:
  CStaticUnicodeBuffer(char16_t* start, char16_t* end, XnIMBToUnicode* converter);
  ~CStaticUnicodeBuffer() override;

  void Close() override;
  void AppendMB(const char* bytes, uint32_t length) override;
  void AppendMB(uint16_t value) override;
  void AppendUnicode(const char16_t* units, uint32_t length) override;
  void AppendUnicode(char16_t unit) override;

  char16_t* m_position;
  char16_t* m_end;
  XnIMBToUnicode* m_converter;
  uint8_t m_full = 0;

 private:
  void Store(char16_t unit);
  char16_t* m_start;
};

// Declared beside the buffers; nothing derives from it.
class CCharacterHandler {
 public:
  virtual ~CCharacterHandler() = default;
};
