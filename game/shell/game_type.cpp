// The game type word and its three option bits.
#include "game/shell/game_type.h"

#include "game/shell/korvoland.h"

// Keeps the game type word and its option bits in step; the bits are read only in the constructor,
// so later changes to them go unnoticed here.
int32_t gGameType = 0;

namespace {
// Indexed by GameType value, so the order must follow the enum.
constexpr uint32_t kTypeBits[3] = {kGameOptionNormal, kGameOptionOnline, kGameOptionEasy};
}

CGameType::CGameType() {
  if (gGameOptions & kGameOptionEasy)
    SetGameType(kGameTypeEasy);
  else if (gGameOptions & kGameOptionOnline)
    SetGameType(kGameTypeOnline);
  else
    SetGameType(kGameTypeNormal);
}

void CGameType::SetGameType(int32_t t) {
  gGameType = t;
  if (t < 0 || t > 2) return;
  gGameOptions &= ~(kGameOptionNormal | kGameOptionOnline | kGameOptionEasy);
  gGameOptions |= kTypeBits[t];
}

CGameType& CGameType::Instance() {
  static CGameType type;
  return type;
}
