// Sprite-script blocks in the arena and the host sprites' game-data records.
#include "game/sprites/script_blocks.h"

#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

#include "engine/scene/sprite_manager.h"
#include "game/sprites/sprite_script.h"
#include "host/arena.h"

namespace {

// Made on first use; the records live until the program ends.
std::unordered_map<const tagSCRIPT*, std::unique_ptr<SSpriteGameData>>& HostTable() {
  // Each record sits behind its own pointer, so a growing table never moves one; the engine's draw
  // lists hold these addresses.
  static std::unordered_map<const tagSCRIPT*, std::unique_ptr<SSpriteGameData>> table;
  return table;
}

}  // namespace

unsigned gScriptBlocksTaken = 0, gScriptBlocksOutsideArena = 0, gScriptHostSpritesTraced = 0;

tagSCRIPT* SCR_NewScriptBlock() {
  void* memory = kvl::ArenaAllocZeroed(sizeof(tagSCRIPT));
  if (!memory) return nullptr;
  ++gScriptBlocksTaken;
  if (!kvl::InArena(memory)) ++gScriptBlocksOutsideArena;
  return new (memory) tagSCRIPT{};
}

void SCR_FreeScriptBlock(tagSCRIPT* script) {
  // The host record is not dropped here: it stays in the table under this address, so the table
  // grows with the distinct addresses used, not with the blocks handed out.
  if (script) kvl::ArenaFree(script);
}

SSpriteGameData* ESP_ScriptHostSprite(const tagSCRIPT* script) {
  // Indexing adds an empty entry for a script not seen before, which the test below fills; a known
  // script gets the same record every time.
  std::unique_ptr<SSpriteGameData>& record = HostTable()[script];
  if (!record) {
    record = std::make_unique<SSpriteGameData>();
    std::memset(static_cast<void*>(record.get()), 0, sizeof(SSpriteGameData));
  }
  return record.get();
}

bool ESP_IsScriptHostSprite(const tagSCRIPT* script, const void* sprite) {
  const auto& table = HostTable();
  const auto it = table.find(script);
  return it != table.end() && it->second && it->second.get() == sprite;
}

int ESP_ScriptHostSpriteCount() { return static_cast<int>(HostTable().size()); }
