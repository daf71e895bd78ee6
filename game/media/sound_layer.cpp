// The game's flat sound calls over the studio sound library.
#include "game/media/sound_layer.h"

#include <cmath>
#include <cstring>
#include <string>

#include "game/resource_manager.h"
#include "game/shell/options_setting.h"
#include "game/shell/shell_balance.h"
#include "game/world/park_sounds.h"
#include "host/kells_core.h"
#include "platform/keyboard.h"
#include "studio/FileSystem.h"
#include "studio/QdApp.h"
#include "studio/QdFile.h"

// Guards calls into the audio library behind SOUND_IsOn and keeps the sound settings in one
// record, gSoundSettings. SOUND_Init creates the system and sets the defaults; the volume and
// status setters then only change the record and mark it, and SOUND_Tick passes the marked values
// on. Events, handle commands and quality changes go to the library at once. Saving writes the two
// state words and the record ahead of the library's own block, and loading has to read them back
// in that same order.
int32_t gSoundWanted = 0;
int32_t gSoundSystemOn = 0;
XnAudioSystem* gAudioSystem = nullptr;
int32_t gSoundAllocations = 0;
SSoundSettings gSoundSettings = {};
int32_t (*gCreateAudioObject)(const char*, XnAudioSystem**, const CAudioConfig&) = CreateAudioObject;

namespace {

constexpr int32_t kSettingsSize = sizeof(SSoundSettings);
constexpr int32_t kMostChannels = 16;
constexpr float kPausedEarHeight = 10000.0f;

// Counts and switch points lie interleaved in the balance table, so each row is two slots after
// the one before.
int32_t ChannelCount(int row) { return gSoundBalance.Int(SOUND_CHANNELS + 2 * row); }
int32_t ChannelSwitch(int row) { return gSoundBalance.Int(SOUND_CHANNEL_SWITCH + 2 * row); }

// Commands sent while sound is off are dropped and give 0, so callers without a result to protect
// need no check of their own.
int32_t Send(XnSysCommand::Command&& command) {
  return SOUND_IsOn() ? gAudioSystem->SystemCommand(command) : 0;
}

wml::FileSystem::CFile* FileOf(void* stream) { return static_cast<wml::FileSystem::CFile*>(stream); }

bool ReadWord(void* stream, int32_t& value) { return QdFile_Read(stream, &value, 4) == 1; }

// The library's own block when no library is there to read it: three words, a length L and L - 4
// further bytes. A length below 4 or past the stream is refused.
bool SkipLibraryBlock(void* stream) {
  int32_t words[3], length = 0;
  if (QdFile_Read(stream, words, sizeof words) != 1 || !ReadWord(stream, length)) return false;
  if (length < 4) return false;
  const int32_t position = QdFile_GetPosition(stream), size = QdFile_GetSize(stream);
  // Compared in 64 bits so that a damaged length cannot wrap round and pass. The 4 comes off
  // because the length counts its own word.
  if (position < 0 || size < position || int64_t{length} - 4 > int64_t{size} - position) return false;
  return QdFile_Seek(stream, length - 4, wml::FileSystem::kSeekCurrent) == position + length - 4;
}

}  // namespace

bool SOUND_IsOn() { return gSoundWanted != 0 && gSoundSystemOn != 0 && gAudioSystem != nullptr; }

// ---- Start and end ----

uint32_t SOUND_StartChannels(int32_t quality) {
  const double q = quality;
  const double s0 = ChannelSwitch(0), s1 = ChannelSwitch(1), s2 = ChannelSwitch(2);
  const double c0 = ChannelCount(0), c1 = ChannelCount(1), c2 = ChannelCount(2);
  double from, to, t;
  if (q > s2) {
    from = c2, to = kMostChannels, t = (q - s2) / (100.0 - s2);
  } else if (q > s1) {
    from = c1, to = c2, t = (q - s1) / (s2 - s1);
  } else {
    from = c0, to = c1, t = (q - s0) / (s1 - s0);
  }
  const double value = std::trunc(from + t * (to - from));
  // Two equal switches can make t 0/0. NaN fails both comparisons below, so it must be caught
  // before the cast to an integer.
  if (std::isnan(value)) return static_cast<uint32_t>(c0);
  if (value > kMostChannels) return kMostChannels;
  if (value < c0) return static_cast<uint32_t>(c0);
  return static_cast<uint32_t>(value);
}

// Returns 0 whether or not sound started, so callers learn the outcome from SOUND_IsOn. A second
// call while the system runs still replaces gSoundWanted.
int32_t SOUND_Init(const char* path, int32_t wanted, int32_t quality) {
  gSoundWanted = wanted;
  if (wanted == 0) return 0;
  if (gSoundSystemOn == 1) return 0;  // "SOUND: Tried to initialise sound system twice !"
  // Every category a former run registered died with its audio system: none of its numbers may
  // reach the new one. The island list is given back rather than dropped.
  std::memset(gSoundBanks, 0, sizeof gSoundBanks);
  gAdvisorThemeSoundBank = 0;
  gLocalParkMusicBank = 0;
  gLobbyThunderBank = 0;
  SOUND_Free(gLobbyIslandSounds);
  gLobbyIslandSounds = nullptr;
  gLobbyIslandSoundCount = 0;
  // Reset after the island list is freed, because SOUND_Free lowers this count.
  gSoundAllocations = 0;
  std::memset(&gSoundSettings, 0, sizeof gSoundSettings);
  // The library takes quality as a fraction: 75 becomes 0.75.
  const CAudioConfig config{quality / 100.0, SOUND_StartChannels(quality)};
  XnAudioSystem* system = nullptr;
  if (gCreateAudioObject(path ? path : "", &system, config) < 0 || !system) return 0;
  gAudioSystem = system;
  XnSysCommand::SetDistanceMapping mapping(XnSysCommand::SetValue::FromFloat(1.0f));
  // Sent directly because gSoundSystemOn is still 0 here, and Send would drop the command.
  gAudioSystem->SystemCommand(mapping);
  gSoundSystemOn = 1;
  // The volumes and the changed mark stay 0 from the memset, so SOUND_Tick sends no settings until
  // a setter has stored one.
  gSoundSettings.chatterOn = 1;
  gSoundSettings.reverbPreset = -1;
  gSoundSettings.sfxOn = gSoundSettings.musicOn = gSoundSettings.speechOn = 1;
  KellsUtilities::UKeyboard keyboard;
  if (keyboard.IsOptionDown() && keyboard.IsCommandDown()) KellsUtilities::USoundChannel::SetSafeMode(true);
  return 0;
}

int32_t SOUND_Close() {
  if (SOUND_IsOn()) gAudioSystem->Release();
  // The released system is gone: nothing may reach it again.
  gAudioSystem = nullptr;
  // Clearing this also lets a later SOUND_Init get past its check for a system already running.
  gSoundSystemOn = 0;
  return 0;  // a non-zero allocation count is only worth an assertion, which does nothing
}

// Pair each block with SOUND_Free, which keeps gSoundAllocations in step. Size 0 gives null and is
// not counted.
void* SOUND_Malloc(uint32_t size) {
  if (size == 0) return nullptr;
  ++gSoundAllocations;
  return QdMem_Alloc(size);
}

void SOUND_Free(void* block) {
  if (!block) return;
  --gSoundAllocations;
  QdMem_Free(block);
}

// ---- Categories ----

uint32_t SOUND_RegisterCatagory(const char* path, const char* name) {
  if (!SOUND_IsOn()) return 0;
  // Stays 0, the same answer as with sound off, if the library assigns no number.
  uint32_t id = 0;
  gAudioSystem->RegisterCatagory(path, name, id);
  return id;
}

// Looks up the folder that holds the named sound file and registers through the path overload; 0
// when the resource does not find it.
uint32_t SOUND_RegisterCatagory(const char* name, const CKVSoundResource& resource) {
  std::string folder;
  if (!SOUND_IsOn() || !resource.FindSoundFile(name, folder)) return 0;
  return SOUND_RegisterCatagory(folder.c_str(), name);
}

void SOUND_FreeCatagory(uint32_t category) { Send(XnSysCommand::FlushCatagory(category)); }

// ---- Quality ----

SSoundQualitySwitches SOUND_QualitySwitches(int32_t q) {
  // Strictly above: with a threshold of 50, quality 50 leaves a switch off and 51 turns it on.
  // Half rate runs the other way, on at 50 and off at 51, since it is the cheaper setting.
  auto above = [q](int slot) { return q > gSoundBalance.Int(slot) ? 1u : 0u; };
  return {above(SOUND_QSOUND), above(SOUND_REAR), above(SOUND_CROSSOVER), above(SOUND_EAX),
          q <= gSoundBalance.Int(SOUND_MPEGRATE) ? 1u : 0u, above(SOUND_FADETOGGLE)};
}

void SOUND_SetSoundQuality(int32_t q) {
  if (!SOUND_IsOn()) return;
  const SSoundQualitySwitches s = SOUND_QualitySwitches(q);
  Send(XnSysCommand::SetQSoundInfo(s.qsound, s.rear, s.crossover));
  Send(XnSysCommand::SetEAX(s.eax));
  Send(XnSysCommand::SetHalfRate(s.halfRate));
  SOUND_SetChannels(q);
  Send(XnSysCommand::SetFades(s.fades));
}

// Differs from SOUND_StartChannels: the library is running and can be asked for its limit, and the
// middle range holds row 1's count instead of climbing.
void SOUND_SetChannels(int32_t q) {
  const int32_t s0 = ChannelSwitch(0), s1 = ChannelSwitch(1), s2 = ChannelSwitch(2);
  const int32_t c0 = ChannelCount(0), c1 = ChannelCount(1);
  int32_t n;
  if (q > s2) {
    uint32_t limit = 0;
    // The library writes its answer through the pointer, so limit is ready when Send returns.
    Send(XnSysCommand::GetMaxNumberOfChannels(&limit));
    const int64_t m = limit;
    // The slope starts at s1, not s2. With s1 = 40, c1 = 8 and a limit of 32, quality 70 gives 8 +
    // 30 * 24 / 60 = 20. An s1 of 100 would divide by zero, hence the separate case.
    n = s1 == 100 ? c1 : static_cast<int32_t>(c1 + int64_t{q - s1} * (m - c1) / (100 - s1));
    // A library that holds fewer channels than row 1 must not bring the count below row 0's.
    if (n < c0) n = c0;
    // The library's limit caps the count only if it is at least row 0's count; below that, row 0's
    // count stands.
    if (m >= c0 && n > m) n = m;
  } else if (q > s1) {
    n = c1;
  } else {
    // Equal switches would divide by zero, so they give row 0's count.
    n = s1 == s0 ? c0 : c0 + (q - s0) * (c1 - c0) / (s1 - s0);
  }
  Send(XnSysCommand::SetNumberOfChannels(static_cast<uint32_t>(n)));
}

// ---- Settings ----

namespace {
// Several stores between two ticks cost one batch of commands, and the last value of each field
// wins.
void Store(int32_t& field, int32_t value) {
  field = value;
  gSoundSettings.changed = 1;
}
}  // namespace

void SOUND_SetGlobalVolume(int32_t v) { Store(gSoundSettings.masterVolume, v); }
void SOUND_SetSfxVolume(int32_t v) { Store(gSoundSettings.sfxVolume, v); }
void SOUND_SetMusicVolume(int32_t v) { Store(gSoundSettings.musicVolume, v); }
void SOUND_SetSpeechVolume(int32_t v) { Store(gSoundSettings.speechVolume, v); }
void SOUND_SetSfxStatus(int32_t on) { Store(gSoundSettings.sfxOn, on); }
void SOUND_SetMusicStatus(int32_t on) { Store(gSoundSettings.musicOn, on); }
void SOUND_SetSpeechStatus(int32_t on) { Store(gSoundSettings.speechOn, on); }
// Skips Store because this value is not sent as a setting; SOUND_SetEarPosition reads it directly.
void SOUND_SetPauseOn3DSoundsOnly(int32_t value) { gSoundSettings.pauseOn3DOnly = static_cast<int16_t>(value); }

// ---- Per frame ----

void SOUND_Tick() {
  if (!SOUND_IsOn()) return;
  Send(XnSysCommand::Tick());
  SSoundSettings& s = gSoundSettings;
  // All the values go out together when any one was stored. Code that changes duckOn or
  // musicDipped must also set changed, or the new state waits for the next store.
  if (s.changed == 1) {
    int32_t music, effects;
    // Music and effects are lowered only while speech is switched on and audible. The level is a
    // percentage: volume 80 at level 50 is sent as 40. A dipped music track goes to 0 either way.
    if (s.duckOn && s.speechOn && s.speechVolume > 0) {
      const int32_t duck = gSoundBalance.Int(SOUND_DUCKINGLEVEL);
      music = s.musicDipped ? 0 : s.musicVolume * duck / 100;
      effects = s.sfxVolume * duck / 100;
    } else {
      music = s.musicDipped ? 0 : s.musicVolume;
      effects = s.sfxVolume;
    }
    Send(XnSysCommand::SetMusicVolume(static_cast<uint32_t>(music)));
    Send(XnSysCommand::SetUser2Volume(static_cast<uint32_t>(effects)));
    Send(XnSysCommand::SetMasterVolume(static_cast<uint32_t>(s.masterVolume)));
    Send(XnSysCommand::SetSpeechVolume(static_cast<uint32_t>(s.speechVolume)));
    Send(XnSysCommand::ToggleSpeech(static_cast<uint32_t>(s.speechOn)));
    Send(XnSysCommand::ToggleMusic(static_cast<uint32_t>(s.musicOn)));
    Send(XnSysCommand::ToggleSFX(static_cast<uint32_t>(s.sfxOn)));
    s.changed = 0;
  }
  Send(XnSysCommand::Process());
}

void SOUND_SetEarPosition(float x, float y, float z, float fx, float fy, float fz, float ux, float uy, float uz) {
  if (!SOUND_IsOn()) return;
  XnSoundPosition position, front, up, velocity;
  // Instead of pausing anything, this raises the listener to height 10000, far from sounds placed
  // in the park, and ignores y. It takes effect at the next call, not when the flag is set.
  position.Set(x, gSoundSettings.pauseOn3DOnly ? kPausedEarHeight : y, z);
  front.Set(fx, fy, fz);
  up.Set(ux, uy, uz);
  gAudioSystem->SetListenerOrientation(position, front, up, velocity);
}

// ---- Events ----

uint32_t SOUND_SendEventExt(uint32_t handle, uint32_t category, uint32_t event, int32_t x, int32_t y, int32_t z,
                            int32_t w) {
  // Event 0 counts as no event and never reaches the library.
  if (!SOUND_IsOn() || event == 0) return 0;
  const XnGameAudioEvent record(category, event, static_cast<float>(x), static_cast<float>(y),
                                static_cast<float>(z), static_cast<float>(w));
  return gAudioSystem->SendEvent(handle, record);
}

uint32_t SOUND_SendEvent(uint32_t handle, uint32_t category, uint32_t event, int32_t x, int32_t y, int32_t z) {
  return SOUND_SendEventExt(handle, category, event, x, y, z, 0);
}

uint32_t SOUND_MoveSoundEffect(uint32_t handle, int32_t x, int32_t y, int32_t z) {
  if (!SOUND_IsOn()) return 0;
  const XnSoundPosition position(x, y, z), velocity;
  return gAudioSystem->UpdateHandle(handle, position, velocity);
}

uint32_t SOUND_SetParamValue(uint32_t handle, int32_t parameter, uint32_t value) {
  if (!SOUND_IsOn()) return 0;
  // The parameter number is cut to 8 bits, so it has to lie within 0..255.
  return gAudioSystem->UpdateParameter(handle, static_cast<uint8_t>(parameter), value);
}

void SOUND_SetVolumeOnSound(uint32_t handle, uint32_t volume) { Send(XnSysCommand::SetHandleVolume(handle, volume)); }
void SOUND_PauseSound(uint32_t handle) { Send(XnSysCommand::PauseHandle(handle)); }
void SOUND_UnpauseSound(uint32_t handle) { Send(XnSysCommand::RestartHandle(handle)); }
void SOUND_StopSoundEffect(uint32_t handle) { Send(XnSysCommand::StopHandle(handle)); }
// Sends the same StopHandle command as SOUND_StopSoundEffect.
void SOUND_FadeSoundEffect(uint32_t handle) { Send(XnSysCommand::StopHandle(handle)); }
void SOUND_StopAllSfx() { Send(XnSysCommand::StopAll()); }
void SOUND_FadeOutAllSfx() { Send(XnSysCommand::StopAll()); }
void SOUND_Pause() { Send(XnSysCommand::PauseAll()); }
void SOUND_UnPause() { Send(XnSysCommand::RestartAll()); }

uint32_t SOUND_GetCurrentSampleLengthInMilliseconds(uint32_t handle) {
  // With sound off the length is 1, not 0, so a caller can tell it from a length the library left
  // unset.
  if (!SOUND_IsOn()) return 1;
  uint32_t length = 0;
  Send(XnSysCommand::GetSampleLength(&length, handle));
  return length;
}

void SOUND_SetRect(uint32_t handle, int32_t x, int32_t y, int32_t width, int32_t height) {
  XnRect rect{};
  // The rectangle is stored by its edges: x = 10 with width 5 gives a right edge of 15.
  QdRect_Set(&rect, x, y, x + width, y + height);
  Send(XnSysCommand::SetBoundingRectangle(handle, rect));
}

// ---- Saved games ----

int32_t SOUND_SaveStatus(void* stream) {
  const int32_t size = kSettingsSize;
  QdFile_Write(stream, &gSoundSystemOn, 4);
  QdFile_Write(stream, &gSoundWanted, 4);
  QdFile_Write(stream, &size, 4);
  gSoundSettings.SwapSavedFields();
  QdFile_Write(stream, &gSoundSettings, sizeof gSoundSettings);
  if (SOUND_IsOn() && stream) Send(XnSysCommand::Save(*FileOf(stream)));
  return 0;
}

int32_t SOUND_LoadStatus(void* stream) {
  // Kept because the saved value overwrites gSoundWanted before it is known whether the save had a
  // running system.
  const int32_t keptWanted = gSoundWanted;
  int32_t savedOn = 0, savedWanted = 0, size = 0;
  if (!ReadWord(stream, savedOn) || !ReadWord(stream, savedWanted) || !ReadWord(stream, size)) return 1;
  // Only the one record size is ever written; any other would run past the record.
  if (size != kSettingsSize) return 1;
  // Read into a local first, so a short or mismatched stream returns 1 with the current settings
  // untouched.
  SSoundSettings loaded;
  if (QdFile_Read(stream, &loaded, sizeof loaded) != 1) return 1;
  gSoundWanted = savedWanted;
  gSoundSettings = loaded;
  gSoundSettings.SwapSavedFields();
  if (savedOn != 0) {
    // Tests the system itself rather than SOUND_IsOn, since gSoundWanted now holds the saved value
    // and a 0 there would leave the block unread.
    if (gAudioSystem && gSoundSystemOn) {
      XnSysCommand::Load load(*FileOf(stream), true);
      gAudioSystem->SystemCommand(load);
      // The preset comes from the record just loaded and is sent again after the library has
      // restored its own state.
      XnSysCommand::SetPresetReverb reverb(static_cast<uint32_t>(gSoundSettings.reverbPreset));
      gAudioSystem->SystemCommand(reverb);
    } else if (!SkipLibraryBlock(stream)) {
      return 1;
    }
  } else if (keptWanted != 0) {
    // The save was made without a sound system, so its wanted flag does not switch off sound the
    // player has on now.
    gSoundWanted = keptWanted;
  }
  return 0;
}

// ---- Nothing to do ----

int32_t SOUND_AddObject(float, float, float, float, float) { return 0; }
void SOUND_DelObject(int32_t) {}
void SOUND_SetOcclusionProcessing(int32_t) {}
void SOUND_SetReverbLevel(int32_t) {}
void SOUND_SetDroppableLevel(int32_t) {}

// ---- Sprite sets ----

namespace {
constexpr int32_t kCustomOptions = 0x4000;
constexpr int kNumKids = 24;  // GameOptions.NUMKIDS
}  // namespace

int32_t COptions::GetNumKidSprites() {
  // The leading :: reaches the global functions; without it the call to GetNumKidSprites below
  // would be this method calling itself.
  if (::GetOptionsSetting() == kCustomOptions) {
    // Under custom options the player's own setting decides: 8 gives 8 sets, 16 gives 6 and other
    // values 4. Otherwise the balance table's level picks 2, 4, 6 or 8.
    switch (::GetNumKidSprites()) {
      case 8: return 8;
      case 16: return 6;
      default: return 4;
    }
  }
  switch (gOptionsBalance.Int(kNumKids)) {
    case 0: return 2;
    case 1: return 4;
    case 2: return 6;
    default: return 8;
  }
}

int32_t COptions::GetNumStaffSprites() {
  if (::GetOptionsSetting() == kCustomOptions) {
    const int32_t kids = ::GetNumKidSprites();
    // Follows the same sources as the kid sprites, but with just one or two sets.
    return kids == 8 || kids == 16 ? 2 : 1;
  }
  return gOptionsBalance.Int(kNumKids) == 0 ? 1 : 2;
}
