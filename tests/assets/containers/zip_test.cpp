/*
 * Checks the zip reader against archives from two origins: the real zip tool, run on files in a
 * temporary folder, and BuildZip, which writes the bytes by hand so that single fields can be
 * wrong or unusual. Either way the bytes pass through Open into a memory blob and on to OpenZip,
 * and the tests then look at the sorted entries, the refused names and the member streams.
 * Failures come at three stages: opening the archive, opening a member, and reading its last byte.
 */
#include "assets/containers/zip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "assets/containers/source.h"
#include "tests/assets/containers/container_tools.h"
#include "tests/support/le_bytes.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

using test::Find;
using test::Paths;
using test::ReadMember;
using kvl::test::Put16;
using kvl::test::Put32;
using kvl::test::Put64;


// Flags, method and checksum go into both headers without changing the data, so a member can claim
// encryption or a method its bytes do not have. The crc is 64 bits wide so that -1 stays apart
// from every 32-bit checksum.
struct Member {
  std::string name;
  std::string data;
  uint16_t flags = 0;
  uint16_t method = 0;
  int64_t crc = -1;  // -1: the real one
};

// A stored-member zip; with zip64 every size, offset and count lives in the zip64 records.
std::string BuildZip(const std::vector<Member>& members, bool zip64 = false) {
  std::string out, dir;
  for (const Member& m : members) {
    const uint32_t crc = m.crc >= 0 ? static_cast<uint32_t>(m.crc)
                                    : static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(m.data.data()),
                                                                  static_cast<uInt>(m.data.size())));
    const uint64_t local = out.size();
    Put32(out, 0x04034B50);
    Put16(out, 20);
    Put16(out, m.flags);
    Put16(out, m.method);
    Put32(out, 0);
    Put32(out, crc);
    Put32(out, 0);  // sizes are taken from the central directory only
    Put32(out, 0);
    Put16(out, static_cast<uint32_t>(m.name.size()));
    Put16(out, 0);
    out += m.name + m.data;
    std::string extra;
    // The extra field holds 24 bytes, both sizes and then the local offset, and the 0xFFFFFFFF
    // marks in the central record send the reader to it.
    if (zip64) {
      Put16(extra, 1);
      Put16(extra, 24);
      Put64(extra, m.data.size());
      Put64(extra, m.data.size());
      Put64(extra, local);
    }
    Put32(dir, 0x02014B50);
    Put16(dir, 45);
    Put16(dir, 45);
    Put16(dir, m.flags);
    Put16(dir, m.method);
    Put32(dir, 0);
    Put32(dir, crc);
    Put32(dir, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(m.data.size()));
    Put32(dir, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(m.data.size()));
    Put16(dir, static_cast<uint32_t>(m.name.size()));
    Put16(dir, static_cast<uint32_t>(extra.size()));
    Put16(dir, 0);
    Put16(dir, 0);
    Put16(dir, 0);
    Put32(dir, 0);
    Put32(dir, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(local));
    dir += m.name + extra;
  }
  const uint64_t dirOffset = out.size();
  out += dir;
  if (zip64) {
    const uint64_t z = out.size();
    Put32(out, 0x06064B50);
    // The record gives its length without the signature and this field: 56 bytes in all less 12 is
    // 44.
    Put64(out, 44);
    Put16(out, 45);
    Put16(out, 45);
    Put32(out, 0);
    Put32(out, 0);
    Put64(out, members.size());
    Put64(out, members.size());
    Put64(out, dir.size());
    Put64(out, dirOffset);
    Put32(out, 0x07064B50);
    Put32(out, 0);
    Put64(out, z);
    Put32(out, 1);
  }
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, zip64 ? 0xFFFF : static_cast<uint32_t>(members.size()));
  Put16(out, zip64 ? 0xFFFF : static_cast<uint32_t>(members.size()));
  Put32(out, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(dir.size()));
  Put32(out, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(dirOffset));
  // No archive comment follows, so the end record is exactly the last 22 bytes, and the tests that
  // patch it count back from the end.
  Put16(out, 0);
  return out;
}

std::unique_ptr<Source> Open(const std::string& bytes, std::string& error) {
  return OpenZip(MakeMemoryBlob(std::vector<uint8_t>(bytes.begin(), bytes.end())), error);
}

// Archives written by Debian's zip: deflated and stored members and data descriptors,
// the same archive behind a program, and a deflated member read one byte a call.
TEST(ZipTest, ReadsArchivesOfTheZipTool) {
  kvl::test::TempDir dir;
  const std::string text(70000, 'k');
  const std::string noise = test::Noise(150000, 7);
  test::WriteFile(dir / "in/Data/text.txt", text);
  test::WriteFile(dir / "in/Data/Sub/noise.bin", noise);
  test::WriteFile(dir / "in/empty.txt", "");
  struct Case {
    const char* name;
    std::vector<std::string> flags;
  };
  for (const Case& c : {Case{"plain", {}}, Case{"descriptors", {"-fd"}}, Case{"stored", {"-0"}}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-q", "-r"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    // The archive goes beside the input folder, not into it, so that zip does not pack its own
    // output.
    args.push_back("../" + std::string(c.name) + ".zip");
    args.push_back(".");
    test::RunTool("/usr/bin/zip", dir / "in", args);
    const std::string archive = kvl::test::ReadFile(dir / (std::string(c.name) + ".zip"));
    // The offsets stored in the archive do not count the 100002 bytes put in front, so in the
    // second round the reader must work out the shift itself.
    for (const std::string& front : {std::string(), "MZ" + std::string(100000, '\x90')}) {
      std::string error;
      std::unique_ptr<Source> zip = Open(front + archive, error);
      ASSERT_TRUE(zip) << error;
      EXPECT_STREQ(zip->Kind(), "zip");
      // The folders that -r adds as members are not listed, and the order is by byte value: S in
      // Sub comes before t in text.
      EXPECT_EQ(Paths(*zip), (std::vector<std::string>{"Data/Sub/noise.bin", "Data/text.txt", "empty.txt"}));
      std::string out;
      ASSERT_TRUE(ReadMember(*zip, *Find(*zip, "Data/text.txt"), out, error)) << error;
      EXPECT_EQ(out, text);
      ASSERT_TRUE(ReadMember(*zip, *Find(*zip, "Data/Sub/noise.bin"), out, error, 1)) << error;
      EXPECT_EQ(out, noise);
      ASSERT_TRUE(ReadMember(*zip, *Find(*zip, "empty.txt"), out, error)) << error;
      EXPECT_EQ(out, "");
    }
  }
}

TEST(ZipTest, Zip64RecordsAndInterleavedStreams) {
  std::string error;
  std::unique_ptr<Source> zip = Open(BuildZip({{"b.bin", test::Noise(5000, 1)}, {"a.bin", "alpha"}}, true), error);
  ASSERT_TRUE(zip) << error;
  ASSERT_EQ(Paths(*zip), (std::vector<std::string>{"a.bin", "b.bin"}));
  // The 32-bit size field holds 0xFFFFFFFF, so 5000 can only come from the zip64 extra field.
  EXPECT_EQ(zip->Entries()[1].size, 5000u);
  std::unique_ptr<Stream> a = zip->Open(zip->Entries()[0], error);
  std::unique_ptr<Stream> b = zip->Open(zip->Entries()[1], error);
  ASSERT_TRUE(a && b) << error;
  char one[3], two[3];
  ASSERT_EQ(a->Read(one, 3, error), 3);
  ASSERT_EQ(b->Read(two, 3, error), 3);
  // Stream a gives "alp" and then "ha", a short count of 2 at its end, although b was read in
  // between: each stream keeps its own position.
  ASSERT_EQ(a->Read(one, 3, error), 2);
  EXPECT_EQ(std::string(one, 2), "ha");
  EXPECT_EQ(std::string(two, 3), test::Noise(5000, 1).substr(0, 3));
}

// Untrusted names: nothing that could lead outside a folder, and no control byte, is listed.
TEST(ZipTest, NamesAreTidiedOrLeftOut) {
  // Each member's data is its raw name, so reading an entry tells which record it came from. The
  // literal with byte 1 is split because the hex escape would otherwise take in the f.
  const std::vector<std::string> names = {"../x", "a/../b", "/abs", "dir/", "", "..",       "a\\b.txt",
                                          "a/b.txt", "a/./c", "a//d", "e\x01" "f", "g/.",  "./h"};
  std::vector<Member> members;
  for (const std::string& n : names) members.push_back({n, n});
  std::string error;
  std::unique_ptr<Source> zip = Open(BuildZip(members), error);
  ASSERT_TRUE(zip) << error;
  EXPECT_EQ(Paths(*zip), (std::vector<std::string>{"a/b.txt", "a/b.txt", "a/c", "a/d", "e_f", "g", "h"}));
  // Same path: directory order is kept.
  std::string out;
  ASSERT_TRUE(ReadMember(*zip, zip->Entries()[0], out, error));
  EXPECT_EQ(out, "a\\b.txt");
  // Names that would leave the folder are named, in directory order; folders and empty names are not.
  std::vector<std::string> refused;
  for (const Refusal& r : zip->Refused()) {
    refused.push_back(r.path);
    EXPECT_EQ(r.reason, "refused: a name that leaves its folder");
    EXPECT_TRUE(r.member);
  }
  EXPECT_EQ(refused, (std::vector<std::string>{"../x", "a/../b", "/abs", ".."}));
}

// Central records that share one member's data: the first is listed, the others are named.
TEST(ZipTest, RecordsThatShareDataAreListedOnce) {
  std::string bytes = BuildZip({{"a", "shared data"}, {"z", "own"}});
  const size_t record = bytes.find("PK\x01\x02");
  const size_t second = bytes.find("PK\x01\x02", record + 4);
  std::string copy = bytes.substr(record, second - record);  // the record of "a"
  const size_t end = bytes.size() - 22;
  // A record is 46 bytes plus the one-letter name, so changing its last byte renames the copy
  // while the local offset stays that of "a".
  for (char name : {'b', 'c'}) {
    copy.back() = name;
    bytes.insert(bytes.size() - 22, copy);
  }
  bytes[end + 2 * copy.size() + 8] += 2;  // entries on this disk and in all
  bytes[end + 2 * copy.size() + 10] += 2;
  // The directory grows from 94 to 188 bytes, which still fits the low byte of the size field, so
  // nothing has to carry.
  bytes[end + 2 * copy.size() + 12] = static_cast<char>(bytes[end + 2 * copy.size() + 12] + 2 * copy.size());
  std::string error, out;
  std::unique_ptr<Source> zip = Open(bytes, error);
  ASSERT_TRUE(zip) << error;
  EXPECT_EQ(Paths(*zip), (std::vector<std::string>{"a", "z"}));
  ASSERT_TRUE(ReadMember(*zip, *Find(*zip, "a"), out, error)) << error;
  EXPECT_EQ(out, "shared data");
  ASSERT_EQ(zip->Refused().size(), 2u);
  EXPECT_EQ(zip->Refused()[1].path, "c");
  EXPECT_EQ(zip->Refused()[1].reason, "refused: its data belongs to another member");
}

TEST(ZipTest, AlteredBytesFailOnTheReadThatDeliversTheLastByte) {
  std::string error;
  std::unique_ptr<Source> zip = Open(BuildZip({{"m.bin", "0123456789", 0, 0, 1234}}), error);
  ASSERT_TRUE(zip) << error;
  std::unique_ptr<Stream> s = zip->Open(zip->Entries()[0], error);
  ASSERT_TRUE(s);
  char buffer[6];
  EXPECT_EQ(s->Read(buffer, 6, error), 6);
  // The first 6 bytes were handed out before the checksum could be known; this read would deliver
  // the last 4 and returns -1 instead of a count.
  EXPECT_EQ(s->Read(buffer, 6, error), -1);
  EXPECT_EQ(error, "zip: checksum mismatch in m.bin");
}

TEST(ZipTest, Failures) {
  const std::string good = BuildZip({{"m.bin", "abc"}});
  std::string shortDirectory = good;
  shortDirectory[shortDirectory.size() - 12] = 3;  // the end record counts three entries
  struct Case {
    std::string bytes;
    const char* message;
  };
  // In the last case 30 bytes are cut out, so the end record moves to byte 59 while the directory
  // it describes still runs from 38 for 51 bytes, up to 89.
  for (const Case& c : std::vector<Case>{
           {"PK\x05\x06", "zip: too small"},
           {std::string(30, 'x'), "zip: no end-of-central-directory record"},
           {shortDirectory, "zip: bad central directory"},
           {good.substr(0, 10) + good.substr(40), "zip: central directory is past the end"},
       }) {
    std::string error;
    EXPECT_FALSE(Open(c.bytes, error));
    EXPECT_EQ(error, c.message);
  }
  std::string error;
  EXPECT_FALSE(OpenZip(nullptr, error));
  EXPECT_EQ(error, "zip: no input");

  // With no members the file is the 22-byte end record alone, which opens as an empty archive and
  // is not a failure.
  std::unique_ptr<Source> empty = Open(BuildZip({}), error);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->Entries().empty());

  // A member that cannot be read does not stop the archive from opening; flag bit 0 and method 12
  // are refused only when that member is opened.
  std::unique_ptr<Source> zip =
      Open(BuildZip({{"locked", "x", 1}, {"shrunk", "xyz", 0, 12}, {"short", "abc", 0, 0}}), error);
  ASSERT_TRUE(zip) << error;
  EXPECT_FALSE(zip->Open(*Find(*zip, "locked"), error));
  EXPECT_EQ(error, "zip: locked is encrypted");
  EXPECT_FALSE(zip->Open(*Find(*zip, "shrunk"), error));
  EXPECT_EQ(error, "zip: shrunk uses compression method 12");
  Entry stranger = zip->Entries()[0];
  // This is a copy of the encrypted entry, yet the error is about the index, so the index is
  // checked first.
  stranger.index = 99;
  EXPECT_FALSE(zip->Open(stranger, error));
  EXPECT_EQ(error, "not an entry of this zip");
}

}  // namespace
}  // namespace kvl::assets
