// Stand-in for the mod catalogue, the converted worlds and the converter stamps, until those
// subsystems land: the least the start-up road asks of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kvl::mods {

// The game's mod switches; the three PlayStation ones are named because the start-up reads them.
struct Hooks {
  static constexpr size_t kPs1Badge = 0, kPs1SaveRepair = 1, kPs1PickRotation = 2, kPs2Characters = 3;
  std::array<bool, 15> on{};
};

struct Mod {
  std::string key, title, version, author, description, category, summary;
  uint8_t editions = 0;  // us 1, eur 2, saffron 4
  uint8_t flag = 0;
  std::vector<std::string> conflicts;
  std::vector<std::string> switches;
  std::function<void(Hooks&)> switchOn;
  std::string content;  // "ps1", "bkw", "ps2" or empty
};

// Empty until the catalogue is built; the tests set their own.
const std::vector<Mod>& Catalog();
void SetCatalogForTests(std::vector<Mod> mods);
void Apply(const Hooks& hooks);

}  // namespace kvl::mods

extern uint8_t gModPs2Characters, gModPs1Badge, gModPs1SaveRepair, gModPs1PickRotation;
extern std::string gPs2CharactersRoot;
void Ps2InstallRuntime();

namespace kvl {

size_t UseBkwContent(const std::filesystem::path& root);
// Every subfolder of the root stands for one converted world here.
std::vector<std::string> FindBkwWorlds(const std::filesystem::path& root);
bool BkwContentReady(const std::filesystem::path& folder);

}  // namespace kvl

namespace kvl::assets {
// The first line of data folder/assets/ps1/converter.txt; 1 when it holds no number.
int ReadPs1ConverterStamp(const std::string& dataFolder);
}  // namespace kvl::assets
