/*
 * Fills the hook table with defaults that claim no sprite as a model, so every entry can be called
 * before others are installed.
 */
#include "engine/scene/sprite_models.h"

namespace {
void NoCapture(SSpriteGameData*, int, const Ps2SpriteSet&, int, int, int) {}
void NoPrepare(SSpriteGameData**, int) {}
bool NoModel(const SSpriteGameData*) { return false; }
int PickAsSprite(SSpriteGameData*) { return 1; }
int NoDraw(SSpriteGameData**, int) { return 1; }
void NoHead(int, const float*) {}
}  // namespace

Ps2Runtime gPs2Runtime = {NoCapture, NoPrepare, NoModel, PickAsSprite, NoDraw, NoHead};
