// The game's fifteen mod flags: one byte each, zero until the play start copies the chosen mods'
// switches into them once, before the game runs. Each game subsystem that a mod changes tests its
// own flag and otherwise plays as without mods.
#pragma once

#include <cstdint>

// Strikes: the monthly strike pass also runs while the park is open and has visitors; the advisor
// gives the last warning a week before a strike and the word that it is over.
extern uint8_t gModStrikeGate, gModStrikeMessages;
// Patrolling staff may cross footbridges inside their patrol area when they wander.
extern uint8_t gModStaffBridgeWander;
// Land buying: rough ground inside the grounds no longer bars a purchase, only buildable squares
// are charged, one-square strips may be bought, and land a purchase closes in stays unbought.
extern uint8_t gModLandRoughEdges, gModLandFairPrice, gModLandThinStrips, gModLandUnbought;
// Converted PlayStation rides: their badge, their skirt fitted to the ground, their repair on load
// and their rotation kept when picked for placing.
extern uint8_t gModPs1Badge, gModPs1Ground, gModPs1SaveRepair, gModPs1PickRotation;
// The converted sibling-game worlds are playable themes (also set while the converted-worlds root
// comes from the environment), and the lobby shows their second ring of islands.
extern uint8_t gModBkwWorlds, gModBkwIslands;
// Eight entertainer costumes play, at random, their otherwise unused second act.
extern uint8_t gModEntertainerSecondActs;
// Children, staff and entertainers are drawn as the console edition's 3D models.
extern uint8_t gModPs2Characters;
