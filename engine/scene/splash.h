// The loading splash: a full-screen picture with a progress bar advanced by every sprite file and
// mesh loaded; the first splash of a run shows the title picture first. And the (empty) starfield.
#pragma once

#include <cstdint>

class CTextureEntry;
class CMatrix;

class CDrawToBackBuffer {
 public:
  CDrawToBackBuffer() = default;
  ~CDrawToBackBuffer() { Close(); }
  CDrawToBackBuffer(const CDrawToBackBuffer&) = delete;
  CDrawToBackBuffer& operator=(const CDrawToBackBuffer&) = delete;

  // Loads a TGA as 32-bit RGBA, bottom row first; 0 when it cannot be read.
  int Load(const char* path);
  // Lays a picture over the background from the given row (counted from the top) down, at the
  // left edge; rows below the background are dropped and each row is cut to the background's width.
  int Overlay(const char* path, int32_t ignored, int32_t topRow);
  int Close();
  int DrawImage() const;

  uint8_t* mPixels = nullptr;
  int32_t mWidth = 0, mHeight = 0;
  int32_t mBytesPerPixel = 4;
};

// Draws a picture on the screen; the OpenGL one unless a test puts in its own.
extern int (*gDrawImage)(const CDrawToBackBuffer& picture);
// The OpenGL drawing: glDrawPixels letterboxed, stretched, or pillarboxed to 4:3.
int DrawImageOpenGL(const CDrawToBackBuffer& picture);
// Whether the picture is drawn letterboxed: only with the packing option and when it is not 4:3.
bool SplashLetterboxed(const CDrawToBackBuffer& picture);

// The interface's width in its units: 2048 on a 4:3 screen, more on a wider one. The interface keeps
// it current; the splash lays its pictures and bar out by it.
extern int32_t gInterfaceVirtualWidth;

class CSplash {
 public:
  CSplash() = default;
  ~CSplash() { Close(); }
  CSplash(const CSplash&) = delete;
  CSplash& operator=(const CSplash&) = delete;

  int Init(const char* language, const char* folder, int32_t steps);
  int InterpolateSplash();
  int WinProgressBar();
  int Close();
  // The screen width whose folder and overlay rows are used.
  static int32_t SplashWidth(int32_t steps);

  int32_t mSteps = 0;
  int32_t mLastBar = -1;
  int32_t mExpected = 0;
  int32_t mShownBar = 0;
  CDrawToBackBuffer* mBackground = nullptr;
  float mPercentPerStep = 0;
  uint64_t mFirstStepMs = 0;
  int32_t mBackgroundDraws = 0;
  bool mOpen = false;
  // The names Init read, kept for the report of what was shown.
  char mFolder[128] = {};
};
extern CSplash gSplash;
extern CSplash* gei_Splash;
extern int32_t gFirstSplash;
extern uint64_t gSplashInitMs;
// The host timer in milliseconds.
uint64_t SplashNowMs();

class CStarfield {
 public:
  ~CStarfield() { Close(); }
  int Prepare();
  int Execute();
  int Close();

  int32_t mCount = 0;
  CTextureEntry* mTexture = nullptr;
  float* mPositions = nullptr;
  float mSize = 1;
  const CMatrix* mExtraMatrix = nullptr;
};
extern CStarfield gStarfield;
