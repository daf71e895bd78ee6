/*
 * Runs the base initialisation, optionally swaps the preset for the player's saved size, then
 * writes the preset number to the resolution setting. The saved code holds either an explicit size
 * or a shape group with a preset number. A size above the largest allowed is not taken over; a
 * limit of 0 or less means none.
 */
#include "launcher/resolution_world.h"

#include <algorithm>

#include "base/game_switches.h"
#include "base/log.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/save/file_paths.h"
#include "game/shell/player_settings.h"
#include "game/shell/shell_balance.h"
#include "launcher/game_size.h"

bool ResolutionOverrideWorld::Initialise() {
  if (!Korvoland::Initialise()) return false;
  if (gStartAtSavedSize) TakeSavedSize();
  // Any size number 1 to 10, beyond the range the file may give.
  gResolutionBalance.SetInt(RESOLUTION_RESOLUTION, preset_);
  return true;
}

void ResolutionOverrideWorld::TakeSavedSize() {
  using namespace kvl::launcher;
  const int32_t code = gPlayerSettings.savedResolution;
  const int largest = gPortLargestGameSize;
  int candidate = preset_;
  float ratio = gUIWideAspect;

  if (IsValidExplicitCode(code)) {
    const kvl::ui::GameSize size = ExplicitCodeSize(code);
    if (gStartAtSavedShape && (largest <= 0 || std::max(size.width, size.height) <= largest)) {
      // Only shapes wider than 4:3 keep a ratio: 1920x1080 compares 5760 with 4320 and gives about
      // 1.78, while 1024x768 compares 3072 with 3072 and gives 0.
      ratio = size.width * 3 > size.height * 4 ? static_cast<float>(size.width) / static_cast<float>(size.height)
                                               : 0.0f;
      preset_ = UI_ClosestPreset(size.width, size.height, ratio);
      gPortStartWide = size.width;
      gPortStartHigh = size.height;
      gUIWideAspect = ratio;
      kvl::Log("resolution: %dx%d, saved from the options panel", size.width, size.height);
      kvl::LogFileF("game size: %dx%d, saved from the options panel", size.width, size.height);
      return;
    }
    // Reached when saved shapes are off or the size is over the limit: the nearest preset in the
    // current shape stands in.
    candidate = UI_ClosestPreset(size.width, size.height, gUIWideAspect);
  } else if (code >= 0 && (code >> 8) >= 1 && (code >> 8) <= 4 && (code & 0xFF) >= 1 && (code & 0xFF) <= 10) {
    // Code 515 is 2 * 256 + 3: group 2, preset 3, shape index 0. Group 1 keeps the current shape.
    const int group = code >> 8;
    candidate = code & 0xFF;
    if (group >= 2 && gStartAtSavedShape) ratio = ShapeRatio(group - 2);
  }

  if (candidate == preset_ && ratio == gUIWideAspect) return;
  int width = 0, height = 0;
  UI_PresetSize(candidate, ratio, &width, &height);
  // Leaves both preset and shape as they were; they change only together, below.
  if (largest > 0 && (width > largest || height > largest)) return;
  preset_ = candidate;
  gUIWideAspect = ratio;
  kvl::Log("resolution: %dx%d (preset %d), saved from the options panel", width, height, candidate);
  kvl::LogFileF("game size: %dx%d (preset %d), saved from the options panel", width, height, candidate);
}
