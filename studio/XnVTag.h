// Variable tags: values handed to a string-table row, found by their variable number.
#pragma once

#include <cstdint>

class CStaticBuffer;

// Options that a row sets for its next variable.
struct XnVarFormat {
  const uint32_t* params = nullptr;
  uint16_t optionA = 0xFFFF;
  uint16_t optionB = 0;
  uint32_t optionC = 0;
};

constexpr uint32_t kVTagMagic = 0x5641524D;  // "MRAV" in memory

class XnVTag {
 public:
  explicit XnVTag(uint32_t number) : m_number(number) {}
  virtual ~XnVTag() = default;
  virtual int32_t Format(CStaticBuffer& buffer, XnVarFormat& format) = 0;

  uint32_t m_magic = kVTagMagic;
  uint32_t m_number;
};

class XnUniStringVTag : public XnVTag {
 public:
  XnUniStringVTag(uint32_t number, const char16_t* text) : XnVTag(number), m_text(text) {}
  int32_t Format(CStaticBuffer& buffer, XnVarFormat& format) override;
  const char16_t* m_text;
};

class XnMBStringVTag : public XnVTag {
 public:
  XnMBStringVTag(uint32_t number, const char* text) : XnVTag(number), m_text(text) {}
  int32_t Format(CStaticBuffer& buffer, XnVarFormat& format) override;
  const char* m_text;
};

class XnIntegerVTag : public XnVTag {
 public:
  XnIntegerVTag(uint32_t number, int32_t value) : XnVTag(number), m_value(value) {}
  int32_t Format(CStaticBuffer& buffer, XnVarFormat& format) override;
  int32_t m_value;
};

class XnDoubleVTag : public XnVTag {
 public:
  XnDoubleVTag(uint32_t number, double value);
  int32_t Format(CStaticBuffer& buffer, XnVarFormat& format) override;
  double Value() const;
  uint32_t m_words[2];  // most significant first
};
