// The kind of game being played, mirrored in three bits of the game-option word.
#pragma once

#include <cstdint>

enum GameType : int32_t { kGameTypeNormal = 0, kGameTypeOnline = 1, kGameTypeEasy = 2 };

constexpr uint32_t kGameOptionNormal = 0x800000;
constexpr uint32_t kGameOptionOnline = 0x1000000;
constexpr uint32_t kGameOptionEasy = 0x2000000;

// The game type word itself; the world, rides and people read it directly.
extern int32_t gGameType;

class CGameType {
 public:
  // Takes the type from the option bits (easy first, then online, else normal) and rewrites them.
  CGameType();
  int32_t GetGameType() const { return gGameType; }
  // Stores t; for 0, 1 and 2 exactly the matching option bit is left set, any other value leaves
  // the option word alone.
  void SetGameType(int32_t t);
  // The game's one game type, made on first use.
  static CGameType& Instance();
};
