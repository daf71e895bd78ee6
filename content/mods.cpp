/*
 * Carries mod switches from a Hooks record into the game's global flags. The setters only turn
 * fields on and touch nothing but the record, so several can run on one record in any order
 * without undoing each other; the flags change when Apply copies the finished record.
 */
#include "content/mods.h"

namespace kvl::mods {

// Assigns the flags whether a switch is on or off, so applying a fresh record also clears what an
// earlier call had set. A new Hooks field needs its own line here to have any effect.
void Apply(const Hooks& hooks) {
  gModStrikeGate = hooks.strike_gate;
  gModStrikeMessages = hooks.strike_messages;
  gModStaffBridgeWander = hooks.staff_bridge_wander;
  gModLandRoughEdges = hooks.land_rough_edges;
  gModLandFairPrice = hooks.land_fair_price;
  gModLandThinStrips = hooks.land_thin_strips;
  gModLandUnbought = hooks.land_unbought;
  gModPs1Badge = hooks.ps1_badge;
  gModPs1Ground = hooks.ps1_ground;
  gModPs1SaveRepair = hooks.ps1_save_repair;
  gModPs1PickRotation = hooks.ps1_pick_rotation;
  gModBkwWorlds = hooks.bkw_worlds;
  gModBkwIslands = hooks.bkw_islands;
  gModEntertainerSecondActs = hooks.entertainer_second_acts;
  gModPs2Characters = hooks.ps2_characters;
}

void SwitchOn_enable_strikes(Hooks& hooks) {
  hooks.strike_gate = true;
  hooks.strike_messages = true;
}

void SwitchOn_staff_cross_bridges(Hooks& hooks) { hooks.staff_bridge_wander = true; }

void SwitchOn_better_land_buying(Hooks& hooks) {
  hooks.land_rough_edges = true;
  hooks.land_fair_price = true;
  hooks.land_thin_strips = true;
  hooks.land_unbought = true;
}

void SwitchOn_ps1_rides(Hooks& hooks) {
  hooks.ps1_badge = true;
  hooks.ps1_ground = true;
  hooks.ps1_save_repair = true;
  hooks.ps1_pick_rotation = true;
}

void SwitchOn_bkw_worlds(Hooks& hooks) {
  hooks.bkw_worlds = true;
  hooks.bkw_islands = true;
}

void SwitchOn_entertainer_second_acts(Hooks& hooks) { hooks.entertainer_second_acts = true; }

void SwitchOn_ps2_characters(Hooks& hooks) { hooks.ps2_characters = true; }

}  // namespace kvl::mods
