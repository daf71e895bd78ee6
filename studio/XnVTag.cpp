#include "studio/XnVTag.h"

#include <cstring>

#include "host/msl.h"
#include "studio/StaticUnicodeBuffer.h"

int32_t XnUniStringVTag::Format(CStaticBuffer& buffer, XnVarFormat&) {
  buffer.AppendUnicode(m_text, -1);
  return 0;
}

int32_t XnMBStringVTag::Format(CStaticBuffer& buffer, XnVarFormat&) {
  buffer.AppendMB(m_text, -1);
  return 0;
}

int32_t XnIntegerVTag::Format(CStaticBuffer& buffer, XnVarFormat&) {
  char16_t text[17];
  swprintf(text, 17, u"%d", m_value);
  buffer.AppendUnicode(text, -1);
  return 0;
}

XnDoubleVTag::XnDoubleVTag(uint32_t number, double value) : XnVTag(number) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  m_words[0] = static_cast<uint32_t>(bits >> 32);
  m_words[1] = static_cast<uint32_t>(bits);
}

double XnDoubleVTag::Value() const {
  const uint64_t bits = (uint64_t{m_words[0]} << 32) | m_words[1];
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

int32_t XnDoubleVTag::Format(CStaticBuffer& buffer, XnVarFormat&) {
  char16_t text[17];
  text[0] = 0;
  swprintf(text, 17, u"%f", Value());
  buffer.AppendUnicode(text, -1);
  return 0;
}
