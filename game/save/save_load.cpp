/*
 * Writes a park to disk and reads it back: a plain head, then one compressed block with the stream
 * of the game's modules. One ordered table of save and load functions drives both directions, so
 * the order of its rows is part of the format. Save builds a temporary file and moves it over the
 * target at the end. Load checks the head, the sizes and the ride types before it tears down the
 * running park, and first keeps that park as a stream to put back if a module fails.
 */
#include "game/save/save_load.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/game_switches.h"
#include "base/log.h"
#include "base/mod_flags.h"
#include "base/new_file.h"
#include "content/ride_badges.h"
#include "game/coasters/coaster_instances.h"
#include "game/coasters/coaster_save.h"
#include "game/economy/advisor_scoring.h"
#include "game/economy/advisor_speech.h"
#include "game/economy/clock.h"
#include "game/economy/park_time.h"
#include "game/economy/research_lab.h"
#include "game/game_text.h"
#include "game/interface/MessageCentre.h"
#include "game/interface/UIInterface.h"
#include "game/media/sound_layer.h"
#include "game/people/person.h"
#include "game/rides/bumper_rides.h"
#include "game/rides/flying_rides.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_signs.h"
#include "game/rides/rsse.h"
#include "game/save/action_recorder.h"
#include "game/save/bkw_repairs.h"
#include "game/save/bkw_shut_cells.h"
#include "game/save/file_paths.h"
#include "game/save/ps1_door_repair.h"
#include "game/save/save_extras.h"
#include "game/save/save_notices.h"
#include "game/save/save_vars.h"
#include "game/shell/clocks.h"
#include "game/shell/game_object.h"
#include "game/shell/game_system.h"
#include "game/shell/level_setup.h"
#include "game/shell/player_settings.h"
#include "game/sprites/particles.h"
#include "game/sprites/sprite_script.h"
#include "game/view/camera.h"
#include "game/view/engine_ticks.h"
#include "game/view/screen_effects.h"
#include "game/world/cell_tools.h"
#include "game/world/height_field.h"
#include "game/world/track_walks.h"
#include "game/world/world.h"
#include "host/game_paths.h"
#include "online/save_key.h"
#include "studio/QdFile.h"
#include "studio/QdZLib.h"

CSaveLoad gSaveLoad;
const uint32_t gSaveFileKey = kSaveFileKey;
uint32_t gPortMissingRideType = 0;
uint8_t gPortMissingRides[32] = {};
bool gPortEarlySave = false;

namespace {

using wml::FileSystem::CFile;
using wml::FileSystem::CMemFile;

// The widths of two fixed fields of the head. SaveHeader and LoadHeader both depend on them, and a
// change would move everything that follows in the file.
constexpr uint32_t kNoticeUnits = 640;
constexpr uint32_t kRequiredBytes = 256;
constexpr uint32_t kBlockHeadSize = 28;
// These two limits, 64 MiB for the compressed block and 256 MiB for the stream, cap what a damaged
// length can make Load allocate.
constexpr uint32_t kMaxBlock = 64u << 20;
constexpr uint32_t kMaxStream = 256u << 20;
constexpr uint32_t kMemBlock = 512;

// ---- The module order ----

bool SaveRecording(void* f) { return gActionRecorder.Serialise(f, 1, 1, 0) == 0; }
// The wrappers bring differing results to one bool: some modules, as here, report success as 0,
// others as 1 or as nonzero. A new wrapper must test for its own module's convention.
bool LoadRecording(void* f) { return gActionRecorder.Serialise(f, 0, 1, 0) == 0; }
bool SaveWorld(void* f) { return gWorld && gWorld->Save(f) != 0; }
bool LoadWorld(void* f) { return gWorld && gWorld->Load(f) != 0; }
bool SaveScripts(void* f) {
  SCR_SaveAllScripts(f);
  return true;
}
bool LoadScripts(void* f) { return SCR_LoadAllScripts(f) == 0; }
bool SaveParticles(void* f) { return PAR_SaveStatus(f, 0) == 0; }
bool LoadParticles(void* f) {
  if (PAR_LoadStatus(f) != 0) return false;
  // The button highlight saved with the park is the highlight's again, as it stood; the
  // interface's other 2D objects have no owner in the loaded game and end.
  const int32_t* highlight = nullptr;
  const int32_t kept = EM_TakeBackAfterLoad(&highlight);
  PAR_KillAndHideAll2DObjects(highlight, kept);
  return true;
}
bool SaveClock(void* f) { return gClock.Save(f); }
bool LoadClock(void* f) { return gClock.Load(f); }
bool SaveVanilla(void* f) { return gVanillaTime.Save(f); }
bool LoadVanilla(void* f) { return gVanillaTime.Load(f) != 0; }
bool SaveGameSystem(void* f) { return GAMESYSTEM_Save(f) != 0; }
bool LoadGameSystem(void* f) { return GAMESYSTEM_Load(f) != 0; }
bool SaveCameraModule(void* f) { return SaveCamera(f) != 0; }
bool LoadCameraModule(void* f) { return LoadCamera(f) != 0; }
// The interface's share: its tags, through the facade.
bool SaveInterfaceModule(void* f) { return gUIInterface.Save(f); }
bool LoadInterfaceModule(void* f) { return gUIInterface.Load(f); }
bool SaveRideSystem(void* f) { return SaveRides(f) == 1; }
bool LoadRideSystem(void* f) { return LoadRides(f) == 1; }
bool SaveTrackRides(void* f) { return BMP_Save(f) != 0; }
bool LoadTrackRides(void* f) { return BMP_Load(f) != 0; }
bool SaveFlyingRides(void* f) { return FLY_Save(f) == 0; }
bool LoadFlyingRides(void* f) { return FLY_Load(f) == 0; }
bool SaveCoasterModule(void* f) { return SaveCoasters(f) != 0; }
bool LoadCoasterModule(void* f) { return LoadCoasters(f) != 0; }
bool SaveRideScripts(void* f) { return RSSE_Save(f) == 0; }
bool LoadRideScripts(void* f) { return RSSE_Load(f) == 0; }
bool SaveSound(void* f) { return SOUND_SaveStatus(f) == 0; }
bool LoadSound(void* f) { return SOUND_LoadStatus(f) == 0; }
bool SaveCheat(void* f) { return gCheat.Save(f) != 0; }
bool SaveMessages(void* f) { return CMessageCentre::Get()->Save(f) == 0; }
bool LoadMessages(void* f) { return CMessageCentre::Get()->Load(f) == 0; }
bool LoadCheat(void* f) { return gCheat.Load(f) != 0; }
bool SaveAdvisorSpeech(void* f) { return ADV_Save(f) == 0; }
bool LoadAdvisorSpeech(void* f) { return ADV_Load(f) == 0; }
bool SaveAdvisorScoring(void* f) { return TheScoring().Save(f) != 0; }
bool LoadAdvisorScoring(void* f) { return TheScoring().Load(f) != 0; }

// Both directions walk the rows in this order, so adding, removing or moving one changes the
// format. A tag follows its module's data, which makes it a check that the loader took exactly the
// bytes the saver wrote; a row with tag 0 has no such check. The action recording must stay first,
// because a layout ends after row 0. The park extras must stay last, because their loader takes
// the end of the stream to mean that there is no block.
const SaveModule kGameModules[] = {
    {0, "action recording", SaveRecording, LoadRecording},
    {SaveTag("WRLD"), "SAD_AI", SaveWorld, LoadWorld},
    {SaveTag("SPSC"), "SAD_SPRITE_SCRIPTS", SaveScripts, LoadScripts},
    {SaveTag("PART"), "SAD_PARTICLES", SaveParticles, LoadParticles},
    {SaveTag("MESS"), "SAD_MESSAGE", SaveMessages, LoadMessages},
    {SaveTag("CLOK"), "SAD_CLOCK", SaveClock, LoadClock},
    {SaveTag("VANT"), "SAD_VANILLA_TIME", SaveVanilla, LoadVanilla},
    {SaveTag("GSYS"), "SAD_GAMESYS", SaveGameSystem, LoadGameSystem},
    {SaveTag("RSYS"), "SAD_RIDESYS", SaveRideSystem, LoadRideSystem},
    {SaveTag("TRAK"), "SAD_TRACK", SaveTrackRides, LoadTrackRides},
    {SaveTag("FLYR"), "SAD_FLYERS", SaveFlyingRides, LoadFlyingRides},
    {SaveTag("RSSE"), "SAD_RSSE", SaveRideScripts, LoadRideScripts},
    {SaveTag("KAME"), "SAD_CAMERA", SaveCameraModule, LoadCameraModule},
    {SaveTag("COAS"), "SAD_COASTERS", SaveCoasterModule, LoadCoasterModule},
    {SaveTag("ADVS"), "SAD_ADV", SaveAdvisorSpeech, LoadAdvisorSpeech},
    {SaveTag("SOUN"), "SAD_SOUND", SaveSound, LoadSound},
    {SaveTag("CHTS"), "SAD_CHEAT", SaveCheat, LoadCheat},
    {SaveTag("ADSC"), "SAD_ADV_SCORING", SaveAdvisorScoring, LoadAdvisorScoring},
    {0, "interface tags", SaveInterfaceModule, LoadInterfaceModule},
    {0, "park extras", SaveParkExtras, LoadParkExtras},
};

const SaveModule* gModules = kGameModules;
size_t gModuleCount = sizeof kGameModules / sizeof kGameModules[0];

// ---- Files ----

struct FileCloser {
  void operator()(void* handle) const {
    if (handle) QdFile_Close(handle);  // closes and deletes
  }
};
using FileHandle = std::unique_ptr<void, FileCloser>;

FileHandle OpenFile(const std::string& path, uint32_t mode) {
  void* handle = nullptr;
  if (QdFile_Open(handle, path.c_str(), mode) != 0) return FileHandle();
  return FileHandle(handle);
}

// A short transfer counts as a failure even when the call itself reports success.
bool WriteAll(void* file, const void* bytes, uint32_t size) {
  int32_t done = 0;
  return QdFile_Write(file, bytes, size, &done) && done == static_cast<int32_t>(size);
}

bool ReadAll(void* file, void* bytes, uint32_t size) {
  int32_t done = 0;
  return QdFile_Read(file, bytes, size, &done) && done == static_cast<int32_t>(size);
}

// The whole stream of a memory file, or empty.
std::vector<uint8_t> StreamOf(CMemFile& file) {
  const int32_t size = file.GetSize();
  std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
  file.Seek(0, wml::FileSystem::kSeekStart);
  // A short read empties the result, which Save treats as a failure.
  if (size > 0 && file.Read(bytes.data(), static_cast<uint32_t>(size)) != size) bytes.clear();
  return bytes;
}

// The position in kNames is the code stored in the head and the index into gSaveLegalText, so the
// order must not change. An unknown or null language name gives 0, English.
int LanguageCode() {
  static const char* const kNames[kSaveLanguages] = {"English", "Spanish", "Italian", "Swedish",
                                                     "German",  "French",  "Japanese"};
  const char* name = gText.GetLanguageName();
  for (int i = 0; i < kSaveLanguages; ++i)
    if (name && std::strcmp(name, kNames[i]) == 0) return i;
  return 0;
}

// Swapping twice restores the value: a key 0x11223344 is stored as 0x44332211, and LoadHeader
// swaps it back before comparing.
uint32_t ByteSwap(uint32_t v) { return __builtin_bswap32(v); }

void DeletePart(const std::string& part) { QdFile_Delete(part.c_str()); }

// Moves the finished file over the old one in one step. Its bytes reach the disk before its name
// does, and the folder's entry after it: a crash then leaves the old park or the new one, whole.
bool Publish(const std::string& part, const std::string& path) {
  const std::string from = kvl::HostPathForWriting(part);
  const std::string to = kvl::HostPathForWriting(path);
  if (from.empty() || to.empty() || !kvl::SyncPath(from, false)) return false;
  if (std::rename(from.c_str(), to.c_str()) != 0) return false;
  // The result is not tested because the new park already has its name by now; a failure reported
  // here would make Save call a finished move a failed one.
  kvl::SyncPath(std::filesystem::path(to).parent_path().string(), true);
  return true;
}

}  // namespace

// ---- Published-park record ----

namespace {
// One value at a time, unlogged; the first that does not move ends the record.
template <typename T>
int MoveHeaderValues(void* file, T* values, uint32_t count, int saving) {
  for (uint32_t i = 0; i < count; ++i)
    if (saving ? SAVEVAR(file, values[i], "", 1) : LOADVAR(file, values[i], "", 1)) return 1;
  return 0;
}
}  // namespace

// One list of fields serves both directions, so saving and loading keep the same order. The chain
// stops at the first value that does not move and gives 1; success is 0. A detail above 1 moves
// nothing and counts as success.
int CSaveLoadHeader::Serialise(void* file, int saving, uint32_t detail, uint32_t) {
  if (detail > 1) return 0;
  return MoveHeaderValues(file, strCityName, 16, saving) || MoveHeaderValues(file, strCityDescription, 128, saving) ||
                 MoveHeaderValues(file, &fCityX, 1, saving) || MoveHeaderValues(file, &fCityY, 1, saving) ||
                 MoveHeaderValues(file, &fCityZ, 1, saving) || MoveHeaderValues(file, strParkName, 16, saving) ||
                 MoveHeaderValues(file, strAuthorPlayerName, 16, saving) ||
                 MoveHeaderValues(file, strAuthorEmail, 50, saving) ||
                 MoveHeaderValues(file, strParkDescription, 50, saving) ||
                 MoveHeaderValues(file, &wParkDatePublished_d, 1, saving) ||
                 MoveHeaderValues(file, &wParkDatePublished_m, 1, saving) ||
                 MoveHeaderValues(file, &wParkDatePublished_y, 1, saving)
             ? 1
             : 0;
}

uint32_t CSaveLoadHeader::CopyText(const char16_t* field, uint32_t width, char16_t* out, uint32_t outUnits) {
  if (!out || outUnits == 0) return 0;
  uint32_t n = 0;
  // A field that fills its width has no terminator, so the width ends the scan. A full field of 16
  // units needs outUnits of 17 to be copied whole; with 8, the first 7 are kept.
  while (field && n < width && n + 1 < outUnits && field[n] != 0) {
    out[n] = field[n];
    ++n;
  }
  out[n] = 0;
  return n;
}

// ---- Tags and the early-build test ----

bool WriteTag(void* file, uint32_t tag) {
  int32_t done = 0;
  QdFile_Write(file, &tag, 4, &done);
  return done >= 0;
}

// A wrong tag means that the module before it took more or fewer bytes than were saved, or that
// the stream is damaged. LoadModules stops on either failure, but only a short read is logged.
bool ReadModuleTag(void* file, uint32_t tag, const char*) {
  uint32_t word = 0;
  int32_t done = 0;
  QdFile_Read(file, &word, 4, &done);
  if (done != 4) {
    KellsUtilities::UDebug("read failed");
    return false;
  }
  return word == tag;
}

// Looks for the end tag of the particles, a count of 29, 29 sizes and then at once the message
// module's end tag: 4 + 4 + 116 + 4 = 128 bytes. The current layout has two bytes for each unit of
// size before that tag. With sizes adding up to 10, the early form has the tag at p + 124 and the
// current one at p + 144.
bool PortIsEarlySave(const uint8_t* stream, uint32_t length) {
  if (!stream || length < 128) return false;
  auto word = [&](uint64_t at) {
    uint32_t v;
    std::memcpy(&v, stream + at, 4);
    return v;
  };
  const uint32_t part = SaveTag("PART"), mess = SaveTag("MESS");
  // The search moves byte by byte because the modules before this point have no fixed length;
  // word() copies its bytes so that an unaligned offset is allowed.
  for (uint64_t p = 0; p + 128 <= length; ++p) {
    if (word(p) != part || word(p + 4) != 29) continue;
    uint64_t sum = 0;
    bool small = true;
    for (uint64_t at = p + 8; at < p + 124; at += 4) {
      const uint32_t size = word(at);
      // A size this large shows that the 29 words are not message sizes and the match is chance.
      if (size >= 65536) {
        small = false;
        break;
      }
      sum += size;
    }
    // When the sizes add up to 0, both layouts put the tag at p + 124 and cannot be told apart, so
    // such a match proves nothing.
    if (!small || sum == 0 || word(p + 124) != mess) continue;
    const uint64_t current = p + 124 + 2 * sum;
    if (current + 4 > length || word(current) != mess) return true;
  }
  return false;
}

// ---- Post-load steps ----

namespace {

// Sprite scripts saved by earlier builds can stand past the end of this build's code (the script
// loader puts a position outside the code at "nowhere"): every such script no visitor owns is sent to
// the code's resting loop.
constexpr uint32_t kStrayScriptHome = kScriptCodeBase + 0xB78;
constexpr int32_t kStrayScriptState = 10;

// Works in two passes: first it marks the slots that visitors hold, for themselves or for their
// balloons, then it redirects the unmarked scripts that are in the stray state and stand outside
// the code.
void SendStrayScriptsHome() {
  std::vector<uint8_t> owned(gScriptTableSize > 0 ? static_cast<size_t>(gScriptTableSize) : 0, 0);
  auto own = [&](int32_t slot) {
    // Slot numbers come from the loaded park, so they are checked before they index the table.
    // Slot 0 is left out here and in the loop below.
    if (slot >= 1 && slot < gScriptTableSize) owned[static_cast<size_t>(slot)] = 1;
  };
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed) {
    if (!e->thing || e->thing->mModel != CThing::MODEL_PERSON) continue;
    const auto* person = static_cast<const CPerson*>(e->thing);
    own(person->mSpriteScript.mSpriteScript);
    own(person->mBalloonScript);
  }
  for (int32_t slot = 1; slot < gScriptTableSize; ++slot) {
    if (owned[static_cast<size_t>(slot)]) continue;
    const tagSCRIPT* script = SCR_GetScript(slot);
    if (script && script->state == kStrayScriptState &&
        (script->position >= kScriptCodeWords || script->position == kNowherePosition))
      ESP_ForceGoto(slot, kStrayScriptHome);
  }
}

// A category whose project stopped (its type came in with the park, or the lab was saved between
// projects) takes up its next one.
void RestartResearch() {
  CResearchLab* lab = ResearchLab();
  if (!lab) return;
  // A negative currentProject means there is nothing to follow on from, so that category is left
  // alone.
  for (int32_t category = 0; category < CResearchLab::kCategories; ++category)
    if (lab->mCategories[category].currentProject >= 0 && !lab->IsCategoryActive(category))
      lab->NextProject(category);
}

}  // namespace

// ---- Modules ----

void CSaveLoad::UseModules(const SaveModule* modules, size_t count) {
  // Only the pointer is kept, so a caller's table must outlive its use. Null brings back the
  // game's own rows, whatever the count.
  gModules = modules ? modules : kGameModules;
  gModuleCount = modules ? count : sizeof kGameModules / sizeof kGameModules[0];
}

int CSaveLoad::SaveModules(void* file, LoadType type) {
  for (size_t i = 0; i < gModuleCount; ++i) {
    const SaveModule& m = gModules[i];
    if (!m.save(file)) return 0;
    if (m.tag && !WriteTag(file, m.tag)) return 0;
    // A layout is just the first row, and its tag if it has one. LoadModules stops at the same
    // place, so the two must change together.
    if (i == 0 && type == eLoadLayout) return 1;
  }
  return 1;
}

// A failure leaves the rows before it already loaded into the game. Load therefore tears down
// again before it puts the kept park back.
int CSaveLoad::LoadModules(CFile& file, LoadType type) {
  for (size_t i = 0; i < gModuleCount; ++i) {
    const SaveModule& m = gModules[i];
    if (!m.load(&file)) return 0;
    if (m.tag && !ReadModuleTag(&file, m.tag, m.name)) return 0;
    if (i == 0 && type == eLoadLayout) return 1;
  }
  return 1;
}

void CSaveLoad::PreSaveOperations() { gClock.PreSave(); }

// Clears the running park so that the modules load into an empty game. After a failed load, Load
// calls it a second time on a half-loaded park, so each step must also cope with parts that are
// already gone or only partly filled.
void CSaveLoad::PreLoadOperations() {
  CloseBkwShutCells();
  RestoreLevelHeightfield();
  if (gWorld) gWorld->mMap.DeleteMapInEngine();
  LLCC_ResetMap(128, 128);
  if (gWorld) {
    gWorld->DeleteEngineObjects();
    gWorld->DeleteAllThings();
    gWorld->InitThingHeap();
  }
  StopRidingRideIn1stPerson();
  BMP_FreeAll();
  // The flying rides go now, as the track rides do, while their cars' instance, emitter and sound
  // numbers still name the park being left: once the ride, particle and sound modules are read they
  // name the loaded park's, whose cars would lose their models to the module's own stop.
  FLY_Close();
  DestroyCoasterInstances();
  RSSE_Close();
  ADV_Kill(0);
  gUIInterface.PreLevelLoad();
}

// Load calls this after a full load whether the modules succeeded or not, so it also finishes a
// park that was put back. The world's engine objects and map are restored before the map repairs,
// which are followed by the research, the clocks and the interface.
void CSaveLoad::PostLoadOperations() {
  BkwPrepareTunnelTop();
  InitialiseWeather();
  InitialiseBlobShadow();
  FLY_RestoreMeshes();
  BkwRepairObjectTypes();
  if (gWorld) {
    gWorld->RestoreEngineObjects();
    gWorld->mMap.UpdateMapInEngine();
  }
  if (gModPs1SaveRepair && !gPs1SaveRepairRides.empty() && gWorld)
    ps1repair::RepairPs1Rides(gWorld->mMap, gPs1SaveRepairRides);
  BkwRepairMap();
  BkwRepairTunnelTop();
  BkwRepairPlacedObjects();
  if (gWorld) gWorld->mControls.CheckAllControlsInitialised();
  BkwRepairControlsResearch();
  kvl::AddResearchForNewRides();
  BkwRepairLate();
  kvl::RecalculateHoardingExtents();
  RecalculateParkDarkening();
  gRestartParkClocks = 1;
  gClock.PostLoad();
  TickRideAnims();
  RegenerateRideSigns();
  gUIInterface.PostLevelLoad();
  if (gPortScriptCode) SendStrayScriptsHome();
  // Comes after the research repairs and AddResearchForNewRides, so each category is judged with
  // the changes they made.
  RestartResearch();
  PAR_SetLowSpec(gPlayerSettings.mGraphicsDetail == 0 ? 1 : 0);
  ESP_FixSpriteIDsFromDetail();
  // The advisor goes on with the line it was saying, as saved (its voice comes back with the sound
  // library's saved sounds); it and the other sounds wait while the park stays paused.
  ADV_RestoreLoadedPose();
  gGame.MatchSoundToPause();
}

// ---- Head ----

bool CSaveLoad::SaveHeader(void* file, CSaveLoadHeader* record) {
  // The code both picks the notice written here and tells LoadHeader which text to compare it
  // with. After the version word the head takes 1 + 1280 + 256 + 4 + 4 = 1545 bytes, followed by
  // the published-park record when the flag is 1.
  const int language = LanguageCode();
  uint8_t head[1 + 2 * kNoticeUnits] = {};
  head[0] = static_cast<uint8_t>(language);
  const char16_t* notice = gSaveLegalText[language];
  for (uint32_t i = 0; i < gSaveLegalTextLength[language] && i < kNoticeUnits; ++i) {
    // Units go out low byte first, so 0x00E9 becomes E9 00. The full 640 units are written however
    // short the notice is, with zeros after it.
    head[1 + 2 * i] = static_cast<uint8_t>(notice[i] & 0xFF);
    head[2 + 2 * i] = static_cast<uint8_t>(notice[i] >> 8);
  }
  uint8_t rides[kRequiredBytes] = {};
  std::memcpy(rides, gParkRequiredRides, sizeof gParkRequiredRides);
  const uint32_t key = ByteSwap(gSaveFileKey);
  const uint32_t flag = record ? 1 : 0;
  bool ok = WriteAll(file, head, 1) && WriteAll(file, head + 1, 2 * kNoticeUnits) &&
            WriteAll(file, rides, sizeof rides) && WriteAll(file, &key, 4) && WriteAll(file, &flag, 4);
  if (ok && record) ok = record->Serialise(file, 1, 1, 0) == 0;
  return ok;
}

bool CSaveLoad::LoadHeader(CFile& file, LoadType type, CSaveLoadHeader* record) {
  uint8_t language = 0;
  char16_t notice[kNoticeUnits + 1] = {};
  if (!ReadAll(&file, &language, 1) || !ReadAll(&file, notice, 2 * kNoticeUnits)) return false;
  // The array has one unit more than the field, so a notice that fills all 640 still ends and the
  // length scan stays inside it.
  notice[kNoticeUnits] = 0;
  if (language >= kSaveLanguages) return false;
  // Lengths are compared first, so memcmp runs only over units that both texts have.
  const uint32_t length = std::char_traits<char16_t>::length(notice);
  if (length != gSaveLegalTextLength[language] ||
      std::memcmp(notice, gSaveLegalText[language], 2 * length) != 0)
    return false;
  uint8_t rides[kRequiredBytes];
  if (!ReadAll(&file, rides, sizeof rides)) return false;
  if (!CWorld::DoIHaveTheseRides(rides, type == eLoadFullGame)) {
    // Keeps the bits that are needed but not owned: needing 0110 and owning 0010 leaves 0100.
    // PortTellMissingRides builds its message from them. A header-only load records nothing.
    if (type != eLoadHeaderOnly)
      for (size_t i = 0; i < sizeof gPortMissingRides; ++i) gPortMissingRides[i] = rides[i] & ~gRidesOwned[i];
    return false;
  }
  std::memcpy(gParkRequiredRides, rides, sizeof gParkRequiredRides);
  uint32_t key = 0, flag = 0;
  if (!ReadAll(&file, &key, 4) || ByteSwap(key) != gSaveFileKey) return false;
  if (!ReadAll(&file, &flag, 4)) return false;
  if (flag == 0) return true;
  // The record is read even when the caller wants none, because that moves the file to the start
  // of the compressed block.
  CSaveLoadHeader scratch;
  return (record ? record : &scratch)->Serialise(&file, 0, 1, 0) == 0;
}

// ---- Save ----

int CSaveLoad::Save(const char* path, CSaveLoadHeader* record, LoadType type) {
  // Save's failure codes in mLastError: 1 for a null path or a file that will not open, 2 for the
  // memory stream or the compression, 3 for writing or publishing, 5 for a module that did not
  // save.
  auto fail = [&](int code) {
    mLastError = code;
    return 0;
  };
  if (!path) return fail(1);
  // Written beside the old file and moved over it only when whole, so a failure keeps the old one. The
  // temporary name is made new: what had it (a leftover, a planted link) is removed, never written through.
  const std::string target = path, part = target + ".part";
  {
    DeletePart(part);
    // This handle closes with the inner scope, so the file is not held open while the modules are
    // saved; the block is added later through a second handle.
    FileHandle file = OpenFile(part, wml::FileSystem::kModeWrite | wml::FileSystem::kModeCreate |
                                         wml::FileSystem::kModeCreateNew);
    if (!file) return fail(1);
    const uint32_t version = kSaveVersion;
    if (!WriteAll(file.get(), &version, 4) || !SaveHeader(file.get(), record)) {
      // Closed before the delete, since some systems refuse to remove a file that is still open.
      file.reset();
      DeletePart(part);
      return fail(3);
    }
  }
  CMemFile stream;
  if (stream.Open(kMemBlock) != 0) {
    DeletePart(part);
    return fail(2);
  }
  PreSaveOperations();
  if (!SaveModules(&stream, type)) {
    DeletePart(part);
    return fail(5);
  }
  std::vector<uint8_t> bytes = StreamOf(stream);
  stream.Close();
  if (bytes.empty()) {
    DeletePart(part);
    return fail(2);
  }
  std::vector<uint8_t> block(bytes.size());
  const uint32_t blockSize = QdZLib_MemCompress(bytes.data(), block.data(), static_cast<uint32_t>(bytes.size()), nullptr);
  bytes.clear();
  if (blockSize == 0) {
    DeletePart(part);
    return fail(2);
  }
  // Opened without the create-new mode, which keeps the head already written. The seek to the end
  // matters as much: without it the block would be written over the head.
  FileHandle file = OpenFile(part, wml::FileSystem::kModeRead | wml::FileSystem::kModeWrite |
                                       wml::FileSystem::kModeCreate | wml::FileSystem::kModeOpenAlways);
  if (!file || QdFile_Seek(file.get(), 0, wml::FileSystem::kSeekEnd) < 0) {
    file.reset();
    DeletePart(part);
    return fail(1);
  }
  const bool written = WriteAll(file.get(), block.data(), blockSize) && QdFile_Flush(file.get()) >= 0;
  // The file must be closed before Publish, which syncs it by name and then renames it.
  file.reset();
  if (!written || !Publish(part, target)) {
    DeletePart(part);
    return fail(3);
  }
  return 1;
}

// ---- Load ----

int CSaveLoad::Load(const char* path, CSaveLoadHeader* record, LoadType type) {
  // Load's codes: 1 for opening or reading the version, 2 for memory, 3 for filling the memory
  // stream, 4 for reading the block, 6 for a bad size, damaged data or a failed module, 7 for a
  // refused head, 8 for a missing ride type, 9 for a version that is too new.
  auto fail = [&](int code) {
    mLastError = code;
    return 0;
  };
  // Cleared before the first way out, so what they hold afterwards is about this load and not an
  // earlier one.
  gPortMissingRideType = 0;
  std::memset(gPortMissingRides, 0, sizeof gPortMissingRides);
  if (!path) return fail(1);
  FileHandle handle = OpenFile(path, wml::FileSystem::kModeRead | wml::FileSystem::kModeShareRead);
  if (!handle) return fail(1);
  CFile& file = *static_cast<CFile*>(handle.get());
  uint32_t version = 0;
  if (!ReadAll(&file, &version, 4)) return fail(1);
  // Only a full load refuses a newer version here; the other types go on to the head, whose own
  // checks still apply.
  if (version > kSaveVersion && type == eLoadFullGame) return fail(9);
  if (!LoadHeader(file, type, record)) return fail(7);
  if (type == eLoadHeaderOnly) return 1;

  // Whatever follows the head is the block. The subtraction is done in 64 bits, and the bounds are
  // tested before the length is used to allocate.
  const int64_t blockLength = static_cast<int64_t>(file.GetSize()) - file.GetPos();
  if (blockLength < 1 || blockLength > kMaxBlock) return fail(6);
  std::vector<uint8_t> block;
  try {
    block.resize(static_cast<size_t>(blockLength));
  } catch (...) {
    return fail(2);
  }
  if (!ReadAll(&file, block.data(), static_cast<uint32_t>(blockLength))) return fail(4);
  handle.reset();
  if (blockLength < kBlockHeadSize) {
    std::fprintf(stderr, "port: %s is cut short or damaged; it was not loaded\n", path);
    return fail(6);
  }
  // This reads the length from the block's own head, which is why blocks under 28 bytes were
  // turned away first.
  const uint32_t streamLength = QdZLib_MemDecompressedSize(block.data());
  if (streamLength < 1 || streamLength > kMaxStream) return fail(6);
  std::vector<uint8_t> stream;
  try {
    stream.resize(streamLength);
  } catch (...) {
    return fail(2);
  }
  // Anything but the exact promised length counts as damage, so a partly unpacked stream never
  // reaches the modules.
  if (QdZLib_PortMemDecompressChecked(block.data(), static_cast<uint32_t>(blockLength), stream.data(),
                                      streamLength) != streamLength) {
    std::fprintf(stderr, "port: %s is cut short or damaged; it was not loaded\n", path);
    return fail(6);
  }
  // Swapping with an empty vector frees the memory at once, where clear() would keep it; the
  // stream is about to be copied again.
  std::vector<uint8_t>().swap(block);
  // The flag stands for this load alone: each way out below lowers it, so a later save or load
  // does not see it.
  gPortEarlySave = PortIsEarlySave(stream.data(), streamLength);
  if (gPortEarlySave) std::fprintf(stderr, "port: %s was written by an early port build; reading it in that format\n", path);
  if (type != eLoadLayout) {
    // One value carries two numbers, the ride type in the low 32 bits and the ride in the high 32:
    // type 1150 at ride 5 comes as 5 * 2^32 + 1150. Zero means that nothing is missing. The test
    // comes before the teardown, so a refused park leaves the running one in place.
    if (const uint64_t missing = PortMissingSavedRideType(stream.data(), streamLength)) {
      std::fprintf(stderr, "port: %s needs ride type %u (ride %u), which this game has not got; it was not loaded\n",
                   path, static_cast<uint32_t>(missing), static_cast<uint32_t>(missing >> 32));
      gPortEarlySave = false;
      gPortMissingRideType = static_cast<uint32_t>(missing);
      return fail(8);
    }
  }
  CMemFile memory;
  if (memory.Open(kMemBlock) != 0) {
    gPortEarlySave = false;
    return fail(2);
  }
  if (memory.Write(stream.data(), streamLength) != static_cast<int32_t>(streamLength)) {
    gPortEarlySave = false;
    return fail(3);
  }
  memory.Seek(0, wml::FileSystem::kSeekStart);
  std::vector<uint8_t>().swap(stream);

  // A full load that fails must not leave half a park: the running one is kept as a stream first.
  CMemFile running;
  bool kept = false;
  if (type != eLoadLayout) {
    const bool early = gPortEarlySave;
    // Lowered while the running park is saved, because that stream must be in the current format,
    // and raised again for the modules of the file being loaded.
    gPortEarlySave = false;
    if (running.Open(kMemBlock) == 0) {
      PreSaveOperations();
      // If this fails, the load still goes on, but with no park to return to should a module fail.
      kept = SaveModules(&running, eLoadFullGame) != 0;
    }
    gPortEarlySave = early;
    PreLoadOperations();
  }
  serialise::gPortReadWatch = {1, 0};
  int ok = LoadModules(memory, type);
  // Catches a read that failed inside a module which still reported success.
  if (serialise::gPortReadWatch.failed) ok = 0;
  // Must go down before the kept park is read back, since that stream was written with the flag
  // off.
  gPortEarlySave = false;
  serialise::gPortReadWatch = {0, 0};
  memory.Close();
  if (type != eLoadLayout) {
    if (!ok && kept) {
      PreLoadOperations();
      // Saving left the position at the end of the stream, so it must go back to the start before
      // the modules read it.
      running.Seek(0, wml::FileSystem::kSeekStart);
      LoadModules(running, eLoadFullGame);
    }
    PostLoadOperations();
  }
  // The caller gets 0 even when the old park was put back, because the one it asked for did not
  // load.
  if (!ok) return fail(6);
  return 1;
}
