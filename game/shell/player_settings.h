// The player's settings from the options panel: renderer, resolution, detail, video card, the
// volumes and switches of effects, music, speech and films, the sound quality and the interface
// switches. Defaults follow the sound table and the machine; the machine-wide part lives in the
// global settings file "save:config.tcf", the player's part in the master save.
#pragma once

#include <cstdint>

class CPlayerSettings {
 public:
  enum eGAME_CONTINUE_STATE : int32_t { CONTINUE_NONE = 0, CONTINUE_REFRESH = 1, CONTINUE_RESTART = 2 };
  enum : uint32_t { REFRESH_SOUND_QUALITY = 1, REFRESH_BITS = 7 };

  struct Volume {
    uint8_t on;
    uint8_t zero[3];  // written as zero, ignored on reading
    int32_t volume;
  };

  // The 60 bytes the options panel edits and can cancel.
  struct Current {
    int32_t renderer;
    int32_t resolution;
    int32_t detail;
    int32_t videoCard;
    Volume sfx, music, speech, movie;
    int32_t soundQuality;
    uint8_t AdvisorOn, TutorialOn, TooltipsOn, ConfirmDeleteOn, RMBScrollOn, RMBCancelOn, IsometricOn;
    uint8_t spare;
  };
  static_assert(sizeof(Current) == 60, "the settings are 60 bytes");

  void Init();
  // The defaults; the volumes and the sound quality come from the sound table when asked.
  void SetDefaults(bool fromSoundTable);
  // 1 when the file opened and held a version other than 0 and every field; otherwise 0 (a short
  // file keeps the fields it held).
  int LoadGlobal(const char* path);
  int LoadGlobal(const char16_t* path);
  // 1 when the whole file was written (to a temporary name, then renamed over the old one).
  int SaveGlobal(const char* path);
  // Direction 1 writes, 0 reads; 0 on success, 1 at the first failed field.
  int SerialiseLocal(void* stream, int direction, int log);
  int SerialiseGlobal(void* stream, int direction, int log);

  void UpdateVolume();
  void StoreSettings();
  void ResetSettings();
  void UpdateSettings();
  int LoadGraphicsDetails(int32_t detail);
  void RestartDialog();
  static int RestartCallback_OK();
  static int RestartCallback_Cancel();

  void SetSoundQuality(int32_t q) { mCurrent.soundQuality = q; }
  void SetRendererType(int32_t r) { mCurrent.renderer = r; }
  void SetResolution(int32_t r) { mCurrent.resolution = r; }
  void SetVideoCard(int32_t v) { mCurrent.videoCard = v; }
  void SetGraphicsDetail(int32_t d) { mCurrent.detail = d; }
  void SetGameContinueState(int32_t state) {
    if (state > mContinueState) mContinueState = state;
  }
  void ResetGameContinueState() { mContinueState = CONTINUE_NONE; }
  int32_t GetGameContinueState() const { return mContinueState < 0 ? 0 : mContinueState; }
  void SetGameRefreshState(uint32_t bits) { mRefreshState |= bits; }
  void ResetGameRefreshState() { mRefreshState &= ~REFRESH_BITS; }
  uint32_t GetGameRefreshState() const { return mRefreshState; }

  int32_t GetMusicVolume() const { return mCurrent.music.volume; }
  int32_t GetSFXVolume() const { return mCurrent.sfx.volume; }
  int32_t GetSpeechVolume() const { return mCurrent.speech.volume; }
  int32_t GetMovieVolume() const { return mCurrent.movie.volume; }

  static bool HasTextureSizeChanged(int32_t a, int32_t b) { return a != b; }
  static bool HasNumKidsChanged(int32_t a, int32_t b) { return a != b; }
  static bool HasMPEGRateChanged(int32_t a, int32_t b);

  Current mCurrent{};
  Current mSnapshot{};
  // Start-up options: nothing sets them, so the start-up stages use their own defaults.
  uint32_t mStartupGameOptions = 0;
  uint32_t mStartupDialogOptions = 0;
  int32_t mStartupTheme = 0;
  int32_t mStartupTextureMegabytes = 0;
  int32_t mStartupUse = 0;  // 1: start-up takes the options above
  int32_t mContinueState = CONTINUE_NONE;
  uint32_t mRefreshState = 0;

  // The names the rest of the game reads the current settings by.
  int32_t& mRendererType = mCurrent.renderer;
  int32_t& mResolution = mCurrent.resolution;
  int32_t& mGraphicsDetail = mCurrent.detail;
  int32_t& mVideoCard = mCurrent.videoCard;
  int32_t& mSoundQuality = mCurrent.soundQuality;
  // The resolution the global settings file gave, -1 when none was read (the launcher's start size).
  int32_t savedResolution = -1;

  // The defaults of a still-empty sound table, as the program's static set-up makes them.
  CPlayerSettings() { SetDefaults(false); }
  CPlayerSettings(const CPlayerSettings& other) { *this = other; }
  CPlayerSettings& operator=(const CPlayerSettings& other);
};

extern CPlayerSettings gPlayerSettings;
// Set by start-up when the global settings file gave nothing.
extern int32_t gNoSavedSettings;
// The host's machine answers ("ram ", "pclk"); tests put their own in its place.
extern int16_t (*gSettingsGestalt)(uint32_t selector, int32_t* out);
// The global settings file, read at start-up and written by the options panel.
extern const char kGlobalSettingsFile[];
