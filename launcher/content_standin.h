// Stand-in for the console editions' converter stamps and character runtime, until those
// subsystems land: the least the start-up road asks of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The mod catalogue and its game flags, and the converted sibling-game worlds, are real now; the
// start-up's callers keep reaching them through this header.
#include "content/bkw_content.h"
#include "content/mods.h"

extern std::string gPs2CharactersRoot;
void Ps2InstallRuntime();

namespace kvl::assets {
// The first line of data folder/assets/ps2/converter.txt; 0 when it holds no number.
int ReadPs2ConverterStamp(const std::string& dataFolder);
}  // namespace kvl::assets
