// Sprite files read back from the kit's writers, the refusals of damaged files, and whole pictures
// cut into partial textures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/core/display.h"
#include "engine/core/system.h"
#include "engine/draw/sprite.h"
#include "engine/draw/wavelet.h"
#include "engine/scene/splash.h"
#include "tests/engine/engine_module_scope.h"
#include "tests/kit/sprite_files.h"

namespace fs = std::filesystem;
using kvl::kit::Rgba;

namespace {

// Builds sprite files in memory with the kit's writers, loads them through CSpriteFileIO and
// compares the decoded texels with values worked out from the source pixels. The fixture's Load
// writes the bytes to one path per process and reads them into the shared set, so a later load in
// the same test replaces the earlier one. Texels then runs a frame's own decoder through its
// texture entry, in the 16-bit format SetUp selects. The tests without the fixture call the
// palette conversion, the wavelet reader and the whole-picture tiling directly.
class SpriteFileTest : public testing::Test {
 protected:
  EngineModuleScope modules_;  // first, so it closes last
  void SetUp() override {
    path_ = (fs::temp_directory_path() / ("sprites-" + std::to_string(::getpid()) + ".spr")).string();
    gei_TextureSettings.mTexelFormat = 4;
    gei_ErrorHandler.Clear();
    gei_System.ms_Flags = 0;
  }
  void TearDown() override {
    // Frees the frames and their decoders while the engine modules are still open; the members are
    // destroyed after TearDown.
    set.Free();
    fs::remove(path_);
    gei_TextureSettings.mTexelFormat = 4;
  }
  int Load(const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path_.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // The file must be closed before the load, or buffered bytes might not have reached it yet.
    std::fclose(f);
    return CSpriteFileIO::Load(&set, path_.c_str(), 0);
  }
  // The frame's texels through its texture entry's decoder.
  std::vector<uint16_t> Texels(int frame) {
    CTextureEntry& e = set.mTextures[frame];
    const auto* t = static_cast<const uint16_t*>(e.GetData());
    // Copies the texels out, with no padding between rows: a 33 x 16 frame gives 528 of them.
    return {t, t + e.mSrcWidth * e.mSrcHeight};
  }
  std::string path_;
  CSpriteFileIO set;
};

std::vector<Rgba> Palette() {
  std::vector<Rgba> p(256);
  for (int i = 0; i < 256; ++i) p[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 0x30, 0xF0};
  return p;
}

// Fills the frame with a fixed pattern that starts 5, 1, 2, 0, 1, 2, 0, 5. No index equals the one
// before it.
kvl::kit::RunLengthSpriteFrame Frame(int w, int h) {
  kvl::kit::RunLengthSpriteFrame f;
  f.width = w;
  f.height = h;
  for (int i = 0; i < w * h; ++i) f.indices.push_back(static_cast<uint8_t>(i % 7 == 0 ? 5 : i % 3));
  return f;
}

// Keeps the high four bits of each channel, red on top: {0xF0, 0x20, 0x10, 0x80} becomes 0xF218.
uint16_t Texel16(Rgba c) { return static_cast<uint16_t>((c.r >> 4) << 12 | (c.g >> 4) << 8 | (c.b >> 4) << 4 | c.a >> 4); }

TEST_F(SpriteFileTest, RunLengthFramesDecodeThroughThePaletteAndKeepTheirPlacement) {
  auto small = Frame(8, 8);
  auto wide = Frame(33, 16);
  // Canvas width and height, then the x and y offsets. The offsets carry extra high bits that the
  // loader must drop: 0xFFF6 is -10 and 0x8000 is -32768 as signed 16-bit values.
  wide.place = {40, 20, static_cast<int32_t>(0x1234FFF6), 0x00018000};
  ASSERT_EQ(Load(kvl::kit::SpriteFileV3(Palette(), {small, wide})), 1);
  ASSERT_EQ(set.mFrameCount, 2);
  const auto palette = Palette();
  for (int frame = 0; frame < 2; ++frame) {
    const auto& source = frame ? wide : small;
    const std::vector<uint16_t> texels = Texels(frame);
    for (size_t i = 0; i < texels.size(); ++i) ASSERT_EQ(texels[i], Texel16(palette[source.indices[i]])) << i;
    EXPECT_EQ(set.mFrames[frame].mTexture, &set.mTextures[frame]);
    // The low three flag bits are masked off and left unchecked.
    EXPECT_EQ(set.mTextures[frame].md_Flags & 0xFFFFFFF8u, 0x11200140u);
  }
  const SSpriteEngineData& f = set.mFrames[1];
  EXPECT_EQ(f.mWidth, 33);
  EXPECT_EQ(f.mCanvasWidth, 40);
  EXPECT_EQ(f.mCanvasHeight, 20);
  EXPECT_EQ(f.mXOffset, -10);  // low 16 bits, signed
  EXPECT_EQ(f.mYOffset, -32768);
  EXPECT_FLOAT_EQ(f.mAspect, 33.0f / 16);
  set.FlagAsSemitransparent();
  EXPECT_EQ(set.mTextures[0].md_Flags & TEFLAG_BLEND_MASK, 0x200u);
}

TEST_F(SpriteFileTest, AnEmptyVersionThreeSetStillReadsItsPaletteAndNewerVersionsStayEmpty) {
  ASSERT_EQ(Load(kvl::kit::SpriteFileV3(Palette(), {})), 1);
  EXPECT_EQ(set.mFrameCount, 0);
  ASSERT_NE(set.mPalette, nullptr);
  uint16_t first[2];
  // Converted entries take two bytes, so four bytes hold entries 0 and 1.
  std::memcpy(first, set.mPalette, 4);
  EXPECT_EQ(first[1], Texel16(Palette()[1]));
  // A version 4 head loads with success and keeps its count of 3, but the frames get no texture,
  // and the palette of the load before is gone.
  ASSERT_EQ(Load(kvl::kit::SpriteFileHead(4, 3)), 1);
  EXPECT_EQ(set.mFrameCount, 3);
  EXPECT_EQ(set.mFrames[2].mTexture, nullptr);
  EXPECT_EQ(set.mPalette, nullptr);
}

TEST(SpritePalette, EntriesConvertInPlaceToTheTexelFormat) {
  std::vector<uint8_t> p(1024);
  // The bytes of an entry lie blue, green, red, alpha.
  for (int i = 0; i < 256; ++i) p[i * 4] = 0x10, p[i * 4 + 1] = 0x20, p[i * 4 + 2] = 0xF0, p[i * 4 + 3] = 0x80;
  std::vector<uint8_t> four = p, five = p, other = p;
  ConvertSpritePalette(four.data(), 4);
  ConvertSpritePalette(five.data(), 5);
  ConvertSpritePalette(other.data(), 1);
  uint16_t texel;
  // Format 4 packs an entry into two bytes, so entry 255 moves from byte 1020 to byte 510.
  std::memcpy(&texel, &four[255 * 2], 2);
  EXPECT_EQ(texel, 0xF218);
  // Format 5 keeps four bytes an entry and swaps red and blue, so entry 255 stays at byte 1020.
  // Format 1 changes nothing.
  EXPECT_EQ(std::vector<uint8_t>(five.begin() + 1020, five.end()), (std::vector<uint8_t>{0xF0, 0x20, 0x10, 0x80}));
  EXPECT_EQ(other, p);
}

TEST_F(SpriteFileTest, WaveletFramesDecodeAsTheChosenVersion) {
  // The wavelet tables are global and may be left from an earlier test, so they are set up just
  // once.
  if (!gWaveLoadWavelet) InitWaveLoad();
  kvl::kit::WaveletSpriteFrame f;
  f.width = 8;
  f.height = 4;
  f.pixels.assign(32, Rgba{0xF0, 0x80, 0x10, 0xFF});
  f.place = {16, 16, -4, -4};
  ASSERT_EQ(Load(kvl::kit::SpriteFileV2({f, f})), 1);
  ASSERT_EQ(set.mFrameCount, 2);
  EXPECT_EQ(set.mFrames[1].mCanvasWidth, 16);
  auto* decoder = static_cast<CWaveLoad*>(set.mTextures[1].mData);
  EXPECT_EQ(decoder->ms_Header.version, kWaveSpriteVersion);
  EXPECT_EQ(decoder->ms_Header.qY, 0);
  // Frame 1 decodes properly only if the reader stopped exactly at the end of frame 0's blocks.
  const std::vector<uint16_t> texels = Texels(1);
  // Red high, blue low, opaque: a flat picture decodes close to its colour.
  EXPECT_GE(texels[9] >> 12, 0xE);
  EXPECT_LE((texels[9] >> 4) & 0xF, 0x2);
  EXPECT_EQ(texels[9] & 0xF, 0xF);
}

TEST_F(SpriteFileTest, WaveletFramesOfOddSidesDecodeWithinThePicture) {
  if (!gWaveLoadWavelet) InitWaveLoad();
  const Rgba colour{0xF0, 0x80, 0x10, 0xFF};
  std::vector<kvl::kit::WaveletSpriteFrame> frames;
  for (auto [w, h] : {std::pair{1, 1}, {5, 3}, {3, 9}, {255, 1}}) {
    kvl::kit::WaveletSpriteFrame f;
    f.width = w;
    f.height = h;
    f.pixels.assign(static_cast<size_t>(w * h), colour);
    frames.push_back(f);
  }
  ASSERT_EQ(Load(kvl::kit::SpriteFileV2(frames)), 1);
  ASSERT_EQ(set.mFrameCount, 4);
  for (int i = 0; i < 4; ++i) {
    const int w = frames[i].width, h = frames[i].height;
    auto* decoder = static_cast<CWaveLoad*>(set.mTextures[i].mData);
    ASSERT_EQ(decoder->ms_Header.width, w);
    ASSERT_EQ(decoder->ms_Header.height, h);
    // Whatever the 2 x 2 walk visits stays inside the picture: the guard behind it is untouched.
    std::vector<uint16_t> texels(static_cast<size_t>(w * h) + 64, 0xABCD);
    // The last value is the row pitch in bytes, two for each texel.
    SUnpackDestination to{texels.data(), w, h, w * 2};
    ASSERT_EQ(decoder->Decompress(&to), 1);
    for (size_t k = static_cast<size_t>(w * h); k < texels.size(); ++k) ASSERT_EQ(texels[k], 0xABCD) << w << "x" << h;
    // On odd sides the last texel sits in a block that reaches past the picture: in 5 x 3 it is at
    // x 4, y 2, with no neighbour to the right or below.
    const uint16_t last = texels[static_cast<size_t>(w * h) - 1];
    EXPECT_GE(last >> 12, 0xE) << w << "x" << h;
    EXPECT_LE((last >> 4) & 0xF, 0x2) << w << "x" << h;
    EXPECT_EQ(last & 0xF, 0xF) << w << "x" << h;
  }
}

TEST(WaveSprite, TheFrameHeaderBecomesAWaveletHeaderAndItsBlocksMustFit) {
  kvl::kit::WaveletSpriteFrame f;
  f.width = 6;
  f.height = 2;
  f.pixels.assign(12, Rgba{9, 9, 9, 9});
  f.q[0] = 3.3f, f.q[1] = 1.5f, f.q[2] = 0.5f, f.q[3] = 4.9f;
  std::vector<uint8_t> frame = kvl::kit::SpriteFileV2({f});
  frame.erase(frame.begin(), frame.begin() + 8);  // the frame record alone
  const auto path = fs::temp_directory_path() / ("wave-sprite-" + std::to_string(::getpid()));
  // Sends the bytes through a real file. Both left, the count of bytes that may still be read, and
  // header, which receives the raw frame header, can be null.
  const auto read = [&](const std::vector<uint8_t>& bytes, long* left, uint8_t* header, CWaveLoad& w) {
    FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    FILE* in = std::fopen(path.c_str(), "rb");
    const int result = w.LoadSprite(in, left, header);
    std::fclose(in);
    return result;
  };
  CWaveLoad w;
  long left = static_cast<long>(frame.size()) + 5;
  uint8_t header[kWaveSpriteHeaderBytes];
  ASSERT_EQ(read(frame, &left, header, w), 1);
  // LoadSprite takes what it read off the count, so the 5 bytes added on top remain.
  EXPECT_EQ(left, 5);
  EXPECT_EQ(std::memcmp(header, frame.data(), sizeof header), 0);
  EXPECT_EQ(w.ms_Header.version, kWaveSpriteVersion);
  EXPECT_EQ(w.ms_Header.depth, 32);
  EXPECT_EQ(w.ms_Header.flags, 0);
  EXPECT_EQ(w.ms_Header.average, 0u);
  EXPECT_EQ(w.ms_Header.qY, 4);   // 2 x 3.3 - 2, truncated
  EXPECT_EQ(w.ms_Header.qB, 2);   // 4 x 1.5 - 4
  EXPECT_EQ(w.ms_Header.qR, 0xFFFE);  // 4 x 0.5 - 4 = -2, low 16 bits
  EXPECT_EQ(w.ms_Header.qA, 3);   // 4.9 - 1
  struct Case {
    const char* name;
    int at;
    uint8_t value;
  } cases[] = {{"width 0", 4, 0}, {"width 257", 5, 1}, {"height 0", 6, 0}, {"no colour block", 36, 0}};
  for (const Case& c : cases) {
    auto bad = frame;
    bad[c.at] = c.value;
    if (c.at == 4 || c.at == 6) bad[c.at + 1] = 0;
    // Bytes 1, 1 make 1 + 256 = 257.
    if (c.at == 5) bad[4] = 1;
    if (c.at == 36) bad[37] = bad[38] = bad[39] = 0;
    EXPECT_EQ(read(bad, nullptr, nullptr, w), 0) << c.name;
    // The same object loaded a good frame before, so a refusal must also drop the blocks of the
    // earlier load.
    EXPECT_EQ(w.mColour, nullptr) << c.name;
  }
  left = static_cast<long>(frame.size()) - 1;  // the alpha block runs past the bytes left
  EXPECT_EQ(read(frame, &left, nullptr, w), 0);
  EXPECT_EQ(w.mAlpha, nullptr);
  auto cut = frame;
  cut.pop_back();  // the file itself ends early
  // Without a byte count to check against, the short read itself has to be noticed.
  EXPECT_EQ(read(cut, nullptr, nullptr, w), 0);
  fs::remove(path);
}

// Out-of-range floats behave as if held to the 32-bit limits before the low word is taken: 3e9
// gives 0x7FFFFFFF, whose low word is 0xFFFF, and -3e9 gives 0x80000000, whose low word is 0. A
// plain cast would be undefined there, and for NaN too.
TEST(SpriteQuant, FloatsTruncateTowardZeroIntoWords) {
  EXPECT_EQ(WaveQuantWord(2.9f), 2);
  EXPECT_EQ(WaveQuantWord(-1.5f), 0xFFFF);
  EXPECT_EQ(WaveQuantWord(NAN), 0);
  EXPECT_EQ(WaveQuantWord(3e9f), 0xFFFF);
  EXPECT_EQ(WaveQuantWord(-3e9f), 0);
}

TEST_F(SpriteFileTest, DamagedFilesAreRefusedWithNothingKept) {
  auto good = kvl::kit::SpriteFileV3(Palette(), {Frame(8, 8)});
  // Each case with the line the log gets for it.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* line;
  };
  const char* head = "Error: sprite file refused: version ";
  std::vector<Case> cases;
  cases.push_back({"version 1", kvl::kit::SpriteFileHead(1, 0), "version 1 with 0 frames"});
  // Three bytes can't fill the eight-byte head, so only the start of the message is compared, not
  // its numbers.
  cases.push_back({"short head", {3, 0, 0}, head});
  cases.push_back({"count past the bytes", kvl::kit::SpriteFileHead(3, 1000), "version 3 with 1000 frames"});
  cases.push_back({"negative count", kvl::kit::SpriteFileHead(2, -1), "version 2 with -1 frames"});
  // Version 3 needs its palette even with no frames; the same head followed by a palette loads.
  cases.push_back({"no palette", kvl::kit::SpriteFileHead(3, 0), "version 3 with 0 frames"});
  auto cut = good;
  cut.resize(cut.size() - 3);
  const char* first = "Error: sprite file refused: frame 1 of 1 is damaged";
  cases.push_back({"frame data cut", cut, first});
  auto wide = good;
  // The first frame record starts at 1032, after the 8-byte head and the palette of 256 x 4 bytes.
  // Bytes 0x01, 0x02 read as 0x0201 = 513.
  wide[1032 + 4] = 0x01, wide[1032 + 5] = 0x02;  // width 513
  cases.push_back({"frame too wide", wide, first});
  auto empty = good;
  empty[1032 + 6] = 0, empty[1032 + 7] = 0;
  cases.push_back({"frame of height 0", empty, first});
  kvl::kit::WaveletSpriteFrame odd;
  odd.width = 8;
  odd.height = 4;
  odd.pixels.assign(32, Rgba{1, 2, 3, 4});
  auto wavelet = kvl::kit::SpriteFileV2({odd, odd});
  // Frame 1 is whole and frame 2 lacks its last byte, yet the good frame must not be kept either.
  wavelet.resize(wavelet.size() - 1);
  cases.push_back({"wavelet block cut", wavelet, "Error: sprite file refused: frame 2 of 2 is damaged"});
  for (const auto& [name, bytes, line] : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Load(bytes), 0) << name;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(line), std::string::npos) << name << ": " << log;
    EXPECT_EQ(set.mFrameCount, 0) << name;
    EXPECT_EQ(set.mFrames, nullptr) << name;
    // A damaged file goes to the log on stderr but not to the error handler, unlike a missing
    // file, which is entered there.
    EXPECT_EQ(gei_ErrorHandler.mCount, 0) << name;
  }
}

TEST_F(SpriteFileTest, AMissingFileIsReportedAndALoadDuringTheSplashStepsIt) {
  EXPECT_EQ(CSpriteFileIO::Load(&set, "/nonexistent/x.spr", 0), 0);
  ASSERT_EQ(gei_ErrorHandler.mCount, 1);
  EXPECT_EQ(gei_ErrorHandler.mEntries[0].code, kErrFileNotFound);
  EXPECT_EQ(gei_ErrorHandler.mEntries[0].severity, 2);
  CSplash splash;
  // Marked open by hand, since the step is counted without Init or any splash pictures.
  splash.mOpen = true;
  gei_Splash = &splash;
  const auto draw = gDrawImage;
  gDrawImage = nullptr;
  // With this flag up, loading a sprite file advances gei_Splash by one step.
  gei_System.ms_Flags = SYSTEM_SPLASH;
  EXPECT_EQ(Load(kvl::kit::SpriteFileV3(Palette(), {Frame(8, 8)})), 1);
  EXPECT_EQ(splash.mSteps, 1);
  gei_System.ms_Flags = 0;
  // The splash is a local, so the global pointer must be cleared before it goes out of scope.
  gei_Splash = nullptr;
  gDrawImage = draw;
  splash.mOpen = false;
}

TEST(WholePicture, TheUsedPartIsCutIntoTilesSharingThePixels) {
  SSpriteEngineData picture;
  ASSERT_EQ(picture.Init(40, 20), 1);
  // 33 columns are cut into tiles of 16, 16 and 1. From column 2 and row 1 they reach column 35
  // and row 17, inside the 40 x 20 picture.
  picture.SetUsedPart(33, 16);
  ASSERT_EQ(picture.GeneratePartialTexture(2, 1), 1);
  ASSERT_EQ(picture.TileCount(), 3);
  const int32_t widths[3] = {16, 16, 1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(picture.mTexture[i].mSrcWidth, widths[i]);
    EXPECT_EQ(picture.mTexture[i].mSrcHeight, 16);
    // The tiles copy nothing: they point into the picture's pixels and step by its full row of 40.
    // Their data starts at bytes 84, 116 and 148.
    EXPECT_EQ(picture.mTexture[i].mRowLength, 40);
    EXPECT_EQ(picture.mTexture[i].mData, picture.mPixels + (1 * 40 + 2 + 16 * i) * 2);
  }
  // Setting the same used part again keeps the tiles; a different one drops them, since they no
  // longer match.
  picture.SetUsedPart(33, 16);
  EXPECT_EQ(picture.TileCount(), 3);
  picture.SetUsedPart(40, 20);
  EXPECT_EQ(picture.TileCount(), 0);
}

TEST(WholePicture, ResizingScalesByNearestPixelAndAZeroHeightHasNoAspect) {
  SSpriteEngineData picture;
  ASSERT_EQ(picture.Init(2, 2), 1);
  auto* t = reinterpret_cast<uint16_t*>(picture.mPixels);
  t[0] = 1, t[1] = 2, t[2] = 3, t[3] = 4;
  ASSERT_EQ(picture.PortResize(4, 2), 1);
  // The pixels are fetched again because resizing may have replaced the buffer.
  t = reinterpret_cast<uint16_t*>(picture.mPixels);
  // Column x of the new picture reads column x * 2 / 4 of the old one, so columns 0 to 3 read 0,
  // 0, 1, 1.
  EXPECT_EQ(std::vector<uint16_t>(t, t + 8), (std::vector<uint16_t>{1, 1, 2, 2, 3, 3, 4, 4}));
  SSpriteEngineData flat;
  ASSERT_EQ(flat.Init(5, 0), 1);
  // Width over height would be 5 / 0 here, so the aspect is held at 0.
  EXPECT_EQ(flat.mAspect, 0.0f);
}

}  // namespace
