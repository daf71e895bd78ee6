// Loading the sprite sets from the "Sprites" resource: the generic folder and the theme's folder of
// each set, sorted by name, kid folders preferring four files, with the options' sprite limits.
#include <strings.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "game/media/sound_layer.h"
#include "game/resource_manager.h"
#include "game/shell/game_object.h"
#include "game/sprites/bkw_guest_sprites.h"
#include "game/sprites/screen_sprites.h"
#include "game/view/engine_files.h"
#include "host/content_overlays.h"

namespace {

constexpr int32_t kMaxListed = 128;
constexpr uint32_t kMaxFileBytes = 1u << 20;
int32_t gESPSemitransparent = 1;
int32_t gESPCompressed = 1;

struct ListedFile {
  std::string path;  // game path inside the storage
  std::string name;
  CFileStorage* storage;
  bool loaded;
};

// Fails on a file above 1,048,576 bytes or on a short read; an empty file succeeds with an empty
// buffer.
bool ReadAll(CFile& file, std::vector<uint8_t>& out) {
  const int32_t size = file.GetSize();
  if (size < 0 || static_cast<uint32_t>(size) > kMaxFileBytes) return false;
  out.resize(static_cast<size_t>(size));
  return size == 0 || file.Read(out.data(), static_cast<uint32_t>(size)) == size;
}

CKVBaseResource* SpritesResource() {
  CKVBaseResource* r = nullptr;
  if (!gGame.resourceManager || !gGame.resourceManager->FindResource("Sprites", &r)) return nullptr;
  return r;
}

// The first letter gives the view and the last the compressed form: third person with compression
// on gives .tpc.
const char* Extension(bool thirdPerson) {
  if (thirdPerson) return gESPCompressed ? ".tpc" : ".tps";
  return gESPCompressed ? ".fpc" : ".fps";
}

bool LoadPicture(CKVBaseResource& res, ESP_CSprite& s, CFileStorage* storage, const char* ext) {
  // The old picture goes before the new one is opened, so a failed open leaves spriteFile null and
  // loaded 0 rather than a pointer to a freed object.
  delete s.spriteFile;
  s.spriteFile = nullptr;
  s.loaded = 0;
  const std::string path = std::string(s.name) + ext;
  CFile file;
  const int opened = storage ? res.OpenQualifiedFile(file, path.c_str(), storage) : res.OpenQualifiedFile(file, path.c_str());
  if (!opened) return false;
  std::vector<uint8_t> bytes;
  s.spriteFile = new CSpriteFileIO;
  // The engine reads the picture through its file callbacks; the resource's bytes go in as a memory
  // file (the resource may be a WAD). Without the game's callbacks nothing can be handed over.
  if (ReadAll(file, bytes) && EngineFileCallbacksInstalled()) {
    if (void* image = MacOpenMemory(bytes.data(), bytes.size())) s.loaded = CSpriteFileIO::Load(s.spriteFile, image) == 1;
  }
  file.Close();
  s.frameCount = s.spriteFile->mFrameCount;
  s.semitransparent = static_cast<uint8_t>(gESPSemitransparent);
  if (s.semitransparent) s.spriteFile->FlagAsSemitransparent();
  // A picture that opened but could not be read also ends here: the sprite is kept, with loaded
  // still 0.
  return true;
}

// The sprite takes a slot only after its description is read and its picture file opened; until
// then the unique_ptr frees it on an early return, and the array gets no gaps.
bool LoadOne(CKVBaseResource& res, const ListedFile& f) {
  if (gESPSpriteCount >= kESPMaxSprites) return false;
  auto sprite = std::make_unique<ESP_CSprite>();
  CFile file;
  if (!res.OpenQualifiedFile(file, f.path.c_str(), f.storage)) return false;
  std::vector<uint8_t> bytes;
  const bool read = ReadAll(file, bytes) && sprite->ReadDescription(bytes.data(), bytes.size());
  file.Close();
  if (!read || f.path.size() < 4 || f.path.size() - 4 >= sizeof sprite->name) return false;
  // Dropping the four characters of .ESP leaves the stem that picture extensions are added to:
  // generic:kids:SPR_BI.ESP gives generic:kids:SPR_BI. The size test above leaves room for the
  // terminator already in the zeroed array.
  std::memcpy(sprite->name, f.path.data(), f.path.size() - 4);
  if (!LoadPicture(res, *sprite, f.storage, Extension(gESPThirdPerson != 0))) return false;
  gESPSprites[gESPSpriteCount++] = sprite.release();
  return true;
}

// The limit counts what out already holds, so the generic and theme folders share the 128 places
// and the one listed first is served first.
void List(CKVBaseResource& res, const std::string& folder, std::vector<ListedFile>& out) {
  CFileInfo info{};
  const std::string pattern = folder + "*.ESP";
  for (int more = res.FindFirst(pattern.c_str(), info); more && static_cast<int32_t>(out.size()) < kMaxListed;
       more = res.FindNext(info)) {
    const std::string name = info.namePtr ? info.namePtr : info.name;
    out.push_back({folder + name, name, res.pGetLastFoundFileStorage(), false});
  }
}

// Swaps only on strictly greater, so files whose names match, ignoring case, stay in listing
// order: a generic file before its theme namesake.
void Sort(std::vector<ListedFile>& files) {
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (size_t i = 1; i < files.size(); ++i)
      if (strcasecmp(files[i - 1].name.c_str(), files[i].name.c_str()) > 0) {
        std::swap(files[i - 1], files[i]);
        swapped = true;
      }
  }
}

}  // namespace

int32_t ESP_FindESPFiles(CKVBaseResource& res, const char* folder) {
  gESPSemitransparent = 1;
  const bool kids = !strcasecmp(folder, "kids") || !strcasecmp(folder, "kidsheads");
  bool staff = false;
  for (const char* s : {"handymen", "mechanics", "guards", "researchers"}) staff = staff || !strcasecmp(folder, s);
  const int32_t limit = kids ? COptions::GetNumKidSprites() : staff ? COptions::GetNumStaffSprites() : 1 << 30;

  std::vector<ListedFile> files;
  List(res, std::string("generic:") + folder + ":", files);
  // A converted world's own kids come as its extra guests, not from the theme folder.
  const bool convertedWorld = gModBkwWorlds && kvl::gBkwThemeIsMod;
  if (!(kids && convertedWorld)) List(res, gGame.GetCurrentThemeName() + ":" + folder + ":", files);
  Sort(files);

  int32_t loaded = 0;
  // Asked only after a successful load, so files that fail do not count towards the limit.
  auto done = [&] { return gESPSpriteCount > 511 || loaded >= limit; };
  if (kids)
    for (const char* preferred : {"SPR_BI.ESP", "SPR_KI.ESP", "SPR_TA.ESP", "SPR_SU.ESP"})
      for (ListedFile& f : files) {
        if (f.loaded || strcasecmp(f.name.c_str(), preferred)) continue;
        // Marked before the attempt: the flag means tried, so the second pass does not repeat a
        // file that failed. A preferred name found in both folders is tried in both, generic
        // first, unless the limit is reached.
        f.loaded = true;
        if (LoadOne(res, f) && (++loaded, done())) return loaded;
      }
  for (ListedFile& f : files) {
    if (f.loaded) continue;
    f.loaded = true;
    if (LoadOne(res, f) && (++loaded, done())) break;
  }
  return loaded;
}

// Takes the theme folder alone, with no preferred files and no option limit; only the 128 listed
// files and the sprite array bound it.
int32_t ESP_FindBkwExtraGuests(CKVBaseResource& res, const char* folder) {
  std::vector<ListedFile> files;
  List(res, gGame.GetCurrentThemeName() + ":" + folder + ":", files);
  Sort(files);
  int32_t loaded = 0;
  for (const ListedFile& f : files) {
    if (gESPSpriteCount >= kESPMaxSprites) break;
    if (LoadOne(res, f)) ++loaded;
  }
  return loaded;
}

int ESP_LoadSprites(bool particlesOnly) {
  // Emptied before the resource is looked up, so without it every set has a count of 0.
  gESPSpriteCount = 0;
  for (ESP_Group& g : gESPGroups) g.first = g.count = 0;
  kvl::BkwClearLooks();
  CKVBaseResource* res = SpritesResource();
  if (!res) return 0;
  if (particlesOnly) {
    gESPGroups[ESP_PARTICLES].first = 0;
    gESPGroups[ESP_PARTICLES].count = ESP_FindESPFiles(*res, "particles");
  } else {
    // A converted world's own visitors and umbrellas follow their sets directly, so each set's
    // sprite numbers run on into them.
    const bool convertedWorld = gModBkwWorlds && kvl::gBkwThemeIsMod;
    // Sets lie one after another in gESPSprites, so the enum order fixes the numbering. With 20
    // kids and 3 extra visitors, kids get first 0 and count 20, the extras take 20 to 22 and the
    // heads start at 23; count leaves the extras out.
    for (int set = 0; set < ESP_SET_COUNT; ++set) {
      ESP_Group& g = gESPGroups[set];
      g.first = gESPSpriteCount;
      g.count = ESP_FindESPFiles(*res, g.folder);
      if (set == ESP_KIDS || set == ESP_KIDSHEADS)
        kvl::gBkwExtraGuests[set] = convertedWorld ? ESP_FindBkwExtraGuests(*res, g.folder) : 0;
      if (set == ESP_KIDSHEADS) kvl::BkwBuildLooks();
      if (set == ESP_BALLOONS) kvl::gBkwUmbrellaSprites = convertedWorld ? ESP_FindBkwExtraGuests(*res, "umbrellas") : 0;
    }
    if (convertedWorld)
      KellsUtilities::UDebug("port: bkw-worlds: %d extra visitors, %d extra heads, %d looks, %d umbrellas",
                             kvl::gBkwExtraGuests[ESP_KIDS], kvl::gBkwExtraGuests[ESP_KIDSHEADS], kvl::gBkwLookCount,
                             kvl::gBkwUmbrellaSprites);
  }
  gESPTotalSprites = gESPSpriteCount;
  return 1;
}

int ESP_SwitchSprites(int32_t thirdPerson) {
  // Compared as truth values, so any non-zero argument means third person; asking for the current
  // view reloads nothing and returns 0.
  if ((thirdPerson != 0) == (gESPThirdPerson != 0)) return 0;
  gESPThirdPerson = thirdPerson != 0;
  gESPFirstPerson = !gESPThirdPerson;
  CKVBaseResource* res = SpritesResource();
  if (!res) return 0;
  for (int32_t i = 0; i < gESPTotalSprites; ++i) {
    ESP_CSprite* s = gESPSprites[i];
    // Sprites not marked hasFirstPerson keep the picture they have. The sprite does not record its
    // storage, so the picture is opened by its stored name alone.
    if (s && s->hasFirstPerson) LoadPicture(*res, *s, nullptr, Extension(gESPThirdPerson != 0));
  }
  return 1;
}
