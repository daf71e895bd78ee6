// Which renderer draws the game: the system OpenGL or the Vulkan renderer.
#pragma once

namespace kvl::gfx {

enum class Api : int { OpenGL = 0, Vulkan = 1 };

// Records the renderer asked for; the game window is made with it.
void Request(Api api);
Api Requested();
Api Chosen();
const char* Name(Api api);
// Whether this build can draw with the renderer.
bool Available(Api api);

}  // namespace kvl::gfx
