/*
 * Opens the game window with its OpenGL renderer, clears the picture each frame, runs the
 * registered callback and swaps the buffers. EngineStartup has to succeed before the ticks touch
 * OpenGL, and EngineCloseDown stops them from doing so again. The callback and the count of
 * presents carry on regardless of that state.
 */
#include "game/engine_standin.h"

#include "game/exit_error.h"
#include "game/korvoland.h"
#include "platform/gfx.h"
#include "platform/gl_entry.h"
#include "platform/window.h"
#include "studio/QdFile.h"

namespace {
void (*gAfterCull)() = nullptr;
uint32_t gPresents = 0;
bool gStarted = false;
}  // namespace

int EngineStartup() {
  // Rect takes top, left, bottom, right, so the height comes before the width.
  Rect bounds{0, 0, static_cast<int16_t>(gScreenHeight), static_cast<int16_t>(gScreenWidth)};
  // A Pascal string: the first byte is the length, 9 for the letters of Korvoland, and must change
  // with the title.
  const unsigned char title[] = "\x09Korvoland";
  GrafPort* port = kvl::MainWindow();
  if (!port) port = NewCWindow(nullptr, &bounds, title, true, (gGameOptions & 0x1) ? 2 : 0, nullptr, false, 0);
  if (!port || !IdxMakeOpenGLImplementation(DeviceKind{}, port, nullptr)) {
    gExitError.SetError(CExitError::kNoWindow, 0, nullptr);
    return 0;
  }
  gStarted = true;
  return 1;
}

void EngineTick2() {
  if (gStarted) {
    glViewport(0, 0, gScreenWidth, gScreenHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  if (gAfterCull) gAfterCull();
}

void EngineTick3() {
  ++gPresents;
  if (gStarted) kvl::SwapBuffers();
}

void EngineCloseDown() { gStarted = false; }
void EngineSetAfterCullCallback(void (*callback)()) { gAfterCull = callback; }
void (*EngineAfterCullCallback())() { return gAfterCull; }
uint32_t EngineLastErrorCode() { return 0; }
int StandinCheckFileExists(const char* name) { return name && QdFile_Exists(name) ? 1 : 0; }

void EngineDisplaySize(int32_t& width, int32_t& height) {
  width = gScreenWidth;
  height = gScreenHeight;
}

uint32_t EnginePresents() { return gPresents; }
