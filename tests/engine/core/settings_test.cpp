// The display and texture settings records, the error stack, the command line and the system record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/display.h"
#include "engine/core/system.h"

namespace {

TEST(Settings, DisplayWindowAndFog) {
  CDisplay d;
  d.SetDisplay(640, 480, 16);
  EXPECT_FLOAT_EQ(d.md_Aspect, 0.75f);
  // The centre is half the size less 0.4995: 320 becomes 319.5005. The second centre lies a
  // further 0.24975 along.
  EXPECT_FLOAT_EQ(d.md_ScreenCentreX, 319.5005f);
  EXPECT_FLOAT_EQ(d.md_ScreenCentreY, 239.5005f);
  EXPECT_FLOAT_EQ(d.md_WindowCentrePlusX, 319.75025f);
  EXPECT_FLOAT_EQ(d.md_WindowCentrePlusY, 239.75025f);
  EXPECT_EQ(d.md_WindowWidth, 640);

  struct Window {
    float x, y, w, h;
    int width, height;
    float left, top;
  };
  // Positions run from -1 to 1 with y upwards, and a size of 2 covers the screen. The last window
  // spans y from -1 to 0, the lower half, so its top is at pixel 240.
  const Window windows[] = {
      {0, 0, 1, 1, 320, 240, 320, 0},
      {-1, -1, 2, 2, 640, 480, 0, 0},
      {-1, -1, 1, 1, 320, 240, 0, 240},
  };
  for (const Window& c : windows) {
    d.SetWindow(c.x, c.y, c.w, c.h);
    EXPECT_EQ(d.md_WindowWidth, c.width);
    EXPECT_EQ(d.md_WindowHeight, c.height);
    EXPECT_FLOAT_EQ(d.md_WindowCentreX - d.md_WindowHalfWidth, c.left);
    EXPECT_FLOAT_EQ(d.md_WindowCentreY - d.md_WindowHalfHeight, c.top);
    EXPECT_FLOAT_EQ(d.md_WindowCentrePlusX, d.md_WindowCentreX + 0.24975f);
  }
  // Sizes that do not fit an int have fixed results: not a number gives the smallest int and 1e30
  // the largest.
  d.SetWindow(NAN, 0, NAN, 1e30f);
  EXPECT_EQ(d.md_WindowWidth, INT32_MIN);
  EXPECT_EQ(d.md_WindowHeight, INT32_MAX);
  d.ResetWindow();
  EXPECT_EQ(d.md_WindowWidth, 640);
  EXPECT_FLOAT_EQ(d.md_WindowCentreX, 319.5005f);

  // An empty fog range would divide by zero, so its reciprocals are 0; a range of 10 gives 0.1.
  d.SetFogSpace(100, 100);
  EXPECT_EQ(d.md_FogRecip, 0);
  EXPECT_EQ(d.md_FogRecipSq, 0);
  EXPECT_EQ(d.md_FogEndSq, 10000);
  d.SetFogSpace(100, 110);
  EXPECT_FLOAT_EQ(d.md_FogRecip, 0.1f);
  d.SetFogColor(0x11223344);
  // The lowest byte comes first, then the others from the top down: 0x44, 0x11, 0x22, 0x33.
  const float fog[4] = {68, 17, 34, 51};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.md_FogColourFloats[i], fog[i]);
}

TEST(Settings, DefaultsAndSizeCodes) {
  const CDisplay d;
  EXPECT_EQ(d.md_Flags, 0x00410100u);
  EXPECT_EQ(d.md_FogColour, 0x40008000u);
  const float fog[4] = {0, 64, 0, 128};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.md_FogColourFloats[i], fog[i]);
  EXPECT_FLOAT_EQ(d.md_FogRecip, 1.0f / 30);
  EXPECT_EQ(d.md_ViewDistance, 400);
  EXPECT_EQ(d.md_GroundLift, 0.5f);

  CTextureSettings t;
  EXPECT_EQ(t.mFlags, 0x17Au);
  EXPECT_EQ(t.mTexelFormat, 4);
  EXPECT_EQ(t.mUVFixup[0], -1);
  t.CalculateUVFixup();
  for (float v : t.mUVFixup) EXPECT_EQ(v, 0);
  EXPECT_EQ(t.GetAlphaMask(), 15);

  // The code is 8 minus the base-2 logarithm of the size, so 16 gives 4. Sizes that are not powers
  // of two, or lie outside 1 to 256, give -1.
  const int sizes[][2] = {{256, 0}, {128, 1}, {16, 4}, {1, 8}, {48, -1}, {512, -1}, {0, -1}};
  for (const auto& s : sizes) EXPECT_EQ(ConvertSurfaceSizeToFlag(s[0]), s[1]) << s[0];

  CDisplay bits;
  bits.md_RedMask = 0xF800;
  bits.md_GreenMask = 0x07E0;
  bits.md_BlueMask = 0;
  // Keeps only the highest bit of each colour mask and joins them: 0x8000 and 0x400 make 0x8400,
  // and an empty mask adds nothing.
  bits.SetMaxBits();
  EXPECT_EQ(bits.md_RedTop, 0x8000);
  EXPECT_EQ(bits.md_GreenTop, 0x400);
  EXPECT_EQ(bits.md_BlueTop, 0);
  EXPECT_EQ(bits.md_TopBits, 0x8400);
}

TEST(ErrorStack, HoldsSixtyFourAndDropsTheRest) {
  CErrorHandler h;
  EXPECT_EQ(h.Pop(), nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(h.Push(3, kErrOutOfMemory + i), i + 1);
  // Push returns the count after the call. On a full stack the new entry is dropped and the count
  // stays 64, so the next Pop still returns the 64th entry.
  EXPECT_EQ(h.Push(3, 0xDEAD), 64);
  const SErrorEntry* top = h.Pop();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->code, kErrOutOfMemory + 63);
  EXPECT_EQ(h.mCount, 63);
}

TEST(ErrorStack, AltTabRemovesEveryLostSurface) {
  CErrorHandler h;
  gei_System.ms_Flags &= ~SYSTEM_SURFACESLOST;
  EXPECT_EQ(h.GetAltTabStatus(), 0);
  EXPECT_FALSE(gei_System.ms_Flags & SYSTEM_SURFACESLOST);
  h.Push(3, kErrOutOfMemory);
  h.Push(2, kErrSurfaceLost);
  h.Push(1, kErrRenderListFull);
  h.Push(2, kErrSurfaceLost);
  h.Push(2, kErrFileNotFound);
  // Both lost-surface entries go in one call, though they are not adjacent, and the system flag is
  // raised. With none on the stack, as checked first, the flag is left alone.
  EXPECT_EQ(h.GetAltTabStatus(), 1);
  EXPECT_TRUE(gei_System.ms_Flags & SYSTEM_SURFACESLOST);
  ASSERT_EQ(h.mCount, 3);
  uint32_t seen = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(h.mEntries[i].code, kErrSurfaceLost);
    // Survivors are gathered as a set of bits, one for each code's low four bits, so the test does
    // not depend on the order removal leaves them in.
    seen |= 1u << (h.mEntries[i].code & 0xF);
  }
  EXPECT_EQ(seen, (1u << 0) | (1u << 8) | (1u << 1));
  gei_System.ms_Flags &= ~SYSTEM_SURFACESLOST;
}

TEST(CommandLine, SplitsWhereASpaceMeetsASlash) {
  struct Case {
    const char* text;
    std::vector<std::string> args;
  };
  // A space splits only when a slash follows it, so "one two" stays a single argument and the
  // slash begins the next one.
  const Case cases[] = {
      {"", {}},
      {"a /b /c", {"a", "/b", "/c"}},
      {"one two /three", {"one two", "/three"}},
  };
  for (const Case& c : cases) {
    CCommandLine line(c.text);
    ASSERT_EQ(line.GetArgc(), static_cast<int>(c.args.size())) << c.text;
    for (size_t i = 0; i < c.args.size(); ++i) EXPECT_STREQ(line.GetArgv()[i], c.args[i].c_str());
  }
  std::string many;
  // The text would split into 201 pieces, but the list stops at 128.
  for (int i = 0; i < 200; ++i) many += "x /";
  CCommandLine capped(many.c_str());
  EXPECT_EQ(capped.GetArgc(), 128);
  EXPECT_EQ(gei_CommandLine.GetArgc(), 0);
}

TEST(SystemRecord, StartsAsTheEngineExpects) {
  CSystem s;
  EXPECT_EQ(s.ms_Flags, 0x03000141u);
  EXPECT_EQ(s.ms_LightsFrame, -1);
  EXPECT_EQ(s.ms_RenderSystemKind, 3);
  EXPECT_EQ(s.ms_MathUnitKind, 1);
  EXPECT_EQ(s.ms_Memory, 0x40000000);
  EXPECT_EQ(s.ms_Processor.mWords[0], 6);
  EXPECT_STREQ(s.ms_Processor.mName, "DuzirEdezeZA");
  EXPECT_EQ(s.ms_ClockRate, gProcessorMHz * 1000);
  EXPECT_FALSE(s.SceneChanged());
  // A new record reports no scene change. After UpdateLights has returned the current frame, 77,
  // SceneChanged turns true for that frame. The shared counter is then set back to 0.
  gei_Display.md_FrameCounter = 77;
  EXPECT_EQ(s.UpdateLights(), 77);
  EXPECT_TRUE(s.SceneChanged());
  gei_Display.md_FrameCounter = 0;
}

}  // namespace
