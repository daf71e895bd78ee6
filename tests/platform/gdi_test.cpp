/*
 * Drives the GDI-style calls through handles as a game would: get a device context, select a font
 * and a bitmap into it, draw or measure, then put things back and release. Drawing is checked by
 * reading the bytes of the bitmap's own pixel memory. Live handles, the log-once memory and the
 * configuration are process-wide, so the tests compare counts with a starting value, reset the log
 * memory or restore what they changed. The last tests register font files by game path.
 */
#include "platform/gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "base/config.h"
#include "tests/kit/fork_builder.h"
#include "tests/platform/font_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace NS_Tessel;

// Registering during static initialisation puts the environment in place before the first test
// runs. GoogleTest owns the object and deletes it.
testing::Environment* const gFonts =
    testing::AddGlobalTestEnvironment(new kvl::test::HostFonts({"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}));

// The colour table follows the header directly, which is the layout CreateDIBSection reads through
// the cast to tagBITMAPINFO. All 256 entries are present, enough for any 8-bit bitmap.
struct Dib {
  tagBITMAPINFOHEADER head{};
  tagRGBQUAD colours[256]{};
};

// Builds a header with a grey ramp in which entry i has brightness i, so white text is stored as
// index 255. A negative height asks for rows from the top down, a positive one for rows from the
// bottom up.
Dib Header(int width, int height, int bits, uint32_t used = 0) {
  Dib d;
  d.head.biSize = sizeof d.head;
  d.head.biWidth = width;
  d.head.biHeight = height;
  d.head.biBitCount = static_cast<WORD>(bits);
  d.head.biClrUsed = used;
  for (int i = 0; i < 256; ++i) d.colours[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
  return d;
}

InternalHandle* MakeDib(Dib& d, void** bits) {
  return CreateDIBSection(nullptr, reinterpret_cast<const tagBITMAPINFO*>(&d), 0, bits, nullptr, 0);
}

// A width of 0 keeps the face's natural proportions; any other value stretches or narrows the
// letters.
InternalHandle* SignFont(int height, int width = 0, bool underline = false) {
  tagLOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfWeight = 400;
  lf.lfUnderline = underline;
  std::strcpy(lf.lfFaceName, "DejaVu Sans");
  return CreateFontIndirect(&lf);
}

TEST(Gdi, DeviceContextReferencesAndStockObjects) {
  const size_t before = kvl::GdiLiveHandles();
  InternalHandle* dc = GetDC(nullptr);
  EXPECT_EQ(kvl::GdiLiveHandles(), before + 3);  // the DC, its stock font and stock bitmap
  // A compatible context is the same handle with one more reference. DeleteDC drops that one, so
  // the calls below still work until ReleaseDC drops the last.
  EXPECT_EQ(CreateCompatibleDC(dc), dc);
  EXPECT_EQ(DeleteDC(dc), 1);
  // Setters answer the previous value: the mode starts at 1, so setting 3 gives 1, and setting 1
  // then gives 3.
  EXPECT_EQ(SetMapMode(dc, 3), 1);
  EXPECT_EQ(SetMapMode(dc, 1), 3);
  // The first answer is the initial colour, white. The top byte is dropped on storing, so the next
  // call gives back 0x00123456.
  EXPECT_EQ(SetTextColor(dc, 0xFF123456), 0x00FFFFFFu);
  EXPECT_EQ(SetTextColor(dc, 0), 0x00123456u);
  EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
  EXPECT_EQ(kvl::GdiLiveHandles(), before);
  // The dead handle is refused, not touched.
  EXPECT_EQ(SetMapMode(dc, 2), 0);
  EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
  EXPECT_EQ(DeleteObject(dc), 0);
}

TEST(Gdi, SelectionAndDeletionRules) {
  InternalHandle* dc = GetDC(nullptr);
  Dib d = Header(4, 4, 8);
  void* bits = nullptr;
  InternalHandle* bitmap = MakeDib(d, &bits);
  ASSERT_TRUE(bitmap && bits);
  // SelectObject answers the object it replaces. The caller has to keep it, because a bitmap can
  // be deleted only after something else has been selected in its place.
  InternalHandle* stock = SelectObject(dc, bitmap);
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(DeleteObject(bitmap), 0);  // still selected
  EXPECT_EQ(SelectObject(dc, stock), bitmap);
  EXPECT_EQ(DeleteObject(bitmap), 1);

  testing::internal::CaptureStderr();
  EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(SelectObject(dc, dc), nullptr);
  EXPECT_EQ(SelectObject(dc, bitmap), nullptr);  // deleted
  const std::string log = testing::internal::GetCapturedStderr();
  // At most one line for two refusals; the bound also holds if the message was already used up
  // earlier in the process.
  EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 1);
  ReleaseDC(nullptr, dc);
}

TEST(Gdi, DibSectionRefusalsAreLoggedOnce) {
  // The log-once memory lasts for the whole process, so a refusal in an earlier test would
  // otherwise leave no line to count here.
  kvl::gdi_text::ForgetLoggedOnceForTests();
  struct Case {
    int width, height, bits;
    UINT usage;
  };
  // Each row breaks one rule: 16 bits per pixel, usage 1, width 0, then a height and a width of
  // 16385. Two rounds make ten refusals but one log line.
  const Case cases[] = {{4, 4, 16, 0}, {4, 4, 8, 1}, {0, 4, 8, 0}, {4, 16385, 8, 0}, {16385, 1, 32, 0}};
  testing::internal::CaptureStderr();
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      Dib d = Header(c.width, c.height, c.bits);
      void* bits = nullptr;
      EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<const tagBITMAPINFO*>(&d), c.usage, &bits, nullptr, 0),
                nullptr);
    }
  }
  const std::string log = testing::internal::GetCapturedStderr();
  size_t n = 0;
  for (size_t at = log.find("CreateDIBSection: only usage 0"); at != std::string::npos;
       at = log.find("CreateDIBSection: only usage 0", at + 1)) {
    ++n;
  }
  EXPECT_EQ(n, 1u) << log;
  Dib d = Header(4, 4, 8);
  // The header is valid here; the call is refused because there is nowhere to store the pixel
  // pointer.
  EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<const tagBITMAPINFO*>(&d), 0, nullptr, nullptr, 0), nullptr);
}

// Text drawn into the bitmap kinds must land on the same pixels: strides without padding, bottom-up rows.
TEST(Gdi, TextLandsOnTheSamePixelsInEveryBitmapKind) {
  // Three pixels make rows of 3 bytes at 8 bits and 9 bytes at 24 bits. Neither is a multiple of
  // four, so any row padding would shift the pixels compared below.
  constexpr int w = 3, h = 24;
  InternalHandle* dc = GetDC(nullptr);
  InternalHandle* font = SignFont(-20, 0);
  InternalHandle* oldFont = SelectObject(dc, font);
  SetTextColor(dc, 0x00FFFFFF);

  auto draw = [&](int height, int bits, std::vector<uint8_t>& out) {
    Dib d = Header(w, height, bits);
    void* mem = nullptr;
    InternalHandle* bitmap = MakeDib(d, &mem);
    const int stride = w * bits / 8;
    // Uses h rather than height, which may be negative. The fill 0x11 differs from 255, so
    // untouched pixels can be told from text.
    std::memset(mem, 0x11, static_cast<size_t>(stride) * h);
    InternalHandle* old = SelectObject(dc, bitmap);
    EXPECT_EQ(TextOut(dc, -2, 0, "W", 1), 1);
    out.assign(static_cast<uint8_t*>(mem), static_cast<uint8_t*>(mem) + stride * h);
    // The bitmap must be deselected first, or DeleteObject would refuse it and the handle would
    // leak.
    SelectObject(dc, old);
    DeleteObject(bitmap);
  };
  std::vector<uint8_t> top8, bottom8, top24;
  draw(-h, 8, top8);
  draw(h, 8, bottom8);
  draw(-h, 24, top24);
  int marked = 0;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const uint8_t v = top8[r * w + c];
      ASSERT_TRUE(v == 0x11 || v == 255) << "untouched or the text colour's index";
      marked += v == 255;
      // Row r counted from the top is stored as row h - 1 - r, so row 0 is found at row 23.
      EXPECT_EQ(bottom8[(h - 1 - r) * w + c], v);
      // A 24-bit row takes 9 bytes and a pixel 3; the 1 picks the middle byte. Row 2, column 1 is
      // read at 18 + 3 + 1 = 22.
      EXPECT_EQ(top24[r * 9 + c * 3 + 1], v == 255 ? 255 : 0x11);
    }
  }
  EXPECT_GT(marked, 0);
  SelectObject(dc, oldFont);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
}

TEST(Gdi, NearestPaletteIndexLowestWinsATie) {
  InternalHandle* dc = GetDC(nullptr);
  InternalHandle* font = SignFont(-30);
  SelectObject(dc, font);
  // Four colours in use, so the rest of the grey ramp must not be considered.
  Dib d = Header(20, -30, 8, 4);
  d.colours[0] = {0, 0, 0, 0};
  d.colours[1] = {0, 0, 250, 0};  // red 250
  d.colours[2] = {0, 0, 250, 0};  // the same again
  d.colours[3] = {255, 255, 255, 0};
  void* mem = nullptr;
  InternalHandle* bitmap = MakeDib(d, &mem);
  SelectObject(dc, bitmap);
  // Red 240 is 10 away from entries 1 and 2 alike and much further from black and white, so the
  // lower index, 1, has to win.
  SetTextColor(dc, 0x000000F0);  // red 240
  TextOut(dc, 0, 0, "H", 1);
  const auto* p = static_cast<const uint8_t*>(mem);
  // The bitmap has 20 * 30 = 600 bytes. A maximum of 1 shows that text was drawn and that neither
  // entry 2 nor 3 was used.
  EXPECT_EQ(*std::max_element(p, p + 600), 1);
  ReleaseDC(nullptr, dc);
}

TEST(Gdi, MeasuringWithWidthAndWithoutFont) {
  InternalHandle* dc = GetDC(nullptr);
  InternalHandle* plain = SignFont(-20, 0);
  SelectObject(dc, plain);
  tagSIZE size{};
  EXPECT_EQ(GetTextExtentPoint(dc, "Ride", 4, nullptr), 0);
  ASSERT_EQ(GetTextExtentPoint(dc, "Ride", 4, &size), 1);
  // The height comes back as it was requested, sign included.
  EXPECT_EQ(size.cy, -20);
  const LONG unscaled = size.cx;
  EXPECT_GT(unscaled, 0);
  tagSIZE wide{};
  InternalHandle* stretched = SignFont(-20, 40);
  SelectObject(dc, stretched);
  ASSERT_EQ(GetTextExtentPoint(dc, "Ride", 4, &wide), 1);
  EXPECT_GT(wide.cx, unscaled);
  // The address of a local was never handed out as a handle, so it is refused.
  EXPECT_EQ(GetTextExtentPoint(reinterpret_cast<InternalHandle*>(&size), "Ride", 4, &wide), 0);
  // Released before the deletions because the stretched font is still selected, and a selected
  // object cannot be deleted.
  ReleaseDC(nullptr, dc);
  DeleteObject(plain);
  DeleteObject(stretched);
}

// Lays out a game folder with a plain font file and an empty file whose font sits in a resource
// fork beside it. The configuration is global, so it is saved first and put back afterwards.
class AddFontResourceTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = kvl::config();
    kvl::config().gameFolder = dir_ / "game";
    kvl::config().userFolder = dir_ / "user";
    fs::create_directories(dir_ / "user");
    kvl::test::WriteBytes(dir_ / "game" / "Fonts" / "Sign.ttf",
                          kvl::test::FileBytes(kvl::test::kDejaVu / "DejaVuSansMono.ttf"));
    kvl::test::WriteBytes(dir_ / "game" / "Fonts" / "MacSign", {});
    kvl::test::WriteBytes(dir_ / "game" / "Fonts" / "MacSign.rsrc",
                          kvl::test::BuildFork({{kvl::test::FourCC("sfnt"), 5, "",
                                                 kvl::test::FileBytes(kvl::test::kDejaVu / "DejaVuSerif.ttf")}}));
  }
  void TearDown() override { kvl::config() = saved_; }
  kvl::test::TempDir dir_;
  kvl::Config saved_;
};

// Either separator style and any letter case reach a file in the game folder. The absolute path
// and the one through ".." both lead to a file that exists, so they are refused for their form.
TEST_F(AddFontResourceTest, OnlyGamePathsResolve) {
  EXPECT_EQ(AddFontResource("fonts\\sign.ttf"), 1);
  EXPECT_EQ(AddFontResource("Fonts:MacSign"), 1);
  EXPECT_EQ(AddFontResource(nullptr), 0);
  const std::string absolute = (dir_ / "game" / "Fonts" / "Sign.ttf").string();
  EXPECT_EQ(AddFontResource(absolute.c_str()), 0);
  EXPECT_EQ(AddFontResource("../game/Fonts/Sign.ttf"), 0);
  EXPECT_EQ(AddFontResource("Fonts/Missing.ttf"), 0);
}

}  // namespace
