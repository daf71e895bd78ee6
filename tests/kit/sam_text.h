// ".sam" settings text made by tests: statements of a group, an optional row, fields and values,
// and maps. The same calls always render the same bytes.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvl::kit {

class SamText {
 public:
  using Fields = std::vector<std::pair<std::string, std::string>>;  // field and its value as written

  // "Group.Field" set to a value. A field the text names already takes the new value in place.
  template <std::integral T>
  SamText& Set(std::string_view groupField, T value) {
    return SetValue(groupField, std::to_string(value));
  }
  SamText& Set(std::string_view groupField, double value);
  // A string value, written between double quotes.
  SamText& Set(std::string_view groupField, std::string_view text);
  SamText& Set(std::string_view groupField, const char* text) { return Set(groupField, std::string_view(text)); }

  // Fields of one row of a table block, values as written ("512", "-1.5", "\"text\"").
  SamText& Row(std::string_view group, uint32_t row, const Fields& fields);
  // One statement line as it stands: group, optional row, fields and their values.
  SamText& Line(std::string_view group, std::optional<uint32_t> row, const Fields& fields);
  // A map field: its rows of symbols from the top, between "---" lines.
  SamText& Map(std::string_view groupField, const std::vector<std::string>& rows,
               std::optional<uint32_t> row = std::nullopt);
  // A remark line ("# " and the text).
  SamText& Remark(std::string_view text);

  std::string Render() const;
  bool Empty() const { return lines_.empty(); }

  // How the kit writes a decimal: plain digits with at most one point, as the game's reader takes them.
  static std::string Decimal(double value);
  static std::string Quoted(std::string_view text);

 private:
  struct Statement {
    std::string group;
    std::optional<uint32_t> row;
    Fields fields;
    std::vector<std::string> map;  // rows of a map field
    bool isMap = false;
    std::string remark;
    bool isRemark = false;
  };
  SamText& SetValue(std::string_view groupField, std::string value);
  // The value slot of a field already named, or null.
  std::string* Find(std::string_view group, std::optional<uint32_t> row, std::string_view field);

  std::vector<Statement> lines_;
};

}  // namespace kvl::kit
