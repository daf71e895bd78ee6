// Stand-in for the sibling-game recognition: the record of a recognised copy, with a recogniser that
// recognises nothing until the real one is built.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "assets/types.h"

namespace kvl::assets {

struct SniffOptions;

struct BkwDisc {
  std::string name;
  std::string root;  // set by the importer
  std::string sha256;  // set by the importer for an image file
  std::string dataFolder;  // where in the source the game's data was found, ending in '/'
};

struct BkwAddOnStore {
  std::vector<std::string> stored;
  std::vector<std::string> alreadyStored;
  std::vector<std::string> leftOut;
};

// 0 none, 1 refused, 2 a copy to convert, 3 the bonus disk.
int RecogniseBkw(const std::shared_ptr<Source>& source, const SniffOptions& options, BkwDisc& disc,
                 std::string& error);
bool StoreBkwAddOn(const BkwDisc& disc, const std::string& dataFolder, BkwAddOnStore& store, std::string& error);
int ReadBkwConverterStamp(const std::string& dataFolder);

}  // namespace kvl::assets
