// Sprite-script blocks from the arena and the host-sprite records kept for their scripts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/sprite_manager.h"
#include "game/script_blocks.h"
#include "game/sprite_script.h"
#include "host/arena.h"

namespace {

// Checks the raw bytes, padding included, so a block holding one stale byte fails even if the
// fields around it read as zero.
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
  // Taken while the block is still live, so its 280 bytes are in this total and freeing it must
  // bring the total down by exactly that much.
  const uint64_t live = kvl::ArenaLiveBytes();
  SCR_FreeScriptBlock(block);
  EXPECT_EQ(kvl::ArenaLiveBytes(), live - 280);
  // Freeing null must be accepted and do nothing.
  SCR_FreeScriptBlock(nullptr);
}

TEST(ScriptBlocks, AScriptFindsTheSameZeroFilledHostSpriteEveryTime) {
  tagSCRIPT* script = SCR_NewScriptBlock();
  ASSERT_NE(script, nullptr);
  // Counted relative to the start, because earlier tests in the same process may have left entries
  // behind.
  const int before = ESP_ScriptHostSpriteCount();
  SSpriteGameData* sprite = ESP_ScriptHostSprite(script);
  ASSERT_NE(sprite, nullptr);
  EXPECT_TRUE(AllZero(sprite, sizeof(SSpriteGameData)));
  // The second request must return the same record, so the count below rises by one and not by
  // two.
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
}

}  // namespace
