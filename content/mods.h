// The built-in catalogue of mods, the switches record their setters fill at play start, and the
// one copy of that record into the game's flags.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/mod_flags.h"

namespace kvl::mods {

// The switches of one run, all off when made; each field is named as the catalogue names the
// switch and is copied into the game flag of the same meaning.
struct Hooks {
  bool strike_gate = false;
  bool strike_messages = false;
  bool staff_bridge_wander = false;
  bool land_rough_edges = false;
  bool land_fair_price = false;
  bool land_thin_strips = false;
  bool land_unbought = false;
  bool ps1_badge = false;
  bool ps1_ground = false;
  bool ps1_save_repair = false;
  bool ps1_pick_rotation = false;
  bool bkw_worlds = false;
  bool bkw_islands = false;
  bool entertainer_second_acts = false;
  bool ps2_characters = false;
};

// Bits of Mod::editions: the play situations a mod may be on in.
inline constexpr uint8_t kForUs = 1, kForEur = 2, kForBonusRides = 4;

struct Mod {
  std::string key;  // the launcher setting "mod." + key switches it on
  std::string title;
  std::string version;
  std::string author;
  std::string license;
  std::string description;
  uint8_t editions = 0;  // kForUs | kForEur | kForBonusRides
  std::vector<std::string> conflicts;
  bool changesSaves = false;
  std::vector<std::string> switches;  // the Hooks fields its setter turns on, in field order
  std::function<void(Hooks&)> switchOn;
  std::string content;  // folder under the data folder's "assets" that it needs; empty for none
  std::string category;  // "Gameplay" or "Bonus Content"
  std::string summary;
};

// The seven mods in their fixed order; always the same object, built on first use.
const std::vector<Mod>& Catalog();
// Tests of the start-up's walk put a catalogue of their own in place; an empty list puts the
// built-in one back.
void SetCatalogForTests(std::vector<Mod> mods);

// Copies the fifteen switches into the game's fifteen flags.
void Apply(const Hooks& hooks);

// The setters: each turns on exactly its mod's switches and leaves the others as they were.
void SwitchOn_enable_strikes(Hooks& hooks);
void SwitchOn_staff_cross_bridges(Hooks& hooks);
void SwitchOn_better_land_buying(Hooks& hooks);
void SwitchOn_ps1_rides(Hooks& hooks);
void SwitchOn_bkw_worlds(Hooks& hooks);
void SwitchOn_entertainer_second_acts(Hooks& hooks);
void SwitchOn_ps2_characters(Hooks& hooks);

}  // namespace kvl::mods
