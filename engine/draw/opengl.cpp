/*
 * Puts OpenGL into the state the engine draws with and offers the device to the rest of the engine
 * as its render system. OpenGL_Init creates the one COpenGL, runs its set-up steps and publishes
 * it in gei_System once they have succeeded; OpenGL_Close withdraws it before deleting it. A GL
 * context must be current beforehand. The steps judge success by glGetError, so an error left by
 * earlier GL calls can fail a later step.
 */
#include "engine/draw/opengl.h"

#include <new>

#include "base/log.h"
#include "engine/core/display.h"
#include "engine/core/system.h"
#include "engine/draw/direct_draw.h"
#include "engine/draw/opengl_texture.h"
#include "platform/gfx.h"
#include "platform/gl_entry.h"

COpenGL* gei_OpenGL = nullptr;

namespace {

void LogEngine(const char* text) {
  KellsUtilities::ULogManager logger;
  logger.SetContext("engine", "opengl.cpp", 0, 0);
  logger.Log("%s", text);
}

}  // namespace

// The chain stops at the first step that fails, so the name logged is that step's.
int COpenGL::RunSteps() {
  const char* failed = nullptr;
  if (!InitBackground())
    failed = "InitBackground()";
  else if (!ClearViewport())
    failed = "ClearViewport()";
  else if (!InitRenderStates())
    failed = "InitRenderStates()";
  if (!failed) {
    LogEngine("OpenGL initialized successfully");
    return 1;
  }
  KellsUtilities::UDebug("bailed: %s was false", failed);
  KellsUtilities::UDebug("bailed out");
  LogEngine(" OpenGL Init FAILED");
  glGetError();
  return 0;
}

int COpenGL::Init(int32_t depthBuffer) {
  mDepthBuffer = depthBuffer;
  return RunSteps();
}

int COpenGL::InitBackground() {
  glClearColor(0, 0, 0, 0);
  return glGetError() == GL_NO_ERROR;
}

int COpenGL::InitRenderStates() {
  if (mDepthBuffer) {
    glEnable(GL_DEPTH_TEST);
    // Less-or-equal lets a second pass over the same vertices land on the depth the first one
    // wrote.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
  } else {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
  }
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glViewport(0, 0, gei_Display.md_ScreenWidth, gei_Display.md_ScreenHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // GL's default is counter-clockwise; without this, front and back faces would swap.
  glFrontFace(GL_CW);
  return glGetError() == GL_NO_ERROR;
}

int COpenGL::ClearViewport() {
  // glClear obeys the depth mask, so writes are turned on for the clear and the earlier mask is
  // then restored.
  glPushAttrib(GL_DEPTH_BUFFER_BIT);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPopAttrib();
  return glGetError() == GL_NO_ERROR;
}

int COpenGL::FlipScreen() {
  if (KellsUtilities::UOpenGL* context = KellsUtilities::UOpenGL::GetCurrentInstance()) context->Swap();
  return glGetError() == GL_NO_ERROR;
}

int COpenGL::TempShutdown() { return glGetError() == GL_NO_ERROR; }

// Repeats the whole set-up with the stored depth setting, which also clears the screen.
int COpenGL::ReInitialize() { return Init(mDepthBuffer); }

// The context's texture budget where there is one, else what the display device reports.
int32_t COpenGL::GetVRAMSize() {
  if (KellsUtilities::UOpenGL* context = KellsUtilities::UOpenGL::GetCurrentInstance())
    return static_cast<int32_t>(context->mTextureBudget);
  return gei_DDraw ? static_cast<int32_t>(gei_DDraw->ms_HardwareCaps.dwVidMemTotal) : 0;
}

CTextureBase* COpenGL::CreateTextureBase() { return new (std::nothrow) COpenGLTexture; }

// Returns 0 for an unknown format as well as when there is no OpenGL implementation or context to
// ask.
int32_t COpenGL::MaxTextures(int32_t size, int32_t format) {
  GLenum glFormat;
  if (format == 5) {
    glFormat = GL_RGBA;
  } else if (format == 4) {
    glFormat = GL_RGBA4;
  } else {
    KellsUtilities::UDebug("bad texture format");
    return 0;
  }
  auto* implementation = dynamic_cast<OpenGLImplementation*>(IdxDirectDraw::mImplementation);
  KellsUtilities::UOpenGL* context = implementation ? implementation->DisplayGetContext() : nullptr;
  if (!context) return 0;
  return static_cast<int32_t>(context->GetMaxTextures(0, size, static_cast<int>(glFormat)));
}

int OpenGL_Init(int32_t depthBuffer) {
  if (gei_OpenGL) return 0;
  gei_OpenGL = new (std::nothrow) COpenGL;
  if (!gei_OpenGL) {
    gei_ErrorHandler.Push(3, kErrOpenGLInit);
    return 0;
  }
  // Exactly 1 turns depth on; a value such as 2 counts as off.
  gei_OpenGL->mDepthBuffer = depthBuffer == 1 ? 1 : 0;
  if (!gei_OpenGL->Init(gei_OpenGL->mDepthBuffer)) {
    // Deleting the object and clearing the pointer lets a later OpenGL_Init try again instead of
    // stopping at the first test.
    delete gei_OpenGL;
    gei_OpenGL = nullptr;
    gei_ErrorHandler.Push(3, kErrOpenGLInit);
    return 0;
  }
  gei_System.ms_RenderSystem = gei_OpenGL;
  return 1;
}

int OpenGL_Close() {
  if (!gei_OpenGL) return 0;
  gei_System.ms_RenderSystem = nullptr;
  glGetError();
  delete gei_OpenGL;
  gei_OpenGL = nullptr;
  return 1;
}
