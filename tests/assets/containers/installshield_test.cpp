/*
 * Builds InstallShield cabinets in memory, opens them with OpenInstallShield and compares names,
 * bytes, volume lists and exact error texts with what was put in. Sample() supplies the mixed
 * cabinet that the reading, damage and group chain tests start from; Open() hands its volumes to
 * the reader by number, and Read() turns a stream into a string. Most damage is done by changing
 * bytes after Build(), because Build() writes the header and volumes afresh from the file list.
 * Several of these faults still let the cabinet open and surface when an entry is read.
 */
#include "assets/containers/installshield.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "assets/containers/source.h"
#include "tests/kit/installshield_writer.h"

namespace kvl::assets {
namespace {

using kit::CabFile;
using kit::CabSet;

// The standard fixes the output of mt19937, so a seed gives the same bytes on each run. Sample()
// uses a different seed for each noise file, so bytes delivered from the wrong file do not compare
// equal.
std::string Noise(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string s(size, '\0');
  // Compressible but not trivially so.
  for (char& c : s) c = char('a' + random() % 7);
  return s;
}

// The opener captures the volume map by value, so changing the set later does not alter which
// volumes the source is served.
std::shared_ptr<InstallShieldSource> Open(const CabSet& set, std::string& error, std::vector<int>* opened = nullptr) {
  auto volumes = set.volumes;
  return OpenInstallShield(
      MakeMemoryBlob(set.header),
      [volumes, opened](int n, std::string& message) -> std::shared_ptr<Blob> {
        if (opened) opened->push_back(n);
        const auto it = volumes.find(n);
        // An absent volume yields a null blob and leaves the message as it was; the reader then
        // supplies its own text, such as "data2.cab is missing".
        if (it == volumes.end()) return {};
        return MakeMemoryBlob(it->second);
      },
      error);
}

// Reads in pieces of the given size; the error text of a failed read is returned after "!".
std::string Read(Source& source, const Entry& entry, size_t piece) {
  std::string error;
  auto stream = source.Open(entry, error);
  if (!stream) return "!" + error;
  EXPECT_EQ(stream->Size(), entry.size);
  std::string out;
  std::vector<char> buffer(piece);
  for (;;) {
    // A negative count is a failure and zero is the end; a count below the piece size is accepted.
    // Bytes gathered before a failure are dropped, so the caller sees just the error text.
    const int64_t got = stream->Read(buffer.data(), piece, error);
    if (got < 0) return "!" + error;
    if (got == 0) break;
    out.append(buffer.data(), size_t(got));
  }
  return out;
}

const Entry& Find(const Source& source, const std::string& path) {
  for (const Entry& e : source.Entries())
    if (e.path == path) return e;
  // ADD_FAILURE lets the test go on, so a reference must still be returned; the static blank entry
  // outlives the call.
  ADD_FAILURE() << "no entry " << path;
  static Entry none;
  return none;
}

// Tests address these files by position: 1 is the link target, 5 the split file, 7 the invalid
// record, 8 the nameless one and 9 the link. Inserting a file in the middle would shift those
// numbers and the group ranges below.
CabSet Sample() {
  CabSet set;
  // The empty directory adds no path component, the backslash must become a slash, and ".." must
  // not survive: file 6 is expected as "_/up/x" inside its group.
  set.directories = {"", "Data\\levels", "..\\up"};
  set.files = {
      CabFile{.directory = 0, .name = "plain.txt", .data = Noise(70000, 1)},
      CabFile{.directory = 1, .name = "packed.bin", .data = Noise(5000, 2), .compressed = true},
      CabFile{.directory = 1, .name = "hidden.bin", .data = Noise(3333, 3), .compressed = true, .obfuscated = true},
      CabFile{.directory = 0, .name = "stored.obf", .data = Noise(999, 4), .obfuscated = true},
      CabFile{.directory = 0, .name = "wrapped.bin", .data = Noise(2500, 5), .compressed = true, .zlibChunks = true},
      CabFile{.directory = 0, .name = "split.bin", .data = Noise(9000, 6), .compressed = true, .obfuscated = true,
              .splitAt = 1234},
      CabFile{.directory = 2, .name = "x", .data = "y", .volume = 2},
      CabFile{.directory = 0, .name = "gone", .data = "", .invalid = true, .volume = 2},
      CabFile{.directory = 0, .name = "", .data = "", .md5 = true, .volume = 2},
      CabFile{.directory = 0, .name = "alias", .data = "", .volume = 2, .linkTo = 1},
  };
  // A link delivers its target's bytes. Copying them here lets the reading test compare the link
  // with its own slot in the file list like the other files.
  set.files[9].data = set.files[1].data;
  // First and last file are both inclusive. Files 1 and 2 lie in two groups and are listed under
  // the earlier one, "Bad" runs backwards from 5 to 3 and holds nothing, and files 8 and 9 belong
  // to no group, so they appear under "_".
  set.groups = {{"Program", 0, 5}, {"Levels", 1, 2}, {"Bad", 5, 3}, {"Extra", 6, 7}};
  set.Build();
  return set;
}

TEST(InstallShield, ReadsEveryFileInAnyPieceSize) {
  const CabSet set = Sample();
  ASSERT_EQ(set.volumes.size(), 2u);
  std::string error;
  auto source = Open(set, error);
  ASSERT_TRUE(source) << error;
  EXPECT_STREQ(source->Kind(), "installshield");
  EXPECT_EQ(source->MajorVersion(), 6);
  EXPECT_EQ(source->Groups(), (std::vector<std::string>{"Program", "Levels", "Bad", "Extra"}));
  std::vector<std::string> paths;
  for (const Entry& e : source->Entries()) paths.push_back(e.path);
  // The list is sorted by path, not by file number. Ten files give nine entries, because the
  // invalid "gone" is left out.
  EXPECT_EQ(paths, (std::vector<std::string>{"Extra/_/up/x", "Program/Data/levels/hidden.bin",
                                             "Program/Data/levels/packed.bin", "Program/plain.txt",
                                             "Program/split.bin", "Program/stored.obf", "Program/wrapped.bin",
                                             "_/_", "_/alias"}));
  // Files() keeps the table's order and includes the invalid record, so its positions match the
  // set's. Its paths carry no group: file 8 is "_" here but "_/_" among the entries.
  ASSERT_EQ(source->Files().size(), 10u);
  EXPECT_FALSE(source->Files()[7].valid);
  EXPECT_EQ(source->Files()[8].group, "");
  EXPECT_EQ(source->Files()[8].path, "_");
  EXPECT_TRUE(source->Files()[5].split);

  // One byte and seven bytes make reads stop inside chunks and across the split; 1 MiB is larger
  // than any file here, so the stream itself must end the delivery.
  for (size_t piece : {size_t(1), size_t(7), size_t(4096), size_t(1) << 20}) {
    for (const Entry& entry : source->Entries())
      EXPECT_EQ(Read(*source, entry, piece), set.files[entry.index].data) << entry.path << " in pieces of " << piece;
  }

  std::vector<int> volumes;
  ASSERT_TRUE(source->VolumesOf("Program", volumes, error)) << error;
  // Volume 2 is needed because split.bin, the last file of the group, continues there.
  EXPECT_EQ(volumes, (std::vector<int>{1, 2}));
  // The same vector is passed again and must come back without the earlier 1, so VolumesOf
  // replaces its contents instead of appending.
  ASSERT_TRUE(source->VolumesOf("_", volumes, error)) << error;
  EXPECT_EQ(volumes, (std::vector<int>{2}));
}

TEST(InstallShield, FailuresWhileReading) {
  CabSet set = Sample();
  set.volumes[1][84] ^= 1;  // the first stored byte of plain.txt: its digest no longer matches
  std::string error;
  auto source = Open(set, error);
  ASSERT_TRUE(source) << error;
  EXPECT_EQ(Read(*source, Find(*source, "Program/plain.txt"), 4096),
            "!plain.txt in the cabinet is damaged (its checksum does not match)");

  // The rest of the split file is not where volume 2 says.
  CabSet wrong = Sample();
  // The header stays intact and still says that split.bin goes on in volume 2, so opening
  // succeeds; the contradiction shows up once volume 2 is consulted, both by Read() and by
  // VolumesOf().
  wrong.volumes[2][28] = 0;
  source = Open(wrong, error);
  ASSERT_TRUE(source) << error;
  EXPECT_EQ(Read(*source, Find(*source, "Program/split.bin"), 4096),
            "!data2.cab does not hold the rest of split.bin");
  std::vector<int> volumes;
  EXPECT_FALSE(source->VolumesOf("Program", volumes, error));
  EXPECT_EQ(error, "data2.cab does not hold the rest of split.bin");

  // A missing volume, with and without the opener's own message.
  CabSet lost = Sample();
  lost.volumes.erase(2);
  source = Open(lost, error);
  ASSERT_TRUE(source) << error;
  EXPECT_EQ(Read(*source, Find(*source, "Program/split.bin"), 4096), "!data2.cab is missing");
  CabSet tiny = Sample();
  // Stored data starts at byte 84 of a volume, as the first case of this test shows, so 83 bytes
  // is one too few.
  tiny.volumes[2].resize(83);
  source = Open(tiny, error);
  EXPECT_EQ(Read(*source, Find(*source, "Program/split.bin"), 4096), "!data2.cab is too short to be a cabinet volume");
  source = OpenInstallShield(
      MakeMemoryBlob(lost.header),
      [](int, std::string& message) -> std::shared_ptr<Blob> {
        // A message set by the opener wins over the reader's own "is missing" text.
        message = "the disc is not in the drive";
        return {};
      },
      error);
  EXPECT_EQ(Read(*source, Find(*source, "Program/plain.txt"), 4096), "!the disc is not in the drive");

  // Chunks that end before the file does, and a damaged chunk after some output.
  CabSet cut = Sample();
  cut.files[1].data += "more";  // the header promises 4 bytes more than the chunks hold
  const std::vector<uint8_t> volume = cut.volumes[1];
  // Build() writes a header for 5004 bytes and a matching volume 1. Putting the old volume back
  // leaves chunks that hold 5000.
  cut.Build();
  cut.volumes[1] = volume;
  source = Open(cut, error);
  EXPECT_EQ(Read(*source, Find(*source, "Program/Data/levels/packed.bin"), 4096),
            "!Data/levels/packed.bin in the cabinet ends early");
}

TEST(InstallShield, VolumeNumbersOutOfRange) {
  for (int n : {0, 1000}) {
    CabSet set;
    set.files = {CabFile{.name = "f", .data = "abc"}};
    set.groups = {{"G", 0, 0}};
    set.Build();
    // The table: one directory pointer, the names "" and "f", then the descriptor at 8.
    CabSet moved = set;
    // The 16-bit volume number lies 85 bytes into the file's descriptor: 1024 + 8 + 85 = 1117. It
    // is stored low byte first, so 1000 becomes E8 03.
    const size_t at = 0x400 + 8 + 85;
    std::string error;
    std::shared_ptr<InstallShieldSource> source;
    moved.header[at] = uint8_t(n);
    moved.header[at + 1] = uint8_t(n >> 8);
    source = Open(moved, error);
    // The bad number does not stop the cabinet from opening and is reported unchanged by Files();
    // it is refused when the file is read.
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(source->Files()[0].volume, n);
    EXPECT_EQ(Read(*source, source->Entries()[0], 10), "!the cabinet names volume " + std::to_string(n));
  }
}

TEST(InstallShield, FileLinksAreFollowedAtMost65Steps) {
  for (int length : {65, 66}) {
    CabSet set;
    set.files.push_back(CabFile{.name = "target", .data = "shared"});
    // File i links to file i - 1, so reading the last one walks the whole chain down to file 0.
    // The file added after the loop links to its own index, length + 1, and can end only through
    // the step limit.
    for (int i = 1; i <= length; ++i) set.files.push_back(CabFile{.name = "l" + std::to_string(i), .data = "shared", .linkTo = i - 1});
    set.files.push_back(CabFile{.name = "self", .data = "", .linkTo = int64_t(length + 1)});
    set.groups = {{"G", 0, uint32_t(length + 1)}};
    set.Build();
    std::string error;
    auto source = Open(set, error);
    ASSERT_TRUE(source) << error;
    // The last link reaches the target as the length-th record examined.
    EXPECT_EQ(Read(*source, Find(*source, "G/l" + std::to_string(length)), 10),
              length <= 65 ? "shared" : "!a file link in the cabinet's table leads nowhere");
    EXPECT_EQ(Read(*source, Find(*source, "G/self"), 10), "!a file link in the cabinet's table leads nowhere");
  }
}

// Each of the three files starts in its own volume, so a read succeeds only if the reader picks
// the right volume for each file number.
TEST(InstallShield, Major5FindsFilesByTheVolumesLastIndex) {
  CabSet set;
  set.version = 0x01000000;
  set.files = {CabFile{.name = "one", .data = "1111"}, CabFile{.name = "two", .data = "22", .volume = 2},
               CabFile{.name = "three", .data = "333", .volume = 3}};
  set.groups = {{"Early", 0, 1}, {"Late", 2, 2}};
  set.Build();
  std::string error;
  auto source = Open(set, error);
  ASSERT_TRUE(source) << error;
  EXPECT_EQ(source->MajorVersion(), 5);
  EXPECT_EQ(Read(*source, Find(*source, "Late/three"), 2), "333");
  EXPECT_EQ(Read(*source, Find(*source, "Early/two"), 2), "22");
  std::vector<int> volumes;
  ASSERT_TRUE(source->VolumesOf("Late", volumes, error)) << error;
  EXPECT_EQ(volumes, (std::vector<int>{3}));
  ASSERT_TRUE(source->VolumesOf("Early", volumes, error)) << error;
  EXPECT_EQ(volumes, (std::vector<int>{1, 2}));
}

TEST(InstallShield, VersionWords) {
  // In the 0x01 rows the major version sits in bits 12 to 15: 0xC gives 12, 4 gives 4, and zero
  // counts as 5. In the 0x02 row 600 counts as 6, while the 0x04 row gives 12 as it stands.
  const struct {
    uint32_t word;
    int major;  // what the sniffer says
    bool opens;
  } cases[] = {
      {0x01000000, 5, true},           {0x0100C000, 12, true}, {0x01004000, 4, false},
      {0x02000000 | 600, 6, true},     {0x04000000 | 12, 12, true}, {0x03000000 | 600, 0, false},
  };
  for (const auto& c : cases) {
    CabSet set;
    set.version = c.word;
    set.files = {CabFile{.name = "f", .data = "abc"}};
    set.groups = {{"G", 0, 0}};
    set.Build();
    int major = -1;
    bool hasTable = false;
    // Sniffing recognises the header even when the version is unknown or too old to open, so it
    // must return true in all six rows.
    EXPECT_TRUE(SniffInstallShield(*MakeMemoryBlob(set.header), major, hasTable)) << std::hex << c.word;
    EXPECT_EQ(major, c.major) << std::hex << c.word;
    EXPECT_TRUE(hasTable);
    std::string error;
    auto source = Open(set, error);
    EXPECT_EQ(bool(source), c.opens) << std::hex << c.word << ": " << error;
    if (!c.opens) {
      EXPECT_EQ(error, "an InstallShield cabinet of an unknown version");
    }
  }
}

// Assembles the value low byte first whatever the host's byte order. The casts come before the
// shifts so that a top byte of 0x80 or more does not overflow a signed int.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Group chains that lead back to a node read before: each node is read once.
TEST(InstallShield, GroupChainsThatLeadBack) {
  const CabSet set = Sample();
  // The word at 12 is the descriptor's offset, and group links are relative to the descriptor. The
  // slot at 62 names the first node; each node's link is at its byte 8, and zero ends the chain.
  const size_t desc = Get32(set.header, 12);
  const uint32_t first = Get32(set.header, desc + 62);
  for (int shape = 0; shape < 2; ++shape) {
    CabSet looped = set;
    uint32_t node = first;
    while (Get32(looped.header, desc + node + 8) != 0) node = Get32(looped.header, desc + node + 8);
    if (shape == 0) {
      Set32(looped.header, desc + node + 8, first);  // the last group leads back to the first
    } else {
      // The slot at 66 follows the one at 62. "Extra" is then reachable by two routes and must
      // still be listed once.
      Set32(looped.header, desc + 66, node);  // a second slot starts at the last group
    }
    std::string error;
    auto source = Open(looped, error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(source->Groups(), (std::vector<std::string>{"Program", "Levels", "Bad", "Extra"})) << shape;
    EXPECT_EQ(source->Entries().size(), 9u);
  }
}

TEST(InstallShield, RefusesBadHeaders) {
  const CabSet set = Sample();
  std::vector<uint8_t> noTable = set.header;
  // A zero word at 16 means that the table is elsewhere: the sniffer still accepts the header but
  // reports no table, and opening it fails.
  noTable[16] = noTable[17] = noTable[18] = noTable[19] = 0;
  int major = 0;
  bool hasTable = true;
  EXPECT_TRUE(SniffInstallShield(*MakeMemoryBlob(noTable), major, hasTable));
  EXPECT_FALSE(hasTable);
  CabSet badDirectory = Sample();
  // The table has directories 0 to 2, so 9 names none of them.
  badDirectory.files[0].directory = 9;
  badDirectory.Build();
  // A small header that declares millions of files.
  std::vector<uint8_t> manyFiles = set.header;
  const size_t desc = manyFiles[12] | manyFiles[13] << 8 | manyFiles[14] << 16 | size_t(manyFiles[15]) << 24;
  // 0x3FFFFF is 4,194,303 files. The header keeps its small size, so reading must stop at its end
  // and not trust the count.
  for (int i = 0; i < 4; ++i) manyFiles[desc + 40 + i] = uint8_t(0x3FFFFF >> (8 * i));
  std::vector<uint8_t> cutName = set.header;
  cutName.resize(0x400 + 20);
  const struct {
    const char* name;
    std::vector<uint8_t> header;
    std::string message;
  } cases[] = {
      {"19 bytes", std::vector<uint8_t>(set.header.begin(), set.header.begin() + 19),
       "not an InstallShield cabinet header"},
      {"signature", std::vector<uint8_t>(40, 0), "not an InstallShield cabinet header"},
      {"no table", noTable, "the cabinet's file table is not in this file"},
      {"cut", cutName, "a name runs past the end of the header"},
      {"directory", badDirectory.header, "a file names a directory the table does not have"},
      {"millions of files", manyFiles, "a name lies past the end of the header"},
  };
  for (const auto& c : cases) {
    std::string error;
    // The opener supplies no volume, so these errors come from the header alone.
    EXPECT_FALSE(OpenInstallShield(MakeMemoryBlob(c.header), [](int, std::string&) { return nullptr; }, error))
        << c.name;
    EXPECT_EQ(error, c.message) << c.name;
  }
  std::string error;
  EXPECT_FALSE(OpenInstallShield(nullptr, [](int, std::string&) { return nullptr; }, error));
  EXPECT_EQ(error, "no header");
  EXPECT_FALSE(OpenInstallShield(MakeMemoryBlob(set.header), nullptr, error));
  EXPECT_EQ(error, "no header");
}

TEST(InstallShield, Md5) {
  uint8_t digest[16];
  InstallShieldMd5("abc", 3, digest);
  // The published MD5 test value for "abc". The digests are compared as vectors so that a mismatch
  // prints both.
  const uint8_t want[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                            0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  EXPECT_EQ(std::vector<uint8_t>(digest, digest + 16), std::vector<uint8_t>(want, want + 16));
}

}  // namespace
}  // namespace kvl::assets
