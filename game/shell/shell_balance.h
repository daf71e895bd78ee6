// The six balance tables of the game shell: their description arrays, value areas and globals.
#pragma once

#include <cstdint>

#include "game/shell/balance.h"

// Sizes count entries, markers included: 19 fields, a start and an end marker for each of four
// sections and the closing entry make 28.
extern const BalanceDescription gSoundBalanceDescriptions[28];
extern const BalanceDescription gOnlineBalanceDescriptions[16];
extern const BalanceDescription gOptionsBalanceDescriptions[32];
extern const BalanceDescription gResolutionBalanceDescriptions[4];
extern const BalanceDescription gHoardingsBalanceDescriptions[5];
extern const BalanceDescription gMainBalanceDescriptions[284];

// Value slots, from the description order.
enum SoundSlot {
  // Slots count fields, not markers, and begin at 1. MPEGRATE is the sixth field and so slot 6; a
  // field inserted in the descriptions shifts each later number here.
  SOUND_QSOUND = 1, SOUND_REAR, SOUND_CROSSOVER, SOUND_EAX, SOUND_GEOMETRY, SOUND_MPEGRATE, SOUND_DUCKINGLEVEL,
  SOUND_DROPPABLELEVEL, SOUND_DEFAULTQUALITY, SOUND_FADETOGGLE, SOUND_SOUNDON,
  SOUND_SFX, SOUND_MUSIC, SOUND_SPEECH, SOUND_MOVIE,
  // A table takes fields times rows and then one slot more: two fields by three rows fill 16 to
  // 21, and 22 follows.
  SOUND_CHANNELS = 16, SOUND_CHANNEL_SWITCH, SOUND_CHANNEL_ROWS = 22,
  SOUND_MINRADIUS = 23, SOUND_RADIUS_SWITCH, SOUND_RADIUS_ROWS = 29,
  SOUND_SLOTS = 30,
};
enum OnlineSlot {
  ONLINE_MAILPORT = 1, ONLINE_CHATPORT, ONLINE_LOGINPORT, ONLINE_CITYPORT, ONLINE_NEWSPORT, ONLINE_VOTEPORT,
  ONLINE_MAILSERVER, ONLINE_CHATSERVER, ONLINE_LOGINSERVER, ONLINE_CITYSERVER, ONLINE_NEWSSERVER,
  ONLINE_VOTESERVER, ONLINE_COMPLAINEMAIL,
  ONLINE_SLOTS = 14,
};
enum OptionsSlot {
  // Some of the 27 fields have no name here, so each number is set by hand from its place in the
  // descriptions: PARTICLEDENSITY is the third field after the first group's 19, hence 22.
  OPTIONS_TEXTUREQUALITY = 1,
  OPTIONS_SKYQUALITY = 6,
  OPTIONS_PARTICLEDENSITY = 22,
  OPTIONS_NUMKIDS = 24,
  OPTIONS_LOBBYOBJECTS = 27,
  OPTIONS_SLOTS = 28,
};
enum ResolutionSlot { RESOLUTION_RESOLUTION = 1, RESOLUTION_SLOTS = 2 };
// Two fields by 64 rows fill slots 1 to 128.
enum HoardingsSlot { HOARDINGS_X = 1, HOARDINGS_Y, HOARDINGS_ROWS = 129, HOARDINGS_SLOTS = 130 };
constexpr int kMainBalanceSlots = 504;

class CSoundBalance : public CBalanceTableOf<SOUND_SLOTS> {
 public:
  CSoundBalance() : CBalanceTableOf(gSoundBalanceDescriptions) { Init(); }
};
// The service ports an online settings file may leave out: mail, chat, login, city, news, vote.
struct OnlinePortDefault {
  OnlineSlot slot;
  uint16_t port;
};
extern const OnlinePortDefault gOnlinePortDefaults[6];

class COnlineBalance : public CBalanceTableOf<ONLINE_SLOTS> {
 public:
  // Init is called from this constructor and not left to the base's, so that a virtual call made
  // by it reaches the SetBuiltInDefaults below.
  COnlineBalance() : CBalanceTableOf(gOnlineBalanceDescriptions) { Init(); }

 protected:
  // A port the file does not name keeps the service's own; one it names (0 included) is taken.
  void SetBuiltInDefaults() override {
    for (const OnlinePortDefault& d : gOnlinePortDefaults) SetInt(d.slot, d.port);
  }
};
class COptionsBalance : public CBalanceTableOf<OPTIONS_SLOTS> {
 public:
  COptionsBalance() : CBalanceTableOf(gOptionsBalanceDescriptions) { Init(); }
};
class CResolutionBalance : public CBalanceTableOf<RESOLUTION_SLOTS> {
 public:
  CResolutionBalance() : CBalanceTableOf(gResolutionBalanceDescriptions) { Init(); }
};
class CHoardingsBalance : public CBalanceTableOf<HOARDINGS_SLOTS> {
 public:
  CHoardingsBalance() : CBalanceTableOf(gHoardingsBalanceDescriptions) { Init(); }
};
class CMainBalance : public CBalanceTableOf<kMainBalanceSlots> {
 public:
  CMainBalance() : CBalanceTableOf(gMainBalanceDescriptions) { Init(); }
};

extern CSoundBalance gSoundBalance;
extern COnlineBalance gOnlineBalance;
extern COptionsBalance gOptionsBalance;
extern CResolutionBalance gResolutionBalance;
// Two tables of one layout, each with its own values.
extern CHoardingsBalance gHoardingsBalance434C;
extern CHoardingsBalance gHoardingsBalance4130;
extern CMainBalance gMainBalance;

void __sinit_HoardingsBalance_cpp();
