// Texture page upload and the bitmap box filter, per megapixel, against a plain copy of the same
// bytes. Needs an OpenGL context: run it under tests/support/xvfb-run.sh for llvmpipe.
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_timing.h"
#include "engine/core/display.h"
#include "engine/draw/bitmap.h"
#include "engine/draw/opengl_texture.h"
#include "engine/draw/texture_entry.h"
#include "platform/gl_entry.h"
#include "platform/renderer_choice.h"

// Opens a window with a GL context, then times two jobs in turn, each in its own scope: 16-bit
// texels going into a locked texture page, and a 512 x 512 bitmap halved to 256 x 256. Each time
// is divided by the megapixels handled, so the round count drops out.
int main() {
  if (!SDL_Init(SDL_INIT_VIDEO)) {
    std::fprintf(stderr, "no video: %s\n", SDL_GetError());
    return 1;
  }
  kvl::gfx::Request(kvl::gfx::Api::OpenGL);
  kvl::gfx::Probe();
  SDL_Window* window = SDL_CreateWindow("bench", 320, 240, kvl::gfx::WindowFlags());
  if (!window || !kvl::gfx::Create(window, true, 320, 240)) {
    std::fprintf(stderr, "no OpenGL context\n");
    return 1;
  }
  gei_TextureSettings.mTexelFormat = 4;
  COpenGLTexture::Initialise();
  constexpr int kSide = 256;
  const int kRounds = BenchSize(64, 8);
  const double megapixels = double(kSide) * kSide * kRounds / 1e6;
  {
    COpenGLTexture page;
    page.Create(kSide, kSide, 0, 0);
    std::vector<uint16_t> texels(kSide * kSide);
    // The multiplier scatters the index over bits 16 to 31 of the product, so neighbouring texels
    // differ: index 0 gives 0, index 1 gives 0x9E37.
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    CTextureEntry image;
    image.mSrcWidth = image.mSrcHeight = image.mDestWidth = image.mDestHeight = image.mRowLength = kSide;
    image.mData = texels.data();
    const double upload = BestOf(5, [&] {
      for (int i = 0; i < kRounds; ++i) {
        page.LockSurface();
        page.Download(&image, 0, 0);
        page.UnlockSurface();
      }
      // GL may queue the uploads; waiting inside the timed run counts their completion too.
      glFinish();
    });
    image.mData = nullptr;
    std::vector<uint8_t> from(kSide * kSide * 4, 7), to(from.size());
    const double copy = BestOf(5, [&] {
      for (int i = 0; i < kRounds; ++i) {
        std::memcpy(to.data(), from.data(), from.size());
        // Feeding a byte back into the source ties each copy to the one before, so the compiler
        // has no idle copies to drop.
        from[i] = to[from.size() - 1 - i];
      }
    });
    std::printf("page download + upload: %.2f ms per megapixel (memcpy of the bytes %.3f ms)\n",
                upload * 1e3 / megapixels, copy * 1e3 / megapixels);
  }
  {
    Bitmap source, half;
    source.realloc(kSide * 2, kSide * 2, 4);
    for (size_t i = 0; i < size_t{kSide} * kSide * 16; ++i) source.pixels[i] = static_cast<uint8_t>(i * 31);
    half.realloc(kSide, kSide, 4);
    const double shrink = BestOf(5, [&] {
      // The source has four times a page's pixels, so a quarter of the rounds covers as many: 16 x
      // 512 x 512 equals 64 x 256 x 256.
      for (int i = 0; i < kRounds / 4; ++i) source.descimate(&half);
    });
    const double sourceMegapixels = double(kSide) * kSide * 4 * (kRounds / 4) / 1e6;
    std::printf("descimate 2:1: %.2f ms per source megapixel\n", shrink * 1e3 / sourceMegapixels);
  }
  // The page left its scope above, while the context still existed; teardown then runs in reverse
  // order of set-up.
  COpenGLTexture::Cleanup();
  kvl::gfx::Destroy();
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
