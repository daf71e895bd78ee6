// The text table of the error the player sees when the online server cannot be reached.
#include "game/online/online_unreachable.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/game_text.h"
#include "online/loom_pump.h"
#include "studio/XnITable.h"
#include "studio/XnIUnicodeToMB.h"

namespace kvl::online {

namespace {

XnITable* BuildUnreachableTable() {
  std::u16string wide;
  for (const char* p = loom::kUnreachableText; *p; ++p) wide += static_cast<char16_t>(static_cast<signed char>(*p));
  // The text in the game's code page; without a language the narrow text as it is.
  std::vector<char> converted(2 * wide.size() + 2, 0);
  XnIUnicodeToMB* from_unicode = gText.mFromUnicode;
  if (from_unicode)
    from_unicode->ConvertString(converted.data(), wide.c_str(), static_cast<int32_t>(converted.size()));
  else
    std::copy(loom::kUnreachableText, loom::kUnreachableText + wide.size(), converted.begin());
  const size_t n = std::char_traits<char>::length(converted.data());

  auto* table = new XnITable;
  table->m_data.assign(((n + 4) & ~size_t{3}) + 8, 0);
  const uint32_t literal = static_cast<uint32_t>(n + 1) << 8 | kRowLiteral;
  std::memcpy(table->m_data.data(), &literal, 4);
  std::memcpy(table->m_data.data() + 4, converted.data(), n);
  table->m_rowCount = 1;
  table->m_rows.push_back({table->m_data.data(), table->m_data.data() + table->m_data.size()});
  // The error box formats the row back into UTF-16, which needs the language's reverse converter;
  // without one the row would show as an empty box.
  if (gText.mToUnicode) {
    gText.mToUnicode->AddRef();
    table->m_mbToUnicode = gText.mToUnicode;
  }
  return table;
}

}  // namespace

const XnITable* UnreachableTable() {
  static XnITable* const table = BuildUnreachableTable();
  return table;
}

}  // namespace kvl::online
