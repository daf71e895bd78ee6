#include "launcher/content_standin.h"

#include <algorithm>
#include <fstream>

std::string gPs2CharactersRoot;
void Ps2InstallRuntime() {}

namespace kvl {

namespace {
int StampOf(const std::string& path, int fallback) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return fallback;
  size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  if (digits == 0 || digits > 9) return fallback;
  for (size_t i = digits; i < line.size(); ++i)
    if (line[i] != ' ' && line[i] != '\t' && line[i] != '\r') return fallback;
  return std::stoi(line.substr(0, digits));
}
}  // namespace

}  // namespace kvl

namespace kvl::assets {
int ReadPs2ConverterStamp(const std::string& dataFolder) {
  return StampOf(dataFolder + "/assets/ps2/converter.txt", 0);
}
}  // namespace kvl::assets
