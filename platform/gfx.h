// Presentation of the game picture, and the OpenGL context object the game asks for.
#pragma once

#include <cstdint>
#include <vector>

struct GrafPort;

namespace kvl::gfx {

// Frames a second at most, from the launcher's setting; 0 or less for none.
extern int gFrameLimit;

// The frame-limit schedule: how long to wait before this present (ns), advancing next by whole
// periods; a present late by more than a period restarts the schedule.
uint64_t FrameLimitDelay(uint64_t& next, uint64_t now, int limit);

// Frame dumps: identical frames count for nothing, every Nth differing frame is written.
struct DumpState {
  std::vector<uint8_t> last;
  int seen = 0;
  int count = 0;
};
// Whether this picture is written; the caller then takes the number in count and adds 1 to it.
bool DumpWanted(DumpState& state, const std::vector<uint8_t>& picture, int every);

}  // namespace kvl::gfx

namespace kvl {

// The frame limit is in force (decided when vsync is asked for).
extern bool gHoldFrameLimit;
// Presents the game's frame when the window and a renderer exist.
void SwapBuffers();

}  // namespace kvl

namespace KellsUtilities {

class UOpenGL {
 public:
  static UOpenGL* GetCurrentInstance();
  void Swap();
  void AddAttribute(int, int);
  uint32_t GetMaxTextures(int, int edge, int format);

  uint8_t mState[64];
  uint32_t mTextureBudget;
  uint32_t mAttributeCount;
};

}  // namespace KellsUtilities

enum DeviceKind : int {};

// The game's device interface; the implementation in use is kept in mImplementation.
class IdxDirectDraw {
 public:
  virtual ~IdxDirectDraw();
  static IdxDirectDraw* mImplementation;
};

class OpenGLImplementation : public IdxDirectDraw {
 public:
  virtual KellsUtilities::UOpenGL* DisplayGetContext();
};

// Builds the renderer on the game window the first time; null for any other window.
IdxDirectDraw* IdxMakeOpenGLImplementation(DeviceKind kind, GrafPort* port, void* extra);
