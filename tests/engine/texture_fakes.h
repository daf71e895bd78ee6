// Fake cache pages and a render system that makes them, for texture tests without a GL context.
#pragma once

#include <vector>

#include "engine/core/display.h"
#include "engine/core/system.h"
#include "engine/draw/opengl.h"
#include "engine/draw/texture_cache.h"

// Replaces the render system with one whose texture pages only keep notes. While a FakeRenderScope
// lives, gei_System hands out FakePage objects through CreateTextureBase, and a test then reads
// from a page its downloads, lock counts and the texture flags seen at the last lock.
struct FakeDownload {
  CTextureEntry* entry;
  int32_t x, y;
};

class FakePage : public CTextureBase {
 public:
  int Create(int32_t width, int32_t height, int32_t, int32_t) override {
    mWidth = width;
    mHeight = height;
    // Four bytes a pixel: a width of 256 gives a pitch of 1024.
    mPitch = width * 4;
    return 1;
  }
  int Destroy() override { return 1; }
  int GetTexture() override { return 1; }
  int32_t GetPixelCount() override { return mWidth * mHeight; }
  int LockSurface() override {
    ++locks;
    flagsAtLock = gei_TextureSettings.mFlags;
    // The count is raised first, so failLock 1 refuses the first lock and 0 matches none. A
    // refused lock is still counted and its flags noted.
    return locks != failLock;
  }
  int UnlockSurface() override { return ++unlocks, 1; }
  int MipmapsUsed() override { return 0; }
  int Download(CTextureEntry* entry, int32_t x, int32_t y) override {
    downloads.push_back({entry, x, y});
    return 1;
  }
  float TestUploadSpeed() override { return 0; }

  std::vector<FakeDownload> downloads;
  int locks = 0, unlocks = 0;
  int failLock = 0;  // the lock (counted from 1) that fails; 0: none
  uint32_t flagsAtLock = 0;
};

class FakeRenderer : public CRenderSystem {
 public:
  int ClearViewport() override { return 1; }
  int FlipScreen() override { return 1; }
  int TempShutdown() override { return 1; }
  int ReInitialize() override { return 1; }
  int32_t GetTextureMemory() override { return 0; }
  int32_t GetVRAMSize() override { return 0; }
  // The renderer keeps no pointer to the page, so it belongs to the caller.
  CTextureBase* CreateTextureBase() override { return new FakePage; }
};

// Installs the fake render system as OpenGL (kind 3) for the life of the object.
class FakeRenderScope {
 public:
  // The old pair is kept for the destructor to put back, so nested scopes must end in reverse
  // order.
  FakeRenderScope() {
    saved_ = gei_System.ms_RenderSystem;
    savedKind_ = gei_System.ms_RenderSystemKind;
    gei_System.ms_RenderSystem = &renderer_;
    gei_System.ms_RenderSystemKind = 3;
  }
  ~FakeRenderScope() {
    gei_System.ms_RenderSystem = saved_;
    gei_System.ms_RenderSystemKind = savedKind_;
  }

 private:
  FakeRenderer renderer_;
  CRenderSystem* saved_;
  int32_t savedKind_;
};
