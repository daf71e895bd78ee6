// The hooks the sprite code reaches the console characters through: models drawn in place of some
// sprites. The engine owns the table and its defaults, which claim nothing, so the sprites are drawn as
// ever until the play start installs the real ones (content/Ps2Characters.h).
#pragma once

struct SSpriteGameData;
class CSpriteFileIO;

// What the characters need of a sprite set, filled by the game from its own record each capture, so
// the characters never read the game's records. The key names the set for as long as it lives.
struct Ps2SpriteSet {
  const void* key = nullptr;
  const char* name = "";
  const CSpriteFileIO* file = nullptr;
  // The standing sequence: the set's second action when it has frames, else its first.
  int firstFrame = 0, frameCount = 0, directions = 0;
  // The frame count of the action being drawn.
  int actionFrames = 0;
};

struct Ps2Runtime {
  // scriptSlot is the drawing script's slot, 0 when no script draws the sprite.
  void (*capture)(SSpriteGameData* instance, int scriptSlot, const Ps2SpriteSet& set, int action, int frame,
                  int view);
  void (*prepare)(SSpriteGameData** instances, int count);
  bool (*isModel)(const SSpriteGameData* instance);
  int (*pickOnly)(SSpriteGameData* instance);
  int (*draw)(SSpriteGameData** instances, int count);
  void (*noteRideHead)(int script, const float* matrix);
};
extern Ps2Runtime gPs2Runtime;
