/*
 * Reopens the display in another mode, saves screenshots, and measures the machine to suggest
 * settings. A screenshot is requested with SetCapture and made by a later Capture, which runs
 * GetCapture, ConvertCapture and SaveUncompressedTGA in that order over the shared mRaw and
 * mConverted buffers. CSwitch::Do closes what depends on the display before reopening it, and
 * SMachineParameters::Suggest logs its measurements before matching them against the configuration
 * table.
 */
#include "engine/scene/capture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/new_file.h"
#include "engine/core/display.h"
#include "engine/core/engine_util.h"
#include "engine/core/matrix.h"
#include "engine/core/module_instance.h"
#include "engine/core/system.h"
#include "engine/draw/direct_draw.h"
#include "engine/draw/opengl.h"
#include "engine/draw/texture_cache.h"
#include "engine/scene/engine_add.h"

CSwitch* gei_Switch = nullptr;
CCapture gei_Capture;
COpenGLPrintf gOpenGLPrintf;
const SMachineCfgRecord* gSMachineCfgData = nullptr;
int32_t gSMachineCfgCount = 0;

int Switch_Init() {
  if (!MakeInstance(gei_Switch)) return 0;
  gei_Switch->mFullScreen = -1;
  return 1;
}
int Switch_Close() { return FreeInstance(gei_Switch); }

// With render system kind 3, the texture cache and then the render system are closed before the
// display, and they come back after it.
int CSwitch::Do(bool toggle) {
  CRenderSystem* system = gei_System.ms_RenderSystem;
  const bool kind3 = gei_System.ms_RenderSystemKind == 3;
  bool ok = true;
  if (kind3) {
    ok = (gei_TCache && gei_TCache->Close()) && system && system->TempShutdown();
  }
  if (!gei_DDraw) return 0;
  // The mode and device are read before the display closes, because DDraw_Init is given them
  // again. Without a toggle the old mode is reused and mFullScreen is left alone.
  const int32_t old = gei_DDraw->md_Flags & 1;
  const int32_t device = gei_DDraw->md_CurrentDevice;
  const int32_t closed = DDraw_Close();
  int32_t state = old;
  if (toggle) {
    state = !old;
    mFullScreen = state;
  }
  if (!closed || !ok) return 0;
  const int32_t w = mWidth ? mWidth : gei_Display.md_ScreenWidth;
  const int32_t h = mHeight ? mHeight : gei_Display.md_ScreenHeight;
  if (!DDraw_Init(gei_System.ms_Window, w, h, gei_Display.md_ColourDepth, device, state)) {
    gei_ErrorHandler.Push(3, kErrModeSwitch);
    return 0;
  }
  if (!kind3) return 1;
  // Each result is stored first, so a failure in one step does not keep the next from being tried.
  const int a = system && system->ReInitialize();
  const int b = EngineAdd_Reinit();
  const int c = gei_TCache && gei_TCache->Init(gei_TextureSettings.mTexelFormat);
  return a && b && c ? 1 : 0;
}

// A null name succeeds and leaves a pending capture as it was. A name may have at most 131
// characters, as the terminator needs the last of the 132 places. The text is copied, so the
// caller's string need not live until Capture.
int CCapture::SetCapture(const char* name) {
  if (!name) return 1;
  if (std::strlen(name) >= sizeof mName) return 0;
  std::strcpy(mName, name);
  mPending = mName;
  return 1;
}

// With nothing pending this succeeds at once, so it can be called regularly. After a failure the
// name stays pending and the next call tries again; only a saved picture clears it.
int CCapture::Capture() {
  if (!mPending) return 1;
  if (!GetCapture() || !ConvertCapture() || !SaveUncompressedTGA(mPending)) {
    if (mRaw) EngineFree(mRaw);
    mRaw = mConverted = nullptr;
    return 0;
  }
  // mConverted shares mRaw's memory, so one free releases both, and both pointers must be cleared
  // together.
  if (mRaw) EngineFree(mRaw);
  mRaw = mConverted = nullptr;
  mPending = nullptr;
  return 1;
}

int CCapture::GetCapture() {
  const int32_t w = gei_Display.md_ScreenWidth, h = gei_Display.md_ScreenHeight, depth = gei_Display.md_ColourDepth;
  if (w <= 0 || h <= 0 || depth <= 0) return 0;
  mPixelCount = w * h;
  // The product is taken in 64 bits so that it cannot wrap; a size beyond 32 bits is handled like
  // a failed allocation.
  const uint64_t bytes = uint64_t(w) * h * depth;
  if (mRaw) EngineFree(mRaw);
  mRaw = bytes <= 0xFFFFFFFFu ? static_cast<uint8_t*>(gMalloc(static_cast<uint32_t>(bytes))) : nullptr;
  if (!mRaw) {
    gei_ErrorHandler.Push(2, kErrOutOfMemory);
    return 0;
  }
  if (!gei_DDraw) return 0;
  const DDSURFACEDESC2 locked = gei_DDraw->LockBackbuffer();
  if (!locked.lpSurface) return 0;
  // A surface smaller than the screen gives only its own rows and columns; the rest stays black.
  const size_t row = static_cast<size_t>(w) * depth / 8;
  // Source and destination rows advance separately, because the surface's pitch may exceed the
  // bytes in a row. At 640 pixels and 16 bits a row in mRaw is 1280 bytes.
  const size_t have = std::min<size_t>(row, static_cast<size_t>(locked.dwWidth) * depth / 8);
  const int32_t rows = std::min<int32_t>(h, static_cast<int32_t>(locked.dwHeight));
  std::memset(mRaw, 0, row * h);
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(mRaw + y * row, static_cast<const uint8_t*>(locked.lpSurface) + static_cast<size_t>(y) * locked.lPitch,
                have);
  gei_DDraw->UnlockBackbuffer();
  return gDDResult == 0 ? 1 : 0;
}

namespace {
// Moves a channel so that its highest bit lands just below bit `top`. Red at shift 11 with width 5
// and `top` 24 moves left by 8, turning 0xF800 into 0xF80000. The lower bits stay zero, so full
// red becomes 0xF8, not 0xFF. A negative amount means a shift to the right.
uint32_t Shifted(uint32_t pixel, const SBitData& channel, int32_t top) {
  const int32_t amount = top - channel.shift - channel.width;
  const uint32_t bits = pixel & channel.mask;
  return amount >= 0 ? bits << amount : bits >> -amount;
}
}  // namespace

// Leaves 3 bytes a pixel in mConverted for depths 16, 24 and 32. Other depths return 1 without
// setting it, and a null mConverted is then refused by SaveUncompressedTGA.
int CCapture::ConvertCapture() {
  const int32_t depth = gei_Display.md_ColourDepth;
  if (!mRaw) return 0;
  if (depth == 24) {
    mConverted = mRaw;
  } else if (depth == 32) {
    // Packing in place works only from the front: pixel i is written at 3i and read at 4i, so no
    // unread pixel is overwritten. The ranges can overlap, as bytes 3-5 and 4-6 do for pixel 1,
    // hence memmove.
    for (int32_t i = 0; i < mPixelCount; ++i) std::memmove(mRaw + i * 3, mRaw + i * 4, 3);
    mConverted = mRaw;
  } else if (depth == 16) {
    auto* out = static_cast<uint8_t*>(gMalloc(static_cast<uint32_t>(mPixelCount * 3 + 1)));
    if (!out) {
      EngineFree(mRaw);
      mRaw = nullptr;
      gei_ErrorHandler.Push(2, kErrOutOfMemory);
      return 0;
    }
    const auto* in = reinterpret_cast<const uint16_t*>(mRaw);
    for (int32_t i = 0; i < mPixelCount; ++i) {
      const uint32_t p = in[i];
      // Red ends in bits 16-23, green in 8-15 and blue in 0-7. In little-endian memory that gives
      // blue, green, red, the byte order of TGA pixels.
      const uint32_t word = Shifted(p, gei_Display.md_Red, 24) | Shifted(p, gei_Display.md_Green, 16) |
                            Shifted(p, gei_Display.md_Blue, 8);
      // Four bytes at every third: the next pixel overwrites the top byte; the last lands in the spare one.
      std::memcpy(out + i * 3, &word, i + 1 < mPixelCount ? 4 : 3);
    }
    // The new buffer takes mRaw's place, so Capture's single free still releases it.
    EngineFree(mRaw);
    mRaw = out;
    mConverted = out;
  } else {
    return 1;
  }
  return 1;
}

int CCapture::SaveUncompressedTGA(const char* path) {
  if (!mConverted) return 0;
  // A temporary name, renamed when whole, so a failed save leaves no half file; made new, so a link
  // planted there is removed, not written through.
  char temporary[sizeof mName + 8];
  std::snprintf(temporary, sizeof temporary, "%s.part", path);
  FILE* file = kvl::OpenNewStream(temporary, "w+b");
  if (!file) {
    gei_ErrorHandler.Push(2, kErrCaptureFile);
    return 0;
  }
  const int32_t w = gei_Display.md_ScreenWidth, h = gei_Display.md_ScreenHeight;
  uint8_t header[18] = {};
  // Type 2 is uncompressed true colour. Width and height are stored low byte first, so 640 is
  // written as 0x80, 0x02.
  header[2] = 2;
  header[12] = static_cast<uint8_t>(w), header[13] = static_cast<uint8_t>(w >> 8);
  header[14] = static_cast<uint8_t>(h), header[15] = static_cast<uint8_t>(h >> 8);
  header[16] = 24;
  bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;
  const size_t row = static_cast<size_t>(w) * 3;
  // The last row goes first, because the zero descriptor byte in the header puts the picture's
  // origin at the bottom left.
  for (int32_t y = h - 1; ok && y >= 0; --y) ok = std::fwrite(mConverted + y * row, 1, row, file) == row;
  // The file is closed even after a failed write, and the close counts too, since buffered bytes
  // may fail to reach the disk only then.
  ok = std::fclose(file) == 0 && ok;
  if (!ok || std::rename(temporary, path) != 0) {
    std::remove(temporary);
    gei_ErrorHandler.Push(2, kErrCaptureFile);
    return 0;
  }
  return 1;
}

int SMachineParameters::Suggest() {
  CRenderSystem* system = gei_System.ms_RenderSystem;
  mVideoMemory = system ? system->GetVRAMSize() / 1024 : 0;
  // The upload test locks and unlocks the cache's first 256 page sixteen times.
  mUploadSpeed = gei_TCache ? gei_TCache->TestUploadSpeed(256, 16) : 0;
  mMemory = gei_System.ms_Memory / 1024;
  mProcessorSpeed = gei_System.ms_ClockRate / 1000;
  mMathSpeed = gei_MathUnit ? gei_MathUnit->TestMathSpeed() : 0;
  mFillRate = 0;
  Output();
  // Lengths of the consecutive groups in the configuration table, 29 records in all. Each group
  // adds its result bits to the suggestion, and matching stops at the first group the table cannot
  // fill, so an empty table suggests 0.
  static constexpr int32_t kRanges[16] = {2, 1, 1, 1, 1, 1, 1, 3, 1, 3, 3, 3, 1, 3, 2, 2};
  mSuggestion = 0;
  int32_t at = 0;
  for (int32_t count : kRanges) {
    if (at + count > gSMachineCfgCount) break;
    mSuggestion |= Return(gSMachineCfgData + at, count);
    at += count;
  }
  return 1;
}

// Walks one group from its lowest demands upward and returns the result of the last record met
// before the first failure, or 0 if the first one fails. The first record's test bits apply to the
// whole group. If only video memory is tested, with steps 8, 16 and 32, a value of 20 gives the
// second record's result.
uint32_t SMachineParameters::Return(const SMachineCfgRecord* records, int32_t count) const {
  if (count < 1 || !records) return 0;
  const uint32_t tests = records[0].tests;
  uint32_t found = 0;
  for (int32_t i = 0; i < count; ++i) {
    const SMachineCfgRecord& r = records[i];
    if (((tests & 0x1) && !(mVideoMemory >= r.videoMemory)) || ((tests & 0x2) && !(mUploadSpeed >= r.uploadSpeed)) ||
        ((tests & 0x4) && !(mMemory >= r.memory)) || ((tests & 0x8) && !(mProcessorSpeed >= r.processorSpeed)) ||
        ((tests & 0x10) && !(mMathSpeed >= r.mathSpeed)) || ((tests & 0x20) && !(mFillRate >= r.fillRate)))
      return found;
    found = r.result;
  }
  return found;
}

void SMachineParameters::Output() const {
  static bool written = false;
  // The first successful open in a run starts the file afresh, and later reports are appended to
  // it.
  FILE* file = std::fopen("detect.txt", written ? "a" : "w+b");
  if (!file) return;
  written = true;
  std::fprintf(file, "Graphics card description: %s\n", gei_DDraw ? gei_DDraw->ms_DeviceIdentifier.szDescription : "");
  std::fprintf(file, "VRAM Size: %d\n", mVideoMemory);
  std::fprintf(file, "VRAM Speed: %f\n", mUploadSpeed);
  std::fprintf(file, "RAM Size: %d\n", mMemory);
  std::fprintf(file, "CPU Freq: %d\n", mProcessorSpeed);
  std::fprintf(file, "Math Speed (%d): %f\n", gei_System.ms_MathUnitKind, mMathSpeed);
  std::fprintf(file, "Pixel Fill Rate (%d): %f\n\n", gei_System.ms_RenderSystemKind, mFillRate);
  std::fclose(file);
}

int COpenGLPrintf::Close() {
  // Nothing in this system makes the display lists; only the base is forgotten.
  mBase = 0;
  return 1;
}
