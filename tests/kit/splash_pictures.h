// The loading splash's pictures made by tests: for the 640 and 800 folders under "data:init:", the
// language's title and welcome text, the welcome background and the legal notice, as 24-bit TGAs.
#pragma once

#include <filesystem>
#include <string>

namespace kvl::kit {

// Writes <root>/data/init/<width>/{splash_<language>,welcome_<language>,welcome,legal}.tga. The
// background is width x (width x 3 / 4) pixels of one colour; the overlays are narrower bands.
void WriteSplashPictures(const std::filesystem::path& root, const std::string& language = "english");

}  // namespace kvl::kit
