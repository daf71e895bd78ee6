// A texture page of the OpenGL back end: one RGBA texture the texture cache packs many small
// images into. Every page shares one 256 x 256 upload buffer, so a page is filled (Download) and
// sent (UnlockSurface) before the next one is touched.
#pragma once

#include <cstdint>

#include "engine/draw/texture_entry.h"

class COpenGLTexture : public CTextureBase {
 public:
  static constexpr int32_t kMaxSide = 256;

  // The shared upload buffer: made when missing; freed.
  static void Initialise();
  static void Cleanup();

  COpenGLTexture() = default;
  ~COpenGLTexture() override;
  COpenGLTexture(const COpenGLTexture&) = delete;
  COpenGLTexture& operator=(const COpenGLTexture&) = delete;

  // Sides above the upload buffer's are refused (0).
  int Create(int32_t width, int32_t height, int32_t unused, int32_t mipmaps) override;
  int Destroy() override;
  int GetTexture() override { return 0; }
  int32_t GetPixelCount() override { return mWidth * mHeight; }
  int LockSurface() override;
  int UnlockSurface() override;
  int MipmapsUsed() override { return md_Mipmaps; }
  // Converts the image's 16-bit texels into the upload buffer at (x, y); 0 when its place would
  // reach past the buffer.
  int Download(CTextureEntry* image, int32_t x, int32_t y) override;
  float TestUploadSpeed() override;
  // Sampling state bits: 0x20000 nearest, 0x40000 linear without mipmaps, 0x400000 repeat.
  void SetState(uint32_t state);
  // Binds the page (after taking pending errors while the drain is on) and applies the state.
  void Select(uint32_t state);

  uint32_t md_Name = 0;
  int32_t md_Mipmaps = 0;
  int32_t md_BytesPerPixel = 0;
  uint32_t md_State = 0;
  uint32_t md_MinFilter = 0x2600;  // GL_NEAREST
};

// RGBA bytes of 256 x 256 pixels, 16-byte aligned; null when not made.
extern uint8_t* gOpenGLTextureData;
extern void* gOpenGLTextureMemory;

namespace kvl::glerrors {
// Errors taken by the drain since start.
extern int taken;
}  // namespace kvl::glerrors
