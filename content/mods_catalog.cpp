// The seven built-in mods, in the order the launcher lists them and the play start walks them.
#include "content/mods.h"

namespace kvl::mods {

namespace {

// Equals 1 | 2 | 4, that is 7, so a test against any single edition bit succeeds.
constexpr uint8_t kEveryEdition = kForUs | kForEur | kForBonusRides;

// Fills one local Mod after another and moves it into the list, so the order of the add calls is
// the catalogue's order. Fields a block leaves out keep their defaults: changesSaves false,
// content and conflicts empty.
std::vector<Mod> BuiltIn() {
  std::vector<Mod> mods;
  // Sets the licence and editions after the caller's own fields, so a value a block gave to either
  // would be replaced here. The Mod comes in by value, which lets the blocks hand theirs over
  // without copying the strings.
  auto add = [&mods](Mod mod) {
    mod.license = "GPL-3.0-or-later";
    mod.editions = kEveryEdition;
    mods.push_back(std::move(mod));
  };

  Mod strikes;
  strikes.key = "enable-strikes";
  strikes.title = "Enable strikes";
  strikes.version = "1.1.1";
  strikes.author = "Tallowcrew";
  strikes.description =
      "Staff can go on strike while the park is open, as the studio's game code was written to allow before the "
      "released game blocked it. A strike still needs a park older than 24 months and staff with a real grievance. "
      "The advisor also gives the two strike messages the game never used: a last warning a week before a strike, "
      "and word when a strike is over.";
  // These strings repeat by hand what the setter on the next line turns on, and nothing here
  // checks one against the other. When a setter gains or loses a switch, this list has to change
  // with it.
  strikes.switches = {"strike_gate", "strike_messages"};
  strikes.switchOn = SwitchOn_enable_strikes;
  strikes.category = "Gameplay";
  strikes.summary = "Unhappy staff can go on strike in an open park.";
  // The local is moved from after this call, so its fields must not be read again below.
  add(std::move(strikes));

  Mod bridges;
  bridges.key = "staff-cross-bridges";
  bridges.title = "Patrolling staff can cross bridges";
  bridges.version = "1.0.1";
  bridges.author = "Tallowcrew";
  bridges.description =
      "Staff walking their rounds can cross a footbridge, such as the one over the stream in the jungle world. "
      "Otherwise a worker only crossed one when sent to a job on the other side. A bridge outside a worker's "
      "patrol area is still never taken.";
  bridges.switches = {"staff_bridge_wander"};
  bridges.switchOn = SwitchOn_staff_cross_bridges;
  bridges.category = "Gameplay";
  bridges.summary = "Staff on patrol walk over footbridges too.";
  add(std::move(bridges));

  Mod land;
  land.key = "better-land-buying";
  land.title = "Better land buying";
  land.version = "1.0.0";
  land.author = "Merrin Holt";
  land.description =
      "Land can be bought across rivers, lakes and rocks inside the park's grounds, and a strip one square wide "
      "can be bought by itself. Land a purchase closes in stays unbought, with its fence, until you buy it, and you "
      "pay only for the land you can build on.";
  land.changesSaves = true;
  land.switches = {"land_rough_edges", "land_fair_price", "land_thin_strips", "land_unbought"};
  land.switchOn = SwitchOn_better_land_buying;
  land.category = "Gameplay";
  land.summary = "Buy land across rivers and rocks, at a fair price.";
  add(std::move(land));

  Mod ps1;
  ps1.key = "ps1-rides";
  ps1.title = "PlayStation rides";
  ps1.version = "0.1.4";
  ps1.author = "Tallowcrew";
  ps1.description =
      "Adds the seven rides that only the PlayStation edition had, one of them also as a scenery object of the "
      "space world, converted from your own PlayStation disc. Locked until that disc's rides are in the data "
      "folder: drop the disc on the launcher. A park that uses them needs them to load.";
  ps1.changesSaves = true;
  ps1.switches = {"ps1_badge", "ps1_ground", "ps1_save_repair", "ps1_pick_rotation"};
  ps1.switchOn = SwitchOn_ps1_rides;
  // Non-empty content marks a mod that depends on converted files from the player's own copy: ps1,
  // bkw and ps2 set it, and the four other mods leave it empty.
  ps1.content = "ps1";
  ps1.category = "Bonus Content";
  ps1.summary = "The PlayStation edition's seven rides, from your own disc.";
  add(std::move(ps1));

  Mod bkw;
  bkw.key = "bkw-worlds";
  bkw.title = "Rollmark/BKW - New Worlds, Rides and Sprites";
  bkw.version = "0.1.11";
  bkw.author = "Tallowcrew";
  bkw.description =
      "Adds three worlds made from your own copy of Rollmark (also known as Brackwell), a later game of the same "
      "makers: Sultan Sands, Frost Reach and Realm of Gears, each with its own rides, shops, sideshows and "
      "scenery, played by this game's rules on a second group of islands. Locked until that game's worlds are in "
      "the data folder: drop your copy on the launcher. A park in one of them needs them to load.";
  bkw.changesSaves = true;
  bkw.switches = {"bkw_worlds", "bkw_islands"};
  bkw.switchOn = SwitchOn_bkw_worlds;
  bkw.content = "bkw";
  bkw.category = "Bonus Content";
  bkw.summary = "Three Rollmark worlds, from your own copy of that game.";
  add(std::move(bkw));

  Mod acts;
  acts.key = "entertainer-second-acts";
  acts.title = "Entertainers' second acts";
  acts.version = "1.0.1";
  acts.author = "Tallowcrew";
  acts.description =
      "Eight entertainer costumes have a finished second act in the game's files that never plays: the dinosaur, "
      "the hunter and the native of the jungle world, the vampire, Frankenstein's monster and the hunchback of the "
      "hallow world, and the alien and the tentacle monster of the space world. With this on, each performance is "
      "the first or the second act at random; both last as long and cheer visitors alike.";
  acts.switches = {"entertainer_second_acts"};
  acts.switchOn = SwitchOn_entertainer_second_acts;
  acts.category = "Bonus Content";
  acts.summary = "Eight entertainer costumes perform their unused second act.";
  add(std::move(acts));

  Mod ps2;
  ps2.key = "ps2-characters";
  ps2.title = "PS2 Guest Models (3D)";
  ps2.version = "0.1.1";
  ps2.author = "Tallowcrew";
  ps2.description =
      "Draws the park's children, staff and entertainers as the PlayStation 2 edition's 3D models, converted from "
      "your own PlayStation 2 disc: walking and animated where the sprites were, with the visitors' heads on rides "
      "and in the first-person views too. The PC's two mechanics share the PS2's one, and the four entertainers it "
      "has no model for wear one from their own world (the ladybird the flower, the hunchback Frankenstein's "
      "monster, the native the hunter, the tentacle monster the alien). Every staff and entertainer type can still "
      "be hired. Locked until that disc's models are in the data folder: drop the disc on the launcher. Display "
      "only: parks play and save exactly as before.";
  // Here changesSaves stays false, unlike in the other two mods that need content, in line with
  // the display-only promise in the description.
  ps2.switches = {"ps2_characters"};
  ps2.switchOn = SwitchOn_ps2_characters;
  ps2.content = "ps2";
  ps2.category = "Bonus Content";
  ps2.summary = "Children, staff and entertainers as the PS2's 3D models.";
  add(std::move(ps2));
  return mods;
}

// Keeps the list in a function-local static, so it is constructed on first use and exists before
// either function below touches it, whatever the order in which globals of other files start up.
std::vector<Mod>& TestCatalog() {
  static std::vector<Mod> mods;
  return mods;
}

}  // namespace

// An empty test list means the built-in catalogue, so a test cannot make the catalogue look empty.
// The result refers to a static and outlives the call, but a caller that keeps it across
// SetCatalogForTests may hold the list that is no longer in use.
const std::vector<Mod>& Catalog() {
  static const std::vector<Mod> catalog = BuiltIn();
  const std::vector<Mod>& test = TestCatalog();
  return test.empty() ? catalog : test;
}

// Replaces the earlier test list as a whole, so references to its Mod elements are invalid
// afterwards. The built-in list is untouched, which is why an empty vector is enough to return to
// it.
void SetCatalogForTests(std::vector<Mod> mods) { TestCatalog() = std::move(mods); }

}  // namespace kvl::mods
