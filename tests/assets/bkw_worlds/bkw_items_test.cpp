// Gathering a world's items from a copy and its add-on, and converting each item: the report lines,
// the files written and what the items hand on to the world's settings files.
#include "assets/bkw_worlds/bkw_items.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_scripts.h"
#include "assets/containers/wad.h"
#include "assets/formats/sam_check.h"
#include "tests/kit/bkw_banks.h"
#include "tests/kit/bkw_boats.h"
#include "tests/kit/bkw_obstacles.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Files = std::vector<std::pair<std::string, std::string>>;

Bytes AsBytes(const std::string& s) { return {s.begin(), s.end()}; }
std::string ToText(const Bytes& b) { return {b.begin(), b.end()}; }

// The files of a copy's levels folder, in memory.
class MemoryLevels : public Source {
 public:
  // Both vectors are filled before the second loop takes entry addresses, because a push_back that
  // grows entries_ would move the entries and leave dangling pointers in levels. The object must
  // also stay where it was built: levels.source holds its own address, so a copy would still refer
  // to the first object.
  explicit MemoryLevels(const Files& files) {
    for (const auto& [path, bytes] : files) {
      Entry e;
      e.path = "Data/Levels/" + path;
      e.size = bytes.size();
      e.index = entries_.size();
      entries_.push_back(e);
      bytes_.push_back(bytes);
    }
    levels.source = this;
    // "Data/Levels/" is 12 characters long, so substr(12) gives the path from the world's folder
    // on: "Data/Levels/arabian/rides/Bouncy.WAD" is listed as "arabian/rides/bouncy.wad". The
    // entry keeps the spelling it was given, which is what reports and item names show.
    for (const Entry& e : entries_) levels.entries.emplace_back(bkw::Lower(e.path.substr(12)), &e);
    levels.sort();
  }
  const char* Kind() const override { return "memory"; }
  const std::vector<Entry>& Entries() const override { return entries_; }
  // The index set in the constructor picks the bytes, since entries_ and bytes_ grow in step. The
  // error text is left alone because opening from memory has no failure to report.
  std::unique_ptr<Stream> Open(const Entry& entry, std::string&) override {
    return std::make_unique<MemoryStream>(AsBytes(bytes_[entry.index]));
  }

  Levels levels;

 private:
  std::vector<Entry> entries_;
  std::vector<std::string> bytes_;
};

// Puts an item on one line so that a whole list can be compared at once, in order. An add-on's
// bench.wad from the facilities folder reads "facilities>features/bench add-on: bench.sam": source
// folder, game folder, name, origin, then the members.
std::vector<std::string> Described(const std::vector<Item>& items) {
  std::vector<std::string> out;
  for (const Item& item : items) {
    std::string d = item.folder + ">" + item.gameFolder + "/" + item.name + (item.fromAddOn ? " add-on" : "") + ":";
    for (const BkwWadMember& m : item.members) d += " " + m.name;
    out.push_back(d);
  }
  return out;
}

// Mixes items packed as wads with items lying loose in folders. Bouncy.WAD and the folder bouncy
// differ only in case and by packing, yet both are kept as separate items. Names that are empty, a
// dot, two dots, or hold a backslash or control characters are refused, and standard.sam directly
// under the world is passed over without a line.
TEST(BkwItemCollection, CopyItems) {
  const std::string sam = kit::BkwItemSam("Bouncy", 12);
  const MemoryLevels copy({
      {"arabian/rides/Bouncy.WAD", kit::BkwItemWad("Bouncy", sam)},
      {"arabian/rides/bouncy/Bouncy.md2", "mesh"},
      {"arabian/rides/bouncy/textures/a.fsh", "fsh"},
      {"arabian/rides/Rides.sam", "Info.WhichUIType 0\n"},
      {"arabian/rides/online_Rides.sam", "x"},
      {"arabian/rides/readme.txt", "x"},
      {"arabian/rides/Swing\x01\n.wad", kit::BkwItemWad("Swing", sam)},
      {"arabian/rides/..wad", kit::BkwItemWad("dot", sam)},
      {"arabian/rides/.wad", kit::BkwItemWad("none", sam)},
      {"arabian/shops/a\\b.wad", kit::BkwItemWad("ab", sam)},
      {"arabian/shops/../up.sam", "x"},
      {"arabian/shops/../up2.sam", "x"},
      {"arabian/shops/Cafe/Cafe.sam", "x"},
      {"arabian/features/Features.sam", "Info.WhichUIType 0\n"},
      {"arabian/facilities/FToilet.wad", kit::BkwItemWad("FToilet", sam)},
      {"arabian/facilities/bench.wad", kit::BkwItemWad("bench", sam)},
      {"arabian/facilities/Facilities.sam", "x"},
      {"arabian/facilities/SecCam/SecCam.sam", "x"},
      {"arabian/standard.sam", "x"},
      {"water/standard.sam", "x"},
  });
  std::vector<Item> items;
  ItemFolderMap folders;
  Log log;
  CollectItems(copy.levels, "arabian", items, folders, log);
  // Items of the facilities folder move to the game's features folder, but from a copy only where
  // the game has such a feature: FToilet and SecCam pass, bench does not. A loose folder's members
  // are named relative to that folder, so a texture keeps its "textures/" prefix.
  EXPECT_EQ(Described(items), (std::vector<std::string>{
                                  "rides>rides/Bouncy: Bouncy.sam",
                                  "rides>rides/bouncy: Bouncy.md2 textures/a.fsh",
                                  "shops>shops/Cafe: Cafe.sam",
                                  "facilities>features/FToilet: FToilet.sam",
                                  "facilities>features/SecCam: SecCam.sam",
                              }));
  EXPECT_EQ(ToText(items[0].members[0].bytes), sam);
  // A folder's own settings are kept apart from the items, keyed by game folder and file name.
  // Facilities.sam is missing here because its items land in features, where Features.sam holds.
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(ToText(folders.at("rides/Rides.sam")), "Info.WhichUIType 0\n");
  EXPECT_EQ(ToText(folders.at("features/Features.sam")), "Info.WhichUIType 0\n");
  // Control characters are shown as question marks, so the line break in "Swing\x01\n" cannot
  // split a report line. The two files below "shops/.." belong to one refused item and give a
  // single line.
  EXPECT_EQ(log.text.str(),
            "    left out: rides/. (not a name the converter writes)\n"
            "    left out: rides/ (not a name the converter writes)\n"
            "    left out: rides/online_Rides.sam (online)\n"
            "    left out: rides/readme.txt (not an item)\n"
            "    left out: rides/Swing?? (not a name the converter writes)\n"
            "    left out: shops/.. (not a name the converter writes)\n"
            "    left out: shops/a\\b (not a name the converter writes)\n"
            "    left out: facilities/Facilities.sam (the features' own Features.sam applies)\n"
            "    left out: facilities/bench (no such feature in Korvoland)\n");
  // Of the nine lines above, six are about items. The other three, online_Rides.sam, readme.txt
  // and Facilities.sam, are about loose files and do not add to the count.
  EXPECT_EQ(log.itemsLeftOut, 6);

  // A world without item folders gives nothing and says nothing.
  std::vector<Item> none;
  Log quiet;
  CollectItems(copy.levels, "water", none, folders, quiet);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(quiet.text.str(), "");
}

// A broken wad in the player's own copy ends the gathering with an error, while the same bytes in
// an add-on merely cost a report line, as AddOnItems shows.
TEST(BkwItemCollection, CopyWadThatIsNoWadFails) {
  const MemoryLevels copy(Files{{"science/rides/Broken.wad", "not a wad"}});
  std::vector<Item> items;
  ItemFolderMap folders;
  Log log;
  try {
    CollectItems(copy.levels, "science", items, folders, log);
    ADD_FAILURE() << "collected";
  } catch (const BkwConversionError& e) {
    // The message names the file with its original spelling, capital B included, although the
    // lookup list holds it in lower case.
    EXPECT_EQ(std::string(e.what()), "Data/Levels/science/rides/Broken.wad: not a wad");
  }
}

// The copy has precedence over the add-on, and names are compared without regard to case but
// within one game folder: BOUNCY is refused next to the copy's rides/bouncy, while shops/bouncy is
// taken. Loose settings and wads in deeper folders, such as sub/Deep.wad, are passed over
// silently.
TEST(BkwItemCollection, AddOnItems) {
  const std::string sam = kit::BkwItemSam("x", 12);
  const MemoryLevels copy(Files{{"arabian/rides/bouncy.wad", kit::BkwItemWad("bouncy", sam)}});
  const MemoryLevels addOn({
      {"arabian/rides/BOUNCY.wad", kit::BkwItemWad("BOUNCY", sam)},
      {"arabian/rides/Broken.wad", "not a wad"},
      {"arabian/rides/Swing.wad", kit::BkwItemWad("Swing", sam)},
      {"arabian/rides/Bad\x7f.wad", kit::BkwItemWad("Bad", sam)},
      {"arabian/rides/sub/Deep.wad", kit::BkwItemWad("Deep", sam)},
      {"arabian/rides/Rides.sam", "x"},
      {"arabian/shops/bouncy.wad", kit::BkwItemWad("bouncy", sam)},
      {"arabian/facilities/bench.wad", kit::BkwItemWad("bench", sam)},
  });
  std::vector<Item> items;
  ItemFolderMap folders;
  Log log;
  // The copy has to be gathered first, because the add-on step compares against the items already
  // in the list and appends to it.
  CollectItems(copy.levels, "arabian", items, folders, log);
  CollectAddOnItems(addOn.levels, "arabian", items, log);
  // The add-on's bench is accepted, though CopyItems refuses a bench that comes from the copy.
  EXPECT_EQ(Described(items), (std::vector<std::string>{
                                  "rides>rides/bouncy: bouncy.sam",
                                  "rides>rides/Swing add-on: Swing.sam",
                                  "shops>shops/bouncy add-on: bouncy.sam",
                                  "facilities>features/bench add-on: bench.sam",
                              }));
  EXPECT_EQ(log.text.str(),
            "    left out: add-on rides/Bad? (not a name the converter writes)\n"
            "    left out: add-on rides/BOUNCY (already in the copy)\n"
            "    left out: add-on rides/Broken (not a wad the converter reads: not a wad)\n");
  EXPECT_EQ(log.addOnLeftOut,
            (std::vector<std::string>{"Bad?: not a name the converter writes", "BOUNCY: already in the copy",
                                      "Broken: not a wad the converter reads: not a wad"}));
  // Three wads are reported as left out but the count is two, so it must not be taken for the
  // length of addOnLeftOut.
  EXPECT_EQ(log.itemsLeftOut, 2);
}

// The row starts zeroed and the copy stops one character short of the array, so the name stays
// terminated even when it has to be cut. The count matters for table rows, where it gives the
// number of elements.
SamRow Row(SamKind kind, const char* name, int32_t count = 0) {
  SamRow row{};
  row.kind = kind;
  std::strncpy(row.name, name, sizeof(row.name) - 1);
  row.count = count;
  return row;
}

// What the game's "rides.sam" table knows of the statements the item rules read or write.
std::vector<SamRow> RidesTable() {
  // A group's fields stand between a nameless start row and the closing row that carries the
  // group's name, so "Id" before "Info" is the statement Info.Id. The table closed by Upgrades has
  // the count 3 and gives Upgrades[0].WearRate to Upgrades[2].WearRate. A new field must go above
  // its group's closing row.
  return {Row(kSamGroupStart, ""),        Row(kSamInt, "Id"),
          Row(kSamText, "Name"),          Row(kSamInt, "WhichUIType"),
          Row(kSamInt, "IsSpecial"),      Row(kSamInt, "IsOutsideFeature"),
          Row(kSamInt, "IsChoosable"),    Row(kSamGroup, "Info"),
          Row(kSamGroupStart, ""),        Row(kSamInt, "InitPricePerUse"),
          Row(kSamInt, "InitCostOfGoods"), Row(kSamInt, "RipOffOK"),
          Row(kSamInt, "AppearanceEffect"), Row(kSamInt, "HoldsLitter"),
          Row(kSamInt, "GoldenTicketCost"), Row(kSamGroup, "UsageInfo"),
          Row(kSamTableStart, ""),        Row(kSamInt, "WearRate"),
          Row(kSamTable, "Upgrades", 3),  Row(kSamEnd, "")};
}

// One world's item step: the context the world conversion prepares, a writer into a folder of the test.
struct World {
  test::TempDir dir;
  Log log;
  // Members are initialized in the order they are declared, so dir and log have to stand above the
  // writer that is built from them.
  Writer writer{dir / "world", log};
  BkwIdMap ids;
  BkwSamOptions itemOptions;
  BkwSamOptions gateOptions;
  // These are the settings an item falls back on when its own file is silent. The shops file turns
  // IsChoosable off and puts RipOffOK at 80, which decides what the Cafe and Kiosk cases report.
  // There is no entry for rides or features.
  ItemFolderMap folders = {
      {"shops/Shops.sam", AsBytes("Info.WhichUIType 1\nUsageInfo.RipOffOK 80\nInfo.IsChoosable 0\n")},
      {"shops/Zz.sam", AsBytes("Info.WhichUIType 2\n")},
      {"sideshow/Sideshow.sam", AsBytes("Info.Name \"x\"\n")},
      {"sideshow/Sideshows.sam", AsBytes("Info.WhichUIType 2\n")},
  };
  std::vector<SamRow> table = RidesTable();
  BkwStrings names;
  WorldItemState state;

  World() {
    itemOptions.idKeys = {"Info.Id", "AddOn.UpgradesId"};
    // The options point at ids instead of holding the numbers, so pairs that Convert adds later
    // are seen here too.
    itemOptions.idMap = &ids;
    // The copy is taken after the id keys and the map are set, so the gate's Info.Id is remapped
    // like that of other items; the gate just gains its name line on top.
    gateOptions = itemOptions;
    gateOptions.extraLines = {"Info.Name\t\t\t\"Sultan Sands\""};
    // The slots are filled with a plain "Name" so that the one at index 2 stands out. It is the
    // one the item with copy id 3500 is given in ReportLines.
    names.strings.assign(3, "Name");
    names.strings[2] = "Flying Carpet";
    names.decoded.assign(3, true);
  }

  // Converts the item and answers the report lines it wrote.
  std::string Convert(const Item& item) {
    // The id pair has to be in the map before the conversion, or the item's Info.Id would have no
    // new number to take.
    ids[item.copyId] = item.id;
    // 99 is the copy id of the gate. The item that carries it is converted with gateOptions and so
    // takes the world's name.
    const ItemContext context{kWorlds[0], itemOptions, gateOptions, 99, folders, table, table, &names};
    // The log gathers the lines of every item converted in this world, so the length before the
    // call marks where this item's lines begin.
    const size_t before = log.text.str().size();
    ConvertItem(item, context, state, writer, log);
    return log.text.str().substr(before);
  }
  std::string Written(const std::string& name) const { return test::ReadFile(dir / "world" / name); }
};

// Applies the same facilities-to-features move as the gathering step, so that a case can name the
// source folder and still be written and reported under features.
Item MakeItem(const std::string& folder, const std::string& name, int32_t copyId, int32_t id, const Files& members,
              bool fromAddOn = false) {
  Item item{folder, folder == "facilities" ? "features" : folder, name, {}, copyId, id, fromAddOn};
  for (const auto& [member, bytes] : members) item.members.push_back({member, AsBytes(bytes)});
  return item;
}

// The item's own settings member: "<name>.sam" with the copy id, the name and the lines given.
std::pair<std::string, std::string> Sam(const std::string& name, int32_t copyId, const std::string& lines,
                                        const std::string& shown = "") {
  // The name line shows the item's own name unless another is given. Cases that test renaming pass
  // one, such as "carpet ride" for carpet.
  return {name + ".sam",
          "Info.Id " + std::to_string(copyId) + "\nInfo.Name \"" + (shown.empty() ? name : shown) + "\"\n" + lines};
}

// Runs the cases through one world, so the ids, the state and the counters add up over the list
// and are checked after the loop. Most cases differ from a neighbour in one statement, which shows
// what triggers a note: Info.IsSpecial 1 stops the wear of the ride Tower but adds nothing to the
// sideshow Coconut.
TEST(BkwItemConversion, ReportLines) {
  struct Case {
    Item item;
    // The file count is that of the files written, not of the members given. Flag has three
    // members and receives a script, which makes 4; Arch has three and brings its own Arch.rse, so
    // it stays at 3. Flag's anims/flag.rse does not count as its script because it lies in a
    // subfolder.
    std::string lines;
  };
  // Cafe sells at 30 what costs 10, and 30 * 100 / 10 = 300 is above the limit, so RipOffOK is
  // raised to 300. Kiosk sells at 6 what costs 10, which is 60 and needs no change, and its own
  // IsChoosable 1 overrides the folder's 0. Gold2's first ticket line has no number and is passed
  // over for the 2 in the next; Gold0's zero gives no note.
  const std::vector<Case> cases = {
      {MakeItem("rides", "Swing", 12, 5000, {Sam("Swing", 12, "UsageInfo.InitPricePerUse 3\n")}),
       "    item rides/Swing (Info.Id 12 -> 5000, 1 files, no price per use (was 3))\n"},
      {MakeItem("rides", "Plain", 13, 5010, {Sam("Plain", 13, "")}), "    item rides/Plain (Info.Id 13 -> 5010, 1 files)\n"},
      {MakeItem("rides", "Tower", 14, 5020, {Sam("Tower", 14, "Info.IsSpecial 1\n")}),
       "    item rides/Tower (Info.Id 14 -> 5020, 1 files, never wears out (Info.IsSpecial))\n"},
      {MakeItem("sideshow", "Coconut", 15, 5030, {Sam("Coconut", 15, "Info.IsSpecial 1\n")}),
       "    item sideshow/Coconut (Info.Id 15 -> 5030, 1 files)\n"},
      {MakeItem("shops", "Cafe", 20, 5040,
                {Sam("Cafe", 20, "UsageInfo.InitPricePerUse 30\nUsageInfo.InitCostOfGoods 10\n")}),
       "    item shops/Cafe (Info.Id 20 -> 5040, 1 files, RipOffOK 300 (was 100), visitors can use it (its folder's "
       "Info.IsChoosable was 0))\n"},
      {MakeItem("shops", "Kiosk", 21, 5050,
                {Sam("Kiosk", 21, "UsageInfo.InitPricePerUse 6\nUsageInfo.InitCostOfGoods 10\nInfo.IsChoosable 1\n")}),
       "    item shops/Kiosk (Info.Id 21 -> 5050, 1 files)\n"},
      {MakeItem("features", "Arch", 30, 5060, {Sam("Arch", 30, ""), {"Archc.md2", "anim"}, {"Arch.rse", "script"}}),
       "    item features/Arch (Info.Id 30 -> 5060, 3 files)\n"},
      {MakeItem("features", "Flag", 31, 5070, {Sam("Flag", 31, ""), {"FLAGc.md2", "anim"}, {"anims/flag.rse", "x"}}),
       "    item features/Flag (Info.Id 31 -> 5070, 4 files, given a script that plays its build animation once)\n"},
      {MakeItem("facilities", "LittBin", 32, 5080, {Sam("LittBin", 32, "UsageInfo.HoldsLitter 1\n"), {"LittBinc.md2", "a"}}),
       "    item features/LittBin (Info.Id 32 -> 5080, 3 files, given Brackwell's litter bin script without fire or "
       "pranks (UsageInfo.HoldsLitter, no flies))\n"},
      {MakeItem("features", "Gate", 99, 5090, {Sam("Gate", 99, "", "park gate")}),
       "    gate features/Gate named \"Sultan Sands\"\n    item features/Gate (Info.Id 99 -> 5090, 1 files)\n"},
      {MakeItem("rides", "Gold1", 41, 5100, {Sam("Gold1", 41, "UsageInfo.GoldenTicketCost 1\n")}),
       "    item rides/Gold1 (Info.Id 41 -> 5100, 1 files, costs 1 golden ticket)\n"},
      {MakeItem("rides", "Gold2", 42, 5110,
                {Sam("Gold2", 42, "UsageInfo.GoldenTicketCost x\nUsageInfo.GoldenTicketCost 2\n"
                                  "UsageInfo.InitPricePerUse 4\n")}),
       "    item rides/Gold2 (Info.Id 42 -> 5110, 1 files, costs 2 golden tickets, no price per use (was 4))\n"},
      {MakeItem("rides", "Gold0", 43, 5120, {Sam("Gold0", 43, "UsageInfo.GoldenTicketCost 0\n")}),
       "    item rides/Gold0 (Info.Id 43 -> 5120, 1 files)\n"},
      {MakeItem("rides", "carpet", 3500, 5130, {Sam("carpet", 3500, "", "carpet ride")}),
       "    item rides/carpet (Info.Id 3500 -> 5130, 1 files, named \"Flying Carpet\" (was \"carpet ride\", from the "
       "object names))\n"},
      {MakeItem("features", "TICKBTH", 44, 5140, {Sam("TICKBTH", 44, "", "tickbth")}),
       "    item features/TICKBTH (Info.Id 44 -> 5140, 1 files, named \"Ticket Booth\" (was \"tickbth\", the port's name "
       "for a fixed item))\n"},
      {MakeItem("rides", "haunt", 45, 5150, {Sam("haunt", 45, "", "HAunted house")}),
       "    item rides/haunt (Info.Id 45 -> 5150, 1 files, named \"Haunted House\" (was \"HAunted house\", in title "
       "case))\n"},
      {MakeItem("features", "Statue", 46, 5160, {Sam("Statue", 46, "Info.IsOutsideFeature 1\n")}),
       "    item features/Statue (Info.Id 46 -> 5160, 1 files, placed when a park starts (Info.IsOutsideFeature))\n"},
      {MakeItem("shops", "Brolly", 47, 5170,
                {Sam("Brolly", 47, "UsageInfo.AppearanceEffect 3\nInfo.IsChoosable 1\n")}),
       "    item shops/Brolly (Info.Id 47 -> 5170, 1 files, gives an umbrella (UsageInfo.AppearanceEffect 3, "
       "BkwUmbrellas.sam))\n"},
      {MakeItem("rides", "NoSam", 48, 5180, {{"readme.txt", "x"}}), "    item rides/NoSam (Info.Id 48 -> 5180, 1 files)\n"},
      {MakeItem("rides", "Wheel", 49, 5190, {Sam("Wheel", 49, "")}, true),
       "    item rides/Wheel (Info.Id 49 -> 5190, 1 files, from the add-on)\n"},
  };
  World world;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item.name);
    EXPECT_EQ(world.Convert(c.item), c.lines);
  }
  EXPECT_EQ(world.log.itemsConverted, static_cast<int32_t>(cases.size()));
  EXPECT_TRUE(world.state.gateMet);
  // Statue and Brolly are the cases that leave something for the world's settings files. What is
  // handed on is the new id with the game folder and name, not the copy's id.
  ASSERT_EQ(world.state.outsideFeatures.size(), 1u);
  EXPECT_EQ(world.state.outsideFeatures[0].id, 5160);
  EXPECT_EQ(world.state.outsideFeatures[0].key, "features/Statue");
  ASSERT_EQ(world.state.umbrellaShops.size(), 1u);
  EXPECT_EQ(world.state.umbrellaShops[0].id, 5170);
  EXPECT_EQ(world.state.umbrellaShops[0].key, "shops/Brolly");
  EXPECT_FALSE(world.state.lakeRide);

  // The settings written carry the adjustments, and the game's table reads every line of them.
  const std::vector<std::pair<std::string, std::string>> written = {
      {"rides/Swing/Swing.sam", "Info.Id 5000\nInfo.Name \"Swing\"\n"},
      {"rides/Tower/Tower.sam",
       "Info.Id 5020\nInfo.Name \"Tower\"\nInfo.IsSpecial 1\n\n# Written by the Brackwell converter.\n"
       "Upgrades[0].WearRate\t\t\t0\nUpgrades[1].WearRate\t\t\t0\nUpgrades[2].WearRate\t\t\t0\n"},
      {"shops/Cafe/Cafe.sam",
       "Info.Id 5040\nInfo.Name \"Cafe\"\nUsageInfo.InitPricePerUse 30\nUsageInfo.InitCostOfGoods 10\n\n"
       "# Written by the Brackwell converter.\nUsageInfo.RipOffOK\t\t\t300\nInfo.IsChoosable\t\t\t1\n"},
      {"features/Gate/Gate.sam",
       "Info.Id 5090\n\n# Written by the Brackwell converter.\nInfo.Name\t\t\t\"Sultan Sands\"\n"},
      {"rides/carpet/carpet.sam",
       "Info.Id 5130\n\n# Written by the Brackwell converter.\nInfo.Name\t\t\t\"Flying Carpet\"\n"},
  };
  for (const auto& [name, text] : written) {
    SCOPED_TRACE(name);
    EXPECT_EQ(world.Written(name), text);
    // Zero means that no line was unreadable. A statement the converter adds must therefore be in
    // RidesTable as well, or this check fails.
    EXPECT_EQ(SamUnreadableLine(world.table, text), 0u);
  }
  // Flag gets its script beside its own members, under the item's name with the extension .RSE,
  // and the script in the anims folder is still written unchanged.
  EXPECT_EQ(world.Written("features/Flag/Flag.RSE"), ToText(BuildAnimationScript("Flag")));
  EXPECT_EQ(world.Written("features/Flag/anims/flag.rse"), "x");
  EXPECT_FALSE(fs::exists(world.dir / "world/features/Arch/Arch.RSE"));
  // A feature that holds litter is given a different script from the one that just plays the build
  // animation.
  EXPECT_NE(world.Written("features/LittBin/LittBin.RSE"), ToText(BuildAnimationScript("LittBin")));
  // Wheel is the one case marked as coming from an add-on, so the items of the copy leave this
  // list alone.
  EXPECT_EQ(world.log.addOnAdded, (std::vector<std::string>{"Wheel (Sultan Sands)"}));
}

// 16-bit little-endian text, each character one unit.
std::string Utf16(const std::string& text, bool mark = true) {
  // The braces build a two-character string from the letter and a zero byte. Appending "\0" as a
  // plain C string would add nothing, because it ends at its first zero.
  std::string out = mark ? "\xFF\xFE" : "";
  for (char c : text) out += std::string{c, '\0'};
  return out;
}

// An add-on item is listed under the line that follows NAME in its english.txt, or else its
// american.txt, or else under the name in its settings. Blank lines after NAME are skipped and the
// ends trimmed, so the first case gives "Big Wheel", and its second NAME is ignored.
TEST(BkwItemConversion, AddOnNames) {
  struct Case {
    const char* what;
    Files members;
    std::string listed;
  };
  // The member order does not decide: american.txt stands first in two cases, yet it wins only
  // where english.txt holds a control character. File names match in either case, but a text file
  // in a subfolder is not looked at.
  const std::vector<Case> cases = {
      {"english.txt", {{"english.txt", Utf16("Title\r\nNAME  \r\n\r\n\t  Big Wheel  \r\nNAME\r\nOther")}}, "Big Wheel"},
      {"no byte-order mark", {{"English.TXT", Utf16("NAME\nSwing", false)}}, "Swing"},
      {"a control character, so american.txt",
       {{"american.txt", Utf16("NAME\nFrom America")}, {"english.txt", Utf16("NAME\nBad\x01")}},
       "From America"},
      {"english.txt before american.txt",
       {{"american.txt", Utf16("NAME\nFrom America")}, {"english.txt", Utf16("NAME\nFrom England")}},
       "From England"},
      {"a NAME line with more on it", {{"english.txt", Utf16("NAMES\nNo")}}, "Bouncy Castle"},
      {"nothing after NAME", {{"english.txt", Utf16("NAME\n  \n")}}, "Bouncy Castle"},
      {"in a folder", {{"text/english.txt", Utf16("NAME\nNo")}}, "Bouncy Castle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh world for each case keeps addOnAdded down to the one entry compared.
    World world;
    Files members = c.members;
    // The fallback name is in lower case on purpose of the comparison: "Bouncy Castle" in the
    // result shows that the settings name was used and put in title case.
    members.push_back(Sam("bouncy", 12, "", "bouncy castle"));
    world.Convert(MakeItem("rides", "bouncy", 12, 5000, members, true));
    EXPECT_EQ(world.log.addOnAdded, std::vector<std::string>{c.listed + " (Sultan Sands)"});
  }
  // Without a settings member, the item's own name.
  World world;
  // The item's own name is the last resort and is listed as it stands, in lower case.
  world.Convert(MakeItem("rides", "bouncy", 12, 5000, {{"a.md2", "x"}}, true));
  EXPECT_EQ(world.log.addOnAdded, std::vector<std::string>{"bouncy (Sultan Sands)"});
}

// Three boat rides that differ in name, id and type go through one world, because the choice
// depends on what state.lakeRide already holds. Ferry has type 2 and is passed over, Boats has no
// type in its own or its folder's settings and counts as zero, and Rafts comes too late.
TEST(BkwItemConversion, TheFirstLakeRideOfTypeZero) {
  const std::string boat = ToText(kit::BkwBoat().Bytes());
  const std::string bumper = kit::BkwBumperSam({{125, 39, 20}}, {});
  auto lakeRide = [&](const std::string& name, int32_t copyId, const std::string& type) {
    // The new id is the copy id plus 5000, so Boats with copy id 2 must come out as ride 5002.
    return MakeItem("rides", name, copyId, 5000 + copyId,
                    {Sam(name, copyId, "Bumper.BumperType -11\n" + type), {"bumper.sam", bumper}, {"Boat.md2", boat}});
  };
  World world;
  const std::string shop = world.Convert(lakeRide("Ferry", 1, "Info.WhichUIType 2\n"));
  const std::string first = world.Convert(lakeRide("Boats", 2, ""));
  const std::string second = world.Convert(lakeRide("Rafts", 3, ""));
  // Stops the test when no ride was chosen, since the lines below read through lakeRide.
  ASSERT_TRUE(world.state.lakeRide);
  EXPECT_EQ(world.state.lakeRide->label, "rides/Boats");
  EXPECT_EQ(world.state.lakeRide->rideId, 5002);
  EXPECT_EQ(world.state.lakeRide->path, "rides/Boats");
  // The lake ride's boats keep their wake for the lake; the others' are hidden.
  EXPECT_NE(shop.find("    wake hidden: rides/Ferry/Boat.md2"), std::string::npos);
  EXPECT_EQ(first.find("wake hidden"), std::string::npos);
  EXPECT_NE(second.find("    wake hidden: rides/Rafts/Boat.md2"), std::string::npos);
  // Not a byte of the chosen ride's boat mesh may change on its way to the world's folder.
  EXPECT_EQ(world.Written("rides/Boats/Boat.md2"), boat);
}

}  // namespace
}  // namespace kvl::assets
