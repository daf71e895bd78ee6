// Interface fonts, colour ramps, string helpers, anti-aliased lines and the pointed thing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/interface/InterfaceFont.h"
#include "game/interface/Intrface.h"
#include "game/interface/UI_Colours.h"
#include "studio/XnIUnicodeToMB.h"
#include "studio/draw/XnFontRenderParams.h"

namespace {

// A font with known sizes: w is 5 wide and other characters are 4. Its height of 300 does not fit
// in a byte, which shows what the wrapper keeps of it: 300 - 256 = 44.
class WidthFont : public XnIFont {
 public:
  uint32_t GetCaps() override { return 0; }
  uint32_t GetType() override { return 0; }
  uint32_t GetVerticalSpacing() override { return 300; }
  XnIMBToUnicode* GetMBToUnicode() override { return nullptr; }
  XnSize GetCharSize(uint16_t code) override { return {uint32_t(code == 'w' ? 5 : 4), GetVerticalSpacing()}; }
  // Moves the caller's pointer on by one byte for each character read.
  uint16_t GetCharIndex(const uint8_t*& text) override { return *text++; }
  uint16_t GetCharCount() override { return 255; }
};

TEST(Fonts, GlyphTableFontCountsTheSecondIndex) {
  InterfaceFont font;
  font.Gen8x8DebugFont(255, 16, 0, 24, 16);
  // The second index is included, so 0 to 2 covers three characters of 16. A second index of 0
  // after a later start means up to the end, but 0 to 0 measures nothing.
  EXPECT_EQ(font.GetWidth(u"abcd", 0, 2), 48);
  EXPECT_EQ(font.GetWidth(u"abcd", 2, 0), 32);  // from 2 to the last character
  EXPECT_EQ(font.GetWidth(u"abcd", 0, 0), 0);
  EXPECT_EQ(font.GetWidth(u"", 0, 3), 0);
  EXPECT_EQ(font.GetCharWidth(u'a'), 16);
  // Code 256 lies beyond the 255 characters the font was made with.
  EXPECT_EQ(font.GetCharWidth(u'\u0100'), 0);
  EXPECT_EQ(font.GetHeight(), 24);
  EXPECT_EQ(font.LastCharIn(u"abcd", 0, 100), 0);
  font.Release();
  EXPECT_EQ(font.GetWidth(u"abcd", 0, 2), 0);
  EXPECT_EQ(font.mSpacing, 0);
}

TEST(Fonts, WrapperMeasuresThroughTheStudioFont) {
  WidthFont studio;
  // The font is on the stack, so its count starts high enough that a wrapper letting go cannot
  // bring it to zero.
  studio.m_refCount = 100;
  InterfaceFontWrapper wrapper(&studio);
  EXPECT_EQ(wrapper.GetHeight(), 44);  // 300, low byte
  EXPECT_EQ(wrapper.GetWidth(u"abc", 2, 2), 0);
  // An end beyond the text stops at its last character: three times 4. Equal indices measure
  // nothing.
  EXPECT_EQ(wrapper.GetWidth(u"abc", 0, 10), 12);
  // Gives the character that uses up the width: after 4 and 8, the third a passes 10, so the
  // answer is 2, while two w reach 10 exactly and give 1. Text that ends early gives its last
  // character, and a width of 0 gives the one before the start.
  EXPECT_EQ(wrapper.LastCharIn(u"aaaa", 0, 10), 2);
  EXPECT_EQ(wrapper.LastCharIn(u"ww", 0, 10), 1);
  EXPECT_EQ(wrapper.LastCharIn(u"a", 0, 10), 0);
  EXPECT_EQ(wrapper.LastCharIn(u"aaaa", 3, 0), 2);
  InterfaceFontWrapper none;
  EXPECT_EQ(none.GetHeight(), 0);
  EXPECT_EQ(none.GetWidth(u"abc", 0, 3), 0);
}

TEST(Fonts, InGameFontFollowsTheScreen) {
  UI_MakeInGameFont(1024, 768);
  ASSERT_NE(gInGameFont, nullptr);
  EXPECT_EQ(gInGameFont->GetCharWidth(u'A'), 16);
  EXPECT_EQ(gInGameFont->GetHeight(), 24);
  UI_ReleaseInGameFont();
  EXPECT_EQ(gInGameFont, nullptr);
  EXPECT_EQ(gUIFontTable[13 + 5].mFontIndex, 5);
}

TEST(Colours, RampsRunFromBlackToFull) {
  CColours colours;
  // The values fit step * 255 / 9 rounded down: step 5 gives 141 and step 3 gives 85. Plain red
  // and yellow sit at step 5, while white is full.
  EXPECT_EQ(colours.mRamps[0][5].red, 141);
  EXPECT_EQ(colours.mRed.red, 141);
  EXPECT_EQ(colours.mBlack.red, 0);
  EXPECT_EQ(colours.mWhite.blue, 255);
  EXPECT_EQ(colours.mYellow.green, 141);
  EXPECT_EQ(colours.mYellow.blue, 0);
  EXPECT_EQ(colours.mRamps[4][3].green, 85);
}

TEST(Strings, CaseBlindTestsAndExtensions) {
  EXPECT_TRUE(KVStrEq(XnDynamicStringTemplate<char>("Rides"), XnDynamicStringTemplate<char>("RIDES")));
  EXPECT_TRUE(KVStrGtr(XnDynamicStringTemplate<char>("b"), XnDynamicStringTemplate<char>("A")));
  // Plain character codes would put a (97) after B (66); ignoring case, it comes before.
  EXPECT_FALSE(KVStrGtr(XnDynamicStringTemplate<char>("a"), XnDynamicStringTemplate<char>("B")));
  EXPECT_TRUE(KVUniStrEq(XnDynamicStringTemplate<char16_t>(u"Park"), XnDynamicStringTemplate<char16_t>(u"pARK")));
  XnDynamicStringTemplate<char> name("coaster.md2");
  RemoveExtension(XnDynamicStringTemplate<char>(".MD2"), name);
  EXPECT_EQ(name, "coaster");
  // Shorter than the extension, so the name must be left alone.
  XnDynamicStringTemplate<char> shortName("md2");
  RemoveExtension(XnDynamicStringTemplate<char>(".MD2"), shortName);
  EXPECT_EQ(shortName, "md2");
  XnDynamicStringTemplate<char> narrow;
  // The result counts the terminator: four letters give 5.
  EXPECT_EQ(UniStringToString(narrow, XnDynamicStringTemplate<char16_t>(u"Loop")), 5);
  EXPECT_EQ(narrow, "Loop");
  XnDynamicStringTemplate<char16_t> wide;
  EXPECT_EQ(StringToUniString(wide, XnDynamicStringTemplate<char>("Loop")), 5);
  EXPECT_EQ(wide, u"Loop");
}

// A small picture of one pixel format, filled with one value.
struct Picture {
  // The area points into bytes, so the vector must not be resized afterwards, and a copied Picture
  // would still draw into the original.
  Picture(const XnPixFormat& format, uint32_t fill) {
    const uint32_t bpp = format.BytesPerPixel();
    bytes.resize(8 * 8 * bpp);
    area = XnRenderArea(XnSize{8, 8}, format, bytes.data(), 0);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) XnStorePixel(area.PixelAt(x, y), bpp, fill);
    }
  }
  uint32_t At(int x, int y) const { return XnLoadPixel(area.PixelAt(x, y), area.BytesPerPixel()); }
  std::vector<uint8_t> bytes;
  XnRenderArea area;
};

TEST(Lines, AntialiasedLinesAtEveryDepth) {
  const wml::draw::CColour white(255, 255, 255, 255);
  const XnRect all{0, 0, 8, 8};
  // One format each of 8, 16, 24 and 32 bits, since pixels of each size are loaded and stored
  // differently.
  const XnPixFormat formats[] = {XnPixFormat{0xE0, 0x1C, 0x03, 0, 8, 0}, gColourFormatRGB565, gColourFormatRGB888,
                                 gColourFormatARGB8888};
  for (const XnPixFormat& format : formats) {
    SCOPED_TRACE(format.bitsPerPixel);
    // The fill is zero except where the format has alpha in its top byte; there it is black with
    // alpha 0x5A, which the line must leave as it was.
    Picture p(format, format.alphaMask & 0x5A000000);
    const uint32_t full = white.GetFormattedValue(format) & (format.redMask | format.greenMask | format.blueMask);
    kvl_antialias::DrawLine(&p.area, all, white, XnPoint{0, 1}, XnPoint{3, 1});
    for (int x = 0; x < 3; ++x) EXPECT_EQ(p.At(x, 1) & ~format.alphaMask, full) << x;
    EXPECT_EQ(p.At(3, 1) & ~format.alphaMask, 0u);  // the far end is not drawn
    EXPECT_EQ(p.At(1, 0), p.At(7, 7));              // rows beside a straight line keep their colour
    EXPECT_EQ(p.At(1, 2), p.At(7, 7));
    EXPECT_EQ(p.At(0, 1) & format.alphaMask, format.alphaMask & 0x5A000000);  // alpha kept
  }
}

TEST(Lines, ClipAndDiagonal) {
  Picture p(gColourFormatXRGB8888, 0);
  const wml::draw::CColour white(255, 255, 255, 255);
  kvl_antialias::DrawLine(&p.area, XnRect{0, 0, 4, 8}, white, XnPoint{0, 0}, XnPoint{7, 7});
  EXPECT_EQ(p.At(2, 2) & 0xFF, 255u);
  EXPECT_EQ(p.At(5, 5), 0u);  // outside the clip
  // A pixel beside the diagonal is only partly covered, so it gets some of the colour but far from
  // all of it.
  const uint32_t side = p.At(2, 1) & 0xFF;
  EXPECT_GT(side, 50u);
  EXPECT_LT(side, 100u);
  // The clipped first line never reached (6, 6), so a pixel set there could only come from this
  // call.
  kvl_antialias::DrawLine(&p.area, XnRect{0, 0, 8, 8}, white, XnPoint{6, 6}, XnPoint{6, 6});
  EXPECT_EQ(p.At(6, 6), 0u);  // equal ends draw nothing
}

}  // namespace
