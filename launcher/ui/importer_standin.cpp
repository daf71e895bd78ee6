#include "launcher/ui/importer_standin.h"

namespace kvl::assets {

void ConfigureUnofficialLanguages(ImporterConfig&) {}

bool NameUnofficialLanguage(const std::string&, const std::string&, const std::string&, std::string&,
                            std::string& error) {
  error = "translations cannot be named yet";
  return false;
}

std::vector<LanguageStatus> ImporterLanguages(const Importer&) { return {}; }

std::vector<EditedFile> ImporterEditedFiles(const Importer&, Edition) { return {}; }

bool ImporterRestoreOriginal(Importer&, Edition, const std::string&, std::string& error) {
  error = "no original is kept";
  return false;
}

}  // namespace kvl::assets
