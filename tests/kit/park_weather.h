// The park's surroundings made by tests: the balance groups of the weather and the sky objects
// ("Seasons", "Weather", "WeatherEffects", "NumSkyObjects", "SkyObjects"), a theme's fence textures
// and its sky pictures. Test support only; never part of the program.
//
//   kvl::kit::SamText s;
//   kvl::kit::WeatherSam(s);  // the standard values
//   kvl::kit::SkyObjectsSam(s, {{1, 12, 13, 5.5, 1, "moon.tga"}});
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/pictures.h"
#include "tests/kit/sam_text.h"

namespace kvl::kit {

struct SeasonRow {
  int average, tolerance, chance;
};
// The standard settings' values.
struct WeatherBalance {
  std::array<SeasonRow, 4> seasons = {{{75, 25, 10}, {80, 20, 10}, {90, 10, 5}, {50, 15, 10}}};
  int daysOfWarning = 4, daysBetweenChanges = 7, speedOfChange = 20;
  int snowLow = -1, snowHigh = -1, rainLow = 0, rainHigh = 40, lightningLow = 0, lightningHigh = 15;
  int countdownSpeed = 10, countdownFrom = 500, lightningTime = 2000;
  int thunderStartsThisFarAway = 10, thunderRandomiser = 2, maxRaindrops = 600;
};
void WeatherSam(SamText& s, const WeatherBalance& balance = {});

struct SkyObjectRow {
  double x, y, z, size;
  int frontFlag;
  std::string filename;
};
// NumSkyObjects.n is the row count unless a count is given.
void SkyObjectsSam(SamText& s, const std::vector<SkyObjectRow>& rows, int count = -1);

// "MiscMesh/textures/" of the theme folder: "Closed.tga", "Hoarding.tga", "Condemn.tga" and
// "Upgrade.tga", 16 x 16 pictures of one colour each (magenta, yellow, grey, blue).
void WriteHoardingTextures(const std::filesystem::path& themeFolder);
// The same pictures as a theme's files ("data:levels:jungle:MiscMesh:textures:Closed.tga" for the
// folder "data:levels:jungle"), and the colour of each, in the fence textures' order.
std::vector<std::pair<std::string, std::vector<uint8_t>>> HoardingTextures(const std::string& themeFolder);
Rgba HoardingTextureColour(int texture);
// "Sky/<name>" of the theme folder for each name: 16 x 16 32-bit pictures of a pale disc.
void WriteSkyObjectPictures(const std::filesystem::path& themeFolder, const std::vector<std::string>& names);

}  // namespace kvl::kit
