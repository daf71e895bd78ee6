/*
 * Appends text to a fixed array supplied by the caller, as code-page bytes or UTF-16 units, going
 * through a reference-counted converter when the input is of the other kind. Appends move
 * m_position towards m_end and drop what finds no room. The text has no terminator until Close
 * writes it, called by the owner or by the destructor; after that the buffer takes no more text.
 */
#include "studio/StaticUnicodeBuffer.h"

#include "studio/XnIUnicodeToMB.h"

namespace {

// The character index of a lead byte and its second byte by the code page's single-byte count.
uint16_t IndexOf(uint8_t lead, uint8_t trail, uint8_t singleByteCount, bool& twoBytes) {
  const uint16_t i = static_cast<uint16_t>(lead - 1);
  twoBytes = i >= singleByteCount;
  if (!twoBytes) return i;
  // Bytes count from 1, and each lead byte covers 255 trail values. With 128 single-byte
  // characters, lead 129 and trail 64 give 0 * 255 + 128 + 63 = 191.
  return static_cast<uint16_t>((i - singleByteCount) * 255 + singleByteCount + (trail - 1));
}

// Where Close puts the terminator: after the text, or over its last element when the array is
// full; null for an array without room for even the terminator.
template <typename T>
T* TerminatorAt(T* start, T* position, T* end, uint8_t& full) {
  // A set flag means that position has reached end, so position - 1 is the last element. Four
  // elements given "abcd" end as "abc" with full set; given "abc" they keep it whole and full
  // stays 0.
  if (full) return position > start ? position - 1 : nullptr;
  if (position == end) {
    full = 1;
    return end > start ? end - 1 : nullptr;
  }
  return position;
}

}  // namespace

// ---- Code-page text ----

CStaticMBBuffer::CStaticMBBuffer(char* start, char* end, XnIUnicodeToMB* converter)
    : m_position(start), m_end(end), m_converter(converter), m_start(start) {
  // This reference is given back in Close, which then clears the pointer so that the destructor's
  // own call does not release it twice.
  if (m_converter) m_converter->AddRef();
}

CStaticMBBuffer::~CStaticMBBuffer() { Close(); }

void CStaticMBBuffer::Store(char byte) {
  if (m_full) return;
  if (m_position == m_end) {
    m_full = 1;
    return;
  }
  *m_position++ = byte;
}

void CStaticMBBuffer::AppendMB(const char* bytes, uint32_t length) {
  if (!bytes || !m_position || m_position >= m_end) return;
  m_lastPair = nullptr;
  for (uint32_t i = 0; !m_full; ++i) {
    // A zero ends the text only in the to-zero mode; with a length given, zeros are copied like
    // other bytes.
    if (length == kStaticBufferToZero ? bytes[i] == 0 : i >= length) break;
    Store(bytes[i]);
  }
}

void CStaticMBBuffer::AppendMB(uint16_t value) {
  if (!m_position) return;
  m_lastPair = value >= 256 ? m_position : nullptr;
  // The low byte goes first: 0x4081 is stored as 0x81, 0x40.
  Store(static_cast<char>(value & 0xFF));
  if (value >= 256) Store(static_cast<char>(value >> 8));
}

void CStaticMBBuffer::AppendUnicode(const char16_t* units, uint32_t length) {
  if (!units || !m_converter) return;
  for (uint32_t i = 0; !m_full; ++i) {
    if (length == kStaticBufferToZero ? units[i] == 0 : i >= length) break;
    AppendMB(static_cast<uint16_t>(m_converter->LocateValue(units[i])));
  }
}

void CStaticMBBuffer::AppendUnicode(char16_t unit) {
  if (!m_converter) return;
  AppendMB(static_cast<uint16_t>(m_converter->LocateValue(unit)));
}

void CStaticMBBuffer::Close() {
  if (m_position) {
    char* at = TerminatorAt(m_start, m_position, m_end, m_full);
    // A terminator over the second byte of a two-byte character takes the first one too.
    if (at && m_lastPair && at == m_lastPair + 1) at = m_lastPair;
    if (at) *at = 0;
    m_position = nullptr;
  }
  if (m_converter) m_converter->Release();
  m_converter = nullptr;
}

// ---- UTF-16 text ----

CStaticUnicodeBuffer::CStaticUnicodeBuffer(char16_t* start, char16_t* end, XnIMBToUnicode* converter)
    : m_position(start), m_end(end), m_converter(converter), m_start(start) {
  if (m_converter) m_converter->AddRef();
}

CStaticUnicodeBuffer::~CStaticUnicodeBuffer() { Close(); }

void CStaticUnicodeBuffer::Store(char16_t unit) {
  // The null test makes appends after Close do nothing; CStaticMBBuffer makes it in its AppendMB
  // methods instead.
  if (m_full || !m_position) return;
  if (m_position == m_end) {
    m_full = 1;
    return;
  }
  *m_position++ = unit;
}

void CStaticUnicodeBuffer::AppendUnicode(const char16_t* units, uint32_t length) {
  if (!units) return;
  for (uint32_t i = 0; !m_full; ++i) {
    if (length == kStaticBufferToZero ? units[i] == 0 : i >= length) break;
    Store(units[i]);
  }
}

void CStaticUnicodeBuffer::AppendUnicode(char16_t unit) { Store(unit); }

void CStaticUnicodeBuffer::AppendMB(const char* bytes, uint32_t length) {
  if (!bytes || !m_converter) return;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
  const uint8_t count = m_converter->m_singleByteCount;
  uint32_t at = 0;
  while (!m_full) {
    if (length == kStaticBufferToZero ? p[at] == 0 : at >= length) break;
    const uint8_t lead = p[at];
    // A two-byte character cut by the length or the terminator gives nothing.
    bool twoBytes = static_cast<uint16_t>(lead - 1) >= count;
    // The test above repeats the one in IndexOf, because the second byte must be known to exist
    // before it is read. The two have to agree.
    uint8_t trail = 0;
    if (twoBytes) {
      if (length == kStaticBufferToZero ? p[at + 1] == 0 : at + 1 >= length) break;
      trail = p[at + 1];
    }
    const uint16_t index = IndexOf(lead, trail, count, twoBytes);
    at += twoBytes ? 2 : 1;
    AppendUnicode(m_converter->CharOf(index));
  }
}

void CStaticUnicodeBuffer::AppendMB(uint16_t value) {
  if (!m_converter) return;
  bool twoBytes = false;
  // Splits the value the way CStaticMBBuffer stores it, with the lead in the low byte. For a
  // single-byte character the high byte is ignored.
  const uint16_t index = IndexOf(static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8),
                                 m_converter->m_singleByteCount, twoBytes);
  AppendUnicode(m_converter->CharOf(index));
}

void CStaticUnicodeBuffer::Close() {
  if (m_position) {
    if (char16_t* at = TerminatorAt(m_start, m_position, m_end, m_full)) *at = 0;
    m_position = nullptr;
  }
  if (m_converter) m_converter->Release();
  m_converter = nullptr;
}
