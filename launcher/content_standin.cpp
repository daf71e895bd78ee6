#include "launcher/content_standin.h"

#include <algorithm>
#include <fstream>

uint8_t gModPs2Characters = 0, gModPs1Badge = 0, gModPs1SaveRepair = 0, gModPs1PickRotation = 0;
std::string gPs2CharactersRoot;
void Ps2InstallRuntime() {}

namespace kvl::mods {

namespace {
std::vector<Mod>& Mods() {
  static std::vector<Mod> mods;
  return mods;
}
}  // namespace

const std::vector<Mod>& Catalog() { return Mods(); }
void SetCatalogForTests(std::vector<Mod> mods) { Mods() = std::move(mods); }

void Apply(const Hooks& hooks) {
  gModPs1Badge = hooks.on[Hooks::kPs1Badge];
  gModPs1SaveRepair = hooks.on[Hooks::kPs1SaveRepair];
  gModPs1PickRotation = hooks.on[Hooks::kPs1PickRotation];
  gModPs2Characters = hooks.on[Hooks::kPs2Characters];
}

}  // namespace kvl::mods

namespace kvl {

namespace {
std::vector<std::filesystem::path> Subfolders(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  if (folder.empty()) return found;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec)) found.push_back(it->path());
  std::sort(found.begin(), found.end());
  return found;
}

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

size_t UseBkwContent(const std::filesystem::path& root) { return FindBkwWorlds(root).size() == 3 ? 3 : 0; }

std::vector<std::string> FindBkwWorlds(const std::filesystem::path& root) {
  std::vector<std::string> names;
  for (const auto& sub : Subfolders(root)) names.push_back(sub.filename().string());
  return names;
}

bool BkwContentReady(const std::filesystem::path& folder) { return !FindBkwWorlds(folder).empty(); }

}  // namespace kvl

namespace kvl::assets {
int ReadPs1ConverterStamp(const std::string& dataFolder) {
  return StampOf(dataFolder + "/assets/ps1/converter.txt", 1);
}
}  // namespace kvl::assets
