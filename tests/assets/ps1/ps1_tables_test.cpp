// FOLIO.GAZ, the ride records found by their symbolic names, and the theme tables of the game's code.
#include <gtest/gtest.h>

#include <functional>

#include "assets/ps1/ps1_disc.h"
#include "tests/kit/bytes.h"
#include "tests/kit/ps1_disc.h"

namespace kvl::assets {
namespace {

using console::U32;
using Entries = std::vector<std::vector<uint8_t>>;

// Runs the folio reader and returns its message, "" for success. The list starts with one stale
// entry, so the check after a failure can tell a list that was emptied from one that was never
// touched. The returned flag must also agree with whether a message was set.
std::string FolioError(const std::vector<uint8_t>& bytes) {
  Entries entries{{1}};
  std::string error;
  const bool ok = ReadPs1Folio(bytes, entries, error);
  EXPECT_EQ(ok, error.empty());
  if (!ok) {
    EXPECT_TRUE(entries.empty());
  }
  return error;
}

TEST(Ps1Folio, TheDirectoryIsCheckedAgainstTheFile) {
  // All entries hold the same three bytes, so the cases differ in the shape of the directory and
  // not in the data.
  const auto entries = [](size_t count) { return Entries(count, std::vector<uint8_t>{7, 7, 7}); };
  // The header takes 8 bytes plus 8 per entry, so 511 entries need 8 + 8 * 511 = 4096 bytes and
  // 512 would need 4104. At the low end 300 entries are accepted and 299 refused.
  EXPECT_EQ(FolioError(kit::Ps1Folio(entries(300))), "");
  EXPECT_EQ(FolioError(kit::Ps1Folio(entries(511))), "");  // the largest directory that fits in 4096 bytes
  // 1000 entries are within the count but need an 8008-byte header, past the 4096 bytes it may take.
  for (const size_t count : {299u, 512u, 1000u, 1001u}) {
    EXPECT_EQ(FolioError(kit::Ps1Folio(entries(count))), "FOLIO.GAZ directory is not the expected shape") << count;
  }
  // The second argument lengthens the header beyond the 8 + 8 * 300 = 2408 bytes that the entries
  // need. 140 adds 1680 bytes, 12 per unit, so 141 gives 4100 and crosses the 4096-byte limit.
  EXPECT_EQ(FolioError(kit::Ps1Folio(entries(300), 140)), "");  // a header of 4088 bytes
  EXPECT_EQ(FolioError(kit::Ps1Folio(entries(300), 141)), "FOLIO.GAZ directory is not the expected shape");
  // Three bytes cannot hold even one 32-bit word, so this fails on reading the word and carries a
  // different message from the shape check.
  EXPECT_EQ(FolioError({1, 0, 0}), "table runs past its entry");
  std::vector<uint8_t> cut = kit::Ps1Folio(entries(300));
  // The cut falls inside the 2408-byte header, so the directory itself is incomplete.
  cut.resize(2000);
  EXPECT_EQ(FolioError(cut), "FOLIO.GAZ directory is not the expected shape");

  const std::string order = "FOLIO.GAZ directory entry is out of order or out of bounds";
  std::vector<uint8_t> bytes = kit::Ps1Folio(entries(300));
  // Replaces one word of one directory entry, where field 0 is the offset and field 1 the length.
  // It edits a copy, so the cases below do not add up.
  auto with = [&](size_t entry, size_t field, uint32_t value) {
    std::vector<uint8_t> changed = bytes;
    kit::Put32(changed, 8 + 8 * entry + 4 * field, value);
    return changed;
  };
  EXPECT_EQ(FolioError(with(1, 0, U32(bytes, 8))), order);  // starts inside the entry before
  EXPECT_EQ(FolioError(with(0, 0, 2048)), order);            // inside the header
  EXPECT_EQ(FolioError(with(5, 0, U32(bytes, 8 + 8 * 5) + 4)), order);
  EXPECT_EQ(FolioError(with(299, 1, 4096)), order);          // past the end of the file
  // Empty entries may share their offset with the entry after them.
  std::vector<uint8_t> empty = with(3, 1, 0);
  // Entry 4 now starts where the empty entry 3 does. It still reads 7, 7, 7 because the bytes
  // there are the same, so what this proves is that the shared offset is accepted.
  kit::Put32(empty, 8 + 8 * 4, U32(empty, 8 + 8 * 3));
  Entries got;
  std::string error;
  ASSERT_TRUE(ReadPs1Folio(empty, got, error)) << error;
  EXPECT_TRUE(got[3].empty());
  EXPECT_EQ(got[4], (std::vector<uint8_t>{7, 7, 7}));
}

TEST(Ps1Folio, RideKeysComeFromTheSymbolicNames) {
  // A key is the theme and the ride's name, and the name must stand twice after RIDES: A_B_A_B
  // splits into A_B and A_B, while JACK_JOCK has no equal halves and gives "". Trailing spaces are
  // ignored, but lower-case letters or a closing full stop leave no key.
  const std::pair<const char*, const char*> cases[] = {
      {"STR_GRAPHICS_HALLOW_RIDES_JACK_JACK", "HALLOW/JACK"},
      {"STR_GRAPHICS_SPACE_RIDES_JUMPER_JUMPER  ", "SPACE/JUMPER"},
      {"STR_GRAPHICS_HALLOW_RIDES_JACK_JOCK", ""},
      {"STR_GRAPHICS_X_RIDES_A_B_A_B", "X/A_B"},
      {"STR_GRAPHICS_hallow_RIDES_JACK_JACK", ""},
      {"STR_GRAPHICS_HALLOW_RIDES_JACK_JACK.", ""},
  };
  for (const auto& [symbol, key] : cases) EXPECT_EQ(Ps1RideKey(symbol), key) << symbol;
}

// A test changes entries or themes and then calls Find. Find reads entries afresh, but code is an
// image built from themes, so a change to themes has no effect until Rebuild runs. Keep themes
// declared before code: members are initialised in declaration order and code is built from
// themes.
class Ps1Tables : public ::testing::Test {
 protected:
  // FindTables over the kit's folio and code as changed by the test; "" when it succeeds.
  std::string Find() {
    // Several tests call Find in a loop on one fixture; a new disc keeps the rides of the last
    // call out of this one.
    disc = Ps1Disc{};
    disc.folio = entries;
    try {
      // A refusal is a std::runtime_error. Any other exception type is not caught here and fails
      // the test.
      FindTables(disc, code);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "";
  }
  void Rebuild() { code = kit::Ps1ThemeCode(themes); }

  Entries entries = kit::Ps1KitFolioEntries();
  std::vector<kit::Ps1ThemeTable> themes = kit::Ps1KitThemes();
  std::vector<uint8_t> code = kit::Ps1ThemeCode(themes);
  Ps1Disc disc;
};

TEST_F(Ps1Tables, TheKitTablesGiveEveryRideItsAtlases) {
  ASSERT_EQ(Find(), "");
  ASSERT_EQ(disc.rides.size(), 10u);
  EXPECT_EQ(disc.rides.at("HALLOW/OBVER").listAtlas, 13u);
  EXPECT_EQ(disc.rides.at("FANTASY/SNAIL").listAtlas, 22u);
}

TEST_F(Ps1Tables, OneSymbolicTableMustStandAmongTheEntries) {
  std::vector<std::string> half = kit::Ps1KitSymbols();  // 17 of 18 begin "STR_"
  for (int i = 0; i < 8; ++i) half[static_cast<size_t>(i)] = "plain text";
  half.push_back("STR");
  ASSERT_EQ(half.size(), 19u);
  half.push_back("text");  // 10 of 20
  // More than half of the strings must be symbolic: exactly half does not make a table, and one
  // more below does.
  entries[0] = kit::Ps1StringTable(half);
  EXPECT_EQ(Find(), "expected one symbolic string-ID table");
  half.back() = "STR_X";  // 11 of 20
  entries[0] = kit::Ps1StringTable(half);
  EXPECT_EQ(Find(), "");
  // Entry 0 still holds the accepted table, so there are now two. None and two give the same
  // message because the rule is exactly one.
  entries[40] = kit::Ps1StringTable(kit::Ps1KitSymbols());
  EXPECT_EQ(Find(), "expected one symbolic string-ID table");
}

TEST_F(Ps1Tables, RideRecordsAreProvedByTheirFaces) {
  // The untouched entries, from which every case starts. The name hides the kit namespace for
  // plain uses such as kit[3], but kit:: still finds the namespace, because a name before :: is
  // looked up among namespaces and types only.
  const Entries kit = entries;
  const struct {
    const char* what;
    size_t entry;
    std::vector<uint8_t> record;
    const char* error;
  } cases[] = {
      {"a second clown", 40, kit[3], "ride HALLOW/JACK was not found exactly once"},
      {"a ride record of no name", 40, kit::Ps1RideRecord({5}, 6), ""},
      {"a second ride of no interest", 40, kit::Ps1RideRecord({5}, 7), ""},
      {"a group that follows no zero word", 3, kit::Ps1RideRecord({400, 272}, 10, 0x12345678u),
       "ride HALLOW/JACK has an unexpected face count"},
      {"a group after a zero word", 3, kit::Ps1RideRecord({400, 272}, 10, 0u), ""},
      {"a repeated vertex", 3,
       [&] {
         auto r = kit[3];
         // A face that names a vertex twice spoils the ride's face count, so the record is refused
         // for its count and not as damaged.
         kit::Put16(r, 174, 0);  // the first face reads 0, 0, 2
         return r;
       }(),
       "ride HALLOW/JACK has an unexpected face count"},
      {"a ride with another count", 3, kit::Ps1RideRecord({671}, 10), "ride HALLOW/JACK has an unexpected face count"},
      {"a missing ride", 3, {}, "ride HALLOW/JACK was not found exactly once"},
      {"too many meshes", 3,
       [&] {
         auto r = kit[3];
         // One mesh above a round thousand, refused while the sub-table is read, before any faces
         // are counted.
         kit::Put32(r, 4, 1001);
         return r;
       }(),
       "ride mesh sub-table is damaged"},
      {"a second directory word", 3,
       [&] {
         auto r = kit[3];
         kit::Put32(r, 36, 1);
         return r;
       }(),
       "ride mesh sub-table is damaged"},
      {"vertices past the mesh", 3,
       [&] {
         auto r = kit[3];
         // The record is nowhere near large enough for 100000 vertices, so the count has to be
         // checked against the mesh before it is used.
         kit::Put32(r, 48, 100000);
         return r;
       }(),
       "ride mesh vertices are damaged"},
      {"an oversized record", 3,
       [&] {
         auto r = kit[3];
         // One byte more than 4 MiB. The filling is zeros, so the size is the reason for the
         // refusal.
         r.resize((4u << 20) + 1, 0);
         return r;
       }(),
       "ride mesh is missing or oversized"},
  };
  for (const auto& c : cases) {
    // Restoring the whole kit first means a case differs from it in its own entry and in entry 41
    // alone.
    entries = kit;
    entries[c.entry] = c.record;
    entries[41] = kit::Ps1RideRecord({5}, 7);  // the kit's one ride of no interest, always twice
    EXPECT_EQ(Find(), c.error) << c.what;
  }
}

// ---- the theme-table builder

// A hand-made code file: words appended one by one.
struct Code {
  std::vector<uint32_t> words;
  Code& operator<<(uint32_t w) {
    words.push_back(w);
    return *this;
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out;
    // Without a position Put32 appends, so the words land in the bytes in the order they were
    // added.
    for (const uint32_t w : words) kit::Put32(out, w);
    return out;
  }
};

// Packs a MIPS immediate instruction: 6 bits of opcode, two 5-bit registers and 16 bits of
// immediate. The mask keeps a large immediate out of the register fields. Sw(8, 36), for example,
// gives 0xAC000000 | 0x03A00000 | 0x00080000 | 0x24 = 0xAFA80024.
uint32_t IType(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) { return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF); }
// Whole MIPS instructions: lui $gp, 0x8002 and addiu $gp, $gp, -0x7FF0 form the gp load; the
// prologue is addiu $sp, $sp, -256; the marker is lw $t7, 0($t5), which opens a table copy; the
// return is jr $ra; and the clearing call is jal with target field 0x4000, which is address
// 0x80010000.
constexpr uint32_t kGpHigh = 0x3C1C8002, kGpLow = 0x279C8010, kPrologue = 0x27BDFF00, kMarker = 0x8DAF0000,
                   kReturn = 0x03E00008, kClear = 0x0C004000;
uint32_t Sw(uint32_t rt, uint32_t offset) { return IType(43, 29, rt, offset); }          // sw rt, offset($sp)
uint32_t Lw(uint32_t rt, uint32_t rs, uint32_t offset) { return IType(35, rs, rt, offset); }
uint32_t Lui(uint32_t rt, uint32_t imm) { return IType(15, 0, rt, imm); }
// Source and target are the same register, so it completes a Lui: 0x1234 and then 0x5678 leave
// 0x12345678.
uint32_t Ori(uint32_t rt, uint32_t imm) { return IType(13, rt, rt, imm); }
constexpr uint32_t kA0AtTable = 0x27A40010;  // addiu $a0, $sp, 16

std::string FramesError(const Code& code) {
  try {
    ThemeFrames(code.Bytes());
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

// gp load, prologue, the body, eight copies, return and its delay slot, then a padding word.
Code Builder(const std::vector<uint32_t>& body, size_t markers = 8, size_t spread = 0) {
  Code code;
  // These take words 0 to 3 and the body starts at word 4. The tests below rely on that when they
  // blank words[2], the low half of the gp load, or words[3], the prologue.
  code << 0 << kGpHigh << kGpLow << kPrologue;
  for (const uint32_t w : body) code << w;
  for (size_t i = 0; i < markers; ++i) {
    code << kMarker;
    // The zeros go in after the first marker, so the last of eight stands 7 + spread words after
    // the first.
    if (i == 0) code.words.resize(code.words.size() + spread, 0);
  }
  code << kReturn << 0 << 0;
  return code;
}

TEST(Ps1ThemeFrames, TheBuilderIsFoundByItsPatterns) {
  EXPECT_EQ(FramesError(Builder({})), "");
  Code twoGp = Builder({});
  // The second pair sets another value, and two gp loads are refused just as none is.
  twoGp << kGpHigh << (kGpLow + 4);
  EXPECT_EQ(FramesError(twoGp), "expected one gp load in theme tables");
  Code noGp = Builder({});
  noGp.words[2] = 0;
  EXPECT_EQ(FramesError(noGp), "expected one gp load in theme tables");
  EXPECT_EQ(FramesError(Builder({}, 9)), "expected one group of eight theme table copies");
  EXPECT_EQ(FramesError(Builder({}, 7)), "expected one group of eight theme table copies");
  // The first and last copies may stand 1024 words apart; at 1025 they no longer count as one
  // group.
  EXPECT_EQ(FramesError(Builder({}, 8, 1024 - 7)), "");
  EXPECT_EQ(FramesError(Builder({}, 8, 1025 - 7)), "expected one group of eight theme table copies");

  Code noPrologue = Builder({});
  noPrologue.words[3] = 0;
  EXPECT_EQ(FramesError(noPrologue), "theme table builder bounds not found");
  Code prologueAtZero = noPrologue;
  prologueAtZero.words[0] = kPrologue;  // word 0 is never looked at
  EXPECT_EQ(FramesError(prologueAtZero), "theme table builder bounds not found");
  Code noDelaySlot = Builder({});
  // Dropping two words leaves the return as the very last word. A jump on MIPS also executes the
  // word after it, so without that word the builder has no proper end.
  noDelaySlot.words.resize(noDelaySlot.words.size() - 2);
  EXPECT_EQ(FramesError(noDelaySlot), "theme table builder bounds not found");
  // From the prologue to the return: the body, eight copies and one more word.
  EXPECT_EQ(FramesError(Builder(std::vector<uint32_t>(16384 - 9, 0))), "");
  EXPECT_EQ(FramesError(Builder(std::vector<uint32_t>(16384 - 8, 0))), "theme table builder is too large");
}

TEST(Ps1ThemeFrames, TheInterpreterClearsStoresAndLoadsAsTheBuilderSays) {
  constexpr uint32_t kT0 = 8, kT1 = 9;
  // The code file is taken to start at 0x80010000 and the prologue is word 3, which gives
  // 0x8001000C. The load in the body reads that address, so table word 7 must come back as the
  // prologue.
  const uint32_t fileWord = 0x80010000u + 4 * 3;  // the prologue's own word in the file
  const std::vector<uint32_t> body = {
      Lui(kT0, 0x1234), Ori(kT0, 0x5678), Sw(kT0, 16 + 4 * 5),  // word 5, cleared below
      kA0AtTable, kClear, 0,
      Sw(kT0, 16 + 4 * 6),                                      // word 6, after the clear
      Lui(kT1, 0x8001), Lw(kT0, kT1, 12), Sw(kT0, 16 + 4 * 7),  // a load inside the code file
      Lui(kT1, 0x8000), Lw(kT0, kT1, 0), Sw(kT0, 16 + 4 * 8),   // below it
      Lui(kT1, 0x8002), Lw(kT0, kT1, 0), Sw(kT0, 16 + 4 * 9),   // past it
      Lw(kT0, 29, 16 + 4 * 42), Sw(kT0, 16 + 4 * 10),           // a cleared word reads 0
      IType(9, 28, kT0, 0), Sw(kT0, 16 + 4 * 11),               // $gp as the gp load set it
      IType(0, 28, 29, 0) | (kT0 << 11) | 0x21, Sw(kT0, 16 + 4 * 12),  // addu $t0, $gp, $sp
  };
  // Eight markers give eight tables, each a snapshot of the 43 words that start 16 bytes above
  // $sp. Nothing is stored between the markers here, so the last must equal the first.
  const std::vector<ThemeTable> tables = ThemeFrames(Builder(body).Bytes());
  ASSERT_EQ(tables.size(), 8u);
  const ThemeTable& t = tables[0];
  ASSERT_EQ(t.size(), 43u);
  // The low half 0x8010 is sign-extended by addiu, so it subtracts 0x7FF0 and $gp becomes
  // 0x80018010.
  const uint32_t gp = 0x80020000u - 0x7FF0u;
  // The stack pointer starts at 0x80200000 and the prologue takes 0x100 from it.
  const uint32_t sp = 0x80200000u - 0x100u;
  EXPECT_EQ(t[5], 0u);
  EXPECT_EQ(t[6], 0x12345678u);
  EXPECT_EQ(t[7], kPrologue) << std::hex << fileWord;
  EXPECT_EQ(t[8], 0u);
  EXPECT_EQ(t[9], 0u);
  EXPECT_EQ(t[10], 0u);
  EXPECT_EQ(t[11], gp);
  // The sum wraps at 32 bits, as addu does: 0x80018010 + 0x801FFF00 leaves 0x00217F10.
  EXPECT_EQ(t[12], gp + sp);
  EXPECT_EQ(tables[7], t);

  // Without a call nothing is cleared: the first store stays.
  std::vector<uint32_t> noCall = body;
  // Index 4 of the body is the clearing call; a zero word there is a no-op.
  noCall[4] = 0;
  EXPECT_EQ(ThemeFrames(Builder(noCall).Bytes())[0][5], 0x12345678u);
  // The call made most often is the clearing one, the first met on a tie; other calls do nothing.
  std::vector<uint32_t> tie = body;
  // Both targets are now called once, so the first one clears, and the late call must leave word 6
  // alone.
  tie.insert(tie.end(), {kA0AtTable, kClear + 1});
  EXPECT_EQ(ThemeFrames(Builder(tie).Bytes())[0][6], 0x12345678u);
  std::vector<uint32_t> twice = tie;
  // With two calls against one, the second target becomes the clearing one. Its calls come after
  // all the stores, so the stored words 6 and 11 read 0.
  twice.insert(twice.end(), {kA0AtTable, kClear + 1});
  const ThemeTable late = ThemeFrames(Builder(twice).Bytes())[0];
  EXPECT_EQ(late[6], 0u);
  EXPECT_EQ(late[11], 0u);
}

TEST_F(Ps1Tables, RideListsAndAtlasTriplesMustAgree) {
  const auto kitThemes = themes;
  // Measured on the untouched kit code: 500 words from here end 4 bytes past that size, since 499
  // would end exactly on it.
  const uint32_t pastEnd = 0x80010000u + static_cast<uint32_t>(code.size()) - 4 * 499;
  const struct {
    const char* what;
    std::function<void(std::vector<kit::Ps1ThemeTable>&)> change;
    const char* error;
  } cases[] = {
      {"three themes", [](auto& t) { t[6].atlases = t[2].atlases = t[0].atlases; }, "expected four theme tables"},
      {"five themes", [](auto& t) { t[7].atlases[2] = 19; }, "expected four theme tables"},
      {"a ride of two themes", [](auto& t) { t[1].slots[1].second = {4}; },
       "ride HALLOW/JUMPER has no unique texture atlas"},
      {"a ride in no list", [](auto& t) { t[0].slots[0].first = {3, 6}; t[4] = t[0]; },
       "ride HALLOW/JUMPER has no unique texture atlas"},
      {"no clown", [](auto& t) { t[0].slots[0].first = {4, 6}; t[4] = t[0]; }, "clown ride has no unique texture atlas"},
      {"the clown in a second list",
       [](auto& t) {
         // Moves the clown's record 3 from the first list of the slot to the second.
         t[0].slots[0] = {{4, 6}, {3}};
         t[4] = t[0];
       },
       "ride HALLOW/OBVER has no unique texture atlas"},
      {"the tower named alike", [](auto& t) { t[0].slots[1].second = {5}; t[4] = t[0]; }, ""},
      {"the tower named otherwise", [](auto& t) { t[0].slots[1].first = {5}; t[4] = t[0]; },
       "ride HALLOW/OBVER has no unique texture atlas"},
      {"a list of 501", [](auto& t) { t[2].words = {{3 * 4 + 2, 0x80010000u}, {3 * 4 + 4, 501}}; }, ""},
      {"a list at 0", [](auto& t) { t[2].words = {{3 * 4 + 4, 500}}; }, ""},
      {"an unaligned list", [](auto& t) { t[2].words = {{3 * 4 + 2, 0x80010002u}, {3 * 4 + 4, 5}}; }, ""},
      {"a list of 500 one word past the end",
       [pastEnd](auto& t) { t[2].words = {{3 * 4 + 3, pastEnd}, {3 * 4 + 5, 500}}; }, "theme ride list runs past binary"},
      {"an atlas past the directory", [](auto& t) { t[3].atlases[1] = 300; }, "theme atlas index runs past FOLIO directory"},
  };
  for (const auto& c : cases) {
    themes = kitThemes;
    c.change(themes);
    // Find reads the built code and not themes, so the change has to be built in first.
    Rebuild();
    // The code grows with each list, so a list ending past the file is placed by its final size.
    EXPECT_EQ(Find(), c.error) << c.what;
  }
}

TEST_F(Ps1Tables, AtlasesMustDecodeToWholeBlocks) {
  const Entries kit = entries;
  const std::vector<uint8_t> plain = [] {
    auto a = kit::Ps1Atlas(1, 1, 0);
    // Keeps 36 bytes of header and the first, uncompressed block of 8192 bytes. This is the
    // shortest atlas whose header passes: one byte less is refused below.
    a.resize(16 + 12 + 8 + 8192);
    return a;
  }();
  // The plain block, then three compressed blocks of the given tokens.
  auto blocks = [&](const std::vector<uint8_t>& tokens) {
    std::vector<uint8_t> a = plain;
    // A one-page atlas here is four blocks, and the three after the plain one are compressed.
    for (int b = 0; b < 3; ++b) a.insert(a.end(), tokens.begin(), tokens.end());
    return a;
  };
  auto fill = [](uint32_t total) {  // one literal byte, then copies from one byte back
    // A token of 0 copies one literal byte, here 9. Token 255 is -1 as a signed byte, a copy from
    // one back, and the next byte is its length; likewise 253 reaches three back, too far when two
    // bytes have been made.
    std::vector<uint8_t> t{0, 9};
    for (uint32_t left = total - 1; left > 0;) {
      // The length is a single byte, so a block takes many copies: fill(8190) is the literal, 32
      // copies of 255 and one of 29.
      const uint32_t n = std::min<uint32_t>(left, 255);
      t.insert(t.end(), {255, static_cast<uint8_t>(n)});
      left -= n;
    }
    return t;
  };
  auto end = [](std::vector<uint8_t> t) {
    // The pair 0x80, 0 closes a block. It must come at exactly 8192 bytes: at 8191 it is too
    // early, and a full block without it does not decode either.
    t.insert(t.end(), {0x80, 0});
    return t;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> atlas;
    const char* error;
  } cases[] = {
      {"one page", kit::Ps1Atlas(1, 1, 3), ""},
      {"sixteen by two pages", kit::Ps1Atlas(16, 2, 3), ""},
      {"too many pages", kit::Ps1Atlas(16, 5, 3), "texture atlas header is damaged"},
      {"no pages", kit::Ps1Atlas(0, 1, 3), "texture atlas header is damaged"},
      {"a short header", std::vector<uint8_t>(15, 1), "texture atlas header is damaged"},
      {"no plain block", std::vector<uint8_t>(plain.begin(), plain.end() - 1), "texture atlas header is damaged"},
      {"a copy before the block's start", blocks(end({255, 4})), "texture atlas back-reference is damaged"},
      {"a copy from further back than made", blocks(end({1, 1, 2, 253, 3})), "texture atlas back-reference is damaged"},
      {"a copy past 8192", blocks(end([&] { auto t = fill(8190); t.insert(t.end(), {255, 3}); return t; }())),
       "texture atlas back-reference is damaged"},
      {"an end token at 8191", blocks(end(fill(8191))), "texture atlas does not decode"},
      {"no end token", [&] { auto a = plain; auto t = fill(8192); a.insert(a.end(), t.begin(), t.end()); return a; }(),
       "texture atlas does not decode"},
      {"a literal past the record", [&] { auto a = plain; a.insert(a.end(), {5, 1, 2}); return a; }(),
       "texture atlas literal is damaged"},
      {"a cut copy token", [&] { auto a = plain; a.push_back(200); return a; }(), "texture atlas stream is truncated"},
  };
  for (const auto& c : cases) {
    entries = kit;
    entries[15] = c.atlas;  // the jungle's first-list atlas
    EXPECT_EQ(Find(), c.error) << c.what;
  }
}

}  // namespace
}  // namespace kvl::assets
