// String tables: numbered rows, each a little program of 32-bit words that appends code-page text
// and the values of variable tags, formatted into UTF-16 or code-page output.
#pragma once

#include <cstdint>
#include <vector>

#include "studio/XnIResourceIndex.h"
#include "studio/XnVTag.h"

class CStaticBuffer;
class XnIMBToUnicode;
class XnIUnicodeToMB;

// Row operation codes.
constexpr uint8_t kRowEnd = 0;
constexpr uint8_t kRowLiteral = 1;
constexpr uint8_t kRowVariable = 2;
constexpr uint8_t kRowParams = 3;
constexpr uint8_t kRowOptionC = 4;
constexpr uint8_t kRowOptionB = 5;
constexpr uint8_t kRowOptionA = 6;

// Holds one reference and gives it back when it goes.
template <class T>
class XnRefReleaseSmartPtr {
 public:
  explicit XnRefReleaseSmartPtr(T* object = nullptr) : m_object(object) {}
  ~XnRefReleaseSmartPtr() {
    if (m_object) m_object->Release();
  }
  XnRefReleaseSmartPtr(const XnRefReleaseSmartPtr&) = delete;
  XnRefReleaseSmartPtr& operator=(const XnRefReleaseSmartPtr&) = delete;
  T* Get() const { return m_object; }

 private:
  T* m_object;
};

class XnITable : public XnResource {
 public:
  XnITable() = default;
  // Releases the converters; the rows go with the table.
  ~XnITable() override;
  int32_t Release() override;
  int32_t AddRef() override;

  // The tags follow the row number, ended by a null pointer; -1 unless the row's end was reached.
  int32_t FormatString(char16_t* out, uint32_t size, uint32_t row, ...);
  int32_t FormatString(char* out, uint32_t size, uint32_t row, ...);
  int32_t DoFormat(CStaticBuffer& buffer, uint32_t row, XnVTag* const* tags);
  // The first tag of that number from the cursor on; null at a null entry or a pointer without the
  // tag magic. The cursor moves past every entry read.
  static XnVTag* FindVariableTag(uint32_t number, XnVTag* const*& cursor);
  // The text of a row that is one literal and its end, else null.
  const char* GetConstString(uint32_t row) const;
  uint32_t GetRowCount() const { return m_rowCount; }

  // A row's words run from its start to the end of the data holding it, never further.
  struct Row {
    const uint8_t* start;
    const uint8_t* end;
  };

  uint32_t m_rowCount = 0;
  std::vector<Row> m_rows;
  XnIMBToUnicode* m_mbToUnicode = nullptr;
  XnIUnicodeToMB* m_unicodeToMB = nullptr;
  std::vector<uint8_t> m_data;
};

class TableFactory : public XnResourceFactory {
 public:
  int32_t CreateInterface(wml::FileSystem::CFile& file, XnResource** out, uint32_t id,
                          XnIResourceIndex* index) override;
};
