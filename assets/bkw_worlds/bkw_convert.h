// Converting a recognised copy of the sibling game into three worlds of the game: the conversion error
// and log, the world table, the views that read the copy and the writer that fills the staging
// folder, the converted items and their ids, the converter stamp and the bonus disk's add-on store,
// and the driver that builds everything in a staging folder and moves it into place in one step.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "assets/bkw_copy/bkw_disc.h"
#include "assets/bkw_copy/bkw_names.h"
#include "assets/bkw_copy/bkw_paths.h"
#include "assets/bkw_copy/bkw_sam.h"
#include "assets/bkw_copy/bkw_wad.h"
#include "assets/bkw_land/bkw_islands.h"
#include "assets/containers/types.h"
#include "assets/formats/sam_check.h"

namespace kvl::assets {

constexpr int32_t kConverterVersion = 34;

// ---- Conversion error, log and world table

// Raised by any step; the driver turns it into its false answer.
class BkwConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
[[noreturn]] void Fail(const std::string& message);
// What a conversion stopped by its cancel flag gives as its error.
inline constexpr char kBkwCancelled[] = "the conversion was cancelled";
// Thrown by StopIfCancelled: the conversion unwinds as from any failure, its workspace removed.
class BkwCancelled : public BkwConversionError {
 public:
  BkwCancelled() : BkwConversionError(kBkwCancelled) {}
};

struct Log {
  std::ostringstream text;  // report lines, each ending in a line feed
  int32_t itemsConverted = 0;
  int32_t itemsLeftOut = 0;
  int32_t texturesConverted = 0;
  int32_t filesWritten = 0;
  uint64_t bytesWritten = 0;
  std::set<std::string> dropped;  // statements the game has no setting for
  std::vector<std::string> addOnAdded;
  std::vector<std::string> addOnLeftOut;  // "<item>: <reason>"
  int32_t readyMadeCoasters = 0;
  std::vector<std::filesystem::path> written;  // every file the writers made, checked before publishing
  uint64_t worldBytes = 0;  // what the world being converted keeps read in memory (HoldWorldBytes)
  const std::atomic<bool>* cancel = nullptr;   // the import's cancel flag, or none
};
// Throws BkwCancelled once the log's cancel flag is set; the steps call it between the copy's files and
// items, and every file written through a Writer calls it first.
void StopIfCancelled(const Log& log);

struct WorldSpec {
  std::string name;
  int32_t firstId;
  std::string donorWorld;
  std::string title;
  int32_t keysToEnter;
};
extern const std::array<WorldSpec, 3> kWorlds;
// The player's own game data below <root>/assets, in the order it is searched.
extern const std::array<std::string, 4> kGameFolders;

// ---- Workspace: reading the copy, writing the staging folder, paths

using LevelPairs = std::vector<std::pair<std::string, const Entry*>>;

// Some of a container's file entries under lower-case keys, sorted by key in byte order.
struct Levels {
  Source* source = nullptr;  // not owned
  LevelPairs entries;

  const Entry* find(const std::string& key) const;
  // Rests of the keys that begin with prefix, with their entries, in key order.
  LevelPairs under(const std::string& prefix) const;
  // The entry's bytes, whole (at most 256 MiB); raises the conversion error.
  std::vector<uint8_t> read(const Entry& entry) const;
  void sort();
};

// The most that the files one world keeps read in memory at once (its items, wads and obstacles)
// may hold: far above any world of the copy, and below what a crafted copy of small wads that unpack
// large could make the machine hold.
constexpr uint64_t kMostWorldBytes = 1ull << 30;
// Counts bytes the world being converted keeps in memory; raises the conversion error, naming path,
// when they would pass kMostWorldBytes.
void HoldWorldBytes(Log& log, const std::string& path, uint64_t bytes);
// A wad of the levels split into its members, counted against the world's bytes before it is unpacked;
// raises the conversion error "<entry path>: <reason>".
std::vector<BkwWadMember> ReadWorldWad(const Levels& levels, const Entry& entry, Log& log);

struct Writer {
  std::filesystem::path root;
  Log& log;

  // name is relative to root and may hold folders; a name that could leave root is refused.
  void file(const std::string& name, const std::vector<uint8_t>& bytes) const;
  void text(const std::string& name, const std::string& text) const;
};

// The file or folder below folder matching relative component by component, ASCII case ignored; empty
// when none does.
std::filesystem::path FindNoCase(const std::filesystem::path& folder, const std::string& relative);
// Deletes a file, a link (never what it points to) or a whole folder tree.
void ClearTree(const std::filesystem::path& path);
// A file of the player's own installed game, whole: a regular file of at most 256 MiB; false with the
// reason otherwise.
bool ReadWhole(const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string& error);
std::string ReadText(const std::filesystem::path& path);

// Indexed statements "<name>[<index>].<field> <integer>": index to field to value.
std::map<int32_t, std::map<std::string, int32_t>> SamIndexed(const std::string& text, const std::string& name);

// ---- Converted items

struct Item {
  std::string folder;  // in the copy: rides, shops, sideshow, features, upgrades or facilities
  std::string gameFolder;  // in the game: features for facilities, else the same
  std::string name;  // the wad's name without ".wad", or the subfolder's
  std::vector<BkwWadMember> members;
  int32_t copyId = -1;
  int32_t id = -1;
  bool fromAddOn = false;
};
using BkwIdMap = std::map<int32_t, int32_t>;
// "<folder in the game>/<file name>" to a settings file's bytes.
using ItemFolderMap = std::map<std::string, std::vector<uint8_t>>;

constexpr int32_t kMostItemsAWorld = 330;

const BkwWadMember* ItemSam(const Item& item);
std::string FolderSamText(const ItemFolderMap& folders, const std::string& gameFolder);
int32_t UiType(const std::string& samText);
// A shop's rip-off limit raised to what its price and cost need: the old limit, or -1 when unchanged.
int32_t RaiseShopRipOffOK(const std::string& itemText, const std::string& folderText, BkwSamOptions& options,
                          int32_t& required);
void AssignIds(std::vector<Item>& items, int32_t firstId, BkwIdMap& ids, Log& log);

// ---- Converter stamp and add-on store

std::filesystem::path BkwConverterStampPath(const std::filesystem::path& root);
std::filesystem::path BkwAddOnFolder(const std::filesystem::path& root);
// 0 when there is no usable stamp.
int32_t ReadBkwConverterStamp(const std::filesystem::path& root);
bool WriteBkwConverterStamp(const std::filesystem::path& root, std::string& error);

struct BkwAddOnStore {
  std::vector<std::string> written;
  std::vector<std::string> unchanged;
  std::vector<std::string> refused;  // "<relative path>: <reason>"
};
// A set cancel flag, looked at before each of the disk's files, stops the store with kBkwCancelled;
// what was stored before stays.
bool StoreBkwAddOn(const BkwDisc& disc, const std::filesystem::path& root, BkwAddOnStore& store,
                   std::string& error, const std::atomic<bool>* cancel = nullptr);
std::string AddOnFileLine(const std::string& path, uint64_t size);

// ---- Conversion driver

struct BkwAddOnResult {
  std::vector<std::string> added;
  std::vector<std::string> leftOut;
  int32_t readyMadeCoasters = 0;
  // Set when the game's lobby.wad was there but its sea could not be widened: why.
  std::string seaLeft;
};

// The stored add-on's files, sorted by path in byte order. A cancel (when given) set while the folder
// is listed throws BkwCancelled.
struct AddOnFiles {
  std::unique_ptr<Source> source;
  LevelPairs files;
};
AddOnFiles ListAddOn(const std::filesystem::path& root, const std::atomic<bool>* cancel = nullptr);

// Settings file name to the table registered for it, shared by a conversion's worlds.
using SamTableCache = std::map<std::string, std::vector<SamRow>>;

// The steps a conversion runs, so that a test can put its own in their place.
struct BkwConvertSteps {
  std::function<void(const Levels& copy, const Levels* addOn, const WorldSpec& world,
                     const std::filesystem::path& staging, const std::filesystem::path& assets,
                     SamTableCache& tables, const BkwStrings* names, Log& log)>
      world;
  std::function<void(const BkwDisc& disc, const Levels& copy, const std::filesystem::path& staging,
                     const std::filesystem::path& assets, Log& log)>
      sprites;
  std::function<bool(const BkwDisc& disc, const std::string& staging, std::string& error,
                     const std::vector<BkwWadMember>* lobby, BkwIslandNotes* notes, const std::atomic<bool>* cancel)>
      islands;
  std::function<uint64_t()> nanoseconds;  // a monotonic clock
};
BkwConvertSteps DefaultBkwSteps();

// A set cancel flag stops the conversion between the copy's files, items and written files with
// kBkwCancelled: as after any failure, nothing is published, the workspace is removed and the lock let go.
bool ConvertBkw(const BkwDisc& disc, const std::filesystem::path& root, std::string& error,
                BkwAddOnResult* result, const std::atomic<bool>* cancel = nullptr);
bool ConvertBkwWith(const BkwConvertSteps& steps, const BkwDisc& disc, const std::filesystem::path& root,
                    std::string& error, BkwAddOnResult* result, const std::atomic<bool>* cancel = nullptr);
bool ConvertBkwFromPath(const std::string& path, const std::filesystem::path& root, std::string& error,
                        BkwAddOnResult* result, const std::atomic<bool>* cancel = nullptr);
bool ConvertBkwFromPathWith(const BkwConvertSteps& steps, const std::string& path,
                            const std::filesystem::path& root, std::string& error, BkwAddOnResult* result,
                            const std::atomic<bool>* cancel = nullptr);
// The same for a copy inside containers nested in the file at path: member names them (BkwDisc's
// member); reopened through them, one container after the other.
bool ConvertBkwFromPath(const std::string& path, const std::string& member, const std::filesystem::path& root,
                        std::string& error, BkwAddOnResult* result, const std::atomic<bool>* cancel = nullptr);
bool ConvertBkwFromPathWith(const BkwConvertSteps& steps, const std::string& path, const std::string& member,
                            const std::filesystem::path& root, std::string& error, BkwAddOnResult* result,
                            const std::atomic<bool>* cancel = nullptr);
// Whether every stored add-on file is named in the current report (true when none is stored).
bool BkwAddOnConverted(const std::filesystem::path& root);

}  // namespace kvl::assets
