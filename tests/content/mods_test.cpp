// The built-in mods: their catalogue, the switches each setter turns on, the copy into the game's
// flags, and the play start's reading of the "mod." settings over a data folder made by the test.
#include "content/mods.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>

#include "launcher/launcher_settings.h"
#include "launcher/ui/import_backend.h"
#include "tests/kit/bkw_content_root.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::mods::Hooks;

// Ties together the three forms of one switch. The pointer to member lets a single loop read or
// set the field in whichever Hooks object it is given, and the flag pointer reaches the matching
// global. The loops below cover a switch only if it has a row in the table.
struct Switch {
  const char* name;
  bool Hooks::*field;
  uint8_t* flag;
};

// Every switch by its catalogue name, with the game flag Apply copies it into.
const Switch kSwitches[] = {
    {"strike_gate", &Hooks::strike_gate, &gModStrikeGate},
    {"strike_messages", &Hooks::strike_messages, &gModStrikeMessages},
    {"staff_bridge_wander", &Hooks::staff_bridge_wander, &gModStaffBridgeWander},
    {"land_rough_edges", &Hooks::land_rough_edges, &gModLandRoughEdges},
    {"land_fair_price", &Hooks::land_fair_price, &gModLandFairPrice},
    {"land_thin_strips", &Hooks::land_thin_strips, &gModLandThinStrips},
    {"land_unbought", &Hooks::land_unbought, &gModLandUnbought},
    {"ps1_badge", &Hooks::ps1_badge, &gModPs1Badge},
    {"ps1_ground", &Hooks::ps1_ground, &gModPs1Ground},
    {"ps1_save_repair", &Hooks::ps1_save_repair, &gModPs1SaveRepair},
    {"ps1_pick_rotation", &Hooks::ps1_pick_rotation, &gModPs1PickRotation},
    {"bkw_worlds", &Hooks::bkw_worlds, &gModBkwWorlds},
    {"bkw_islands", &Hooks::bkw_islands, &gModBkwIslands},
    {"entertainer_second_acts", &Hooks::entertainer_second_acts, &gModEntertainerSecondActs},
    {"ps2_characters", &Hooks::ps2_characters, &gModPs2Characters},
};

// Walks the table rather than the struct, so the names come out in table order whatever order the
// fields were set in. Expected lists must be written in that order too, or the vector comparison
// fails.
std::vector<std::string> On(const Hooks& hooks) {
  std::vector<std::string> on;
  for (const Switch& s : kSwitches)
    if (hooks.*s.field) on.push_back(s.name);
  return on;
}

// Reads the process-wide flags, so the answer reflects the last Apply, including one made by an
// earlier test.
std::vector<std::string> FlagsOn() {
  std::vector<std::string> on;
  for (const Switch& s : kSwitches)
    if (*s.flag) on.push_back(s.name);
  return on;
}

TEST(Mods, TheCatalogueHoldsTheSevenModsInOrder) {
  struct Row {
    const char* key;
    const char* version;
    const char* category;
    bool changesSaves;
    const char* content;
  };
  // The order of the rows matters beyond this test: the setter table below is paired with the
  // catalogue by position, and the panel test takes index 4 to be bkw-worlds.
  const Row rows[] = {
      {"enable-strikes", "1.1.1", "Gameplay", false, ""},
      {"staff-cross-bridges", "1.0.1", "Gameplay", false, ""},
      {"better-land-buying", "1.0.0", "Gameplay", true, ""},
      {"ps1-rides", "0.1.4", "Bonus Content", true, "ps1"},
      {"bkw-worlds", "0.1.11", "Bonus Content", true, "bkw"},
      {"entertainer-second-acts", "1.0.1", "Bonus Content", false, ""},
      {"ps2-characters", "0.1.1", "Bonus Content", false, "ps2"},
  };
  const std::vector<kvl::mods::Mod>& catalog = kvl::mods::Catalog();
  // Fatal, because the loop indexes rows by the catalogue's size and would run past the array if a
  // mod were added without a row.
  ASSERT_EQ(catalog.size(), std::size(rows));
  // Compares addresses: the catalogue must be one lasting object, not a list rebuilt on each call.
  EXPECT_EQ(&catalog, &kvl::mods::Catalog());
  for (size_t i = 0; i < catalog.size(); ++i) {
    const kvl::mods::Mod& mod = catalog[i];
    EXPECT_EQ(mod.key, rows[i].key);
    EXPECT_EQ(mod.version, rows[i].version) << mod.key;
    EXPECT_EQ(mod.category, rows[i].category) << mod.key;
    EXPECT_EQ(mod.changesSaves, rows[i].changesSaves) << mod.key;
    EXPECT_EQ(mod.content, rows[i].content) << mod.key;
    EXPECT_EQ(mod.license, "GPL-3.0-or-later") << mod.key;
    // 7 is 1 | 2 | 4, the three edition bits together; the panel test expects each row to be
    // offered for all three editions.
    EXPECT_EQ(mod.editions, 7) << mod.key;
    EXPECT_TRUE(mod.conflicts.empty()) << mod.key;
    EXPECT_FALSE(mod.title.empty() || mod.author.empty() || mod.description.empty() || mod.summary.empty())
        << mod.key;
  }
}

// Each setter turns on exactly the switches its mod lists, in field order, and Apply copies each
// switch into its own flag and no other.
TEST(Mods, EachSetterTurnsOnExactlyItsSwitches) {
  // Paired with the catalogue by index, so a mod that moves there must move here as well.
  const std::pair<void (*)(Hooks&), std::vector<std::string>> setters[] = {
      {kvl::mods::SwitchOn_enable_strikes, {"strike_gate", "strike_messages"}},
      {kvl::mods::SwitchOn_staff_cross_bridges, {"staff_bridge_wander"}},
      {kvl::mods::SwitchOn_better_land_buying,
       {"land_rough_edges", "land_fair_price", "land_thin_strips", "land_unbought"}},
      {kvl::mods::SwitchOn_ps1_rides, {"ps1_badge", "ps1_ground", "ps1_save_repair", "ps1_pick_rotation"}},
      {kvl::mods::SwitchOn_bkw_worlds, {"bkw_worlds", "bkw_islands"}},
      {kvl::mods::SwitchOn_entertainer_second_acts, {"entertainer_second_acts"}},
      {kvl::mods::SwitchOn_ps2_characters, {"ps2_characters"}},
  };
  const std::vector<kvl::mods::Mod>& catalog = kvl::mods::Catalog();
  ASSERT_EQ(catalog.size(), std::size(setters));
  std::set<std::string> every;
  for (size_t i = 0; i < catalog.size(); ++i) {
    Hooks hooks;
    setters[i].first(hooks);
    EXPECT_EQ(On(hooks), setters[i].second) << catalog[i].key;
    Hooks viaCatalog;
    // The catalogue's own function pointer is checked against its own list of names, and that list
    // against the expected one, so the pointer, the list and the named setter cannot drift apart.
    catalog[i].switchOn(viaCatalog);
    EXPECT_EQ(On(viaCatalog), catalog[i].switches) << catalog[i].key;
    EXPECT_EQ(catalog[i].switches, setters[i].second) << catalog[i].key;

    // A setter leaves switches it does not own as they were.
    Hooks all;
    // Starting with every field true, a setter that assigned a whole new Hooks or cleared a
    // foreign field would bring the count below 15.
    for (const Switch& s : kSwitches) all.*s.field = true;
    setters[i].first(all);
    EXPECT_EQ(On(all).size(), std::size(kSwitches));
    every.insert(setters[i].second.begin(), setters[i].second.end());
  }
  // The mods list 2 + 1 + 4 + 4 + 2 + 1 + 1 = 15 names and the set keeps 15, so no switch is
  // shared between two mods either.
  EXPECT_EQ(every.size(), std::size(kSwitches));  // every switch belongs to a mod

  // The flags are not reset between passes, so each pass also shows that Apply clears the flag the
  // pass before had set.
  for (const Switch& s : kSwitches) {
    Hooks one;
    one.*s.field = true;
    kvl::mods::Apply(one);
    EXPECT_EQ(FlagsOn(), std::vector<std::string>{s.name});
    // FlagsOn accepts any nonzero value; this pins the flag to exactly 1.
    EXPECT_EQ(*s.flag, 1);
  }
  // Leaves the global flags off for whichever test runs next in this process.
  kvl::mods::Apply(Hooks{});
  EXPECT_TRUE(FlagsOn().empty());
}

// The member order matters: members are destroyed in reverse, so the backend goes before the
// folder it was opened on is removed.
struct Folder {
  kvl::test::TempDir dir;
  std::unique_ptr<kvl::ui::ImporterBackend> backend;
  explicit Folder(const std::string& ini) {
    // The stream is a temporary that closes at the end of this statement, so the settings are on
    // disk before the backend opens the folder.
    std::ofstream(dir / "launcher.ini") << ini;
    backend = std::make_unique<kvl::ui::ImporterBackend>(dir.path().string());
    std::string error;
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed Open
    // is recorded and the test carries on.
    EXPECT_TRUE(backend->Open(error)) << error;
  }
};

// The play start over the built-in catalogue: a mod is on only for the setting "mod." + its key
// holding exactly "1".
TEST(Mods, OnlyASettingOfExactlyOneSwitchesAModOn) {
  struct Case {
    const char* ini;
    std::vector<std::string> on;
  };
  // The third case holds values that merely look like "on", such as "01". The fourth holds near
  // misses of the key: another prefix, a shortened key, no prefix and capitals. The last case
  // lists its switches in table order, as FlagsOn returns them.
  const Case cases[] = {
      {"", {}},
      {"mod.enable-strikes=0\nmod.better-land-buying=\n", {}},
      {"mod.enable-strikes=on\nmod.staff-cross-bridges=true\nmod.better-land-buying=01\n", {}},
      {"mods.enable-strikes=1\nmod.strikes=1\nenable-strikes=1\nmod.ENABLE-STRIKES=1\n", {}},
      {"mod.enable-strikes=1\n", {"strike_gate", "strike_messages"}},
      {"mod.better-land-buying=1\nmod.entertainer-second-acts=1\n",
       {"land_rough_edges", "land_fair_price", "land_thin_strips", "land_unbought", "entertainer_second_acts"}},
  };
  for (const Case& c : cases) {
    Hooks all;
    for (const Switch& s : kSwitches) all.*s.field = true;
    kvl::mods::Apply(all);  // an earlier run's flags: the walk must set every one
    Folder folder(c.ini);
    kvl::ui::LaunchChoice choice;
    choice.edition = kvl::assets::Edition::Eur;
    testing::internal::CaptureStderr();
    // The game folder is only a path here; this test never creates it.
    kvl::launcher::SetUpRidesAndMods(*folder.backend, choice, (folder.dir / "game").string());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(FlagsOn(), c.on) << c.ini << log;
  }
  kvl::mods::Apply(Hooks{});
}

// The Mods panel's rows over the built-in catalogue: the converted worlds' mod is locked until a
// complete converted root is in the data folder, then lists the worlds' titles.
TEST(Mods, ThePanelRowsFollowTheCatalogueAndTheContent) {
  Folder folder("");
  std::vector<kvl::ui::ModRow> rows = kvl::launcher::ReadModRows(*folder.backend);
  const std::vector<kvl::mods::Mod>& catalog = kvl::mods::Catalog();
  ASSERT_EQ(rows.size(), catalog.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].key, catalog[i].key);
    EXPECT_EQ(rows[i].changesSaves, catalog[i].changesSaves) << rows[i].key;
    EXPECT_TRUE(rows[i].forUs && rows[i].forEur && rows[i].forSaffron) << rows[i].key;
    // The data folder holds no converted content yet, so a row is locked exactly when its mod
    // names a content folder: ps1, bkw and ps2.
    EXPECT_EQ(rows[i].locked.empty(), catalog[i].content.empty()) << rows[i].key;
  }
  const fs::path bkw = folder.dir / "assets" / "bkw";
  // Two of the three worlds make an incomplete root: the row lists both yet stays locked, so the
  // contents alone do not tell whether the mod can be used.
  kvl::kit::WriteBkwContentRoot(bkw, {.worlds = {"arabian", "water"}});
  rows = kvl::launcher::ReadModRows(*folder.backend);
  EXPECT_FALSE(rows[4].locked.empty());
  EXPECT_EQ(rows[4].contents.size(), 2u);
  // Writes over the same folder with the kit's defaults, which bring all three worlds. The rows
  // are then read again, as the earlier vector is a copy made before the change.
  kvl::kit::WriteBkwContentRoot(bkw);
  rows = kvl::launcher::ReadModRows(*folder.backend);
  EXPECT_TRUE(rows[4].locked.empty());
  EXPECT_EQ(rows[4].contents, (std::vector<std::string>{kvl::kBkwWorlds[0].title, kvl::kBkwWorlds[1].title,
                                                        kvl::kBkwWorlds[2].title}));
}

}  // namespace
