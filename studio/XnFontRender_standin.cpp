/*
 * Reports glyph cells without drawing anything, and gathers text into caller memory as UTF-16
 * units or code-page bytes. In both buffers the append calls convert their input and hand it to
 * Put, which raises m_full once the range is used up; Close then writes the terminator and drops
 * the converter. Text must be closed, explicitly or by the destructor, before it is read as a
 * terminated string, and appends after that do nothing.
 */
#include "studio/XnFontRender_standin.h"

#include <new>

#include "studio/XnFontRenderParams.h"
#include "studio/XnIUnicodeToMB.h"

int32_t RLE4bitFontFactory::CreateInterface(wml::FileSystem::CFile& file, XnResource** out, uint32_t,
                                            XnIResourceIndex*) {
  *out = nullptr;
  // Only the size is looked at; the contents are not read, so every font made here is the same
  // blank one.
  if (file.GetSize() <= 0) return -1;
  XnIRLE4bitFont* font = new (std::nothrow) XnIRLE4bitFont;
  if (!font) return -1;
  *out = font;
  return 0;
}

XnFontRender::XnFontRender() : m_params(new XnFontRenderParams) {}
XnFontRender::~XnFontRender() { delete m_params; }

int32_t XnFontRender::Initialise(const XnFontRenderParams& params) {
  *m_params = params;
  // The parameters are replaced even when this reports a missing font, and DrawChar then fails as
  // well.
  return m_params->m_font ? 0 : -1;
}

int32_t XnFontRender::DrawChar(const XnPoint& point, uint16_t glyph, XnRect* covered) {
  XnIFont* font = m_params->m_font;
  if (!font) {
    if (covered) *covered = {point.x, point.y, point.x, point.y};
    return -1;
  }
  // Only the low byte of the spacing is the cell height: 0x0112 gives 18.
  if (covered)
    *covered = {point.x, point.y, point.x + font->GetCharSize(glyph),
                point.y + static_cast<int32_t>(font->GetVerticalSpacing() & 0xFF)};
  return 0;
}

// ---- UTF-16 buffer ----

CStaticUnicodeBuffer::CStaticUnicodeBuffer(char16_t* start, char16_t* end, XnIMBToUnicode* converter)
    : m_start(start), m_cursor(start), m_end(end), m_converter(converter) {
  // This reference keeps the converter alive until Close gives it back.
  if (m_converter) m_converter->AddRef();
}

CStaticUnicodeBuffer::~CStaticUnicodeBuffer() { Close(); }

void CStaticUnicodeBuffer::Put(char16_t unit) {
  if (m_full) return;
  if (m_cursor >= m_end) {
    m_full = true;
    return;
  }
  *m_cursor++ = unit;
  // Full is raised by the unit that takes the last place, not by the first one refused. With room
  // for four, "abcd" fills the buffer and Close replaces the d, leaving "abc".
  if (m_cursor == m_end) m_full = true;
}

void CStaticUnicodeBuffer::AppendMB(const char* bytes, int32_t length) {
  if (!bytes || m_closed) return;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
  // A null end selects reading up to the zero byte; a given length is bounded by end instead.
  const uint8_t* end = length < 0 ? nullptr : p + length;
  while (!m_full && (end ? p < end : *p != 0)) {
    if (!m_converter) {
      // Without a converter each byte becomes the unit of the same value, 0 to 255.
      Put(*p++);
      continue;
    }
    const uint8_t lead = *p;
    if (m_converter->IsLeadByte(lead)) {
      // A lead byte without its trail inside the text ends it.
      if ((end && p + 1 >= end) || p[1] == 0) break;
      Put(m_converter->CharOf(m_converter->CodeIndex(lead, p[1])));
      p += 2;
    } else {
      Put(m_converter->CharOf(m_converter->CodeIndex(lead, 0)));
      ++p;
    }
  }
}

void CStaticUnicodeBuffer::AppendUnicode(const char16_t* units, int32_t length) {
  if (!units || m_closed) return;
  for (int32_t i = 0; !m_full && (length < 0 ? units[i] != 0 : i < length); ++i) Put(units[i]);
}

void CStaticUnicodeBuffer::Close() {
  // The destructor closes again, so this keeps it from writing to caller memory that may be gone
  // after an explicit Close.
  if (m_closed) return;
  m_closed = true;
  if (m_end > m_start) {
    if (m_cursor < m_end)
      *m_cursor = 0;
    else
      m_end[-1] = 0;
  }
  if (m_converter) m_converter->Release();
  m_converter = nullptr;
}

// ---- Code-page buffer ----

CStaticMBBuffer::CStaticMBBuffer(char* start, char* end, XnIUnicodeToMB* converter)
    : m_start(start), m_cursor(start), m_end(end), m_converter(converter) {
  if (m_converter) m_converter->AddRef();
}

CStaticMBBuffer::~CStaticMBBuffer() { Close(); }

void CStaticMBBuffer::Put(const char* code, int32_t size) {
  if (m_full) return;
  // A two-byte code with one byte left is refused and marks the buffer full, so no later one-byte
  // code can slip in behind the gap.
  if (m_end - m_cursor < size) {
    m_full = true;
    return;
  }
  for (int32_t i = 0; i < size; ++i) *m_cursor++ = code[i];
  m_lastSize = size;
  if (m_cursor == m_end) m_full = true;
}

void CStaticMBBuffer::AppendMB(const char* bytes, int32_t length) {
  if (!bytes || m_closed) return;
  for (int32_t i = 0; !m_full && (length < 0 ? bytes[i] != 0 : i < length); ++i) Put(bytes + i, 1);
}

void CStaticMBBuffer::AppendUnicode(const char16_t* units, int32_t length) {
  if (!units || m_closed) return;
  for (int32_t i = 0; !m_full && (length < 0 ? units[i] != 0 : i < length); ++i) {
    // Without a converter only units up to 0xFF have a code. A unit whose value is 0 is left out,
    // since a zero byte would end the text early.
    const uint32_t value = m_converter ? m_converter->LocateValue(units[i]) : (units[i] <= 0xFF ? units[i] : 0);
    if (value == 0) continue;
    // The low byte goes first: 0x5C83 is written as 0x83, 0x5C.
    const char code[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    Put(code, value > 0xFF ? 2 : 1);
  }
}

void CStaticMBBuffer::Close() {
  if (m_closed) return;
  m_closed = true;
  if (m_end > m_start) {
    // When AppendUnicode has filled four bytes with codes of one, one and two bytes, the cursor
    // steps back two and the first two characters remain.
    if (m_cursor < m_end) {
      *m_cursor = 0;
    } else {
      // The last code goes whole, so no lead byte is left without its trail.
      m_cursor -= m_lastSize > 0 ? m_lastSize : 1;
      if (m_cursor < m_start) m_cursor = m_start;
      *m_cursor = 0;
    }
  }
  if (m_converter) m_converter->Release();
  m_converter = nullptr;
}
