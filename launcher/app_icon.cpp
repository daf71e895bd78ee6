// Finding the application icon, setting it on a window and writing it to a file.
#include "launcher/app_icon.h"

#include <SDL3/SDL.h>

#include "assets/import/launcher_ini.h"
#include "base/log.h"
#include "launcher/app_identity.h"

namespace kvl::launcher {

namespace {

constexpr char kStandInText[] = "the launcher's stand-in (no icon.png in the data folder yet)";

// On success source receives the reader's description of the PNG, which the log line and
// WriteAppIcon use later.
bool ReadIconIn(const std::string& folder, assets::IconImage& image, std::string& source) {
  return assets::ReadIconPng(folder + "/icon.png", image, &source);
}

// Nothing is cached: every call reads icon.png again, or draws the stand-in again.
assets::IconImage LoadIcon(const std::string& folder, bool& fromFile, std::string& source) {
  assets::IconImage image;
  fromFile = false;
  // An empty folder has to be skipped, or the path would become "/icon.png" in the root of the
  // file system. The check on the existing folder below serves the same end.
  if (!folder.empty()) fromFile = ReadIconIn(folder, image, source);
  if (!fromFile) {
    const std::string existing = ExistingDataFolder();
    if (!existing.empty()) {
      // The data root resolved from the per-user folder goes first, and the folder itself is tried
      // only when no icon could be read there.
      fromFile = ReadIconIn(assets::ResolveDataRoot(existing), image, source);
      if (!fromFile) fromFile = ReadIconIn(existing, image, source);
    }
  }
  if (!fromFile) image = StandInAppIcon();
  return image;
}

// The PNG writer appends ", WxH, D-bit" to its note: cut at the last ", " twice to get the note back.
std::string NoteOf(std::string source) {
  // Cutting from the end keeps commas inside the note: "a, b, 32x32, 8-bit" becomes "a, b". Text
  // with fewer separators is cut as far as they go.
  for (int i = 0; i < 2; ++i) {
    const size_t at = source.rfind(", ");
    if (at == std::string::npos) break;
    source.resize(at);
  }
  return source;
}

bool EndsInIco(const std::string& path) {
  // The last four characters are taken below, so shorter names must leave first; substr would
  // throw on the wrapped start position.
  if (path.size() <= 3) return false;
  std::string ending = path.substr(path.size() - 4);
  for (char& c : ending)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ending == ".ico";
}

}  // namespace

assets::IconImage LoadAppIcon(const std::string& folder, bool& fromFile, std::string& source) {
  return LoadIcon(folder, fromFile, source);
}

void ApplyAppIcon(const std::string& folder, SDL_Window* window) {
  bool fromFile = false;
  std::string source;
  assets::IconImage image = LoadIcon(folder, fromFile, source);
  if (window == nullptr) {
    Log("app icon: not set (no window)");
    return;
  }
  // The surface borrows the image's pixels instead of copying them, four bytes to a pixel and
  // width * 4 to a row. The image must therefore outlive the surface, which is destroyed at the
  // end of this function while the image still exists.
  SDL_Surface* surface =
      SDL_CreateSurfaceFrom(image.width, image.height, SDL_PIXELFORMAT_RGBA32, image.pixels.data(), image.width * 4);
  if (surface == nullptr) {
    Log("app icon: not set (%s)", SDL_GetError());
    return;
  }
  if (SDL_SetWindowIcon(window, surface)) {
    Log("app icon: %s%s%s (%dx%d)", fromFile ? "the game's icon" : kStandInText, fromFile ? ", from " : "",
        fromFile ? source.c_str() : "", image.width, image.height);
  } else {
    Log("app icon: not set (%s)", SDL_GetError());
  }
  SDL_DestroySurface(surface);
}

bool WriteAppIcon(const std::string& iconDataFolder, const std::string& fileName, std::string& text,
                  std::string& error) {
  bool fromFile = false;
  std::string source;
  const assets::IconImage image = LoadIcon(iconDataFolder, fromFile, source);
  // Set before the write is tried, so the caller has the description of the icon even when the
  // result is false.
  text = fromFile ? "the game's icon, from " + source : kStandInText;
  if (EndsInIco(fileName)) return assets::WriteIconIco(fileName, image, error);
  // The writer adds size and depth to the note itself, so the old ones are cut off first;
  // otherwise a copy of a copy would collect them repeatedly.
  return assets::WriteIconPng(fileName, image, fromFile ? NoteOf(source) : "the launcher's stand-in", error);
}

void RefreshInstalledIcon(const std::string&) {}

}  // namespace kvl::launcher
