/*
 * Writes single-colour pictures into one folder per screen width, each encoded in memory as a TGA
 * and then saved.
 */
#include "tests/kit/splash_pictures.h"

#include <fstream>
#include <vector>

#include "tests/kit/pictures.h"

namespace kvl::kit {
namespace {

void WritePicture(const std::filesystem::path& path, int width, int height, Rgba colour) {
  const std::vector<uint8_t> bytes = Tga(width, height, 24, false, std::vector<Rgba>(width * height, colour));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

void WriteSplashPictures(const std::filesystem::path& root, const std::string& language) {
  for (int width : {640, 800}) {
    const std::filesystem::path folder = root / "data" / "init" / std::to_string(width);
    // The folder must exist before the pictures are written, since opening a file does not create
    // it.
    std::filesystem::create_directories(folder);
    // A 4:3 screen: 640 gives 480 and 800 gives 600.
    const int height = width * 3 / 4;
    WritePicture(folder / ("splash_" + language + ".tga"), width, height, {20, 40, 160, 255});
    WritePicture(folder / "welcome.tga", width, height, {0, 120, 0, 255});
    // Half the screen's width, so 320 or 400 pixels.
    WritePicture(folder / ("welcome_" + language + ".tga"), width / 2, 16, {250, 250, 250, 255});
    WritePicture(folder / "legal.tga", width / 2, 8, {200, 200, 0, 255});
  }
}

}  // namespace kvl::kit
