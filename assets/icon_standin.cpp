/*
 * Ranks icons by pixel count and then by depth, while recognising, decoding, reading and writing
 * icons are all declined at once.
 */
#include "assets/icon_standin.h"

namespace kvl::assets {
namespace {

bool Present(const IconImage& image) { return image.width > 0 && image.height > 0 && !image.pixels.empty(); }

}  // namespace

int IconFileKind(const std::string&, bool) { return 0; }

bool DecodeIcon(int, const uint8_t*, size_t, IconImage&) { return false; }

bool BetterIcon(const IconImage& candidate, const IconImage& current) {
  if (!Present(candidate)) return false;
  if (!Present(current)) return true;
  // Multiplied in 64 bits, as sides of 65536 by 65536 would overflow int32. At 32 by 32 each,
  // depth 32 beats depth 8, and equal icons keep the current one.
  const int64_t a = int64_t{candidate.width} * candidate.height;
  const int64_t b = int64_t{current.width} * current.height;
  if (a != b) return a > b;
  return candidate.depth > current.depth;
}

bool ReadIconPng(const std::string&, IconImage&, std::string* error) {
  if (error != nullptr) *error = "icons cannot be read yet";
  return false;
}

bool WriteIconPng(const std::string&, const IconImage&, const std::string&, std::string& error) {
  error = "icons cannot be written yet";
  return false;
}

}  // namespace kvl::assets
