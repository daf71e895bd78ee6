// The PlayStation disc reader and recognition over the kit's disc, whole and damaged.
#include "assets/ps1/ps1_disc.h"

#include <gtest/gtest.h>

#include <random>

#include "assets/containers/source.h"
#include "tests/assets/containers/iso_image.h"
#include "tests/kit/bytes.h"
#include "tests/kit/ps1_disc.h"

namespace kvl::assets {
namespace {

using console::CdEdc;
using console::DiscReader;
using console::Trim;
using console::U16;
using console::U32;
using console::Upper;
using kit::Ps1DiscFile;
using test::IsoImage;

// Runs the recogniser over disc images built from the kit's files, and the directory reader over
// small hand-made ISO images. RecognisePs1 answers 0 for a disc that is not this game, 1 for one
// that is but cannot be used, with a message, and 2 for success. Recognise wraps that call and
// keeps the result, message and record together; the KitFiles helpers swap, add or drop one file
// before the image is built. Raw sector images are made from the plain one, so a block number
// found in the plain image also locates the damage in the raw one.
struct Outcome {
  int result;
  std::string error;
  Ps1Disc disc;
};

Outcome Recognise(std::vector<uint8_t> image) {
  Outcome out;
  // Filled in beforehand so that a failed attempt can be seen to clear the record and not merely
  // leave it alone.
  out.disc.region = "left over";
  out.result = RecognisePs1(MakeMemoryBlob(std::move(image)), out.disc, out.error);
  return out;
}

// Replaces the file at that path, or adds it when the kit has none, so a mistyped path would add a
// file and leave the original in place.
std::vector<Ps1DiscFile> KitFilesWith(const std::string& path, std::vector<uint8_t> bytes) {
  std::vector<Ps1DiscFile> files = kit::Ps1KitFiles();
  for (Ps1DiscFile& file : files) {
    if (file.path == path) {
      file.bytes = std::move(bytes);
      return files;
    }
  }
  files.push_back({path, std::move(bytes)});
  return files;
}

std::vector<Ps1DiscFile> KitFilesWithout(const std::string& path) {
  std::vector<Ps1DiscFile> files = kit::Ps1KitFiles();
  std::erase_if(files, [&](const Ps1DiscFile& f) { return f.path == path; });
  return files;
}

std::vector<uint8_t> Cnf(const std::string& text) { return {text.begin(), text.end()}; }

DiscReader::IsoFile Where(const std::vector<uint8_t>& iso, const std::string& name) {
  DiscReader reader(MakeMemoryBlob(iso));
  EXPECT_TRUE(reader.ReadDescriptor());
  // The root directory's record starts at byte 156 of the volume descriptor; its first block is 2
  // bytes in and its size 10 bytes in, hence 158 and 166.
  reader.Walk(U32(reader.Descriptor(), 158), U32(reader.Descriptor(), 166), "", 0);
  // Looks up the final name, upper case and without a version suffix. An unknown name throws
  // instead of giving a wrong block.
  return reader.Files().at(name);
}

TEST(Ps1Recognition, TheKitDiscIsRecognisedInEveryLayout) {
  const struct {
    uint32_t sectorSize;
    int mode;
  } layouts[] = {{2048, 0}, {2352, 2}, {2352, 1}, {2448, 2}, {2448, 1}};
  // Plain images have 2048-byte sectors and no mode, given here as 0. Raw ones have 2352 bytes, or
  // 2448 with 96 bytes of subchannel after each sector, and the data starts at a different offset
  // in modes 1 and 2.
  for (const auto& layout : layouts) {
    SCOPED_TRACE(std::to_string(layout.sectorSize) + " mode " + std::to_string(layout.mode));
    const Outcome out = Recognise(kit::Ps1KitImage(layout.sectorSize, layout.mode));
    ASSERT_EQ(out.result, 2) << out.error;
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(out.disc.region, "Europe");
    EXPECT_EQ(out.disc.bootFile, "PSX.EXE");
    EXPECT_EQ(out.disc.imagePath, "");
    EXPECT_EQ(out.disc.folio.size(), 300u);
    EXPECT_EQ(out.disc.folio[23], kit::Ps1KitFolioEntries()[23]);
    ASSERT_EQ(out.disc.rides.size(), 10u);
    for (const auto& [key, ride] : kit::Ps1KitRides()) {
      const Ps1RideEntry& got = out.disc.rides.at(key);
      EXPECT_EQ(got.mesh, ride.mesh) << key;
      EXPECT_EQ(got.themeAtlas, ride.themeAtlas) << key;
      EXPECT_EQ(got.listAtlas, ride.listAtlas) << key;
    }
  }
}

TEST(Ps1Recognition, OtherDiscsAreNotThisGameAndSayNothing) {
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
      {"another system", kit::Ps1IsoImage(kit::Ps1KitFiles(), "SOMEONE ELSE")},
      {"an identifier that only begins alike", kit::Ps1IsoImage(kit::Ps1KitFiles(), "PLAYSTATION 2X")},
      {"a PlayStation 2 boot line only",
       kit::Ps1IsoImage(KitFilesWith("SYSTEM.CNF", Cnf("BOOT2 = cdrom0:\\SLUS_000.00;1\r\nVER = 1.00\r\n")))},
      {"no volume at all", std::vector<uint8_t>(40 * 2048, 0)},
      {"nothing", {}},
  };
  for (const auto& [what, image] : cases) {
    const Outcome out = Recognise(image);
    // Result 0 must come with an empty message, since the disc may belong to another reader and
    // there is nothing to complain about.
    EXPECT_EQ(out.result, 0) << what;
    EXPECT_EQ(out.error, "") << what;
    EXPECT_EQ(out.disc.region, "") << what;
  }
  Ps1Disc disc;
  std::string error = "stale";
  // A missing image counts as another disc and not as an error, and the old message must still be
  // wiped.
  EXPECT_EQ(RecognisePs1(nullptr, disc, error), 0);
  EXPECT_EQ(error, "");
}

TEST(Ps1Recognition, TheBootLineAndTheLicenceDecideTheVersion) {
  // The table is shared and can be changed, so this test puts in its single entry and empties it
  // at the end. The checks inside the loop are EXPECT and not ASSERT, so a failing row does not
  // skip that clean-up.
  Ps1ProductCodes() = {{"ABCD_123.45", "USA"}};
  // A program without a licence text. With it, the region can only come from the catalogue table.
  const std::vector<uint8_t> plainExe = kit::Ps1Exe("");
  const struct {
    const char* what;
    std::vector<Ps1DiscFile> files;
    int result;
    const char* region;
    // One column for two meanings: the boot file when the row expects result 2, otherwise the
    // message.
    const char* bootOrError;
  } cases[] = {
      {"BOOT2 before BOOT", KitFilesWith("SYSTEM.CNF", Cnf("BOOT2 = cdrom0:\\X.ELF;1\nBOOT = cdrom:\\PSX.EXE;1\n")), 2,
       "Europe", "PSX.EXE"},
      {"no SYSTEM.CNF but the default program", KitFilesWithout("SYSTEM.CNF"), 2, "Europe", "PSX.EXE"},
      {"a North American licence",
       KitFilesWith("PSX.EXE", kit::Ps1Exe(std::string(kPs1LicencePrefix) + "North America area")), 2, "USA",
       "PSX.EXE"},
      {"a catalogue number of the table",
       [&] {
         // The boot line names the catalogue number and the program lies in the root. The table
         // then gives the region although the program has no licence text.
         auto files = KitFilesWith("SYSTEM.CNF", Cnf("BOOT=cdrom:\\ABCD_123.45;1\r\n"));
         files.push_back({"ABCD_123.45", plainExe});
         return files;
       }(),
       2, "USA", "ABCD_123.45"},
      {"a catalogue number in a folder",
       [&] {
         // The same program inside a folder is not found: the name is looked up in the root, and
         // the message gives it without the folder.
         auto files = KitFilesWith("SYSTEM.CNF", Cnf("BOOT=cdrom:\\DIR\\ABCD_123.45;1\r\n"));
         files.push_back({"DIR/ABCD_123.45", plainExe});
         return files;
       }(),
       1, "", "ABCD_123.45 is missing"},
      {"a lower-case boot line of another name", KitFilesWith("SYSTEM.CNF", Cnf("boot = cdrom:\\sub\\name.exe;1\n")), 1,
       "", "SYSTEM.CNF does not name a supported PlayStation version of this game"},
      {"no backslash", KitFilesWith("SYSTEM.CNF", Cnf("BOOT = cdrom:PSX.EXE;1\n")), 1, "",
       "SYSTEM.CNF does not name a supported PlayStation version of this game"},
      {"no boot line", KitFilesWith("SYSTEM.CNF", Cnf("TCB = 4\n")), 1, "",
       "SYSTEM.CNF does not name a supported PlayStation version of this game"},
      {"no program at all",
       [] {
         // Both must go, because without SYSTEM.CNF the reader falls back to PSX.EXE, as an
         // earlier row shows.
         auto files = KitFilesWithout("SYSTEM.CNF");
         std::erase_if(files, [](const Ps1DiscFile& f) { return f.path == "PSX.EXE"; });
         return files;
       }(),
       1, "", "neither SYSTEM.CNF nor PSX.EXE is on the disc, so it has no program to start"},
      {"extra words after the area",
       KitFilesWith("PSX.EXE", kit::Ps1Exe(std::string(kPs1LicencePrefix) + "Japan area only")), 1, "",
       "PSX.EXE is not marked for North America, Europe or Japan"},
      {"no licence", KitFilesWith("PSX.EXE", plainExe), 1, "", "PSX.EXE is not marked for North America, Europe or Japan"},
      {"not an executable", KitFilesWith("PSX.EXE", Cnf("MZ not a console program")), 1, "",
       "PSX.EXE is not a PS1 executable"},
      {"a large SYSTEM.CNF", KitFilesWith("SYSTEM.CNF", std::vector<uint8_t>(65537, ' ')), 1, "",
       "SYSTEM.CNF is too large"},
      {"no overlay", KitFilesWithout("KVL.OVL"), 1, "", "KVL.OVL is missing"},
      {"no code file", KitFilesWithout("KVL.BIN"), 1, "", "KVL.BIN is missing"},
  };
  for (const auto& c : cases) {
    const Outcome out = Recognise(kit::Ps1IsoImage(c.files));
    EXPECT_EQ(out.result, c.result) << c.what << ": " << out.error;
    EXPECT_EQ(out.disc.region, c.region) << c.what;
    EXPECT_EQ(c.result == 2 ? out.disc.bootFile : out.error, c.bootOrError) << c.what;
    if (c.result != 2) {
      // A failed attempt must not leave half a record behind that a caller could take for a usable
      // disc.
      EXPECT_TRUE(out.disc.folio.empty() && out.disc.bootFile.empty()) << c.what;
    }
  }
  Ps1ProductCodes().clear();
}

TEST(Ps1Recognition, DamagedSectorsOfTheGameFilesAreNamedByTheirBlock) {
  const std::vector<uint8_t> iso = kit::Ps1IsoImage(kit::Ps1KitFiles());
  const DiscReader::IsoFile folio = Where(iso, "FOLIO.GAZ");
  const DiscReader::IsoFile code = Where(iso, "KVL.BIN");
  // Five blocks into the file, so that the check has to go past the first sector to find the
  // damage.
  const uint32_t folioBlock = folio.extent + 5;
  const std::string folioSector = "FOLIO.GAZ has a damaged sector " + std::to_string(folioBlock) + ": ";
  const struct {
    const char* what;
    uint32_t sectorSize;
    int mode;
    uint32_t block;
    size_t at;
    uint8_t flip;
    std::string error;
    // Zero means that no second byte is changed. The Form 2 row needs it: flipping byte 18 alone
    // would be reported as differing copies, so byte 22 gets the same flip.
    size_t copyAt = 0;  // the sub-header's copy, changed alike
  } cases[] = {
      {"a flipped data bit, mode 2", 2352, 2, folioBlock, 24 + 100, 0x04, folioSector + "EDC mismatch"},
      {"a flipped data bit, mode 1", 2448, 1, folioBlock, 16 + 2047, 0x80, folioSector + "EDC mismatch"},
      {"a flipped EDC bit", 2352, 1, folioBlock, 2064, 0x01, folioSector + "EDC mismatch"},
      {"a mode 1 sector in a mode 2 image", 2352, 2, folioBlock, 15, 0x03, folioSector + "sector mode changed"},
      {"a mode 2 sector in a mode 1 image", 2448, 1, folioBlock, 15, 0x03, folioSector + "sector mode changed"},
      {"an unknown mode", 2352, 2, folioBlock, 15, 0x06, folioSector + "sector mode changed"},
      {"sub-header copies", 2352, 2, folioBlock, 21, 0x01, folioSector + "sub-header copies differ"},
      {"a form 2 sector", 2352, 2, folioBlock, 18, 0x20, folioSector + "Form 2 sector inside a data file", 22},
      {"no sync", 2352, 2, folioBlock, 3, 0x10, folioSector + "no sync"},
      {"a wrong address", 2448, 2, folioBlock, 14, 0x01, folioSector + "wrong address"},
      {"the code file", 2352, 2, code.extent, 24 + 8, 0x40,
       "KVL.BIN has a damaged sector " + std::to_string(code.extent) + ": EDC mismatch"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> raw = kit::Ps1RawSectors(iso, c.sectorSize, c.mode);
    // A raw sector has 12 sync bytes, a 3-byte address, the mode at 15 and, in mode 2, the
    // sub-header at 16 to 19 with its copy at 20 to 23. Flipping 0x03 at byte 15 turns mode 2 into
    // 1 or 1 into 2, and 0x06 turns 2 into 4. The mode 1 EDC follows the data, at 16 + 2048 =
    // 2064.
    raw[size_t{c.block} * c.sectorSize + c.at] ^= c.flip;
    if (c.copyAt != 0) raw[size_t{c.block} * c.sectorSize + c.copyAt] ^= c.flip;
    const Outcome out = Recognise(std::move(raw));
    EXPECT_EQ(out.result, 1) << c.what;
    EXPECT_EQ(out.error, c.error) << c.what;
    EXPECT_TRUE(out.disc.region.empty() && out.disc.rides.empty()) << c.what;
  }
  // The subchannel bytes and the blocks of other files are not looked at; a plain image has no sectors to prove.
  std::vector<uint8_t> raw = kit::Ps1RawSectors(iso, 2448, 2);
  // Byte 2400 is beyond the 2352 bytes of the sector proper, in the subchannel.
  raw[size_t{folioBlock} * 2448 + 2400] ^= 0xFF;
  raw[size_t{Where(iso, "KVL.OVL").extent} * 2448 + 30] ^= 0xFF;
  EXPECT_EQ(Recognise(std::move(raw)).result, 2);
}

TEST(Ps1Recognition, TheVolumeMustFitTheImageAndMessagesKeepToOneLine) {
  const std::vector<uint8_t> iso = kit::Ps1IsoImage(kit::Ps1KitFiles());
  // One sector less than the volume descriptor claims is already refused, even though every
  // earlier block is still there.
  std::vector<uint8_t> cut(iso.begin(), iso.end() - 2048);
  EXPECT_EQ(Recognise(cut).error, "image is truncated: shorter than its volume");

  std::vector<uint8_t> blockSize = iso;
  // The descriptor is in sector 16 and keeps the block size in little-endian order at byte 128, so
  // changing the high byte from 0x08 to 0x10 makes it 4096.
  blockSize[16 * 2048 + 129] = 0x10;
  EXPECT_EQ(Recognise(blockSize).error, "ISO logical block size is not 2048");

  // A name with a line break in a record whose data lies past the image.
  std::vector<uint8_t> broken = kit::Ps1IsoImage(KitFilesWith("BAD\nNAME", {1, 2, 3}));
  const std::string needle = "BAD\nNAME;1";
  // The name starts 33 bytes into a directory record, so stepping back 33 from the match gives the
  // start of the record. Its block number, 2 bytes in, is then set far past the image.
  const auto at = std::search(broken.begin(), broken.end(), needle.begin(), needle.end()) - broken.begin() - 33;
  kit::Put32(broken, size_t(at) + 2, 1u << 30);
  const Outcome out = Recognise(broken);
  EXPECT_EQ(out.result, 1);
  // The line break from the disc's own name comes out as a space, which keeps the message on one
  // line.
  EXPECT_EQ(out.error, "BAD NAME runs past the end of the image");
}

TEST(Ps1Recognition, ASecondAttemptStartsFromAnEmptyRecord) {
  Ps1Disc disc;
  std::string error;
  ASSERT_EQ(RecognisePs1(MakeMemoryBlob(kit::Ps1KitImage()), disc, error), 2);
  ASSERT_FALSE(disc.rides.empty());
  // Uses the record that the first attempt filled. The missing file must leave it empty, with none
  // of the earlier disc's rides, entries or region.
  EXPECT_EQ(RecognisePs1(MakeMemoryBlob(kit::Ps1IsoImage(KitFilesWithout("FOLIO.GAZ"))), disc, error), 1);
  EXPECT_EQ(error, "FOLIO.GAZ is missing");
  EXPECT_TRUE(disc.rides.empty() && disc.folio.empty() && disc.region.empty());
}

// ---- the reader's walk and reads

class DiscWalk : public ::testing::Test {
 protected:
  DiscReader Reader(const IsoImage& image) { return DiscReader(MakeMemoryBlob(image.bytes())); }
  std::string WalkError(const IsoImage& image, uint32_t root = 20, uint32_t size = 2048) {
    DiscReader reader = Reader(image);
    try {
      // By default the root is one block at sector 20, where these tests put their root folder;
      // depth 0 starts the count of nested levels.
      reader.Walk(root, size, "", 0);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(DiscWalk, ZeroRecordLengthsSkipToTheNextBlock) {
  IsoImage image(40);
  image.Folder(20, 20, {IsoImage::Record("A.TXT;1", 30, 5)});
  // A zero after A's record ends block 20's records; B opens block 21; block 22 starts with a zero and
  // is skipped whole; C opens block 23.
  image.Put(21, IsoImage::Record("B.TXT;1", 31, 6));
  // X is a well-formed record but sits behind the zero byte, so it must not show up: a zero length
  // gives up the rest of the block without searching it.
  image.Put(22, std::string(1, '\0') + IsoImage::Record("X.TXT;1", 33, 1), 0);
  image.Put(23, IsoImage::Record("C.TXT;1", 32, 7));
  DiscReader reader = Reader(image);
  // The size covers blocks 20 to 23. With less, C would be missing because of the size and not
  // because of the rule being tested.
  reader.Walk(20, 4 * 2048, "", 0);
  std::vector<std::string> names;
  for (const auto& [name, file] : reader.Files()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
  EXPECT_EQ(reader.Files().at("C.TXT").extent, 32u);
}

TEST_F(DiscWalk, DirectoryFaultsAreRefused) {
  IsoImage duplicate(40);
  // The two differ as stored, but upper case and the removal of the version suffix make both
  // README.TXT.
  duplicate.Folder(20, 20, {IsoImage::Record("readme.txt;1", 30, 5), IsoImage::Record("README.TXT", 31, 5)});
  EXPECT_EQ(WalkError(duplicate), "ISO directory has duplicate file names");

  IsoImage loop(40);
  loop.Folder(20, 20, {IsoImage::FolderRecord("SUB", 21)});
  // The folder in block 21 leads back to block 20, which is still being walked.
  loop.Folder(21, 20, {IsoImage::FolderRecord("BACK", 20)});
  EXPECT_EQ(WalkError(loop), "ISO directory contains a loop");

  IsoImage damaged(40);
  std::string shortRecord = IsoImage::Record("A.TXT;1", 30, 5);
  // Byte 32 is the length of the name. The record has 33 + 7 = 40 bytes, while a name of 20 would
  // need 53.
  shortRecord[32] = 20;  // a name longer than its record
  damaged.Folder(20, 20, {shortRecord});
  EXPECT_EQ(WalkError(damaged), "ISO directory record is damaged");

  IsoImage extended(40);
  extended.Folder(20, 20, {IsoImage::Record("A.TXT;1", 30, 5, 0, 1)});
  EXPECT_EQ(WalkError(extended), "unsupported ISO file extent");
  IsoImage multi(40);
  // Flag 0x80 says that the file continues in another record. Like the extended attribute in the
  // case before, it is refused, not read in part.
  multi.Folder(20, 20, {IsoImage::Record("A.TXT;1", 30, 5, 0x80)});
  EXPECT_EQ(WalkError(multi), "unsupported ISO file extent");

  IsoImage past(40);
  // Block 39 is the last of 40. A file of 2048 bytes there ends exactly with the image and is
  // accepted, and one byte more is not.
  past.Folder(20, 20, {IsoImage::Record("LAST.BIN;1", 39, 2048), IsoImage::Record("OVER.BIN;1", 39, 2049)});
  EXPECT_EQ(WalkError(past), "OVER.BIN runs past the end of the image");

  // One byte above 16 MiB. The size is refused as given, before the 40-block image could run out.
  EXPECT_EQ(WalkError(IsoImage(40), 20, (16u << 20) + 1), "ISO directory is too large or deeply nested");
}

TEST_F(DiscWalk, ThirtyTwoLevelsAreWalkedAndThirtyThreeAreNot) {
  for (const uint32_t levels : {32u, 33u}) {
    IsoImage image(60);
    image.Folder(20, 20, {IsoImage::FolderRecord("D", 21)});
    for (uint32_t level = 1; level <= levels; ++level) {
      const uint32_t sector = 20 + level;
      // Each folder is in the block after its parent's, and the deepest one holds a file. With 33
      // levels the last folder is block 53, which leaves block 59 free for the file's data.
      image.Folder(sector, sector - 1,
                   level < levels ? std::vector<std::string>{IsoImage::FolderRecord("D", sector + 1)}
                                  : std::vector<std::string>{IsoImage::Record("DEEP.TXT;1", 59, 1)});
    }
    DiscReader reader = Reader(image);
    if (levels == 32) {
      reader.Walk(20, 2048, "", 0);
      EXPECT_EQ(reader.Files().size(), 1u);
    } else {
      EXPECT_EQ(WalkError(image), "ISO directory is too large or deeply nested");
    }
  }
}

TEST_F(DiscWalk, FilesAreReadUpToTheImagesEnd) {
  IsoImage image(40);
  // EMPTY starts at block 40, just past the image. With no bytes to read that is allowed, and
  // reading it gives an empty result.
  image.Folder(20, 20, {IsoImage::Record("LAST.BIN;1", 39, 2048), IsoImage::Record("EMPTY;1", 40, 0)});
  image.Put(39, std::string(2048, 'z'));
  for (const uint32_t sectorSize : {2048u, 2352u}) {
    std::vector<uint8_t> bytes = sectorSize == 2048 ? image.bytes() : kit::Ps1RawSectors(image.bytes(), 2352, 2);
    DiscReader reader(MakeMemoryBlob(bytes));
    // In the raw mode 2 image the data starts 24 bytes into each sector. The same calls must then
    // give the same bytes and the same messages.
    reader.SetLayout(sectorSize, sectorSize == 2048 ? 0 : 24);
    reader.Walk(20, 2048, "", 0);
    EXPECT_EQ(reader.File("LAST.BIN", 2048), std::vector<uint8_t>(2048, 'z'));
    EXPECT_TRUE(reader.File("EMPTY", 0).empty());
    // The message is compared inside the catch and the exception is thrown again, so that the
    // macro can also check its type. The second argument of File is the largest size accepted, and
    // 2047 is one below the real size.
    EXPECT_THROW(
        try { reader.File("LAST.BIN", 2047); } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "LAST.BIN is too large");
          throw;
        },
        std::runtime_error);
    EXPECT_THROW(
        try { reader.Read(39, 2049); } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "file runs past the end of the image");
          throw;
        },
        std::runtime_error);
    EXPECT_THROW(
        try { reader.File("NONE", 1); } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "NONE is missing");
          throw;
        },
        std::runtime_error);
  }
}

TEST(Ps1Helpers, EdcTableAndFieldReads) {
  // A fixed seed gives the same bytes on every run, so a mismatch between the reader's checksum
  // and the kit's can be repeated.
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(2056);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  EXPECT_EQ(CdEdc(bytes.data(), bytes.size()), kit::Ps1Edc(bytes.data(), bytes.size()));
  EXPECT_EQ(CdEdc(bytes.data(), 0), 0u);

  const std::vector<uint8_t> three{1, 2, 3};
  // Little-endian: the bytes 2 and 3 give 0x0302. A read must fit whole, so one starting at the
  // last byte throws just like one that starts past the end.
  EXPECT_EQ(U16(three, 1), 0x0302u);
  EXPECT_THROW(U16(three, 2), std::runtime_error);
  EXPECT_THROW(U32(three, 0), std::runtime_error);
  EXPECT_THROW(U16(three, 9), std::runtime_error);
  EXPECT_EQ(Trim(" \t\r\nA B\n"), "A B");
  EXPECT_EQ(Trim(" \r\n\t"), "");
  // Only ASCII letters change; the byte 0xE9 passes through as it is, whatever the character set.
  EXPECT_EQ(Upper("ab\xE9z"), "AB\xE9Z");
}

}  // namespace
}  // namespace kvl::assets
