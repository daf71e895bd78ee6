// The park's and the online lobby's sound categories, registered when the game, a park or a lobby
// island starts and freed when it ends, and the long-lived park sounds whose handles are kept: the
// park music, the crowd chatter and the rain loop; with the duck and dip switches and a ride
// script's own sound events.
#pragma once

#include <cstdint>

// Category handles, 0 when not registered: 0 to 5 the global categories (ambient, kids, rides,
// interface, staff, speech), 6 and 7 the park's ambient and rides.
inline constexpr int kSoundBankSlots = 8;
extern int32_t gSoundBanks[kSoundBankSlots];
extern int32_t gAdvisorThemeSoundBank;
extern int32_t gLocalParkMusicBank;
extern int32_t gLobbyThunderBank;
// One pair per registered island: its effects category, then its music category.
extern int32_t* gLobbyIslandSounds;
extern int32_t gLobbyIslandSoundCount;

void SND_RegisterGlobalSounds();
void SND_FreeGlobalSounds();
void SND_RegisterLocalParkSounds(const char* theme);
void SND_FreeLocalParkSounds();
void SND_RegisterGlobalLobbySounds();
void SND_FreeGlobalLobbySounds();
// The island's index in the table, or -1 when its sound resource is missing.
int32_t SND_RegisterLocalLobbySounds(const char* island);
void SND_FreeLocalLobbySounds();

void SND_StartParkMusic();
void SND_StopParkMusic();
void SND_SetParkMusicLevel(int level);
void SND_SetChatterLevel(int level);
void SND_SetChatterOnOff(int on);
void SND_SetRainLevel(int level);
void SND_DuckVolume(int on);
void SND_DipMusic(int on);
// Sends the category event a ride script's sound variable names; 0 when it names none.
int32_t SND_SendIndirectedEvent(int32_t script, int32_t handle, int32_t category, int32_t scriptEvent, int32_t x,
                                int32_t y, int32_t z);
