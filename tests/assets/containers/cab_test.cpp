/*
 * Reads cabinets through OpenCab and checks their names, contents, error texts and the number of
 * bytes fetched. Ordinary cabinets are packed by the gcab tool. Unusual and broken ones come from
 * BuildCab, which lays out a CabSpec byte by byte so that a test can change one property. The
 * files of a folder lie one after the other in a single run of data blocks, so the order of
 * reading decides the cost. CountingBlob sits between OpenCab and the bytes to measure it.
 */
#include "assets/containers/cab.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

#include "assets/containers/source.h"
#include "assets/import/read_ahead.h"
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

// Reads four bytes, lowest first. Going through uint8_t keeps bytes above 0x7F from turning
// negative, and the top byte is widened first because shifting it by 24 as an int could overflow.
// The caller makes sure that at + 3 lies inside the string.
uint32_t U32(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 | static_cast<uint8_t>(s[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

// folder is an index into CabSpec::folderTypes. Files of one folder are laid out in the order in
// which they are listed.
struct CabFileSpec {
  std::string name;
  std::string data;
  uint16_t folder = 0;
  uint16_t attributes = 0;
};

// The defaults describe a well-formed cabinet with one stored folder, so a test sets only the
// fields it is about. folderTypes changes just the type that is written down: the blocks are
// stored bytes in any case.
struct CabSpec {
  std::vector<uint16_t> folderTypes = {0};  // one stored folder
  std::vector<CabFileSpec> files;
  uint16_t flags = 0;
  uint8_t minor = 3;
  bool reserve = false;
  bool checksums = true;
  int shortBy = 0;  // bytes the last block of folder 0 lacks of its file data
};

// Combines the whole 32-bit words with XOR and then the 1 to 3 bytes left over. Words are read
// lowest byte first, but in the remainder the first byte ends up highest: "abc" gives 0x616263.
// The seed lets one call continue from the result of another.
uint32_t Checksum(const std::string& data, uint32_t seed) {
  uint32_t sum = seed;
  size_t i = 0;
  for (; i + 4 <= data.size(); i += 4) sum ^= U32(data, i);
  uint32_t last = 0;
  for (; i < data.size(); ++i) last = last << 8 | static_cast<uint8_t>(data[i]);
  return sum ^ last;
}

// A cabinet of stored blocks of at most 32 KiB, one folder's files one after the other.
std::string BuildCab(const CabSpec& spec) {
  // Three different sizes, so a reader that mixes up two of the reserve areas lands on the wrong
  // offset.
  const uint32_t headerReserve = 4, folderReserve = 3, blockReserve = 5;
  std::vector<std::string> folderData(spec.folderTypes.size());
  std::vector<uint32_t> offsets;
  for (const CabFileSpec& f : spec.files) {
    // The file's place in the unpacked data of its folder, taken before its own bytes are added:
    // "abc" and "de" start at 0 and 3.
    offsets.push_back(static_cast<uint32_t>(folderData[f.folder].size()));
    folderData[f.folder] += f.data;
  }
  // Cut only after the offsets are noted, so the file table still promises the full lengths.
  if (spec.shortBy) folderData[0].resize(folderData[0].size() - spec.shortBy);
  // The plain header takes 36 bytes. With reserve areas, 4 bytes for their sizes and the 4
  // reserved bytes bring it to 44, which has to agree with what is written below.
  const uint32_t folderTable = spec.reserve ? 40 + headerReserve : 36;
  const uint32_t folderEntry = spec.reserve ? 8 + folderReserve : 8;
  std::string files;
  for (size_t i = 0; i < spec.files.size(); ++i) {
    const CabFileSpec& f = spec.files[i];
    Put32(files, static_cast<uint32_t>(f.data.size()));
    Put32(files, offsets[i]);
    Put16(files, f.folder);
    Put16(files, 0);
    Put16(files, 0);
    Put16(files, f.attributes);
    // Names have no length field and end with a zero byte.
    files += f.name + '\0';
  }
  const uint32_t fileTable = folderTable + folderEntry * static_cast<uint32_t>(spec.folderTypes.size());
  std::string blocks;
  std::vector<std::pair<uint32_t, uint16_t>> starts;
  // Offsets count from the first byte of the cabinet. All tables therefore have to be sized before
  // any block gets its place.
  const uint32_t dataStart = fileTable + static_cast<uint32_t>(files.size());
  for (const std::string& data : folderData) {
    uint16_t count = 0;
    const uint32_t start = dataStart + static_cast<uint32_t>(blocks.size());
    // 40,000 bytes become blocks of 32,768 and 7,232. A folder without data gets no block and a
    // count of 0.
    for (size_t at = 0; at < data.size(); at += 32768, ++count) {
      const std::string piece = data.substr(at, 32768);
      std::string sizes;
      Put16(sizes, static_cast<uint32_t>(piece.size()));
      // The packed and the unpacked size are equal because the block is stored.
      Put16(sizes, static_cast<uint32_t>(piece.size()));
      // The data is summed first, and its result seeds the sum over the two size fields. The
      // reserved bytes of the block are not part of it.
      Put32(blocks, spec.checksums ? Checksum(sizes, Checksum(piece, 0)) : 0);
      blocks += sizes;
      if (spec.reserve) blocks += std::string(blockReserve, 'r');
      blocks += piece;
    }
    starts.push_back({start, count});
  }
  std::string out = "MSCF";
  Put32(out, 0);
  Put32(out, dataStart + static_cast<uint32_t>(blocks.size()));
  Put32(out, 0);
  Put32(out, fileTable);
  Put32(out, 0);
  out += static_cast<char>(spec.minor);
  out += static_cast<char>(1);
  Put16(out, static_cast<uint32_t>(spec.folderTypes.size()));
  Put16(out, static_cast<uint32_t>(spec.files.size()));
  // Bit 4 announces the reserve sizes that follow the header. The spec's own flags are added
  // unchanged, so a test can claim a following cabinet that does not exist.
  Put16(out, spec.flags | (spec.reserve ? 4 : 0));
  Put16(out, 0);
  Put16(out, 0);
  if (spec.reserve) {
    Put16(out, headerReserve);
    out += static_cast<char>(folderReserve);
    out += static_cast<char>(blockReserve);
    out += std::string(headerReserve, 'h');
  }
  // The folder entries hold the start and count of their blocks, which is why the blocks were
  // built before the header.
  for (size_t i = 0; i < spec.folderTypes.size(); ++i) {
    Put32(out, starts[i].first);
    Put16(out, starts[i].second);
    Put16(out, spec.folderTypes[i]);
    if (spec.reserve) out += std::string(folderReserve, 'f');
  }
  return out + files + blocks;
}

std::shared_ptr<Blob> BlobOf(const std::string& bytes) {
  return MakeMemoryBlob(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// Cabinets of gcab, MSZIP with matches reaching back into the block before, and the same cabinet
// inside a program, behind an "MSCF" of the program's code that is no cabinet header.
TEST(CabTest, ReadsCabinetsOfGcabAlsoInsidePrograms) {
  kvl::test::TempDir dir;
  std::string repeated;
  // The same 20,000 bytes five times over: a repeat lies within the 32 KiB a match can reach back,
  // and the 100,000 bytes take several blocks, so matches cross from one block into the one
  // before.
  for (int i = 0; i < 5; ++i) repeated += test::Noise(20000, 3);
  test::WriteFile(dir / "in/repeated.bin", repeated);
  test::WriteFile(dir / "in/small.txt", "small file");
  // -z asks gcab for MSZIP, and the other run goes without it.
  for (const char* flag : {"-z", "-n"}) {
    SCOPED_TRACE(flag);
    test::RunTool("/usr/bin/gcab", dir / "in", {"-c", flag, "../out.cab", "repeated.bin", "small.txt"});
    const std::string cab = kvl::test::ReadFile(dir / "out.cab");
    std::string code = "MZ" + std::string(100000, '\xCC');
    // Replaces 40 bytes with 40, so the program part stays at 100,002 bytes. The search has to
    // pass over the mark at 5,000 and report 100,002.
    code.replace(5000, 40, "MSCF" + std::string(36, '\x01'));
    for (const std::string& front : {std::string(), code}) {
      std::shared_ptr<Blob> blob = BlobOf(front + cab);
      std::string error;
      const int64_t offset = front.empty() ? 0 : FindCabinet(*blob, 32 << 20, error);
      ASSERT_EQ(offset, static_cast<int64_t>(front.size()));
      std::unique_ptr<Source> source = OpenCab(blob, static_cast<uint64_t>(offset), error);
      ASSERT_TRUE(source) << error;
      EXPECT_STREQ(source->Kind(), "cab");
      ASSERT_EQ(Paths(*source), (std::vector<std::string>{"repeated.bin", "small.txt"}));
      std::string out;
      ASSERT_TRUE(ReadMember(*source, *Find(*source, "repeated.bin"), out, error, 7000)) << error;
      EXPECT_EQ(out, repeated);
      ASSERT_TRUE(ReadMember(*source, *Find(*source, "small.txt"), out, error)) << error;
      EXPECT_EQ(out, "small file");
    }
  }
}

// Counts the bytes read through it.
class CountingBlob final : public Blob {
 public:
  explicit CountingBlob(std::shared_ptr<Blob> inner) : inner_(std::move(inner)) {}
  uint64_t Size() const override { return inner_->Size(); }
  int64_t ReadAt(uint64_t offset, void* dest, uint64_t count, std::string& error) override {
    const int64_t r = inner_->ReadAt(offset, dest, count, error);
    // A failed read returns a negative number and must not be added.
    if (r > 0) read += static_cast<uint64_t>(r);
    return r;
  }
  // Atomic because several reading threads may use the blob at once. It is public so that a test
  // can set it back to zero after opening.
  std::atomic<uint64_t> read{0};

 private:
  std::shared_ptr<Blob> inner_;
};

// Members of one folder read in order go on from where the one before stopped: the whole cabinet
// costs one pass over its data. A member asked for out of order starts the folder again.
TEST(CabTest, OneFolderReadInOrderIsDecodedOnce) {
  kvl::test::TempDir dir;
  std::vector<std::string> names;
  std::vector<std::string> contents;
  for (int i = 0; i < 300; ++i) {
    char name[16];
    // The leading zeros make the order by name the same as the order in the folder. Without them
    // m10.bin would sort before m2.bin.
    snprintf(name, sizeof name, "m%03d.bin", i);
    names.push_back(name);
    // The sizes grow by 37 bytes from one member to the next, so members begin and end at shifting
    // places inside the blocks.
    contents.push_back(test::Noise(1500 + 37 * i, i) + std::string(2000, char('a' + i % 26)));
    test::WriteFile(dir / "in" / name, contents.back());
  }
  std::vector<std::string> args = {"-c", "-z", "../one.cab"};
  args.insert(args.end(), names.begin(), names.end());
  test::RunTool("/usr/bin/gcab", dir / "in", args);
  const std::string cab = kvl::test::ReadFile(dir / "one.cab");
  auto counted = std::make_shared<CountingBlob>(BlobOf(cab));
  std::string error, out;
  std::unique_ptr<Source> source = OpenCab(counted, 0, error);
  ASSERT_TRUE(source) << error;
  ASSERT_EQ(Paths(*source), names);
  // Opening reads the header and the tables. Only the reading of members is to be counted.
  counted->read = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(ReadMember(*source, source->Entries()[i], out, error, 1000)) << error;
    ASSERT_EQ(out, contents[i]) << names[i];
  }
  // Each data block is read once (its header and data); a restart per member would read about
  // 150 times as much.
  EXPECT_LE(counted->read.load(), cab.size());
  // The folder has been read to its last member, so member 250 lies behind the current place and
  // needs a new start. So does member 3 after it.
  ASSERT_TRUE(ReadMember(*source, source->Entries()[250], out, error)) << error;
  EXPECT_EQ(out, contents[250]);
  ASSERT_TRUE(ReadMember(*source, source->Entries()[3], out, error)) << error;
  EXPECT_EQ(out, contents[3]);
  // A stream left half read still hands its place on.
  std::unique_ptr<Stream> half = source->Open(source->Entries()[10], error);
  char some[100];
  ASSERT_EQ(half->Read(some, sizeof some, error), 100);
  // Only 100 of the 3,870 bytes of member 10 were read. Member 11 still has to begin at its own
  // first byte.
  half.reset();
  ASSERT_TRUE(ReadMember(*source, source->Entries()[11], out, error)) << error;
  EXPECT_EQ(out, contents[11]);
}

// An import reads on several threads at once: a folder's members still cost one pass over its data,
// because they all go to one reading thread in folder order.
TEST(CabTest, OneFolderReadByManyReadersAtOnceIsDecodedOnce) {
  kvl::test::TempDir dir;
  std::vector<std::string> names;
  std::vector<std::string> contents;
  for (int i = 0; i < 200; ++i) {
    char name[16];
    snprintf(name, sizeof name, "m%03d.bin", i);
    names.push_back(name);
    contents.push_back(test::Noise(3000 + 53 * i, i) + std::string(3000, char('a' + i % 26)));
    test::WriteFile(dir / "in" / name, contents.back());
  }
  std::vector<std::string> args = {"-c", "-z", "../one.cab"};
  args.insert(args.end(), names.begin(), names.end());
  test::RunTool("/usr/bin/gcab", dir / "in", args);
  const std::string cab = kvl::test::ReadFile(dir / "one.cab");
  auto counted = std::make_shared<CountingBlob>(BlobOf(cab));
  std::string error;
  std::shared_ptr<Source> source = OpenCab(counted, 0, error);
  ASSERT_TRUE(source) << error;
  counted->read = 0;
  std::atomic<bool> cancel{false};
  // Atomic because the function that names the staging files may be called from more than one
  // reading thread.
  std::atomic<int> staged{0};
  ReadAhead ahead(4, 1, 1 << 20, cancel, [&] { return (dir / ("s" + std::to_string(staged++))).string(); });
  // Makes sure that four threads are really at work, as the byte count would show little with one.
  ASSERT_EQ(ahead.Workers(), 4u);
  const std::vector<Entry>& entries = source->Entries();
  std::vector<size_t> order;
  for (size_t i = 0; i < entries.size(); ++i) order.push_back(i);
  size_t queued = 0;
  // Fills the queue until it takes no more, then waits for the oldest result. Results come back in
  // the order of queuing, so number done belongs to order[done].
  for (size_t done = 0; done < order.size(); ++done) {
    while (queued < order.size() && ahead.Queue(source, &entries[order[queued]], false)) ++queued;
    ReadOutcome& outcome = ahead.Oldest({});
    ASSERT_EQ(outcome.kind, ReadOutcome::Kind::Read) << outcome.message;
    const std::string& expected = contents[order[done]];
    EXPECT_EQ(outcome.bytes, expected) << names[order[done]];
    // The outcome is a reference into the queue, so its bytes are compared before it is given
    // back.
    ahead.Release();
  }
  // A folder restarted whenever a thread takes a member another thread has not handed on would be
  // read many times over.
  EXPECT_LE(counted->read.load(), cab.size());
}

TEST(CabTest, ReserveFieldsNamesAndUnreadableFolders) {
  CabSpec spec;
  spec.reserve = true;
  // Folder 0 is stored and folder 1 claims compression type 3, so one cabinet holds both readable
  // and unreadable files.
  spec.folderTypes = {0, 3};
  // The names test one rule each: a leading backslash is dropped, the single byte E9 becomes the
  // UTF-8 pair C3 A9, a name with ".." is refused, and two files may share a name. The seven files
  // therefore leave six entries and one refusal.
  spec.files = {{"\\lead\\one.txt", "first"},
                {"two.txt", test::Noise(40000, 9)},
                {"caf\xE9.txt", "latin"},
                {"a\\..\\b.txt", "escape"},
                {"same", "1"},
                {"same", "2"},
                {"lzx.bin", "packed", 1}};
  std::string error;
  std::unique_ptr<Source> cab = OpenCab(BlobOf(BuildCab(spec)), 0, error);
  ASSERT_TRUE(cab) << error;
  EXPECT_EQ(Paths(*cab),
            (std::vector<std::string>{"caf\xC3\xA9.txt", "lead/one.txt", "lzx.bin", "same", "same", "two.txt"}));
  ASSERT_EQ(cab->Refused().size(), 1u);
  EXPECT_EQ(cab->Refused()[0].path, "a/../b.txt");
  EXPECT_EQ(cab->Refused()[0].reason, "refused: a name that leaves its folder");
  std::string out;
  // This file spans two blocks, so the reserved bytes between them have to be skipped and kept out
  // of the content.
  ASSERT_TRUE(ReadMember(*cab, *Find(*cab, "two.txt"), out, error)) << error;
  EXPECT_EQ(out, test::Noise(40000, 9));
  // Entry 3 is the first of the two called "same". Its content "1" shows that equal names keep
  // their order in the cabinet.
  ASSERT_TRUE(ReadMember(*cab, cab->Entries()[3], out, error)) << error;
  EXPECT_EQ(out, "1");
  // A file with an unsupported compression type is still listed but marked, and the error appears
  // only when it is opened.
  const Entry& lzx = *Find(*cab, "lzx.bin");
  EXPECT_TRUE(lzx.unreadable);
  EXPECT_FALSE(Find(*cab, "two.txt")->unreadable);
  EXPECT_FALSE(cab->Open(lzx, error));
  EXPECT_EQ(error, "cab: lzx.bin uses compression type 3 (only stored and MSZIP are read)");
}

TEST(CabTest, BlockChecksums) {
  CabSpec spec;
  spec.files = {{"m.bin", "checked data!"}};
  std::string bytes = BuildCab(spec);
  const std::string data = "checked data!";
  const size_t at = bytes.find(data);
  std::string error, out;
  for (bool zeroSum : {false, true}) {
    std::string altered = bytes;
    // Changes the content and leaves the stored checksum as it was.
    altered[at] = 'C';
    // The block header before the data is 8 bytes long and starts with the 4 checksum bytes. A
    // zero there means that no checksum was stored, so the altered data is read without complaint.
    if (zeroSum) altered.replace(at - 8, 4, std::string(4, '\0'));
    std::unique_ptr<Source> cab = OpenCab(BlobOf(altered), 0, error);
    ASSERT_TRUE(cab) << error;
    EXPECT_EQ(ReadMember(*cab, cab->Entries()[0], out, error), zeroSum);
    if (!zeroSum) {
      EXPECT_EQ(error, "cab: a data block fails its checksum");
    }
  }
}

TEST(CabTest, Failures) {
  // Applies one change to a valid cabinet with two files, so each failure comes from that change
  // alone.
  auto header = [](auto change) {
    CabSpec spec;
    spec.files = {{"a", "abc"}, {"b", "de"}};
    change(spec);
    return BuildCab(spec);
  };
  struct Case {
    std::string bytes;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{
           {"MSCF", "cab: no cabinet header"},
           {header([](CabSpec& s) { s.minor = 4; }), "cab: the cabinet header is not consistent"},
           {header([](CabSpec& s) { s.flags = 2; }),
            "cab: this cabinet continues in another cabinet, which is not supported"},
       }) {
    std::string error;
    EXPECT_FALSE(OpenCab(BlobOf(c.bytes), 0, error));
    EXPECT_EQ(error, c.message);
  }
  std::string error, out;
  // The folder holds 4 bytes instead of 5. File a uses bytes 0 to 2 and reads well, while b needs
  // bytes 3 and 4 and runs past the end. Opening succeeds because the shortage shows only when
  // reading.
  std::unique_ptr<Source> cab = OpenCab(BlobOf(header([](CabSpec& s) { s.shortBy = 1; })), 0, error);
  ASSERT_TRUE(cab) << error;
  EXPECT_TRUE(ReadMember(*cab, *Find(*cab, "a"), out, error));
  EXPECT_FALSE(ReadMember(*cab, *Find(*cab, "b"), out, error));
  EXPECT_EQ(error, "cab: the folder ends inside the file");
  EXPECT_FALSE(OpenCab(nullptr, 0, error));
  EXPECT_EQ(error, "no blob");
}

}  // namespace
}  // namespace kvl::assets
