// Stand-in for the Vulkan renderer until it is built: it cannot draw here, so its probe fails and
// the renderer choice falls back to OpenGL; every GL call made before that probe does nothing.
#pragma once

#include <SDL3/SDL.h>

#include <string>

#include "platform/gl_entry.h"
#include "platform/window.h"

namespace kvl::vkr {

// Leaves largest at 0 and softwareDevice empty; false: no device can present.
bool Probe(int& largest, std::string& softwareDevice);
SDL_WindowFlags WindowFlags();
bool Create(SDL_Window* window, bool fit, int width, int height);
void Destroy();
bool Created();
bool Fit(bool fit, int width, int height);
bool FitReady();
bool SetSwapInterval(int n);
void BeginPresent();
bool ReadPresent(uint8_t* rgb, int width, int height);
void EndPresent(const kvl::fit::PixelBox& box, int windowWidth, int windowHeight);
std::string Description();

#define KVL_VKR_DECLARE_RULE(result, glName, name, params, args) result name params;
#define KVL_VKR_DECLARE_SPECIAL(result, glName, name, params, args)
#define KVL_VKR_DECLARE(kind, result, glName, name, params, args) \
  KVL_VKR_DECLARE_##kind(result, glName, name, params, args)
KVL_GL_ENTRIES(KVL_VKR_DECLARE)
#undef KVL_VKR_DECLARE
#undef KVL_VKR_DECLARE_SPECIAL
#undef KVL_VKR_DECLARE_RULE

void DrawBuffer(GLenum mode);
void ReadBuffer(GLenum mode);
void Color4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a);
GLint BuildMipmaps(GLenum target, GLint internal, GLsizei width, GLsizei height, GLenum format, GLenum type,
                   const void* data);

}  // namespace kvl::vkr
