// Services beside the render system: the display switch, the screenshot saved as an uncompressed
// TGA, the machine report, and the one line of overlay text.
#pragma once

#include <cstdint>

class CSwitch {
 public:
  // Reopens the display, in the other screen mode when toggling; 1 when everything came back.
  int Do(bool toggle);

  int32_t mFullScreen = -1;  // 1 full screen, 0 window, -1 before the first switch
  int32_t mWidth = 0, mHeight = 0;  // 0 keeps the current size
};
extern CSwitch* gei_Switch;
int Switch_Init();
int Switch_Close();

class CCapture {
 public:
  static constexpr int32_t kNameRoom = 132;
  // Makes the name pending; 0 when it does not fit.
  int SetCapture(const char* name);
  int Capture();
  int GetCapture();
  int ConvertCapture();
  int SaveUncompressedTGA(const char* path);

  uint8_t* mRaw = nullptr;
  uint8_t* mConverted = nullptr;
  int32_t mPixelCount = 0;
  char mName[kNameRoom] = {};
  char* mPending = nullptr;
};
extern CCapture gei_Capture;

struct SMachineCfgRecord {
  uint32_t result;
  uint32_t tests;  // 0x1 video memory, 0x2 upload speed, 0x4 memory, 0x8 processor, 0x10 maths, 0x20 fill rate
  int32_t videoMemory;
  float uploadSpeed;
  int32_t memory;
  int32_t processorSpeed;
  float mathSpeed;
  float fillRate;
};
static_assert(sizeof(SMachineCfgRecord) == 32);
// The configuration table: empty in this system.
extern const SMachineCfgRecord* gSMachineCfgData;
extern int32_t gSMachineCfgCount;

struct SMachineParameters {
  int Suggest();
  uint32_t Return(const SMachineCfgRecord* records, int32_t count) const;
  void Output() const;

  uint32_t mSuggestion = 0;
  int32_t mVideoMemory = 0;
  float mUploadSpeed = 0;
  int32_t mMemory = 0;
  int32_t mProcessorSpeed = 0;
  float mMathSpeed = 0;
  float mFillRate = 0;
};

class COpenGLPrintf {
 public:
  void printf_xy(int32_t x, int32_t y, const char* text) {
    mX = x;
    mY = y;
    mText = text;
  }
  int Close();

  int32_t mBase = 0;
  int32_t mMinusOne = -1;
  const char* mText = nullptr;
  int32_t mX = 0, mY = 0;
};
extern COpenGLPrintf gOpenGLPrintf;
