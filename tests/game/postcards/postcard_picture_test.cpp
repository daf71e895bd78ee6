// The postcard picture: the box resize against a plain reference, the blend, the card composed from
// the kit's five pictures, the preview and the JPEG file read back by libjpeg.
#include "game/postcards/postcard_picture.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <vector>

#include "game/shell/korvoland.h"
#include "game/view/engine_files.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/pictures.h"

namespace {

namespace pc = kvl::online::postcard;
using pc::BoxOutput;

// A source of 4-byte pixels whose bytes vary with position, so a wrong block shows.
std::vector<uint8_t> Pattern(uint32_t w, uint32_t h) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) p[(static_cast<size_t>(y) * w + x) * 4 + c] = static_cast<uint8_t>(x * 7 + y * 13 + c * 61);
  return p;
}

// Channel c of the block average over an n x n block at (bx, by): each row averaged first, then the rows.
uint8_t BlockAverage(const std::vector<uint8_t>& p, uint32_t w, uint32_t bx, uint32_t by, uint32_t n, int c) {
  uint32_t rows = 0;
  for (uint32_t y = 0; y < n; ++y) {
    uint32_t row = 0;
    for (uint32_t x = 0; x < n; ++x) row += p[((by * n + y) * w + bx * n + x) * 4 + c];
    rows += row / n;
  }
  return static_cast<uint8_t>(rows / n);
}

TEST(PostcardResize, TheScalingCasesOfTheGrabAndThePreview) {
  // Step and count tables: widening 100 to 320, reducing 1024 to 320 and the card to its preview.
  EXPECT_EQ((100u * 65536u + 32768u) / 320u, 20582u);
  const auto widen = pc::StepCounts(100, 320);
  EXPECT_EQ(widen[0], 0);
  EXPECT_EQ(widen[1], 0);
  EXPECT_EQ(widen[2], 0);
  EXPECT_EQ(widen[3], 1);
  const auto wide = pc::StepCounts(1024, 320);
  EXPECT_EQ(std::accumulate(wide.begin(), wide.end(), 0u), 1024u);
  for (uint8_t count : wide) EXPECT_TRUE(count == 3 || count == 4);
  for (uint8_t count : pc::StepCounts(640, 160)) EXPECT_EQ(count, 4);

  struct Case {
    uint32_t w, h, tw, th, block;
    BoxOutput output;
  };
  const Case cases[] = {
      {640, 480, 320, 240, 2, BoxOutput::kGrab},  // a 2 x 2 block, rows averaged first
      {320, 240, 320, 240, 1, BoxOutput::kGrab},  // the read-back as it is, its alpha dropped
      {640, 240, 160, 60, 4, BoxOutput::kRgbx},   // the card's preview
  };
  for (const Case& c : cases) {
    const auto source = Pattern(c.w, c.h);
    std::vector<uint8_t> out(static_cast<size_t>(c.tw) * c.th * 4, 0xEE);
    ASSERT_TRUE(pc::BoxResize(source.data(), c.w, c.h, out.data(), c.tw, c.th, c.output));
    for (uint32_t y = 0; y < c.th; y += 7)
      for (uint32_t x = 0; x < c.tw; x += 11) {
        const uint8_t* p = &out[(static_cast<size_t>(y) * c.tw + x) * 4];
        if (c.output == BoxOutput::kGrab) {
          ASSERT_EQ(p[0], 255);
          for (int k = 0; k < 3; ++k) ASSERT_EQ(p[k + 1], BlockAverage(source, c.w, x, y, c.block, k)) << c.w << " " << x << "," << y;
        } else {
          for (int k = 0; k < 3; ++k) ASSERT_EQ(p[k], BlockAverage(source, c.w, x, y, c.block, k + 1)) << x << "," << y;
          ASSERT_EQ(p[3], 255);
        }
      }
  }

  // A row of 100 widened to 320: pixel 0 shown three times before it is consumed, the last pixel
  // repeated once the row is used up.
  const auto row = Pattern(100, 1);
  std::vector<uint8_t> out(320 * 4);
  ASSERT_TRUE(pc::BoxResize(row.data(), 100, 1, out.data(), 320, 1, BoxOutput::kGrab));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(out[x * 4 + 1], row[0]) << x;
  EXPECT_EQ(out[319 * 4 + 1], row[99 * 4]);
}

TEST(PostcardBlend, AlphaOverTheDestinationDividesBy256) {
  struct Case {
    uint8_t alpha, source, under, want;
  };
  const Case cases[] = {{255, 255, 251, 254}, {255, 0, 251, 0}, {0, 200, 251, 251}, {128, 0, 200, 100}};
  for (const Case& c : cases) {
    PostcardBitmap layer(1, 1, 4), onto(1, 1, 4);
    const uint8_t s[4] = {c.alpha, c.source, c.source, c.source};
    const uint8_t d[4] = {7, c.under, c.under, c.under};
    std::copy(s, s + 4, layer.pixels);
    std::copy(d, d + 4, onto.pixels);
    layer.alphablt(onto, 0, 0);
    EXPECT_EQ(onto.pixels[0], 255);
    EXPECT_EQ(onto.pixels[1], c.want) << int(c.alpha) << " " << int(c.source) << " over " << int(c.under);
  }
}

class PostcardCard : public kvl::test::RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    InstallEngineFileCallbacks();
    for (const auto& [path, bytes] : kvl::kit::PostcardPictures()) {
      std::string relative = path;
      for (char& ch : relative)
        if (ch == ':') ch = '/';
      Put(game(), relative, std::string(bytes.begin(), bytes.end()));
    }
  }
  // The card's pixel at (x, y): alpha, red, green, blue.
  static std::array<uint8_t, 4> At(const Postcard& card, uint32_t x, uint32_t y) {
    const uint8_t* p = card.slots[Postcard::kCard].pixels + (y * 640 + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  static std::array<uint8_t, 4> Background() { return {0xFF, 0xFB, 0xF8, 0xC6}; }
};

TEST_F(PostcardCard, TheKitPicturesComposeAtTheirPlaces) {
  Postcard card;
  ASSERT_TRUE(card.load_sources());
  for (int k = 0; k < 5; ++k) {
    const auto [w, h] = kvl::kit::PostcardPictureSize(k);
    EXPECT_EQ(card.slots[k].width, static_cast<uint32_t>(w)) << k;
    EXPECT_EQ(card.slots[k].height, static_cast<uint32_t>(h)) << k;
    EXPECT_EQ(card.slots[k].bytesPerPixel, 4u);
    // Stored alpha, red, green, blue.
    const auto want = kvl::kit::PostcardPixel(k, 1, 0);
    const uint8_t* p = card.slots[k].pixels + 4;
    EXPECT_EQ(p[0], want.a);
    EXPECT_EQ(p[1], want.r);
    EXPECT_EQ(p[3], want.b);
  }
  EXPECT_EQ(card.slots[Postcard::kCard].width, 640u);
  EXPECT_EQ(card.slots[Postcard::kScreen].pixels, nullptr);
  card.generate();
  // The stamp's opaque top row at (544, 0) shows its own colour; its clear bottom row the background.
  const auto stamp = kvl::kit::PostcardPixel(2, 0, 0);
  auto over = [](int source, int under) { return static_cast<uint8_t>(under + (((source - under) * 255) >> 8)); };
  EXPECT_EQ(At(card, 544, 0), (std::array<uint8_t, 4>{255, over(stamp.r, 0xFB), over(stamp.g, 0xF8), over(stamp.b, 0xC6)}));
  EXPECT_EQ(At(card, 544, 23), Background());
  EXPECT_EQ(At(card, 300, 100), Background());  // nothing over the middle without a screen picture
  EXPECT_NE(At(card, 477, 6), Background());    // the franking mark
  EXPECT_NE(At(card, 321, 218), Background());  // the legal notice
  EXPECT_NE(At(card, 4, 159), Background());    // the studio logo
  EXPECT_NE(At(card, 182, 0), Background());    // the game logo

  // The same card every time.
  std::vector<uint8_t> first(card.slots[Postcard::kCard].pixels, card.slots[Postcard::kCard].pixels + 640 * 240 * 4);
  card.generate();
  EXPECT_TRUE(std::equal(first.begin(), first.end(), card.slots[Postcard::kCard].pixels));

  // Without the stamp's file the card lacks only the stamp.
  std::filesystem::remove(game() / "data/postcard/stamp.tga");
  Postcard bare;
  bare.load_sources();
  EXPECT_EQ(bare.slots[Postcard::kStamp].pixels, nullptr);
  bare.generate();
  EXPECT_EQ(At(bare, 544, 0), Background());
  EXPECT_EQ(At(bare, 477, 6), At(card, 477, 6));
  EXPECT_EQ(At(bare, 182, 0), At(card, 182, 0));
}

TEST_F(PostcardCard, LayersThatDoNotFitAreClippedOrSkipped) {
  // An 8-bit picture loads as its indices; an oversized 32-bit one replaces the stamp.
  kvl::kit::TgaOptions mapped;
  mapped.type = 1;
  mapped.bits = 8;
  mapped.topDown = true;
  mapped.map = {{10, 20, 30, 255}, {40, 50, 60, 255}};
  std::vector<kvl::kit::Rgba> indices(12 * 10, kvl::kit::Rgba{1, 0, 0, 0});
  const auto eight = kvl::kit::TgaPicture(12, 10, mapped, indices);
  Put(game(), "data/postcard/legal.tga", std::string(eight.begin(), eight.end()));
  std::vector<kvl::kit::Rgba> big(300 * 400, kvl::kit::Rgba{0, 0, 0, 255});
  const auto oversized = kvl::kit::Tga(300, 400, 32, true, big);
  Put(game(), "data/postcard/stamp.tga", std::string(oversized.begin(), oversized.end()));

  Postcard card;
  card.load_sources();
  EXPECT_EQ(card.slots[Postcard::kLegal].bytesPerPixel, 1u);
  EXPECT_EQ(card.slots[Postcard::kLegal].pixels[0], 1);
  EXPECT_EQ(card.slots[Postcard::kStamp].width, 300u);
  card.generate();
  EXPECT_EQ(At(card, 321, 218), Background());  // the 8-bit layer is skipped
  // The stamp reaches the card's far corner and no further: black, opaque.
  EXPECT_EQ(At(card, 639, 239), (std::array<uint8_t, 4>{255, 0, 0, 0}));
  EXPECT_EQ(At(card, 543, 0), Background());
  // Blending never writes outside the destination.
  PostcardBitmap small(2, 2, 4);
  std::fill(small.pixels, small.pixels + 16, 9);
  card.slots[Postcard::kStamp].alphablt(small, 1, 1);
  card.slots[Postcard::kStamp].alphablt(small, 5, 5);
  EXPECT_EQ(small.pixels[0], 9);
  EXPECT_EQ(small.pixels[12], 255);
}

TEST_F(PostcardCard, PreviewsOfACardAndOfAnUnloadedOne) {
  Postcard unloaded;
  std::vector<uint8_t> rgbx(160 * 60 * 4, 0xAA), words(160 * 60 * 2, 0xAA);
  ASSERT_TRUE(unloaded.generate_preview_into_buffer(rgbx.data(), 160, 60, 1));
  ASSERT_TRUE(unloaded.generate_preview_into_buffer(words.data(), 160, 60, 2));
  for (size_t i = 0; i < rgbx.size(); i += 4) ASSERT_EQ(rgbx[i + 3], 255);
  EXPECT_EQ(std::count(rgbx.begin(), rgbx.end(), 0), 160 * 60 * 3);
  for (size_t i = 0; i < words.size(); i += 2) ASSERT_EQ(words[i] | words[i + 1] << 8, 0x000F);
  EXPECT_FALSE(unloaded.generate_preview_into_buffer(nullptr, 160, 60, 1));
  EXPECT_FALSE(unloaded.generate_preview_into_buffer(rgbx.data(), 160, 60, 3));

  Postcard card;
  card.load_sources();
  card.generate();
  ASSERT_TRUE(card.generate_preview_into_buffer(words.data(), 160, 60, 2));
  // The middle of the card is background: red FB, green F8, blue C6 in their top nibbles.
  const size_t middle = (30 * 160 + 80) * 2;
  EXPECT_EQ(words[middle] | words[middle + 1] << 8, 0xFFCF);
}

// The JPEG file decoded by libjpeg: its size and the background's colour within the codec's error.
std::vector<uint8_t> Decode(const std::filesystem::path& path, uint32_t& width, uint32_t& height) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return {};
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  width = info.output_width;
  height = info.output_height;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * info.output_components);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &rgb[static_cast<size_t>(info.output_scanline) * width * info.output_components];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return rgb;
}

TEST_F(PostcardCard, TheCardIsSavedAsAJpegOrRefusedWithoutEndingTheGame) {
  Postcard card;
  card.load_sources();
  card.generate();
  const auto path = user() / "card.jpg";
  ASSERT_TRUE(card.save(path.c_str()));
  uint32_t width = 0, height = 0;
  const auto rgb = Decode(path, width, height);
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 240u);
  const uint8_t* middle = &rgb[(120 * 640 + 300) * 3];
  EXPECT_NEAR(middle[0], 0xFB, 4);
  EXPECT_NEAR(middle[1], 0xF8, 4);
  EXPECT_NEAR(middle[2], 0xC6, 4);

  // A folder that does not exist, a device that takes no bytes, a card never made: false, and on.
  EXPECT_FALSE(card.save((user() / "missing/card.jpg").c_str()));
  EXPECT_FALSE(std::filesystem::exists(user() / "missing"));
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_FALSE(card.save("/dev/full"));
  }
  EXPECT_FALSE(Postcard().save((user() / "empty.jpg").c_str()));
}

}  // namespace
