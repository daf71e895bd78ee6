// Texture loading: WCT before TGA, shared and counted loads, the not-found
// picture, TGA conversion, the wavelet decoder against the kit's encoder, run-length pictures, material references.
#include "engine/draw/texture_load.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/display.h"
#include "engine/core/file_callbacks.h"
#include "engine/core/system.h"
#include "engine/draw/draw_primitive.h"
#include "engine/draw/rle_load.h"
#include "engine/draw/wavelet.h"
#include "host/content_overlays.h"
#include "tests/engine/engine_module_scope.h"
#include "tests/engine/file_callbacks_scope.h"
#include "tests/engine/recording_draw_primitive.h"
#include "tests/kit/pictures.h"

namespace fs = std::filesystem;
using kvl::kit::Rgba;

namespace {

// Game paths use ':' between folders.
void* OpenGamePath(const char* path, const char* mode) {
  // Every open made while this callback is installed passes through here. "tex:a.tga" becomes
  // "tex/a.tga", which is then looked up under the current folder.
  std::string p = path;
  for (char& c : p)
    if (c == ':') c = '/';
  // A missing file gives null, which the not-found cases below rely on.
  return std::fopen(p.c_str(), mode);
}

// Relative paths land in the fixture's temporary folder, because SetUp makes it the current
// folder. The unnamed stream closes at the end of the statement, so the bytes are on disk before a
// test loads the file.
void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  // A bare name such as "good.tga" has no parent folder to create.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Red depends only on the column and green only on the row, so swapped axes or turned rows show up
// as wrong colours. The bytes wrap on wide pictures: column 10 has red 240, column 11 has 260 -
// 256 = 4.
std::vector<Rgba> Gradient(int w, int h, uint8_t alpha = 255) {
  std::vector<Rgba> p(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[y * w + x] = {static_cast<uint8_t>(40 + 20 * x), static_cast<uint8_t>(60 + 15 * y), 120, alpha};
  return p;
}

// Each test runs inside its own empty folder. The process number in the folder's name keeps test
// programs running side by side apart, and TearDown removes the folder so that the next test in
// this process can use the same name.
class TextureLoadTest : public testing::Test {
 protected:
  EngineModuleScope modules_;  // first, so it closes last
  FileCallbacksScope files_{OpenGamePath};
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("texload-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    // The old folder must be saved before the switch, since TearDown returns to it.
    cwd_ = fs::current_path();
    fs::current_path(folder_);
    // The decoder is global and may still be there from an earlier test, so it is made only once.
    if (!gWaveLoadWavelet) InitWaveLoad();
  }
  void TearDown() override {
    // Tests that never call TextureLoadManager_Init come through here too, so closing has to work
    // without a manager.
    TextureLoadManager_Close();
    // Leave the temporary folder before deleting it, so that the process is never left with a
    // current folder that no longer exists.
    fs::current_path(cwd_);
    fs::remove_all(folder_);
  }
  fs::path folder_, cwd_;
};

// A model's texture information record over arena copies of its folder and one 20-byte frame name.
sTextureInfo Material(const char* folder, const char* frame) {
  // The record holds arena offsets, not pointers, so both texts have to live in the arena. One
  // extra byte keeps the closing zero.
  char* folderCopy = static_cast<char*>(kvl::ArenaAllocZeroed(std::strlen(folder) + 1));
  std::strcpy(folderCopy, folder);
  char* names = static_cast<char*>(kvl::ArenaAllocZeroed(20));
  // At most 19 characters are copied into 20 zeroed bytes, so a longer name is cut but still ends
  // in zero.
  std::strncpy(names, frame, 19);
  sTextureInfo info = {};
  info.p_Folder = kvl::ArenaOffset(folderCopy);
  info.us_NumNames = 1;
  info.p_Names = kvl::ArenaOffset(names);
  return info;
}

// Both files hold the same picture and the load asks for the TGA by name. Only the flags of the
// entry tell which file was read, so the compressed flag is the real proof here.
TEST_F(TextureLoadTest, AWaveletFileBesideTheTgaIsReadInstead) {
  Write("tex/x.tga", kvl::kit::Tga(8, 8, 24, false, Gradient(8, 8)));
  kvl::kit::WctOptions options;
  options.flags = 2;
  Write("tex/x.WCT", kvl::kit::Wct(8, 8, Gradient(8, 8), options));
  ASSERT_EQ(TextureLoadManager_Init(), 1);
  CTextureEntry* e = gei_TLoadManager->LoadTexture("tex", "x.tga");
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->md_Flags & TEFLAG_COMPRESSED);
  EXPECT_TRUE(e->md_Flags & TEFLAG_FLIP);
  EXPECT_EQ(e->CutDownsAllowed(), 2);
  EXPECT_EQ(e->mSrcWidth, 8);
}

// Up to three characters after the dot are overwritten in place and the length never changes:
// "x.tg" has room for "WC" only, and "targa" keeps its last two letters. A dot in a folder part is
// not an extension, so "../dir/x" stays as it is.
TEST(TextureNames, TheExtensionIsReplacedByWct) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"tex:x.tga", "tex:x.WCT"},
               {"x.tg", "x.WC"},
               {"noext", "noext"},
               {"../dir/x", "../dir/x"},
               {"../a.b/x.targa", "../a.b/x.WCTga"}};
  for (const Case& c : cases) {
    char out[64];
    WaveletName(c.in, out, sizeof out);
    EXPECT_STREQ(out, c.out) << c.in;
  }
}

// Each picture has 100 pixels, so the opaque count is also the percentage. Five pixels of alpha
// 250 give 0x200 and four give 0x100, which puts the limit between 4 and 5 percent. Pictures of 24
// and 16 bits get no blending at all.
TEST_F(TextureLoadTest, BlendingFollowsTheShareOfOpaquePixels) {
  struct Case {
    int bits, opaque;
    uint32_t blend;
  } cases[] = {{32, 5, 0x200}, {32, 4, 0x100}, {24, 0, 0}, {16, 0, 0}};
  ASSERT_EQ(TextureLoadManager_Init(), 1);
  int n = 0;
  for (const Case& c : cases) {
    std::vector<Rgba> pixels = Gradient(10, 10, 100);
    for (int i = 0; i < c.opaque; ++i) pixels[i].a = 250;
    const std::string name = "p" + std::to_string(n++) + ".tga";
    // The counter has already moved on when the name was built, so the first picture is written
    // with 1 for the row order, the next with 0, and so on. Both row orders are thereby covered.
    Write("tex/" + name, kvl::kit::Tga(10, 10, c.bits, n % 2, pixels));
    CTextureEntry* e = gei_TLoadManager->LoadTexture("tex", name.c_str());
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(e->md_Flags & TEFLAG_BLEND_MASK, c.blend) << c.bits << " " << c.opaque;
    EXPECT_EQ(e->CutDownsAllowed(), 3);
  }
}

// A path counts when it starts with the data folder, goes on with levels or the lobby, and then
// names a converted world. The other rows each break one of these conditions, or lack the alpha
// channel.
TEST_F(TextureLoadTest, PicturesWithAlphaInConvertedWorldsAreBlendedWhileThoseWorldsPlay) {
  struct Case {
    const char* path;
    int bits;
    bool blended;
  } cases[] = {{"data:levels:Arabian:tex:p.tga", 32, true},
               {"data/LOBBY/water/p.tga", 32, true},
               {"data:levels:science:p.tga", 32, true},
               {"data:levels:science:q.tga", 24, false},  // no alpha channel
               {"data:levels:jungle:p.tga", 32, false},
               {"data:other:water:p.tga", 32, false},
               {"other:levels:water:p.tga", 32, false}};
  std::vector<Rgba> pixels = Gradient(10, 10, 100);  // alpha but few opaque pixels: kind 1 by itself
  for (const Case& c : cases) {
    std::string file = c.path;
    // The cases keep their game spelling for the load, and only the copy used for writing is
    // turned into a disk path.
    for (char& ch : file)
      if (ch == ':') ch = '/';
    Write(file, kvl::kit::Tga(10, 10, c.bits, false, pixels));
  }
  // The first pass proves that even the matching paths stay unblended while the switch is off, so
  // the second pass shows the effect of the switch alone.
  for (bool on : {false, true}) {
    gModBkwWorlds = on;
    for (const Case& c : cases) {
      int32_t w = 0, h = 0;
      void* data = TGALoadAndConvert(c.path, &w, &h, 0, 0, 0);
      ASSERT_NE(data, nullptr) << c.path;
      // The converted pixels belong to the caller and are released with free, not delete.
      std::free(data);
      EXPECT_EQ((gTextureLoadFlags & 2) != 0, on && c.blended) << c.path << " " << on;
    }
  }
  // The switch is global and would otherwise stay on for later tests.
  gModBkwWorlds = false;
  // Case does not matter, and a backslash separates folders just as a colon does.
  EXPECT_TRUE(ConvertedWorldPicture("Data\\Levels\\SCIENCE\\a.tga"));
  // The world must be a whole folder name with a file name after it: "science" at the end of the
  // path, "science:" with nothing behind it and the longer "sciences" all fail.
  EXPECT_FALSE(ConvertedWorldPicture("data:levels:science"));
  EXPECT_FALSE(ConvertedWorldPicture("data:levels:science:"));
  EXPECT_FALSE(ConvertedWorldPicture("data:levels:sciences:a.tga"));
}

TEST_F(TextureLoadTest, ReliefPlanesFollowTheDrawPrimitivesBumpKind) {
  CDrawPrimitiveRecording primitive;
  // The draw primitive and the texel format are globals shared with other tests. Both are saved
  // here and put back at the end, before the local recording primitive goes out of scope.
  CDrawPrimitive* const saved = gei_DrawPrimitive;
  gei_DrawPrimitive = &primitive;
  const int32_t savedFormat = gei_TextureSettings.mTexelFormat;
  // The texel helper below reads the planes as 16-bit values, so the format is fixed here instead
  // of being left to earlier tests.
  gei_TextureSettings.mTexelFormat = 4;
  Write("tex/sq.tga", kvl::kit::Tga(8, 8, 32, false, Gradient(8, 8, 0xFF)));
  Write("tex/wide.tga", kvl::kit::Tga(16, 8, 32, false, Gradient(16, 8, 0xFF)));
  Write("tex/flat.tga", kvl::kit::Tga(8, 8, 24, false, Gradient(8, 8)));
  ASSERT_EQ(TextureLoadManager_Init(), 1);
  // The bump kind and the load option are set anew for each load, so no case depends on what the
  // one before it left. LoadFile hands the entries straight to the test, which closes and deletes
  // them itself.
  const auto load = [&](int32_t kind, const char* name) {
    primitive.md_BumpKind = kind;
    gei_TLoadManager->mLoadOption = 2;
    return gei_TLoadManager->LoadFile((std::string("tex:") + name).c_str());
  };
  const auto texel = [](const CTextureEntry& e) { return static_cast<const uint16_t*>(e.mData)[5]; };
  // Kind 0: the option is dropped, one plain entry.
  CTextureEntry* none = load(0, "sq.tga");
  ASSERT_NE(none, nullptr);
  EXPECT_FALSE(none->md_Flags & (TEFLAG_FOLLOWED | TEFLAG_WRAP_U));
  none->Close();
  delete[] none;
  // Kind 1: a / 2 and (a / 2) ^ 0x7F in two planes after the picture, three entries, wrapping.
  CTextureEntry* two = load(1, "sq.tga");
  ASSERT_NE(two, nullptr);
  EXPECT_TRUE(gTextureLoadFlags & 8);
  // An entry with the followed flag has another one after it in the same array, and the last one
  // lacks it. This is how the length of the array is known, so two flagged entries and one
  // unflagged make three.
  EXPECT_TRUE(two[0].md_Flags & TEFLAG_FOLLOWED);
  EXPECT_TRUE(two[1].md_Flags & TEFLAG_FOLLOWED);
  EXPECT_FALSE(two[2].md_Flags & TEFLAG_FOLLOWED);
  EXPECT_TRUE(two[2].md_Flags & TEFLAG_WRAP_U);
  // Alpha is 0xFF everywhere, so a / 2 is 0x7F. Its upper four bits are 7, repeated in all four
  // fields as 0x7777. The second plane holds 0x7F ^ 0x7F = 0.
  EXPECT_EQ(texel(two[1]), 0x7777);
  EXPECT_EQ(texel(two[2]), 0x0000);
  two->Close();
  delete[] two;
  // Kind 3: a in one plane.
  CTextureEntry* one = load(3, "sq.tga");
  ASSERT_NE(one, nullptr);
  EXPECT_FALSE(one[1].md_Flags & TEFLAG_FOLLOWED);
  // The full alpha is used here without halving, so 0xFF fills all four fields with 15.
  EXPECT_EQ(texel(one[1]), 0xFFFF);
  one->Close();
  delete[] one;
  // Refused: kind 2 makes no planes of its own, an unknown kind, a picture not square or not 32-bit.
  EXPECT_EQ(load(2, "sq.tga"), nullptr);
  EXPECT_EQ(load(7, "sq.tga"), nullptr);
  EXPECT_EQ(load(1, "wide.tga"), nullptr);
  EXPECT_EQ(load(3, "flat.tga"), nullptr);
  // A direct call asking for planes the block has no room for is refused too.
  gTextureExtraPlanes = 0;
  int32_t w = 0, h = 0;
  EXPECT_EQ(TGALoadAndConvert("tex:sq.tga", &w, &h, 2, 0, 0), nullptr);
  gei_DrawPrimitive = saved;
  gei_TextureSettings.mTexelFormat = savedFormat;
}

// The game's file layer names the root folder for flag 0 and the file itself for flag 1.
const char* NameAsTheGameDoes(const char* path, int32_t flag) { return flag ? path : "."; }

TEST_F(TextureLoadTest, TheDefaultTextureIsOpenedByItsFileNameNotItsFolder) {
  // This scope takes over from the fixture's callbacks for the length of the test and adds the
  // naming function. A lookup with flag 0 would yield ".", a folder, and the default picture could
  // not be read.
  FileCallbacksScope naming{OpenGamePath, NameAsTheGameDoes};
  Write("data/Generic/defaulttexture/notfound.tga", kvl::kit::Tga(2, 2, 24, false, Gradient(2, 2)));
  ASSERT_EQ(TextureLoadManager_Init(), 1);
  EXPECT_NE(gei_TLoadManager->mSlots[gei_TLoadManager->mDefault].entries, nullptr);
}

TEST_F(TextureLoadTest, SharedLoadsAreCountedAndTheLastSlotFillsAFreedOne) {
  for (const char* name : {"a.tga", "b.tga", "c.tga"})
    Write(fs::path("tex") / name, kvl::kit::Tga(4, 4, 24, false, Gradient(4, 4)));
  Write("data/Generic/defaulttexture/notfound.tga", kvl::kit::Tga(2, 2, 24, false, Gradient(2, 2)));
  ASSERT_EQ(TextureLoadManager_Init(), 1);
  CTextureLoadManager& m = *gei_TLoadManager;
  // The default picture already takes one slot after Init, so the three textures below bring the
  // count to four.
  ASSERT_NE(m.mSlots[m.mDefault].entries, nullptr);
  char folder[16] = "tex";
  CTextureEntry* a = m.LoadTexture(folder, "a.tga");
  m.LoadTexture("tex", "b.tga");
  CTextureEntry* c = m.LoadTexture("tex", "c.tga");
  // The caller's text may change; the slot keeps its own copy.
  std::strcpy(folder, "gone");
  EXPECT_EQ(m.LoadTexture("tex", "a.tga"), a);
  // Asking again for the same folder and name returns the same pointer and raises the count
  // instead of reading the file again.
  EXPECT_EQ(m.mSlots[1].refCount, 2);
  // The result is 0 while other users remain and 1 when the last one has gone. After that the
  // pointer must not be used.
  EXPECT_EQ(m.RemoveTexture(a), 0);
  EXPECT_EQ(m.RemoveTexture(a), 1);
  EXPECT_EQ(m.mCount, 3);
  // The last slot moved into the gap, so a slot number is not stable across removals. The entry
  // pointer is, and c stays valid.
  EXPECT_EQ(m.mSlots[1].entries, c);
  // Missing files share the not-found picture.
  CTextureEntry* missing = m.LoadTexture("tex", "none.tga");
  EXPECT_EQ(missing, m.mSlots[m.mDefault].entries);
  EXPECT_EQ(m.LoadTexture("tex", "none2.tga"), missing);
  // One reference from Init and one for each of the two missing names.
  EXPECT_EQ(m.mSlots[m.mDefault].refCount, 3);
  // A joined path beyond 263 characters is refused, never cut into another name.
  EXPECT_EQ(m.LoadTexture(std::string(300, 'd').c_str(), "a.tga"), missing);
}

TEST_F(TextureLoadTest, BrokenTgaFilesAreRefused) {
  // Every broken file is this good one with a single change, so a refusal can only come from that
  // change.
  std::vector<uint8_t> good = kvl::kit::Tga(4, 4, 32, true, Gradient(4, 4));
  std::vector<uint8_t> shortFile(good.begin(), good.end() - 1);
  std::vector<uint8_t> paletted = good;
  // Byte 2 of a TGA header is the picture type and byte 16 the bits per pixel.
  paletted[2] = 1;
  std::vector<uint8_t> eightBit = good;
  eightBit[16] = 8;
  std::vector<uint8_t> huge = good;
  // Width and height both become 65535, which asks for 65535 * 65535 * 4 = 17179344900 bytes. In
  // signed 32-bit arithmetic that wraps to -524284, which would pass a plain comparison with the
  // file's length.
  huge[12] = huge[13] = huge[14] = huge[15] = 0xFF;
  int n = 0;
  // Each refused file is named in the log with why; a file that is not there is not an error.
  const char* why[] = {"pixels beyond the end of the file", "not an uncompressed", "not an uncompressed",
                       "pixels beyond the end of the file"};
  for (const auto& bytes : {shortFile, paletted, eightBit, huge}) {
    const std::string name = "bad" + std::to_string(n) + ".tga";
    Write(name, bytes);
    int32_t w = 0, h = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(TGALoadAndConvert(name.c_str(), &w, &h, 0, 0, 0), nullptr) << name;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Error: texture file '" + name + "' refused: " + why[n]), std::string::npos) << log;
    ++n;
  }
  Write("good.tga", good);
  int32_t w = 0, h = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(TGALoadAndConvert("absent.tga", &w, &h, 0, 0, 0), nullptr);
  void* pixels = TGALoadAndConvert("good.tga", &w, &h, 0, 0, 0);
  // One capture covers both loads: neither the absent file nor the good one may log a refusal.
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("refused"), std::string::npos);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 4);
  std::free(pixels);
  // The bump plane must lie inside the file.
  Write("bump.tga", kvl::kit::Tga(4, 4, 24, false, Gradient(4, 4), std::vector<uint8_t>(16, 9)));
  Write("nobump.tga", kvl::kit::Tga(4, 4, 24, false, Gradient(4, 4), std::vector<uint8_t>(15, 9)));
  auto* plane = static_cast<uint8_t*>(TGALoadAndConvert("bump.tga", &w, &h, 1, 0, 0));
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane[15], 9);
  std::free(plane);
  EXPECT_EQ(TGALoadAndConvert("nobump.tga", &w, &h, 1, 0, 0), nullptr);
  // A top-down picture's plane is kept as stored, and each of its rows says the turn is missing.
  Write("topdown.tga", kvl::kit::Tga(4, 3, 24, true, Gradient(4, 3), std::vector<uint8_t>(12, 7)));
  testing::internal::CaptureStderr();
  plane = static_cast<uint8_t*>(TGALoadAndConvert("topdown.tga", &w, &h, 1, 0, 0));
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_NE(plane, nullptr);
  std::free(plane);
  size_t lines = 0;
  for (size_t at = log.find("DebugStr: assembler missing\n"); at != std::string::npos;
       at = log.find("DebugStr: assembler missing\n", at + 1))
    ++lines;
  // The picture is three rows high, and each row reports once.
  EXPECT_EQ(lines, 3u) << log;
  testing::internal::CaptureStderr();
  plane = static_cast<uint8_t*>(TGALoadAndConvert("bump.tga", &w, &h, 1, 0, 0));
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("assembler"), std::string::npos) << "bottom-up: nothing";
  std::free(plane);
}

// A picture whose header is followed by an image ID, a colour map or both reads the same pixels as
// the bare picture: neither is taken for the first pixels.
TEST_F(TextureLoadTest, AnImageIdAndAColourMapBeforeThePixelsArePassedOver) {
  struct Case {
    int bits, idLength, mapEntries;
  } cases[] = {{24, 0, 0}, {24, 11, 0}, {24, 0, 1}, {24, 5, 2}, {32, 1, 0}, {32, 3, 3}, {16, 7, 0}};
  int n = 0;
  for (const Case& c : cases) {
    kvl::kit::TgaOptions bare;
    bare.bits = c.bits;
    kvl::kit::TgaOptions dressed = bare;
    dressed.idLength = c.idLength;
    // The map entries are real bytes in the file although these pixels do not use them. Taken for
    // pixels, they would shift the whole picture.
    dressed.map.assign(c.mapEntries, Rgba{1, 2, 3, 255});
    const std::string a = "bare" + std::to_string(n) + ".tga", b = "dressed" + std::to_string(n) + ".tga";
    ++n;
    Write(a, kvl::kit::TgaPicture(6, 5, bare, Gradient(6, 5)));
    Write(b, kvl::kit::TgaPicture(6, 5, dressed, Gradient(6, 5)));
    int32_t w = 0, h = 0;
    auto* expected = static_cast<uint8_t*>(TGALoadAndConvert(a.c_str(), &w, &h, 0, 0, 0));
    ASSERT_NE(expected, nullptr) << a;
    // The size must come from the texel format in force, since the converted pixels no longer have
    // the bit depth of the file.
    const size_t bytes = static_cast<size_t>(w) * h * kBytesPerPixel[gei_TextureSettings.mTexelFormat];
    auto* got = static_cast<uint8_t*>(TGALoadAndConvert(b.c_str(), &w, &h, 0, 0, 0));
    ASSERT_NE(got, nullptr) << b;
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(std::memcmp(expected, got, bytes), 0) << c.bits << " bits, id " << c.idLength << ", map " << c.mapEntries;
    std::free(expected);
    std::free(got);
  }
  // The ID still counts against the file's length: a picture cut short by it is refused.
  kvl::kit::TgaOptions cut;
  cut.idLength = 4;
  std::vector<uint8_t> bytes = kvl::kit::TgaPicture(4, 4, cut, Gradient(4, 4));
  // The ID adds four bytes, so with one missing the file is still three bytes longer than a header
  // and pixels alone would need. A length check that forgot the ID would let it through.
  bytes.resize(bytes.size() - 1);
  Write("cut.tga", bytes);
  int32_t w = 0, h = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(TGALoadAndConvert("cut.tga", &w, &h, 0, 0, 0), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("pixels beyond the end of the file"), std::string::npos);
}

// The large values fit a cut to signed 16 bits before the clamp to 0..255: 70000 leaves 4464,
// which clamps to 255 and gives 15, while 40000 becomes -25536 and gives 0. The field is the upper
// half of the byte, so 128 gives 8.
TEST(Wavelet, ChannelValuesBecomeFourBitFields) {
  struct Case {
    float v;
    uint32_t field;
  } cases[] = {{255.9f, 15}, {256.0f, 15}, {-0.5f, 0}, {70000.0f, 15}, {40000.0f, 0}, {128.0f, 8}, {NAN, 0}};
  for (const Case& c : cases) EXPECT_EQ(WaveletField(c.v), c.field) << c.v;
}

TEST(Wavelet, StreamsAndGridSides) {
  const uint8_t bytes[] = {0x80, 0x00, 0x01, 0xFF, 0x80, 0x01};
  const uint8_t* at = bytes;
  const uint8_t* end = bytes + sizeof bytes;
  // 0x80 announces a 16-bit value with its low byte first, so 0x00 0x01 is 256. Any other byte
  // here is a signed value by itself, so 0xFF is -1. The call moves the read position, which is
  // why the order of these three lines matters.
  EXPECT_EQ(ReadCoefficient(at, end), 256);
  EXPECT_EQ(ReadCoefficient(at, end), -1);
  EXPECT_EQ(ReadCoefficient(at, end),
            0);  // an escape cut by the end reads nothing past it
  EXPECT_EQ(at, end);
  // The side is the smallest power of two that holds the longer edge, and at least 8: 100 goes up
  // to 128, 2 up to 8, and 256 stays.
  EXPECT_EQ(WaveletGridSide(100, 20), 128);
  EXPECT_EQ(WaveletGridSide(2, 2), 8);
  EXPECT_EQ(WaveletGridSide(256, 130), 256);
}

// Decodes a kit WCT through a loaded entry; the 16-bit texels in the entry's row order.
std::vector<uint16_t> DecodeWct(const std::vector<uint8_t>& file, CWaveLoad& load) {
  Write("pic.WCT", file);
  // A refused file gives an empty result, which the size checks in the callers catch before any
  // texel is read.
  if (!load.LoadTexture("pic.WCT")) return {};
  // The filler is a value other than zero, so texels the decoder skipped do not pass for black
  // ones.
  std::vector<uint16_t> out(load.ms_Header.width * load.ms_Header.height, 0xABCD);
  SUnpackDestination d = {out.data(), load.ms_Header.width, load.ms_Header.height, load.ms_Header.width * 2};
  load.Decompress(&d);
  return out;
}

TEST_F(TextureLoadTest, BothVersionsDecodeTheKitPictureWithinOneStep) {
  const std::vector<Rgba> pixels = Gradient(8, 8);
  for (int version : {18, 19}) {
    kvl::kit::WctOptions options;
    options.version = version;
    CWaveLoad load;
    const std::vector<uint16_t> out = DecodeWct(kvl::kit::Wct(8, 8, pixels, options), load);
    ASSERT_EQ(out.size(), 64u) << version;
    EXPECT_EQ(load.IsNaturallyFlipped(), version == 18 ? 1 : 0);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const Rgba& p = pixels[y * 8 + x];
        const int row = version == 18 ? 7 - y : y;  // version 18 writes rows bottom-up
        const uint16_t t = out[row * 8 + x];
        // Red, green, blue and alpha take four bits each from the top down. The packing loses
        // detail, so a difference of one step is allowed.
        EXPECT_NEAR(t >> 12, p.r >> 4, 1) << version << " " << x << "," << y;
        EXPECT_NEAR((t >> 8) & 15, p.g >> 4, 1) << version << " " << x << "," << y;
        EXPECT_NEAR((t >> 4) & 15, p.b >> 4, 1) << version << " " << x << "," << y;
        // Without an alpha channel the two versions differ in the lowest field: version 18 leaves
        // it 0 and version 19 fills it with 15.
        EXPECT_EQ(t & 15, version == 18 ? 0 : 15);
      }
  }
  kvl::kit::WctOptions withAlpha;
  withAlpha.alpha = true;
  std::vector<Rgba> half = Gradient(8, 8, 128);
  CWaveLoad load;
  const std::vector<uint16_t> out = DecodeWct(kvl::kit::Wct(8, 8, half, withAlpha), load);
  ASSERT_EQ(out.size(), 64u);
  // Alpha is 128 in every pixel, so the texel picked and the row order do not matter: 128 >> 4 is
  // 8.
  EXPECT_NEAR(out[27] & 15, 8, 1);
}

TEST_F(TextureLoadTest, HeadersAndBlocksOutsideTheRulesAreRefused) {
  const std::vector<uint8_t> good = kvl::kit::Wct(8, 8, Gradient(8, 8), {});
  // Works on a fresh copy each time, so the changes do not add up.
  const auto with = [&](int at, uint8_t value) {
    std::vector<uint8_t> b = good;
    b[at] = value;
    return b;
  };
  std::vector<uint8_t> shortFile(good.begin(), good.end() - 1);
  int n = 0;
  // The first byte is the version, and 17 and 20 lie just outside the two that are read.
  for (const auto& bytes : {with(0, 20), with(0, 17), with(4, 7), with(4, 0), with(5, 2), shortFile}) {
    const std::string name = "w" + std::to_string(n++) + ".WCT";
    Write(name, bytes);
    CWaveLoad load;
    testing::internal::CaptureStderr();
    EXPECT_EQ(load.LoadTexture(name.c_str()), 0) << n;
    // Passed over for the TGA picture, and the log says so.
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Error: texture file '" + name + "' refused: "), std::string::npos) << log;
  }
  // Flags keep two bits; the average colour is big-endian.
  std::vector<uint8_t> b = with(3, 0xFF);
  b[24] = 0x11, b[25] = 0x22, b[26] = 0x33, b[27] = 0x44;
  Write("ok.WCT", b);
  CWaveLoad load;
  ASSERT_EQ(load.LoadTexture("ok.WCT"), 1);
  // Byte 3 was set to 0xFF, and only its lowest two bits survive as 3.
  EXPECT_EQ(load.ms_Header.flags, 3);
  EXPECT_EQ(load.AverageColor(), 0x11223344u);
  // An unknown version reaching the decoder writes nothing.
  std::vector<uint16_t> out(64, 0xABCD);
  // The loader would have refused version 20, so the decoder is called directly with valid colour
  // data and only the version wrong. It has to return 0 and leave the filler in place.
  EXPECT_EQ(gWaveLoadWavelet->Decompress(20, 8, 8, 2, load.mColour, load.ms_Header.colourSize, nullptr, 0, out.data(),
                                         1, 1, 1, 1),
            0);
  EXPECT_EQ(out[0], 0xABCD);
}

TEST_F(TextureLoadTest, TheFastColourPathKeepsRedAtMost173) {
  std::vector<Rgba> red(16 * 16, Rgba{255, 0, 0, 255});
  kvl::kit::WctOptions options;
  options.version = 18;
  CWaveLoad load;
  Write("red.WCT", kvl::kit::Wct(16, 16, red, options));
  ASSERT_EQ(load.LoadTexture("red.WCT"), 1);
  std::vector<uint8_t> out(16 * 16 * 3);
  ASSERT_EQ(gWaveLoadWavelet->Decompress(16, 16, true, load.mColour, load.ms_Header.colourSize, out.data(), 1, 1, 1),
            1);
  for (int i = 0; i < 256; ++i) {
    // Output pixels are three bytes with red last. Full red of 255 comes out as exactly 173 on
    // this path, so the test pins the limit and not a close match.
    EXPECT_EQ(out[i * 3 + 2], 173) << i;
    EXPECT_LE(out[i * 3 + 1], 2);
  }
}

TEST(RunLength, HalfSizeTakesEveryOtherRowAndColumn) {
  std::vector<uint8_t> indices(64 * 64);
  // Each row is shifted by 7 against the one above, so a wrong row or column picks a different
  // index. The palette gives every index its own colour, none of them 0.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) indices[y * 64 + x] = static_cast<uint8_t>((y * 7 + x) & 0xFF);
  std::vector<uint16_t> palette(256);
  for (int i = 0; i < 256; ++i) palette[i] = static_cast<uint16_t>(i * 3 + 1);
  const std::vector<uint8_t> rows = kvl::kit::RunLengthRows(64, 64, indices);
  CRLELoad picture;
  picture.SetSize(64, 64);
  picture.SetPalette(palette.data());
  ASSERT_EQ(picture.SetData(rows.data(), static_cast<int32_t>(rows.size())), 1);
  std::vector<uint16_t> out(32 * 32);
  // The destination is half the picture's size, which is what makes the decoder skip. Texel (3, 2)
  // must come from source column 6 and row 4.
  SUnpackDestination d = {out.data(), 32, 32, 0};
  picture.Decompress(&d);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(out[y * 32 + x], palette[indices[2 * y * 64 + 2 * x]]) << x << "," << y;
  std::vector<uint16_t> same(64 * 64);
  // The same object is decoded a second time at full size, so the first pass must not use up its
  // data.
  SUnpackDestination whole = {same.data(), 64, 64, 0};
  picture.Decompress(&whole);
  for (int i = 0; i < 64 * 64; ++i) ASSERT_EQ(same[i], palette[indices[i]]) << i;
  // A run-length picture has no average colour of its own and answers with all bits set.
  EXPECT_EQ(picture.AverageColor(), 0xFFFFFFFFu);
}

// The first byte of a row is the number of bytes that follow. A code from 0x81 up is a run of 256
// minus the code, so 0x83 repeats the next index 125 times. A small code such as 0x05 is a count
// of literal indices.
TEST(RunLength, RunsRepeatAndAreCutAtTheRowAndTheDataEnd) {
  std::vector<uint16_t> palette(256, 0);
  palette[7] = 0x7777;
  palette[9] = 0x9999;
  struct Case {
    std::vector<uint8_t> data;
    int width;
    int sevens;
  } cases[] = {
      {{3, 0x83, 7, 0}, 125, 125},        // 0x83 is a run of 125
      {{4, 0x83, 7, 0x81, 9}, 100, 100},  // a run longer than the row stops at its end
      {{2, 0x83}, 125, 0},                // a run without its index ends the data
      {{5, 0x05, 7, 7}, 10, 2},           // literals cut by the data end
  };
  for (const Case& c : cases) {
    CRLELoad picture;
    picture.SetSize(c.width, 1);
    picture.SetPalette(palette.data());
    // The result is not checked, because some cases are cut short on purpose and only the pixels
    // written count.
    picture.SetData(c.data.data(), static_cast<int32_t>(c.data.size()));
    // The filler matches neither palette colour, so untouched pixels are not counted as sevens.
    std::vector<uint16_t> out(c.width, 0x1234);
    SUnpackDestination d = {out.data(), c.width, 1, 0};
    picture.Decompress(&d);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0x7777), c.sevens) << c.width;
  }
}

TEST_F(TextureLoadTest, MaterialsShareTheirEntriesAndAFullDelayedQueueLoadsAtOnce) {
  Write("tex/m.tga", kvl::kit::Tga(8, 8, 24, false, Gradient(8, 8)));
  ASSERT_EQ(TextureLoadManager_Init(), 1);
  sTextureInfo info = Material("tex", "m.tga");
  sTexture wrapping = {0x10, 0, 0};
  // Two counts are at work: each reference counts its own loads, and the manager counts the
  // references that share an entry.
  CsTexture first, second;
  ASSERT_EQ(first.Load(&wrapping, &info), 1);
  ASSERT_NE(first.mpps_TEntry[0], nullptr);
  EXPECT_TRUE(first.mpps_TEntry[0]->md_Flags & TEFLAG_WRAP_U);
  ASSERT_EQ(second.Load(&wrapping, &info), 1);
  EXPECT_EQ(second.mpps_TEntry[0], first.mpps_TEntry[0]);
  ASSERT_EQ(first.Load(&wrapping, &info),
            1);  // a second load of the same reference counts
  EXPECT_EQ(first.mRefCount, 2);
  EXPECT_TRUE(first.mpps_TEntry[0]->md_Flags & TEFLAG_WRAP_V);
  // The first Close only undoes the repeated load. The entry goes away when second lets go of it
  // as well.
  EXPECT_EQ(first.Close(), 0);
  EXPECT_EQ(first.Close(), 1);
  EXPECT_EQ(second.Close(), 1);
  EXPECT_EQ(gei_TLoadManager->mCount, 1);  // only the default slot is left

  // A wrapping material over a picture that is not a power-of-two square does not wrap.
  Write("tex/odd.tga", kvl::kit::Tga(12, 8, 24, false, Gradient(12, 8)));
  sTextureInfo oddInfo = Material("tex", "odd.tga");
  CsTexture odd;
  ASSERT_EQ(odd.Load(&wrapping, &oddInfo), 1);
  ASSERT_NE(odd.mpps_TEntry[0], nullptr);
  EXPECT_FALSE(odd.mpps_TEntry[0]->IsWrapping());
  odd.Close();

  // This bit makes Load put the reference in a queue instead of reading the file. It is cleared
  // again after the loads, since the settings are global.
  gei_TextureSettings.mFlags |= 0x40000000u;
  sTexture plain = {0, 0, 0};
  // One more reference than the queue has places, so the last one finds it full and has to be
  // loaded at once.
  std::vector<CsTexture> refs(kDelayedLoadPlaces + 1);
  for (auto& r : refs) ASSERT_EQ(r.Load(&plain, &info), 1);
  gei_TextureSettings.mFlags &= ~0x40000000u;
  EXPECT_EQ(gDelayedLoadCount, kDelayedLoadPlaces);
  EXPECT_EQ(refs[0].mpps_TEntry[0], nullptr);  // waiting, and zeroed meanwhile
  EXPECT_NE(refs.back().mpps_TEntry[0], nullptr);
  EXPECT_EQ(DelayedLoad_LoadTextures(), 1);
  EXPECT_EQ(gDelayedLoadCount, 0);
  // The last reference loaded the picture early and the queued ones came later, yet all share one
  // entry. Closing every one of them therefore brings the count back to the default slot.
  EXPECT_EQ(refs[0].mpps_TEntry[0], refs.back().mpps_TEntry[0]);
  for (auto& r : refs) r.Close();
  EXPECT_EQ(gei_TLoadManager->mCount, 1);
}

TEST(MadeTextures, AMadeTextureTakesItsSideFromTheFrameRecord) {
  sTextureInfo info = Material("tex", "");
  char* name = V3E2At<char>(info.p_Names);
  // For a made texture the name is not text: bytes 6 and 7 hold the side with the high byte first,
  // so 0 and 64 mean 64. No file is read.
  name[6] = 0;
  name[7] = 64;
  sTexture made = {0x80, 0, 0};
  CsTexture ref;
  ASSERT_EQ(ref.Load(&made, &info), 1);
  // This is the lowest signed 16-bit value, only the top bit set, where a loaded material would
  // have a number of frames.
  EXPECT_EQ(ref.mFrameCount, -32768);
  EXPECT_EQ(ref.mpps_TEntry[0]->mSrcWidth, 64);
  EXPECT_EQ(ref.mpps_TEntry[0]->md_Flags, 0x1000240u);
  EXPECT_EQ(ref.mpps_TEntry[0]->GetBestSize(), 2) << "the class comes from its width";
  EXPECT_EQ(ref.Close(), 1);
  name[6] = 2;  // 512: beyond a page
  CsTexture big;
  EXPECT_EQ(big.Load(&made, &info), 0);
  // The error handler is global, so nothing from the refused load may stay behind for later tests.
  gei_ErrorHandler.Clear();
}

TEST(TextureEntries, BlendingCodesAndRowFlips) {
  CTextureEntry e;
  ASSERT_EQ(e.Create(16, 2), 1);
  struct Case {
    uint32_t flags;
    uint32_t mode;
  } cases[] = {{0, 0x1256},       {0x100, 0x2756},     {0x200, 0x556},
               {0x300, 0x200552}, {0x10000, 0x401256}, {0x4000000, 0x7001256}};
  // Create has set flags of its own. Each case is added to this base, so the cases do not pile up.
  const uint32_t base = e.md_Flags;
  for (const Case& c : cases) {
    e.md_Flags = base | c.flags;
    EXPECT_EQ(e.GetBlendingMode(), c.mode) << std::hex << c.flags;
  }
  e.md_Flags = base;
  CTextureEntry flat;
  std::vector<uint16_t>* pixels = new std::vector<uint16_t>(64 * 32);
  // Every texel holds its row number, so the first texel of a row tells where that row came from:
  // after the turn the first row reads 31 and the last reads 0.
  for (int i = 0; i < 64 * 32; ++i) (*pixels)[i] = static_cast<uint16_t>(i / 64);
  flat.mData = pixels->data();
  flat.SetSize(64, 32);
  flat.md_Flags |= TEFLAG_FLIP;
  auto* rows = static_cast<uint16_t*>(flat.GetCorrectedData());
  EXPECT_EQ(rows[0], 31);
  EXPECT_EQ(rows[31 * 64], 0);
  // The buffer belongs to the vector and was only lent to the entry. It is taken back before the
  // vector is deleted, so that the entry's destructor does not touch it.
  flat.mData = nullptr;
  delete pixels;
  // The stored class counts while every cut-down is left; after one, the dest width's.
  CTextureEntry big;
  big.SetSize(128, 128);
  big.md_Flags |= 3 << 6 | 3 << 4;
  EXPECT_EQ(big.GetBestSize(), 1);
  // One cut-down halves the width from 128 to 64, which moves the class from 1 to 2, the class the
  // made texture of side 64 has above.
  big.CutDown();
  EXPECT_EQ(big.GetBestSize(), 2);
}

}  // namespace
