/*
 * Gathers one world's items from the copy and the bonus disk, then turns each into files of a game
 * world. CollectItems fills the list and the folder settings; CollectAddOnItems appends to that
 * list and compares with what it held on entry, so it has to run second. ConvertItem expects ids
 * to be assigned already: it reads the item's settings, collects the changes they call for in its
 * options, hands these to ConvertMembers, adds scripts and writes the result. What one item finds
 * out for the whole world, such as the gate or the lake ride, goes into the shared WorldItemState.
 */
#include "assets/bkw_worlds/bkw_items.h"

#include <algorithm>
#include <utility>

#include "assets/bkw_copy/bkw_scripts.h"
#include "assets/bkw_worlds/bkw_members.h"
#include "assets/bkw_worlds/bkw_world_sam.h"

namespace kvl::assets {

using namespace bkw;

namespace {

// The item folders of the copy and the folder each becomes in the game, in collection order.
const std::pair<const char*, const char*> kItemFolders[] = {
    {"rides", "rides"},       {"shops", "shops"},       {"sideshow", "sideshow"},
    {"features", "features"}, {"upgrades", "upgrades"}, {"facilities", "features"},
};

// The facilities the game has a feature for.
const char* const kFacilitiesTaken[] = {"ftoilet", "mtoilet", "staffrm", "nstaff", "seccam", "littbin", "litbin"};

const char kNotWritten[] = "not a name the converter writes";

bool StartsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The end of a key as the copy spells it: keys are the entry's path lower-cased (A to Z only), so
// its last bytes are the same path in the copy's letter case.
std::string Spelled(const std::string& rest, const Entry& entry) {
  // With rest "big.wad" and a path ending in "Rides/Big.WAD", the last 7 bytes give "Big.WAD";
  // lower-casing A to Z keeps the length, so the positions agree.
  return entry.path.size() >= rest.size() ? entry.path.substr(entry.path.size() - rest.size()) : rest;
}

// An item's name becomes a folder of the world and goes into comment lines of its settings files:
// one that could name another folder, or hold a control byte, is not written.
bool WritableItemName(const std::string& name) {
  return name.find('/') == std::string::npos && bkw::SafeRelativeName(name);
}

bool TakenFacility(const std::string& name) {
  const std::string lower = Lower(name);
  return std::any_of(std::begin(kFacilitiesTaken), std::end(kFacilitiesTaken),
                     [&](const char* taken) { return lower == taken; });
}

// A missing statement and a stated 0 both give false.
bool StatedNonZero(const std::string& text, const char* name, const char* field) {
  int32_t value = 0;
  return BkwSamInteger(text, name, field, value) && value != 0;
}

// The interface type: the first of the folder's settings files that states one, then the item's own.
int32_t InterfaceType(const ItemFolderMap& folders, const std::string& gameFolder, const std::string& itemText) {
  int32_t type = 0;
  const std::string prefix = gameFolder + "/";
  // Keys are sorted, so one folder's files lie together: the search starts at the first key from
  // "shops/" on and ends at the first key of another folder.
  for (auto it = folders.lower_bound(prefix); it != folders.end() && StartsWith(it->first, prefix); ++it) {
    if (BkwSamInteger(Text(it->second), "Info", "WhichUIType", type)) break;
  }
  int32_t own = 0;
  // The item's own statement wins over the folder's: a folder saying 1 and an item saying 0 give
  // 0.
  if (BkwSamInteger(itemText, "Info", "WhichUIType", own)) type = own;
  return type;
}

// The name in a 16-bit text of the bonus disk ("english.txt"): the first line after a line that holds
// only "NAME". None when the text holds anything but printable ASCII, tabs and line ends.
std::optional<std::string> NameInText(const std::vector<uint8_t>& bytes) {
  // Skips a byte order mark FF FE; units are read low byte first, so 4E 00 is 78, an N, and a lone
  // last byte is ignored.
  size_t at = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE ? 2 : 0;
  std::vector<std::string> lines(1);
  for (; at + 1 < bytes.size(); at += 2) {
    const uint32_t unit = bytes[at] | uint32_t(bytes[at + 1]) << 8;
    // A carriage return and line feed pair makes one extra empty line, which does no harm because
    // blank lines are skipped below.
    if (unit == 10 || unit == 13) {
      lines.emplace_back();
    } else if (unit == 9) {
      // Tabs are dropped, so a heading of NAME followed by tabs still counts.
      continue;
    } else if (unit >= 32 && unit <= 126) {
      lines.back() += static_cast<char>(unit);
    } else {
      return std::nullopt;
    }
  }
  auto blank = [](const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; };
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!StartsWith(lines[i], "NAME") || !blank(lines[i].substr(4))) continue;
    // Takes the first line that is not blank and trims its outer spaces; a heading with nothing
    // after it gives no name.
    for (size_t j = i + 1; j < lines.size(); ++j) {
      if (blank(lines[j])) continue;
      const size_t first = lines[j].find_first_not_of(' ');
      return lines[j].substr(first, lines[j].find_last_not_of(' ') - first + 1);
    }
  }
  return std::nullopt;
}

// The text english.txt is preferred whatever the order of the members; american.txt is asked only
// when no english.txt yields a name.
std::optional<std::string> AddOnName(const std::vector<BkwWadMember>& members) {
  for (const char* file : {"english.txt", "american.txt"}) {
    for (const BkwWadMember& member : members) {
      if (Lower(member.name) != file) continue;
      if (std::optional<std::string> name = NameInText(member.bytes)) return name;
    }
  }
  return std::nullopt;
}

// The golden tickets the item costs: the first "UsageInfo.GoldenTicketCost <n>" line of its settings.
int32_t GoldenTicketCost(const std::vector<BkwWadMember>& members, const std::string& itemName) {
  const std::string wanted = Lower(itemName) + ".sam";
  for (const BkwWadMember& member : members) {
    if (Lower(member.name) != wanted) continue;
    for (const std::string& line : Lines(Text(member.bytes))) {
      const size_t start = line.find_first_not_of(" \t\n\v\f\r");
      if (start == std::string::npos) continue;
      const size_t end = std::min(line.find_first_of(" \t\n\v\f\r", start), line.size());
      if (line.compare(start, end - start, "UsageInfo.GoldenTicketCost") != 0) continue;
      int32_t cost = 0;
      size_t from = 0, to = 0;
      // A statement without a readable integer is passed over, and a later line may still give the
      // cost.
      if (ParseInteger(line, end, cost, from, to)) return cost;
    }
    return 0;
  }
  return 0;
}

// Whether the feature's converted files show a build animation ("<name>c.md2") but carry no script
// of their own to play it.
bool WantsBuildScript(const std::vector<BkwWadMember>& members, const std::string& itemName) {
  const std::string animation = Lower(itemName) + "c.md2";
  bool wanted = false;
  for (const BkwWadMember& member : members) {
    if (Lower(member.name) == animation) wanted = true;
    // A top-level script settles it whether or not the animation was seen; scripts in subfolders
    // do not count.
    if (Dir(member.name).empty() && Extension(member.name) == ".rse") return false;
  }
  return wanted;
}

}  // namespace

void CollectItems(const Levels& levels, const std::string& world, std::vector<Item>& items, ItemFolderMap& folders,
                  Log& log) {
  for (const auto& [copyFolder, gameFolder] : kItemFolders) {
    const std::string folder = copyFolder;
    // The folder item the entries below a subfolder join; skipped when its name is not written.
    size_t current = 0;
    bool haveCurrent = false, skipping = false;
    std::string currentSub;
    // Keys come sorted, so the entries of one subfolder follow each other and can be joined with
    // just the current one remembered.
    for (const auto& [rest, entry] : levels.under(world + "/" + folder + "/")) {
      StopIfCancelled(log);
      const size_t slash = rest.find('/');
      if (slash == std::string::npos) {
        haveCurrent = skipping = false;
        currentSub.clear();
        const std::string fileName = Spelled(rest, *entry);
        if (EndsWith(rest, ".wad")) {
          // The last 4 characters are ".wad" in any letter case; both ids stay -1 until they are
          // assigned.
          Item item{folder, gameFolder, fileName.substr(0, fileName.size() - 4), {}, -1, -1, false};
          if (!WritableItemName(item.name)) {
            log.text << "    left out: " << folder << "/" << BkwCommentSafe(item.name) << " (" << kNotWritten << ")\n";
            ++log.itemsLeftOut;
            continue;
          }
          // Unpacked only once the name is accepted, so a refused wad adds nothing to the world's
          // bytes.
          item.members = ReadWorldWad(levels, *entry, log);
          items.push_back(std::move(item));
        } else if (EndsWith(rest, ".sam")) {
          if (StartsWith(rest, "online_")) {
            log.text << "    left out: " << folder << "/" << BkwCommentSafe(fileName) << " (online)\n";
          } else if (folder == "facilities") {
            log.text << "    left out: facilities/" << BkwCommentSafe(fileName)
                     << " (the features' own Features.sam applies)\n";
          } else {
            std::vector<uint8_t> text = levels.read(*entry);
            HoldWorldBytes(log, entry->path, text.size());
            // Kept under the game's folder name, the form InterfaceType searches by.
            folders[std::string(gameFolder) + "/" + fileName] = std::move(text);
          }
        } else {
          log.text << "    left out: " << folder << "/" << BkwCommentSafe(fileName) << " (not an item)\n";
        }
        continue;
      }
      const std::string sub = rest.substr(0, slash);
      if (!haveCurrent || sub != currentSub) {
        const std::string spelled = Spelled(rest, *entry);
        Item item{folder, gameFolder, spelled.substr(0, slash), {}, -1, -1, false};
        haveCurrent = true;
        currentSub = sub;
        // Stays set for the remaining entries of the subfolder, so a refused item is reported and
        // counted once.
        skipping = !WritableItemName(item.name);
        if (skipping) {
          log.text << "    left out: " << folder << "/" << BkwCommentSafe(item.name) << " (" << kNotWritten << ")\n";
          ++log.itemsLeftOut;
        } else {
          // An index, because a growing vector may move its items and leave a pointer dangling.
          current = items.size();
          items.push_back(std::move(item));
        }
      }
      if (skipping) continue;
      const std::string spelled = Spelled(rest, *entry);
      std::vector<uint8_t> bytes = levels.read(*entry);
      HoldWorldBytes(log, entry->path, bytes.size());
      // The member keeps its path below the item: "tiger/anim/a.md2" becomes "anim/a.md2".
      items[current].members.push_back({spelled.substr(slash + 1), std::move(bytes)});
    }
  }

  std::vector<Item> kept;
  kept.reserve(items.size());
  // Rebuilds the list in its old order without the facilities that kFacilitiesTaken does not name.
  for (Item& item : items) {
    if (item.folder == "facilities" && !TakenFacility(item.name)) {
      log.text << "    left out: facilities/" << item.name << " (no such feature in Korvoland)\n";
      ++log.itemsLeftOut;
      continue;
    }
    kept.push_back(std::move(item));
  }
  items = std::move(kept);
}

void CollectAddOnItems(const Levels& addOn, const std::string& world, std::vector<Item>& items, Log& log) {
  // Fixed before anything is appended, so an add-on item is compared with the copy's items only,
  // not with other add-on items.
  const size_t copyItems = items.size();
  for (const auto& [copyFolder, gameFolder] : kItemFolders) {
    const std::string folder = copyFolder;
    for (const auto& [rest, entry] : addOn.under(world + "/" + folder + "/")) {
      StopIfCancelled(log);
      if (rest.find('/') != std::string::npos || !EndsWith(rest, ".wad")) continue;
      const std::string fileName = Spelled(rest, *entry);
      Item item{folder, gameFolder, fileName.substr(0, fileName.size() - 4), {}, -1, -1, true};
      std::string reason;
      bool counted = true;
      if (!WritableItemName(item.name)) {
        reason = kNotWritten;
      } else if (std::any_of(items.begin(), items.begin() + copyItems, [&](const Item& other) {
                   return other.folder == item.folder && Lower(other.name) == Lower(item.name);
                 })) {
        reason = "already in the copy";
        // Not counted as left out, since the copy's own item of that name stands in for it.
        counted = false;
      } else {
        const std::vector<uint8_t> bytes = addOn.read(*entry);
        // Counted before it is unpacked, unless the reader refuses it as too large on its own.
        const uint64_t wadBytes = BkwWadHeldBytes(bytes);
        // An oversized wad counts as 0, so that the reader's refusal leaves out this one item;
        // counting it in full could make HoldWorldBytes raise an error and stop the conversion.
        const uint64_t held = wadBytes <= kMostWadBytes ? wadBytes : 0;
        HoldWorldBytes(log, entry->path, held);
        std::string error;
        if (!ReadBkwWad(bytes, item.members, error)) {
          reason = "not a wad the converter reads: " + error;
          item.members.clear();
          // Nothing was kept of the refused wad, so its bytes are given back to the world's
          // allowance.
          log.worldBytes -= held;
        }
      }
      if (reason.empty()) {
        items.push_back(std::move(item));
        continue;
      }
      // A name refused for its bytes is shown with them masked, so it cannot split the report's lines.
      const std::string shown = BkwCommentSafe(item.name);
      log.text << "    left out: add-on " << folder << "/" << shown << " (" << reason << ")\n";
      log.addOnLeftOut.push_back(shown + ": " + reason);
      if (counted) ++log.itemsLeftOut;
    }
  }
}

void ConvertItem(const Item& item, const ItemContext& context, WorldItemState& state, const Writer& writer,
                 Log& log) {
  const std::string label = item.folder + "/" + item.name;
  const std::string key = item.gameFolder + "/" + item.name;
  const bool gate = item.copyId == context.gateId;
  // A copy for this item; the lines added below must not reach the next one.
  BkwSamOptions options = gate ? context.gateOptions : context.itemOptions;

  const BkwWadMember* sam = ItemSam(item);
  const std::string text = sam != nullptr ? Text(sam->bytes) : std::string();
  const int32_t type = InterfaceType(context.folders, item.gameFolder, text);
  std::string parts;

  int32_t price = 0;
  bool priced = false, wearless = false;
  if (type == 0) {
    // Type 0 loses its price per use; the old price is read only for the report.
    options.dropKeys.push_back("UsageInfo.InitPricePerUse");
    priced = BkwSamInteger(text, "UsageInfo", "InitPricePerUse", price);
    if (StatedNonZero(text, "Info", "IsSpecial")) {
      for (int i = 0; i < 3; ++i) options.extraLines.push_back("Upgrades[" + std::to_string(i) + "].WearRate\t\t\t0");
      wearless = true;
    }
  }
  const bool outside = StatedNonZero(text, "Info", "IsOutsideFeature");
  if (outside) state.outsideFeatures.push_back({item.id, key});
  int32_t effect = 0;
  const bool umbrella = BkwSamInteger(text, "UsageInfo", "AppearanceEffect", effect) && effect == 3;
  if (umbrella) state.umbrellaShops.push_back({item.id, key});

  int32_t required = 0, oldRipOff = -1;
  bool choosable = false;
  if (type == 1) {
    const std::string folderText = FolderSamText(context.folders, item.gameFolder);
    // The answer -1 means the limit stays as it was, and the report then says nothing of it.
    oldRipOff = RaiseShopRipOffOK(text, folderText, options, required);
    int32_t stated = 0, folderStated = 0;
    // The folder's 0 is overridden only when the item is silent; an item that states IsChoosable
    // itself, even as 0, keeps its value.
    if (!BkwSamInteger(text, "Info", "IsChoosable", stated) &&
        BkwSamInteger(folderText, "Info", "IsChoosable", folderStated) && folderStated == 0) {
      options.extraLines.push_back("Info.IsChoosable\t\t\t1");
      choosable = true;
    }
  }

  std::string shown, namePart;
  if (!gate && sam != nullptr) {
    std::string current;
    BkwSamString(text, "Info", "Name", current);
    bool fromBank = false;
    shown = BkwShownName(context.names, context.world.name, item.copyId, item.name, current, fromBank);
    // An empty name, or one equal to the stated name, adds no line and no note to the report.
    if (!shown.empty() && shown != current) {
      options.extraLines.push_back("Info.Name\t\t\t\"" + shown + "\"");
      const char* how = fromBank                    ? "from the object names"
                        : BkwFixtureName(item.name) ? "the port's name for a fixed item"
                                                    : "in title case";
      namePart = ", named \"" + shown + "\" (was \"" + current + "\", " + how + ")";
    }
  }

  if (item.fromAddOn) {
    // Name for the result: the disk's text first, then the name chosen above, then the wad's name.
    std::optional<std::string> name = AddOnName(item.members);
    if (!name) name = shown.empty() ? item.name : shown;
    log.addOnAdded.push_back(*name + " (" + context.world.title + ")");
  }

  bool lake = false;
  // Only the first lake ride of a world is converted as one: once it is held, later items are not
  // tested.
  if (!state.lakeRide && type == 0) {
    LakeRide ride;
    if (IsLakeRide(item, text, ride)) {
      state.lakeRide = std::move(ride);
      lake = true;
    }
  }

  // Options must be complete by here; lines added later would not reach the converted files.
  std::vector<BkwWadMember> files =
      ConvertMembers(item.members, &context.ridesTable, &options, &context.coasterTable, label, log, lake);

  bool buildScript = false, litterBin = false, flies = false;
  if (item.gameFolder == "features") {
    if (StatedNonZero(text, "UsageInfo", "HoldsLitter")) {
      flies = GiveLitterBinScript(files, item.name);
      litterBin = true;
    }
    // Asked after the litter bin step, so a top-level script among the files by then keeps a
    // second one from being added.
    if (WantsBuildScript(files, item.name)) {
      files.push_back({item.name + ".RSE", BuildAnimationScript(item.name)});
      buildScript = true;
    }
  }

  if (gate) {
    log.text << "    gate " << key << " named \"" << context.world.title << "\"\n";
    state.gateMet = true;
  }

  // Written last, with the added scripts in the list; a facility lands under features/ because key
  // uses the game's folder.
  for (const BkwWadMember& file : files) writer.file(key + "/" + file.name, file.bytes);

  log.text << "    item " << key << " (Info.Id " << item.copyId << " -> " << item.id << ", " << files.size() << " files";
  // Read from the converted files rather than the copy's text, so the report gives the cost as
  // written to the world.
  const int32_t tickets = GoldenTicketCost(files, item.name);
  if (tickets > 0) log.text << ", costs " << tickets << " golden ticket" << (tickets == 1 ? "" : "s");
  if (type == 0 && priced) log.text << ", no price per use (was " << price << ")";
  if (buildScript) log.text << ", given a script that plays its build animation once";
  if (litterBin) {
    log.text << ", given Brackwell's litter bin script without fire or pranks (UsageInfo.HoldsLitter"
             << (flies ? ", its flies" : ", no flies") << ")";
  }
  if (oldRipOff != -1) log.text << ", RipOffOK " << required << " (was " << oldRipOff << ")";
  if (choosable) log.text << ", visitors can use it (its folder's Info.IsChoosable was 0)";
  if (wearless) log.text << ", never wears out (Info.IsSpecial)";
  if (outside) log.text << ", placed when a park starts (Info.IsOutsideFeature)";
  if (umbrella) log.text << ", gives an umbrella (UsageInfo.AppearanceEffect 3, BkwUmbrellas.sam)";
  log.text << namePart;
  if (item.fromAddOn) log.text << ", from the add-on";
  log.text << ")\n";
  ++log.itemsConverted;
}

}  // namespace kvl::assets
