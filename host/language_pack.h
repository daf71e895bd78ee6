// Language names and the language pack laid over the game's own language.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kvl {

// A to Z lowered, byte by byte.
std::string Lower(std::string text);

// The display form of a language name given in any case; empty when it is no known language.
std::string LanguageName(const std::string& name);

// The pack in use; all empty when none.
struct LanguageOverlay {
  std::string name;  // the game language the pack stands in for
  std::filesystem::path folder;
  bool unofficial = false;
  std::string language;  // an unofficial pack's own name
  ~LanguageOverlay();
};
LanguageOverlay& Overlay();

// Chooses the pack of a language under root/"lang"; base is the edition's own language.
bool UseLanguagePack(const std::string& root, const std::string& name, const std::string& base);

std::filesystem::path LanguagePackFolder();
// The overlay's name: the game language whose files the pack answers for.
std::string LanguagePackName();
// 1251 for an unofficial Cyrillic pack, else 0.
uint32_t LanguagePackCodePage();
// Whether the pack in use supplies the game path of these parts.
bool LanguagePackCovers(const std::vector<std::string>& parts);
// Whether the pack in use shows the entry name in a listing of the folder of these parts.
bool LanguagePackLists(const std::vector<std::string>& folderParts, const std::string& name);

}  // namespace kvl
