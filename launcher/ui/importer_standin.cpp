/*
 * Gives an importer configuration the callback that lists the unofficial languages in its data
 * folder's assets directory.
 */
#include "launcher/ui/importer_standin.h"

#include "assets/unofficial_language.h"

namespace kvl::assets {

void ConfigureUnofficialLanguages(ImporterConfig& config) {
  const std::string assets = config.dataFolder + "/assets";
  config.languages = [assets] { return UnofficialLanguages(assets); };
}

}  // namespace kvl::assets
