// Presenting a frame: the cursor over the finished picture, test-run frame dumps, the letterbox,
// vsync and the launcher's frame limit.
#include "platform/gfx.h"

#include <SDL3/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "base/config.h"
#include "base/log.h"
#include "base/new_file.h"
#include "platform/cursor.h"
#include "platform/gamework.h"
#include "platform/renderer_choice.h"
#include "platform/window.h"

namespace kvl::gfx {

// Has to be set before the first present: WaitForEveryRefresh decides on the strength of it
// whether a limit is held, and decides again only when the display's refresh rate changes.
int gFrameLimit = 0;

// With a limit of 50 the period is 20 ms. A first call at 100 ms returns 0 and sets next to 120; a
// call at 105 returns 15 and moves next to 140; a call at 145 is 5 ms late, returns 0 and moves
// next to 160, so the lost time is caught up.
uint64_t FrameLimitDelay(uint64_t& next, uint64_t now, int limit) {
  if (limit <= 0) {
    // Forgetting the schedule lets a later limit begin from its own first present.
    next = 0;
    return 0;
  }
  const uint64_t period = 1000000000ull / static_cast<uint64_t>(limit);
  if (next == 0 || next + period < now) {
    next = now + period;
    return 0;
  }
  // The times are unsigned, so a late present must not reach the subtraction, which would wrap to
  // an enormous delay.
  const uint64_t delay = now < next ? next - now : 0;
  // Counted from the planned time and not from now, so small delays in waking up do not add up
  // from frame to frame.
  next += period;
  return delay;
}

// With every at 3 the differing pictures numbered 0, 3 and 6 are written. The first picture is
// compared with an empty one and so counts as differing.
bool DumpWanted(DumpState& state, const std::vector<uint8_t>& picture, int every) {
  if (picture == state.last) return false;
  // Kept even when the picture is then not written, so that each picture is compared with the one
  // before it and not with the last one on disk.
  state.last = picture;
  const int n = state.seen++;
  // The test for 0 or less comes first, as the remainder would otherwise divide by zero.
  return every <= 0 || n % every == 0;
}

}  // namespace kvl::gfx

namespace kvl {

bool gHoldFrameLimit = false;

namespace {

// Below 0 so that the first present differs even from the rate of 0 used when the display gives no
// mode.
float gAppliedRefresh = -1.0f;
// When the next frame is due on SDL's nanosecond clock; 0 while no schedule runs.
uint64_t gNextFrame = 0;
gfx::DumpState gDumps;

// SDL's own file writer follows a symbolic link planted under the dump's name and writes through
// it, and a short write on a full disk passes unnoticed; so the picture is encoded in memory and
// written to a file made new, refusing a link, with every byte checked.
bool SaveBmp(SDL_Surface* surface, const std::string& path, std::string& error) {
  SDL_IOStream* memory = SDL_IOFromDynamicMem();
  if (!memory) {
    error = SDL_GetError();
    return false;
  }
  bool saved = false;
  // The false keeps the stream open after saving, because its memory is still read below.
  if (!SDL_SaveBMP_IO(surface, memory, false)) {
    error = SDL_GetError();
  } else {
    // These bytes belong to the stream, so it may be closed only after they have been written to
    // the file.
    const auto* bytes = static_cast<const uint8_t*>(
        SDL_GetPointerProperty(SDL_GetIOProperties(memory), SDL_PROP_IOSTREAM_DYNAMIC_MEMORY_POINTER, nullptr));
    const Sint64 size = SDL_GetIOSize(memory);
    if (!bytes || size <= 0) {
      error = "the picture could not be encoded";
    } else {
      const int fd = OpenReplacedFile(path, O_WRONLY);
      if (fd < 0) {
        error = strerror(errno);
      } else {
        const bool written = WriteAll(fd, bytes, static_cast<size_t>(size));
        if (!written) error = strerror(errno);
        // Closing can report a write error that was held back until then. An earlier write error
        // keeps its own text.
        if (::close(fd) != 0 && written) error = strerror(errno);
        saved = written && error.empty();
        // A picture that is only partly written is removed and not left under a valid name.
        if (!saved) ::unlink(path.c_str());
      }
    }
  }
  SDL_CloseIO(memory);
  return saved;
}

// Must run between BeginPresent and EndPresent, while the finished picture can still be read back.
// Being called after the cursor is drawn, it has the cursor in the dump.
void DumpFrame() {
  const Config& config = kvl::config();
  // A negative limit counts as 0, which writes nothing.
  if (config.dumpFolder.empty() || gDumps.count >= std::max(config.dumpLimit, 0)) return;
  int w = 0, h = 0, pw = 0, ph = 0;
  WindowSizes(w, h, pw, ph);
  // The same choice of size as when the renderer was created: w and h with the fit, the window's
  // pixels without it.
  if (!FitActive()) {
    w = pw;
    h = ph;
  }
  if (w <= 0 || h <= 0) return;
  // Three bytes a pixel and no padding between rows, which is also how the OpenGL back end packs
  // them when it reads.
  const size_t row = static_cast<size_t>(w) * 3;
  std::vector<uint8_t> picture(row * h);
  if (!gfx::ReadPresent(picture.data(), w, h)) return;
  if (!gfx::DumpWanted(gDumps, picture, config.dumpEvery)) return;
  // GL reads rows bottom first; the file wants them top first.
  std::vector<uint8_t> flipped(picture.size());
  for (int y = 0; y < h; ++y) memcpy(&flipped[row * y], &picture[row * (h - 1 - y)], row);
  // The surface uses the memory of flipped without copying it, so flipped has to outlive the
  // surface.
  SDL_Surface* surface = SDL_CreateSurfaceFrom(w, h, SDL_PIXELFORMAT_RGB24, flipped.data(), static_cast<int>(row));
  if (!surface) return;
  char name[32];
  snprintf(name, sizeof name, "frame-%04d.bmp", gDumps.count);
  // The number is used up before saving, so a failed save also counts towards the dump limit and
  // its name is not taken again.
  gDumps.count++;
  // The error can be ignored here: without the folder, opening the file fails and that is logged.
  std::error_code ignored;
  std::filesystem::create_directories(config.dumpFolder, ignored);
  const std::string path = (config.dumpFolder / name).string();
  std::string error;
  if (SaveBmp(surface, path, error))
    Log("dumped %s at %llu ms (pass %d)", name, static_cast<unsigned long long>(SDL_GetTicks()), CurrentPass());
  else
    Log("could not save %s: %s", name, error.c_str());
  SDL_DestroySurface(surface);
}

// Called for each frame, but it acts only on the first one and when the refresh rate has changed,
// for instance after the window moves to another display.
void WaitForEveryRefresh(SDL_Window* window) {
  float rate = 0;
  if (const SDL_DisplayMode* mode = SDL_GetCurrentDisplayMode(SDL_GetDisplayForWindow(window))) rate = mode->refresh_rate;
  // A rate that is not a number never counts as unchanged, so the steps below are then taken
  // again.
  if (rate == gAppliedRefresh && !std::isnan(rate) && !std::isnan(gAppliedRefresh)) return;
  gAppliedRefresh = rate;
  if (!gfx::SetSwapInterval(1)) Log("vsync: refused (%s)", SDL_GetError());
  // Cleared first, so that only the last branch below puts the limit in force.
  gHoldFrameLimit = false;
  // Being set is enough; the variable's value is not looked at.
  if (getenv("KVL_VSYNC_EVERY_REFRESH")) {
    Log("vsync: every refresh of %.2f Hz, no frame limit (KVL_VSYNC_EVERY_REFRESH, a test run)", rate);
  } else if (gfx::gFrameLimit <= 0) {
    Log("vsync: every refresh of %.2f Hz", rate);
  } else {
    gHoldFrameLimit = true;
    Log("vsync: every refresh of %.2f Hz, at most %d frames a second (the launcher's Frame rate limit)", rate,
        gfx::gFrameLimit);
  }
}

// Passing a limit of 0 while none is held also resets gNextFrame, so a limit that comes into force
// later starts a new schedule.
void HoldToFrameLimit() {
  const int limit = gHoldFrameLimit ? gfx::gFrameLimit : 0;
  const uint64_t delay = gfx::FrameLimitDelay(gNextFrame, SDL_GetTicksNS(), limit);
  if (delay) SDL_DelayPrecise(delay);
}

}  // namespace

// The order matters. BeginPresent readies the picture, the cursor is drawn over it, and the dump
// reads both. The wait for the frame limit comes after all drawing, directly before EndPresent, so
// that it spaces the moments at which frames appear and not the moments at which their drawing
// starts.
void SwapBuffers() {
  GrafPort* port = MainWindow();
  if (!port || !gfx::Created()) return;
  gfx::BeginPresent();
  DrawCursorOverlay();
  DumpFrame();
  int W = 0, H = 0;
  SDL_GetWindowSizeInPixels(port->window, &W, &H);
  // Without a working fit the picture covers the whole window.
  fit::PixelBox box{0, 0, W, H};
  if (FitActive() && gfx::FitReady()) {
    int w = 0, h = 0;
    GameSize(w, h);
    box = fit::PresentBox(W, H, w, h);
  }
  WaitForEveryRefresh(port->window);
  HoldToFrameLimit();
  gfx::EndPresent(box, W, H);
}

}  // namespace kvl

namespace KellsUtilities {

namespace {
UOpenGL gOpenGLContext;
// Null until IdxMakeOpenGLImplementation has succeeded, and so is the result of
// GetCurrentInstance.
UOpenGL* gCurrentOpenGL = nullptr;
}  // namespace

UOpenGL* UOpenGL::GetCurrentInstance() { return gCurrentOpenGL; }

void UOpenGL::Swap() { kvl::SwapBuffers(); }

void UOpenGL::AddAttribute(int, int) { ++mAttributeCount; }

// How many square textures fit the budget. An edge of 256 in format 0x1908 takes 256 x 256 x 4 =
// 262144 bytes, so 67108864 bytes hold 256 of them; in other formats, at 2 bytes, 512. A size of 0
// bytes gives 0 and avoids the division.
uint32_t UOpenGL::GetMaxTextures(int, int edge, int format) {
  const uint32_t bytes = static_cast<uint32_t>(edge) * static_cast<uint32_t>(edge) * (format == 0x1908 ? 4u : 2u);
  return bytes == 0 ? 0 : mTextureBudget / bytes;
}

}  // namespace KellsUtilities

IdxDirectDraw* IdxDirectDraw::mImplementation = nullptr;

IdxDirectDraw::~IdxDirectDraw() = default;

KellsUtilities::UOpenGL* OpenGLImplementation::DisplayGetContext() { return KellsUtilities::UOpenGL::GetCurrentInstance(); }

// The renderer and the returned object are made once and shared by later calls, but each
// successful call resets the state of the context object. The static pointer below owns the
// result, so a caller must not delete it.
IdxDirectDraw* IdxMakeOpenGLImplementation(DeviceKind, GrafPort* port, void*) {
  using namespace KellsUtilities;
  if (!port || port != kvl::MainWindow()) return nullptr;
  if (!kvl::gfx::Created()) {
    int w = 0, h = 0, pw = 0, ph = 0;
    kvl::WindowSizes(w, h, pw, ph);
    const bool fit = kvl::FitActive();
    if (!kvl::gfx::Create(port->window, fit, fit ? w : pw, fit ? h : ph)) return nullptr;
    kvl::Log("renderer: %s", kvl::gfx::Description().c_str());
    // Create can succeed although the fit's offscreen target could not be made; the fit is then
    // turned off and the game draws at the window's size.
    if (fit && !kvl::gfx::FitReady()) kvl::DisableFit("no offscreen framebuffer");
  }
  gCurrentOpenGL = &gOpenGLContext;
  memset(gOpenGLContext.mState, 0, sizeof gOpenGLContext.mState);
  gOpenGLContext.mTextureBudget = 67108864;
  gOpenGLContext.mAttributeCount = 0;
  static std::unique_ptr<OpenGLImplementation> implementation;
  if (!implementation) implementation = std::make_unique<OpenGLImplementation>();
  IdxDirectDraw::mImplementation = implementation.get();
  return implementation.get();
}
