// Each of the kit's writers read back by the program's own readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_wad.h"
#include "assets/formats/sam_check.h"
#include "studio/FileSystem.h"
#include "studio/QdFile.h"
#include "studio/XnIFont.h"
#include "studio/XnITable.h"
#include "studio/XnIUnicodeToMB.h"
#include "studio/XnTextResourceManager.h"
#include "studio/XnWadStorageAccess.h"
#include "studio/draw/BromGLL.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/chunk_file.h"
#include "tests/kit/font.h"
#include "tests/kit/game_data.h"
#include "tests/kit/kit_words.h"
#include "tests/kit/models.h"
#include "tests/kit/pictures.h"
#include "tests/kit/sam_text.h"
#include "tests/kit/staff_sam.h"
#include "tests/kit/text_resources.h"
#include "tests/kit/wad.h"

namespace {

using kvl::assets::SamRow;
using kvl::kit::SamText;
using namespace wml::FileSystem;

// Puts four bytes together with the lowest first, so 24 00 00 00 in hex gives 36. The cast to
// uint8_t comes before widening because a plain char may be signed, and a byte of 0x80 or more
// would then fill the upper bits with ones.
uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
  return v;
}
uint16_t Le16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// Builds one description row with the same limits, -1000 to 1000, whatever its kind. The row
// starts zeroed and at most sizeof row.name - 1 characters are copied, so a name that is too long
// is cut and still ends in a zero byte.
SamRow Described(int32_t kind, const char* name, int32_t count = 0, int32_t mapKind = 0) {
  SamRow row{};
  row.kind = kind;
  std::memcpy(row.name, name, std::min(std::strlen(name), sizeof row.name - 1));
  row.minimum = -1000;
  row.maximum = 1000;
  row.lowest = -1000;
  row.highest = 1000;
  row.count = count;
  row.mapKind = mapKind;
  return row;
}

const char kLongA[] = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";  // 30 and 31 characters
const char kLongB[] = "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB";

// A group Info of every kind of value, and a table T of eight rows.
std::vector<SamRow> Descriptions() {
  using namespace kvl::assets;
  // The fields of a group or table stand between its start row and the row that carries its name,
  // so Count, Scale, Name and Outline belong to Info, and the five after kSamTableStart belong to
  // T. The order therefore carries meaning, and kSamEnd closes the list.
  return {Described(kSamGroupStart, ""),     Described(kSamIntRange, "Count"), Described(kSamFloatRange, "Scale"),
          Described(kSamText, "Name"),       Described(kSamMap, "Outline", 0, 2), Described(kSamGroup, "Info"),
          Described(kSamTableStart, ""),     Described(kSamInt, "X"),          Described(kSamInt, "Y"),
          Described(kSamFloat, "Z"),         Described(kSamInt, kLongA),       Described(kSamInt, kLongB),
          Described(kSamTable, "T", 8),     Described(kSamEnd, "")};
}

// Each case pairs calls on a fresh SamText with the exact text expected. In the case that names a
// field again, Y goes from 2 to 9 on the line it already has, while the new field Z gets a line of
// its own after Info.Count, because the first T[1] line is not extended.
TEST(KitSamText, RendersWhatTheGamesReaderTakes) {
  const struct {
    const char* what;
    std::function<void(SamText&)> calls;
    std::string text;
  } cases[] = {
      {"group", [](SamText& s) { s.Set("Info.Count", 12); }, "Info.Count\t12\n"},
      {"row, several fields", [](SamText& s) { s.Row("T", 4, {{"X", "512"}, {"Y", "-3"}}); }, "T[4].X.Y\t512\t-3\n"},
      {"negative and decimal",
       [](SamText& s) { s.Set("Info.Count", -7).Set("Info.Scale", -0.25).Row("T", 0, {{"Z", SamText::Decimal(1.5)}}); },
       "Info.Count\t-7\nInfo.Scale\t-0.25\nT[0].Z\t1.5\n"},
      {"whole decimal", [](SamText& s) { s.Set("Info.Scale", 64.0); }, "Info.Scale\t64\n"},
      {"string", [](SamText& s) { s.Set("Info.Name", "127.0.0.1").Set("Info.Count", 1); },
       "Info.Name\t\"127.0.0.1\"\nInfo.Count\t1\n"},
      {"empty string", [](SamText& s) { s.Set("Info.Name", ""); }, "Info.Name\t\"\"\n"},
      {"map, then the empty line the reader skips",
       [](SamText& s) { s.Map("Info.Outline", {"F^7", "[ ]", "L_J"}).Set("Info.Count", 2); },
       "Info.Outline\n---\nF^7\n[ ]\nL_J\n---\n\nInfo.Count\t2\n"},
      {"a field named again changes in place",
       [](SamText& s) { s.Row("T", 1, {{"X", "1"}, {"Y", "2"}}).Set("Info.Count", 3).Row("T", 1, {{"Y", "9"}, {"Z", "0.5"}}); },
       "T[1].X.Y\t1\t9\nInfo.Count\t3\nT[1].Z\t0.5\n"},
      {"a long field list goes on more lines",
       [](SamText& s) { s.Row("T", 2, {{kLongA, "1"}, {kLongB, "2"}, {"Z", "3"}, {"X", "4"}}); },
       std::string("T[2].") + kLongA + "." + kLongB + ".Z\t1\t2\t3\nT[2].X\t4\n"},
      {"remark", [](SamText& s) { s.Remark("made by the kit").Set("Info.Count", 0); }, "# made by the kit\nInfo.Count\t0\n"},
  };
  const std::vector<SamRow> rows = Descriptions();
  for (const auto& c : cases) {
    SamText sam;
    c.calls(sam);
    EXPECT_EQ(sam.Render(), c.text) << c.what;
    // A result of 0 means that no line was unreadable. Comparing the text alone would not show
    // that the reader accepts it, so the two checks belong together.
    EXPECT_EQ(kvl::assets::SamUnreadableLine(rows, sam.Render()), 0u) << c.what;
  }
  // A map the reader cannot take is caught by the same check, so the check above means something.
  EXPECT_NE(kvl::assets::SamUnreadableLine(rows, "Info.Outline\n---\nQ\n---\n\n"), 0u);
}

// Render is never called here, so the exception has to come from the call that adds the bad value.
// The cases cover a name without a group, a field starting with a digit, a space in a name, quotes
// inside a string, a huge number, a row without fields, a line break in a value, a map of 21 rows,
// and a map row that looks like the fence closing the map.
TEST(KitSamText, RefusesWhatTheGameCouldNotRead) {
  const std::function<void(SamText&)> refused[] = {
      [](SamText& s) { s.Set("NoField", 1); },
      [](SamText& s) { s.Set("Info.1st", 1); },
      [](SamText& s) { s.Set("In fo.Count", 1); },
      [](SamText& s) { s.Set("Info.Name", "say \"hi\""); },
      [](SamText& s) { s.Set("Info.Scale", 1e120); },
      [](SamText& s) { s.Row("T", 0, {}); },
      [](SamText& s) { s.Row("T", 0, {{"X", "1\n2"}}); },
      [](SamText& s) { s.Map("Info.Outline", std::vector<std::string>(21, ".")); },
      [](SamText& s) { s.Map("Info.Outline", {"---"}); },
  };
  for (size_t i = 0; i < std::size(refused); ++i) {
    SamText sam;
    EXPECT_THROW(refused[i](sam), std::invalid_argument) << i;
  }
}

TEST(KitSamText, EveryMinimalSamFileIsReadable) {
  size_t count = 0;
  for (const auto& [path, bytes] : kvl::kit::Minimal().Files()) {
    if (!path.ends_with(".sam")) continue;
    ++count;
    // The path selects the description table, so each file is checked against the groups and
    // fields that belong to it.
    EXPECT_EQ(kvl::assets::SamUnreadableLine(kvl::assets::SamTableFor(path), bytes), 0u) << path << "\n" << bytes;
  }
  // Without this count the test would also pass if the loop met no .sam file at all. Adding a
  // plain .sam file to the minimal set means raising the 9, while feature items are counted
  // through kKitFeatures.
  EXPECT_EQ(count, 9u + std::size(kvl::kit::kKitFeatures));  // the shell and level files, one a feature item
}

TEST(KitChunkFile, AttributeMapByOffset) {
  // The zero cells are built by count because a string literal converted to std::string would end
  // at its first zero byte.
  const std::string cells = std::string(6, '\0') + "\x01\x02";
  const std::string file = kvl::kit::AttributeMap(4, 2, cells);
  // The sum follows the layout: 36 bytes of file header and 8 of chunk header put the payload at
  // 44, then come 28 bytes of map header, 4 x 2 cells of one byte, and 8 bytes for the END chunk,
  // 88 in all. The MAP length at 40 covers the map header and the cells but not the chunk's own 8
  // bytes.
  ASSERT_EQ(file.size(), 44u + 28 + 8 + 8);
  EXPECT_EQ(file.substr(0, 4), "KV2M");
  EXPECT_EQ(file.substr(4, 32), std::string(32, '\0'));
  EXPECT_EQ(file.substr(36, 4), "MAP ");
  EXPECT_EQ(Le32(file, 40), 28u + 8);
  EXPECT_EQ(Le32(file, 44), 4u);
  EXPECT_EQ(Le32(file, 48), 2u);
  EXPECT_EQ(file.substr(52, 20), std::string(20, '\0'));
  EXPECT_EQ(file.substr(72, 8), cells);
  EXPECT_EQ(file.substr(80, 4), "END ");
  EXPECT_EQ(Le32(file, 84), 0u);

  const std::string base = kvl::kit::Minimal().Files().at("data/levels/jungle/Terrain/Base.map");
  ASSERT_EQ(base.size(), 44u + 28 + 128 * 128 + 8);
  EXPECT_EQ(Le32(base, 40), 28u + 128 * 128);
  // The search starts at the first cell, and the first byte that is not zero is the E of the END
  // tag, at 72 + 16384 = 16456. So all the cells are zero.
  EXPECT_EQ(base.find_first_not_of('\0', 72), 72u + 128 * 128);
  EXPECT_EQ(base.substr(72 + 128 * 128, 4), "END ");

  // An odd payload shows that chunks are not padded: "abc" fills bytes 44 to 46 and the next tag
  // starts at 47. The empty chunk still has its 8-byte header, which puts END at 55.
  const std::string chunks = kvl::kit::ChunkFile("KIND", {{"ONE ", "abc"}, {"TWO ", ""}});
  EXPECT_EQ(chunks.substr(36, 4), "ONE ");
  EXPECT_EQ(Le32(chunks, 40), 3u);
  EXPECT_EQ(chunks.substr(47, 4), "TWO ");
  EXPECT_EQ(Le32(chunks, 51), 0u);
  EXPECT_EQ(chunks.substr(55), std::string("END ") + std::string(4, '\0'));
  EXPECT_THROW(kvl::kit::ChunkFile("KIND", {{"LONGER", ""}}), std::invalid_argument);
}

// The codes read as nibbles, high one first. A nonzero nibble is a single pixel, and a 0 opens a
// run given as count and value. The nibbles 0 0 end the glyph, and a spare 0 fills the last byte
// if needed. Four pixels of 3 give 0 4 3, 0 0 and a filler, which is 04 30 00. Seventeen empty
// pixels exceed the largest count, so they become 0 F 0 and 0 2 0 before the end mark.
TEST(KitFont, OneRecordPerGlyphRunLengthCoded) {
  const struct {
    std::vector<uint8_t> coverage;
    std::string coded;
  } runs[] = {
      {{15}, std::string("\xF0\x00", 2)},
      {{0}, std::string("\x01\x00\x00", 3)},  // an empty pixel is a run of one
      {{3, 3, 3, 3}, std::string("\x04\x30\x00", 3)},
      {{1, 2}, std::string("\x12\x00", 2)},
      {std::vector<uint8_t>(17, 0), std::string("\x0F\x00\x20\x00", 4)},  // runs of at most 15
  };
  for (const auto& r : runs) EXPECT_EQ(kvl::kit::RunLength(r.coverage), r.coded) << r.coverage.size();

  kvl::kit::Glyph wide;
  wide.code = 'W';
  wide.width = 3;
  wide.height = 2;
  wide.x = -1;
  wide.advance = 4;
  wide.coverage = {0, 15, 0, 15, 15, 15};
  const std::string font = kvl::kit::Font(12, {kvl::kit::Glyph{}, wide});
  EXPECT_EQ(font.substr(0, 4), "F4MW");
  EXPECT_EQ(static_cast<uint8_t>(font[5]), 12);
  EXPECT_EQ(Le16(font, 6), 1u);  // the highest index
  // The offset table starts at byte 8 with four bytes a glyph, so two glyphs put the first record
  // at 16. That record has a 24-byte header and two coded bytes, which places the second at 42.
  const uint32_t second = Le32(font, 12);
  EXPECT_EQ(Le32(font, 8), 16u);
  EXPECT_EQ(Le16(font, 16), 'A');
  EXPECT_EQ(second, 16u + 24 + 2);
  EXPECT_EQ(Le16(font, second), 'W');
  // This is the size of the pixels before coding: 3 x 2 pixels at half a byte each make 3 bytes.
  // The length of the coded data is a different number.
  EXPECT_EQ(Le32(font, second + 8), 3u);  // six nibbles
  EXPECT_EQ(Le32(font, second + 12), 1u);  // run-length coded
  EXPECT_EQ(Le16(font, second + 16), 3u);
  EXPECT_EQ(Le16(font, second + 18), 2u);
  EXPECT_EQ(static_cast<int8_t>(font[second + 20]), -1);
  EXPECT_EQ(Le16(font, second + 22), 4u);
  EXPECT_EQ(font.substr(second + 24), kvl::kit::RunLength(wide.coverage));
  EXPECT_THROW(kvl::kit::Font(12, {}), std::invalid_argument);
}

class KitReadBack : public kvl::test::RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    QdFile_SetProjectDir("KVL:Korvo Data:");
  }
};

// The two replaced rows are set before the folder is written, since the manager reads the files
// and not the GameData object. The loop samples row 7 of each table, and the replaced rows are
// checked after it.
TEST_F(KitReadBack, TextResourcesThroughTheManager) {
  kvl::kit::GameData data = kvl::kit::Minimal();
  data.Text(1006, 403, u"Restart?").Text(1000, 2, u"Caf\u00e9");
  data.WriteGameFolder(game());

  XnTextResourceManager manager;
  ASSERT_EQ(manager.Open("data:Language:"), 0);
  ASSERT_EQ(manager.SetLanguage("English"), 0);
  XnIMBToUnicode* toUnicode = nullptr;
  XnIUnicodeToMB* toCodePage = nullptr;
  ASSERT_EQ(manager.GetResource(&toUnicode, 1), 0);
  ASSERT_EQ(manager.GetResource(&toCodePage, 2), 0);
  for (uint32_t id = 1000; id <= 1020; ++id) {
    XnITable* table = nullptr;
    ASSERT_EQ(manager.GetResource(&table, id), 0) << id;
    // Tables 1006 and 1008 have sizes of their own, 474 and 182 rows; the other tables in the
    // range have 600.
    EXPECT_EQ(table->GetRowCount(), id == 1006 ? 474u : id == 1008 ? 182u : 600u) << id;
    char16_t text[64];
    ASSERT_EQ(table->FormatString(text, 64, 7, nullptr), 0) << id;
    // The shortcut-key table holds the kit's letters (row 7 opens the loans), the error table a
    // message in each row, the staff name tables their names, the kit's words their rows; any other
    // row reads as its place.
    const std::string place = "T" + std::to_string(id) + " R7";
    // The expectation starts as the place, for example "T1006 R7", and later rules replace earlier
    // ones, so a kit word wins over the place and a staff name over both. Widening byte by byte is
    // right only because this text is ASCII.
    std::u16string expected(place.begin(), place.end());
    if (id == 1020) expected = u"L";
    if (id == 1000) {
      const std::string error = kvl::kit::ErrorRows().at(7);
      expected = std::u16string(error.begin(), error.end());
    }
    for (const kvl::kit::KitWord& w : kvl::kit::KitWords())
      if (w.table == id && w.row == 7) expected = w.text;
    for (int type = 0; type < 5; ++type)
      if (kvl::kit::kStaffNameTables[type] == id) expected = kvl::kit::StaffNames(type)[7];
    EXPECT_EQ(std::u16string(text), expected) << id;
    table->Release();
  }
  // The fonts are only opened and released here; their layout is covered by the KitFont test.
  for (uint32_t id = 1021; id <= 1052; ++id) {
    XnIFont* font = nullptr;
    ASSERT_EQ(manager.GetResource(&font, id), 0) << id;
    font->Release();
  }

  XnITable* ui = nullptr;
  ASSERT_EQ(manager.GetResource(&ui, 1006), 0);
  char16_t wide[32];
  ASSERT_EQ(ui->FormatString(wide, 32, 403, nullptr), 0);
  EXPECT_EQ(std::u16string(wide), u"Restart?");
  EXPECT_STREQ(ui->GetConstString(403), "Restart?");
  ui->Release();
  XnITable* errors = nullptr;
  ASSERT_EQ(manager.GetResource(&errors, 1000), 0);
  ASSERT_EQ(errors->FormatString(wide, 32, 2, nullptr), 0);
  EXPECT_EQ(std::u16string(wide), u"Caf\u00e9");
  // The char overload gives code page bytes where the char16_t one gives UTF-16, so the same row
  // ends in the single byte E9 instead of U+00E9.
  char bytes[32];
  ASSERT_EQ(errors->FormatString(bytes, 32, 2, nullptr), 0);
  EXPECT_STREQ(bytes, "Caf\xE9");
  errors->Release();
  toUnicode->Release();
  toCodePage->Release();

  // The refusal comes from Text itself, before anything is written. The accented letter above is
  // accepted, but this character is not.
  EXPECT_THROW(data.Text(1006, 1, u"\u4e2d"), std::invalid_argument);
}

// Collects names in the order the storage reports them, without sorting, so callers can test that
// order too. A folder gets a trailing slash to set it apart from a file, and a first search that
// finds nothing gives an empty list.
std::vector<std::string> Names(CWadFileStorage& storage, const char* pattern) {
  std::vector<std::string> names;
  CFileInfo info{};
  for (int32_t s = storage.FindFirst(pattern, info); s == 0; s = storage.FindNext(info))
    names.push_back(info.name + std::string(info.attributes & kAttribFolder ? "/" : ""));
  return names;
}

// Failures come back as text in parentheses, so a failed comparison prints the reason. A member of
// size 0 returns an empty string without a read, which keeps it distinct from one that did not
// open.
std::string Member(const char* name, const char* archive) {
  CWadFile file;
  if (file.Open(name, archive) != 0) return "(not opened)";
  std::string out(static_cast<size_t>(file.GetSize()), '\0');
  if (!out.empty() && file.Read(out.data(), static_cast<uint32_t>(out.size())) != file.GetSize()) return "(short)";
  return out;
}

TEST_F(KitReadBack, WadsThroughTheStudioReaderAndBack) {
  const std::vector<std::pair<std::string, std::string>> members = {
      {"gokarts/b.md2", "BB"}, {"top.txt", "T"}, {"gokarts/a.md2", "A"}, {"gokarts/deep/c", "C"}};
  // The members are given out of order on purpose for the checks below: a root file stands between
  // two files of one folder, and b.md2 comes before a.md2.
  const std::string wad = kvl::kit::Wad(members);
  std::vector<kvl::assets::BkwWadMember> read;
  std::string error;
  ASSERT_TRUE(kvl::assets::ReadBkwWad(std::vector<uint8_t>(wad.begin(), wad.end()), read, error)) << error;
  std::vector<std::string> order;
  for (const auto& m : read) order.push_back(m.name + "=" + std::string(m.bytes.begin(), m.bytes.end()));
  // Files in the root come first, then those of gokarts, then those of the folder inside it.
  // Within a folder the given order stays, so b.md2 remains ahead of a.md2 and nothing is sorted
  // by name.
  EXPECT_EQ(order, (std::vector<std::string>{"top.txt=T", "gokarts/b.md2=BB", "gokarts/a.md2=A", "gokarts/deep/c=C"}));

  Put(game(), "data/k.wad", wad);
  CWadFileStorage storage;
  ASSERT_EQ(storage.Open("data:k.wad", 0), 0);
  // The search lists one level only, with folders ahead of files. Names found below the root carry
  // their folder as a prefix, as in gokarts:b.md2.
  EXPECT_EQ(Names(storage, "*"), (std::vector<std::string>{"gokarts/", "top.txt"}));
  EXPECT_EQ(Names(storage, "gokarts:*"), (std::vector<std::string>{"gokarts:deep/", "gokarts:b.md2", "gokarts:a.md2"}));
  EXPECT_EQ(Member("gokarts:b.md2", "data:k.wad"), "BB");
  EXPECT_EQ(Member("gokarts:a.md2", "data:k.wad"), "A");
  EXPECT_EQ(Member("gokarts:deep:c", "data:k.wad"), "C");
}

TEST_F(KitReadBack, PackedOrPlainTheSameBytes) {
  kvl::kit::GameData data;
  // The explicit length of 5 keeps the zero byte after MENU, so the test also shows that content
  // is not cut at a zero.
  data.Put("data:ui:menu.tga", std::string("MENU\0", 5)).Put("data:ui:sub:b.bin", std::vector<uint8_t>{1, 2, 3});
  data.Put("data:ui:sub:c.bin", "C").Put("data:other.txt", "O");
  const std::filesystem::path plain = top() / "plain";
  data.WriteGameFolder(plain);
  // Pack has to come between the two writes: the first folder gets loose files, the second gets
  // the same files inside ui.wad.
  data.Pack("data:ui");
  data.WriteGameFolder(game());
  // If the loose folder were still written beside the archive, the reads below would not prove
  // that packing replaced it.
  EXPECT_FALSE(std::filesystem::exists(game() / "data" / "ui"));
  EXPECT_EQ(data.Files().count("data/ui.wad"), 1u);

  const struct {
    const char* name;
    std::string bytes;
  } members[] = {{"menu.tga", std::string("MENU\0", 5)}, {"sub:b.bin", "\x01\x02\x03"}, {"sub/c.bin", "C"}};
  // The names use both ':' and '/' as folder separators, and the line after the loop asks in
  // capitals, so the lookup must accept either separator and ignore case.
  for (const auto& m : members) EXPECT_EQ(Member(m.name, "data:ui.wad"), m.bytes) << m.name;
  EXPECT_EQ(Member("SUB:C.BIN", "data:ui.wad"), "C");
  // From here "data:" names resolve in the plain folder, so the same member names are read from
  // the directory data:ui instead of the archive.
  kvl::config().gameFolder = plain;
  for (const auto& m : members) EXPECT_EQ(Member(m.name, "data:ui"), m.bytes) << m.name;
}

// The dynamic meshes' one-pixel textures, each read back by the program's picture loader.
TEST(KitDynamicTextures, EveryNameOnePixelOfItsOwnColour) {
  const auto files = kvl::kit::DynamicTextures();
  EXPECT_EQ(files.size(), 18u) << "20 slots, two names used twice";
  std::vector<uint32_t> seen;
  for (const auto& [path, bytes] : files) {
    SCOPED_TRACE(path);
    ASSERT_EQ(path.rfind("Data:Generic:Dynamic:Textures:", 0), 0u);
    wml::FileSystem::CMemFile file;
    ASSERT_EQ(file.Open(4096), 0);
    file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Writing leaves the position at the end of the data, so without going back to 0 the loader
    // would find nothing to read.
    file.Seek(0, 0);
    XnGraphicFileLoader loader;
    XnRenderArea target({1, 1}, gColourFormatXRGB8888, nullptr, 0);
    ASSERT_EQ(target.AllocMemory(), 0);
    // This area receives the picture's own size. The target is 1 x 1 by construction, so checking
    // the target would prove nothing about the file.
    XnRenderArea described;
    ASSERT_EQ(loader.Load(target, file, &described), 0);
    EXPECT_EQ(described.Width(), 1u);
    EXPECT_EQ(described.Height(), 1u);
    const kvl::kit::Rgba c = kvl::kit::DynamicTextureColour(path.substr(path.rfind(':') + 1));
    // The expected colour is made opaque and then packed by the rule for the target's format, so
    // both sides of the comparison are pixels in the same layout.
    const uint32_t argb = 0xFF000000u | c.r << 16 | c.g << 8 | c.b;
    const uint32_t got = XnLoadPixel(target.PixelAt(0, 0), 4);
    EXPECT_EQ(got, wml::draw::PackByRule(argb, gColourFormatXRGB8888, nullptr));
    seen.push_back(got);
    target.FreeMemory();
  }
  // std::unique only finds equal neighbours, so the colours must be sorted first. It returns the
  // end of the range just when no two are equal.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "each texture its own colour";
}

// A row the kit words twice keeps only one of its meanings, and the window that means the other
// reads the wrong words.
TEST(KitWords, EachRowIsWordedOnce) {
  std::vector<std::pair<uint32_t, uint32_t>> rows;
  for (const kvl::kit::KitWord& w : kvl::kit::KitWords()) rows.emplace_back(w.table, w.row);
  // Sorting puts equal table and row pairs side by side, so comparing neighbours finds every
  // repeat. The loop starts at 1, which also makes an empty list pass without an access.
  std::sort(rows.begin(), rows.end());
  for (size_t i = 1; i < rows.size(); ++i)
    EXPECT_NE(rows[i], rows[i - 1]) << "table " << rows[i].first << " row " << rows[i].second;
}

}  // namespace

// The terrain model's height field names its lowest and highest heights, which the engine's search
// for the visible ground and its ground normals are bounded by.
TEST(KitLand, TheHeightFieldNamesItsLowestAndHighestHeights) {
  // In the sloped case heights change by 2 a step across and by -1 a step down. With 3 steps
  // across and 2 down, the highest corner is 3 x 2 = 6 and the lowest is 2 x -1 = -2. The flat
  // case at 5 shows that the lowest height is not simply left at 0.
  const struct {
    kvl::kit::Terrain land;
    float lowest, highest;
  } cases[] = {{kvl::kit::FlatTerrain(2, 2), 0, 0},
               {kvl::kit::FlatTerrain(2, 1, 5), 5, 5},
               {kvl::kit::SlopedTerrain(3, 2, 2, -1), -2, 6}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = kvl::kit::TerrainModel(c.land);
    uint32_t at = 0;
    std::memcpy(&at, bytes.data() + 0x6C, 4);
    // The offset comes from the file, so it is checked before use. The two floats lie at 0x20 and
    // 0x24 of the height field and end at 0x28, and a bad offset stops the test here instead of
    // reading past the buffer.
    ASSERT_LE(size_t{at} + 0x28, bytes.size());
    float bounds[2];
    std::memcpy(bounds, bytes.data() + at + 0x20, sizeof bounds);
    EXPECT_EQ(bounds[0], c.lowest) << c.land.across << "x" << c.land.down;
    EXPECT_EQ(bounds[1], c.highest) << c.land.across << "x" << c.land.down;
  }
}
