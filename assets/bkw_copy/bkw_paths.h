// Text and path helpers over the sibling game's byte strings, with "/" as the only separator: shared by
// its conversion and by the island, terrain and obstacle work beneath it.
#pragma once

#include <string>

namespace kvl::assets::bkw {

std::string Base(const std::string& path);
std::string Dir(const std::string& path);
std::string Stem(const std::string& path);
std::string Extension(const std::string& path);  // lower-cased, with its dot
std::string Lower(const std::string& text);  // A to Z only
bool EndsWith(const std::string& text, const std::string& tail);
// A relative name with no way out of the folder it is joined to (what the converter's writer takes).
bool SafeRelativeName(const std::string& name);

}  // namespace kvl::assets::bkw
