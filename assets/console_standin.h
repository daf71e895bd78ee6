// Stand-in for the console edition conversion: the disc records an import keeps, with recognisers that
// recognise nothing until the real conversion is built.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "assets/types.h"

namespace kvl::assets {

struct Ps1Disc {
  std::string region;
  std::string productCode;
  std::string imagePath;  // set by the importer
  std::string imageSha256;  // set by the importer
};

struct Ps2Disc {
  std::string region;
  std::string productCode;
  std::string path;  // set by the importer
};

// 0 no disc of the game, 1 refused (reason in error), 2 to convert.
int RecognisePs1(const std::shared_ptr<Blob>& image, Ps1Disc& disc, std::string& error);
bool ConvertPs1(const Ps1Disc& disc, const std::string& dataFolder, std::string& error);
int RecognisePs2(Source& source, Ps2Disc& disc, std::string& error);
bool ConvertPs2(const Ps2Disc& disc, const std::string& dataFolder, std::vector<std::string>& warnings,
                std::string& error);
size_t Ps2CharacterCount();

}  // namespace kvl::assets
