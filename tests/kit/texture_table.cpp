/*
 * Builds a texture table as a list of finished lines and joins them on Render. Group, Item and
 * Remark check their input before storing a line, so a call that throws leaves the table as it
 * was. Lines keep the order of the calls, so a group is named ahead of its items.
 */
#include "tests/kit/texture_table.h"

#include <stdexcept>

namespace kvl::kit {

namespace {

constexpr size_t kMaxToken = 255;

bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool Digit(char c) { return c >= '0' && c <= '9'; }
// Starts at 33 to leave out the space, which Item uses to part the number from the name.
bool Printable(char c) { return c >= 33 && c <= 126; }

}  // namespace

TextureTable& TextureTable::Group(std::string_view name) {
  if (name.empty() || name.size() > kMaxToken || !Letter(name[0]))
    throw std::invalid_argument("a texture table group starts with a letter: " + std::string(name));
  for (char c : name)
    if (!Letter(c) && !Digit(c)) throw std::invalid_argument("a texture table group is letters and digits");
  lines_.emplace_back(name);
  return *this;
}

TextureTable& TextureTable::Item(int32_t number, std::string_view textureName) {
  if (number < 0) throw std::invalid_argument("a texture table item number starts with a digit");
  if (textureName.empty() || textureName.size() > kMaxToken)
    throw std::invalid_argument("a texture name is 1 to 255 printable characters");
  // Remark opens its lines with ';', so a name may not contain one.
  for (char c : textureName)
    if (!Printable(c) || c == ';' || c == '#')
      throw std::invalid_argument("a texture name is printable, without ';' or '#': " + std::string(textureName));
  lines_.push_back(std::to_string(number) + " " + std::string(textureName));
  return *this;
}

TextureTable& TextureTable::Remark(std::string_view text) {
  for (char c : text)
    if (c == '\n') throw std::invalid_argument("a remark is one line");
  lines_.push_back("; " + std::string(text));
  return *this;
}

std::string TextureTable::Render() const {
  std::string text;
  // Each line ends in CR LF, the last one included.
  for (const std::string& line : lines_) text += line + "\r\n";
  return text;
}

}  // namespace kvl::kit
