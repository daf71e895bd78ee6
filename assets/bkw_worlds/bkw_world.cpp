/*
 * Builds one world folder in memory and on disk, in an order the steps depend on. Item conversion
 * comes first because it fills the id map and the state that later steps read: the lake ride for
 * the terrain, and the umbrella shops and outside features for the settings files. The terrain
 * step then edits the wad members in memory and returns the lake's settings text, so the wads are
 * written after it. An empty lake text makes ConvertWorld hide the boats' wakes. A failed terrain
 * repair or obstacle merge ends the conversion, while an absent wad or copied file is just
 * reported.
 */
#include "assets/bkw_worlds/bkw_world.h"

#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_lobby_music.h"
#include "assets/bkw_copy/bkw_wad.h"
#include "assets/bkw_copy/bkw_wake.h"
#include "assets/bkw_land/bkw_obstacle_merge.h"
#include "assets/bkw_land/bkw_terrain_repair.h"
#include "assets/bkw_worlds/bkw_donors.h"
#include "assets/bkw_worlds/bkw_items.h"
#include "assets/bkw_worlds/bkw_lake_rides.h"
#include "assets/bkw_worlds/bkw_members.h"
#include "assets/bkw_worlds/bkw_world_sam.h"
#include "assets/bkw_worlds/bkw_world_settings.h"

namespace kvl::assets {

using namespace bkw;

// The names serve as lookup keys in the copy and as output names. TerrainAndObstacles compares
// three of them by exact spelling, and the order also decides which wad's picture wins when two
// share a file name.
const std::array<const char*, 7> kWorldWads = {"terrain.wad", "sharetex.wad", "ssharete.wad", "dynamic.wad",
                                               "queue.wad",   "miscmesh.wad", "hoarding.wad"};
const std::array<const char*, 3> kCopiedFiles = {"2dmap.tga", "scape.omp", "hoardings.map"};
// The first name completes a lower-case lookup key, the second is the spelling written to disk, so
// "music" is searched and "Music" is created.
const std::array<std::pair<const char*, const char*>, 4> kCopiedFolders = {
    {{"sky", "sky"}, {"ssky", "ssky"}, {"music", "Music"}, {"sound", "Sound"}}};
// CopyFolders compares the world's name exactly and the file against a lower-cased path below
// "sound/"; a capital letter in the file column would make the row match nothing.
const std::array<BkwSfxPatchRow, 1> kSfxPatches = {{{"science", "cat_ambientsfx.map", {224, 100, 6}}}};
const std::array<const char*, 4> kLeftOutFiles = {"online_standard.sam", "cem_hoardings.sam", "easymode.kvli",
                                                  "advisor.wad"};

namespace {

// A wad held open for editing between conversion and writing. Texture lookups keep pointers to the
// members' bytes, so the members must not move while those lookups are in use.
struct WorldWad {
  std::string name;
  std::vector<BkwWadMember> members;
};

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// True for a member at the top level of its wad or folder.
bool InNoFolder(const std::string& name) { return name.find('/') == std::string::npos; }

// The entry's path below a folder, spelt as the copy spells it; rest is the lower-case key's tail.
std::string Spelt(const Entry& entry, const std::string& rest) {
  // Cuts as many characters off the end of the path as rest has: a path ending in "Sky/Sun.tga"
  // with rest "sun.tga" gives "Sun.tga". The size test keeps the unsigned subtraction from
  // wrapping when the path is shorter.
  return entry.path.size() >= rest.size() ? entry.path.substr(entry.path.size() - rest.size()) : rest;
}

// Wads the copy lacks get no element, so the result may hold fewer than the names listed and must
// be searched by name, not by position.
std::vector<WorldWad> ConvertWorldWads(const Levels& copy, const WorldSpec& world, Log& log) {
  std::vector<WorldWad> wads;
  for (const char* name : kWorldWads) {
    StopIfCancelled(log);
    const Entry* entry = copy.find(world.name + "/" + name);
    if (entry == nullptr) {
      log.text << "    missing: " << name << " (the donor world's is used)\n";
      continue;
    }
    std::vector<BkwWadMember> members =
        ConvertMembers(ReadWorldWad(copy, *entry, log), nullptr, nullptr, nullptr, name, log, false);
    if (std::string(name) == "terrain.wad") {
      // The game finds a world's terrain texture list by the world's name.
      for (BkwWadMember& member : members) {
        // Names are compared in lower case, so a list that already matches keeps its own capitals.
        // In a world "arabian", "Desert.tct" becomes "arabian.tct" and "Arabian.tct" stays; lists
        // inside folders are untouched.
        if (InNoFolder(member.name) && Extension(member.name) == ".tct" && Lower(Stem(member.name)) != world.name)
          member.name = world.name + ".tct";
      }
    }
    wads.push_back({name, std::move(members)});
  }
  return wads;
}

using TextureMap = std::map<std::string, const std::vector<uint8_t>*>;

// Returns a copy of the picture, so the caller's result does not depend on the wad member
// afterwards; an unknown key gives no value.
std::optional<std::vector<uint8_t>> Look(const TextureMap& map, const std::string& key) {
  const auto found = map.find(key);
  if (found == map.end()) return std::nullopt;
  return *found->second;
}

// Takes the wads lying directly in "obstacles/". An empty result is normal: the terrain is still
// repaired, and the merge is called with no obstacles.
std::vector<BkwObstacle> ConvertObstacles(const Levels& copy, const WorldSpec& world, Log& log) {
  std::vector<BkwObstacle> obstacles;
  for (const auto& [rest, entry] : copy.under(world.name + "/obstacles/")) {
    StopIfCancelled(log);
    if (!InNoFolder(rest) || Extension(rest) != ".wad") continue;
    const std::string file = Spelt(*entry, rest);
    // The obstacle's name is the file name without its four-character ".wad" ending, in the copy's
    // spelling: "Rocks.wad" gives "Rocks".
    obstacles.push_back({file.substr(0, file.size() - 4),
                         ConvertMembers(ReadWorldWad(copy, *entry, log), nullptr, nullptr, nullptr, "obstacles/" + file, log,
                                        false)});
  }
  return obstacles;
}

void ReportObstacles(const BkwObstacleReport& report, Log& log) {
  for (const BkwObstacleResult& r : report.results) {
    log.text << "    obstacle " << r.name << ": ";
    // An obstacle that was left out has a reason instead of counts, so its line ends here.
    if (!r.leftOut.empty()) {
      log.text << "left out (" << r.leftOut << ")\n";
      continue;
    }
    log.text << r.state << ", " << r.nodes << " nodes, " << r.faces << " faces in the terrain; blocked cells: "
             << r.madeHidden << " made hidden, " << r.hiddenAlready << " hidden already, " << r.leftOpen
             << " left open";
    // From here on a count of zero is not printed, which keeps the line to what applies to this
    // obstacle.
    if (r.walkwayShown != 0) log.text << "; walkway cells shown: " << r.walkwayShown;
    if (r.gateLeaves != 0) log.text << "; gate leaves: " << r.gateLeaves;
    if (r.shutNodes != 0) log.text << "; shown until its land is bought: " << r.shutNodes << " nodes";
    if (!r.leftOutNodes.empty()) {
      log.text << "; left out:";
      for (const std::string& node : r.leftOutNodes) log.text << " \"" << node << "\"";
    }
    log.text << "\n";
  }
  for (const std::string& text : report.texturesRenamed) log.text << "    obstacle texture renamed: " << text << "\n";
  for (const std::string& text : report.texturesMissing) log.text << "    obstacle texture missing: " << text << "\n";
  log.text << "    terrain: " << report.texturesAdded.size() << " obstacle textures added, "
           << report.clearHiddenQuads.size() << " hidden quads nothing covers\n";
}

// Repairs the terrain and bakes the obstacles into it; the lake's settings text, or empty.
std::string TerrainAndObstacles(std::vector<WorldWad>& wads, const std::vector<BkwObstacle>& obstacles,
                                const WorldSpec& world, const LakeRide* lake, Log& log) {
  // Both lookups point into the converted wads, which stay where they are until the wads are written.
  TextureMap byFile;
  // Keys here keep a folder, "textures/" for sharetex.wad and "stexture/" for ssharete.wad, so
  // equal file names in the two wads stay apart. In byFile they would collide.
  TextureMap shared;
  for (const WorldWad& wad : wads) {
    for (const BkwWadMember& member : wad.members) {
      if (Extension(member.name) != ".tga") continue;
      const std::string file = Lower(Base(member.name));
      // emplace keeps the first picture of a name. As the wads come in kWorldWads order, a
      // "sand.tga" in terrain.wad is preferred to one in sharetex.wad.
      byFile.emplace(file, &member.bytes);
      if (wad.name == "sharetex.wad") shared.emplace("textures/" + file, &member.bytes);
      if (wad.name == "ssharete.wad") shared.emplace("stexture/" + file, &member.bytes);
    }
  }
  // Drops the folder from the requested name before looking, whereas sharedLookup needs it. Both
  // capture their map by reference and must not outlive this function.
  const BkwPictureLookup byFileLookup = [&byFile](const std::string& name) {
    return Look(byFile, Lower(Base(name)));
  };
  const BkwSharedLookup sharedLookup = [&shared](const std::string& name) { return Look(shared, Lower(name)); };

  WorldWad* terrain = nullptr;
  for (WorldWad& wad : wads) {
    if (wad.name == "terrain.wad") terrain = &wad;
  }
  // Without terrain.wad there is nothing to repair or merge into; the empty text also tells
  // ConvertWorld that the boats have no lake.
  if (terrain == nullptr) return {};
  bool repaired = false;
  for (BkwWadMember& member : terrain->members) {
    if (!InNoFolder(member.name) || Lower(member.name) != "base.md2") continue;
    BkwTerrainReport report;
    std::string error;
    // The repair returns false for a cancelled run as well as for bad data, so the cancel is
    // checked first and not reported as a fault of the terrain. The merge below follows the same
    // pattern.
    if (!RepairBkwTerrain(member.bytes, byFileLookup, report, error, log.cancel)) {
      StopIfCancelled(log);
      Fail(world.name + "/terrain.wad/" + member.name + ": " + error);
    }
    log.text << "    terrain " << member.name << ": " << report.hiddenQuads << " quads with a clear texture hidden";
    for (const std::string& name : report.clearTextures) log.text << " (" << name << ")";
    log.text << "\n";
    repaired = true;
  }
  // The merge needs a repaired base mesh. Obstacles that cannot be placed for want of one are
  // named in the report and do not fail the world.
  if (!repaired) {
    if (!obstacles.empty()) log.text << "    left out: obstacles/ (terrain.wad has no base.MD2)\n";
    return {};
  }
  BkwObstacleReport report;
  std::string error;
  // The merge is given only sharedLookup, whose pointers lead into other wads. Should
  // terrain->members grow here, its elements can move, and byFile's pointers to them would no
  // longer be valid, so byFileLookup must not be used from this point on.
  if (!MergeBkwObstacles(terrain->members, obstacles, sharedLookup, report, error, log.cancel)) {
    StopIfCancelled(log);
    Fail(world.name + "/obstacles: " + error);
  }
  std::string lakeSam;
  // Has to follow the merge, because the lake's text is derived from the merge's report.
  if (lake != nullptr) lakeSam = BkwLakeSam(*lake, report, log);
  ReportObstacles(report, log);
  return lakeSam;
}

// Files are read, patched in memory where a row of kSfxPatches matches, then written. A folder
// that is absent or empty yields no file and no report line.
void CopyFolders(const Levels& copy, const WorldSpec& world, const Writer& out, Log& log) {
  for (const auto& [from, to] : kCopiedFolders) {
    int32_t count = 0;
    for (const auto& [rest, entry] : copy.under(world.name + "/" + from + "/")) {
      StopIfCancelled(log);
      const std::string target = std::string(to) + "/" + Spelt(*entry, rest);
      std::vector<uint8_t> bytes = copy.read(*entry);
      for (const BkwSfxPatchRow& row : kSfxPatches) {
        if (world.name != row.world || Lower(target) != "sound/" + std::string(row.file)) continue;
        std::string error;
        // A patch that cannot be applied is reported with its reason, and the file is still
        // written below.
        if (PatchBkwSfxVolume(bytes, row.patch, error)) {
          log.text << "    " << target << ": event " << row.patch.event << " volume " << int(row.patch.from) << " to "
                   << int(row.patch.to) << "\n";
        } else {
          log.text << "    " << target << ": event " << row.patch.event << " left as it is: " << error << "\n";
        }
      }
      out.file(target, bytes);
      ++count;
    }
    if (count > 0) log.text << "    copied " << to << "/ (" << count << " files)\n";
  }
}

// Derives three lobby files from the world's park music. When that is impossible nothing is
// written and the donor's lobby music stays in use, with the reason in the report.
void LobbyMusic(const Levels& copy, const WorldSpec& world, const Writer& out, Log& log) {
  const Entry* map = copy.find(world.name + "/music/cat_musicsfx.map");
  const Entry* bank = copy.find(world.name + "/music/musichd.sdt");
  // Preset for the case where the map or the bank is absent: the condition below then stops before
  // the builder, which could otherwise supply a reason.
  std::string reason = "the world has no Music/cat_musicSFX.map and Music/MusicHD.sdt";
  BkwLobbyMusic music;
  if (map != nullptr && bank != nullptr && BuildBkwLobbyMusic(copy.read(*map), copy.read(*bank), music, reason)) {
    out.file("Sound/LobbyMusicHD.sdt", music.sdt);
    out.file("Sound/cat_locallobbymusicBANK.map", music.bankMap);
    out.file("Sound/cat_locallobbymusicSFX.map", music.sfxMap);
    log.text << "    lobby music: park music group " << (music.picks.empty() ? 0 : music.picks.front().group)
             << ", samples";
    for (const BkwLobbyPick& pick : music.picks)
      log.text << " " << pick.number << " (" << pick.name << ", " << pick.length << " ms)";
    log.text << "\n";
    if (music.missing > 0)
      log.text << "    lobby music: " << music.missing << " samples of the park music map have no whole bank entry\n";
    return;
  }
  log.text << "    lobby music: the donor's (" << reason << ")\n";
}

void LeftOutNotes(const Levels& copy, const WorldSpec& world, Log& log) {
  if (!copy.under(world.name + "/speech/").empty()) log.text << "    left out: speech/\n";
  for (const char* name : kLeftOutFiles) {
    if (copy.find(world.name + "/" + name) != nullptr) log.text << "    left out: " << name << "\n";
  }
}

// The line feed is missing here because the caller has already split at it. The carriage return
// counts as blank, so a line ending in CR LF leaves no stray character on the number.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

// Splits each line into at most two words and compares the first exactly, capitals included.
// "ParkName.GateObjectId 1200 extra" gives 1200; with "12a" or a number too large for 32 bits the
// line is passed over and the search goes on.
int32_t BkwGateObjectId(const std::string& globalSam) {
  size_t start = 0;
  while (start < globalSam.size()) {
    size_t end = globalSam.find('\n', start);
    if (end == std::string::npos) end = globalSam.size();
    std::vector<std::string> words;
    for (size_t at = start; at < end;) {
      while (at < end && IsBlank(globalSam[at])) ++at;
      const size_t from = at;
      while (at < end && !IsBlank(globalSam[at])) ++at;
      // Trailing blanks produce an empty run, which must not count as a word.
      if (at > from) words.push_back(globalSam.substr(from, at - from));
      if (words.size() == 2) break;
    }
    if (words.size() == 2 && words[0] == "ParkName.GateObjectId") {
      int32_t id = 0;
      const char* first = words[1].data();
      const char* last = first + words[1].size();
      const auto [ptr, ec] = std::from_chars(first, last, id);
      // The number must fill the whole word; from_chars alone would accept the 12 in "12a".
      if (ec == std::errc() && ptr == last) return id;
    }
    // Steps over the line feed. After a last line without one, start lies beyond the text and the
    // loop ends.
    start = end + 1;
  }
  return -1;
}

void ConvertWorld(const Levels& copy, const Levels* addOn, const WorldSpec& world,
                  const std::filesystem::path& staging, const std::filesystem::path& assets, SamTableCache& tables,
                  const BkwStrings* names, Log& log) {
  // A world without a file fails before its report line.
  if (copy.under(world.name + "/").empty()) Fail("the world " + world.name + " is missing from Data/levels");
  log.worldBytes = 0;
  log.text << "world " << world.name << ":\n";
  const Writer out{staging / "data" / "levels" / world.name, log};

  // Items, with their new ids.
  std::vector<Item> items;
  ItemFolderMap folders;
  CollectItems(copy, world.name, items, folders, log);
  if (addOn != nullptr) CollectAddOnItems(*addOn, world.name, items, log);
  BkwIdMap ids;
  // Runs once the world's own and the add-on items are all in the list, so both get new ids before
  // any text that refers to them is converted.
  AssignIds(items, world.firstId, ids, log);

  // Tables and the items' options: item ids follow the renumbering.
  const std::vector<SamRow>& ridesTable = TableFor("rides.sam", tables);
  const std::vector<SamRow>& coasterTable = TableFor("coaster.sam", tables);
  BkwSamOptions itemOptions;
  itemOptions.idKeys = {"Info.Id", "AddOn.UpgradesId"};
  // The options hold a pointer to ids, and gateOptions copies it, so ids must live until the last
  // item is converted.
  itemOptions.idMap = &ids;

  // The park gate, named after the world.
  int32_t gateId = -1;
  // Stays -1 when the world has no global.sam or no usable gate line.
  if (const Entry* global = copy.find(world.name + "/global.sam")) gateId = BkwGateObjectId(Text(copy.read(*global)));
  BkwSamOptions gateOptions = itemOptions;
  gateOptions.extraLines = {"Info.Name\t\t\t\"" + world.title + "\""};

  // Each item, in collection order.
  const ItemContext context{world, itemOptions, gateOptions, gateId, folders, ridesTable, coasterTable, names};
  WorldItemState state;
  for (const Item& item : items) {
    StopIfCancelled(log);
    ConvertItem(item, context, state, out, log);
  }
  if (!state.gateMet) log.text << "    no gate item (global.sam's ParkName.GateObjectId is " << gateId << ")\n";

  // Donor items from the player's own game, the item folders' settings files.
  CopyDonorItems(assets, world, out, log);
  WriteItemFolderSams(folders, tables, out, log);
  // Points into state, which therefore has to outlive each use of lake below; null means that no
  // item was a lake ride.
  const LakeRide* lake = state.lakeRide ? &*state.lakeRide : nullptr;

  // World wads, obstacles, and the terrain with the obstacles baked in.
  std::vector<WorldWad> wads = ConvertWorldWads(copy, world, log);
  const std::vector<BkwObstacle> obstacles = ConvertObstacles(copy, world, log);
  // Changes the members inside wads, so it must come before they are built into files further
  // down.
  const std::string lakeSam = TerrainAndObstacles(wads, obstacles, world, lake, log);

  // Boats without a lake drag no wake across the land.
  if (lake != nullptr && lakeSam.empty()) {
    for (const BkwWadMember& mesh : lake->meshes) {
      std::vector<uint8_t> hidden;
      // Meshes for which HideWake returns false are not written again.
      if (!HideWake(mesh.bytes, hidden)) continue;
      out.file(lake->path + "/" + mesh.name, hidden);
      log.text << "    wake hidden: " << lake->label << "/" << mesh.name << " (no lake for its boats)\n";
    }
  }

  // The world wads, rebuilt.
  for (const WorldWad& wad : wads) {
    out.file(wad.name, BuildBkwWad(wad.members));
    log.text << "    wad " << wad.name << " (" << wad.members.size() << " files)\n";
  }

  // Files and folders the game reads as they are; the lobby's music.
  for (const char* name : kCopiedFiles) {
    if (const Entry* entry = copy.find(world.name + "/" + name)) {
      out.file(name, copy.read(*entry));
    } else {
      log.text << "    missing: " << name << "\n";
    }
  }

  // Both calls write below "Sound/": the copied sounds first, then the lobby files made from the
  // park music.
  CopyFolders(copy, world, out, log);
  LobbyMusic(copy, world, out, log);

  // The world's settings files.
  WriteWorldSams(copy, world, assets, tables, WorldSamInputs{ids, state.outsideFeatures, state.umbrellaShops, lakeSam},
                 out, log);

  // What the game has no use for is named.
  LeftOutNotes(copy, world, log);
}

}  // namespace kvl::assets
