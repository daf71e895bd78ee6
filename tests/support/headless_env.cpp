// Linked into every unit-test program: SDL gets no display and no sound device unless a test run
// asks for one itself, and the launcher's questions to the web (the updater's start-up check in every
// launcher window) get no answer instead of reaching the internet, unless a test names a curl itself.
#include <cstdlib>

namespace {

const bool gHeadless = [] {
  setenv("SDL_VIDEO_DRIVER", "dummy", 0);
  setenv("SDL_AUDIO_DRIVER", "dummy", 0);
  setenv("KVL_NET_CURL", "/bin/false", 0);
  return true;
}();

}  // namespace
