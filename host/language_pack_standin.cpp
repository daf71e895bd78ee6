// Stand-in until language packs are laid over the game: no pack is ever in use.
#include "host/language_pack.h"

namespace kvl {

std::filesystem::path LanguagePackFolder() { return {}; }
std::string LanguagePackName() { return {}; }
uint32_t LanguagePackCodePage() { return 0; }
bool LanguagePackCovers(const std::vector<std::string>&) { return false; }
bool LanguagePackLists(const std::vector<std::string>&, const std::string&) { return false; }

}  // namespace kvl
