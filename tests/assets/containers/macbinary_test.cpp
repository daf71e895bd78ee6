/*
 * Builds MacBinary files in memory and checks what the reader makes of them: which forks it lists,
 * under which name, from which offset, and with which message it refuses a damaged file. Make
 * turns a MacFile into bytes, OpenBytes hands them to the reader, and Read pulls a listed fork
 * back out to compare with the field it came from. Refusal cases mostly spoil a good file in one
 * place, so the expected message tells which check caught it.
 */
#include "assets/containers/macbinary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/containers/source.h"

namespace kvl::assets {
namespace {

// The defaults give a file of 265 bytes: the 128-byte header, nine data bytes padded up to offset
// 256, then nine resource bytes. Keep names within 63 bytes: Make copies the name to offset 2 and
// writes the file type at 65.
struct MacFile {
  std::string name = "Read Me";
  std::string data = "data fork";
  std::string resource = "resource!";
  uint16_t secondary = 0;
  bool checksum = true;  // MacBinary II: bytes 122 and 123 set and the CRC stored
  size_t trailing = 0;
};

// CRC-16 with polynomial 0x1021, start value 0, high bit first. For the single byte 0x01 the
// register starts at 0x0100, reaches 0x8000 after seven shifts, and the eighth leaves 0x1021.
uint16_t Crc(const uint8_t* p, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= uint16_t(p[i] << 8);
    for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
  }
  return crc;
}

void Pad(std::vector<uint8_t>& v) { v.resize((v.size() + 127) / 128 * 128, 0); }

std::vector<uint8_t> Make(const MacFile& f) {
  std::vector<uint8_t> h(128, 0);
  h[1] = uint8_t(f.name.size());
  std::copy(f.name.begin(), f.name.end(), h.begin() + 2);
  std::copy_n("TEXTttxt", 8, h.begin() + 65);
  for (int i = 0; i < 4; ++i) {
    h[83 + i] = uint8_t(f.data.size() >> (24 - 8 * i));
    h[87 + i] = uint8_t(f.resource.size() >> (24 - 8 * i));
  }
  h[120] = uint8_t(f.secondary >> 8);
  h[121] = uint8_t(f.secondary);
  if (f.checksum) {
    h[122] = 129;
    h[123] = 129;
    // The sum covers bytes 0 to 123, so the two version bytes must be in place before it is taken.
    const uint16_t crc = Crc(h.data(), 124);
    h[124] = uint8_t(crc >> 8);
    h[125] = uint8_t(crc);
  }
  std::vector<uint8_t> file = h;
  // The secondary header takes whole 128-byte blocks: a length of 1 moves the data fork to 256, a
  // length of 0 leaves it at 128.
  file.resize(128 + (f.secondary + 127) / 128 * 128, 0);
  file.insert(file.end(), f.data.begin(), f.data.end());
  // Padding goes between the forks only. The file ends on the last fork byte, which the cut and
  // no-checksum tests rely on.
  if (!f.resource.empty()) {
    Pad(file);
    file.insert(file.end(), f.resource.begin(), f.resource.end());
  }
  file.resize(file.size() + f.trailing, 0xEE);
  return file;
}

std::string Read(Source& source, const Entry& entry) {
  std::string error;
  auto stream = source.Open(entry, error);
  // EXPECT and not ASSERT, because an ASSERT can't return from a function with a result; the null
  // test below then keeps a failed Open from being read.
  EXPECT_TRUE(stream) << error;
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(stream && ReadAll(*stream, 1 << 20, bytes, error)) << error;
  return std::string(bytes.begin(), bytes.end());
}

std::unique_ptr<Source> OpenBytes(const std::vector<uint8_t>& file, std::string& error) {
  return OpenMacBinary(MakeMemoryBlob(file), error);
}

TEST(MacBinary, ListsBothForksUnderTheMacName) {
  MacFile f;
  f.name = "a/b \xA5";
  f.trailing = 300;  // allowed: the checksum vouches for the header
  std::string error;
  auto source = OpenBytes(Make(f), error);
  ASSERT_TRUE(source) << error;
  EXPECT_STREQ(source->Kind(), "macbinary");
  ASSERT_EQ(source->Entries().size(), 2u);
  const Entry& data = source->Entries()[0];
  const Entry& resource = source->Entries()[1];
  EXPECT_EQ(data.path, "a:b \xE2\x80\xA2");
  EXPECT_EQ(data.kind, EntryKind::Data);
  EXPECT_EQ(data.index, 0u);
  EXPECT_TRUE(data.hasFinderInfo);
  EXPECT_EQ(std::string(data.fileType.begin(), data.fileType.end()), "TEXT");
  EXPECT_EQ(std::string(data.creator.begin(), data.creator.end()), "ttxt");
  EXPECT_EQ(resource.path, data.path);
  EXPECT_EQ(resource.kind, EntryKind::ResourceFork);
  EXPECT_EQ(resource.index, 1u);
  EXPECT_FALSE(resource.hasFinderInfo);
  EXPECT_EQ(Read(*source, data), f.data);
  EXPECT_EQ(Read(*source, resource), f.resource);
  // All but the index is copied from a real entry, so the refusal must come from the index, one
  // past the last.
  Entry stranger = data;
  stranger.index = 2;
  EXPECT_FALSE(source->Open(stranger, error));
  EXPECT_EQ(error, "not an entry of this MacBinary file");
}

TEST(MacBinary, PlacesForksAfterTheSecondaryHeader) {
  MacFile f;
  f.secondary = 1;
  f.data = "x";
  const std::vector<uint8_t> file = Make(f);
  ASSERT_EQ(file[256], 'x');
  ASSERT_EQ(file[384], 'r');
  std::string error;
  auto source = OpenBytes(file, error);
  ASSERT_TRUE(source) << error;
  EXPECT_EQ(Read(*source, source->Entries()[0]), "x");
  EXPECT_EQ(Read(*source, source->Entries()[1]), f.resource);

  f = MacFile{};
  f.resource.clear();
  source = OpenBytes(Make(f), error);
  ASSERT_TRUE(source) << error;
  EXPECT_EQ(source->Entries().size(), 1u);

  // The forks are treated differently when empty: a missing resource fork is not listed, while an
  // empty data fork keeps its entry and index 0.
  f = MacFile{};
  f.data.clear();
  source = OpenBytes(Make(f), error);
  ASSERT_TRUE(source) << error;
  ASSERT_EQ(source->Entries().size(), 2u);
  EXPECT_EQ(source->Entries()[0].size, 0u);
  EXPECT_EQ(Read(*source, source->Entries()[1]), f.resource);
}

TEST(MacBinary, WithoutAChecksumOnlyFillerMayFollowTheForks) {
  MacFile f;
  f.checksum = false;
  std::string error;
  // The file grows from 265 bytes to 384, the end of the last 128-byte block, and is still
  // accepted; byte 385 is too much even though it is zero.
  std::vector<uint8_t> exact = Make(f);
  EXPECT_TRUE(OpenBytes(exact, error)) << error;
  Pad(exact);
  EXPECT_TRUE(OpenBytes(exact, error)) << error;
  exact.push_back(0);
  EXPECT_FALSE(OpenBytes(exact, error));
  EXPECT_EQ(error, "macbinary: no checksum and the file is longer than its forks");
}

TEST(MacBinary, RefusesBadHeaders) {
  // The stored CRC is not renewed after a change. The header cases therefore also show that the
  // basic header checks report before the checksum does.
  const auto with = [](auto change) {
    std::vector<uint8_t> file = Make(MacFile{});
    change(file);
    return file;
  };
  const auto nameLength = [&](uint8_t n) {
    return with([n](std::vector<uint8_t>& v) { v[1] = n; });
  };
  MacFile badName;
  badName.name = "tab\there";
  MacFile del;
  del.name = "del\x7F";
  MacFile dot;
  dot.name = "..";
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    std::string message;
  } cases[] = {
      {"short", std::vector<uint8_t>(127, 0), "macbinary: shorter than the 128-byte header"},
      {"old version", with([](std::vector<uint8_t>& v) { v[0] = 1; }), "macbinary: not a MacBinary header"},
      {"byte 74", with([](std::vector<uint8_t>& v) { v[74] = 1; }), "macbinary: not a MacBinary header"},
      {"byte 82", with([](std::vector<uint8_t>& v) { v[82] = 1; }), "macbinary: not a MacBinary header"},
      {"name 0", nameLength(0), "macbinary: not a MacBinary header"},
      {"name 64", nameLength(64), "macbinary: not a MacBinary header"},
      {"tab", Make(badName), "macbinary: the file name holds a control character"},
      {"delete", Make(del), "macbinary: the file name holds a control character"},
      {"crc", with([](std::vector<uint8_t>& v) { v[125] ^= 1; }), "macbinary: the header checksum does not match"},
      {"fork size", with([](std::vector<uint8_t>& v) {
         // Makes the resource fork 0x80000009 bytes long. Clearing the version bytes and the CRC
         // turns the file into one without a checksum, so the size check is reached and not the
         // checksum error.
         v[87] = 0x80;
         v[122] = v[123] = 0;
         v[124] = v[125] = 0;
       }),
       "macbinary: a fork size is out of range"},
      {"cut", with([](std::vector<uint8_t>& v) { v.pop_back(); }), "macbinary: the forks run past the end of the file"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(OpenBytes(c.file, error)) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
  }
  std::string error;
  EXPECT_FALSE(OpenMacBinary(nullptr, error));
  EXPECT_EQ(error, "no blob");
  // A name that would climb out of its folder is listed as a plain component.
  auto source = OpenBytes(Make(dot), error);
  ASSERT_TRUE(source) << error;
  EXPECT_EQ(source->Entries()[0].path, "_");
}

}  // namespace
}  // namespace kvl::assets
