// Ride scripts written for converted items: the file layout, the build-animation script, and the
// litter bin script with the sibling game's flies spliced in only when they stay inside it.
#include "assets/bkw_copy/bkw_scripts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/kit/rse_files.h"

namespace kvl::assets {
namespace {

// Reads four bytes, lowest first. The top byte is widened to uint32_t before the shift, since a
// byte of 0x80 or more moved up by 24 would not fit a signed int. Nothing checks the range: at + 4
// must not pass the end.
uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

// The word count is at byte 48 and the code itself starts at byte 52.
std::vector<uint32_t> Code(const std::vector<uint8_t>& script) {
  std::vector<uint32_t> code;
  for (uint32_t i = 0; i < Word(script, 48); ++i) code.push_back(Word(script, 52 + 4 * i));
  return code;
}

// A script of the sibling game: the given words, the kit's header.
std::vector<uint8_t> OldScript(std::vector<uint32_t> code) {
  kit::RseFile file;
  file.code = std::move(code);
  // The length of 4 is passed so that the zero byte after "bin" is part of the data.
  file.data = std::string("bin\0", 4);
  return file.Bytes();
}

// One instruction and its four operands, five words in all. The operand 0x40000002 names variable
// 2; the others are plain numbers.
const std::vector<uint32_t> kFlies = {0x80000008, 3, 0x40000002, 0x0000FFFF, 2};

TEST(BkwScripts, BuildAnimationScriptLayout) {
  const std::vector<uint8_t> s = BuildAnimationScript("X");
  // 52 bytes before the code, eight words of 4, a 4-byte text size, then "X" and its zero: 52 + 32
  // + 4 + 2 = 90.
  ASSERT_EQ(s.size(), 89u + 1);
  const std::vector<uint8_t> head = {'R', 'S', 'S', 'E', 0x51, 0x0F, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(s.begin(), s.begin() + 20), head);
  EXPECT_EQ(std::string(s.begin() + 32, s.begin() + 48), "Pad Pad Pad Pad ");
  EXPECT_EQ(Code(s), (std::vector<uint32_t>{0x80000025, 0x10000000, 0x80000011, 0, 0, 0x80000006, 0x8000001F,
                                            0x20000005}));
  // The text size follows the code at 52 + 4 * 8 = 84 and counts the closing zero.
  EXPECT_EQ(Word(s, 84), 2u);
  EXPECT_EQ(std::string(s.begin() + 88, s.end()), std::string("X\0", 2));
  EXPECT_EQ(ScriptFile(0x110, {}, "")[8], 0x10);  // the variable count's low byte only
}

TEST(BkwScripts, LitterBinTakesOnlyFliesThatStayInside) {
  // The instruction is at index 2 of six words, so only three operands follow where four are
  // needed.
  std::vector<uint32_t> lateFlies = {0x80000006, 0x80000006, 0x80000008, 1, 2, 3};  // in the last four words
  std::vector<uint8_t> unstated = OldScript(kFlies);
  unstated.resize(unstated.size() - 10);  // its stated code no longer fits
  std::vector<uint8_t> wrongMagic = OldScript(kFlies);
  wrongMagic[0] = 'X';
  struct Case {
    const char* what;
    std::vector<BkwWadMember> files;
    bool found;
  };
  // Flies are refused when an operand refers to something in the old script, a code word (0x2...)
  // or a text (0x1...), because the new script has its own. A variable is fine up to 15, since the
  // new script declares 16, numbered from 0.
  const std::vector<Case> cases = {
      {"no scripts", {{"bin.md2", {1}}}, false},
      {"flies after other code", {{"bin.rse", OldScript({0x80000006, 0x8000001F, 0x20000000, 0x80000008, 3,
                                                          0x40000002, 0x0000FFFF, 2, 0x80000006})}},
       true},
      {"the first script with flies wins",
       {{"a.RSE", OldScript({0x80000006})}, {"b.Rse", OldScript(kFlies)},
        {"c.rse", OldScript({0x80000008, 9, 9, 9, 9})}},
       true},
      {"flies in the last four words", {{"bin.rse", OldScript(lateFlies)}}, false},
      {"an operand naming a code word", {{"bin.rse", OldScript({0x80000008, 0x20000003, 0, 0, 0})}}, false},
      {"an operand naming a text", {{"bin.rse", OldScript({0x80000008, 0x10000000, 0, 0, 0})}}, false},
      {"variable 16", {{"bin.rse", OldScript({0x80000008, 0x40000010, 0, 0, 0})}}, false},
      {"variable 15", {{"bin.rse", OldScript({0x80000008, 0x4000000F, 0, 0, 0})}}, true},
      {"short, unstated and wrong scripts", {{"a.rse", {'R', 'S', 'S', 'E'}}, {"b.rse", unstated}, {"c.rse", wrongMagic}},
       false},
      {"a script in a sub-folder is not read", {{"sub/bin.rse", OldScript(kFlies)}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BkwWadMember> files = c.files;
    // An unrelated file in front shows that removing scripts leaves other members and their order
    // alone.
    files.insert(files.begin(), {"bin.tga", {7}});
    EXPECT_EQ(GiveLitterBinScript(files, "Bin"), c.found);

    // Top-level scripts are gone, others kept in order, the new script last.
    std::vector<std::string> names;
    for (const BkwWadMember& f : files) names.push_back(f.name);
    std::vector<std::string> expected = {"bin.tga"};
    for (const BkwWadMember& f : c.files) {
      std::string lower = f.name;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // The length test comes first: without it the subtraction would wrap for a name shorter than
      // four characters.
      const bool topScript = lower.find('/') == std::string::npos && lower.size() > 4 &&
                             lower.compare(lower.size() - 4, 4, ".rse") == 0;
      if (!topScript) expected.push_back(f.name);
    }
    expected.push_back("Bin.RSE");
    EXPECT_EQ(names, expected);

    const std::vector<uint8_t>& script = files.back().bytes;
    EXPECT_EQ(Word(script, 8), 16u);
    const std::vector<uint32_t> code = Code(script);
    // The spliced flies take five words at index 34, so everything from there on moves by k.
    const uint32_t k = c.found ? 5 : 0;
    // Asserted because the checks below index up to 48 + k.
    ASSERT_EQ(code.size(), 49 + k);
    // A reference to a code word behind the splice, so it has to move too: word 36 without flies,
    // word 41 with them. If it stayed at 36 it would point into the flies.
    EXPECT_EQ(code[13], 0x20000000 + 36 + k);
    EXPECT_EQ(code[33], 1u);
    if (c.found) {
      EXPECT_EQ(code[34], 0x80000008u);
    }
    EXPECT_EQ(code[34 + k], 0x8000001Fu);
    EXPECT_EQ(code[36 + k], 0x80000003u);
    EXPECT_EQ(code[42 + k], 0x8000000Au);
    // Names word 5, which lies before the splice and therefore keeps its number.
    EXPECT_EQ(code[48 + k], 0x20000005u);
    EXPECT_EQ(std::string(script.end() - 4, script.end()), std::string("Bin\0", 4));
  }
  std::vector<BkwWadMember> files = {{"bin.rse", OldScript(kFlies)}};
  ASSERT_TRUE(GiveLitterBinScript(files, "Bin"));
  const std::vector<uint32_t> code = Code(files.back().bytes);
  // The words must arrive unaltered, operands included.
  EXPECT_EQ(std::vector<uint32_t>(code.begin() + 34, code.begin() + 39), kFlies);
}

}  // namespace
}  // namespace kvl::assets
