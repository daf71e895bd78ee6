#include "engine/first_half_standin.h"

#include <new>

#include "engine/display.h"
#include "engine/render_memory.h"
#include "engine/module_instance.h"
#include "engine/system.h"
#include "engine/texture_entry.h"
#include "platform/gfx.h"

CDirectDraw* gei_DDraw = nullptr;
CGamut* gei_Gamut = nullptr;
CRain* gei_Rain = nullptr;

int DDraw_Init(GrafPort* window, int32_t width, int32_t height, int32_t depth, int32_t, int32_t) {
  if (!MakeInstance(gei_DDraw)) {
    gei_ErrorHandler.Push(3, kErrDisplayOpen);
    return 0;
  }
  gei_System.ms_Window = window;
  KellsUtilities::UOpenGL* context = KellsUtilities::UOpenGL::GetCurrentInstance();
  gei_DDraw->mVideoMemory = context ? static_cast<int32_t>(context->mTextureBudget) : 0;
  gei_Display.SetDisplay(width, height, depth);
  if (depth == 16) {
    gei_Display.SetBitPattern({0, 0, 0}, {0xF800, 11, 5}, {0x07E0, 5, 6}, {0x001F, 0, 5});
    gei_Display.md_RedMask = 0xF800;
    gei_Display.md_GreenMask = 0x07E0;
    gei_Display.md_BlueMask = 0x001F;
  } else {
    gei_Display.SetBitPattern({0xFF000000, 24, 8}, {0xFF0000, 16, 8}, {0xFF00, 8, 8}, {0xFF, 0, 8});
    gei_Display.md_RedMask = 0xFF0000;
    gei_Display.md_GreenMask = 0xFF00;
    gei_Display.md_BlueMask = 0xFF;
  }
  gei_Display.md_ColourMask = gei_Display.md_RedMask | gei_Display.md_GreenMask | gei_Display.md_BlueMask;
  gei_Display.SetMaxBits();
  return 1;
}

int DDraw_Close() {
  if (!FreeInstance(gei_DDraw)) return 0;
  gei_System.ms_Window = nullptr;
  return 1;
}

int Gamut_Init() { return MakeInstance(gei_Gamut); }
int Gamut_Close() { return FreeInstance(gei_Gamut); }
int Rain_Init() { return MakeInstance(gei_Rain); }
int Rain_Close() { return FreeInstance(gei_Rain); }

namespace {

// Keeps a page's size and takes every download without drawing anything.
class CStandinTexture : public CTextureBase {
 public:
  int Create(int32_t width, int32_t height, int32_t, int32_t) override {
    mWidth = width;
    mHeight = height;
    mPitch = width * 4;
    return 1;
  }
  int Destroy() override { return 1; }
  int GetTexture() override { return 1; }
  int32_t GetPixelCount() override { return mWidth * mHeight; }
  int LockSurface() override { return 1; }
  int UnlockSurface() override { return 1; }
  int MipmapsUsed() override { return 0; }
  int Download(CTextureEntry*, int32_t, int32_t) override { return 1; }
  float TestUploadSpeed() override { return 0; }
};

}  // namespace

CTextureBase* NewOpenGLTexture() { return new (std::nothrow) CStandinTexture; }
