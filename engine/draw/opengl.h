// The render system: the engine's handle on the drawing device. OpenGL gets final clip-space
// vertices, so both of its matrices stay the identity.
#pragma once

#include <cstdint>

class CTextureBase;

class CRenderSystem {
 public:
  virtual int ClearViewport() = 0;
  virtual int FlipScreen() = 0;
  virtual int TempShutdown() = 0;
  virtual int ReInitialize() = 0;
  virtual int32_t GetTextureMemory() = 0;
  virtual int32_t GetVRAMSize() = 0;
  virtual CTextureBase* CreateTextureBase() = 0;

 protected:
  ~CRenderSystem() = default;
};

class COpenGL final : public virtual CRenderSystem {
 public:
  int Init(int32_t depthBuffer);
  int InitBackground();
  int InitRenderStates();
  int ClearViewport() override;
  int FlipScreen() override;
  int TempShutdown() override;
  int ReInitialize() override;
  int32_t GetTextureMemory() override { return 0; }
  int32_t GetVRAMSize() override;
  CTextureBase* CreateTextureBase() override;
  // How many square textures of that side fit in video memory; texel format 5 (RGBA) or 4 (RGBA4).
  int32_t MaxTextures(int32_t size, int32_t format);

  int32_t mDepthBuffer = 0;

 private:
  int RunSteps();
};

extern COpenGL* gei_OpenGL;
int OpenGL_Init(int32_t depthBuffer);
int OpenGL_Close();
