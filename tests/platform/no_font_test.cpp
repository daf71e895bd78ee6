// A host without any font: requests fail softly and GDI measures nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gdi.h"
#include "tests/platform/font_fixture.h"

namespace {

// googletest takes ownership of this environment and sets it up before the first test, here with
// an empty font list.
testing::Environment* const gFonts = testing::AddGlobalTestEnvironment(new kvl::test::HostFonts({}));

TEST(NoFonts, CreateFailsAndGdiMeasuresNothing) {
  // Makes the message below appear even if it was already logged in this process.
  kvl::gdi_text::ForgetLoggedOnceForTests();
  kvl::gdi_text::Style style;
  style.name = "Sign Face";
  testing::internal::CaptureStderr();
  EXPECT_EQ(kvl::gdi_text::Font::Create(style), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("gdi: no font named \"Sign Face\", using nothing"),
            std::string::npos);

  NS_Tessel::InternalHandle* dc = NS_Tessel::GetDC(nullptr);
  NS_Tessel::tagLOGFONTA lf{};
  lf.lfHeight = -18;
  std::strcpy(lf.lfFaceName, "Sign Face");
  NS_Tessel::InternalHandle* font = NS_Tessel::CreateFontIndirect(&lf);
  NS_Tessel::SelectObject(dc, font);
  // The 7s show that both fields get written: no width, and lfHeight handed back with its sign.
  NS_Tessel::tagSIZE size{7, 7};
  EXPECT_EQ(NS_Tessel::GetTextExtentPoint(dc, "abc", 3, &size), 1);
  EXPECT_EQ(size.cx, 0);
  EXPECT_EQ(size.cy, -18);
  EXPECT_EQ(NS_Tessel::TextOut(dc, 0, 0, "abc", 3), 1);
  // The DC goes first, as the font is still selected into it.
  NS_Tessel::ReleaseDC(nullptr, dc);
  NS_Tessel::DeleteObject(font);
}

}  // namespace
