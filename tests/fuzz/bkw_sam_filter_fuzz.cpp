// Arbitrary text filtered through a settings table of every kind of row, with a rename, a drop, an id
// map and an extra line; the game's own reader takes every line the filter keeps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_sam.h"
#include "assets/bkw_worlds/bkw_convert.h"

namespace {

kvl::assets::SamRow Row(int32_t kind, const char* name, int32_t count = 0, int32_t mapKind = 0) {
  kvl::assets::SamRow row{};
  row.kind = kind;
  std::strncpy(row.name, name, sizeof row.name - 1);
  row.maximum = 2;
  row.highest = 1;
  row.count = count;
  row.mapKind = mapKind;
  return row;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvl::assets;
  static const std::vector<SamRow> table = {
      Row(kSamGroupStart, ""),    Row(kSamInt, "Id"),        Row(kSamText, "Name"),      Row(kSamFloat, "Price"),
      Row(kSamUnsigned, "Count"), Row(kSamIntRange, "Level"), Row(kSamUnsignedFloat, "Scale"),
      Row(kSamFloatRange, "Mix"), Row(kSamGroup, "Info"),     Row(kSamTableStart, ""),    Row(kSamInt, "WearRate"),
      Row(kSamTable, "Upgrades", 3), Row(kSamGroupStart, ""),  Row(kSamMap, "Ground", 0, 1),
      Row(kSamMap, "Paths", 0, 2), Row(kSamGroup, "Maps"),    Row(kSamEnd, ""),
  };
  static const std::map<int32_t, int32_t> ids = {{12, 5000}, {-1, 7}};
  const std::string text(reinterpret_cast<const char*>(data), size);
  BkwSamOptions options;
  options.renames = {{"Info.Title", "Info.Name"}, {"Upgrades[].Wear", "Upgrades[1].WearRate"}};
  options.dropKeys = {"Info.Scale", "Maps.*"};
  options.idKeys = {"Info.Id"};
  options.idMap = &ids;
  options.extraLines = {"Info.Level 1"};
  std::string out, error;
  BkwSamReport report;
  if (!FilterBkwSam(table, text, options, out, report, error)) std::abort();
  // What the filter keeps, the game reads: everything before the converter's own lines.
  const size_t own = out.find("\n# Written by the Brackwell converter.\n");
  if (SamUnreadableLine(table, out.substr(0, own)) != 0) std::abort();
  int32_t n = 0;
  float f = 0;
  std::string s;
  BkwSamInteger(text, "Info", "Id", n);
  BkwSamFloat(text, "Info", "Price", f);
  BkwSamString(text, "Info", "Name", s);
  SamIndexed(text, "Upgrades");
  return 0;
}
