// Linked into every unit-test program: SDL gets no display and no sound device unless a test run
// asks for one itself.
#include <cstdlib>

namespace {

const bool gHeadless = [] {
  setenv("SDL_VIDEO_DRIVER", "dummy", 0);
  setenv("SDL_AUDIO_DRIVER", "dummy", 0);
  return true;
}();

}  // namespace
