/*
 * Registers sound categories out of named resources and keeps their handles in global slots, where
 * 0 stands for none. Registering goes through one lookup that tolerates a missing resource, and
 * freeing through one helper that zeroes the slot, so a second free does nothing. The long-lived
 * sounds keep their handles in gSoundSettings: a start sends an event on a registered category and
 * then sets that sound's level parameter, so the category has to be registered first. The lobby
 * islands share a table that grows by one pair per island and is released as a whole.
 */
#include "game/world/park_sounds.h"

#include <cstring>
#include <string>

#include "base/log.h"
#include "game/media/sound_layer.h"
#include "game/resource_manager.h"
#include "game/rides/rsse.h"
#include "game/shell/game_object.h"

int32_t gSoundBanks[kSoundBankSlots] = {};
int32_t gAdvisorThemeSoundBank = 0;
int32_t gLocalParkMusicBank = 0;
int32_t gLobbyThunderBank = 0;
int32_t* gLobbyIslandSounds = nullptr;
int32_t gLobbyIslandSoundCount = 0;

namespace {

struct BankRow {
  const char* category;
  const char* resource;
};
// Slots 0 to 5, in slot order.
constexpr BankRow kGlobalBanks[6] = {
    {"cat_ambient", "GlobalSounds"}, {"cat_kids", "GlobalSounds"}, {"cat_rides", "GlobalSounds"},
    {"cat_ui", "GlobalSounds"},      {"cat_staff", "GlobalSounds"}, {"cat_speech", "GlobalSpeech"},
};

// Slots 6 and 7 use the same category names as slots 0 and 2 but the park's own resource, so both
// registrations are held side by side.
constexpr int kSlotAmbient = 0, kSlotKids = 1, kSlotParkAmbient = 6, kSlotParkRides = 7;
// Each row pairs the event that starts a sound with the parameter that sets its level.
constexpr int32_t kMusicEvent = 2, kMusicLevelParam = 4;
constexpr int32_t kChatterEvent = 91, kChatterLevelParam = 7;
constexpr int32_t kRainEvent = 33, kRainLevelParam = 8;
constexpr int kMaxLevel = 100;

// The game's sound resource of the name, or null when the resource manager has none.
const CKVSoundResource* SoundResource(const std::string& name) {
  CKVBaseResource* found = nullptr;
  if (!gGame.resourceManager || !gGame.resourceManager->FindResource(name.c_str(), &found)) return nullptr;
  // A resource of another kind under this name casts to null and so counts as missing.
  return dynamic_cast<const CKVSoundResource*>(found);
}

// A missing resource leaves the category unregistered; that is not an error.
int32_t Register(const char* category, const std::string& resource) {
  const CKVSoundResource* sounds = SoundResource(resource);
  return sounds ? static_cast<int32_t>(SOUND_RegisterCatagory(category, *sounds)) : 0;
}

// Answers 1 when there was a category to free, so the callers can say how many went.
int Free(int32_t& category) {
  // Read before the slot is zeroed, or the count would be lost.
  const int freed = category != 0;
  if (category) SOUND_FreeCatagory(static_cast<uint32_t>(category));
  category = 0;
  return freed;
}

// Drops the handle as well as fading, so the next start sends a fresh event. SND_StopParkMusic
// keeps its handle instead.
void Fade(int32_t& handle) {
  if (handle) SOUND_FadeSoundEffect(static_cast<uint32_t>(handle));
  handle = 0;
}

// A sound call's answer kept as a handle.
int32_t Handle(uint32_t handle) { return static_cast<int32_t>(handle); }

// A null name gives the bare stem, such as "LocalSounds_".
std::string Themed(const char* stem, const char* name) { return std::string(stem) + (name ? name : ""); }

}  // namespace

void SND_RegisterGlobalSounds() {
  // The slots are overwritten without a free, so SND_FreeGlobalSounds has to come between two
  // registrations.
  for (int i = 0; i < 6; ++i) gSoundBanks[i] = Register(kGlobalBanks[i].category, kGlobalBanks[i].resource);
}

void SND_FreeGlobalSounds() {
  for (int i = 0; i < 6; ++i) Free(gSoundBanks[i]);
}

void SND_RegisterLocalParkSounds(const char* theme) {
  const std::string sounds = Themed("LocalSounds_", theme);
  gSoundBanks[kSlotParkAmbient] = Register("cat_ambient", sounds);
  gSoundBanks[kSlotParkRides] = Register("cat_rides", sounds);
  gAdvisorThemeSoundBank = Register("cat_speech", Themed("LocalSpeech_", theme));
  gLocalParkMusicBank = Register("cat_music", Themed("LocalMusic_", theme));
  KellsUtilities::UDebug("park's sound categories registered for %s: %d of 4\n", theme ? theme : "",
                         (gSoundBanks[kSlotParkAmbient] != 0) + (gSoundBanks[kSlotParkRides] != 0) +
                             (gAdvisorThemeSoundBank != 0) + (gLocalParkMusicBank != 0));
}

void SND_FreeLocalParkSounds() {
  int freed = Free(gSoundBanks[kSlotParkAmbient]);
  freed += Free(gSoundBanks[kSlotParkRides]);
  freed += Free(gAdvisorThemeSoundBank);
  freed += Free(gLocalParkMusicBank);
  KellsUtilities::UDebug("park's sound categories freed: %d\n", freed);
}

void SND_RegisterGlobalLobbySounds() {
  gLobbyThunderBank = Register("cat_globallobbysfx", "GlobalSounds");
  KellsUtilities::UDebug("lobby's sound category %s\n", gLobbyThunderBank ? "registered" : "not found");
}

void SND_FreeGlobalLobbySounds() {
  KellsUtilities::UDebug("lobby's sound categories freed: %d\n", Free(gLobbyThunderBank));
}

int32_t SND_RegisterLocalLobbySounds(const char* island) {
  const std::string resource = Themed("LocalSounds_", island);
  // Only a missing resource is turned away here. Once it is found the island gets its index, even
  // if a category handle comes back 0.
  if (!SoundResource(resource)) return -1;
  const int32_t index = gLobbyIslandSoundCount;
  // The table is moved to a block one pair larger. With two islands registered, index is 2: room
  // for 3 pairs (24 bytes) is taken and 2 pairs (16 bytes) are copied.
  auto* grown = static_cast<int32_t*>(SOUND_Malloc(sizeof(int32_t) * 2 * static_cast<uint32_t>(index + 1)));
  // The old table and count are still untouched here, so a failed allocation loses no earlier
  // island.
  if (!grown) return -1;
  if (gLobbyIslandSounds) std::memcpy(grown, gLobbyIslandSounds, sizeof(int32_t) * 2 * static_cast<size_t>(index));
  SOUND_Free(gLobbyIslandSounds);
  gLobbyIslandSounds = grown;
  gLobbyIslandSounds[2 * index] = Register("cat_locallobbysfx", resource);
  gLobbyIslandSounds[2 * index + 1] = Register("cat_locallobbymusic", resource);
  // Raised after both halves of the pair are filled, because the free loop reads twice this many
  // handles.
  gLobbyIslandSoundCount = index + 1;
  KellsUtilities::UDebug("island %s's sound categories registered: %d of 2\n", island ? island : "",
                         (gLobbyIslandSounds[2 * index] != 0) + (gLobbyIslandSounds[2 * index + 1] != 0));
  return index;
}

void SND_FreeLocalLobbySounds() {
  int freed = 0;
  for (int32_t i = 0; i < 2 * gLobbyIslandSoundCount; ++i) freed += Free(gLobbyIslandSounds[i]);
  KellsUtilities::UDebug("lobby islands' sound categories freed: %d\n", freed);
  SOUND_Free(gLobbyIslandSounds);
  gLobbyIslandSounds = nullptr;
  gLobbyIslandSoundCount = 0;
}

void SND_StartParkMusic() {
  SSoundSettings& s = gSoundSettings;
  // The old handle is passed in so the event can play on it again. The music starts at level 0 and
  // waits for SND_SetParkMusicLevel.
  const uint32_t handle = SOUND_SendEvent(static_cast<uint32_t>(s.musicHandle),
                                          static_cast<uint32_t>(gLocalParkMusicBank), kMusicEvent, 0, 0, 0);
  s.musicHandle = Handle(SOUND_SetParamValue(handle, kMusicLevelParam, 0));
}

// The handle outlives the fade: the next start plays on it again.
void SND_StopParkMusic() {
  if (gSoundSettings.musicHandle) SOUND_FadeSoundEffect(static_cast<uint32_t>(gSoundSettings.musicHandle));
}

// The level is passed on unclamped, and 0 does not fade the music, unlike the chatter and the
// rain.
void SND_SetParkMusicLevel(int level) {
  SSoundSettings& s = gSoundSettings;
  s.musicHandle =
      Handle(SOUND_SetParamValue(static_cast<uint32_t>(s.musicHandle), kMusicLevelParam, static_cast<uint32_t>(level)));
}

namespace {
void StartChatterAt(int level) {
  SSoundSettings& s = gSoundSettings;
  // A chatter already playing keeps its handle and just takes the new level.
  if (!s.chatterHandle)
    s.chatterHandle = Handle(SOUND_SendEvent(0, static_cast<uint32_t>(gSoundBanks[kSlotKids]), kChatterEvent, 0, 0, 0));
  s.chatterHandle = Handle(
      SOUND_SetParamValue(static_cast<uint32_t>(s.chatterHandle), kChatterLevelParam, static_cast<uint32_t>(level)));
}
}  // namespace

void SND_SetChatterLevel(int level) {
  SSoundSettings& s = gSoundSettings;
  if (level > kMaxLevel) level = kMaxLevel;
  // Stored before the switch is tested, so a level set while the chatter is off is used when it is
  // turned on. A level of 130 is stored as 100.
  s.chatterLevel = level;
  if (!s.chatterOn) return;
  if (level <= 0) {
    Fade(s.chatterHandle);
    return;
  }
  StartChatterAt(level);
}

void SND_SetChatterOnOff(int on) {
  SSoundSettings& s = gSoundSettings;
  s.chatterOn = on;
  if (!on) {
    Fade(s.chatterHandle);
    return;
  }
  // Turning it on twice does not restart a chatter that already has a handle.
  if (!s.chatterHandle) StartChatterAt(s.chatterLevel);
}

void SND_SetRainLevel(int level) {
  SSoundSettings& s = gSoundSettings;
  if (level > kMaxLevel) level = kMaxLevel;
  // The rain level is not stored, so after a fade the next positive level starts the loop anew.
  if (level <= 0) {
    Fade(s.rainHandle);
    return;
  }
  if (!s.rainHandle)
    s.rainHandle = Handle(SOUND_SendEvent(0, static_cast<uint32_t>(gSoundBanks[kSlotAmbient]), kRainEvent, 0, 0, 0));
  s.rainHandle =
      Handle(SOUND_SetParamValue(static_cast<uint32_t>(s.rainHandle), kRainLevelParam, static_cast<uint32_t>(level)));
}

void SND_DuckVolume(int on) {
  gSoundSettings.duckOn = on;
  // No sound call is made here; the switch is recorded and the settings are marked as changed.
  gSoundSettings.changed = 1;
}

void SND_DipMusic(int on) {
  gSoundSettings.musicDipped = static_cast<int16_t>(on);
  gSoundSettings.changed = 1;
}

int32_t SND_SendIndirectedEvent(int32_t script, int32_t handle, int32_t category, int32_t scriptEvent, int32_t x,
                                int32_t y, int32_t z) {
  const int32_t event = RSSE_GetSoundEventCode(static_cast<uint32_t>(script), scriptEvent);
  // Code 0 means the script names no sound, so nothing is sent and the handle passed in is not
  // handed back.
  if (event == 0) return 0;
  return Handle(SOUND_SendEvent(static_cast<uint32_t>(handle), static_cast<uint32_t>(category),
                                static_cast<uint32_t>(event), x, y, z));
}
