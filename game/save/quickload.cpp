/*
 * Holds, for each search path, two lists of file names in memory, one for a mesh folder and one
 * for its theme texture folder, and answers name lookups by scanning them without regard to case.
 * InitialiseQuickloading makes the arrays, LoadQuickloadIndexes fills one path's pair, and
 * CloseQuickloading gives everything back. gQuickloadPathCount sizes the arrays and bounds the
 * loops over them, so it must be set before they are made and must not grow while they stand.
 * Reading an index file raises gQuickloadEnabled, without which the lookups give their "off"
 * answers. The last part keeps the text of the latest missing-rides message.
 */
#include "game/save/quickload.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/models/mesh_load.h"
#include "game/panels/error_queue.h"
#include "game/rides/ride_types.h"
#include "game/save/file_paths.h"
#include "game/save/save_load.h"
#include "game/shell/game_object.h"
#include "game/shell/korvoland.h"
#include "host/content_overlay.h"

sQuickloadIndex* gQuickloadIndexes = nullptr;
sQuickloadIndex* gQuickloadTextureIndexes = nullptr;
int32_t gQuickloadPathCount = 1;
bool gQuickloadInitialised = false;
bool gQuickloadEnabled = false;
uint8_t gPortHeldPark = 0;

namespace {

constexpr size_t kMaxToken = 255;
// A folder's index names the files of one folder; a file far larger is not an index, and its text is
// not taken into memory (as when there is no memory for it): the loader then looks on the disc.
constexpr int32_t kMaxIndexBytes = 4 << 20;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The tokens of the text in order: runs between white space, or between double quotes; each cut
// at 255 characters; empty tokens are not counted.
std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i >= text.size()) break;
    std::string token;
    // A quote opens a quoted token only as its first character: the text ab"c d" gives the two
    // tokens ab"c and d". A quoted token may hold spaces, and one that is never closed runs to the
    // end of the text.
    if (text[i] == '"') {
      ++i;
      while (i < text.size() && text[i] != '"') token += text[i++];
      if (i < text.size()) ++i;
    } else {
      while (i < text.size() && !IsSpace(text[i])) token += text[i++];
    }
    if (token.size() > kMaxToken) token.resize(kMaxToken);
    if (!token.empty()) out.push_back(std::move(token));
  }
  return out;
}

// The names point into the pool, so these two blocks are all an index owns. It also takes a zeroed
// or half-built index, since free accepts null.
void ClearIndex(sQuickloadIndex& index) {
  std::free(index.names);
  std::free(index.pool);
  index = {0, nullptr, nullptr};
}

// Replaces the index with the tokens of the file. A file that cannot be opened, is too large or
// reads short leaves it empty. The result is two blocks: a table of pointers, and one pool with
// the strings back to back.
void ReadIndex(const char* path, sQuickloadIndex& index) {
  ClearIndex(index);
  wml::FileSystem::CFile* file = KVFile_Open(path, "r");
  if (!file) return;
  const int32_t size = KVFile_Size(file);
  if (size > kMaxIndexBytes) {
    KVFile_Close(file);
    return;
  }
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  const bool read = size >= 0 && (size == 0 || KVFile_Read(text.data(), 1, static_cast<uint32_t>(size), file) == size);
  KVFile_Close(file);
  if (!read) return;
  // Raised before the tokens are counted, so an index file with no names still turns quickloading
  // on; DoesQuickloadFilenameExist then answers 0 instead of -1.
  gQuickloadEnabled = true;
  const std::vector<std::string> tokens = Tokens(text);
  // Each name needs its length plus a terminator: "a.mesh" and "bc" take 7 + 3 = 10 bytes of the
  // pool.
  size_t bytes = 0;
  for (const std::string& t : tokens) bytes += t.size() + 1;
  if (tokens.empty()) return;
  index.names = static_cast<char**>(std::calloc(tokens.size(), sizeof(char*)));
  index.pool = static_cast<char*>(std::malloc(bytes));
  if (!index.names || !index.pool) {
    ClearIndex(index);
    return;
  }
  char* at = index.pool;
  for (const std::string& t : tokens) {
    std::memcpy(at, t.c_str(), t.size() + 1);
    index.names[index.count++] = at;
    at += t.size() + 1;
  }
}

// Null before initialisation or for a path outside the range; the lookups treat that as an index
// without the name. The pointer is good until CloseQuickloading frees the arrays.
const sQuickloadIndex* IndexOf(int32_t texture, int32_t pathIndex) {
  if (!gQuickloadInitialised || pathIndex < 0 || pathIndex >= gQuickloadPathCount) return nullptr;
  sQuickloadIndex* indexes = texture ? gQuickloadTextureIndexes : gQuickloadIndexes;
  return indexes ? &indexes[pathIndex] : nullptr;
}

bool IndexHas(const sQuickloadIndex* index, const char* name) {
  if (!index || !name) return false;
  for (int32_t i = 0; i < index->count; ++i)
    if (strcasecmp(index->names[i], name) == 0) return true;
  return false;
}

// The name up to its last ".", unless a ":" follows that dot directly.
std::string WithoutExtension(const char* name) {
  std::string text = name;
  const size_t dot = text.rfind('.');
  // Without the ":" test the dots of a parent folder would pass for an extension, and
  // "..:mesh:wall" would be cut down to ".".
  if (dot != std::string::npos && !(dot + 1 < text.size() && text[dot + 1] == ':')) text.resize(dot);
  return text;
}

std::string gMissingRidesRow;

}  // namespace

void InitialiseQuickloading() {
  CloseQuickloading();
  gQuickloadInitialised = true;
  const int32_t count = gQuickloadPathCount > 0 ? gQuickloadPathCount : 0;
  // The extra element keeps the request above zero bytes when there are no paths. The zeroed
  // entries are valid empty indexes, which ClearIndex and the lookups accept as they are.
  gQuickloadIndexes = static_cast<sQuickloadIndex*>(std::calloc(static_cast<size_t>(count) + 1, sizeof(sQuickloadIndex)));
  gQuickloadTextureIndexes =
      static_cast<sQuickloadIndex*>(std::calloc(static_cast<size_t>(count) + 1, sizeof(sQuickloadIndex)));
}

void LoadQuickloadIndexes(const char* meshFolder, int32_t pathIndex) {
  if (!gQuickloadInitialised || !gQuickloadIndexes || !gQuickloadTextureIndexes || !meshFolder || pathIndex < 0 ||
      pathIndex >= gQuickloadPathCount)
    return;
  const char* root = gPaths && gPaths[pathIndex] ? gPaths[pathIndex] : "";
  char path[1024];
  std::snprintf(path, sizeof path, "%s:%s:qickload.txt", root, meshFolder);
  ReadIndex(path, gQuickloadIndexes[pathIndex]);
  std::snprintf(path, sizeof path, "%s:%s:%s:qickload.txt", root, meshFolder, gThemeTextureFolder);
  ReadIndex(path, gQuickloadTextureIndexes[pathIndex]);
}

// Empties the indexes but keeps the arrays, so LoadQuickloadIndexes can fill them again without
// another InitialiseQuickloading.
void FreeQuickloadIndexes() {
  if (!gQuickloadEnabled) return;
  for (int32_t i = gQuickloadPathCount - 1; i >= 0; --i) {
    if (gQuickloadIndexes) ClearIndex(gQuickloadIndexes[i]);
    if (gQuickloadTextureIndexes) ClearIndex(gQuickloadTextureIndexes[i]);
  }
  gQuickloadEnabled = false;
}

void CloseQuickloading() {
  gQuickloadEnabled = true;  // so every index's names are freed
  FreeQuickloadIndexes();
  std::free(gQuickloadIndexes);
  std::free(gQuickloadTextureIndexes);
  // Nulling the pointers makes a second close harmless, which InitialiseQuickloading relies on
  // when it closes first.
  gQuickloadIndexes = gQuickloadTextureIndexes = nullptr;
  gQuickloadInitialised = false;
  gQuickloadEnabled = false;
}

int QuickloadEnabled() { return gQuickloadEnabled ? 1 : 0; }

int DoesQuickloadFilenameExist(const char* name, int32_t texture, int32_t pathIndex) {
  if (!gQuickloadEnabled) return -1;
  return IndexHas(IndexOf(texture, pathIndex), name) ? 1 : 0;
}

// Lower path numbers win: a name listed under paths 0 and 2 gives 0.
int FindQuickloadFilename(const char* name, int32_t texture) {
  if (!gQuickloadEnabled) return -1;
  for (int32_t i = 0; i < gQuickloadPathCount; ++i)
    if (IndexHas(IndexOf(texture, i), name)) return i;
  return -1;
}

// Both sides lose their extension, so "wall.tga" is found through an entry "wall.dds". Unlike the
// two lookups above, this gives 0 and not -1 when quickloading is off.
int CheckIndexedFileExists(const char* name, int32_t pathIndex, int32_t texture) {
  if (!gQuickloadEnabled || !name) return 0;
  const sQuickloadIndex* index = IndexOf(texture, pathIndex);
  if (!index) return 0;
  const std::string wanted = WithoutExtension(name);
  for (int32_t i = 0; i < index->count; ++i)
    if (strcasecmp(WithoutExtension(index->names[i]).c_str(), wanted.c_str()) == 0) return 1;
  return 0;
}

namespace {
// The engine's model loader looks textures up under the theme's folder and through these indexes; it
// cannot call into the game, so the game registers them as the program starts, before anything loads.
const bool kMeshFileCallsRegistered = [] {
  // The flag is passed as a function so that it is read at each call; its value at this moment,
  // before any index is read, would be of no use.
  SetMeshFileCalls({&get_theme_path, [] { return gQuickloadEnabled; }, &CheckIndexedFileExists});
  return true;
}();
}  // namespace

// Builds its text from gPortMissingRides and gPortMissingRideType, which CSaveLoad::Load clears
// when it starts, so it must be called before another load.
void PortTellMissingRides(int32_t from, bool held) {
  const std::string message =
      kvl::MissingRidesText(gPortMissingRides, static_cast<kvl::MissingRidesPlace>(from), gPortMissingRideType);
  std::fprintf(stderr, "port: %s%s\n", held ? "park held: " : "park not loaded: ", message.c_str());
  if (held) gPortHeldPark = 1;
  // Stored before the message is queued, because MissingRidesTableText hands out a pointer into
  // this string. The next message replaces the text, and older pointers may then dangle.
  gMissingRidesRow = message;
  AddUIErrorText(MissingRidesTableText());
}

const char* MissingRidesTableText() { return gMissingRidesRow.c_str(); }
