// Language names and the language packs laid over the game's own language.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kvl {

// The display form of a language name given in any case; empty when it is no known language.
std::string LanguageName(const std::string& name);

// The language pack in use: its host folder, language name and code page (empty, empty, 0 when none).
std::filesystem::path LanguagePackFolder();
std::string LanguagePackName();
uint32_t LanguagePackCodePage();
// Whether the pack in use supplies the game path of these parts.
bool LanguagePackCovers(const std::vector<std::string>& parts);
// Whether the pack in use shows the entry name in a listing of the folder of these parts.
bool LanguagePackLists(const std::vector<std::string>& folderParts, const std::string& name);

}  // namespace kvl
