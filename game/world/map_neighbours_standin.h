// What the park map calls in subsystems not built yet: sprite scripts and particles, the ride
// database's ride checks, the wall-hugging search, the converted worlds' switch and the bank
// account. Each answers the least the map needs and gives way to the real call when its subsystem
// lands.
#pragma once

#include <cstdint>

#include "game/world/map_directions.h"
#include "host/content_overlays_standin.h"

#include "game/world/cell_mesh_sets.h"


// Ride checks of the attraction standing on a ride entrance's parent cell (by its thing id).
bool IsRideRideable(uint16_t object);
int32_t RideCannotRide(uint16_t object);




// The bank account and the action recorder as the cells use them: the world's bank account when it
// has one, else the record below.
int32_t BANK_GetBalance();
void BANK_MakeWithdrawal(int32_t amount);
void BANK_MakeDeposit(int32_t amount);
bool RECORDER_IsReplaying();
struct MapStandinBank {
  int32_t balance = 1000000;
  bool replaying = false;
};
MapStandinBank& MapStandinBankState();

