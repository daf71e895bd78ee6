// Stand-in for the Vulkan renderer until it is built: no device, nothing drawn.
#include "platform/vulkan_standin.h"

namespace kvl::vkr {

// Answers the renderer interface with fixed results: tests and creation calls fail, actions are
// empty, and GL calls that return a value give 0.
bool Probe(int& largest, std::string& softwareDevice) {
  largest = 0;
  softwareDevice.clear();
  return false;
}
SDL_WindowFlags WindowFlags() { return SDL_WINDOW_VULKAN; }
bool Create(SDL_Window*, bool, int, int) { return false; }
void Destroy() {}
bool Created() { return false; }
bool Fit(bool, int, int) { return false; }
bool FitReady() { return false; }
bool SetSwapInterval(int) { return false; }
void BeginPresent() {}
bool ReadPresent(uint8_t*, int, int) { return false; }
void EndPresent(const kvl::fit::PixelBox&, int, int) {}
std::string Description() { return "Vulkan (not built)"; }

// One body serves each result type, because a cast of 0 to void is also valid in a return.
#define KVL_VKR_DEFINE_RULE(result, glName, name, params, args) \
  result name params { return static_cast<result>(0); }
// SPECIAL entries expand to nothing here, which leaves room for functions written by hand, as
// below.
#define KVL_VKR_DEFINE_SPECIAL(result, glName, name, params, args)
#define KVL_VKR_DEFINE(kind, result, glName, name, params, args) KVL_VKR_DEFINE_##kind(result, glName, name, params, args)
KVL_GL_ENTRIES(KVL_VKR_DEFINE)

void DrawBuffer(GLenum) {}
void ReadBuffer(GLenum) {}
void Color4ub(GLubyte, GLubyte, GLubyte, GLubyte) {}
GLint BuildMipmaps(GLenum, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*) { return 0; }

}  // namespace kvl::vkr
