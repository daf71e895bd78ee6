// Framebuffer objects through GL_EXT_framebuffer_object and GL_EXT_framebuffer_blit.
#include "platform/offscreen.h"

#include <SDL3/SDL.h>

#include <algorithm>

#include "base/log.h"
#include "platform/gl_entry.h"

namespace kvl::offscreen {

namespace {

// The pointers are looked up at run time because they belong to extensions. LoadApi copies a full
// table into gApi or leaves it untouched, so code that runs after a successful load calls through
// it without null checks.
struct ExtensionApi {
  PFNGLGENFRAMEBUFFERSEXTPROC genFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFEREXTPROC bindFramebuffer = nullptr;
  PFNGLDELETEFRAMEBUFFERSEXTPROC deleteFramebuffers = nullptr;
  PFNGLGENRENDERBUFFERSEXTPROC genRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFEREXTPROC bindRenderbuffer = nullptr;
  PFNGLDELETERENDERBUFFERSEXTPROC deleteRenderbuffers = nullptr;
  PFNGLRENDERBUFFERSTORAGEEXTPROC renderbufferStorage = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC framebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC checkFramebufferStatus = nullptr;
  PFNGLBLITFRAMEBUFFEREXTPROC blitFramebuffer = nullptr;  // set last: the table counts as loaded
};

// One framebuffer object and the renderbuffers attached to it. A zero name means "not made", which
// is what DeleteTarget goes by; depth stays 0 for the present target.
struct Target {
  GLuint framebuffer = 0;
  GLuint colour = 0;
  GLuint depth = 0;
};

ExtensionApi gApi;
Target gGame;
Target gPresent;
// Size shared by both targets, 0 while there are none. The copies use it for source and
// destination alike, so the two targets must be made at the same size.
int gWide = 0;
int gHigh = 0;
// Set once both targets are complete and GL has reported no error. The bind and copy functions
// return early without it, which also keeps them from calling null pointers in gApi.
bool gReady = false;
bool gGameBound = false;
bool gErrorLogged = false;

template <typename Fn>
Fn Load(const char* name) {
  return reinterpret_cast<Fn>(SDL_GL_GetProcAddress(name));
}

// Fills a local table first, so a driver that lacks one entry leaves gApi empty and a later Create
// looks everything up again. After a success the first line answers at once.
bool LoadApi() {
  if (gApi.blitFramebuffer) return true;
  ExtensionApi api;
  api.genFramebuffers = Load<PFNGLGENFRAMEBUFFERSEXTPROC>("glGenFramebuffersEXT");
  api.bindFramebuffer = Load<PFNGLBINDFRAMEBUFFEREXTPROC>("glBindFramebufferEXT");
  api.deleteFramebuffers = Load<PFNGLDELETEFRAMEBUFFERSEXTPROC>("glDeleteFramebuffersEXT");
  api.genRenderbuffers = Load<PFNGLGENRENDERBUFFERSEXTPROC>("glGenRenderbuffersEXT");
  api.bindRenderbuffer = Load<PFNGLBINDRENDERBUFFEREXTPROC>("glBindRenderbufferEXT");
  api.deleteRenderbuffers = Load<PFNGLDELETERENDERBUFFERSEXTPROC>("glDeleteRenderbuffersEXT");
  api.renderbufferStorage = Load<PFNGLRENDERBUFFERSTORAGEEXTPROC>("glRenderbufferStorageEXT");
  api.framebufferRenderbuffer = Load<PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC>("glFramebufferRenderbufferEXT");
  api.checkFramebufferStatus = Load<PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC>("glCheckFramebufferStatusEXT");
  api.blitFramebuffer = Load<PFNGLBLITFRAMEBUFFEREXTPROC>("glBlitFramebufferEXT");
  if (!api.genFramebuffers || !api.bindFramebuffer || !api.deleteFramebuffers || !api.genRenderbuffers ||
      !api.bindRenderbuffer || !api.deleteRenderbuffers || !api.renderbufferStorage ||
      !api.framebufferRenderbuffer || !api.checkFramebufferStatus || !api.blitFramebuffer)
    return false;
  gApi = api;
  return true;
}

// Copes with a half-made target, since zero names are skipped. The reset at the end makes a second
// call do nothing.
void DeleteTarget(Target& t) {
  if (t.framebuffer) gApi.deleteFramebuffers(1, &t.framebuffer);
  if (t.colour) gApi.deleteRenderbuffers(1, &t.colour);
  if (t.depth) gApi.deleteRenderbuffers(1, &t.depth);
  t = Target{};
}

// Needs a loaded gApi; its callers check gReady first. The window's framebuffer is bound before
// the objects go, so drawing afterwards lands in the window.
void DropTargets() {
  gApi.bindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  DeleteTarget(gGame);
  DeleteTarget(gPresent);
  gReady = false;
  gGameBound = false;
  gWide = gHigh = 0;
}

// Leaves the new framebuffer bound, and on failure frees nothing: Create deletes both targets
// itself.
bool MakeTarget(Target& t, bool withDepth, int width, int height) {
  gApi.genFramebuffers(1, &t.framebuffer);
  gApi.genRenderbuffers(1, &t.colour);
  gApi.bindRenderbuffer(GL_RENDERBUFFER_EXT, t.colour);
  gApi.renderbufferStorage(GL_RENDERBUFFER_EXT, GL_RGBA8, width, height);
  gApi.bindFramebuffer(GL_FRAMEBUFFER_EXT, t.framebuffer);
  gApi.framebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, t.colour);
  if (withDepth) {
    gApi.genRenderbuffers(1, &t.depth);
    gApi.bindRenderbuffer(GL_RENDERBUFFER_EXT, t.depth);
    gApi.renderbufferStorage(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, width, height);
    gApi.framebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, t.depth);
  }
  // The attachments stay with the framebuffer; this clears just the renderbuffer binding point.
  // The check below still asks about t.framebuffer, bound above.
  gApi.bindRenderbuffer(GL_RENDERBUFFER_EXT, 0);
  return gApi.checkFramebufferStatus(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
}

}  // namespace

// Tries each place where the name occurs, because the first hit may be part of a longer word:
// "GL_EXT_framebuffer_blit" inside "GL_EXT_framebuffer_blit_layers" is followed by '_' and is
// passed over, and the search resumes one character on.
bool HasExtension(std::string_view extensions, std::string_view name) {
  if (name.empty()) return false;
  for (size_t at = extensions.find(name); at != std::string_view::npos; at = extensions.find(name, at + 1)) {
    const bool starts = at == 0 || extensions[at - 1] == ' ';
    const size_t end = at + name.size();
    const bool ends = end == extensions.size() || extensions[end] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

// The smaller of the known limits wins: (8192, 4096) gives 4096, (0, 4096) gives 4096, (8192, 0)
// gives 8192, and two unknowns give 0.
int LargestOf(int maxRenderbuffer, int maxTexture) {
  if (maxRenderbuffer <= 0) return std::max(maxTexture, 0);
  return (maxTexture > 0 && maxTexture < maxRenderbuffer) ? maxTexture : maxRenderbuffer;
}

unsigned ScaleFilter(const kvl::fit::PixelBox& box, int width, int height) {
  return (box.right - box.left == width && box.bottom - box.top == height) ? GL_NEAREST : GL_LINEAR;
}

// Needs a current GL context. Old targets are dropped before anything is checked, so a false
// answer leaves Ready() false too, even if a target existed before the call.
bool Create(int width, int height) {
  if (gReady) DropTargets();
  if (width <= 0 || height <= 0) return false;
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  const std::string_view list = extensions ? extensions : "";
  if (!HasExtension(list, "GL_EXT_framebuffer_object") || !HasExtension(list, "GL_EXT_framebuffer_blit") ||
      !LoadApi()) {
    kvl::Log("fit: the OpenGL driver has no framebuffer objects with blit; the window stays 1:1");
    return false;
  }
  // Takes off an error left pending by earlier drawing, which the check after MakeTarget would
  // otherwise count as its own.
  glGetError();
  GLint limit = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_EXT, &limit);
  // The longer edge decides: 5000x3000 against a limit of 4096 is refused. A limit of 0 means the
  // driver gave no answer, and the attempt goes ahead.
  if (limit > 0 && limit < std::max(width, height)) {
    kvl::Log("fit: %dx%d is larger than the driver's %d-pixel framebuffers; pick a smaller --resolution", width,
             height, limit);
    return false;
  }
  bool good = MakeTarget(gGame, true, width, height);
  if (good) good = MakeTarget(gPresent, false, width, height);
  // Both tests are needed: completeness speaks of the attachments, while running out of memory for
  // storage is reported through glGetError.
  if (good && glGetError() == GL_NO_ERROR) {
    gWide = width;
    gHigh = height;
    // Must come before BindGame, which does nothing while gReady is false.
    gReady = true;
    BindGame();
    glViewport(0, 0, width, height);
    // New renderbuffers hold undefined pixels, so both pictures start black. The present target
    // has no depth buffer and gets a colour clear alone.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    BindPresent();
    glClear(GL_COLOR_BUFFER_BIT);
    BindGame();
    return true;
  }
  kvl::Log("fit: could not make a %dx%d framebuffer; the window stays 1:1", width, height);
  DeleteTarget(gGame);
  DeleteTarget(gPresent);
  gApi.bindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  // Discards the error of the failed attempt so that DrainErrors does not later blame it on
  // another step.
  glGetError();
  return false;
}

void Destroy() {
  if (gReady) DropTargets();
}

bool Ready() { return gReady; }

// A driver that does not know a query leaves its variable at 0, which LargestOf reads as unknown;
// the glGetError call removes the error that query raised.
int LargestSize() {
  GLint m = 0, t = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_EXT, &m);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &t);
  glGetError();
  return LargestOf(m, t);
}

bool GameBound() { return gReady && gGameBound; }

void BindGame() {
  if (!gReady) return;
  gApi.bindFramebuffer(GL_FRAMEBUFFER_EXT, gGame.framebuffer);
  gGameBound = true;
}

void BindPresent() {
  if (!gReady) return;
  gApi.bindFramebuffer(GL_FRAMEBUFFER_EXT, gPresent.framebuffer);
  gGameBound = false;
}

void BindDefault() {
  if (!gReady) return;
  gApi.bindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  gGameBound = false;
}

// Copies colour only and ends with the game framebuffer bound. Framebuffer bindings are not part
// of the attributes glPopAttrib restores, so they are set by hand.
void CopyGameToPresent() {
  if (!gReady) return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  // The scissor test also clips blits; a rectangle left on by the game would cut the copy down to
  // that area.
  glDisable(GL_SCISSOR_TEST);
  gApi.bindFramebuffer(GL_READ_FRAMEBUFFER_EXT, gGame.framebuffer);
  gApi.bindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, gPresent.framebuffer);
  gApi.blitFramebuffer(0, 0, gWide, gHigh, 0, 0, gWide, gHigh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gApi.bindFramebuffer(GL_FRAMEBUFFER_EXT, gGame.framebuffer);
  glPopAttrib();
}

bool SameSizeAsWindow(int windowWidth, int windowHeight) {
  return gReady && windowWidth == gWide && windowHeight == gHigh;
}

// The blit takes the target's size for the window as well, so it suits a window for which
// SameSizeAsWindow is true.
void CopyGameToWindow() {
  if (!gReady) return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gApi.bindFramebuffer(GL_READ_FRAMEBUFFER_EXT, gGame.framebuffer);
  gApi.bindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, 0);
  gApi.blitFramebuffer(0, 0, gWide, gHigh, 0, 0, gWide, gHigh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gApi.bindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  glPopAttrib();
  gGameBound = false;
}

// Blacks out the whole window, then blits the picture into the box, so the area around the box
// becomes bars. Rows are turned over by subtraction: with a window 1080 high and a box from 100 to
// 1000, GL rows run from 80 to 980.
void ScaleToWindow(const kvl::fit::PixelBox& box, int, int windowHeight) {
  if (!gReady) return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_SCISSOR_TEST);
  // glClear obeys the colour mask and the scissor rectangle, so both are opened up first or parts
  // of the old frame would remain.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gApi.bindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, 0);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  gApi.bindFramebuffer(GL_READ_FRAMEBUFFER_EXT, gPresent.framebuffer);
  // GL counts window rows from the bottom; the picture itself is not mirrored.
  gApi.blitFramebuffer(0, 0, gWide, gHigh, box.left, windowHeight - box.bottom, box.right, windowHeight - box.top,
                       GL_COLOR_BUFFER_BIT, ScaleFilter(box, gWide, gHigh));
  // Leaves the present target bound, unlike CopyGameToWindow, which leaves the window's.
  gApi.bindFramebuffer(GL_FRAMEBUFFER_EXT, gPresent.framebuffer);
  glPopAttrib();
}

void DrainErrors(const char* what) {
  // The loop is bounded because glGetError can go on reporting errors when the context is
  // unusable; 16 reads are enough to end it in any case.
  for (int i = 0; i < 16; ++i) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) return;
    if (!gErrorLogged) {
      gErrorLogged = true;
      kvl::Log("fit: OpenGL error 0x%x after %s (further ones are not logged)", error, what);
    }
  }
}

}  // namespace kvl::offscreen
