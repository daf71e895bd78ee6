#include "platform/renderer_choice.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/log.h"
#include "platform/gl_backend.h"
#include "platform/vk_renderer.h"

namespace kvl::gfx {

namespace {
// Touched on the main thread only.
Api gRequested = Api::OpenGL;
Api gChosen = Api::OpenGL;
bool gProbed = false;
int gLargest = 0;

bool OnVulkan() { return gChosen == Api::Vulkan; }

// The software drivers (llvmpipe, lavapipe) take each frame's working memory from the heap in many
// blocks and free it all once the frame is drawn. glibc gives a freed heap top above 128 KiB back
// to the system at once, so every frame faulted its pages in and zeroed them again: most of a
// 1024 x 768 park frame's drawing time on llvmpipe. Freed memory up to 64 MiB stays with the heap.
void KeepFreedHeap() {
#if defined(__GLIBC__)
  static bool kept = false;
  if (kept) return;
  kept = true;
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}
}  // namespace

void Request(Api api) {
  gRequested = api;
  gChosen = api;
  gProbed = false;
}

Api Requested() { return gRequested; }

Api Chosen() { return gChosen; }

const char* Name(Api api) { return api == Api::Vulkan ? "Vulkan" : "OpenGL"; }

bool Available(Api) { return true; }

int Probe() {
  if (gProbed) return gLargest;
  gProbed = true;
  gLargest = 0;
  if (gRequested == Api::Vulkan) {
    if (kvl::vkr::Probe(gLargest)) {
      gChosen = Api::Vulkan;
      if (kvl::vkr::ProbedSoftware())
        kvl::Log("vulkan: only a software device (%s); Vulkan was asked for, so the game is drawn in software",
                 kvl::vkr::ProbedDevice().c_str());
      return gLargest;
    }
    kvl::Log("renderer: Vulkan cannot draw here; OpenGL instead");
    gChosen = Api::OpenGL;
  }
  gl::Probe(gLargest);
  return gLargest;
}

SDL_WindowFlags WindowFlags() {
  Probe();
  return OnVulkan() ? kvl::vkr::WindowFlags() : gl::WindowFlags();
}

bool Create(SDL_Window* window, bool fit, int width, int height) {
  Probe();
  KeepFreedHeap();
  return OnVulkan() ? kvl::vkr::Create(window, fit, width, height) : gl::Create(window, fit, width, height);
}

void Destroy() { OnVulkan() ? kvl::vkr::Destroy() : gl::Destroy(); }

bool Created() { return OnVulkan() ? kvl::vkr::Created() : gl::Created(); }

bool Fit(bool fit, int width, int height) {
  return OnVulkan() ? kvl::vkr::Fit(fit, width, height) : gl::Fit(fit, width, height);
}

bool Resize(int width, int height) { return Fit(FitReady(), width, height); }

bool FitReady() { return OnVulkan() ? kvl::vkr::FitReady() : gl::FitReady(); }

bool SetSwapInterval(int n) { return OnVulkan() ? kvl::vkr::SetSwapInterval(n) : gl::SetSwapInterval(n); }

void BeginPresent() { OnVulkan() ? kvl::vkr::BeginPresent() : gl::BeginPresent(); }

bool ReadPresent(uint8_t* rgb, int width, int height) {
  return OnVulkan() ? kvl::vkr::ReadPresent(rgb, width, height) : gl::ReadPresent(rgb, width, height);
}

void EndPresent(const kvl::fit::PixelBox& box, int windowWidth, int windowHeight) {
  OnVulkan() ? kvl::vkr::EndPresent(box, windowWidth, windowHeight) : gl::EndPresent(box, windowWidth, windowHeight);
}

std::string Description() { return OnVulkan() ? kvl::vkr::Description() : gl::Description(); }

}  // namespace kvl::gfx
