#include "platform/renderer_choice.h"

namespace kvl::gfx {

namespace {
// Touched on the main thread only.
Api gRequested = Api::OpenGL;
Api gChosen = Api::OpenGL;
}  // namespace

void Request(Api api) {
  gRequested = api;
  gChosen = api;
}

Api Requested() { return gRequested; }

Api Chosen() { return gChosen; }

const char* Name(Api api) { return api == Api::Vulkan ? "Vulkan" : "OpenGL"; }

bool Available(Api) { return true; }

}  // namespace kvl::gfx
