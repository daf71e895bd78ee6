// Stand-in for the fan-translation hooks of the importer, until dropped translations can be imported.
#pragma once

#include "assets/importer.h"

namespace kvl::assets {

// Lists the installed unofficial languages; taking translations from a drop is not there yet.
void ConfigureUnofficialLanguages(ImporterConfig& config);

}  // namespace kvl::assets
