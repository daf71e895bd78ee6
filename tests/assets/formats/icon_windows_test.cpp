// Icon pictures of Windows icon files and programs.
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "assets/formats/icon.h"
#include "tests/kit/icon_sources.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

bool DecodeAs(IconFile kind, const std::vector<uint8_t>& bytes, IconImage& image) {
  return DecodeIcon(kind, bytes.data(), bytes.size(), image);
}

IconImage DecodeBytes(const std::vector<uint8_t>& bytes) { return DecodeDib(bytes.data(), bytes.size()); }

// A 16 x 16 image of the given depth whose pixel values run through 0, 1, 2, ...
kit::Dib Indexed(int bits, int colours) {
  kit::Dib dib;
  dib.width = dib.height = 16;
  dib.bits = bits;
  for (int i = 0; i < colours; ++i)
    dib.palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(2 * i), static_cast<uint8_t>(255 - i)});
  for (int i = 0; i < 256; ++i) dib.values.push_back(static_cast<uint32_t>(i % (1 << bits)));
  return dib;
}

TEST(IconWindows, IcoGivesItsLargestBitmap) {
  const IconImage big = kit::IconPicture(32, 32, 5, [](int x, int y) { return x == y; });
  IconImage image;
  ASSERT_TRUE(DecodeAs(IconFile::Ico, kit::IcoFile({Indexed(4, 16).Bytes(), kit::DibOf(big).Bytes()}), image));
  EXPECT_EQ(image.width, 32);
  EXPECT_EQ(image.depth, 32);
  EXPECT_EQ(image.pixels, big.pixels);

  // A PNG image is passed over, however large.
  ASSERT_TRUE(DecodeAs(IconFile::Ico,
                       kit::IcoFile({EncodeIconPng(kit::IconPicture(256, 256), ""), Indexed(4, 16).Bytes()}), image));
  EXPECT_EQ(image.width, 16);
  EXPECT_EQ(image.depth, 4);
}

TEST(IconWindows, IcoDirectoriesThatAreRefusedOrSkipped) {
  const std::vector<uint8_t> good = kit::IcoFile({Indexed(8, 256).Bytes()});
  IconImage image = kit::IconPicture(3, 3);
  std::vector<uint8_t> bad = good;
  bad[2] = 2;  // not an icon file
  EXPECT_FALSE(DecodeAs(IconFile::Ico, bad, image));
  bad = good;
  bad[4] = 0;  // no images
  EXPECT_FALSE(DecodeAs(IconFile::Ico, bad, image));
  bad = good;
  bad.resize(20);  // the directory runs past the end
  EXPECT_FALSE(DecodeAs(IconFile::Ico, bad, image));
  bad = good;
  bad[6 + 8] += 1;  // the only image one byte past the end: skipped, so nothing is found
  EXPECT_FALSE(DecodeAs(IconFile::Ico, bad, image));
  EXPECT_EQ(image.width, 3);
}

TEST(IconWindows, AlphaAndMasks) {
  // 32-bit pixels keep their own alpha, even 0 with a clear mask.
  kit::Dib clear = kit::DibOf(kit::IconPicture(16, 16));
  for (uint32_t& v : clear.values) v &= 0x00FFFFFF;
  clear.masked.assign(256, false);
  IconImage image = DecodeBytes(clear.Bytes());
  ASSERT_EQ(image.width, 16);
  for (size_t i = 3; i < image.pixels.size(); i += 4) ASSERT_EQ(image.pixels[i], 0);

  // Below 32 bits the mask gives the alpha; a mask cut short is not used; colour rows cut short give nothing.
  kit::Dib masked = Indexed(4, 16);
  masked.masked.assign(256, true);
  std::vector<uint8_t> bytes = masked.Bytes();
  image = DecodeBytes(bytes);
  ASSERT_EQ(image.height, 16);
  for (size_t i = 3; i < image.pixels.size(); i += 4) ASSERT_EQ(image.pixels[i], 0);
  bytes.pop_back();
  image = DecodeBytes(bytes);
  ASSERT_EQ(image.height, 16);
  for (size_t i = 3; i < image.pixels.size(); i += 4) ASSERT_EQ(image.pixels[i], 255);
  bytes.resize(40 + 16 * 4 + 16 * 8 - 1);
  EXPECT_EQ(DecodeBytes(bytes).width, 0);
}

TEST(IconWindows, PaletteSizeFromColoursUsed) {
  struct Case {
    int bits;
    uint32_t used;
    int paletteWritten;
    int firstOutside;  // the first index shown as colour 0
  } cases[] = {{8, 300, 256, 256}, {8, 16, 16, 16}, {8, 0, 256, 256}, {4, 0, 16, 16}, {1, 0, 2, 2}};
  for (const Case& c : cases) {
    kit::Dib dib = Indexed(c.bits, c.paletteWritten);
    dib.coloursUsed = c.used;
    const IconImage image = DecodeBytes(dib.Bytes());
    ASSERT_EQ(image.width, 16) << c.bits << " " << c.used;
    EXPECT_EQ(image.depth, c.bits);
    for (int i = 0; i < 256; ++i) {
      const int index = i % (1 << c.bits);
      const int shown = index < c.firstOutside ? index : 0;
      const uint8_t* p = &image.pixels[i * 4];
      ASSERT_EQ(p[0], shown) << "pixel " << i << " of " << c.bits << "-bit, colours used " << c.used;
      ASSERT_EQ(p[2], 255 - shown);
    }
  }
}

TEST(IconWindows, ImagesRefusedByTheirHeader) {
  const std::vector<uint8_t> good = Indexed(8, 256).Bytes();
  ASSERT_EQ(DecodeBytes(good).width, 16);
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  } cases[] = {{"header size 39", 0, 39},  {"width 0", 4, 0},       {"odd height", 8, 31},
               {"height 0", 8, 0},         {"compressed", 16, 1},   {"16 bits", 14, 16}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    bytes[c.at] = c.value;
    EXPECT_EQ(DecodeBytes(bytes).width, 0) << c.what;
  }
  std::vector<uint8_t> wide = good;
  wide[4] = 1;
  wide[5] = 4;  // 1025
  EXPECT_EQ(DecodeBytes(wide).width, 0);
  EXPECT_EQ(DecodeBytes({good.begin(), good.begin() + 39}).width, 0);
}

TEST(IconWindows, ProgramsGiveTheirBestIconResource) {
  const IconImage big = kit::IconPicture(48, 48, 9);
  const std::vector<std::vector<uint8_t>> images = {Indexed(4, 16).Bytes(), kit::DibOf(big).Bytes()};
  for (bool wide : {false, true}) {
    IconImage image;
    ASSERT_TRUE(DecodeAs(IconFile::Exe, kit::WindowsProgram(images, {.wide = wide}), image)) << wide;
    EXPECT_EQ(image.pixels, big.pixels);
  }
  // A 64-bit program's directories lie 16 bytes further in: read as a 32-bit one it has no resources.
  std::vector<uint8_t> wide = kit::WindowsProgram(images, {.wide = true});
  wide[88] = 0x0b;
  wide[89] = 0x01;
  IconImage image = kit::IconPicture(2, 2);
  EXPECT_FALSE(DecodeAs(IconFile::Exe, wide, image));

  EXPECT_FALSE(DecodeAs(IconFile::Exe, kit::WindowsProgram(images, {.resources = false}), image));
  EXPECT_FALSE(DecodeAs(IconFile::Exe, kit::WindowsProgram(images, {.iconImages = false}), image)) << "groups only";
  std::vector<uint8_t> nowhere = kit::WindowsProgram(images);
  nowhere[88 + 96 + 17] = 0x90;  // the resource table at 0x9000, in no section
  EXPECT_FALSE(DecodeAs(IconFile::Exe, nowhere, image));
  std::vector<uint8_t> notPe = kit::WindowsProgram(images);
  notPe[65] = 'X';
  EXPECT_FALSE(DecodeAs(IconFile::Exe, notPe, image));
  EXPECT_EQ(image.width, 2);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 32-bit program whose resource table has fan icon-image type entries, all naming one directory of
// fan ids, all naming one directory of fan languages, all naming the one image: fan^3 entries that a
// reader without bounds would decode one by one.
std::vector<uint8_t> ProgramOfOneImageEverywhere(const std::vector<uint8_t>& image, uint32_t fan) {
  constexpr uint32_t kSectionAddress = 0x1000, kSectionAt = 0x200;
  std::vector<uint8_t> program = kit::WindowsProgram({image});
  program.resize(kSectionAt);
  const uint32_t directory = 16 + 8 * fan;
  const uint32_t ids = directory, languages = 2 * directory, data = 3 * directory, imageAt = data + 16;
  std::vector<uint8_t> table(imageAt, 0);
  for (uint32_t level = 0; level < 3; ++level) {
    const uint32_t at = level * directory;
    table[at + 14] = static_cast<uint8_t>(fan);
    table[at + 15] = static_cast<uint8_t>(fan >> 8);
    for (uint32_t i = 0; i < fan; ++i) {
      const uint32_t entry = at + 16 + 8 * i;
      Put32(table, entry, level == 0 ? 3 : level == 1 ? i + 1 : 0x409);
      Put32(table, entry + 4, level == 0 ? 0x80000000u | ids : level == 1 ? 0x80000000u | languages : data);
    }
  }
  Put32(table, data, kSectionAddress + imageAt);
  Put32(table, data + 4, static_cast<uint32_t>(image.size()));
  table.insert(table.end(), image.begin(), image.end());
  while (table.size() % 0x200 != 0) table.push_back(0);
  const auto size = static_cast<uint32_t>(table.size());
  Put32(program, 88 + 96 + 20, size);  // the resource directory's size
  Put32(program, 88 + 224 + 8, size);  // the section's sizes
  Put32(program, 88 + 224 + 16, size);
  program.insert(program.end(), table.begin(), table.end());
  return program;
}

// An icon file of 65,535 entries all aimed at one image; with shrink, entry i claims i bytes less of
// it, so that no two entries are the same.
std::vector<uint8_t> IcoOfOneImageEverywhere(const std::vector<uint8_t>& image, bool shrink) {
  constexpr uint32_t kEntries = 65535;
  const uint32_t imageAt = 6 + 16 * kEntries;
  std::vector<uint8_t> ico(imageAt, 0);
  ico[2] = 1;
  ico[4] = ico[5] = 0xFF;
  for (uint32_t i = 0; i < kEntries; ++i) {
    Put32(ico, 6 + 16 * i + 8, static_cast<uint32_t>(image.size()) - (shrink ? i : 0));
    Put32(ico, 6 + 16 * i + 12, imageAt);
  }
  ico.insert(ico.end(), image.begin(), image.end());
  return ico;
}

// This thread's processor time: a loaded machine stretches the wall time of the work, not this.
double ProcessorSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Crafted files whose entries all point at the same directories and image: each image is decoded once
// and the work is bounded, so they cost what a real file does; a cancel stops before the next image.
TEST(IconWindows, EntriesThatAllNameOneImageAreDecodedOnceAndBounded) {
  const IconImage small = kit::IconPicture(16, 16, 4);
  const std::vector<uint8_t> program = ProgramOfOneImageEverywhere(kit::DibOf(small).Bytes(), 800);
  ASSERT_LE(program.size(), 21000u);
  IconImage image;
  double start = ProcessorSeconds();
  ASSERT_TRUE(DecodeAs(IconFile::Exe, program, image));
  EXPECT_LT(ProcessorSeconds() - start, 2.0) << "800 x 800 x 800 entries of one image";
  EXPECT_EQ(image.pixels, small.pixels);

  const IconImage large = kit::IconPicture(1000, 1000, 6);
  const std::vector<uint8_t> dib = kit::DibOf(large).Bytes();
  for (bool shrink : {false, true}) {
    SCOPED_TRACE(shrink ? "each entry a byte shorter" : "every entry the same");
    const std::vector<uint8_t> ico = IcoOfOneImageEverywhere(dib, shrink);
    ASSERT_GT(ico.size(), 5000000u);
    image = {};
    start = ProcessorSeconds();
    ASSERT_TRUE(DecodeAs(IconFile::Ico, ico, image));
    EXPECT_LT(ProcessorSeconds() - start, 5.0) << "65,535 entries of one image of 4 MB";
    EXPECT_EQ(image.pixels, large.pixels);
  }

  // A cancelled import decodes nothing more.
  const std::atomic<bool> cancelled{true};
  image = kit::IconPicture(2, 2);
  EXPECT_FALSE(DecodeIcon(IconFile::Ico, kit::IcoFile({dib}).data(), kit::IcoFile({dib}).size(), image, &cancelled));
  EXPECT_FALSE(DecodeIcon(IconFile::Exe, program.data(), program.size(), image, &cancelled));
  EXPECT_EQ(image.width, 2);
}

// The same files dropped on the real program: the import finishes at once and takes the icon.
TEST(IconWindows, AnImportOfCraftedIconFilesFinishesAtOnce) {
  kvl::test::TempDir dir;
  const std::vector<uint8_t> dib = kit::DibOf(kit::IconPicture(1000, 1000, 6)).Bytes();
  const std::vector<uint8_t> program = ProgramOfOneImageEverywhere(kit::DibOf(kit::IconPicture(16, 16, 4)).Bytes(), 800);
  const std::vector<uint8_t> ico = IcoOfOneImageEverywhere(dib, false);
  std::filesystem::create_directories(dir / "drop");
  auto write = [](const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
  };
  write(dir / "drop" / "KORVOLAND.EXE", program);
  write(dir / "drop" / "kv.ico", ico);
  std::filesystem::create_directories(dir / "home");
  std::filesystem::create_directories(dir / "tmp");
  const test::ChildResult r =
      test::RunChild(KVL_LAUNCHER_EXE, {"--data", (dir / "data").string(), "--import", (dir / "drop").string()},
                     kvl::test::LauncherRunEnvironment(dir.path()),
                     60);
  EXPECT_NE(r.exitCode, -1) << r.err;
  EXPECT_LT(r.cpuSeconds, 20.0) << r.err;  // the program's processor time, which a loaded machine does not stretch
  // The icon is taken from the files (the larger picture, the icon file's).
  IconImage kept;
  ASSERT_TRUE(ReadIconPng((dir / "data" / "icon.png").string(), kept)) << r.out << r.err;
  EXPECT_EQ(kept.width, 1000);
}

}  // namespace
}  // namespace kvl::assets
