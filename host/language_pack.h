// Language names and the language packs laid over the game's own language.
#pragma once

#include <string>

namespace kvl {

// The display form of a language name given in any case; empty when it is no known language.
std::string LanguageName(const std::string& name);

}  // namespace kvl
