// Sprite-script blocks from the arena and the host-sprite records kept for their scripts.
#include "game/sprites/script_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/scene/sprite_manager.h"
#include "game/sprites/sprite_script.h"
#include "host/arena.h"

namespace {

bool AllZero(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

TEST(ScriptBlocks, BlocksComeFromTheArenaZeroFilled) {
  tagSCRIPT* block = SCR_NewScriptBlock();
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(kvl::InArena(block));
  EXPECT_EQ(kvl::ArenaSize(block), 280u);
  EXPECT_TRUE(AllZero(block, sizeof(tagSCRIPT)));
  const uint64_t live = kvl::ArenaLiveBytes();
  SCR_FreeScriptBlock(block);
  EXPECT_EQ(kvl::ArenaLiveBytes(), live - 280);
  SCR_FreeScriptBlock(nullptr);
}

TEST(ScriptBlocks, AScriptFindsTheSameZeroFilledHostSpriteEveryTime) {
  // A block at the address of one an earlier test used finds that block's record: blocks are taken
  // (and held) until one at a new address makes a new record.
  std::vector<tagSCRIPT*> held;
  tagSCRIPT* script = nullptr;
  SSpriteGameData* sprite = nullptr;
  int before = 0;
  for (int i = 0; i < 256 && !script; ++i) {
    tagSCRIPT* block = SCR_NewScriptBlock();
    ASSERT_NE(block, nullptr);
    before = ESP_ScriptHostSpriteCount();
    SSpriteGameData* record = ESP_ScriptHostSprite(block);
    if (ESP_ScriptHostSpriteCount() == before + 1) {
      script = block;
      sprite = record;
    } else {
      held.push_back(block);
    }
  }
  ASSERT_NE(script, nullptr);
  ASSERT_NE(sprite, nullptr);
  EXPECT_TRUE(AllZero(sprite, sizeof(SSpriteGameData)));
  EXPECT_EQ(ESP_ScriptHostSprite(script), sprite);
  EXPECT_EQ(ESP_ScriptHostSpriteCount(), before + 1);
  EXPECT_TRUE(ESP_IsScriptHostSprite(script, sprite));
  SSpriteGameData other;
  EXPECT_FALSE(ESP_IsScriptHostSprite(script, &other));
  // A script never asked about answers false and gets no entry.
  tagSCRIPT* stranger = SCR_NewScriptBlock();
  EXPECT_FALSE(ESP_IsScriptHostSprite(stranger, sprite));
  EXPECT_EQ(ESP_ScriptHostSpriteCount(), before + 1);
  SCR_FreeScriptBlock(stranger);
  SCR_FreeScriptBlock(script);
  for (tagSCRIPT* block : held) SCR_FreeScriptBlock(block);
}

}  // namespace
