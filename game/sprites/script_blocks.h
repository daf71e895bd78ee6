// Sprite-script blocks and host sprites: the fixed-size record of one running sprite script comes
// from the arena (game data refers to it by a 32-bit offset), and a script that hosts a sprite
// drawn by the engine keeps that sprite's game-data record here, found again by the script.
#pragma once

struct tagSCRIPT;
struct SSpriteGameData;

// A zero-filled 280-byte block from the arena; null when the arena is exhausted.
tagSCRIPT* SCR_NewScriptBlock();
// Returns a block to the arena; null is ignored.
void SCR_FreeScriptBlock(tagSCRIPT* script);
// The script's host-sprite record, made zero-filled the first time it is asked for. A new block at
// the address of a freed one finds the old record again.
SSpriteGameData* ESP_ScriptHostSprite(const tagSCRIPT* script);
// True when the script's record is exactly that sprite; asks make no entry.
bool ESP_IsScriptHostSprite(const tagSCRIPT* script, const void* sprite);
// Entries in the host table (tests look).
int ESP_ScriptHostSpriteCount();
// Blocks handed out since start-up, and how many of them lay outside the arena (none should: game
// data refers to a block by its arena offset); the level-exit line reports them.
extern unsigned gScriptBlocksTaken, gScriptBlocksOutsideArena;
// Sprites the pointer picked that were traced back to their script through its host record.
extern unsigned gScriptHostSpritesTraced;
