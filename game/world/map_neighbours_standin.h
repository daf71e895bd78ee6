// What the park map calls in subsystems not built yet: sprite scripts and particles, the cell mesh
// builders, the ride database's ride checks, the wall-hugging search, the converted
// worlds' switch, the terrain's buildable test and the bank account. Each answers the least the map
// needs and gives way to the real call when its subsystem lands.
#pragma once

#include <cstdint>

#include "game/world/map_directions.h"
#include "host/content_overlays_standin.h"

// Cell mesh builders: handles count up from 1; live counts meshes made and not destroyed.
uint32_t LLCCM_CreateQMesh(int x, int y, const void* tileData, int32_t rotation, int restore);
void LLCCM_DestroyQMesh(uint32_t mesh);
uint32_t LLCCM_CreateKTrackMesh(int x, int y, const void* tileData, int32_t rotation, int restore);
void LLCCM_DestroyKTrackMesh(uint32_t mesh);
uint32_t LLCCM_CreateWTrackMesh(int x, int y, const void* tileData, int32_t rotation, int restore);
void LLCCM_DestroyWTrackMesh(uint32_t mesh);
uint32_t LLCCM_CreateHoardingMesh(int x, int y, const void* tileData, int32_t rotation, int restore);
void LLCCM_DestroyHoardingMesh(uint32_t mesh);
int32_t& MapStandinLiveMeshes();

// Ride checks of the attraction standing on a ride entrance's parent cell (by its thing id).
bool IsRideRideable(uint16_t object);
int32_t RideCannotRide(uint16_t object);



// The terrain's answer whether a map square is usable for building (1 everywhere until the terrain lands).
int32_t HFieldCellStatus(int x, int y);

// The bank account and the action recorder as the track cells use them.
int32_t BANK_GetBalance();
void BANK_MakeWithdrawal(int32_t amount);
bool RECORDER_IsReplaying();
struct MapStandinBank {
  int32_t balance = 1000000;
  bool replaying = false;
};
MapStandinBank& MapStandinBankState();

// The map-cell deletion of the editing tools, as far as track laying needs it: the cell becomes grass.
void MapCellDeleteStandin(class CMapCell& cell);
