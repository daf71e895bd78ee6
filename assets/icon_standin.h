// Stand-in for the application identity's icon handling: the icon record and its comparison; decoding
// and writing icons wait for the real code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvl::assets {

struct IconImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
  std::vector<uint8_t> pixels;
};

int IconFileKind(const std::string& path, bool resourceFork);
bool DecodeIcon(int kind, const uint8_t* bytes, size_t count, IconImage& image);
// The candidate wins when it is present and the current one is not, or it has more pixels, or as many
// pixels at a greater depth.
bool BetterIcon(const IconImage& candidate, const IconImage& current);
bool ReadIconPng(const std::string& path, IconImage& image, std::string* error);
bool WriteIconPng(const std::string& path, const IconImage& image, const std::string& source, std::string& error);

}  // namespace kvl::assets
