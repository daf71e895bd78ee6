// The game's Windows program files: the version resource and the icon resources.
#include "launcher/version_resource.h"

#include <gtest/gtest.h>

namespace {

using namespace kvl::launcher;

// Checks the launcher's version resource parser and encoder, the record it makes for the game's
// program, and its conversion of an .ico file to icon resources. The version tests build a tree of
// nodes, flatten it with Bytes and parse the result, so the parser meets input that
// EncodeVersionResource did not write; that encoder is then tested by a round trip and by fixed
// offsets. The icon test does the same with .ico files assembled by hand. The helpers share no
// state, so the tests can run in any order.
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// A node as the format lays it out, for resources this program did not write.
struct Node {
  std::u16string key;
  uint16_t type = 1;
  std::vector<uint8_t> value;
  // Setting this lets a test declare a length that disagrees with the bytes in value.
  int valueLength = -1;  // -1: from the value
  std::vector<Node> children;
  // Appends this node and, by recursion, its children. Padding is measured from the start of out,
  // so the root has to be encoded into an empty vector for every node to begin on a multiple of 4.
  void Encode(std::vector<uint8_t>& out) const {
    const size_t start = out.size();
    // Room for the three header words, filled in at the end because the length is known only once
    // the children are written. The high byte of the type stays 0 from here.
    out.resize(out.size() + 6, 0);
    for (char16_t u : key) out.insert(out.end(), {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)});
    out.insert(out.end(), {0, 0});
    while (out.size() % 4) out.push_back(0);
    out.insert(out.end(), value.begin(), value.end());
    for (const Node& c : children) {
      while (out.size() % 4) out.push_back(0);
      c.Encode(out);
    }
    // Covers the header, key, value, children and the padding between them. Padding added after
    // this node belongs to its parent's length.
    const size_t length = out.size() - start;
    // Type 1 counts UTF-16 units, other types count bytes: Text(u"b") is 4 bytes and gives 2,
    // while Fixed() under type 0 gives 52.
    const size_t vl = valueLength >= 0 ? valueLength : type == 1 ? value.size() / 2 : value.size();
    out[start] = static_cast<uint8_t>(length);
    out[start + 1] = static_cast<uint8_t>(length >> 8);
    out[start + 2] = static_cast<uint8_t>(vl);
    out[start + 3] = static_cast<uint8_t>(vl >> 8);
    out[start + 4] = static_cast<uint8_t>(type);
  }
};

Node N(std::u16string key, uint16_t type = 1, std::vector<uint8_t> value = {}, int valueLength = -1,
       std::vector<Node> children = {}) {
  return Node{std::move(key), type, std::move(value), valueLength, std::move(children)};
}

// Little-endian UTF-16 with its NUL, so the value length worked out by Encode counts the NUL too.
std::vector<uint8_t> Text(const std::u16string& text) {
  std::vector<uint8_t> out;
  for (char16_t u : text) out.insert(out.end(), {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)});
  out.insert(out.end(), {0, 0});
  return out;
}

std::vector<uint8_t> Fixed() {
  std::vector<uint8_t> out(52, 0);
  out[0] = 0xBD;
  out[1] = 0x04;
  out[2] = 0xEF;
  out[3] = 0xFE;
  out[8] = 7;  // a file version
  return out;
}

// The caller's items go in the first string table. The second table is there to show that its
// items do not reach the record.
Node Launcher(std::vector<Node> items, std::vector<Node> vars) {
  Node root = N(u"VS_VERSION_INFO", 0, Fixed());
  Node strings = N(u"StringFileInfo");
  strings.children.push_back(N(u"041D04E4", 1, {}, -1, std::move(items)));
  strings.children.push_back(N(u"040904B0", 1, {}, -1, {N(u"Ignored", 1, Text(u"x"))}));
  root.children.push_back(std::move(strings));
  root.children.push_back(N(u"VarFileInfo", 1, {}, -1, std::move(vars)));
  return root;
}

std::vector<uint8_t> Bytes(const Node& node) {
  std::vector<uint8_t> out;
  node.Encode(out);
  return out;
}

TEST(VersionResource, ReadsAForeignResourceAndRoundTrips) {
  std::vector<uint8_t> twoTexts = Text(u"first");
  const std::vector<uint8_t> second = Text(u"x");  // under 6 bytes: no room for a child node
  twoTexts.insert(twoTexts.end(), second.begin(), second.end());
  const Node root = Launcher({N(u"CompanyName", 1, Text(u"Grön \U0001F3A2")), N(u"Two", 1, twoTexts),
                              N(u"Odd", 1, {'a'}, 1), N(u"Empty", 1, {}, 0), N(u"CompanyName", 1, Text(u"again"))},
                             {N(u"Translation", 0, {9, 4, 0xB0, 4}), N(u"Translation", 0, {0x1D, 4, 0xE4, 4}),
                              N(u"Translation", 0, {1, 2, 3})});
  std::vector<uint8_t> bytes = Bytes(root);
  bytes.insert(bytes.end(), {1, 2, 3, 4, 5});  // past the root's length: ignored
  VersionResource record;
  ASSERT_TRUE(ParseVersionResource(bytes, record));
  EXPECT_EQ(record.fixed, Fixed());
  // The block is the key of the first string table; the second, 040904B0, is passed over.
  EXPECT_EQ(record.block, "041D04E4");
  const std::vector<std::pair<std::string, std::string>> items = {
      {"CompanyName", "Grön \xF0\x9F\x8E\xA2"}, {"Two", "first"}, {"Odd", ""}, {"Empty", ""}, {"CompanyName", "again"}};
  EXPECT_EQ(record.items, items);
  // The bytes 1D 04 E4 04 read as a little-endian word give 0x04E4041D. The 3-byte entry after
  // them is skipped and does not reset the value.
  EXPECT_EQ(record.translation, 0x04E4041Du) << "the last Translation of 4 bytes or more";
  // CompanyName occurs twice; the lookup returns the first value, although items keeps both.
  EXPECT_EQ(VersionString(record, "CompanyName"), "Grön \xF0\x9F\x8E\xA2");
  EXPECT_EQ(VersionString(record, "Missing"), "");

  VersionResource again;
  // Duplicate names, empty values and the order of items all have to survive the encoder.
  ASSERT_TRUE(ParseVersionResource(EncodeVersionResource(record), again));
  EXPECT_EQ(again.fixed, record.fixed);
  EXPECT_EQ(again.block, record.block);
  EXPECT_EQ(again.items, record.items);
  EXPECT_EQ(again.translation, record.translation);
}

TEST(VersionResource, RefusedResourcesLeaveTheRecord) {
  const std::vector<uint8_t> good = Bytes(Launcher({N(u"A", 1, Text(u"b"))}, {}));
  VersionResource record;
  record.block = "kept";
  std::vector<uint8_t> bad = good;
  // The resource is 252 bytes long, so its low length byte goes from 0xFC to 0xFD without a carry
  // and claims one byte too many.
  bad[0] += 1;  // the root's length past the resource
  EXPECT_FALSE(ParseVersionResource(bad, record));
  bad = good;
  bad[4] = 2;  // wType 2
  EXPECT_FALSE(ParseVersionResource(bad, record));
  Node shortKey = Launcher({}, {});
  shortKey.key = u"VS_VERSION_INF";
  EXPECT_FALSE(ParseVersionResource(Bytes(shortKey), record));
  Node badChild = Launcher({N(u"A", 1, Text(u"b"))}, {});
  // The path runs through StringFileInfo and its first table to the item A, three levels below the
  // root.
  badChild.children[0].children[0].children[0].type = 3;
  EXPECT_FALSE(ParseVersionResource(Bytes(badChild), record)) << "one bad node refuses the whole";
  EXPECT_FALSE(ParseVersionResource({}, record));
  // Five refusals in a row have left the earlier content alone: a failed parse must not write to
  // the record.
  EXPECT_EQ(record.block, "kept");

  // A Translation of 3 bytes leaves the default.
  ASSERT_TRUE(ParseVersionResource(Bytes(Launcher({}, {N(u"Translation", 0, {1, 2, 3})})), record));
  EXPECT_EQ(record.translation, 0x04B00409u);
}

TEST(VersionResource, WrittenLayout) {
  VersionResource record;
  record.items = {{"FileVersion", "0"}};
  const std::vector<uint8_t> bytes = EncodeVersionResource(record);
  // The root's length is the whole output, with no padding left outside it.
  EXPECT_EQ(Le16(bytes, 0), bytes.size());
  EXPECT_EQ(Le16(bytes, 2), 0) << "no fixed information";
  EXPECT_EQ(Le16(bytes, 4), 0);
  // "VS_VERSION_INFO" and its NUL end at 6 + 32 = 38; the first child starts at 40.
  const size_t strings = 40;
  EXPECT_EQ(Le16(bytes, strings + 4), 1);
  EXPECT_EQ(bytes[strings + 6], 'S');
  // StringFileInfo (key ends at 40 + 6 + 30 = 76), its table at 76, "040904B0" (key ends 76 + 6 + 18 = 100),
  // the item at 100: "FileVersion" ends at 100 + 6 + 24 = 130, its value at 132.
  EXPECT_EQ(Le16(bytes, 100 + 2), 2) << "UTF-16 units with the NUL";
  EXPECT_EQ(bytes[100 + 6], 'F');
  EXPECT_EQ(Le16(bytes, 132), '0');
  EXPECT_EQ(Le16(bytes, 134), 0);
  // 6 for the header, 24 for the key, 2 of padding and 4 for the value make 36.
  EXPECT_EQ(Le16(bytes, 100), 36);
}

TEST(VersionResource, GameRecordFromTheLaunchers) {
  // An empty launcher record makes the function supply everything itself: the fixed block, the
  // names and "0" for both versions.
  const VersionResource game = GameVersionResource(true, VersionResource{}, "stamp 1");
  ASSERT_EQ(game.fixed.size(), 52u);
  // Thirteen little-endian words fill the 52 bytes; the first is the same BD 04 EF FE that Fixed()
  // starts with.
  const uint32_t words[13] = {0xFEEF04BD, 0x00010000, 0, 0, 0, 0, 0x3F, 0, 0x00040004, 1, 0, 0, 0};
  for (int i = 0; i < 13; ++i)
    EXPECT_EQ(uint32_t{Le16(game.fixed, 4 * i)} | uint32_t{Le16(game.fixed, 4 * i + 2)} << 16, words[i]) << i;
  const std::vector<std::pair<std::string, std::string>> items = {
      {"FileDescription", "Velloria"},
      {"InternalName", "Velloria"},
      {"OriginalFilename", "Velloria.exe"},
      {"ProductName", "Velloria"},
      {"FileVersion", "0"},
      {"ProductVersion", "0"},
      {"Comments",
       "The game's program, written by the launcher beside kvl_launcher.exe when its window's Play starts the game: "
       "the launcher's program under the game's name, with the game's icon"},
      {"LauncherCopy", "stamp 1"}};
  EXPECT_EQ(game.items, items);

  VersionResource launcher;
  launcher.fixed = Fixed();
  // One item of each kind: a name to be replaced, a version to be kept, and an empty version that
  // becomes "0".
  launcher.items = {{"ProductName", "Launcher"}, {"FileVersion", "0.6.5"}, {"ProductVersion", ""}};
  launcher.translation = 0x04E4041D;
  const VersionResource european = GameVersionResource(false, launcher, "s");
  EXPECT_EQ(european.fixed, Fixed());
  EXPECT_EQ(european.translation, 0x04E4041Du);
  // The name is replaced in place, so the launcher's own item order holds and index 3 is the first
  // appended item.
  EXPECT_EQ(european.items[0], (std::pair<std::string, std::string>{"ProductName", "Korvoland"}));
  EXPECT_EQ(VersionString(european, "FileVersion"), "0.6.5");
  EXPECT_EQ(VersionString(european, "ProductVersion"), "0");
  EXPECT_EQ(european.items[3].first, "FileDescription") << "missing items are appended in order";
}

// Writes a 6-byte header, 16 bytes per image, then the image data. For three images the data
// starts at 6 + 48 = 54. pastEnd picks the entry whose offset is set to 100000, beyond the data;
// -1 matches none.
std::vector<uint8_t> Ico(const std::vector<std::vector<uint8_t>>& images, int pastEnd = -1) {
  std::vector<uint8_t> out = {0, 0, 1, 0, static_cast<uint8_t>(images.size()), 0};
  uint32_t at = static_cast<uint32_t>(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const uint32_t where = static_cast<int>(i) == pastEnd ? 100000 : at;
    const uint32_t size = static_cast<uint32_t>(images[i].size());
    // The dimensions differ per entry (16, 32, 48), so an entry copied to the wrong place would
    // show.
    out.insert(out.end(), {static_cast<uint8_t>(16 * (i + 1)), static_cast<uint8_t>(16 * (i + 1)), 0, 0, 1, 0, 32, 0});
    for (uint32_t v : {size, where})
      for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(v >> s));
    at += size;
  }
  for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

TEST(VersionResource, IconResourcesFromIco) {
  const std::vector<std::vector<uint8_t>> images = {{1, 2, 3}, {4, 5}, {6}};
  IconResources resources;
  ASSERT_TRUE(IconResourcesFromIco(Ico(images), 0xFFFF, resources));
  ASSERT_EQ(resources.group.size(), 6u + 3 * 14);
  EXPECT_EQ(resources.images, images);
  const std::vector<uint8_t> ico = Ico(images);
  for (int i = 0; i < 3; ++i) {
    // A group entry is 14 bytes: the first 12 of the .ico entry, up to and including the size,
    // then a 2-byte identifier where the file has its 4-byte offset.
    EXPECT_TRUE(std::equal(ico.begin() + 6 + 16 * i, ico.begin() + 18 + 16 * i, resources.group.begin() + 6 + 14 * i));
    // Counting from 0xFFFF, the three images get 0xFFFF, 0 and 1.
    EXPECT_EQ(Le16(resources.group, 6 + 14 * i + 12), static_cast<uint16_t>(0xFFFF + i)) << "identifiers wrap";
  }
  // resources still holds the three images from the successful call. Unlike the version parser, a
  // refusal here empties the output.
  EXPECT_FALSE(IconResourcesFromIco(Ico(images, 1), 1, resources)) << "the second entry past the end";
  EXPECT_TRUE(resources.group.empty());
  EXPECT_TRUE(resources.images.empty());
  EXPECT_FALSE(IconResourcesFromIco(Ico({{1}, {}}), 1, resources)) << "an empty image";
  EXPECT_FALSE(IconResourcesFromIco(Ico({}), 1, resources)) << "no images";
  std::vector<uint8_t> cursor = Ico(images);
  // Only the type word at offset 2 changes, from 1 to 2; entries and images stay valid, so the
  // refusal comes from the type alone.
  cursor[2] = 2;
  EXPECT_FALSE(IconResourcesFromIco(cursor, 1, resources));
}

}  // namespace
