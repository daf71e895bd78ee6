/*
 * Answers the Mac file, resource and string calls from host paths. FSMakeFSSpec resolves a game
 * path, gives its host folder a made-up id and records the host path under volume, id and name,
 * where HostPathOfSpec finds it again. The name "debug options" stands for four configuration
 * bytes instead of a file: make its specification, open it as a resource file, then ask for the
 * named resource while that file is current. The path maps and the current resource file are
 * process-wide.
 */
#include "host/mac_files.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <tuple>

#include "base/config.h"
#include "host/game_paths.h"
#include "host/kells_core.h"

namespace fs = std::filesystem;

namespace {

constexpr int16_t kVolume = -1;
constexpr int32_t kDebugOptionsFolder = 100;
constexpr int16_t kDebugOptionsFile = 100;
constexpr int32_t kFirstFolderId = 1000;  // clear of 2 (the volume's root) and 100 (debug options)
constexpr ResType kDebugOptionsType = 0x444F5054;  // 'DOPT'
constexpr char kDebugOptionsName[] = "debug options";

// Length-prefixed strings live in game memory; a pointer this low is no string.
constexpr uintptr_t kLowestString = 4096;

// Specifications are told apart by volume, folder and name: two files of one name in different
// folders get different folder ids, so each keeps its own host path.
using SpecKey = std::tuple<int16_t, int32_t, std::string>;

std::map<SpecKey, std::string>& SpecPaths() {
  static std::map<SpecKey, std::string> paths;
  return paths;
}

// The first folder gets 1000, the next 1001, and a folder seen before gets its earlier id. Entries
// are not removed, so the map's size yields an unused id each time.
int32_t FolderIdOf(const fs::path& hostFolder) {
  static std::map<std::string, int32_t> ids;
  auto found = ids.find(hostFolder.native());
  if (found != ids.end()) return found->second;
  const int32_t id = kFirstFolderId + static_cast<int32_t>(ids.size());
  ids.emplace(hostFolder.native(), id);
  return id;
}

std::string NameOf(const unsigned char* name) { return std::string(reinterpret_cast<const char*>(name + 1), name[0]); }

void SetName(FSSpec* spec, const std::string& name) {
  const size_t length = std::min<size_t>(name.size(), 63);
  // The whole field is cleared first, so no bytes of a longer earlier name remain behind the new
  // one.
  std::memset(spec->name, 0, sizeof spec->name);
  spec->name[0] = static_cast<unsigned char>(length);
  std::memcpy(spec->name + 1, name.data(), length);
}

bool NoDebugOptions() {
  const auto& options = kvl::config().debugOptions;
  // Options whose bytes are all 0xFF count as absent, and FSMakeFSSpec then reports the file as
  // not found.
  return std::all_of(options.begin(), options.end(), [](uint8_t b) { return b == 0xFF; });
}

int16_t gCurrentResFile = 0;
uint8_t gDebugOptionsBytes[4];
// A resource handle is a pointer to a pointer, so the buffer's address needs a variable that
// outlives the call.
char* gDebugOptionsPointer = reinterpret_cast<char*>(gDebugOptionsBytes);

bool IsString(const unsigned char* text) { return reinterpret_cast<uintptr_t>(text) >= kLowestString; }

}  // namespace

// The volume and folder arguments are ignored: the name alone is resolved as a game path. When
// nothing is found, the specification is left untouched.
OSErr FSMakeFSSpec(int16_t, int32_t, const unsigned char* name, FSSpec* spec) {
  const std::string bytes = NameOf(name);
  const kvl::PathParts parts = kvl::SplitGamePath(bytes);
  if (parts.size() == 1 && parts[0] == kDebugOptionsName) {
    if (NoDebugOptions()) return fnfErr;
    spec->vRefNum = kVolume;
    spec->parID = kDebugOptionsFolder;
    SetName(spec, kDebugOptionsName);
    return noErr;
  }
  const std::string found = kvl::FindHostPath(bytes);
  if (found.empty()) return fnfErr;
  spec->vRefNum = kVolume;
  spec->parID = FolderIdOf(fs::path(found).parent_path());
  SetName(spec, parts.empty() ? std::string() : parts.back());
  // The key uses the name as stored, already cut to 63 bytes, because HostPathOfSpec can only
  // rebuild it from the specification.
  SpecPaths()[SpecKey(spec->vRefNum, spec->parID, NameOf(spec->name))] = found;
  return noErr;
}

namespace kvl {

std::string HostPathOfSpec(const FSSpec& spec) {
  auto found = SpecPaths().find(SpecKey(spec.vRefNum, spec.parID, NameOf(spec.name)));
  return found == SpecPaths().end() ? std::string() : found->second;
}

}  // namespace kvl

OSErr HGetVol(unsigned char* volumeName, int16_t* vRefNum, int32_t* dirID) {
  if (volumeName) KellsUtilities::UString::c2pcpy(volumeName, "KVL");
  if (vRefNum) *vRefNum = kVolume;
  if (dirID) *dirID = 2;
  return noErr;
}

void UpperString(unsigned char* text, bool) {
  if (!IsString(text)) return;
  // The index is an int because the length can be 255, which a byte counter could never pass.
  for (int i = 1; i <= text[0]; ++i) text[i] = static_cast<unsigned char>(std::toupper(text[i]));
}

char* p2cstr(unsigned char* text) {
  if (!IsString(text)) return reinterpret_cast<char*>(text);
  const uint8_t length = text[0];
  // The ranges overlap, hence memmove, and the length is read beforehand because the move
  // overwrites it. The bytes 3, a, b, c become a, b, c, 0: the terminator fits in the room the
  // length byte gave up.
  std::memmove(text, text + 1, length);
  text[length] = 0;
  return reinterpret_cast<char*>(text);
}

int16_t FSpOpenResFile(const FSSpec* spec, int8_t) {
  // The folder id alone marks the debug options. Other specifications get -1 and leave the current
  // file as it was.
  if (spec->parID != kDebugOptionsFolder) return -1;
  gCurrentResFile = kDebugOptionsFile;
  return kDebugOptionsFile;
}

int16_t CurResFile() { return gCurrentResFile; }
void UseResFile(int16_t reference) { gCurrentResFile = reference; }

void CloseResFile(int16_t reference) {
  if (reference == gCurrentResFile) gCurrentResFile = 0;
}

char** GetNamedResource(ResType type, const unsigned char* name) {
  if (gCurrentResFile != kDebugOptionsFile || type != kDebugOptionsType || !name) return nullptr;
  if (NameOf(name) != kDebugOptionsName) return nullptr;
  // Copied afresh on each successful call into one shared buffer, so changes made through the
  // handle do not reach the configuration and last only until the next call.
  std::memcpy(gDebugOptionsBytes, kvl::config().debugOptions.data(), sizeof gDebugOptionsBytes);
  return &gDebugOptionsPointer;
}

namespace KellsUtilities {

namespace {

// A folder named by its game path, which ends in ":".
class GameFolder : public UFolder {
 public:
  explicit GameFolder(std::string path) : path_(std::move(path)) {}
  void GetPath(UString& path) const override { path = UString(path_.c_str()); }
  UFileItem* GetItem(const UString& name, uint32_t kind) const override {
    const std::string full = path_ + std::string(name.Text(), name.Length());
    const std::string found = kvl::FindHostPath(full);
    if (found.empty()) return nullptr;
    std::error_code ec;
    if (kind == kFolderItemKind && !fs::is_directory(found, ec)) return nullptr;
    // The added ":" lets the next name be joined directly. A kind other than folder is not
    // checked, so a plain file also comes back as such an item.
    return new GameFolder(full + ":");
  }

 private:
  std::string path_;
};

}  // namespace

UProcess gThisProcess;

UFileItem::~UFileItem() = default;
void UFileItem::GetPath(UString& path) const { path = UString(); }
UFileItem* UFileItem::GetItem(const UString&, uint32_t) const { return nullptr; }
UFileItem* UFolder::GetItem(const UString&, uint32_t) const { return nullptr; }

UFolder* UProcess::GetFolder() {
  // One lasting object that callers must not delete, unlike the items GetItem makes.
  static GameFolder* folder = new GameFolder(kvl::kProjectDirMac);
  return folder;
}

}  // namespace KellsUtilities
