#include "host/language_pack.h"

#include <algorithm>
#include <cctype>

namespace kvl {

namespace {

constexpr const char* kNames[] = {"English", "French",   "German",  "Spanish", "Swedish", "Italian",
                                  "Dutch",   "Polish",   "Danish",  "Japanese", "TraditionalChinese",
                                  "SimplifiedChinese", "Thai", "Korean", "Hebrew", "American"};

std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::string LanguageName(const std::string& name) {
  const std::string lowered = Lowered(name);
  for (const char* known : kNames)
    if (lowered == Lowered(known)) return known;
  if (lowered == "russian") return "Russian";
  const std::string prefix = "unofficial-";
  if (lowered.size() >= 12 && lowered.size() <= 40 && lowered.compare(0, prefix.size(), prefix) == 0 &&
      std::all_of(lowered.begin() + prefix.size(), lowered.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
    return "Unofficial-" + name.substr(prefix.size());
  return "";
}

}  // namespace kvl
