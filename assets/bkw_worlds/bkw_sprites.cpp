/*
 * Builds the sprite folders of every converted world. ConvertSprites reads the sibling game's
 * sprite archive once and takes each group from it through SpriteGroupFiles; a group it cannot
 * supply comes from the player's own archive, opened at the first need. Groups with too few
 * sprites are filled up by RepeatSprites before they are written. Visitors and umbrellas follow,
 * prepared once and written to each world, with no fallback but a report line. An empty reading
 * error means the sibling's archive is usable, and the later steps go by that.
 */
#include "assets/bkw_worlds/bkw_sprites.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace kvl::assets {

namespace fs = std::filesystem;
using namespace bkw;

namespace {

// One byte more than the offset of the FPC flag, so a file of this length can have its flag read.
constexpr size_t kShortestEsp = 269;
constexpr size_t kFpcFlag = 268;
constexpr size_t kActions = 270;
// Sixteen entries of 4 bytes from offset 270, so the table ends at 334.
constexpr size_t kActionsEnd = kActions + 16 * 4;
const char kFromCopy[] = "Brackwell's esprites.wad";

// A needed group that neither archive supplies stops the conversion; sprites is the number
// RepeatSprites fills the group up to.
struct SpriteGroup {
  const char* name;
  bool needed;
  int sprites;
};
constexpr std::array<SpriteGroup, 3> kSpriteGroups = {{
    {"Entertainers", true, 3},
    {"Costumes", true, 1},
    {"Costumeheads", false, 1},
}};

struct GuestGroup {
  const char* read;
  const char* written;
};
// Three generations are read but only two folders written, so parents and grandparents land among
// the kids.
constexpr std::array<GuestGroup, 6> kGuestGroups = {{
    {"Kids", "Kids"},
    {"Kidsheads", "Kidsheads"},
    {"Parents", "Kids"},
    {"Parentsheads", "Kidsheads"},
    {"Grandparents", "Kids"},
    {"Grandparentsheads", "Kidsheads"},
}};

// A visitor's body needs these actions; each missing one borrows the entry of the action beside it.
constexpr std::array<std::pair<int, int>, 3> kGuestStandIns = {{{2, 1}, {11, 15}, {14, 15}}};

bool IsEsp(const std::string& name) { return Extension(name) == ".esp"; }

int CountSprites(const std::vector<BkwWadMember>& files) {
  return static_cast<int>(std::count_if(files.begin(), files.end(), [](const auto& f) { return IsEsp(f.name); }));
}

std::string Counted(const std::vector<BkwWadMember>& files) {
  const int sprites = CountSprites(files);
  return std::to_string(sprites) + (sprites == 1 ? " sprite, " : " sprites, ") + std::to_string(files.size()) +
         " files, ";
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

void UpperNames(std::vector<BkwWadMember>& files) {
  for (BkwWadMember& f : files) f.name = Upper(f.name);
}

void WriteGroup(const Writer& writer, const std::string& folder, const std::vector<BkwWadMember>& files) {
  for (const BkwWadMember& f : files) writer.file(folder + "/" + f.name, f.bytes);
}

// Fills a body sprite's missing actions from their stand-ins; the note says which were copied.
std::string FillActions(std::vector<uint8_t>& esp) {
  std::string note;
  if (esp.size() < kActionsEnd) return note;
  for (const auto& [action, from] : kGuestStandIns) {
    uint8_t* missing = &esp[kActions + 4 * action];
    const uint8_t* standIn = &esp[kActions + 4 * from];
    if (missing[2] != 0 || standIn[2] == 0) continue;
    std::memcpy(missing, standIn, 4);
    note += (note.empty() ? "" : ", ") + std::to_string(action) + " from " + std::to_string(from);
  }
  return note;
}

struct PlayerArchive {
  // Set before the search, so an archive that was not found is not looked for again with each
  // missing group.
  bool searched = false;
  fs::path path;  // empty when the player has none
  std::vector<BkwWadMember> members;
};

// Takes the first archive found in the order of kGameFolders. One that is found but cannot be read
// raises the error rather than letting a later folder stand in; none found leaves path and members
// empty.
void FindPlayerArchive(const fs::path& assets, PlayerArchive& archive) {
  archive.searched = true;
  for (const std::string& folder : kGameFolders) {
    const fs::path found = FindNoCase(assets / folder, "data/esprites.wad");
    if (found.empty()) continue;
    archive.path = found;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWhole(found, bytes, error)) Fail("cannot read " + found.string() + ": " + error);
    if (!ReadBkwWad(bytes, archive.members, error)) Fail("cannot read " + found.string() + ": " + error);
    return;
  }
}

}  // namespace

// Returns the files lying directly in the world's group folder, names cut to the part after it.
// The group is taken whole or not at all: one sprite with a wrong header or without its pictures
// empties the result and sets error, so callers need only test for empty.
std::vector<BkwWadMember> SpriteGroupFiles(const std::vector<BkwWadMember>& members, const std::string& world,
                                           const std::string& group, std::string& error) {
  const std::string prefix = Lower(world + "/" + group + "/");
  std::vector<BkwWadMember> files;
  std::set<std::string> names;
  for (const BkwWadMember& m : members) {
    const std::string lower = Lower(m.name);
    if (lower.compare(0, prefix.size(), prefix) != 0 || lower.find('/', prefix.size()) != std::string::npos) continue;
    files.push_back({m.name.substr(prefix.size()), m.bytes});
    names.insert(lower.substr(prefix.size()));
  }
  bool anySprite = false;
  for (const BkwWadMember& f : files) {
    if (!IsEsp(f.name)) continue;
    anySprite = true;
    // The length is tested first, as the header compare and the flag at offset 268 both read into
    // the file.
    if (f.bytes.size() < kShortestEsp || std::memcmp(f.bytes.data(), "ESP_FILE", 8) != 0 ||
        std::memcmp(f.bytes.data() + 8, "2.00", 4) != 0) {
      error = f.name + " is not a sprite description Korvoland reads";
      return {};
    }
    const std::string stem = Lower(Stem(f.name));
    if (!names.count(stem + ".tpc") || (f.bytes[kFpcFlag] != 0 && !names.count(stem + ".fpc"))) {
      error = f.name + " has its picture files missing";
      return {};
    }
  }
  if (!anySprite) {
    error = "no sprite";
    return {};
  }
  return files;
}

// Adds renamed copies until the group holds wanted sprites, taking the originals in turn. A single
// sprite A with 3 wanted becomes A, A2 and A3; A and B become A, B and A2. A group with no sprite
// or enough of them stays as it is.
void RepeatSprites(std::vector<BkwWadMember>& files, int wanted, std::string& note) {
  std::set<std::string> taken;
  std::vector<std::string> sprites;
  for (const BkwWadMember& f : files) {
    taken.insert(Lower(Stem(f.name)));
    if (IsEsp(f.name)) sprites.push_back(Stem(f.name));
  }
  // Sorted without regard to case, so which sprite is repeated first does not depend on the
  // archive's order.
  std::sort(sprites.begin(), sprites.end(),
            [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
  const int n = static_cast<int>(sprites.size());
  if (n == 0 || n >= wanted) return;
  // The loop below appends to files, so it reads from a copy that does not move.
  const std::vector<BkwWadMember> original = files;
  for (int m = 0; n + m < wanted; ++m) {
    const std::string& base = sprites[m % n];
    std::string name;
    for (int k = 2;; ++k) {
      name = base + std::to_string(k);
      if (taken.insert(Lower(name)).second) break;
    }
    for (const BkwWadMember& f : original) {
      // Each file with the sprite's stem goes along, its pictures included; the new name keeps
      // what follows the stem.
      if (Lower(Stem(f.name)) == Lower(base)) files.push_back({name + f.name.substr(base.size()), f.bytes});
    }
    note += (note.empty() ? "" : ", ") + base + " as " + name;
  }
}

// Umbrellas are optional: a failed reading or an empty group gives one report line and no error.
// The one set found is written to every world.
void ConvertUmbrellas(const std::vector<BkwWadMember>& members, const std::string& readingError, const Writer& writer,
                      Log& log) {
  std::string error = readingError;
  std::vector<BkwWadMember> files;
  if (error.empty()) {
    std::string reason;
    files = SpriteGroupFiles(members, "Generic", "Umbrellas", reason);
    if (files.empty()) error = "Generic/Umbrellas: " + reason;
  }
  if (!error.empty()) {
    log.text << "    umbrellas (Brackwell's Generic/Umbrellas): none (" << error << ")\n";
    return;
  }
  UpperNames(files);
  for (const WorldSpec& world : kWorlds) {
    const std::string folder = world.name + "/Umbrellas";
    WriteGroup(writer, folder, files);
    log.text << "    " << folder << ": " << Counted(files)
             << "Brackwell's Generic/Umbrellas, held by the visitors who buy one in the mod's worlds\n";
  }
}

void ConvertSprites(const BkwDisc& disc, const Levels&, const fs::path& staging, const fs::path& assets,
                    Log& log) {
  log.text << "sprites (data/esprites):\n";
  const Writer writer{staging / "data" / "esprites", log};

  // Stands until the archive has been found and read; the loop clears it on success or puts the
  // reading error in its place.
  std::string readingError = "Brackwell's copy has no Data/esprites.wad";
  std::vector<BkwWadMember> sibling;
  const std::string wanted = Lower(disc.root) + "data/esprites.wad";
  for (const Entry& entry : disc.source->Entries()) {
    StopIfCancelled(log);
    if (entry.kind != EntryKind::Data || entry.unreadable || Lower(entry.path) != wanted) continue;
    Levels reader;
    reader.source = disc.source.get();
    std::string error;
    if (ReadBkwWad(reader.read(entry), sibling, error)) {
      readingError.clear();
    } else {
      sibling.clear();
      readingError = "Brackwell's esprites.wad cannot be read: " + error;
    }
    break;
  }

  PlayerArchive player;
  for (const WorldSpec& world : kWorlds) {
    for (const SpriteGroup& group : kSpriteGroups) {
      StopIfCancelled(log);
      const std::string folder = world.name + "/" + group.name;
      // Begins as the archive's error; when the archive was read, SpriteGroupFiles gives the
      // reason for this group instead.
      std::string siblingError = readingError;
      std::string label = kFromCopy;
      std::vector<BkwWadMember> files;
      if (readingError.empty()) files = SpriteGroupFiles(sibling, world.name, group.name, siblingError);
      if (files.empty()) {
        if (!player.searched) FindPlayerArchive(assets, player);
        std::string playerError;
        files = SpriteGroupFiles(player.members, world.donorWorld, group.name, playerError);
        const std::string donor = "the " + world.donorWorld + " world's";
        if (files.empty() && group.needed) {
          Fail("no " + std::string(group.name) + " sprites for the " + world.name + " world: " + siblingError +
               ", and " +
               (player.path.empty() ? "no Korvoland esprites.wad to take " + donor + " from: import Korvoland first"
                                    : donor + " in " + player.path.string() + ": " + playerError));
        }
        if (files.empty()) {
          log.text << "    " << folder << ": none (" << siblingError << "; the " << world.donorWorld
                   << " world has none either)\n";
          continue;
        }
        label = donor + " in " + player.path.string() + " (Brackwell's: " + siblingError + ")";
      }
      std::string note;
      RepeatSprites(files, group.sprites, note);
      if (!note.empty())
        label += "; written again: " + note + ", as the game takes " + std::to_string(group.sprites) + " " +
                 Lower(group.name);
      WriteGroup(writer, folder, files);
      log.text << "    " << folder << ": " << Counted(files) << "from " << label << "\n";
    }
  }

  // The sibling game's generic visitors walk every converted world.
  std::string visitorsError = readingError;
  std::array<std::vector<BkwWadMember>, kGuestGroups.size()> guests;
  // The first group that fails ends the loop, and then none of the visitors is written, not even
  // the groups already gathered.
  for (size_t i = 0; i < kGuestGroups.size() && visitorsError.empty(); ++i) {
    std::string error;
    guests[i] = SpriteGroupFiles(sibling, "Generic", kGuestGroups[i].read, error);
    if (guests[i].empty()) visitorsError = "Generic/" + std::string(kGuestGroups[i].read) + ": " + error;
  }
  if (!visitorsError.empty()) {
    log.text << "    extra visitors (Brackwell's kids, parents and grandparents): none (" << visitorsError << ")\n";
  } else {
    std::array<std::string, kGuestGroups.size()> notes;
    for (size_t i = 0; i < kGuestGroups.size(); ++i) {
      UpperNames(guests[i]);
      // Only bodies have actions filled; the heads groups get their upper-case names and nothing
      // more.
      if (std::string(kGuestGroups[i].written) != "Kids") continue;
      for (BkwWadMember& f : guests[i]) {
        if (!IsEsp(f.name)) continue;
        const std::string filled = FillActions(f.bytes);
        if (!filled.empty()) notes[i] += (notes[i].empty() ? "" : "; ") + Stem(f.name) + " " + filled;
      }
    }
    for (const WorldSpec& world : kWorlds) {
      for (size_t i = 0; i < kGuestGroups.size(); ++i) {
        const std::string folder = world.name + "/" + kGuestGroups[i].written;
        WriteGroup(writer, folder, guests[i]);
        log.text << "    " << folder << ": " << Counted(guests[i]) << "Brackwell's Generic/" << kGuestGroups[i].read
                 << ", extra visitors in the mod's worlds"
                 << (notes[i].empty() ? "" : "; actions filled: " + notes[i]) << "\n";
      }
    }
  }

  ConvertUmbrellas(sibling, readingError, writer, log);
  log.text << "    the generic groups and Korvoland's own themes: the player's esprites.wad, untouched\n";
}

}  // namespace kvl::assets
