/*
 * Turns weather settings and sky-object rows into lines of a balance text, and draws the small
 * pictures that go with them. The two balance functions only add to the text they are given, so a
 * caller can combine both in one file. The fence pictures come in two forms, written to disk or
 * returned as named bytes, and both take names and colours from the same tables by the same index,
 * so they hold the same pictures.
 */
#include "tests/kit/park_weather.h"

#include <fstream>
#include <stdexcept>

#include "tests/kit/pictures.h"

namespace kvl::kit {

namespace {

// Missing parent folders are made first because a file stream does not create them. A stream that
// failed to open also fails the write, so the one test after it catches both and throws with the
// path.
void WritePicture(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string N(int v) { return std::to_string(v); }

}  // namespace

void WeatherSam(SamText& s, const WeatherBalance& b) {
  // The position in the array is the row number, so the four seasons become rows 0 to 3.
  for (uint32_t i = 0; i < b.seasons.size(); ++i)
    s.Row("Seasons", i,
          {{"AvgWeatherQuality", N(b.seasons[i].average)},
           {"NormalTolerance", N(b.seasons[i].tolerance)},
           {"ChanceForExceptionalWeather", N(b.seasons[i].chance)}});
  s.Line("Weather", {},
         {{"DaysOfWarning", N(b.daysOfWarning)},
          {"DaysBetweenChanges", N(b.daysBetweenChanges)},
          {"SpeedOfChange", N(b.speedOfChange)}});
  s.Line("WeatherEffects", {},
         {{"QualityForSnowLow", N(b.snowLow)},
          {"QualityForSnowHigh", N(b.snowHigh)},
          {"QualityForRainLow", N(b.rainLow)},
          {"QualityForRainHigh", N(b.rainHigh)},
          {"QualityForLightningLow", N(b.lightningLow)},
          {"QualityForLightningHigh", N(b.lightningHigh)},
          {"LightningCountdownSpeed", N(b.countdownSpeed)},
          {"LightningCountdownFrom", N(b.countdownFrom)},
          {"LightningTime", N(b.lightningTime)},
          {"ThunderStartsThisFarAway", N(b.thunderStartsThisFarAway)},
          {"ThunderRandomiser", N(b.thunderRandomiser)},
          {"MaxRaindrops", N(b.maxRaindrops)}});
}

void SkyObjectsSam(SamText& s, const std::vector<SkyObjectRow>& rows, int count) {
  // A negative count stands for the number of rows. Any other value is written as given, so the
  // text can disagree with its rows: a count of 5 with two rows says 5, yet only rows 0 and 1
  // follow.
  s.Set("NumSkyObjects.n", count < 0 ? static_cast<int>(rows.size()) : count);
  for (uint32_t i = 0; i < rows.size(); ++i)
    s.Row("SkyObjects", i,
          {{"X", SamText::Decimal(rows[i].x)},
           {"Y", SamText::Decimal(rows[i].y)},
           {"Z", SamText::Decimal(rows[i].z)},
           {"Size", SamText::Decimal(rows[i].size)},
           {"FrontFlag", N(rows[i].frontFlag)},
           {"Filename", SamText::Quoted(rows[i].filename)}});
}

namespace {
// The order matters: a name's index here is also its colour's index in HoardingTextureColour.
const char* const kHoardingNames[4] = {"Closed.tga", "Hoarding.tga", "Condemn.tga", "Upgrade.tga"};
}  // namespace

Rgba HoardingTextureColour(int texture) {
  static const Rgba kColours[4] = {{220, 40, 220, 255}, {220, 200, 40, 255}, {90, 90, 90, 255}, {40, 80, 200, 255}};
  // The mask keeps the index within the four colours, so 4 gives the first again.
  return kColours[texture & 3];
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> HoardingTextures(const std::string& themeFolder) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (int k = 0; k < 4; ++k)
    files.emplace_back(themeFolder + ":MiscMesh:textures:" + kHoardingNames[k],
                       Tga(16, 16, 24, true, std::vector<Rgba>(16 * 16, HoardingTextureColour(k))));
  return files;
}

void WriteHoardingTextures(const std::filesystem::path& themeFolder) {
  for (int k = 0; k < 4; ++k)
    WritePicture(themeFolder / "MiscMesh" / "textures" / kHoardingNames[k],
                 Tga(16, 16, 24, true, std::vector<Rgba>(16 * 16, HoardingTextureColour(k))));
}

void WriteSkyObjectPictures(const std::filesystem::path& themeFolder, const std::vector<std::string>& names) {
  std::vector<Rgba> disc(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Doubled offsets from the centre at 7.5 keep the sum in whole numbers; 225 is 15 squared, a
      // radius of 7.5 pixels. Pixel (1, 7) gives 169 + 1 = 170 and is opaque, while column 0 gives
      // at least 225 and stays clear.
      const int dx = 2 * x - 15, dy = 2 * y - 15;
      disc[static_cast<size_t>(y * 16 + x)] = {240, 240, 220, static_cast<uint8_t>(dx * dx + dy * dy < 225 ? 255 : 0)};
    }
  // 32 bits a pixel are needed here, since the disc's outline exists only in the alpha.
  for (const std::string& name : names) WritePicture(themeFolder / "Sky" / name, Tga(16, 16, 32, true, disc));
}

}  // namespace kvl::kit
