// Stand-in for the PlayStation 2 conversion: the disc record, with a recogniser that recognises nothing,
// and a converter that converts nothing until the real conversion is built.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "assets/ps1_disc.h"
#include "assets/types.h"

namespace kvl::assets {

struct Ps2Disc {
  std::string region;
  std::string productCode;
  std::string path;  // set by the importer
};

// 0 no disc of the game, 1 refused (reason in error), 2 to convert.
int RecognisePs2(Source& source, Ps2Disc& disc, std::string& error);
bool ConvertPs2(const Ps2Disc& disc, const std::string& dataFolder, std::vector<std::string>& warnings,
                std::string& error);
size_t Ps2CharacterCount();

}  // namespace kvl::assets
