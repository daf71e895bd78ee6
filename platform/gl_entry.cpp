// The game links against these names, never against a system OpenGL library: each one routes its
// call by the chosen renderer.
#include "platform/gl_entry.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/offscreen.h"
#include "platform/renderer_choice.h"
#include "platform/vk_renderer.h"

namespace {

// The list expands to one position a name, k_glPushAttrib = 0, k_glPopAttrib = 1 and so on, which
// leaves kEntryCount equal to the number of names.
enum Entry {
#define KVL_GL_INDEX(kind, result, glName, name, params, args) k_##glName,
  KVL_GL_ENTRIES(KVL_GL_INDEX)
#undef KVL_GL_INDEX
      kEntryCount
};
// Adding or removing a name in KVL_GL_ENTRIES means changing this number too.
static_assert(kEntryCount == 60);

// Made from the same list as Entry, so the name at a position always belongs to the enumerator of
// that value.
constexpr const char* kEntryNames[kEntryCount] = {
#define KVL_GL_NAME(kind, result, glName, name, params, args) #glName,
    KVL_GL_ENTRIES(KVL_GL_NAME)
#undef KVL_GL_NAME
};

// Never emptied: after a context is gone the positions keep the last driver's entry points, which
// are used only while OpenGL is chosen and a context exists.
void* gTable[kEntryCount] = {};

bool VulkanChosen() { return kvl::gfx::Chosen() == kvl::gfx::Api::Vulkan; }

// Nothing checks Fn against the entry, so it has to be the exact signature of the function at that
// position. The result is null when the driver lacks the name.
template <typename Fn>
Fn Slot(Entry e) {
  return reinterpret_cast<Fn>(gTable[e]);
}

// The back buffer and the front are the window's; while the game target is bound they must not
// take the game's drawing away from it.
bool WindowBufferWhileGameBound(GLenum mode) {
  return kvl::offscreen::GameBound() && (mode == GL_FRONT || mode == GL_BACK || mode == GL_FRONT_AND_BACK);
}

}  // namespace

namespace kvl::gfx {

// Overwrites every position, so a name that this lookup lacks does not keep the pointer of an
// earlier context. A null lookup sets them all to null.
void FillGLEntries(void* (*lookup)(const char* name)) {
  for (int i = 0; i < kEntryCount; ++i) gTable[i] = lookup ? lookup(kEntryNames[i]) : nullptr;
}

void OnGLContextMade() {
  // The lambda captures nothing, which is what lets it pass as a plain function pointer.
  FillGLEntries([](const char* name) { return reinterpret_cast<void*>(SDL_GL_GetProcAddress(name)); });
}

// A 5 x 3 picture becomes 2 x 1: columns 0 to 3 and rows 0 and 1 are averaged, the odd last column
// and row are left out. picture must hold width * height * 4 bytes, and both sides must be at
// least 1.
std::vector<uint8_t> HalfSizeRGBA(const uint8_t* picture, int width, int height, int& newWidth, int& newHeight) {
  newWidth = width < 2 ? 1 : width / 2;
  newHeight = height < 2 ? 1 : height / 2;
  std::vector<uint8_t> out(static_cast<size_t>(newWidth) * newHeight * 4);
  auto at = [&](int row, int column, int c) {
    return static_cast<unsigned>(picture[(static_cast<size_t>(row) * width + column) * 4 + c]);
  };
  for (int y = 0; y < newHeight; ++y) {
    // The clamp matters for a height of 1, where both rows become row 0 and count twice. For
    // larger pictures 2 * y + 1 is always inside.
    const int r0 = std::min(2 * y, height - 1), r1 = std::min(2 * y + 1, height - 1);
    for (int x = 0; x < newWidth; ++x) {
      const int c0 = std::min(2 * x, width - 1), c1 = std::min(2 * x + 1, width - 1);
      for (int c = 0; c < 4; ++c) {
        // Adding 2 before dividing by 4 rounds to nearest: 1, 2, 2, 2 give 9 / 4 = 2, not 1. Four
        // times 255 gives 1022 / 4 = 255, so the result fits a byte.
        const unsigned sum = at(r0, c0, c) + at(r1, c0, c) + at(r0, c1, c) + at(r1, c1, c) + 2;
        out[(static_cast<size_t>(y) * newWidth + x) * 4 + c] = static_cast<uint8_t>(sum / 4);
      }
    }
  }
  return out;
}

}  // namespace kvl::gfx

extern "C" {

// The renderer is asked for on each call and not remembered. A name the driver lacks does nothing
// and returns zero, so glGetError then reports no error and glGetString gives null.
#define KVL_GL_ROUTE_RULE(result, glName, name, params, args)         \
  result glName params {                                              \
    if (VulkanChosen()) return kvl::vkr::name args;                   \
    if (auto fn = Slot<result(*) params>(k_##glName)) return fn args; \
    return static_cast<result>(0);                                    \
  }
// Expands to nothing, so each SPECIAL name needs its own definition below.
#define KVL_GL_ROUTE_SPECIAL(result, glName, name, params, args)
// Pastes the kind into the macro's name, which picks RULE or SPECIAL for each entry.
#define KVL_GL_ROUTE(kind, result, glName, name, params, args) KVL_GL_ROUTE_##kind(result, glName, name, params, args)
KVL_GL_ENTRIES(KVL_GL_ROUTE)
#undef KVL_GL_ROUTE
#undef KVL_GL_ROUTE_SPECIAL
#undef KVL_GL_ROUTE_RULE

void glTexEnvf(GLenum target, GLenum pname, GLfloat param) {
  // The Vulkan renderer is given the integer form, so a fractional param loses its fraction there;
  // the values that stand for modes are whole numbers and pass unchanged.
  if (VulkanChosen()) return kvl::vkr::TexEnvi(target, pname, static_cast<GLint>(param));
  if (auto fn = Slot<void (*)(GLenum, GLenum, GLfloat)>(k_glTexEnvf)) fn(target, pname, param);
}

void glDrawBuffer(GLenum mode) {
  if (VulkanChosen()) return kvl::vkr::DrawBuffer(mode);
  // The call is dropped without raising a GL error, and only on the OpenGL path; the Vulkan
  // renderer gets every mode.
  if (WindowBufferWhileGameBound(mode)) return;
  if (auto fn = Slot<void (*)(GLenum)>(k_glDrawBuffer)) fn(mode);
}

void glReadBuffer(GLenum mode) {
  if (VulkanChosen()) return kvl::vkr::ReadBuffer(mode);
  if (WindowBufferWhileGameBound(mode)) return;
  if (auto fn = Slot<void (*)(GLenum)>(k_glReadBuffer)) fn(mode);
}

void glColor4ubv(const GLubyte* v) {
  // v must point at four values, as the Vulkan path reads them here, at the time of the call.
  if (VulkanChosen()) return kvl::vkr::Color4ub(v[0], v[1], v[2], v[3]);
  if (auto fn = Slot<void (*)(const GLubyte*)>(k_glColor4ubv)) fn(v);
}

void glColor4dv(const GLdouble* v) {
  if (VulkanChosen())
    return kvl::vkr::Color4f(static_cast<GLfloat>(v[0]), static_cast<GLfloat>(v[1]), static_cast<GLfloat>(v[2]),
                             static_cast<GLfloat>(v[3]));
  if (auto fn = Slot<void (*)(const GLdouble*)>(k_glColor4dv)) fn(v);
}

void glVertex2f(GLfloat x, GLfloat y) {
  // OpenGL defines a two-coordinate vertex as having z = 0 and w = 1, so the four-coordinate call
  // means the same.
  if (VulkanChosen()) return kvl::vkr::Vertex4f(x, y, 0.0f, 1.0f);
  if (auto fn = Slot<void (*)(GLfloat, GLfloat)>(k_glVertex2f)) fn(x, y);
}

void glVertex2d(GLdouble x, GLdouble y) {
  if (VulkanChosen()) return kvl::vkr::Vertex4f(static_cast<GLfloat>(x), static_cast<GLfloat>(y), 0.0f, 1.0f);
  if (auto fn = Slot<void (*)(GLdouble, GLdouble)>(k_glVertex2d)) fn(x, y);
}

void glDeleteLists(GLuint list, GLsizei range) {
  // Nothing in the entry list makes display lists, so there are none for the Vulkan renderer to
  // delete.
  if (VulkanChosen()) return;
  if (auto fn = Slot<void (*)(GLuint, GLsizei)>(k_glDeleteLists)) fn(list, range);
}

// Returns 0 on success, else a GL error code. On the OpenGL path the picture is stored as GL_RGBA8
// whatever components says, keeps its own size at level 0, and the rows of data must follow each
// other without padding.
GLint gluBuild2DMipmaps(GLenum target, GLint components, GLsizei width, GLsizei height, GLenum format, GLenum type,
                        const void* data) {
  if (VulkanChosen()) return kvl::vkr::BuildMipmaps(target, components, width, height, format, type, data);
  // Without the test of the table, each glTexImage2D below would quietly do nothing and this would
  // still report success.
  if (!gTable[k_glTexImage2D] || !data || width <= 0 || height <= 0) return GL_INVALID_VALUE;
  if (type != GL_UNSIGNED_BYTE || (format != GL_RGB && format != GL_RGBA)) return GL_INVALID_ENUM;
  const size_t pixels = static_cast<size_t>(width) * height;
  std::vector<uint8_t> picture(pixels * 4);
  const uint8_t* source = static_cast<const uint8_t*>(data);
  if (format == GL_RGBA) {
    memcpy(picture.data(), source, picture.size());
  } else {
    for (size_t i = 0; i < pixels; ++i) {
      memcpy(&picture[i * 4], &source[i * 3], 3);
      // A picture without alpha is made fully opaque.
      picture[i * 4 + 3] = 255;
    }
  }
  // An 8 x 2 picture gives levels of 8 x 2, 4 x 1, 2 x 1 and 1 x 1. Each level is halved from the
  // one before it, and the test comes after the upload so that the 1 x 1 level is stored as well.
  for (GLint level = 0;; ++level) {
    glTexImage2D(target, level, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
    if (width == 1 && height == 1) return 0;
    int w = 0, h = 0;
    picture = kvl::gfx::HalfSizeRGBA(picture.data(), width, height, w, h);
    width = w;
    height = h;
  }
}

}  // extern "C"
