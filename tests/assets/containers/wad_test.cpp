/*
 * Tests the WAD reader from the bottom up: the RefPack decoder on hand-made byte streams, then
 * RangeStream over a memory blob, then whole WAD images. The images come from MakeWad and go
 * through OpenWad, whose source lists the entries and opens a stream for one of them. Damage is
 * made by changing one field or by cutting the bytes short, and tests compare the exact error
 * text, so the order in which the reader makes its checks matters too.
 */
#include "assets/containers/wad.h"

#include <gtest/gtest.h>

#include "assets/containers/source.h"
#include "tests/assets/containers/wad_image.h"

namespace kvl::assets {
namespace {

using test::Bytes;
using test::MakeWad;
using test::Put32;
using test::Raw;
using test::WadItem;

// Takes the left side by value and appends to that copy, so the shared body in the header test is
// not changed.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Decoded {
  bool ok;
  std::string text;  // the output, or the error
};

Decoded Decode(const std::vector<uint8_t>& in, uint64_t limit = 1 << 20) {
  // Old contents, which a successful decode must replace and not append to.
  std::vector<uint8_t> out = {'o', 'l', 'd'};
  std::string error;
  const bool ok = RefPackDecode(in.data(), in.size(), limit, out, error);
  if (!ok) {
    EXPECT_LE(out.size(), 64u) << "a failed decode keeps only what it produced";
  }
  return {ok, ok ? std::string(out.begin(), out.end()) : error};
}

TEST(RefPack, CommandForms) {
  struct Row {
    const char* what;
    std::vector<uint8_t> in;
    std::string out;
  };
  // In the row for distance 1, 0x1D 0x00 holds 1 literal (low two bits), a length of 7 + 3 = 10
  // and a distance of 0 + 1. The literal x goes out first, then the copy repeats it ten times: 11
  // bytes, the 0x0B of the header. Some literals are split, as in "\xFF" "abc", because a hex
  // escape would swallow the a, b and c as further digits.
  const Row rows[] = {
      {"size 0, stop", {0x10, 0xFB, 0, 0, 0, 0xFC}, ""},
      {"stop with three literals", Raw("\x10\xFB\x00\x00\x03\xFF" "abc"), "abc"},
      {"literal run", Raw("\x10\xFB\x00\x00\x04\xE0" "wxyz\xFC"), "wxyz"},
      {"2-byte copy of 10 at distance 1", Raw("\x10\xFB\x00\x00\x0B\x1D\x00x\xFC"), std::string(11, 'x')},
      {"3-byte copy, overlapping", Raw("\x10\xFB\x00\x00\x06\x80\x80\x01" "ab\xFC"), "ababab"},
      {"4-byte copy", Raw("\x10\xFB\x00\x00\x08\xC3\x00\x02\x00" "xyz\xFC"), "xyzxyzxy"},
      {"4-byte copy of 1,028", Raw("\x10\xFB\x00\x04\x05\xCD\x00\x00\xFF" "q\xFC"), std::string(1029, 'q')},
      {"bytes after the stop are ignored", Raw("\x10\xFB\x00\x00\x01\xFD" "a\xE0zzzz"), "a"},
  };
  for (const Row& row : rows) {
    const Decoded d = Decode(row.in);
    EXPECT_TRUE(d.ok) << row.what << ": " << d.text;
    EXPECT_EQ(d.text, row.out) << row.what;
  }
  // A literal run of 112 bytes (0xFB) and a copy reaching back 1,024 bytes with a 2-byte command.
  std::vector<uint8_t> lits(1024);
  for (size_t i = 0; i < lits.size(); ++i) lits[i] = static_cast<uint8_t>(i);
  // The header's size is 0x000403 = 1027: 1024 literals and a copy of 3.
  std::vector<uint8_t> in = Raw("\x10\xFB\x00\x04\x03");
  // Nine runs of 112 make 1008 bytes. 0xFB is the longest run, (27 + 1) * 4, as the stop codes
  // begin at 0xFC.
  for (size_t at = 0; at < 1008; at += 112) {
    in.push_back(0xFB);
    in.insert(in.end(), lits.begin() + at, lits.begin() + at + 112);
  }
  in.push_back(0xE0 | 3);  // 16 more literals
  in.insert(in.end(), lits.begin() + 1008, lits.end());
  in.push_back(0x60);  // copy 3 from distance ((0x60 << 3) + 0xFF + 1) = 1,024
  in.push_back(0xFF);
  in.push_back(0xFC);
  const Decoded d = Decode(in);
  ASSERT_TRUE(d.ok) << d.text;
  EXPECT_EQ(d.text.size(), 1027u);
  // The length is given because the expected text starts with a zero byte, where a plain literal
  // would end.
  EXPECT_EQ(d.text.substr(1024), std::string("\x00\x01\x02", 3));
}

TEST(RefPack, HeaderForms) {
  const std::vector<uint8_t> body = Raw("\xFF" "abc");
  // Bit 7 of the first byte makes the size fields 4 bytes wide instead of 3, and bit 0 puts a
  // compressed size before the unpacked one. So 0x11 has 2 + 3 + 3 bytes of header and its
  // commands start at 8.
  const std::vector<std::vector<uint8_t>> forms = {
      Raw("\x10\xFB\x00\x00\x03") + body,
      Raw("\x50\xFB\x00\x00\x03") + body,  // bit 6 plays no part
      Raw("\x11\xFB\x12\x34\x56\x00\x00\x03") + body,  // compressed size skipped unread
      Raw("\x90\xFB\x00\x00\x00\x03") + body,
      Raw("\x91\xFB\x99\x99\x99\x99\x00\x00\x00\x03") + body,  // commands at 10
      Raw("\xD1\xFB\x00\x00\x00\x00\x00\x00\x00\x03") + body,
  };
  for (const std::vector<uint8_t>& in : forms) {
    const Decoded d = Decode(in);
    // Cast to int because a uint8_t would be printed as a character.
    EXPECT_TRUE(d.ok) << int(in[0]) << ": " << d.text;
    EXPECT_EQ(d.text, "abc") << int(in[0]);
  }
}

TEST(RefPack, EveryError) {
  struct Row {
    std::vector<uint8_t> in;
    uint64_t limit;
    const char* error;
  };
  // Several rows sit right at a boundary. A size of 256 meets a limit of 255; four literals fill
  // the output exactly, yet the missing stop code is still an error; and 0x1D 0x01 asks for
  // distance 2 when a single byte has been put out. A copy is refused as well if it would pass the
  // header's size, such as 1 + 10 bytes into 5.
  const Row rows[] = {
      {{}, 100, "not a RefPack stream"},
      {{0x10}, 100, "not a RefPack stream"},
      {{0x10, 0xFA, 0, 0, 0, 0xFC}, 100, "not a RefPack stream"},
      {{0x12, 0xFB, 0, 0, 0, 0xFC}, 100, "not a RefPack stream"},
      {{0x10, 0xFB, 0, 0}, 100, "the RefPack header is cut off"},
      {{0x91, 0xFB, 0, 0, 0, 0, 0, 0, 0}, 100, "the RefPack header is cut off"},
      {{0x10, 0xFB, 0, 1, 0, 0xFC}, 255, "the RefPack stream unpacks to more than the limit"},
      {{0x10, 0xFB, 0, 0, 0}, 100, "the RefPack stream ends without its stop code"},
      {Raw("\x10\xFB\x00\x00\x04\xE0wxyz"), 100, "the RefPack stream ends without its stop code"},
      {{0x10, 0xFB, 0, 0, 5, 0xC0, 0}, 100, "the RefPack stream is cut off"},
      {{0x10, 0xFB, 0, 0, 5, 0x80, 0}, 100, "the RefPack stream is cut off"},
      {{0x10, 0xFB, 0, 0, 5, 0x00}, 100, "the RefPack stream is cut off"},
      {Raw("\x10\xFB\x00\x00\x04\xE0" "a"), 100, "the RefPack stream runs past its end or its size"},
      {Raw("\x10\xFB\x00\x00\x02\xFF" "abc"), 100, "the RefPack stream runs past its end or its size"},
      {Raw("\x10\xFB\x00\x00\x05\x1D\x00x\xFC"), 100, "the RefPack stream runs past its end or its size"},
      {Raw("\x10\xFB\x00\x00\x0B\x1D\x01x\xFC"), 100, "the RefPack stream refers back before its start"},
      {Raw("\x10\xFB\x00\x00\x0A\x1C\x00\xFC"), 100, "the RefPack stream refers back before its start"},
      {Raw("\x10\xFB\x00\x00\x05\xFF" "abc"), 100, "the RefPack stream unpacks to another size than its header gives"},
  };
  for (const Row& row : rows) {
    const Decoded d = Decode(row.in, row.limit);
    EXPECT_FALSE(d.ok) << row.error;
    EXPECT_EQ(d.text, row.error);
  }
  EXPECT_TRUE(Decode({0x10, 0xFB, 0, 0, 3, 0xFF, 'a', 'b', 'c'}, 3).ok);  // a size equal to the limit
}

TEST(RefPack, ADamagedSizeFieldReservesNoMoreThanTheInputCanYield) {
  // Ten bytes that claim 4 GiB: the output is never given room for more than the bytes could make.
  const std::vector<uint8_t> in = Raw("\x90\xFB\xFF\xFF\xFF\xFF\xE0" "abc");
  std::vector<uint8_t> out;
  std::string error;
  // With the largest possible limit, the limit check cannot be what stops the claim.
  EXPECT_FALSE(RefPackDecode(in.data(), in.size(), ~0ull, out, error));
  EXPECT_EQ(error, "the RefPack stream runs past its end or its size");
  // The densest command is the 4-byte copy of 1,028 bytes, 257 for each input byte, so ten bytes
  // of input allow a capacity of 2570 at most.
  EXPECT_LE(out.capacity(), 257u * in.size());
}

TEST(RangeStream, ReadsRangeByRangeAndStopsAtItsSize) {
  std::shared_ptr<Blob> blob = MakeMemoryBlob(Bytes("0123456789abcdef"));
  // The ranges hold "234", nothing, and "abcd". One read stays within one range, so 16 bytes asked
  // for give 3, and the empty range is passed over without looking like the end.
  RangeStream stream(blob, {{2, 3}, {0, 0}, {10, 4}}, 6);
  EXPECT_EQ(stream.Size(), 6u);
  char buffer[16] = {};
  std::string error;
  EXPECT_EQ(stream.Read(buffer, 16, error), 3);
  EXPECT_EQ(std::string(buffer, 3), "234");
  EXPECT_EQ(stream.Read(buffer, 16, error), 3);  // cut at the size, not the range
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(stream.Read(buffer, 16, error), 0);

  // The ranges add up to 2 bytes against a size of 5. What is there is delivered first, and the
  // next read fails instead of reporting a normal end.
  RangeStream runsOut(blob, {{0, 2}}, 5);
  EXPECT_EQ(runsOut.Read(buffer, 16, error), 2);
  EXPECT_EQ(runsOut.Read(buffer, 16, error), -1);
  EXPECT_EQ(error, "the entry's data runs out before its size");

  // Here the range is long enough but the 16-byte blob ends after 2 of its bytes, which has a
  // message of its own.
  RangeStream pastTheBlob(blob, {{14, 10}}, 10);
  EXPECT_EQ(pastTheBlob.Read(buffer, 16, error), 2);
  EXPECT_EQ(pastTheBlob.Read(buffer, 16, error), -1);
  EXPECT_EQ(error, "the image is cut off");
}

std::unique_ptr<Source> Open(std::vector<uint8_t> bytes, std::string& error) {
  return OpenWad(MakeMemoryBlob(std::move(bytes)), error);
}

// A failure gives a fixed text that no expected content equals, and the reason is left in error.
std::string ReadEntry(Source& source, const Entry& entry, std::string& error) {
  std::unique_ptr<Stream> stream = source.Open(entry, error);
  if (!stream) return "<failed>";
  std::vector<uint8_t> bytes;
  if (!ReadAll(*stream, 1 << 20, bytes, error)) return "<failed>";
  return std::string(bytes.begin(), bytes.end());
}

TEST(Wad, ListsAndReadsStoredAndRefPackItems) {
  std::string error;
  const std::vector<uint8_t> packed = Raw("\x10\xFB\x00\x00\x06\x80\x80\x01" "ab\xFC");
  // Flag 4 alone does not make an item packed: notpacked.bin has it, but its data does not start
  // as RefPack, so it is read as stored and its size is 11, not the 999 given. a.txt starts with
  // the RefPack bytes but lacks the flag, so it is stored too. The first name counts 17 bytes, two
  // of them zeros that must be cut off.
  std::unique_ptr<Source> wad = Open(MakeWad({
                                         {std::string("folder\\file.tga\0\0", 17), Bytes("stored"), 0, 0},
                                         {"packed.bin", packed, 4, 6},
                                         {"notpacked.bin", Bytes("plain bytes"), 4, 999},
                                         {"a.txt", Raw("\x10\xFB"), 0, 0},
                                     }),
                                     error);
  ASSERT_TRUE(wad) << error;
  EXPECT_STREQ(wad->Kind(), "wad");
  const std::vector<Entry>& entries = wad->Entries();
  ASSERT_EQ(entries.size(), 4u);
  // The listing is sorted by path, while index keeps the item's place in the WAD's directory, so
  // a.txt comes first with index 3.
  const char* paths[] = {"a.txt", "folder/file.tga", "notpacked.bin", "packed.bin"};
  const uint64_t sizes[] = {2, 6, 11, 6};
  const uint64_t indexes[] = {3, 0, 2, 1};
  const char* contents[] = {"\x10\xFB", "stored", "plain bytes", "ababab"};
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].path, paths[i]);
    EXPECT_EQ(entries[i].size, sizes[i]) << paths[i];
    EXPECT_EQ(entries[i].index, indexes[i]) << paths[i];
    EXPECT_EQ(entries[i].kind, EntryKind::Data);
    EXPECT_EQ(ReadEntry(*wad, entries[i], error), contents[i]) << error;
  }

  // A header with a count of 0 is a valid WAD without entries, not a damaged one.
  std::unique_ptr<Source> empty = Open(MakeWad({}), error);
  ASSERT_TRUE(empty) << error;
  EXPECT_TRUE(empty->Entries().empty());
}

TEST(Wad, ItemsThatFailToOpenLeaveTheSourceUsable) {
  std::string error;
  const std::vector<uint8_t> packed = Raw("\x10\xFB\x00\x00\x06\x80\x80\x01" "ab\xFC");
  // The first item unpacks to 6 bytes where its entry says 7; the second has a run of four
  // literals with two bytes left. Neither is noticed while listing, since the data is unpacked
  // when an entry is opened.
  std::unique_ptr<Source> wad = Open(MakeWad({
                                         {"b/wrong.bin", packed, 4, 7},
                                         {"c/broken.bin", Raw("\x10\xFB\x00\x00\x09\xE0zz"), 4, 9},
                                         {"d/good.txt", Bytes("fine"), 0, 0},
                                     }),
                                     error);
  ASSERT_TRUE(wad) << error;
  const std::vector<Entry>& e = wad->Entries();
  EXPECT_FALSE(wad->Open(e[0], error));
  EXPECT_EQ(error, "wad: b/wrong.bin unpacks to another size than its entry gives");
  EXPECT_FALSE(wad->Open(e[1], error));
  EXPECT_EQ(error, "wad: c/broken.bin: the RefPack stream runs past its end or its size");
  EXPECT_EQ(ReadEntry(*wad, e[2], error), "fine");
  Entry stranger = e[2];
  // The WAD has indexes 0 to 2, so 3 is refused although the path is that of a real entry.
  stranger.index = 3;
  EXPECT_FALSE(wad->Open(stranger, error));
  EXPECT_EQ(error, "not an entry of this wad");
}

TEST(Wad, DamagedFilesFailTheWholeLoad) {
  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  // The image is 138 bytes long: the header to 88, one directory entry to 128, the name and its
  // zero to 134, then 4 bytes of data. The rows change fields against this layout, so a data
  // length of 5 ends at 139, one byte too far.
  const std::vector<uint8_t> good = MakeWad({{"x.txt", Bytes("data"), 0, 0}});
  // Changes one 32-bit field in a fresh copy, so the rows do not affect one another.
  auto with = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> bytes = good;
    Put32(bytes, at, value);
    return bytes;
  };
  std::vector<uint8_t> shortHeader(good.begin(), good.begin() + 87);
  std::vector<uint8_t> wrongMagic = good;
  wrongMagic[0] = 'W';
  // The wrapping row matters because 0xFFFFFFFF + 4 is 3 in 32 bits and would look like a valid
  // end. In the name rows, "\0x" is empty once cut at its zero, and one bad name fails the load
  // even when the entry before it is good.
  const Row rows[] = {
      {"short header", shortHeader, "wad: not a DWMW wad"},
      {"magic", wrongMagic, "wad: not a DWMW wad"},
      {"count past the end", with(72, 40), "wad: the entry table runs past the end of the file"},
      {"count over 65,536", with(72, 65537), "wad: the entry table runs past the end of the file"},
      {"name length 0", with(88 + 8, 0), "wad: an entry runs past the end of the file"},
      {"name length 1,025", with(88 + 8, 1025), "wad: an entry runs past the end of the file"},
      {"name past the end", with(88 + 4, static_cast<uint32_t>(good.size()) - 2),
       "wad: an entry runs past the end of the file"},
      {"data past the end", with(88 + 16, 5), "wad: an entry runs past the end of the file"},
      {"data offset wraps", with(88 + 12, 0xFFFFFFFF), "wad: an entry runs past the end of the file"},
      {"empty name", MakeWad({{std::string("\0x", 2), Bytes("d")}}), "wad: an entry has no usable name"},
      {"two dots", MakeWad({{"ok.txt", {}}, {"a..b", Bytes("d")}}), "wad: an entry has no usable name"},
      {"parent", MakeWad({{"dir\\..\\..\\etc\\passwd", Bytes("d")}}), "wad: an entry has no usable name"},
      {"leading backslash", MakeWad({{"\\root.txt", Bytes("d")}}), "wad: an entry has no usable name"},
  };
  for (const Row& row : rows) {
    std::string error;
    EXPECT_FALSE(Open(row.bytes, error)) << row.what;
    EXPECT_EQ(error, row.error) << row.what;
  }
  std::string error;
  EXPECT_FALSE(OpenWad(nullptr, error));
  EXPECT_EQ(error, "no blob");
}

// Claims more bytes than it holds, the way a file cut short after it was sized does.
class ClaimingBlob : public Blob {
 public:
  ClaimingBlob(std::vector<uint8_t> bytes, uint64_t claimed, bool fail)
      : bytes_(std::move(bytes)), claimed_(claimed), fail_(fail) {}
  uint64_t Size() const override { return claimed_; }
  int64_t ReadAt(uint64_t offset, void* dest, uint64_t count, std::string& error) override {
    // Only a read that goes past the bytes held fails; with fail_ off, the same read gets a short
    // count or 0.
    if (offset + count > bytes_.size() && fail_) {
      error = "read failed in the file";
      return -1;
    }
    if (offset >= bytes_.size()) return 0;
    // The offset is below the size here, so the subtraction cannot wrap.
    const uint64_t n = std::min<uint64_t>(count, bytes_.size() - offset);
    memcpy(dest, bytes_.data() + offset, n);
    return static_cast<int64_t>(n);
  }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t claimed_;
  bool fail_;
};

TEST(Wad, ShortReadsOfTheBlob) {
  const std::vector<uint8_t> good = MakeWad({{"x.txt", Bytes("data"), 0, 0}});
  struct Row {
    size_t keep;
    bool fail;
    const char* error;
  };
  // 100 bytes end inside the directory entry (88 to 128) and 130 inside the name (128 to 133). The
  // blob still claims all 138, so the range checks pass and the short read itself has to be
  // noticed. When the blob reports an error, that text is passed on unchanged.
  const Row rows[] = {
      {100, false, "wad: the entry table is cut off"},
      {100, true, "read failed in the file"},
      {130, false, "wad: a name is cut off"},
      {130, true, "read failed in the file"},
  };
  for (const Row& row : rows) {
    std::string error;
    auto blob = std::make_shared<ClaimingBlob>(std::vector<uint8_t>(good.begin(), good.begin() + row.keep),
                                               good.size(), row.fail);
    EXPECT_FALSE(OpenWad(blob, error));
    EXPECT_EQ(error, row.error) << row.keep;
  }
}

}  // namespace
}  // namespace kvl::assets
