/*
 * Exercises the DirectDraw layer through its own interfaces: reference counts, attached surfaces,
 * locking, filling, copying and the fixed answers to queries. The fixture creates one DirectDraw
 * object, and Make creates the surfaces the tests work on. Pixels come from two places: colour
 * fills, and a picture reader that Lock calls for some surfaces and whose rows arrive bottom
 * first. The display mode and the reader are process-wide, so the fixture sets both before each
 * test and removes the reader afterwards.
 */
#include "platform/ddraw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// A picture whose bottom row (delivered first) is all (8, 4, 8) and every other row white.
bool TestPicture(uint8_t* pixels, int width, int height) {
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      uint8_t* p = pixels + (static_cast<size_t>(r) * width + c) * 4;
      // 8 and 4 are the smallest values that still leave one bit in a 5-bit and a 6-bit channel,
      // so the dark row stays visible after conversion to 16 bits.
      const uint8_t v = r == 0 ? 8 : 255;
      p[0] = v;
      p[1] = r == 0 ? 4 : 255;
      p[2] = v;
      // Alpha is delivered as 0 so that the lock test can show the surface sets it to 0xFF itself.
      p[3] = 0;
    }
  }
  return true;
}

class DirectDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    // Tests change the mode with SetDisplayMode, and surfaces made without a size take theirs from
    // it, so each test starts from the default.
    kvl::gMode = kvl::DisplayMode{};
    kvl::SetPictureReader(TestPicture);
    ASSERT_EQ(DirectDrawCreate(nullptr, reinterpret_cast<IDirectDraw**>(&draw), nullptr), DD_OK);
  }
  void TearDown() override {
    kvl::SetPictureReader(nullptr);
    draw->Release();
  }
  // The caller owns the one reference on the returned surface and must release it. The failure
  // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
  IDirectDrawSurface4* Make(uint32_t flags, uint32_t caps, uint32_t w = 0, uint32_t h = 0, uint32_t backBuffers = 0) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = flags;
    desc.dwWidth = w;
    desc.dwHeight = h;
    desc.dwBackBufferCount = backBuffers;
    desc.ddsCaps.dwCaps = caps;
    IDirectDrawSurface4* s = nullptr;
    EXPECT_EQ(draw->CreateSurface(&desc, &s, nullptr), DD_OK);
    return s;
  }
  DirectDraw* draw = nullptr;
};

TEST_F(DirectDrawTest, OneBackBufferWhateverIsAskedAndReleasesInAnyOrder) {
  // Counts are compared with this starting value because other objects, such as the fixture's own,
  // may be alive.
  const size_t before = kvl::DirectDrawLiveObjects();
  IDirectDrawSurface4* primary = Make(DDSD_CAPS | DDSD_BACKBUFFERCOUNT, 0x218, 0, 0, 2);
  // Two back buffers were asked for, but only the primary and one back buffer come into being.
  EXPECT_EQ(kvl::DirectDrawLiveObjects(), before + 2);
  DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
  IDirectDrawSurface4* back = nullptr;
  ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);
  EXPECT_EQ(back->AddRef(), 3u);  // creation, GetAttachedSurface, this AddRef
  EXPECT_EQ(back->Release(), 2u);
  // Starts out non-null so that the null check below proves the failed call cleared it.
  IDirectDrawSurface4* none = back;
  ASSERT_EQ(back->GetAttachedSurface(&caps, &none), DDERR_NOTFOUND);  // a back buffer has none of its own
  EXPECT_EQ(none, nullptr);

  EXPECT_EQ(primary->Release(), 0u);
  EXPECT_EQ(primary->Release(), 0u);  // a second release of a dead object is harmless
  // Destroying the primary gave up the creation reference on the back buffer, and the one from
  // GetAttachedSurface keeps it alive until the next release.
  EXPECT_EQ(kvl::DirectDrawLiveObjects(), before + 1);
  EXPECT_EQ(back->Release(), 0u);
  EXPECT_EQ(kvl::DirectDrawLiveObjects(), before);
}

TEST_F(DirectDrawTest, AStaleReleaseNeverReachesALaterObject) {
  // Each kind released and made again at once, so that a freed address would be handed straight back.
  struct Kind {
    const char* name;
    std::function<NS_Tessel::IUnknown*()> make;
  };
  const Kind kinds[] = {
      {"surface", [&] { return static_cast<NS_Tessel::IUnknown*>(Make(DDSD_WIDTH | DDSD_HEIGHT, 0, 8, 8, 0)); }},
      {"clipper",
       [&] {
         IDirectDrawClipper* c = nullptr;
         EXPECT_EQ(draw->CreateClipper(0, &c, nullptr), DD_OK);
         return static_cast<NS_Tessel::IUnknown*>(c);
       }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const size_t before = kvl::DirectDrawLiveObjects();
    NS_Tessel::IUnknown* stale = k.make();
    EXPECT_EQ(stale->Release(), 0u);
    NS_Tessel::IUnknown* fresh = k.make();
    // This 0 alone proves little: had the address been reused, the new object's count would have
    // dropped from 1 to 0 as well. The AddRef that also gives 0 and the fresh count of 2 tell the
    // cases apart.
    EXPECT_EQ(stale->Release(), 0u);
    EXPECT_EQ(stale->AddRef(), 0u);
    EXPECT_EQ(fresh->AddRef(), 2u);  // the stale calls left the new object's count alone
    EXPECT_EQ(fresh->Release(), 1u);
    EXPECT_EQ(kvl::DirectDrawLiveObjects(), before + 1);
    EXPECT_EQ(fresh->Release(), 0u);
    EXPECT_EQ(kvl::DirectDrawLiveObjects(), before);
  }
}

TEST_F(DirectDrawTest, VersionOneAttachedSurfaceRules) {
  IDirectDrawSurface4* primary = Make(DDSD_CAPS | DDSD_BACKBUFFERCOUNT, 0x218, 0, 0, 1);
  IDirectDrawSurface* out = nullptr;
  DDSCAPS front{DDSCAPS_FRONTBUFFER}, back{DDSCAPS_BACKBUFFER}, other{DDSCAPS_OFFSCREENPLAIN};
  // Asking for the front buffer returns the primary itself, which is why that result is released
  // separately from the primary.
  EXPECT_EQ(IDirectDrawSurface_GetAttachedSurface(primary, &front, &out), DD_OK);
  EXPECT_EQ(out, primary);
  out->Release();
  EXPECT_EQ(IDirectDrawSurface_GetAttachedSurface(primary, &back, nullptr), E_FAIL);
  // out still holds the earlier pointer here, so the null below shows that a failed lookup clears
  // it.
  EXPECT_EQ(IDirectDrawSurface_GetAttachedSurface(primary, &other, &out), E_FAIL);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(IDirectDrawSurface_GetAttachedSurface(primary, nullptr, &out), E_FAIL);
  primary->Release();
}

TEST_F(DirectDrawTest, LockReadsThePictureOnlyForBackBufferAnd3DSurfaces) {
  IDirectDrawSurface4* plain = Make(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, 0x40, 4, 3);
  // The two surfaces differ only in the 0x2000 bit, and that bit makes Lock read the picture. The
  // plain one keeps its initial zeros.
  IDirectDrawSurface4* device = Make(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, 0x2040, 4, 3);
  DDSURFACEDESC2 desc{};
  ASSERT_EQ(plain->Lock(nullptr, &desc, 0, nullptr), DD_OK);
  EXPECT_EQ(desc.dwFlags, 0x100Fu);
  EXPECT_EQ(desc.lPitch, 16);
  const auto* p = static_cast<const uint32_t*>(desc.lpSurface);
  EXPECT_EQ(p[0], 0u);
  ASSERT_EQ(device->Lock(nullptr, &desc, 0, nullptr), DD_OK);
  p = static_cast<const uint32_t*>(desc.lpSurface);
  EXPECT_EQ(p[0], 0xFFFFFFFFu);              // top row: the picture's top row
  EXPECT_EQ(p[2 * 4 + 1], 0xFF080408u);      // bottom row: the first row delivered
  // The cast picks one of the Lock overloads, which a bare nullptr would leave ambiguous.
  EXPECT_EQ(device->Lock(nullptr, static_cast<DDSURFACEDESC2*>(nullptr), 0, nullptr), DDERR_INVALIDPARAMS);
  plain->Release();
  device->Release();
}

TEST_F(DirectDrawTest, SixteenBitModeConvertsAndFills) {
  ASSERT_EQ(draw->SetDisplayMode(4, 2, 16, 0, 0), DD_OK);
  // No size is given, so the surface takes the mode's 4 x 2 pixels.
  IDirectDrawSurface4* device = Make(DDSD_CAPS, 0x2000);
  DDSURFACEDESC desc{};
  ASSERT_EQ(device->Lock(nullptr, &desc, 0, nullptr), DD_OK);
  // The structure went in zeroed, so Lock fills in the size itself.
  EXPECT_EQ(desc.dwSize, 120u);
  EXPECT_EQ(desc.ddpfPixelFormat.dwRBitMask, 0xF800u);
  const auto* p = static_cast<const uint16_t*>(desc.lpSurface);
  EXPECT_EQ(p[0], 0xFFFF);
  // Index 4 starts the bottom row of a picture 4 wide. (8, 4, 8) leaves 1 in each channel: 0x0800
  // + 0x0020 + 0x0001.
  EXPECT_EQ(p[4], 0x0821);

  DDBLTFX fx{};
  fx.dwFillColor = 0x12345678;
  EXPECT_EQ(device->Blt(nullptr, static_cast<IDirectDrawSurface4*>(nullptr), nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  // The fill keeps the low 16 bits of the colour. The pointer from the earlier Lock is used again
  // because a new Lock would read the picture over the fill.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], 0x5678);
  device->Release();
}

TEST_F(DirectDrawTest, BltCopiesOnlyBetweenEqualSizes) {
  IDirectDrawSurface4* big = Make(DDSD_WIDTH | DDSD_HEIGHT, 0, 640, 480);
  IDirectDrawSurface4* small = Make(DDSD_WIDTH | DDSD_HEIGHT, 0, 320, 240);
  IDirectDrawSurface4* twin = Make(DDSD_WIDTH | DDSD_HEIGHT, 0, 640, 480);
  DDBLTFX fx{};
  fx.dwFillColor = 0xAABBCCDD;
  big->Blt(nullptr, static_cast<IDirectDrawSurface4*>(nullptr), nullptr, DDBLT_COLORFILL, &fx);
  // A size mismatch still returns DD_OK but copies nothing, so callers cannot learn from the
  // result that the target is unchanged.
  EXPECT_EQ(small->Blt(nullptr, big, nullptr, 0, nullptr), DD_OK);
  EXPECT_EQ(twin->Blt(nullptr, big, nullptr, 0, nullptr), DD_OK);
  DDSURFACEDESC2 desc{};
  small->Lock(nullptr, &desc, 0, nullptr);
  EXPECT_EQ(static_cast<const uint32_t*>(desc.lpSurface)[0], 0u);
  twin->Lock(nullptr, &desc, 0, nullptr);
  // The last pixel shows that the copy ran to the end.
  EXPECT_EQ(static_cast<const uint32_t*>(desc.lpSurface)[640 * 480 - 1], 0xAABBCCDDu);
  for (auto* s : {big, small, twin}) s->Release();
}

TEST_F(DirectDrawTest, ModeDescriptionsAndFixedAnswers) {
  ASSERT_EQ(draw->SetDisplayMode(800, 600, 24, 0, 0), DD_OK);
  // A request for 24 bits is stored as 32, which gives the pitch of 800 * 4 = 3200 below.
  EXPECT_EQ(kvl::gMode.depth, 32u);
  IDirectDrawSurface4* s = Make(0, 0);
  DDSURFACEDESC desc{};
  ASSERT_EQ(s->GetSurfaceDesc(&desc), DD_OK);
  EXPECT_EQ(desc.dwWidth, 800u);
  EXPECT_EQ(desc.dwHeight, 600u);
  EXPECT_EQ(desc.lPitch, 3200);
  // A description carries no pixel pointer; that comes from Lock.
  EXPECT_EQ(desc.lpSurface, nullptr);
  EXPECT_EQ(desc.ddpfPixelFormat.dwRGBAlphaBitMask, 0xFF000000u);
  EXPECT_EQ(s->GetSurfaceDesc(static_cast<DDSURFACEDESC*>(nullptr)), E_FAIL);
  EXPECT_EQ(IDirectDrawSurface_Flip(s, nullptr, 0), E_FAIL);
  EXPECT_EQ(s->IsLost(), DD_OK);
  s->Release();

  DDSURFACEDESC2 mode{};
  ASSERT_EQ(draw->GetDisplayMode(&mode), DD_OK);
  EXPECT_EQ(mode.dwFlags, 0x100Eu);
  EXPECT_EQ(mode.dwSize, 136u);
  EXPECT_EQ(IDirectDraw_GetDisplayMode(draw, nullptr), DDERR_INVALIDPARAMS);

  DDCAPS_DX6 caps;
  // Filling with junk first shows that the zero and the sizes below are written by GetCaps and not
  // left over.
  std::memset(&caps, 0xAB, sizeof caps);
  caps.dwSize = sizeof caps;
  ASSERT_EQ(draw->GetCaps(&caps, nullptr), DD_OK);
  EXPECT_EQ(caps.dwSize, 380u);
  EXPECT_EQ(caps.dwVidMemTotal, 64u * 1024 * 1024);
  EXPECT_EQ(caps.dwCaps[0], 0u);

  void* again = nullptr;
  EXPECT_EQ(draw->QueryInterface(NS_Tessel::_GUID{}, &again), DD_OK);
  EXPECT_EQ(again, draw);
  // QueryInterface added a reference to the same object, and releasing it leaves the fixture's
  // own.
  EXPECT_EQ(draw->Release(), 1u);
  DDDEVICEIDENTIFIER id;
  ASSERT_EQ(draw->GetDeviceIdentifier(&id, 0), DD_OK);
  EXPECT_STREQ(id.szDriver, "kvl platform layer");
  EXPECT_STREQ(id.szDescription, "OpenGL (SDL3)");
}

TEST_F(DirectDrawTest, PictureReadFailureKeepsContents) {
  kvl::SetPictureReader([](uint8_t*, int, int) { return false; });
  IDirectDrawSurface4* device = Make(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, 0x2000, 2, 2);
  DDSURFACEDESC2 desc{};
  DDBLTFX fx{};
  // The fill gives the surface known contents, which the failed read must leave in place.
  fx.dwFillColor = 7;
  device->Blt(nullptr, static_cast<IDirectDrawSurface4*>(nullptr), nullptr, DDBLT_COLORFILL, &fx);
  device->Lock(nullptr, &desc, 0, nullptr);
  EXPECT_EQ(static_cast<const uint32_t*>(desc.lpSurface)[3], 7u);
  device->Release();
  // Without a renderer the default reader fails too.
  kvl::SetPictureReader(nullptr);
  // 2 x 2 pixels of 4 bytes each.
  std::vector<uint8_t> pixels(16);
  EXPECT_FALSE(kvl::ReadGamePicture(pixels.data(), 2, 2));
}

}  // namespace
