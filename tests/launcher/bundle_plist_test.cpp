// The game's Mac application files: property lists, the bundle's program, the icon's key, resampling
// and the icns file.
#include "launcher/bundle_plist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::assets::IconImage;
using namespace kvl::launcher;

TEST(BundlePlist, PlistStringIsATextSearch) {
  const std::string plist =
      "<dict>\n\t<key>NSHighResolutionCapable</key>\n\t<true/>\n\t<key>CFBundleName</key>\n\t<string>Name</string>\n"
      "\t<key>Amp</key>\n\t<string>a &amp; b</string>\n\t<key>Lines</key>\n\t<string>one\ntwo</string>\n"
      "\t<key>Open</key>\n\t<string>never closed\n</dict>\n";
  // The value is the raw text between the string tags: "&amp;" is not decoded and line breaks are
  // kept. A key followed by <true/> gives nothing and does not run on to the next key's "Name"; an
  // unclosed string and a missing key give nothing too.
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {{"NSHighResolutionCapable", ""}, {"CFBundleName", "Name"}, {"Amp", "a &amp; b"},
               {"Lines", "one\ntwo"},           {"Open", ""},           {"Missing", ""}};
  for (const Case& c : cases) EXPECT_EQ(PlistString(plist, c.key), c.value) << c.key;
}

TEST(BundlePlist, GamePlistFromTheLaunchers) {
  const std::string launcher =
      "<dict>\n\t<key>CFBundleIdentifier</key>\n\t<string>net.example.kvl</string>\n"
      "\t<key>CFBundleShortVersionString</key>\n\t<string>1.2.3</string>\n</dict>\n";
  // The game's identifier is the launcher's with the edition's ending added, so "net.example.kvl"
  // becomes "net.example.kvl.kvl". Both version keys take the launcher's short version.
  const std::string game = GamePlist(false, launcher);
  // rfind with position 0 can match only at the very start, which makes this a test of the prefix.
  EXPECT_EQ(game.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- The game's application", 0), 0u);
  const char* expected[][2] = {{"CFBundleDevelopmentRegion", "en"},
                               {"CFBundleExecutable", "Korvoland"},
                               {"CFBundleIconFile", "icon"},
                               {"CFBundleIdentifier", "net.example.kvl.kvl"},
                               {"CFBundleInfoDictionaryVersion", "6.0"},
                               {"CFBundleName", "Korvoland"},
                               {"CFBundleDisplayName", "Korvoland"},
                               {"CFBundlePackageType", "APPL"},
                               {"CFBundleShortVersionString", "1.2.3"},
                               {"CFBundleVersion", "1.2.3"}};
  // Holds where the previous entry was found. Each entry must be found further on, so the loop
  // checks the order as well as the text.
  size_t at = 0;
  for (const auto& entry : expected) {
    const std::string lines = std::string("\t<key>") + entry[0] + "</key>\n\t<string>" + entry[1] + "</string>\n";
    const size_t found = game.find(lines);
    ASSERT_NE(found, std::string::npos) << entry[0];
    EXPECT_GT(found, at) << entry[0] << " in its order";
    at = found;
  }
  EXPECT_NE(game.find("\t<key>NSSupportsAutomaticGraphicsSwitching</key>\n\t<true/>\n</dict>\n</plist>\n"),
            std::string::npos);

  // With no launcher list to read from, the identifier falls back to the built-in one and both
  // versions to "0".
  const std::string bare = GamePlist(true, "");
  EXPECT_EQ(PlistString(bare, "CFBundleIdentifier"), "org.kvl-port.launcher.vla");
  EXPECT_EQ(PlistString(bare, "CFBundleExecutable"), "Velloria");
  EXPECT_EQ(PlistString(bare, "CFBundleShortVersionString"), "0");
  EXPECT_EQ(PlistString(bare, "CFBundleVersion"), "0");
}

TEST(BundlePlist, LauncherPlistGainsAnIconEntryOnce) {
  const std::string named = "<dict>\n\t<key>CFBundleIconFile</key>\n\t<string>other</string>\n</dict>\n";
  // An icon entry that is already there wins, whatever file it names, so a second pass changes
  // nothing.
  EXPECT_EQ(LauncherBundlePlist(named), named);
  EXPECT_EQ(LauncherBundlePlist("no dict"), "no dict");
  // The entry belongs before the last closing tag; the empty dictionary in front must stay
  // untouched.
  const std::string twice = "<dict></dict>\n<dict>\n</dict>\n";
  EXPECT_EQ(LauncherBundlePlist(twice),
            "<dict></dict>\n<dict>\n\t<key>CFBundleIconFile</key>\n\t<string>icon</string>\n</dict>\n");
}

// Each step changes one thing about the bundle, so the steps depend on their order and on the
// files left by those before.
TEST(BundlePlist, AppRunsProgramOnlyForTheVeryFile) {
  kvl::test::TempDir dir;
  const fs::path bundle = dir / "Korvoland.app", program = dir / "kvl_launcher";
  fs::create_directories(bundle / "Contents" / "MacOS");
  std::ofstream(program) << "program";
  // Rewrites the whole property list on each call, so only the newest program name counts.
  auto plist = [&](const std::string& name) {
    std::ofstream(bundle / "Contents" / "Info.plist")
        << "<dict>\n\t<key>CFBundleExecutable</key>\n\t<string>" << name << "</string>\n</dict>\n";
  };
  EXPECT_FALSE(AppRunsProgram(bundle.string(), program.string())) << "no property list";
  plist("Korvoland");
  EXPECT_FALSE(AppRunsProgram(bundle.string(), program.string())) << "no program in the bundle";
  std::ofstream(bundle / "Contents" / "MacOS" / "Korvoland") << "program";
  EXPECT_FALSE(AppRunsProgram(bundle.string(), program.string())) << "a copy is not the file";
  // The copy has to go first, because link fails when the new name already exists.
  fs::remove(bundle / "Contents" / "MacOS" / "Korvoland");
  // A hard link is a second name for the same file, unlike the copy above, which had equal bytes
  // but was a file of its own.
  ASSERT_EQ(link(program.c_str(), (bundle / "Contents" / "MacOS" / "Korvoland").c_str()), 0);
  EXPECT_TRUE(AppRunsProgram(bundle.string(), program.string()));
  // The nested program is the very same file too, so the slash in its name is the only reason left
  // to refuse it.
  fs::create_directories(bundle / "Contents" / "MacOS" / "sub");
  ASSERT_EQ(link(program.c_str(), (bundle / "Contents" / "MacOS" / "sub" / "Korvoland").c_str()), 0);
  plist("sub/Korvoland");
  EXPECT_FALSE(AppRunsProgram(bundle.string(), program.string())) << "a name with a slash";
  fs::remove(bundle / "Contents" / "Info.plist");
  // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody does
  // here: code that simply opened the list would hang the test.
  ASSERT_EQ(mkfifo((bundle / "Contents" / "Info.plist").c_str(), 0600), 0);
  EXPECT_FALSE(AppRunsProgram(bundle.string(), program.string())) << "a pipe is not waited on";
}

// The pixel count is not checked against the size, which lets the tests below build broken images
// on purpose.
IconImage Image(int w, int h, std::vector<uint8_t> pixels) { return IconImage{w, h, 32, std::move(pixels)}; }

TEST(BundlePlist, IconKeyHashesSizeAndPixels) {
  const std::vector<uint8_t> pixels(2 * 3 * 4, 9);
  // Both images hold the same 24 bytes, so only the hashed width and height can tell them apart.
  EXPECT_NE(IconKey(Image(2, 3, pixels)), IconKey(Image(3, 2, pixels)));
  EXPECT_EQ(IconKey(Image(2, 3, pixels)), IconKey(IconImage{2, 3, 8, pixels})) << "the depth is not hashed";
  // Sixteen hex digits are the full 64-bit hash. An empty image has no pixels, so here the hash
  // covers its size alone.
  EXPECT_EQ(IconKey(IconImage{}).size(), 16u);
  // FNV-1a over eight zero bytes.
  EXPECT_EQ(IconKey(IconImage{}), "a8c7f832281a39c5");
}

TEST(BundlePlist, ResampleIcon) {
  const IconImage one = Image(1, 1, {10, 20, 30, 255});
  const IconImage big = ResampleIcon(one, 16);
  ASSERT_EQ(big.width, 16);
  for (size_t i = 0; i < big.pixels.size(); i += 4)
    ASSERT_EQ(std::vector<uint8_t>(big.pixels.begin() + i, big.pixels.begin() + i + 4), one.pixels);
  // Nine fully clear pixels must shrink to four clear ones, 16 zero bytes, with no colour
  // appearing from nowhere.
  const IconImage clear = ResampleIcon(Image(3, 3, std::vector<uint8_t>(36, 0)), 2);
  EXPECT_EQ(clear.pixels, std::vector<uint8_t>(16, 0));
  std::vector<uint8_t> varied;
  // Each fourth byte is a full alpha; the others step by 7 and wrap past 255, so neighbouring
  // pixels differ.
  for (int i = 0; i < 5 * 4 * 4; ++i) varied.push_back(static_cast<uint8_t>(i % 4 == 3 ? 255 : i * 7));
  EXPECT_EQ(ResampleIcon(Image(5, 4, varied), 5).width, 5);
  // The first 64 bytes make a 4 by 4 picture. Resampled to its own size it must come back byte for
  // byte.
  const IconImage square = Image(4, 4, std::vector<uint8_t>(varied.begin(), varied.begin() + 64));
  EXPECT_EQ(ResampleIcon(square, 4).pixels, square.pixels);
  // Half-covered alpha rounds half away from zero: 127.5 becomes 128.
  const IconImage half = ResampleIcon(Image(2, 1, {200, 0, 0, 255, 0, 200, 0, 0}), 1);
  EXPECT_EQ(half.pixels, (std::vector<uint8_t>{200, 0, 0, 128}));
  // One picture has no width and the other holds 4 bytes where 2 by 2 pixels need 16. Both give an
  // empty image, as does a target edge of 0 below.
  for (const IconImage& bad : {Image(0, 1, {1, 2, 3, 4}), Image(2, 2, {1, 2, 3, 4})})
    EXPECT_EQ(ResampleIcon(bad, 4).width, 0);
  EXPECT_EQ(ResampleIcon(one, 0).width, 0);
}

TEST(BundlePlist, EncodeIcnsElementsInOrder) {
  EXPECT_TRUE(EncodeIcns(IconImage{}).empty());
  EXPECT_TRUE(EncodeIcns(Image(2, 2, {1, 2, 3})).empty());
  std::vector<uint8_t> pixels;
  for (int i = 0; i < 8 * 8; ++i) pixels.insert(pixels.end(), {static_cast<uint8_t>(i * 4), 100, 50, 255});
  const std::vector<uint8_t> icns = EncodeIcns(Image(8, 8, pixels));
  ASSERT_GT(icns.size(), 8u);
  // Lengths in an icns file are stored with the highest byte first. The first byte is widened to
  // uint32_t because a value of 128 or more, shifted by 24, would not fit in an int.
  auto be32 = [&](size_t at) { return uint32_t{icns[at]} << 24 | icns[at + 1] << 16 | icns[at + 2] << 8 | icns[at + 3]; };
  EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
  // The length in the file header counts the whole file, including the 8 header bytes.
  EXPECT_EQ(be32(4), icns.size());
  const std::pair<const char*, int> elements[] = {{"icp4", 16},  {"ic11", 32},  {"icp5", 32},  {"ic12", 64},
                                                  {"ic07", 128}, {"ic13", 256}, {"ic08", 256}, {"ic14", 512},
                                                  {"ic09", 512}, {"ic10", 1024}};
  // The first element follows the file's 8-byte header.
  size_t at = 8;
  std::vector<std::vector<uint8_t>> pngs;
  for (const auto& [type, edge] : elements) {
    ASSERT_LT(at + 8, icns.size());
    EXPECT_EQ(std::string(icns.begin() + at, icns.begin() + at + 4), type);
    // An element's length includes its own type and length fields, so the PNG starts 8 bytes in
    // and is 8 bytes shorter, and adding the length to the position leads to the next element.
    const uint32_t length = be32(at + 4);
    IconImage read;
    ASSERT_TRUE(kvl::assets::DecodeIconPng(&icns[at + 8], length - 8, read)) << type;
    EXPECT_EQ(read.width, edge) << type;
    pngs.emplace_back(icns.begin() + at + 8, icns.begin() + at + length);
    at += length;
  }
  // The walk must end exactly at the end of the file, with no bytes after the last element.
  EXPECT_EQ(at, icns.size());
  // Entries 1 and 2 are ic11 and icp5, both 32 pixels wide.
  EXPECT_EQ(pngs[1], pngs[2]) << "equal edges carry the same PNG";
}

}  // namespace
