/*
 * Checks the ISO 9660 reader on two kinds of image: real ones that genisoimage makes from a Tree
 * of files, and small ones laid out sector by sector with IsoImage. The real images are wrapped in
 * different sector layouts by Lay() and must give back the same files each time. The crafted ones
 * cover name cleaning, files in several extents, the choice between trees, nesting limits, folders
 * that loop or overlap, and broken descriptors. ReadStream() and ReadBlob() fetch an entry by the
 * two access routes, sequential and by offset.
 */
#include "assets/containers/iso9660.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "assets/containers/sha256.h"
#include "assets/containers/source.h"
#include "tests/assets/containers/iso_image.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using test::IsoImage;
using test::Pregap;
using test::kIsoSector;

// The tests built on Tree need this program; when it is absent they fail with a hint and are not
// skipped.
constexpr const char* kGenisoimage = "/usr/bin/genisoimage";

std::unique_ptr<Source> Open(const std::vector<uint8_t>& image, std::string& error) {
  return OpenIso9660(MakeMemoryBlob(image), error);
}

// A failed read is recorded as a test failure and ends the loop, so the bytes gathered so far are
// returned and the comparison in the caller fails as well.
std::string ReadStream(Source& source, const Entry& entry, uint64_t piece = 1 << 20) {
  std::string error;
  auto stream = source.Open(entry, error);
  EXPECT_TRUE(stream) << error;
  if (!stream) return {};
  EXPECT_EQ(stream->Size(), entry.size);
  std::string out;
  std::vector<char> buffer(piece);
  for (;;) {
    const int64_t got = stream->Read(buffer.data(), piece, error);
    EXPECT_GE(got, 0) << entry.path << ": " << error;
    if (got <= 0) break;
    out.append(buffer.data(), size_t(got));
  }
  return out;
}

std::string ReadBlob(Source& source, const Entry& entry) {
  std::string error;
  auto blob = source.OpenBlob(entry, error);
  EXPECT_TRUE(blob) << error;
  if (!blob) return {};
  EXPECT_EQ(blob->Size(), entry.size);
  std::string out(entry.size, '\0');
  uint64_t have = 0;
  // ReadAt may deliver less than asked, for instance at the end of an extent, so the rest is
  // requested from the new offset. Zero counts as a failure here, because bytes are still owed and
  // the loop would never end. An empty entry makes no call at all.
  while (have < entry.size) {
    const int64_t got = blob->ReadAt(have, out.data() + have, entry.size - have, error);
    EXPECT_GT(got, 0) << entry.path << ": " << error;
    if (got <= 0) break;
    have += uint64_t(got);
  }
  return out;
}

// Keeps the source's own order, so comparing the result also checks the sorting.
std::vector<std::string> Paths(const Source& source) {
  std::vector<std::string> paths;
  for (const Entry& e : source.Entries()) paths.push_back(e.path);
  return paths;
}

// A tree with names that fit the primary tree unchanged and names only Joliet can carry.
struct Tree {
  test::TempDir dir;
  // The map sorts its keys bytewise, the same order the reader lists entries in, so its keys serve
  // directly as the expected list.
  std::map<std::string, std::string> files;

  Tree() {
    std::mt19937 random(17);
    auto add = [&](const std::string& path, size_t size) {
      std::string bytes(size, '\0');
      // Keeps the low byte of each random number. The fixed seed makes the files the same on each
      // run.
      for (char& c : bytes) c = char(random());
      fs::create_directories((dir / "tree" / path).parent_path());
      // The temporary stream closes at the end of this statement, so the bytes are on disk before
      // genisoimage reads them.
      std::ofstream(dir / "tree" / path, std::ios::binary) << bytes;
      files[path] = bytes;
    };
    add("README.TXT", 1000);
    // 300 KiB is 150 sectors, enough to need several stream slices.
    add("DATA/BIG.BIN", 300 * 1024);
    add("DATA/EMPTY.DAT", 0);
    add("DATA/SUB/NOEXT", 5000);
    add("Long Mixed Case Name.txt", 3000);
    // 2049 bytes is one more than a sector, so the second sector contributes a single byte.
    add("Folder With Spaces/Deeper name.dat", 2049);
  }

  std::vector<uint8_t> Image(bool joliet) {
    if (!fs::exists(kGenisoimage)) ADD_FAILURE() << kGenisoimage << " is missing: run scripts/setup.sh";
    const std::string out = (dir / (joliet ? "joliet.iso" : "plain.iso")).string();
    std::vector<std::string> args = {"-quiet", "-input-charset", "utf-8", "-o", out};
    // Without -J the image has just the primary tree, where the long names are shortened; that is
    // why the plain image is checked by four fitting names and by its entry count.
    if (joliet) args.push_back("-J");
    args.push_back((dir / "tree").string());
    const test::ChildResult run = test::RunChild(kGenisoimage, args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string bytes = test::ReadFile(out);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }
};

// The mode matters to raw sectors alone; the 2048-byte layouts carry 0 because Lay() ignores it
// for them.
struct Layout {
  uint32_t sectorSize;
  int mode;
  Pregap pregap;
};

std::vector<uint8_t> Lay(const std::vector<uint8_t>& image, const Layout& layout) {
  if (layout.sectorSize != 2048) return test::RawSectors(image, layout.sectorSize, layout.mode, layout.pregap);
  // A pregap in this layout is 150 empty sectors, 307,200 bytes, so the reader has to find the
  // descriptors 150 sectors later than usual.
  std::vector<uint8_t> out(layout.pregap == Pregap::None ? 0 : 150 * 2048, 0);
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

TEST(Iso9660, ReadsEveryFileInEveryLayout) {
  Tree tree;
  const std::vector<uint8_t> joliet = tree.Image(true);
  const std::vector<uint8_t> plain = tree.Image(false);
  const Layout layouts[] = {
      {2048, 0, Pregap::None},   {2048, 0, Pregap::Zeros},  {2352, 1, Pregap::None},
      {2352, 2, Pregap::None},   {2448, 1, Pregap::None},   {2448, 2, Pregap::None},
      {2352, 2, Pregap::Zeros},  {2448, 1, Pregap::Zeros},  {2352, 1, Pregap::Synced},
      {2448, 2, Pregap::Synced},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(testing::Message() << layout.sectorSize << " mode " << layout.mode << " pregap "
                                    << int(layout.pregap));
    std::string error;
    const std::vector<uint8_t> image = Lay(joliet, layout);
    auto source = Open(image, error);
    ASSERT_TRUE(source) << error;
    EXPECT_STREQ(source->Kind(), "iso9660");
    ASSERT_TRUE(source->ImageBlob());
    // The image blob is the input as given, with pregap, sync bytes and subchannel included, not
    // the 2048-byte view the files are read through.
    EXPECT_EQ(source->ImageBlob()->Size(), image.size());
    std::vector<std::string> expected;
    for (const auto& [path, bytes] : tree.files) expected.push_back(path);
    EXPECT_EQ(Paths(*source), expected);
    for (const Entry& entry : source->Entries()) {
      const std::string& want = tree.files[entry.path];
      EXPECT_EQ(entry.size, want.size()) << entry.path;
      EXPECT_EQ(Sha256::Of(want.data(), want.size()), Sha256::Of(ReadStream(*source, entry, 4096).data(), want.size()))
          << entry.path;
      const std::string viaBlob = ReadBlob(*source, entry);
      EXPECT_EQ(Sha256::Of(want.data(), want.size()), Sha256::Of(viaBlob.data(), viaBlob.size())) << entry.path;
    }

    auto primary = Open(Lay(plain, layout), error);
    ASSERT_TRUE(primary) << error;
    EXPECT_EQ(primary->Entries().size(), tree.files.size());
    for (const std::string path : {"README.TXT", "DATA/BIG.BIN", "DATA/EMPTY.DAT", "DATA/SUB/NOEXT"}) {
      const auto& entries = primary->Entries();
      const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.path == path; });
      ASSERT_NE(it, entries.end()) << path;
      EXPECT_EQ(ReadStream(*primary, *it), tree.files[path]) << path;
    }
  }
}

TEST(Iso9660, StreamsInSlicesOf64Sectors) {
  Tree tree;
  std::string error;
  auto source = Open(tree.Image(true), error);
  ASSERT_TRUE(source) << error;
  const Entry& big = source->Entries()[0];
  ASSERT_EQ(big.path, "DATA/BIG.BIN");
  auto stream = source->Open(big, error);
  // The buffer is larger than the file, so the sizes delivered are the stream's own choice: 64
  // sectors of 2048 bytes twice, then the remaining 22 sectors, 45,056 bytes.
  std::vector<char> buffer(1 << 20);
  std::vector<int64_t> deliveries;
  for (int64_t got; (got = stream->Read(buffer.data(), buffer.size(), error)) > 0;) deliveries.push_back(got);
  EXPECT_EQ(deliveries, (std::vector<int64_t>{131072, 131072, 45056}));
}

// Sector 16 the primary descriptor, 17 the terminator, 20 the root folder; the rest per test.
IsoImage Volume(uint32_t sectors = 64) {
  IsoImage image(sectors);
  image.Primary(16, 20);
  image.Terminator(17);
  return image;
}

TEST(Iso9660, NamesExtentsAndOrderOfThePrimaryTree) {
  IsoImage image = Volume();
  // BIG.BIN has three records; flag 0x80 says that another extent follows, so they form one file
  // of 2048 + 100 + 3000 = 5148 bytes. LOOP names the root itself and must add nothing. The
  // literal with \x01 is split because the D after it would otherwise be read as a hex digit.
  image.Folder(20, 20,
               {
                   IsoImage::Record("README.TXT;1", 30, 10),
                   IsoImage::Record("MAKEFILE.;1", 31, 5),
                   IsoImage::Record("BIG.BIN;1", 32, 2048, 0x80),
                   IsoImage::Record("BIG.BIN;1", 34, 100, 0x80),
                   IsoImage::Record("BIG.BIN;1", 36, 3000),
                   IsoImage::FolderRecord("A", 21),
                   IsoImage::Record("A.TXT;1", 30, 3),
                   IsoImage::Record("..;1", 30, 1),
                   IsoImage::Record("X/Y;1", 30, 2),
                   IsoImage::Record("C\x01" "D;1", 30, 2),
                   IsoImage::Record("ZERO;1", 0, 0),
                   IsoImage::FolderRecord("LOOP", 20),
                   IsoImage::FolderRecord("CUT", 22),
               });
  image.Folder(21, 20, {IsoImage::Record("B;1", 38, 4), IsoImage::FolderRecord("UP", 20)});
  // After ONE comes a length byte of 20, less than the 33 fixed bytes of a record. Listing of this
  // folder stops there, so TWO is not found, yet the image still opens.
  std::string cut = IsoImage::Record("ONE;1", 30, 1) + std::string(1, char(20)) + std::string(40, 'x');
  image.Folder(22, 20, {cut, IsoImage::Record("TWO;1", 30, 1)});
  image.Put(30, "readme....");
  image.Put(31, "make!");
  image.Put(32, std::string(2048, 'a'));
  // The extent ends after 100 bytes; the rest of sector 34 must not leak into the file.
  image.Put(34, std::string(100, 'b'));
  image.Put(36, std::string(2048, 'c'));
  image.Put(37, std::string(952, 'd'));
  image.Put(38, "bbbb");

  std::string error;
  auto source = Open(image.bytes(), error);
  ASSERT_TRUE(source) << error;
  // A.TXT comes before A/B because a dot sorts before a slash. The version suffix and the final
  // dot of "MAKEFILE." are removed, a slash or control character becomes "_", and ".." becomes
  // "_".
  EXPECT_EQ(Paths(*source), (std::vector<std::string>{"A.TXT", "A/B", "BIG.BIN", "CUT/ONE", "C_D", "MAKEFILE",
                                                      "README.TXT", "X_Y", "ZERO", "_"}));
  const Entry& big = source->Entries()[2];
  EXPECT_EQ(big.size, 5148u);
  const std::string want = std::string(2048, 'a') + std::string(100, 'b') + std::string(2048, 'c') + std::string(952, 'd');
  // Pieces of 1000 bytes do not line up with the extents, so reads start and end inside them.
  EXPECT_EQ(ReadStream(*source, big, 1000), want);
  EXPECT_EQ(ReadBlob(*source, big), want);
  auto blob = source->OpenBlob(big, error);
  char bytes[20];
  // Just 8 bytes remain in the first extent after offset 2040, and ReadAt stops there instead of
  // crossing over. Offset 2048 is the first byte of the second extent, which has enough for all
  // 20.
  EXPECT_EQ(blob->ReadAt(2040, bytes, 20, error), 8);
  EXPECT_EQ(blob->ReadAt(2048, bytes, 20, error), 20);
  EXPECT_EQ(std::string(bytes, 20), std::string(20, 'b'));
  EXPECT_EQ(ReadStream(*source, source->Entries()[5]), "make!");
  EXPECT_EQ(ReadStream(*source, source->Entries()[8]), "");
  EXPECT_EQ(ReadBlob(*source, source->Entries()[8]), "");

  Entry stranger = big;
  // An index outside the list is refused by both routes, but OpenBlob returns null without
  // touching the error text, while Open sets one.
  stranger.index = 1000;
  std::string untouched = "before";
  EXPECT_FALSE(source->OpenBlob(stranger, untouched));
  EXPECT_EQ(untouched, "before");
  EXPECT_FALSE(source->Open(stranger, error));
  EXPECT_EQ(error, "not an entry of this image");
}

TEST(Iso9660, PrefersTheJolietTree) {
  IsoImage image(64);
  image.Primary(16, 20);
  // Both trees describe the same data sector. The Joliet names win, and there a final dot is kept
  // while ";1" is still removed.
  image.Joliet(17, 40);
  image.Terminator(18);
  image.Folder(20, 20, {IsoImage::Record("NOTES.;1", 30, 4)});
  image.Folder(40, 40,
               {IsoImage::Record(test::Ucs2("notes.;1"), 30, 4),
                IsoImage::Record(test::Ucs2("Mixed Case Long.txt;1"), 30, 4),
                IsoImage::FolderRecord(test::Ucs2("Sub.dir."), 41)});
  image.Folder(41, 40, {IsoImage::Record(test::Ucs2("a"), 30, 4)});
  image.Put(30, "note");
  std::string error;
  auto source = Open(image.bytes(), error);
  ASSERT_TRUE(source) << error;
  EXPECT_EQ(Paths(*source), (std::vector<std::string>{"Mixed Case Long.txt", "Sub.dir./a", "notes."}));

  IsoImage primaryOnly = image;
  // The terminator overwrites the Joliet descriptor, so the scan ends before any Joliet tree is
  // seen and the primary one is used, where "NOTES." loses its dot.
  primaryOnly.Terminator(17);
  source = Open(primaryOnly.bytes(), error);
  ASSERT_TRUE(source) << error;
  EXPECT_EQ(Paths(*source), (std::vector<std::string>{"NOTES"}));
}

// The root is at sector 20 and the folder at depth k at 20 + k, with its parent one sector below.
// Chain(33) ends at sector 53, within the image's 64.
std::vector<uint8_t> Chain(int levels) {
  IsoImage image = Volume(64);
  for (int level = 0; level < levels; ++level)
    image.Folder(20 + level, level == 0 ? 20 : 19 + level, {IsoImage::FolderRecord("D", 21 + level)});
  image.Folder(20 + levels, 19 + levels, {IsoImage::Record("F;1", 0, 0)});
  return image.bytes();
}

TEST(Iso9660, FoldersNestAtMost32Deep) {
  std::string error;
  auto source = Open(Chain(32), error);
  ASSERT_TRUE(source) << error;
  std::string deepest;
  for (int i = 0; i < 32; ++i) deepest += "D/";
  EXPECT_EQ(Paths(*source), (std::vector<std::string>{deepest + "F"}));
  // One level more fails the whole open, unlike a folder that points back, which is refused on its
  // own while the rest is listed.
  EXPECT_FALSE(Open(Chain(33), error));
  EXPECT_EQ(error, "iso: folders nest too deeply");
}

// Crafted folder trees that point back or share: each folder's extent is listed once, every other
// record naming it is refused and named, and the ordinary files are still listed and read.
struct SharedShape {
  const char* name;
  std::vector<uint8_t> image;
  std::vector<std::string> paths;
  size_t refusals;
  // The path of the first refusal also pins down the order in which folders are visited.
  std::string firstRefused;
  std::string reason;
};

std::vector<SharedShape> SharedShapes() {
  const std::string again = "iso: a folder refers to a folder listed before";
  std::vector<SharedShape> shapes;
  // Adds one ordinary file to the root after the crafted records. Its name sorts last in each
  // shape, so the test can find it as the last entry and show that listing went on past the
  // refusals.
  auto top = [](IsoImage& image, std::vector<std::string> records) {
    records.push_back(IsoImage::Record("TOP.TXT;1", 18, 5));
    image.Folder(20, 20, records);
    image.Put(18, "top!!");
  };
  {  // every folder's eight records name the one folder below it, six levels deep
    IsoImage image = Volume(30);
    // Six folders hold eight records each, 48 in all, and one per folder is followed: 48 - 6 = 42
    // refusals. Following them all would reach DEEP.TXT by 8^6 = 262,144 paths. Folders are
    // descended into at once, so the first refusal comes from the deepest one,
    // "D0/D0/D0/D0/D0/D1".
    for (uint32_t level = 0; level < 6; ++level) {
      std::vector<std::string> records;
      for (int i = 0; i < 8; ++i) records.push_back(IsoImage::FolderRecord("D" + std::to_string(i), 21 + level));
      if (level == 0) {
        top(image, records);
      } else {
        image.Folder(20 + level, 19 + level, records);
      }
    }
    image.Folder(26, 25, {IsoImage::Record("DEEP.TXT;1", 19, 4)});
    image.Put(19, "deep");
    shapes.push_back({"fan-out 8, depth 6", image.bytes(), {"D0/D0/D0/D0/D0/D0/DEEP.TXT", "TOP.TXT"}, 42, "D0/D0/D0/D0/D0/D1", again});
  }
  // UP leads from SUB back to the root at sector 20, SELF to SUB's own sector 21.
  for (const char* target : {"UP", "SELF"}) {
    IsoImage image = Volume(30);
    top(image, {IsoImage::FolderRecord("SUB", 21)});
    image.Folder(21, 20,
                 {IsoImage::Record("IN.TXT;1", 18, 2), IsoImage::FolderRecord(target, target[0] == 'U' ? 20 : 21)});
    shapes.push_back({target, image.bytes(), {"SUB/IN.TXT", "TOP.TXT"}, 1, std::string("SUB/") + target, again});
  }
  {  // forty folders whose extents all run to the end of the image, over sectors full of records
    IsoImage image = Volume(400);
    std::vector<std::string> folders;
    for (uint32_t k = 0; k < 40; ++k) {
      char name[8];
      // Folder k starts at sector 21 + k and runs to the end, so no two share a start and a check
      // on repeated extents does not catch them. Flag 2 marks a folder; Record() is used because
      // the size must be given.
      snprintf(name, sizeof name, "D%02u", k);
      folders.push_back(IsoImage::Record(name, 21 + k, (400 - 21 - k) * kIsoSector, 2));
    }
    top(image, folders);
    std::vector<std::string> paths;
    for (uint32_t sector = 21; sector < 400; ++sector) {
      std::string records;
      // A record takes 33 + 9 = 42 bytes, so 45 of them fill 1890 of the sector's 2048 bytes and
      // none crosses into the next.
      for (int r = 0; r < 45; ++r) {
        char name[16];
        snprintf(name, sizeof name, "S%03u_%02d;1", sector, r);
        records += IsoImage::Record(name, 18, 5);
        paths.push_back(std::string("D00/") + std::string(name, 7));
      }
      image.Put(sector, records);
    }
    paths.push_back("TOP.TXT");
    // D00 alone lists 379 * 45 = 17,055 files. The image has 819,200 bytes, room for at most
    // 24,094 records of 34 bytes, and D01 would add another 17,010. One refusal is expected for
    // all the folders from D01 on.
    shapes.push_back({"overlapping folders", image.bytes(), paths, 1, "D01",
                      "iso: the folders list more entries than the image can hold"});
  }
  return shapes;
}

TEST(Iso9660, FoldersThatPointBackOrShareAreListedOnce) {
  for (const SharedShape& shape : SharedShapes()) {
    SCOPED_TRACE(shape.name);
    std::string error;
    auto source = Open(shape.image, error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(Paths(*source), shape.paths);
    // 34 bytes is the shortest possible record, 33 fixed bytes and a one-byte name, so an image
    // cannot honestly hold more entries than this.
    EXPECT_LE(source->Entries().size(), shape.image.size() / 34);
    // ASSERT, because the next line reads the first refusal.
    ASSERT_EQ(source->Refused().size(), shape.refusals);
    EXPECT_EQ(source->Refused()[0].path, shape.firstRefused);
    for (const Refusal& refusal : source->Refused()) {
      EXPECT_EQ(refusal.reason, shape.reason);
      EXPECT_FALSE(refusal.member);
    }
    const Entry& top = source->Entries().back();
    EXPECT_EQ(ReadStream(*source, top), "top!!");
    EXPECT_EQ(ReadBlob(*source, top), "top!!");
  }
}

TEST(Iso9660, RefusesBrokenImages) {
  IsoImage bigBlock = Volume();
  bigBlock.Primary(16, 20, 4096);
  IsoImage noPrimary(64);
  noPrimary.Terminator(16);
  IsoImage hugeFolder = Volume();
  // Overwrites the root record inside the primary descriptor, at byte 156, with a size of 16 MiB
  // plus one byte.
  hugeFolder.Put(16, IsoImage::Record(std::string(1, '\0'), 20, 16777217, 2), 156);
  IsoImage past = Volume();
  // A folder has to be read to be listed, so an extent beyond the 64 sectors fails the open; a
  // file placed out of range fails only when it is read.
  past.Folder(20, 20, {IsoImage::FolderRecord("FAR", 5000)});
  const std::vector<uint8_t> mode0 = test::RawSectors(Volume().bytes(), 2352, 0, Pregap::None);
  // Sectors 0 to 15 exist, so the first descriptor, at sector 16, is just out of reach.
  const std::vector<uint8_t> tooShort(16 * 2048, 0);
  const struct {
    const char* name;
    std::vector<uint8_t> image;
    std::string message;
  } cases[] = {
      {"16 sectors", tooShort, "iso: no volume descriptor at sector 16"},
      {"raw mode 0", mode0, "iso: raw sectors of mode 0 are not supported"},
      {"4096-byte blocks", bigBlock.bytes(), "iso: logical block size is not 2048"},
      {"no primary", noPrimary.bytes(), "iso: no primary volume descriptor"},
      {"huge folder", hugeFolder.bytes(), "iso: a folder is too large"},
      {"folder past the end", past.bytes(), "iso: sector 5000 is past the end of the image"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Open(c.image, error)) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
  }
  std::string error;
  EXPECT_FALSE(OpenIso9660(nullptr, error));
  EXPECT_EQ(error, "iso: no input");
}

TEST(Iso9660, ReadsOfMissingSectorsFailAndTheSourceStaysUsable) {
  IsoImage image = Volume(40);
  image.Folder(20, 20, {IsoImage::Record("FAR;1", 100, 10), IsoImage::Record("NEAR;1", 30, 4)});
  image.Put(30, "near");
  std::string error;
  auto source = Open(image.bytes(), error);
  ASSERT_TRUE(source) << error;
  ASSERT_EQ(Paths(*source), (std::vector<std::string>{"FAR", "NEAR"}));
  // Opening the stream succeeds because no sector is touched yet; the first read reports the
  // missing one.
  auto stream = source->Open(source->Entries()[0], error);
  char bytes[10];
  EXPECT_EQ(stream->Read(bytes, 10, error), -1);
  EXPECT_EQ(error, "iso: sector 100 is past the end of the image");
  auto blob = source->OpenBlob(source->Entries()[0], error);
  EXPECT_EQ(blob->ReadAt(0, bytes, 10, error), -1);
  // The earlier failures must leave no trace in the source: another entry still reads in full.
  EXPECT_EQ(ReadStream(*source, source->Entries()[1]), "near");
}

TEST(Iso9660, Utf16BigEndianToUtf8) {
  // D83D DE00 is a surrogate pair: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes in UTF-8.
  // A lone half is encoded as three bytes by itself and the next character is kept. An odd last
  // byte is dropped, and a zero character stays in the string. The split literal keeps the A out
  // of the hex escape.
  const struct {
    std::vector<uint8_t> in;
    std::string out;
  } cases[] = {
      {{0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00}, "A\xF0\x9F\x98\x80"},
      {{0xD8, 0x3D, 0x00, 0x41}, "\xED\xA0\xBD" "A"},
      {{0x00, 0x41, 0x00}, "A"},
      {{0x00}, ""},
      {{0x00, 0xE9, 0x20, 0xAC}, "\xC3\xA9\xE2\x82\xAC"},
      {{0x00, 0x00}, std::string(1, '\0')},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16BeToUtf8(c.in.data(), c.in.size()), c.out);
}

}  // namespace
}  // namespace kvl::assets
