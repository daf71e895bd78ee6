/*
 * Shows pictures and a progress bar during loading, and draws a field of stars. CSplash::Init
 * loads the background, InterpolateSplash redraws and flips once per step, and Close frees the
 * background after holding the first splash for its minimum time. gFirstSplash, cleared by Close,
 * picks the title and legal pictures without a bar at first, and the welcome text with a bar
 * later. Pictures are kept as RGBA with the bottom row first, the order in which glDrawPixels
 * takes them.
 */
#include "engine/scene/splash.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/game_switches.h"
#include "engine/core/display.h"
#include "engine/core/engine_util.h"
#include "engine/core/matrix.h"
#include "engine/core/system.h"
#include "engine/draw/draw_primitive.h"
#include "engine/draw/texture_cache.h"
#include "engine/draw/texture_load.h"
#include "engine/scene/engine_add.h"
#include "host/kells_core.h"
#include "platform/gl_entry.h"
#include "platform/window.h"

// The one splash of the program; the game opens and closes it around its loading.
CSplash gSplash;
CSplash* gei_Splash = &gSplash;
// Up to 2048 the bar and pictures that are not letterboxed span the whole screen; above it they
// use a centred 4:3 area.
int32_t gInterfaceVirtualWidth = 2048;
int32_t gFirstSplash = 1;
uint64_t gSplashInitMs = 0;
CStarfield gStarfield;
int (*gDrawImage)(const CDrawToBackBuffer& picture) = DrawImageOpenGL;

uint64_t SplashNowMs() { return KellsUtilities::UTimer::GetAbsolute() / 1000; }

namespace {

// Waits until the host timer reaches the time, keeping the window's events handled. On the real
// clock it naps a few milliseconds between pumps rather than spinning a core for seconds; the fixed
// clock moves only by yields, so there each round yields once.
void WaitUntil(uint64_t ms) {
  constexpr uint64_t kNapMs = 4;
  while (SplashNowMs() < ms) {
    SystemTask();
    if (kvl::FixedClock()) {
      kvl::FixedClockYield();
      continue;
    }
    // The clock is read again because handling events took time; the test keeps ms - now from
    // wrapping.
    const uint64_t now = SplashNowMs();
    if (now < ms) KellsUtilities::UThread::Nap(std::min(ms - now, kNapMs) * 1000);
  }
}

}  // namespace

// Cross-multiplied to stay in integers: 800 x 600 gives 2400 on both sides and is 4:3, while 1920
// x 1080 gives 5760 against 4320 and is letterboxed.
bool SplashLetterboxed(const CDrawToBackBuffer& p) { return gPortPackPictures && p.mWidth * 3 != p.mHeight * 4; }

// The old picture goes first, so a failed load leaves the object empty rather than unchanged.
int CDrawToBackBuffer::Load(const char* path) {
  Close();
  STGAHeader header;
  uint8_t* raw = header.Load(path, 0);
  if (!raw) return 0;
  const int32_t bytes = header.b_PixelSize / 8;
  const int32_t w = header.w_ImageWidth, h = header.w_ImageHeight;
  if ((bytes != 3 && bytes != 4) || w <= 0 || h <= 0) {
    std::free(raw);
    return 0;
  }
  mPixels = static_cast<uint8_t*>(gMalloc(static_cast<uint32_t>(w * h * 4)));
  if (!mPixels) {
    std::free(raw);
    return 0;
  }
  // Bit 0x20 marks a file stored top row first. Its rows are read in reverse so that row 0 of the
  // result is the bottom one.
  const bool topDown = header.b_Descriptor & 0x20;
  for (int32_t row = 0; row < h; ++row) {
    const uint8_t* from = raw + static_cast<size_t>(topDown ? h - 1 - row : row) * w * bytes;
    uint8_t* to = mPixels + static_cast<size_t>(row) * w * 4;
    for (int32_t x = 0; x < w; ++x, from += bytes, to += 4) {
      to[0] = from[2], to[1] = from[1], to[2] = from[0];
      to[3] = bytes == 4 ? from[3] : 0xFF;
    }
  }
  std::free(raw);
  mWidth = w, mHeight = h;
  return 1;
}

// A missing overlay file is not an error, so this returns 0 only when there is no background.
int CDrawToBackBuffer::Overlay(const char* path, int32_t, int32_t topRow) {
  if (!mPixels) return 0;  // nothing to lay the picture on
  CDrawToBackBuffer picture;
  if (!picture.Load(path)) return 1;
  // Rows are kept bottom first: picture row i from the top goes to background row topRow + i.
  const int32_t width = std::min(picture.mWidth, mWidth);
  // On a 480-row background with topRow 408, picture row 0 lands in stored row 480 - 1 - 408 = 71.
  // Rows above the top are skipped, and the first one past the bottom ends the loop.
  for (int32_t i = 0; i < picture.mHeight; ++i) {
    const int32_t target = topRow + i;
    if (target < 0) continue;
    if (target >= mHeight) break;
    const uint8_t* from = picture.mPixels + static_cast<size_t>(picture.mHeight - 1 - i) * picture.mWidth * 4;
    uint8_t* to = mPixels + static_cast<size_t>(mHeight - 1 - target) * mWidth * 4;
    std::memcpy(to, from, static_cast<size_t>(width) * 4);
  }
  return 1;
}

int CDrawToBackBuffer::Close() {
  if (mPixels) EngineFree(mPixels);
  mPixels = nullptr;
  mWidth = mHeight = 0;
  return 1;
}

int CDrawToBackBuffer::DrawImage() const { return gDrawImage ? gDrawImage(*this) : 1; }

int DrawImageOpenGL(const CDrawToBackBuffer& p) {
  if (!p.mPixels) return 1;
  const int32_t W = gei_Display.md_ScreenWidth, H = gei_Display.md_ScreenHeight;
  if (W <= 0 || H <= 0) return 1;
  // Only the enable switches are saved here, which is why the pixel zoom is set back by hand at
  // the end.
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_FOG);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  int32_t x = 0, y = 0;
  float zx, zy;
  if (SplashLetterboxed(p)) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The smaller ratio fits the whole picture: 1920 x 1080 on a 1024 x 768 screen scales by 0.533
    // to 576 rows, leaving 96 below and above.
    const float s = std::min(static_cast<float>(H) / p.mHeight, static_cast<float>(W) / p.mWidth);
    zx = zy = s;
    x = static_cast<int32_t>((W - p.mWidth * s) / 2);
    y = static_cast<int32_t>((H - p.mHeight * s) / 2);
  } else if (gInterfaceVirtualWidth <= 2048) {
    zx = static_cast<float>(W) / p.mWidth;
    zy = static_cast<float>(H) / p.mHeight;
  } else {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const int32_t w43 = H * 4 / 3;
    x = W > w43 ? (W - w43) / 2 : 0;
    zx = static_cast<float>(w43) / p.mWidth;
    zy = static_cast<float>(H) / p.mHeight;
  }
  glWindowPos2i(x, y);
  glPixelZoom(zx, zy);
  glDrawPixels(p.mWidth, p.mHeight, GL_RGBA, GL_UNSIGNED_BYTE, p.mPixels);
  glPixelZoom(1, 1);
  glPopAttrib();
  return 1;
}

// Chooses the picture set by width. Widths outside 640 to 1024 and negative steps fall back to
// 640, so a 1920-wide screen in stretched mode uses the 640 set.
int32_t CSplash::SplashWidth(int32_t steps) {
  const int32_t W = gei_Display.md_ScreenWidth, H = gei_Display.md_ScreenHeight;
  int32_t c = gInterfaceVirtualWidth <= 2048 ? W : H * 4 / 3;
  if (c < 640 || c > 1024 || steps < 0) c = 640;
  return c;
}

// The sign of steps is a switch: a negative count skips the title and the overlay text, and its
// magnitude is the expected number of steps. Zero stands for 500 steps of 0.2 percent.
int CSplash::Init(const char* language, const char* folder, int32_t steps) {
  Close();
  gei_System.ms_Flags |= SYSTEM_SPLASH;
  mSteps = 0;
  const int32_t magnitude = steps < 0 ? -steps : steps;
  mExpected = magnitude ? magnitude : 500;
  mPercentPerStep = magnitude ? 100.0f / magnitude : 0.2f;
  const int32_t c = SplashWidth(steps);
  // The rows follow the picture width: 408 * 800 / 640 = 510, and 408 * 1.6 = 652.8 is cut to 652
  // for 1024.
  int32_t legalRow = 408, welcomeRow = 224;
  if (c == 800) legalRow = 510, welcomeRow = 280;
  if (c == 1024) legalRow = 652, welcomeRow = 358;
  if (!language) language = "english";
  std::snprintf(mFolder, sizeof mFolder, "%s%d:", folder ? folder : "data:splash:", c);
  char title[300], legal[300], welcomeText[300], welcome[300];
  std::snprintf(title, sizeof title, "%ssplash_%s.tga", mFolder, language);
  std::snprintf(legal, sizeof legal, "%slegal.tga", mFolder);
  std::snprintf(welcomeText, sizeof welcomeText, "%swelcome_%s.tga", mFolder, language);
  std::snprintf(welcome, sizeof welcome, "%swelcome.tga", mFolder);
  gSplashInitMs = SplashNowMs();
  mBackground = new (std::nothrow) CDrawToBackBuffer;
  if (steps >= 0 && gFirstSplash) {
    CDrawToBackBuffer picture;
    if (picture.Load(title)) {
      picture.DrawImage();
      RenderSystem_FlipScreen();
      WaitUntil(SplashNowMs() + 2500);
    }
  }
  if (mBackground && !mBackground->Load(welcome)) {
    delete mBackground;
    mBackground = nullptr;
  }
  // A missing welcome picture leaves the splash without background and without text.
  if (mBackground && steps >= 0) mBackground->Overlay(gFirstSplash ? legal : welcomeText, 0, gFirstSplash ? legalRow : welcomeRow);
  gei_Display.md_Flags |= 0x40000000;
  mLastBar = -1;
  mShownBar = 0;
  mFirstStepMs = 0;
  mOpen = true;
  return 1;
}

int CSplash::InterpolateSplash() {
  if (!mOpen) return 1;
  if (mSteps == 0) {
    mBackgroundDraws = 0;
    mFirstStepMs = SplashNowMs();
  }
  // The background is drawn on the first three calls only; later ones add just the bar. mSteps
  // rises before the bar is drawn, so the first call already counts one step.
  if (mBackgroundDraws <= 2) {
    if (mBackground) {
      if (!mBackground->DrawImage()) return 0;
      gei_System.ms_Flags |= 0x8000000;
    } else {
      RenderSystem_ClearViewport();
    }
  }
  ++mBackgroundDraws;
  ++mSteps;
  if (!gFirstSplash && !WinProgressBar()) return 0;
  return RenderSystem_FlipScreen();
}

int CSplash::WinProgressBar() {
  const int32_t W = gei_Display.md_ScreenWidth, H = gei_Display.md_ScreenHeight;
  const int32_t p = static_cast<int32_t>(static_cast<float>(mSteps) * mPercentPerStep);
  const int32_t t = p > 100 ? 318 : p * 318 / 100;
  int32_t reference = W, margin = 0;
  if (gInterfaceVirtualWidth > 2048) {
    reference = H * 4 / 3;
    if (W > reference) margin = (W - reference) / 2;
  }
  // 16.16 fixed point for the scale from a 640-wide layout. At half way t is 159: with reference
  // 640 the bar is 160 pixels long, with 1024 it is (104857 * 160) >> 16 = 255.
  const int64_t k = int64_t{reference} * 65536 / 640;
  const int32_t x0 = margin + reference * 14 / 640;
  const int32_t x1 = x0 + static_cast<int32_t>((k * (t + 1)) >> 16);
  // At H = 480 the bar starts at row 446 and is 11 high, split into bands of 2, 6 and 3 rows.
  const int32_t y0 = H * 446 / 480, height = 11 * H / 480;
  const int32_t top = 11 * H / 2400, middleEnd = height * 4 / 5;
  if (CDrawPrimitive* dp = gei_DrawPrimitive) {
    auto box = [dp](int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) {
      return dp->DrawFilledBox(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                               static_cast<float>(bottom), static_cast<int>(colour), nullptr);
    };
    if (!dp->BeginDraw() || !box(x0, y0, x1, y0 + top, 0x800000ff) ||
        !box(x0, y0 + top, x1, y0 + middleEnd, 0xff0000ff) || !box(x0, y0 + middleEnd, x1, y0 + height, 0x800000ff) ||
        !dp->EndDraw())
      return 0;
  }
  mLastBar = mShownBar = t;
  return 1;
}

int CSplash::Close() {
  if (!mOpen) return 1;
  // Counted from Init, before the title was shown, so the title's 2.5 seconds are part of these 3.
  if (gFirstSplash) WaitUntil(gSplashInitMs + 3000);
  delete mBackground;
  mBackground = nullptr;
  gei_Display.md_Flags &= ~0x40000000u;
  gFirstSplash = 0;
  mOpen = false;
  return 1;
}

int CStarfield::Prepare() {
  if (mTexture && gei_TCache) gei_TCache->Prepare(mTexture, 0.5f);
  return 1;
}

int CStarfield::Execute() {
  if (!mCount || !mPositions || !gei_FinalMatrix) return 1;
  CMatrix matrix = *gei_FinalMatrix;
  if (mExtraMatrix && gei_MathUnit) gei_MathUnit->MultMatrix(mExtraMatrix, gei_FinalMatrix, &matrix);
  CTextureBase* page = mTexture && (mTexture->md_Flags & TEFLAG_HELD) ? mTexture->mPageTexture : nullptr;
  CDrawPrimitive* dp = gei_DrawPrimitive;
  SPrimitive* batch = dp ? dp->GetNextPrimitive(CRENDERMEMORYFLAGS_DYNAMIC, PRIMITIVE_TRIANGLELIST, FVF_TLCTEX,
                                                static_cast<int>(mTexture ? mTexture->GetBlendingMode() : 0x1256), page)
                         : nullptr;
  if (!batch) return 0;
  auto* vertices = static_cast<SFVF_TLCTEX*>(batch->mps_Vertices);
  const float u0 = mTexture ? mTexture->mUVOriginU : 0, v0 = mTexture ? mTexture->mUVOriginV : 0;
  const float u1 = u0 + (mTexture ? mTexture->mUVExtentU : 0), v1 = v0 + (mTexture ? mTexture->mUVExtentV : 0);
  const float a = gei_Display.md_Aspect, s = mSize;
  for (int32_t i = 0; i < mCount; ++i) {
    float c[4];
    matrix.TransformVertex(c, mPositions + 3 * i, 0);
    // The negated test also drops a NaN depth, which c[2] <= 0 would let through.
    if (!(c[2] > 0)) continue;
    // Without room the remaining stars are left out, but those already in the batch are still
    // drawn.
    if (!dp->HasRoom(3, 3)) break;
    // One triangle per star: the apex lies s above the centre, the base s below it and s * a to
    // either side. No vertex is shared, so the indices just count up.
    const float points[3][4] = {{c[0], c[1] + s, (u0 + u1) / 2, v0},
                                {c[0] + s * a, c[1] - s, u1, v1},
                                {c[0] - s * a, c[1] - s, u0, v1}};
    for (const auto& q : points) {
      SFVF_TLCTEX& v = vertices[batch->md_NumVertices];
      v = {q[0], q[1], c[2], c[3], 0xFFFFFFFF, 0, {{q[2], q[3]}}};
      batch->mps_Indices[batch->md_NumIndices++] = static_cast<uint16_t>(batch->md_NumVertices++);
    }
  }
  return dp->ExecuteCurrentPrimitive(0);
}

int CStarfield::Close() {
  if (mTexture) {
    mTexture->Close();
    delete mTexture;
    mTexture = nullptr;
  }
  // Read before the pointer is cleared, since the result tells whether there were positions to
  // free.
  const bool had = mPositions != nullptr;
  if (mPositions) EngineFree(mPositions);
  mPositions = nullptr;
  mCount = 0;
  return had ? 1 : 0;
}
