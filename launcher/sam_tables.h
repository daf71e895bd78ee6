// The ".sam" settings tables and shipped texts handed to the importer's registry.
#pragma once

#include <filesystem>
#include <string>

#include "game/shell/balance.h"

namespace kvl::launcher {

// The file names each balance table reads, in registration order.
struct SamRegistration {
  const char* fileNames[6];
  const BalanceDescription* rows;
  size_t count;
};

// Hands the shipped settings texts known so far to the importer.
void RegisterSamOriginals();
// Takes each edition's settings texts from the player's own imported copy in the data folder and
// registers them; answers how many were found.
size_t LoadSamOriginals(const std::filesystem::path& dataFolder);

}  // namespace kvl::launcher
