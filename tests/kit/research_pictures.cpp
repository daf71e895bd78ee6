#include "tests/kit/research_pictures.h"

#include <string>

#include "tests/kit/game_data.h"

namespace kvl::kit {

const std::vector<UiModel>& ResearchPanelModels() {
  // The names were searched for their hashes, as the main panel's were.
  static const std::vector<UiModel> models = [] {
    std::vector<Rgba> pump(64);
    for (int f = 0; f < 64; ++f)
      pump[f] = f < 32   ? Rgba{20, static_cast<uint8_t>(120 + 4 * f), 20, 255}
                : f < 48 ? Rgba{static_cast<uint8_t>(150 + 6 * (f - 32)), 90, 20, 255}
                : f == 48 ? Rgba{150, 150, 150, 255}
                          : Rgba{20, static_cast<uint8_t>(100 + 8 * (f - 48)), 200, 255};
    std::vector<Rgba> load(5);
    for (int f = 0; f < 5; ++f) load[f] = Rgba{static_cast<uint8_t>(60 + 45 * f), 30, 90, 255};
    // A button in the six frames a button picks: up, disabled, under the pointer (up, down), held
    // down, and down.
    const auto button = [](const char* name, uint32_t hash, Rgba up, Rgba down) {
      const Rgba hover{static_cast<uint8_t>((up.r + down.r) / 2), static_cast<uint8_t>((up.g + down.g) / 2),
                       static_cast<uint8_t>((up.b + down.b) / 2), 255};
      return UiModel{name, hash, {up, {60, 60, 60, 255}, hover, hover, down, down}};
    };
    return std::vector<UiModel>{
        {"xxrjwnba", 0x6c9ffd68u, {{70, 60, 110, 255}}},   // the panel
        {"rrkkxpha", 0x9583cba5u, {{110, 100, 150, 255}}},  // a tank
        {"t1sap1ca", 0x213a4054u, {{90, 130, 160, 255}}},   // a tank's pump housing
        {"bwcsnraa", kResearchCategoryHash[0], {{200, 60, 60, 255}}},
        {"giygmuja", kResearchCategoryHash[1], {{60, 200, 60, 255}}},
        {"x8pcwsea", kResearchCategoryHash[2], {{60, 60, 200, 255}}},
        {"5l3cwwfa", kResearchCategoryHash[3], {{200, 200, 60, 255}}},
        {"hsmixefa", kResearchCategoryHash[4], {{200, 60, 200, 255}}},
        button("eyawcjqa", kResearchPreviousHash, {230, 120, 40, 255}, {250, 200, 150, 255}),
        button("fcy9uvca", kResearchNextHash, {40, 200, 230, 255}, {150, 240, 250, 255}),
        {"a03pfgfa", kResearchPumpHash, pump},
        {"4o1wwoba", 0x023009e6u, {{30, 30, 70, 255}}},    // an effort slider's track
        {"xegel0ba", 0xd454fa1au, {{30, 70, 30, 255}}},    // the work-load slider's track
        {"p7hghjfa", kResearchWorkLoadPictureHash, load},
    };
  }();
  return models;
}

Rgba ResearchPanelColour(uint32_t hash, int frame) {
  for (const UiModel& m : ResearchPanelModels())
    if (m.hash == hash && frame >= 0 && frame < static_cast<int>(m.frames.size())) return m.frames[frame];
  return Rgba{0, 0, 0, 0};
}

namespace {

// A 16 x 16 gradient texture: `filled` in the upper half (across) or the left half (upright).
std::vector<uint8_t> GradientTexture(Rgba filled, Rgba empty, bool upright) {
  std::vector<Rgba> pixels(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) pixels[y * 16 + x] = (upright ? x < 8 : y < 8) ? filled : empty;
  return Wct(16, 16, pixels, WctOptions{});
}

}  // namespace

void AddResearchPanelPictures(GameData& data) {
  for (const UiModel& m : ResearchPanelModels()) {
    data.Model(std::string("data:ui:") + m.name + ".md2", FlatUiModel(m.name, static_cast<int>(m.frames.size())));
    for (size_t f = 0; f < m.frames.size(); ++f)
      data.Put("data:ui:textures:" + std::string(m.name) + "_" + std::to_string(f) + ".tga",
               Tga(16, 16, 24, false, std::vector<Rgba>(16 * 16, m.frames[f])));
  }
  data.Put("data:ui:textures:bluebar.wct", GradientTexture(kResearchBarFilled, kResearchBarEmpty, false));
  data.Put("data:ui:textures:effortguage.wct", GradientTexture(kResearchGaugeFilled, kResearchGaugeEmpty, true));
}

}  // namespace kvl::kit
