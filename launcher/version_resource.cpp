/*
 * Turns a Windows version resource into a tree of nodes and then into an editable record, and
 * builds the same tree again to write a record back. ParseNode and EncodeNode are a recursive pair
 * over one layout: three 16-bit header words, a NUL-ended UTF-16 key, a value and child nodes,
 * with values and children starting on 4-byte boundaries. Text is UTF-8 in the record and UTF-16
 * in the bytes. The game's record starts as a copy of the launcher's, so items it does not replace
 * carry over. Separately, an icon file is cut into a group resource and its images.
 */
#include "launcher/version_resource.h"

#include <algorithm>

#include "launcher/app_identity.h"

namespace kvl::launcher {

namespace {

// A text node's value holds raw UTF-16 bytes with the closing NUL included; a binary node's value
// is taken as it is.
struct VersionNode {
  std::u16string key;
  bool text = false;
  std::vector<uint8_t> value;
  std::vector<VersionNode> children;
};

constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr size_t kFixedSize = 52;

// There is no bounds check: the caller makes sure that at + 1 lies inside the vector.
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(Le16(b, at)) | static_cast<uint32_t>(Le16(b, at + 2)) << 16;
}
// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8. Offsets count from the start of the
// whole resource, not from the node.
size_t Align4(size_t at) { return (at + 3) & ~size_t{3}; }

void PutLe16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

std::string Utf8(const std::u16string& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t c = units[i];
    // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. The index then skips the second unit.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Undecodable bytes become U+FFFD one at a time; overlong forms are taken as they come.
std::u16string Utf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    int more = -1;
    uint32_t value = 0;
    if (lead < 0x80) more = 0, value = lead;
    else if ((lead & 0xE0) == 0xC0) more = 1, value = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) more = 2, value = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) more = 3, value = lead & 0x07;
    // A byte that cannot lead a sequence leaves more at -1, so that is tested before the length. A
    // sequence cut off by the end of the text is bad too.
    bool good = more >= 0 && i + more < text.size();
    for (int k = 1; good && k <= more; ++k) {
      const uint8_t next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) good = false;
      else value = value << 6 | (next & 0x3F);
    }
    // Only the lead byte is passed over, so a valid character right after it survives: E2 41 gives
    // U+FFFD and then "A".
    if (!good) {
      out += char16_t{0xFFFD};
      ++i;
      continue;
    }
    if (value > 0xFFFF) {
      out += static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
    } else {
      out += static_cast<char16_t>(value);
    }
    i += more + 1;
  }
  return out;
}

// The text of a value: its whole UTF-16 units up to the first NUL unit.
std::u16string UnitsOf(const std::vector<uint8_t>& value) {
  std::u16string out;
  for (size_t at = 0; at + 2 <= value.size(); at += 2) {
    const char16_t unit = static_cast<char16_t>(Le16(value, at));
    if (unit == 0) break;
    out += unit;
  }
  return out;
}

// Reads the node at start, which must end by limit, and its children by recursion. On success end
// is the offset just past the node, before any padding. One malformed child fails the whole tree.
bool ParseNode(const std::vector<uint8_t>& b, size_t start, size_t limit, VersionNode& node, size_t& end) {
  if (limit < start + 6) return false;
  const size_t length = Le16(b, start), valueLength = Le16(b, start + 2), type = Le16(b, start + 4);
  // Eight bytes are the header and an empty key's NUL, so the first key unit is always in range.
  // The minimum also makes each child move the loop below forward and bounds the depth of the
  // recursion.
  if (length < 8 || start + length > limit || type > 1) return false;
  const size_t e = start + length;
  node.text = type == 1;
  size_t at = start + 6;
  for (;;) {
    const char16_t unit = static_cast<char16_t>(Le16(b, at));
    if (unit == 0) break;
    node.key += unit;
    at += 2;
    if (at + 2 > e) return false;
  }
  // This may land at or past the node's end, which means the node has neither value nor children.
  const size_t v = Align4(at + 2);
  size_t valueEnd = v;
  if (v < e) {
    if (!node.text) {
      // A binary value's length counts bytes and is clipped to the node.
      valueEnd = std::min(v + valueLength, e);
    } else if (valueLength != 0) {
      // For text the stored length only tells that there is a value. Its extent is found by
      // looking for the NUL, and without one it runs to the node's end.
      valueEnd = e;
      for (size_t u = v; u + 2 <= e; u += 2)
        if (Le16(b, u) == 0) {
          valueEnd = u + 2;
          break;
        }
    }
    node.value.assign(b.begin() + v, b.begin() + valueEnd);
  }
  // Fewer than six bytes left cannot hold a header and are passed over as padding.
  for (size_t child = Align4(valueEnd); child + 6 <= e;) {
    VersionNode next;
    size_t childEnd = 0;
    if (!ParseNode(b, child, e, next, childEnd)) return false;
    node.children.push_back(std::move(next));
    child = Align4(childEnd);
  }
  end = e;
  return true;
}

// Appends the node and its children. Padding is measured on the whole output, so out must be empty
// or a multiple of 4 long on entry.
void EncodeNode(const VersionNode& node, std::vector<uint8_t>& out) {
  const size_t start = out.size();
  // Holds the place of the length, which is known only once the children are written.
  PutLe16(out, 0);
  // Text counts units and binary counts bytes: "abc" with its NUL is 8 bytes and is written as 4.
  PutLe16(out, static_cast<uint32_t>(node.text ? node.value.size() / 2 : node.value.size()));
  PutLe16(out, node.text ? 1 : 0);
  for (char16_t unit : node.key) PutLe16(out, unit);
  PutLe16(out, 0);
  while (out.size() % 4 != 0) out.push_back(0);
  out.insert(out.end(), node.value.begin(), node.value.end());
  for (const VersionNode& child : node.children) {
    while (out.size() % 4 != 0) out.push_back(0);
    EncodeNode(child, out);
  }
  const size_t length = out.size() - start;  // a node past 65,535 bytes wraps; the records here stay small
  // The length covers the children and the padding between them, but not the padding after this
  // node, which the parent adds before its next child.
  out[start] = static_cast<uint8_t>(length);
  out[start + 1] = static_cast<uint8_t>(length >> 8);
}

VersionNode TextNode(const std::string& key) {
  VersionNode node;
  node.key = Utf16(key);
  node.text = true;
  return node;
}

// Thirteen 32-bit words make the 52 bytes of kFixedSize; each is written low half first.
std::vector<uint8_t> DefaultFixed() {
  constexpr uint32_t kWords[13] = {kFixedSignature, 0x00010000, 0, 0, 0, 0, 0x3F, 0, 0x00040004, 1, 0, 0, 0};
  std::vector<uint8_t> out;
  for (uint32_t w : kWords) {
    PutLe16(out, w & 0xFFFF);
    PutLe16(out, w >> 16);
  }
  return out;
}

constexpr char kComments[] =
    "The game's program, written by the launcher beside kvl_launcher.exe when its window's Play starts the game: "
    "the launcher's program under the game's name, with the game's icon";

}  // namespace

bool ParseVersionResource(const std::vector<uint8_t>& bytes, VersionResource& record) {
  VersionNode root;
  size_t end = 0;
  if (!ParseNode(bytes, 0, bytes.size(), root, end) || root.key != u"VS_VERSION_INFO") return false;
  record = VersionResource{};
  // A block of another size or signature is dropped, leaving fixed empty. The size test comes
  // first so that the signature can be read.
  if (root.value.size() == kFixedSize && Le32(root.value, 0) == kFixedSignature) record.fixed = root.value;
  for (const VersionNode& child : root.children) {
    if (child.key == u"StringFileInfo" && !child.children.empty()) {
      // Only the first string table is kept; tables for further languages do not reach the record.
      const VersionNode& table = child.children.front();
      record.block = Utf8(table.key);
      for (const VersionNode& item : table.children) record.items.emplace_back(Utf8(item.key), Utf8(UnitsOf(item.value)));
    } else if (child.key == u"VarFileInfo") {
      // Only the first language and code page pair is read. Without one the record keeps its
      // default.
      for (const VersionNode& var : child.children)
        if (var.key == u"Translation" && var.value.size() >= 4) record.translation = Le32(var.value, 0);
    }
  }
  return true;
}

std::vector<uint8_t> EncodeVersionResource(const VersionResource& record) {
  VersionNode root;
  root.key = u"VS_VERSION_INFO";
  root.value = record.fixed;
  VersionNode strings = TextNode("StringFileInfo");
  VersionNode table = TextNode(record.block);
  for (const auto& [name, value] : record.items) {
    VersionNode item = TextNode(name);
    for (char16_t unit : Utf16(value)) PutLe16(item.value, unit);
    // The NUL is written even for an empty string, so each item has a value of at least one unit.
    PutLe16(item.value, 0);
    table.children.push_back(std::move(item));
  }
  strings.children.push_back(std::move(table));
  VersionNode vars = TextNode("VarFileInfo");
  VersionNode translation;
  translation.key = u"Translation";
  PutLe16(translation.value, record.translation & 0xFFFF);
  PutLe16(translation.value, record.translation >> 16);
  vars.children.push_back(std::move(translation));
  root.children.push_back(std::move(strings));
  root.children.push_back(std::move(vars));
  std::vector<uint8_t> out;
  EncodeNode(root, out);
  return out;
}

std::string VersionString(const VersionResource& record, const std::string& name) {
  for (const auto& [key, value] : record.items)
    if (key == name) return value;
  return "";
}

void SetVersionString(VersionResource& record, const std::string& name, const std::string& value) {
  for (auto& item : record.items)
    if (item.first == name) {
      item.second = value;
      return;
    }
  record.items.emplace_back(name, value);
}

VersionResource GameVersionResource(bool us, const VersionResource& launcher, const std::string& stamp) {
  VersionResource game = launcher;
  // The launcher's record may have come without a fixed block, and the game's is not left without
  // one.
  if (game.fixed.size() != kFixedSize) game.fixed = DefaultFixed();
  const std::string title = GameAppName(us);
  SetVersionString(game, "FileDescription", title);
  SetVersionString(game, "InternalName", title);
  SetVersionString(game, "OriginalFilename", title + ".exe");
  SetVersionString(game, "ProductName", title);
  // The launcher's version strings are kept; "0" fills in only where one is absent or empty.
  for (const char* name : {"FileVersion", "ProductVersion"})
    if (VersionString(game, name).empty()) SetVersionString(game, name, "0");
  SetVersionString(game, "Comments", kComments);
  SetVersionString(game, "LauncherCopy", stamp);
  return game;
}

bool IconResourcesFromIco(const std::vector<uint8_t>& ico, uint16_t firstId, IconResources& resources) {
  resources = IconResources{};
  if (ico.size() <= 5 || Le16(ico, 0) != 0 || Le16(ico, 2) != 1) return false;
  const size_t count = Le16(ico, 4);
  if (count == 0 || ico.size() < 6 + 16 * count) return false;
  PutLe16(resources.group, 0);
  PutLe16(resources.group, 1);
  PutLe16(resources.group, static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = 6 + 16 * i;
    // The offset is compared with the size before the subtraction, which would otherwise wrap
    // around.
    const uint64_t length = Le32(ico, entry + 8), at = Le32(ico, entry + 12);
    if (length == 0 || at > ico.size() || ico.size() - at < length) {
      resources = IconResources{};
      return false;
    }
    // A file entry is 16 bytes and ends in a 4-byte file offset. The group keeps the first 12 and
    // puts a 2-byte resource number in its place: with firstId 10, three images get 10, 11 and 12.
    resources.group.insert(resources.group.end(), ico.begin() + entry, ico.begin() + entry + 12);
    PutLe16(resources.group, static_cast<uint16_t>(firstId + i));
    resources.images.emplace_back(ico.begin() + at, ico.begin() + at + length);
  }
  return true;
}

}  // namespace kvl::launcher
