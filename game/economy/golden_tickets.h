// Golden tickets: the park side of the player's rewards. Every 100th turn the park's figures are
// checked against the world's thresholds; new tickets go to the master save and are announced by
// the advisor, and special ride types are bought with them. Also the frame's white-out effect.
#pragma once

#include <cstdint>

#include "game/save/master_save.h"
#include "game/world/thing.h"

class CGoldenTicketControl {
 public:
  void CheckForTickets();
  void CheckForLocal();
  void CheckForGlobal();
  void CheckForSecret();
  bool EarnedGoldenTicket(GoldenTicketTypeLocal kind);
  bool EarnedGoldenTicket(GoldenTicketTypeGlobal kind, int32_t value);
  bool EarnedGoldenTicket(GoldenTicketTypeSecret kind);
  void TellTheWorld(GoldenTicketTypeLocal kind, GoldenTicketTypeWon won);
  void TellTheWorld(GoldenTicketTypeGlobal kind, GoldenTicketTypeWon won);
  void TellTheWorld(GoldenTicketTypeSecret kind, GoldenTicketTypeWon won);
  void TellIfFirst();
  int HowManyTickets();
  bool SpendTicketOn(ObjectId type);
  bool HasBeenBought(ObjectId type);
  bool CanIAfford(ObjectId type);
};

// The park's one controller (it keeps no state of its own).
CGoldenTicketControl& GoldenTicketControl();

// The four colours of the white-out, RGBA.
extern const double gWhiteOutColors[4][4];
// The white-out's quads in drawing order: 321 columns of 241 quads from (-1, -1), each 1/160 wide
// and 1/120 high, with the colour index the host's random number picks for it.
void WhiteOutQuads(void (*quad)(double x, double y, int colour, void* user), void* user);
// Draws the white-out over the whole screen, leaving the enable bits as they were.
void STATIC_WhiteOut();

// Puts the module's globals into their start state before a game starts.
void __sinit_GoldenTickets_cpp();
