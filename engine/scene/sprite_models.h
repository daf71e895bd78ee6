// The hooks the sprite code reaches the console characters through: models drawn in place of some
// sprites. The engine owns the table and its defaults, which claim nothing, so the sprites are drawn as
// ever until the play start installs the real ones (content/Ps2Characters.h).
#pragma once

struct SSpriteGameData;
struct tagSCRIPT;
class ESP_CSprite;

struct Ps2Runtime {
  void (*capture)(SSpriteGameData* instance, const tagSCRIPT* script, ESP_CSprite* set, int action, int frame,
                  int view);
  void (*prepare)(SSpriteGameData** instances, int count);
  bool (*isModel)(const SSpriteGameData* instance);
  int (*pickOnly)(SSpriteGameData* instance);
  int (*draw)(SSpriteGameData** instances, int count);
  void (*noteRideHead)(int script, const float* matrix);
};
extern Ps2Runtime gPs2Runtime;
