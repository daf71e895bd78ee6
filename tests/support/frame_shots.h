// Frames a game dumped as BMP files, read back as RGB for pixel checks.
#pragma once

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kvl::test {

struct FrameShot {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
};

// Empty (0 × 0) when the file does not load.
inline FrameShot LoadFrameShot(const std::filesystem::path& path) {
  FrameShot p;
  SDL_Surface* s = SDL_LoadBMP(path.string().c_str());
  if (!s) return p;
  p.w = s->w;
  p.h = s->h;
  p.rgb.resize(static_cast<size_t>(p.w) * p.h * 3);
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      Uint8 r = 0, g = 0, b = 0, a = 0;
      SDL_ReadSurfacePixel(s, x, y, &r, &g, &b, &a);
      uint8_t* to = &p.rgb[(static_cast<size_t>(y) * p.w + x) * 3];
      to[0] = r;
      to[1] = g;
      to[2] = b;
    }
  SDL_DestroySurface(s);
  return p;
}

// Whether a pixel is of a colour's hue at any brightness: models are lit by the level's lights, so
// their texture colours come out darker but in the same proportions. Near-black pixels are of no hue.
inline bool OfHue(const uint8_t* p, int r, int g, int b) {
  const int top = std::max({p[0], p[1], p[2]}), ctop = std::max({r, g, b});
  if (top < 40 || ctop == 0) return false;
  const int want[3] = {r, g, b};
  for (int k = 0; k < 3; ++k)
    if (std::abs(p[k] * ctop - want[k] * top) > 32 * top) return false;
  return true;
}

// The near-white pixels (each channel above 200: the interface's white words) of the box from
// (left, top) to (right, bottom), the right and bottom edges left out.
inline int WhitePixels(const FrameShot& shot, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const uint8_t* p = shot.At(x, y);
      n += p[0] > 200 && p[1] > 200 && p[2] > 200;
    }
  return n;
}

// The folder's dumped frames in name order (the order they were taken).
inline std::vector<std::filesystem::path> DumpedFrames(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  if (!std::filesystem::exists(folder)) return out;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().extension() == ".bmp") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The last frame dumped into the folder before the pass, as the log's "dumped frame-NNNN.bmp ...
// (pass P)" lines tell; empty when there is none.
inline std::filesystem::path FrameBefore(const std::string& log, const std::filesystem::path& folder, int pass) {
  std::filesystem::path found;
  const std::string head = "dumped frame-";
  for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
    const size_t p = log.find("(pass ", at);
    if (p == std::string::npos || std::atoi(log.c_str() + p + 6) >= pass) break;
    found = folder / log.substr(at + 7, 14);
  }
  return found;
}

}  // namespace kvl::test
