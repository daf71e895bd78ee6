// The player's settings: their defaults, the global and per-player settings files and the volumes.
#include "game/shell/player_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/game_text.h"
#include "game/interface/UI_Units.h"
#include "game/lobby/lobby.h"
#include "game/media/movie.h"
#include "game/media/sound_layer.h"
#include "game/panels/dialogs.h"
#include "game/panels/options_panel.h"
#include "game/save/file_paths.h"
#include "game/save/save_slots.h"
#include "game/save/save_vars.h"
#include "game/save/user_info.h"
#include "game/shell/game_object.h"
#include "game/shell/game_system.h"
#include "game/shell/shell_balance.h"
#include "game/view/camera.h"
#include "host/game_paths.h"
#include "host/kells_core.h"
#include "studio/FileSystem.h"
#include "studio/XnDynamicStringTemplate.h"
#include "studio/XnITable.h"

// Its constructor runs during static set-up and calls SetDefaults(false), because gSoundBalance
// lives in another source file and may not be built yet. Init fills in the table's values later.
CPlayerSettings gPlayerSettings;
int32_t gNoSavedSettings = 0;
// A function address is a constant, so this pointer is set before the constructor of
// gPlayerSettings calls through it.
int16_t (*gSettingsGestalt)(uint32_t, int32_t*) = Gestalt;
const char kGlobalSettingsFile[] = "save:config.tcf";

namespace {

constexpr uint32_t kRam = 0x72616D20;   // 'ram '
constexpr uint32_t kClock = 0x70636C6B;  // 'pclk'
constexpr int32_t kVersion = 1;
constexpr uint32_t kRestartTextRow = 403;
constexpr int kDialogFont = 4;
constexpr int kGameStatusLeave = 2;
constexpr const char* kDetailFiles[3] = {"low.sam", "med.sam", "high.sam"};
// GraphicalOptions and GameOptions slots compared when the detail changes.
enum : int { TEXTUREQUALITY = 1, TRIPLEBUFFER = 11, MIPMAP = 13, RENDER32 = 14, TEXTURE32 = 15, NUMKIDS = 24 };

// One field list serves both ways: a non-zero direction saves, zero loads. The log flag is passed
// on inverted, and a non-zero result means failure.
int Move(void* file, int direction, int32_t& value, const char* name, int log) {
  return direction ? SAVEVAR(file, value, name, !log) : LOADVAR(file, value, name, !log);
}

int Move(void* file, int direction, CPlayerSettings::Volume& value, const char* name, int log) {
  if (direction) {
    CPlayerSettings::Volume out = value;
    std::memset(out.zero, 0, sizeof out.zero);
    return SAVEVARSTRUCT(file, out, name, !log);
  }
  const int failed = LOADVARSTRUCT(file, value, name, !log);
  std::memset(value.zero, 0, sizeof value.zero);
  // A volume is 0 to 100 and its switch 0 or 1, whatever the file says: the sound and film
  // settings scale it, and a value past the range would overflow them.
  value.volume = std::clamp(value.volume, 0, 100);
  value.on = value.on ? 1 : 0;
  return failed;
}

int Move(void* file, int direction, uint8_t& value, const char* name, int log) {
  return direction ? SAVEVAR(file, value, name, !log) : LOADVAR(file, value, name, !log);
}

// Keeps the low byte of each unit, so the result is exact for characters below 0x100. A null path
// gives an empty string.
std::string Narrow(const char16_t* path) {
  std::string out;
  for (; path && *path; ++path) out.push_back(static_cast<char>(*path));
  return out;
}

}  // namespace

// Written by hand because the reference members rule out a generated assignment. They stay bound
// to this object's own mCurrent, so copying the values is enough. A field added to the class must
// be added here too, or copies, the copy constructor's included, will lose it.
CPlayerSettings& CPlayerSettings::operator=(const CPlayerSettings& other) {
  mCurrent = other.mCurrent;
  mSnapshot = other.mSnapshot;
  mStartupGameOptions = other.mStartupGameOptions;
  mStartupDialogOptions = other.mStartupDialogOptions;
  mStartupTheme = other.mStartupTheme;
  mStartupTextureMegabytes = other.mStartupTextureMegabytes;
  mStartupUse = other.mStartupUse;
  mContinueState = other.mContinueState;
  mRefreshState = other.mRefreshState;
  savedResolution = other.savedResolution;
  return *this;
}

bool CPlayerSettings::HasMPEGRateChanged(int32_t a, int32_t b) {
  const int32_t rate = gSoundBalance.Int(SOUND_MPEGRATE);
  // Two qualities differ here if they lie on opposite sides of the rate. With a rate of 50, going
  // from 10 to 50 is no change, while 50 to 51 is one.
  return (a <= rate) != (b <= rate);
}

void CPlayerSettings::Init() {
  SetDefaults(true);
  UpdateVolume();
}

void CPlayerSettings::SetDefaults(bool fromSoundTable) {
  auto table = [fromSoundTable](int slot) { return fromSoundTable ? gSoundBalance.Int(slot) : 0; };
  Current& c = mCurrent;
  c.renderer = 1;
  c.videoCard = 0;
  int32_t ram = 0, clock = 0;
  // Bytes to megabytes; when the memory size is unknown, 64 puts the machine in the lowest class
  // below.
  const int32_t megabytes = gSettingsGestalt(kRam, &ram) == 0 ? ram / 1048576 : 64;
  const bool clockKnown = gSettingsGestalt(kClock, &clock) == 0;
  const int32_t quality = table(SOUND_DEFAULTQUALITY);
  // With a table quality of 60, the lowest class gets 30, the middle one 60 and the top one (60 +
  // 100) / 2 = 80. A machine with 256 MB at 400 MHz is middle, since the top class needs about 450
  // MHz as well as 192 MB.
  if (!clockKnown || megabytes <= 64 || clock <= 300999999) {
    c.resolution = 1, c.detail = 0, c.soundQuality = quality / 2;
  } else if (clock > 449999999 && megabytes >= 192) {
    c.resolution = 2, c.detail = 2, c.soundQuality = (quality + 100) / 2;
  } else {
    c.resolution = 1, c.detail = 1, c.soundQuality = quality;
  }
  c.sfx.volume = table(SOUND_SFX);
  c.music.volume = table(SOUND_MUSIC);
  c.speech.volume = table(SOUND_SPEECH);
  c.movie.volume = table(SOUND_MOVIE);
  if (table(SOUND_SOUNDON)) c.sfx.on = c.music.on = c.speech.on = c.movie.on = 1;
  c.AdvisorOn = c.TutorialOn = c.TooltipsOn = c.ConfirmDeleteOn = 1;
  c.RMBScrollOn = 0;
  c.RMBCancelOn = c.IsometricOn = 1;
  mSnapshot = mCurrent;
}

int CPlayerSettings::SerialiseGlobal(void* file, int direction, int log) {
  Current& c = mCurrent;
  // Reading and writing share this one order, so the two cannot drift apart. The chain stops at
  // the first failure, and fields read before it keep their new values. The film volume is in
  // SerialiseLocal too, so whichever is read last sets it.
  if (Move(file, direction, c.renderer, "Renderer", log) || Move(file, direction, c.resolution, "Resolution", log) ||
      Move(file, direction, c.detail, "Detail", log) || Move(file, direction, c.videoCard, "VideoCard", log) ||
      Move(file, direction, c.movie, "MovieVolume", log) ||
      Move(file, direction, c.soundQuality, "SoundQuality", log))
    return 1;
  return 0;
}

int CPlayerSettings::SerialiseLocal(void* file, int direction, int log) {
  Current& c = mCurrent;
  if (Move(file, direction, c.sfx, "SFXVolume", log) || Move(file, direction, c.music, "MusicVolume", log) ||
      Move(file, direction, c.speech, "SpeechVolume", log) || Move(file, direction, c.movie, "MovieVolume", log) ||
      Move(file, direction, c.AdvisorOn, "AdvisorOn", log) || Move(file, direction, c.TutorialOn, "TutorialOn", log) ||
      Move(file, direction, c.TooltipsOn, "TooltipsOn", log) ||
      Move(file, direction, c.ConfirmDeleteOn, "ConfirmDeleteOn", log) ||
      Move(file, direction, c.RMBScrollOn, "RMBScrollOn", log) ||
      Move(file, direction, c.RMBCancelOn, "RMBCancelOn", log) ||
      Move(file, direction, c.IsometricOn, "IsometricOn", log))
    return 1;
  // Reached when every field went through; a failed one returns earlier and the sound layer keeps
  // its old volumes.
  UpdateVolume();
  return 0;
}

int CPlayerSettings::LoadGlobal(const char16_t* path) { return LoadGlobal(Narrow(path).c_str()); }

int CPlayerSettings::LoadGlobal(const char* path) {
  // Defaults come first, so a missing or short file still leaves a value in each setting.
  Init();
  void* file = nullptr;
  if (QdFile_Open(file, path, wml::FileSystem::kModeRead) != 0 || !file) return 0;
  int32_t version = 0;
  int result = 0;
  if (LOADVAR(file, version, "version", 1) == 0 && version != 0) {
    result = SerialiseGlobal(file, 0, 0) == 0 ? 1 : 0;
    savedResolution = mCurrent.resolution;
  }
  QdFile_Close(file);
  return result;
}

int CPlayerSettings::SaveGlobal(const char* path) {
  // A crash or a full disk must not leave a half-written settings file behind.
  const std::string temporary = std::string(path) + ".new";
  // Makes the folders on the way, so a first save in a fresh user folder can be written.
  const std::string from = kvl::HostPathForWriting(temporary), to = kvl::HostPathForWriting(path);
  if (from.empty() || to.empty()) return 0;
  // Made new: what had the temporary name (a leftover, a planted link) is removed, never written through.
  QdFile_Delete(temporary.c_str());
  void* file = nullptr;
  if (QdFile_Open(file, temporary.c_str(),
                  wml::FileSystem::kModeWrite | wml::FileSystem::kModeCreate | wml::FileSystem::kModeCreateNew) != 0 ||
      !file)
    return 0;
  const int32_t version = kVersion;
  const bool written = SAVEVAR(file, version, "versionNo", 1) == 0 && SerialiseGlobal(file, 1, 0) == 0;
  // Closed even after a failed write, and before the rename. The result counts, as buffered data
  // may first fail to reach the disk here.
  const bool closed = QdFile_Close(file) == 0;
  // The old file stays untouched until the rename, which is tried only when writing and closing
  // both worked; if one of the three fails, the temporary is removed.
  if (!written || !closed || std::rename(from.c_str(), to.c_str()) != 0) {
    QdFile_Delete(temporary.c_str());
    return 0;
  }
  return 1;
}

void CPlayerSettings::UpdateVolume() {
  const Current& c = mCurrent;
  SOUND_SetMusicStatus(c.music.on ? 1 : 0);
  if (c.music.on) SOUND_SetMusicVolume(c.music.volume);
  SOUND_SetSpeechStatus(c.speech.on ? 1 : 0);
  if (c.speech.on) SOUND_SetSpeechVolume(c.speech.volume);
  SOUND_SetSfxStatus(c.sfx.on ? 1 : 0);
  if (c.sfx.on) SOUND_SetSfxVolume(c.sfx.volume);
  // Films have no status call, so switched off means volume 0. The scale runs from 0 to 1023: 50
  // gives 51150 / 100 = 511.
  MOVIE_SetVolume(c.movie.on ? std::clamp(c.movie.volume, 0, 100) * 1023 / 100 : 0);
}

// Makes the current settings the point ResetSettings returns to. A pending refresh or restart
// stays pending; the refresh bits are cleared.
void CPlayerSettings::StoreSettings() {
  mSnapshot = mCurrent;
  if (mContinueState < 0) mContinueState = CONTINUE_NONE;
  ResetGameRefreshState();
}

// Puts back the edited values but sends nothing to the sound layer; that takes a call to
// UpdateVolume.
void CPlayerSettings::ResetSettings() {
  mCurrent = mSnapshot;
  mContinueState = CONTINUE_NONE;
  ResetGameRefreshState();
}

// Reads the preset into a local table and compares it with gOptionsBalance, which stays as it is.
// A difference in one of the listed slots asks for a restart. Gives 0 for a detail outside 0 to 2
// or a file that does not load.
int CPlayerSettings::LoadGraphicsDetails(int32_t detail) {
  if (detail < 0 || detail > 2) return 0;
  COptionsBalance options;
  const std::string path = std::string(FS_DataPath()) + ":" + kDetailFiles[detail];
  if (options.Load(path.c_str(), LOAD_REPLACE) != 1) return 0;
  bool differs = false;
  for (int slot : {TEXTUREQUALITY, NUMKIDS, TRIPLEBUFFER, MIPMAP, RENDER32, TEXTURE32})
    differs = differs || options.Int(slot) != gOptionsBalance.Int(slot);
  if (differs && mContinueState <= 1) mContinueState = CONTINUE_RESTART;
  return 1;
}

void CPlayerSettings::RestartDialog() {
  char16_t text[256] = {};
  if (XnITable* table = gText.mUIText()) table->FormatString(text, 256, kRestartTextRow, nullptr);
  dlgboxparams params;
  params.text = text;
  params.font = kDialogFont;
  UI_DialogBox(params, kDlgExit, [](void*) -> int32_t { return RestartCallback_OK(); }, kDlgOkay,
               [](void*) -> int32_t { return RestartCallback_Cancel(); }, kDlgHidden, nullptr, false);
}

// In the lobby its state is set to quit; in a park the game is saved as "autosave". The panel is
// removed here because UpdateSettings leaves it up when it opens the dialog.
int CPlayerSettings::RestartCallback_OK() {
  gCurrentGameStatus = kGameStatusLeave;
  gGame.quitRequested = 1;
  if (gLobby)
    gLobby->mState = kLobbyQuit;
  else
    CFSLoadSave_Save("autosave");
  RemoveOptionsPanel();
  return 1;
}

// Static, hence the global object. It drops the pending restart but keeps the new settings.
int CPlayerSettings::RestartCallback_Cancel() {
  gPlayerSettings.mContinueState = CONTINUE_NONE;
  return 1;
}

// Compares the current settings with the snapshot and raises mContinueState to the strongest step
// needed, a restart outranking a refresh. The settings file is written whichever is chosen.
void CPlayerSettings::UpdateSettings() {
  const Current& was = mSnapshot;
  Current& now = mCurrent;
  if (now.detail != was.detail) LoadGraphicsDetails(now.detail);
  const int32_t rate = gSoundBalance.Int(SOUND_MPEGRATE);
  if ((was.soundQuality > rate) != (now.soundQuality > rate)) {
    SetGameRefreshState(REFRESH_SOUND_QUALITY);
    if (mContinueState <= 0) mContinueState = CONTINUE_REFRESH;
  }
  const bool resolutionNeedsRestart = now.resolution != was.resolution && !gPortLiveResolution;
  if ((now.renderer != was.renderer || now.videoCard != was.videoCard || resolutionNeedsRestart) &&
      mContinueState <= 2)
    mContinueState = CONTINUE_RESTART;

  bool dialog = false;
  if (mContinueState == CONTINUE_RESTART) {
    RestartDialog();
    dialog = true;
  } else if (mContinueState == CONTINUE_REFRESH) {
    const bool inLobby = gLobby != nullptr;
    // The park is saved before the sound quality changes and loaded back afterwards, so the two
    // names must match. In the lobby both steps are left out.
    if (!inLobby) CFSLoadSave_SaveHidden("Refresh");
    if (mRefreshState & REFRESH_SOUND_QUALITY) SOUND_StopAllSfx();
    SOUND_SetSoundQuality(now.soundQuality);
    if (!inLobby) CFSLoadSave_LoadHidden("Refresh");
  }

  UpdateVolume();
  // The save folder's settings file, which the start-up reads again at the next start.
  const XnDynamicStringTemplate<char> settings = NarrowPath(UserInfo()->ReturnGlobalSettingsPath());
  SaveGlobal(settings.m_text ? settings.m_text : "");
  if (now.IsometricOn) RoundRotationToNearest90Degrees();
  SOUND_Tick();
  // With the dialog up, the panel waits for the player's answer: RestartCallback_OK takes it down.
  if (!dialog) RemoveOptionsPanel();
}
