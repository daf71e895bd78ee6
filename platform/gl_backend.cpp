// The OpenGL back end. It asks for no context version or profile: the driver's default context
// serves the game's fixed-function calls.
#include "platform/gl_backend.h"

#include "base/log.h"
#include "platform/gl_entry.h"
#include "platform/offscreen.h"
#include "platform/renderer_choice.h"

namespace kvl::gfx::gl {

namespace {

// Also the sign that the back end is in use: Created and the guards of the other functions test
// it.
SDL_GLContext gContext = nullptr;
SDL_Window* gWindowOfContext = nullptr;
// True only after Fit was asked for the fit and the offscreen target was made.
bool gFit = false;
// The frame being presented was copied straight into the window (BeginPresent to EndPresent).
bool gStraight = false;
std::string gDescription;
bool gProbed = false;
int gLargest = 0;

// SDL applies these to windows and contexts created afterwards, so this has to run before the
// window is made.
void SetAttributes() {
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// The result may be null; DescribeDriver turns that into "?".
const char* Text(GLenum name) {
  const char* s = reinterpret_cast<const char*>(glGetString(name));
  return s;
}

}  // namespace

std::string DescribeDriver(const char* version, const char* renderer, const char* vendor) {
  auto or_ = [](const char* s) { return std::string(s ? s : "?"); };
  return "OpenGL " + or_(version) + " on " + or_(renderer) + " (" + or_(vendor) + ")";
}

// Measures with a hidden window and a context of its own, both gone again on return. If either
// cannot be made, the result stays 0 and is not tried again.
void Probe(int& largest) {
  if (!gProbed) {
    gProbed = true;
    SetAttributes();
    if (SDL_Window* window = SDL_CreateWindow("", 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN)) {
      if (SDL_GLContext context = SDL_GL_CreateContext(window)) {
        // The entry table has to be loaded from this context before any gl call can reach the
        // driver.
        OnGLContextMade();
        gLargest = kvl::offscreen::LargestSize();
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DestroyContext(context);
      }
      SDL_DestroyWindow(window);
    }
  }
  largest = gLargest;
}

// Call it before creating the window: it also sets the attributes that the window's pixel format
// is chosen by.
SDL_WindowFlags WindowFlags() {
  SetAttributes();
  return SDL_WINDOW_OPENGL;
}

// True means only that the context exists. The outcome of the fit is not part of it, so a caller
// that asked for the fit has to check FitReady afterwards.
bool Create(SDL_Window* window, bool fit, int width, int height) {
  if (gContext) kvl::gfx::Destroy();
  gWindowOfContext = window;
  gContext = SDL_GL_CreateContext(window);
  if (!gContext) {
    kvl::Log("SDL_GL_CreateContext failed: %s", SDL_GetError());
    gWindowOfContext = nullptr;
    return false;
  }
  SDL_GL_MakeCurrent(window, gContext);
  // Loading the table comes before the texts are asked for; with an empty table glGetString gives
  // null and the description would be all question marks.
  OnGLContextMade();
  gDescription = DescribeDriver(Text(GL_VERSION), Text(GL_RENDERER), Text(GL_VENDOR));
  SDL_GL_SetSwapInterval(1);
  kvl::gfx::Fit(fit, width, height);
  return true;
}

void Destroy() {
  if (!gContext) return;
  // The offscreen target lives in the context, so it goes first, while the context still exists.
  kvl::offscreen::Destroy();
  SDL_GL_MakeCurrent(gWindowOfContext, nullptr);
  SDL_GL_DestroyContext(gContext);
  gFit = false;
  gContext = nullptr;
  gWindowOfContext = nullptr;
}

bool Created() { return gContext != nullptr; }

// With fit, tells whether the offscreen target could be made; without it, drops the target and
// succeeds. False in both cases when there is no context.
bool Fit(bool fit, int width, int height) {
  if (!gContext) return false;
  if (fit) {
    gFit = kvl::offscreen::Create(width, height);
    return gFit;
  }
  kvl::offscreen::Destroy();
  gFit = false;
  return true;
}

bool FitReady() { return gContext && gFit && kvl::offscreen::Ready(); }

bool SetSwapInterval(int n) { return SDL_GL_SetSwapInterval(n); }

// Settles where the cursor is drawn and where ReadPresent reads. Without the fit nothing is
// copied, since the game has drawn into the back buffer already. With it the cursor goes onto a
// copy, so the game's own picture stays free of it.
void BeginPresent() {
  gStraight = false;
  if (!FitReady()) return;
  // A window of the game's size takes the picture as it is: one copy, where scaling takes two and
  // a clear, each of which makes a software driver finish the frame's drawing before it goes on.
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(gWindowOfContext, &w, &h);
  if (kvl::offscreen::SameSizeAsWindow(w, h)) {
    kvl::offscreen::CopyGameToWindow();
    gStraight = true;
    return;
  }
  kvl::offscreen::CopyGameToPresent();
  kvl::offscreen::BindPresent();
}

// rgb must hold width * height * 3 bytes. The rows come bottom first.
bool ReadPresent(uint8_t* rgb, int width, int height) {
  if (!gContext || width <= 0 || height <= 0) return false;
  // The default alignment of 4 would pad the rows: 5 pixels take 15 bytes but would be stored in
  // 16, running past the end of the caller's buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // The copy for presenting is a colour attachment; a straight copy or a picture without the fit
  // is in the back buffer. The routed glReadBuffer drops GL_BACK while the game target is bound,
  // so that target must not be bound here.
  glReadBuffer(FitReady() && !gStraight ? GL_COLOR_ATTACHMENT0_EXT : GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  return true;
}

// Finishes whichever way BeginPresent took: a plain swap without the fit, a swap of the straight
// copy, or scaling into the box and then the swap. box and the window size matter only for the
// last.
void EndPresent(const kvl::fit::PixelBox& box, int windowWidth, int windowHeight) {
  if (!gContext) return;
  if (!FitReady()) {
    SDL_GL_SwapWindow(gWindowOfContext);
    return;
  }
  if (gStraight) {
    gStraight = false;
    kvl::offscreen::DrainErrors("presenting a frame");
    SDL_GL_SwapWindow(gWindowOfContext);
    // After the swap the game target is bound again, so the game's next frame is drawn offscreen
    // and not into the window.
    kvl::offscreen::BindGame();
    return;
  }
  kvl::offscreen::ScaleToWindow(box, windowWidth, windowHeight);
  kvl::offscreen::BindDefault();
  kvl::offscreen::DrainErrors("presenting a frame");
  SDL_GL_SwapWindow(gWindowOfContext);
  kvl::offscreen::BindGame();
}

std::string Description() { return gDescription; }

}  // namespace kvl::gfx::gl
