// Stand-in for the fan-translation hooks of the importer, until translations can be imported.
#pragma once

#include <string>
#include <vector>

#include "assets/importer.h"

namespace kvl::assets {

// Installs the fan-translation hooks; nothing to install yet.
void ConfigureUnofficialLanguages(ImporterConfig& config);
bool NameUnofficialLanguage(const std::string& assetsFolder, const std::string& translation,
                            const std::string& language, std::string& result, std::string& error);


}  // namespace kvl::assets
