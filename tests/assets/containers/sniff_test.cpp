/*
 * Checks how unknown bytes are recognised and opened as containers. SniffContainer only names a
 * candidate from the content; OpenSniffed and its variants for paths, entries and volume sets go
 * on to the readers and report through a status and an error text whether the input was opened,
 * was no container, or was recognised but failed. Inputs are tiny marked buffers, images from
 * IsoImage, or archives made by the system's zip and 7zz tools. Further tests cover the nesting
 * limit, the life of spill files, and the messages kept when a blob throws.
 */
#include "assets/containers/sniff.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>

#include "assets/containers/apm_hfs.h"
#include "assets/containers/cab.h"
#include "assets/containers/iso9660.h"
#include "assets/containers/source.h"
#include "assets/containers/wad.h"
#include "tests/assets/containers/container_tools.h"
#include "tests/assets/containers/iso_image.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

std::shared_ptr<Blob> SniffBlobOf(const std::string& bytes) {
  return MakeMemoryBlob(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// The length is given because the text starts with a NUL, which would otherwise end it at once.
const std::string kSync("\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 12);

// The filler is 0x55 and not zero, since a long run of zeros has a meaning of its own here: it can
// pass for a silent pregap or for a MacBinary header. Marks must lie inside the size; one that
// runs over the end would lengthen the buffer.
std::string At(size_t size, std::vector<std::pair<size_t, std::string>> marks) {
  std::string out(size, '\x55');
  for (const auto& [at, text] : marks) out.replace(at, text.size(), text);
  return out;
}

TEST(SniffTest, CandidatesByContent) {
  struct Case {
    const char* name;
    std::string bytes;
    Container first;
  };
  // The ISO offsets are those of the "CD001" mark, one byte into volume sector 16. Plain, that is
  // 16 * 2048 + 1 = 32769. A raw mode 1 sector has 16 bytes before its data, giving 16 * 2352 + 17
  // = 37649, and mode 2 has 24, giving 16 * 2448 + 25 = 39193. Behind a lead-in of 150 sectors the
  // same mark is in sector 166.
  const std::vector<Case> cases = {
      {"zip header", std::string("PK\x03\x04\x00", 5), Container::Zip},
      {"empty zip", std::string("PK\x05\x06", 4), Container::Zip},
      {"short text", "abc", Container::None},
      {"rar4", std::string("Rar!\x1A\x07\x00", 7), Container::Rar},
      {"rar5", std::string("Rar!\x1A\x07\x01\x00", 8), Container::Rar},
      {"rar5 cut", std::string("Rar!\x1A\x07\x01", 7), Container::None},
      {"7z", std::string("\x37\x7A\xBC\xAF\x27\x1C", 6), Container::SevenZip},
      {"cabinet", "MSCF....", Container::Cab},
      {"program without cabinet", "MZ" + std::string(300, '\0'), Container::None},
      {"partition map", "ER" + std::string(600, '\0'), Container::Hfs},
      {"hybrid disc", At(40000, {{1024, "BD"}, {32769, "CD001"}}), Container::Hfs},
      {"iso", At(40000, {{32769, "CD001"}}), Container::Iso9660},
      {"raw mode 1", At(40000, {{0, kSync}, {16 * 2352, kSync}, {37649, "CD001"}}), Container::Iso9660},
      {"raw mode 1, nothing at byte 0", At(40000, {{16 * 2352, kSync}, {37649, "CD001"}}), Container::Iso9660},
      {"raw 2448 mode 2", At(40000, {{0, kSync}, {16 * 2448, kSync}, {39193, "CD001"}}), Container::Iso9660},
      {"raw mode 1 without sync in its sector", At(40000, {{0, kSync}, {37649, "CD001"}}), Container::None},
      {"plain lead-in", At(166 * 2048 + 8, {{166 * 2048 + 1, "CD001"}}), Container::Iso9660},
      {"raw lead-in after zeros", std::string(166 * 2352, '\0') + kSync + At(20, {{5, "CD001"}}),
       Container::Iso9660},
      {"raw lead-in", At(166 * 2352 + 32, {{0, kSync}, {166 * 2352, kSync}, {166 * 2352 + 17, "CD001"}}),
       Container::Iso9660},
      {"raw 2448 lead-in", At(166 * 2448 + 32, {{0, kSync}, {166 * 2448, kSync}, {166 * 2448 + 25, "CD001"}}),
       Container::Iso9660},
      {"raw lead-in without sync", At(166 * 2352 + 32, {{0, kSync}, {166 * 2352 + 17, "CD001"}}), Container::None},
      {"macbinary guess", std::string(200, '\0'), Container::MacBinary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    // A value no case would produce, to show that the offset is written for a cabinet and left
    // alone for the others.
    uint64_t offset = 99;
    EXPECT_EQ(SniffContainer(*SniffBlobOf(c.bytes), SniffOptions{}, offset, error), c.first);
    EXPECT_EQ(offset, c.first == Container::Cab ? 0u : 99u);
  }
}

// Disc images in every layout the ISO 9660 reader reads, dropped as files: each is recognised by
// its bytes and its file read.
TEST(SniffTest, DiscImagesInEveryLayoutAreRecognised) {
  using kvl::test::IsoImage;
  using kvl::test::Pregap;
  // The root folder in sector 20 is its own parent, and the file's 11 bytes are in sector 30. The
  // ";1" of the record is a version number, which the listing is expected to drop.
  IsoImage volume(40);
  volume.Primary(16, 20);
  volume.Terminator(17);
  volume.Folder(20, 20, {IsoImage::Record("HELLO.TXT;1", 30, 11)});
  volume.Put(30, "hello, disc");
  const std::vector<uint8_t>& plain = volume.bytes();
  // The extents inside the volume are not changed, so they still count from its own start: the
  // file at extent 30 now lies in sector 180 of the image, and the reader has to add the lead-in.
  std::vector<uint8_t> leadIn(150 * 2048, 0);
  leadIn.insert(leadIn.end(), plain.begin(), plain.end());
  const struct {
    const char* name;
    std::vector<uint8_t> image;
  } cases[] = {
      {"2048", plain},
      {"2048 behind a lead-in", leadIn},
      {"2352 mode 1", kvl::test::RawSectors(plain, 2352, 1, Pregap::None)},
      {"2352 mode 2", kvl::test::RawSectors(plain, 2352, 2, Pregap::None)},
      {"2352 mode 1, synced pregap", kvl::test::RawSectors(plain, 2352, 1, Pregap::Synced)},
      {"2352 mode 1, zero pregap", kvl::test::RawSectors(plain, 2352, 1, Pregap::Zeros)},
      {"2352 mode 2, zero pregap", kvl::test::RawSectors(plain, 2352, 2, Pregap::Zeros)},
      {"2448 mode 1", kvl::test::RawSectors(plain, 2448, 1, Pregap::None)},
      {"2448 mode 2, zero pregap", kvl::test::RawSectors(plain, 2448, 2, Pregap::Zeros)},
  };
  kvl::test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = dir / "disc.bin";
    test::WriteFile(path, std::string(c.image.begin(), c.image.end()));
    // Starts as a value the test does not expect, so the call must set it.
    SniffStatus status = SniffStatus::Failed;
    std::string error, out;
    std::shared_ptr<Source> source = OpenPathSniffed(path.string(), SniffOptions{}, status, error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(status, SniffStatus::Opened);
    EXPECT_STREQ(source->Kind(), "iso9660");
    ASSERT_EQ(test::Paths(*source), std::vector<std::string>{"HELLO.TXT"});
    ASSERT_TRUE(test::ReadMember(*source, source->Entries()[0], out, error)) << error;
    EXPECT_EQ(out, "hello, disc");
  }
}

// A zip is known by its first bytes. One behind a program (an archive that unpacks itself) or behind
// padding is no container; a MacBinary file wrapping a zip is opened as MacBinary, with its data fork
// (the zip, opened in turn as a member) and its resource fork. The end record found in the tail had
// taken all three for zips, the MacBinary file losing its resource fork and its name.
TEST(SniffTest, AZipIsKnownByItsFirstBytes) {
  kvl::test::TempDir dir;
  test::WriteFile(dir / "in/data/a.txt", "inside the zip");
  test::RunTool("/usr/bin/zip", dir / "in", {"-q", "-r", "../a.zip", "data"});
  const std::string zip = kvl::test::ReadFile(dir / "a.zip");
  // A zip without a comment ends in a two-byte comment length of zero. It is replaced by 9, low
  // byte first, and the nine characters follow, so the archive stays well formed and only the
  // padding in front can cause the refusal.
  const std::string commented = zip.substr(0, zip.size() - 2) + std::string("\x09\x00", 2) + "a comment";
  // The bytes from 122 on stay zero, so this header carries no checksum, and the reader then
  // accepts nothing beyond the padded forks.
  std::string macBinary(128, '\0');
  macBinary[1] = 5;
  macBinary.replace(2, 5, "a.zip");
  const std::string fork = "a resource fork of its own";
  for (int i = 0; i < 4; ++i) {
    macBinary[83 + i] = static_cast<char>(zip.size() >> (24 - 8 * i));
    macBinary[87 + i] = static_cast<char>(fork.size() >> (24 - 8 * i));
  }
  // Each fork is filled up to a multiple of 128. The outer remainder matters when the size is
  // already a multiple: 256 gets 0 more bytes and not 128, while 300 gets 84.
  macBinary += zip + std::string((128 - zip.size() % 128) % 128, '\0') + fork +
               std::string((128 - fork.size() % 128) % 128, '\0');
  const struct {
    const char* name;
    std::string bytes;
    Container kind;
  } cases[] = {
      {"program stub", "MZ" + test::Noise(20000, 4) + zip, Container::None},
      {"padding, a comment", std::string(4096, '\x55') + commented, Container::None},
      {"MacBinary", macBinary, Container::MacBinary},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    uint64_t offset = 0;
    EXPECT_EQ(SniffContainer(*SniffBlobOf(c.bytes), SniffOptions{}, offset, error), c.kind);
    SniffStatus status = SniffStatus::Opened;
    // The same bytes are sniffed and then opened, so that the named candidate and the result of
    // opening are held to the same expectation.
    std::shared_ptr<Source> source = OpenSniffed(SniffBlobOf(c.bytes), SniffOptions{}, 0, status, error);
    if (c.kind == Container::None) {
      EXPECT_FALSE(source);
      EXPECT_EQ(status, SniffStatus::NotContainer);
      continue;
    }
    ASSERT_TRUE(source) << error;
    EXPECT_STREQ(source->Kind(), "macbinary");
    ASSERT_EQ(source->Entries().size(), 2u);
    EXPECT_EQ(source->Entries()[0].path, "a.zip");
    EXPECT_EQ(source->Entries()[1].kind, EntryKind::ResourceFork);
    // The data fork goes through the sniffer again as a member, one level deeper, and must turn
    // out to be the zip that was put in.
    std::shared_ptr<Source> inner = OpenEntrySniffed(source, source->Entries()[0], SniffOptions{}, 1, error);
    ASSERT_TRUE(inner) << error;
    std::string out;
    ASSERT_TRUE(test::ReadMember(*inner, *test::Find(*inner, "data/a.txt"), out, error)) << error;
    EXPECT_EQ(out, "inside the zip");
  }
}

TEST(SniffTest, StatusAndMessages) {
  struct Case {
    std::string bytes;
    SniffStatus status;
    std::string message;
  };
  // Five bytes of a zip signature count as a recognised container that is broken, hence Failed,
  // while a MacBinary guess that the reader turns down means NotContainer although the reader's
  // message is kept.
  const std::string notContainer = "not a folder, archive, disc image or installer this program can read";
  for (const Case& c : std::vector<Case>{
           {"abc", SniffStatus::NotContainer, notContainer},
           {std::string("PK\x03\x04\x00", 5), SniffStatus::Failed, "zip: too small"},
           // Both readers are tried: the message is the last one's, the ISO 9660 reader's.
           {At(40000, {{1024, "BD"}, {32769, "CD001"}}), SniffStatus::Failed, "iso: "},
           // Only the weak MacBinary guess failed: no container.
           {std::string(200, '\0'), SniffStatus::NotContainer, "macbinary: "},
       }) {
    SniffStatus status = SniffStatus::Opened;
    std::string error;
    EXPECT_FALSE(OpenSniffed(SniffBlobOf(c.bytes), SniffOptions{}, 0, status, error));
    EXPECT_EQ(status, c.status);
    // Only the start is compared: for the ISO 9660 and MacBinary rows the expected text is just
    // the reader's prefix.
    EXPECT_EQ(error.substr(0, c.message.size()), c.message);
  }
  SniffStatus status;
  std::string error;
  EXPECT_FALSE(OpenSniffed(nullptr, SniffOptions{}, 0, status, error));
  EXPECT_EQ(error, "no blob");
}

// A source that says it is a zip, with one member of a stated size, to test spilling on its own.
class FakeZip : public Source {
 public:
  // The stated size is separate from the bytes, so a test can claim a huge member without having
  // to hold one.
  FakeZip(std::string bytes, uint64_t size) : bytes_(std::move(bytes)) {
    Entry e;
    e.path = "inner.zip";
    e.size = size;
    entries_.push_back(e);
  }
  const char* Kind() const override { return "zip"; }
  const std::vector<Entry>& Entries() const override { return entries_; }
  // The entry is ignored, and a new stream over the full bytes is made for each call, so a member
  // can be opened repeatedly.
  std::unique_ptr<Stream> Open(const Entry&, std::string&) override {
    return std::make_unique<MemoryStream>(std::vector<uint8_t>(bytes_.begin(), bytes_.end()));
  }

 private:
  std::string bytes_;
  std::vector<Entry> entries_;
};

TEST(SniffTest, NestingDepthAndSpillFiles) {
  kvl::test::TempDir dir;
  test::WriteFile(dir / "in/x.txt", "nested");
  test::RunTool("/usr/bin/zip", dir / "in", {"-q", "../inner.zip", "x.txt"});
  const std::string inner = kvl::test::ReadFile(dir / "inner.zip");
  std::filesystem::create_directories(dir / "spill");
  // A default-made directory_iterator is the end, so this counts what is in the folder at the
  // moment of the call.
  auto spillFiles = [&] { return std::distance(std::filesystem::directory_iterator(dir / "spill"), {}); };
  SniffOptions options;
  options.spillFolder = (dir / "spill").string();
  // Even the smallest zip with one file named x.txt is longer than 100 bytes in its headers alone,
  // so the inner archive is over this limit.
  options.spillAbove = 100;

  std::string error;
  // Depth 5 is the last one at which a zip is opened.
  EXPECT_TRUE(OpenSniffed(SniffBlobOf(inner), options, 5, error)) << error;
  EXPECT_FALSE(OpenSniffed(SniffBlobOf(inner), options, 6, error));
  EXPECT_EQ(error, "containers are nested too deeply");
  SniffStatus status;
  // One level past the limit the guess is still tried: the error is the MacBinary reader's and not
  // the one about nesting.
  OpenSniffed(SniffBlobOf(std::string(200, '\0')), options, 6, status, error);
  EXPECT_EQ(error.substr(0, 11), "macbinary: ");

  // A MacBinary file is still opened one level past the limit, and refused beyond it; a file the
  // MacBinary guess does not take stays a plain file at any depth.
  std::string macBinary(128, '\0');
  // The smallest useful header: a name of one letter, no resource fork and no checksum. With the
  // data padded to 128 the file is 256 bytes long.
  macBinary[1] = 1;
  macBinary[2] = 'f';
  macBinary[86] = 4;  // a 4-byte data fork
  macBinary += std::string("data", 4) + std::string(124, '\0');
  EXPECT_TRUE(OpenSniffed(SniffBlobOf(macBinary), options, 6, status, error)) << error;
  EXPECT_FALSE(OpenSniffed(SniffBlobOf(macBinary), options, 7, status, error));
  EXPECT_EQ(status, SniffStatus::Failed);
  EXPECT_EQ(error, "containers are nested too deeply");
  // At a depth where a real MacBinary file is refused for nesting, zeros must still come out as no
  // container, so that deeply nested plain files are not reported as failures.
  OpenSniffed(SniffBlobOf(std::string(200, '\0')), options, 7, status, error);
  EXPECT_EQ(status, SniffStatus::NotContainer);
  EXPECT_EQ(error.substr(0, 11), "macbinary: ");

  // Here the stated size is the true one and above the limit, so opening the member has to go
  // through a spill file.
  auto outer = std::make_shared<FakeZip>(inner, inner.size());
  std::shared_ptr<Source> nested = OpenEntrySniffed(outer, outer->Entries()[0], options, 1, status, error);
  ASSERT_TRUE(nested) << error;
  EXPECT_EQ(status, SniffStatus::Opened);
  // The file stays for as long as the nested source is open, because the member is read from it
  // below.
  EXPECT_EQ(spillFiles(), 1);
  std::string out;
  ASSERT_TRUE(test::ReadMember(*nested, nested->Entries()[0], out, error)) << error;
  EXPECT_EQ(out, "nested");
  // Letting go of the last reference must remove the spill file. Any reading of the member has to
  // be done before this.
  nested.reset();
  EXPECT_EQ(spillFiles(), 0);

  SniffOptions noSpill = options;
  // Without a spill folder a member above the limit must still open, and nothing may appear in the
  // folder used before.
  noSpill.spillFolder.clear();
  nested = OpenEntrySniffed(outer, outer->Entries()[0], noSpill, 1, error);
  ASSERT_TRUE(nested) << error;
  EXPECT_EQ(spillFiles(), 0);

  EXPECT_FALSE(OpenEntrySniffed(outer, outer->Entries()[0], options, 6, error));
  EXPECT_EQ(error, "containers are nested too deeply");

  // The free space is judged by the stated size before unpacking: the stream behind this entry
  // holds only the small inner zip.
  auto huge = std::make_shared<FakeZip>(inner, 1ull << 60);
  EXPECT_FALSE(OpenEntrySniffed(huge, huge->Entries()[0], options, 1, error));
  // 2^60 bytes are 1099511627776 MB of 2^20 bytes; the expected figure is 64 MB more than that.
  // The refusal must not leave a partly written file either.
  EXPECT_EQ(error, "not enough free space in " + options.spillFolder + ": 1099511627840 MB are needed to unpack inner.zip");
  EXPECT_EQ(spillFiles(), 0);
}

TEST(SniffTest, VolumeSetsAndPaths) {
  kvl::test::TempDir dir;
  test::WriteFile(dir / "in/noise.bin", test::Noise(30000, 4));
  // Stored without compression and cut at 10 KiB, the 30000 bytes plus the archive's headers fill
  // two volumes and part of a third, which is why three parts are opened below.
  test::RunTool("/usr/bin/7zz", dir / "in", {"a", "-bd", "-mx=0", "-v10k", "../set.7z", "noise.bin"});
  test::WriteFile(dir / "plain.txt", "plain text");
  std::filesystem::create_directories(dir / "spill");
  SniffOptions options;
  options.spillFolder = (dir / "spill").string();
  std::vector<std::shared_ptr<Blob>> parts;
  std::string error;
  for (const char* n : {"set.7z.001", "set.7z.002", "set.7z.003"}) parts.push_back(OpenFileBlob((dir / n).string(), error));
  SniffStatus status;
  std::shared_ptr<Source> set = OpenVolumesSniffed(parts, options, 0, status, error);
  ASSERT_TRUE(set) << error;
  EXPECT_STREQ(set->Kind(), "7z");
  EXPECT_EQ(set->Entries().at(0).size, 30000u);
  // The second volume now comes first. It has no archive signature at its start, so the set is
  // refused before the order of the rest matters.
  std::swap(parts[0], parts[1]);
  EXPECT_FALSE(OpenVolumesSniffed(parts, options, 0, status, error));
  EXPECT_EQ(status, SniffStatus::NotContainer);
  EXPECT_EQ(error, "the first part is not a 7-Zip or RAR archive");

  // The first volume alone does begin with the 7z signature. It is therefore recognised and then
  // fails for want of the others, unlike the plain text file below, which is no container at all.
  std::shared_ptr<Source> single = OpenPathSniffed((dir / "set.7z.001").string(), options, status, error);
  EXPECT_FALSE(single);
  EXPECT_EQ(status, SniffStatus::Failed);
  EXPECT_FALSE(OpenPathSniffed((dir / "plain.txt").string(), options, status, error));
  EXPECT_EQ(status, SniffStatus::NotContainer);
  EXPECT_FALSE(OpenPathSniffed((dir / "missing").string(), options, status, error));
  EXPECT_EQ(status, SniffStatus::Failed);
  // The tail is the system's own text for a missing file, so the cause reaches the user along with
  // the path.
  EXPECT_EQ(error, "cannot open " + (dir / "missing").string() + ": No such file or directory");
}

// A disc whose reads fail with an error of their own, or for want of memory.
class FailingBlob final : public Blob {
 public:
  explicit FailingBlob(bool memory) : memory_(memory) {}
  uint64_t Size() const override { return 1u << 20; }
  // Throws instead of filling in the error text, so the tests reach the readers' handling of
  // exceptions and not their handling of a failed read.
  int64_t ReadAt(uint64_t, void*, uint64_t, std::string&) override {
    if (memory_) throw std::bad_alloc();
    throw std::runtime_error("the disc was taken out");
  }

 private:
  bool memory_;
};

// The readers keep each failure's own message; only a failed allocation is "out of memory".
TEST(ReaderFailures, KeepTheirOwnMessage) {
  struct Case {
    const char* reader;
    // The readers return different things and OpenCab takes an offset as well, so each is wrapped
    // to answer just whether it opened.
    std::function<bool(std::shared_ptr<Blob>, std::string&)> open;
    const char* prefix;
    const char* memory;  // the whole message for want of memory, where the reader names itself in it
  };
  const std::vector<Case> cases = {
      {"cab", [](std::shared_ptr<Blob> b, std::string& e) { return OpenCab(b, 0, e) != nullptr; }, "cab: ", nullptr},
      {"iso", [](std::shared_ptr<Blob> b, std::string& e) { return OpenIso9660(b, e) != nullptr; }, "iso: ",
       "iso: out of memory"},
      {"hfs", [](std::shared_ptr<Blob> b, std::string& e) { return OpenHfs(b, e) != nullptr; }, "hfs: ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    std::string error;
    EXPECT_FALSE(c.open(std::make_shared<FailingBlob>(false), error));
    EXPECT_EQ(error, std::string(c.prefix) + "the disc was taken out");
    // Cleared so that the text checked next can only come from the second call.
    error.clear();
    EXPECT_FALSE(c.open(std::make_shared<FailingBlob>(true), error));
    // For cab and hfs only the phrase is required, not the full wording; the exact message is
    // compared where the table gives one.
    EXPECT_NE(error.find("out of memory"), std::string::npos) << error;
    if (c.memory) {
      EXPECT_EQ(error, c.memory);
    }
  }
}

}  // namespace
}  // namespace kvl::assets
