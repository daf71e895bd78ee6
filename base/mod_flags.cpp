// The mod flags, all off until the play start copies the chosen mods' switches into them.
#include "base/mod_flags.h"

uint8_t gModStrikeGate = 0, gModStrikeMessages = 0;
uint8_t gModStaffBridgeWander = 0;
uint8_t gModLandRoughEdges = 0, gModLandFairPrice = 0, gModLandThinStrips = 0, gModLandUnbought = 0;
uint8_t gModPs1Badge = 0, gModPs1Ground = 0, gModPs1SaveRepair = 0, gModPs1PickRotation = 0;
uint8_t gModBkwWorlds = 0, gModBkwIslands = 0;
uint8_t gModEntertainerSecondActs = 0;
uint8_t gModPs2Characters = 0;
