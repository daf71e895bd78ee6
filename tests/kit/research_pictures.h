// The research panel's pictures in "data:ui": flat coloured models named so their library hashes
// are the ones the panel's layout script asks for (its frame, the five tanks and what each holds,
// and the sliders' tracks; its close button and the sliders' thumb are the kit's own), and the two bar
// textures its tanks and work-load gauge fill.
// Test support only; never part of the program.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/kit/ui_meshes.h"

namespace kvl::kit {

class GameData;

// The panel's models, one colour a frame: the pump has 64 frames (0 to 31 the pumping loop, 32 to 47
// stopping, 48 idle, 49 to 63 starting) and the work-load picture five.
const std::vector<UiModel>& ResearchPanelModels();
inline constexpr uint32_t kResearchPumpHash = 0x7a6eb454u, kResearchWorkLoadPictureHash = 0x51cc34afu;
inline constexpr uint32_t kResearchPreviousHash = 0x34f772e1u, kResearchNextHash = 0x630c6a2au;
// The category pictures of the rides, upgrades, shops, sideshows and features tanks, top to bottom.
inline constexpr uint32_t kResearchCategoryHash[5] = {0xa760456bu, 0x406547dfu, 0xa5ec088du, 0xa5ec08bcu,
                                                      0x48dece21u};
// The colour of a research panel model's frame (0 when there is none).
Rgba ResearchPanelColour(uint32_t hash, int frame = 0);

// The bars' two looks: a gradient texture holds the filled look in its upper half (across bars) or
// its left half (upright ones) and the empty look in the other.
inline constexpr Rgba kResearchBarFilled{40, 90, 250, 255}, kResearchBarEmpty{50, 50, 50, 255};
inline constexpr Rgba kResearchGaugeFilled{250, 160, 20, 255}, kResearchGaugeEmpty{70, 40, 10, 255};

// Writes the models with their textures, and "bluebar.wct" and "effortguage.wct".
void AddResearchPanelPictures(GameData& data);

}  // namespace kvl::kit
