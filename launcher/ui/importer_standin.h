// Stand-in for the importer operations the launcher screens name but the importer does not offer yet:
// edited settings files with their originals, and the fan translations.
#pragma once

#include <string>
#include <vector>

#include "assets/importer.h"

namespace kvl::assets {

// A settings file the player edited: its path within the edition's folder.
struct EditedFile {
  std::string path;
  bool originalKept = false;  // the disc's copy is stored aside
  int64_t firstBadLine = 0;   // the first line the game cannot read; 0 or less: none
};

// Installs the fan-translation hooks; nothing to install yet.
void ConfigureUnofficialLanguages(ImporterConfig& config);
bool NameUnofficialLanguage(const std::string& assetsFolder, const std::string& translation,
                            const std::string& language, std::string& result, std::string& error);

std::vector<LanguageStatus> ImporterLanguages(const Importer& importer);
std::vector<EditedFile> ImporterEditedFiles(const Importer& importer, Edition edition);
bool ImporterRestoreOriginal(Importer& importer, Edition edition, const std::string& file,
                             std::string& error);

}  // namespace kvl::assets
