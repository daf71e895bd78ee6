#include "launcher/ui/importer_standin.h"

namespace kvl::assets {

void ConfigureUnofficialLanguages(ImporterConfig&) {}

bool NameUnofficialLanguage(const std::string&, const std::string&, const std::string&, std::string&,
                            std::string& error) {
  error = "translations cannot be named yet";
  return false;
}


}  // namespace kvl::assets
