// Arbitrary language folders: the input is split at "|||" into a resource index, a string table
// and the two code-page tables; every row is formatted and text converted both ways.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/config.h"
#include "studio/XnITable.h"
#include "studio/XnIUnicodeToMB.h"
#include "studio/XnTextResourceManager.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void Write(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Builds the one index that does not come from the input, so the three tables get opened by id
// even when the input's own index is refused. Ids 1, 2 and 3 here are the ones asked for through
// GetResource below.
std::string FixedIndex() {
  std::string out = "WMRI";
  const uint32_t count = 3;
  out.append(reinterpret_cast<const char*>(&count), 4);
  const struct {
    uint32_t id;
    uint16_t type;
    // Offset of the file name, counted from the first entry and not from the start of the file:
    // three entries of 12 bytes put the first name at 36, and "mb2u.tab" with its zero takes 9, so
    // the next is at 45 and the last at 54.
    uint16_t name;
  } entries[] = {{1, 0, 36}, {2, 1, 45}, {3, 3, 54}};
  for (const auto& e : entries) {
    out.append(reinterpret_cast<const char*>(&e.id), 4);
    out.append(reinterpret_cast<const char*>(&e.type), 2);
    out.append(reinterpret_cast<const char*>(&e.name), 2);
    out.append(4, '\0');
  }
  // The length is given because the names hold zeros between them; without it the append would
  // stop after the first name.
  out.append("mb2u.tab\0u2mb.tab\0t.tab\0", 24);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path root = [] {
    const std::filesystem::path game = kvl::fuzz::ScratchFolder();
    std::filesystem::create_directories(game / "data" / "Language" / "Fuzz");
    std::filesystem::create_directories(game / "data" / "Language" / "Fixed");
    kvl::config().gameFolder = game;
    return game / "data" / "Language";
  }();
  // Parts the input doesn't reach stay empty: "A|||B" gives "A", "B", "" and "". The last part is
  // not searched, so it keeps any further "|||" as content.
  std::vector<std::string> parts(4);
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const size_t cut = i + 1 < parts.size() ? input.find("|||", start) : std::string::npos;
    parts[i] = input.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
    if (cut == std::string::npos) break;
    start = cut + 3;
  }
  Write(root / "Fuzz" / "ResIdx.dat", parts[0]);
  Write(root / "Fixed" / "ResIdx.dat", FixedIndex());
  std::string table = parts[1];
  // Bytes 4 to 7 become 03 00 00 00 whatever the input had there, with nothing after them moved. A
  // shorter table is written as it came, since replacing at 4 throws on fewer than four bytes.
  if (table.size() >= 8) table.replace(4, 4, std::string("\x03\0\0\0", 4));
  Write(root / "Fixed" / "t.tab", table);
  Write(root / "Fixed" / "mb2u.tab", parts[2]);
  Write(root / "Fixed" / "u2mb.tab", parts[3]);

  {
    XnTextResourceManager manager;
    if (manager.Open("data:Language:") == 0 && manager.SetLanguage("Fuzz") == 0) {
      XnIResourceIndex* index = manager.GetIndex();
      for (XnIResourceIndex::resourceIndexItem* item = index->FirstItem(); item && item <= index->LastItem(); ++item) {
        XnResource* resource = nullptr;
        if (index->GetResource(item, &resource) == 0) resource->Release();
      }
    }
  }

  XnTextResourceManager manager;
  if (manager.Open("data:Language:") != 0 || manager.SetLanguage("Fixed") != 0) return 0;
  // The results of the first two GetResource calls are not looked at, so these must start null:
  // the checks further down rely on it.
  XnIMBToUnicode* toUnicode = nullptr;
  XnIUnicodeToMB* toMB = nullptr;
  XnITable* rows = nullptr;
  manager.GetResource(&toUnicode, 1);
  manager.GetResource(&toMB, 2);
  if (manager.GetResource(&rows, 3) == 0) {
    XnIntegerVTag number(1, -7);
    XnUniStringVTag wide(2, u"wide");
    XnMBStringVTag narrow(3, "narrow");
    XnDoubleVTag real(4, 0.5);
    char16_t wideOut[64];
    char narrowOut[64];
    // The row count comes from the input's table, so the cap keeps one run short however many rows
    // it claims.
    const uint32_t count = rows->GetRowCount() < 256 ? rows->GetRowCount() : 256;
    for (uint32_t row = 0; row < count; ++row) {
      rows->FormatString(wideOut, 64, row, &number, &wide, &narrow, &real, nullptr);
      rows->FormatString(narrowOut, 64, row, &number, &wide, &narrow, &real, nullptr);
      rows->GetConstString(row);
    }
    rows->Release();
  }
  const std::string text = parts[0] + parts[1];
  if (toUnicode) {
    // One unit for each byte and one for the end; the second call passes a size of 3, to cut
    // longer text short.
    std::vector<char16_t> out(text.size() + 1);
    toUnicode->ConvertString(out.data(), text.c_str(), static_cast<int32_t>(out.size()));
    toUnicode->ConvertString(out.data(), text.c_str(), 3);
    toUnicode->Release();
  }
  if (toMB) {
    std::u16string units;
    // Low byte first, and an odd last byte is dropped: 41 00 E9 gives the single unit 0x0041. The
    // casts to uint8_t keep a byte such as E9 from being sign-extended over the high half.
    for (size_t i = 0; i + 1 < text.size(); i += 2)
      units += static_cast<char16_t>(static_cast<uint8_t>(text[i]) | static_cast<uint8_t>(text[i + 1]) << 8);
    std::vector<char> out(units.size() * 2 + 2);
    toMB->ConvertString(out.data(), units.c_str(), static_cast<int32_t>(out.size()));
    toMB->ConvertString(out.data(), units.c_str(), 3);
    toMB->Release();
  }
  return 0;
}
