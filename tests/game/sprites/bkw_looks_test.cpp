// A converted world's own visitors and umbrellas loaded after their sprite sets, and the look
// tables built from the visitors' names.
#include <gtest/gtest.h>

#include <string>

#include "game/economy/clock.h"
#include "game/sprites/bkw_guest_sprites.h"
#include "game/sprites/screen_sprites.h"
#include "game/sprites/sprite_script.h"
#include "tests/game/bkw_world_support.h"

namespace kvl::test {
namespace {

class BkwLooks : public testing::Test {
 protected:
  void TearDown() override {
    SCR_CloseScriptSystem();
    gModBkwWorlds = false;
    gBkwThemeIsMod = false;
  }
};

std::string SpriteBase(int set, int sprite) {
  const ESP_CSprite* s = ESP_GetSprite(set, sprite);
  if (!s) return "";
  const std::string name = s->name;
  return name.substr(name.find_last_of(':') + 1);
}

TEST_F(BkwLooks, TheWorldsVisitorsFollowTheirSetsAndTheirNamesGiveTheLooks) {
  BkwWorldSetup setup;
  setup.genericBodies = {"SPR_BI"};
  setup.sprites.bodies = {"SPR_CH01", "SPR_GB01", "SPR_GR01", "SPR_MO01", "spr_xx01"};
  setup.sprites.heads = {"SPR_AA_H", "SPR_GB_H1", "SPR_GB_H2", "SPR_MO_H"};
  setup.sprites.umbrellas = {"UMB_A", "UMB_B"};
  BkwLoadedWorld loaded(setup);

  // Set 0: the generic visitor, then the world's own; set 1 starts after them.
  EXPECT_EQ(gESPGroups[ESP_KIDS].count, 1);
  EXPECT_EQ(gBkwExtraGuests[ESP_KIDS], 5);
  EXPECT_EQ(gESPGroups[ESP_KIDSHEADS].first, 6);
  EXPECT_EQ(gESPGroups[ESP_KIDSHEADS].count, 0);
  EXPECT_EQ(gBkwExtraGuests[ESP_KIDSHEADS], 4);
  EXPECT_EQ(gESPGroups[ESP_COSTUMES].first, 10);
  EXPECT_EQ(SpriteBase(ESP_KIDS, 1), "SPR_CH01");
  EXPECT_EQ(SpriteBase(ESP_KIDS, 5), "spr_xx01");
  // The umbrellas follow the balloons.
  EXPECT_EQ(gBkwUmbrellaSprites, 2);
  EXPECT_EQ(SpriteBase(ESP_BALLOONS, ESP_GetNumberOfSprites(ESP_BALLOONS)), "UMB_A");
  EXPECT_EQ(gESPGroups[ESP_LITTER].first, gESPGroups[ESP_BALLOONS].first + gESPGroups[ESP_BALLOONS].count + 2);

  // Per body: kind, gender, pick class, head and umbrella row.
  const struct {
    int kind, female, pick, head, row;
  } want[6] = {
      {0, 0, 0, -1, 0},   // SPR_BI: no head of its tag
      {0, 1, -1, -1, 0},  // SPR_CH: never picked
      {0, 1, 0, 1, 1},    // SPR_GB: the first of its heads
      {2, 0, 2, -1, 9},   // SPR_GR
      {1, 1, 1, 3, 5},    // SPR_MO
      {0, -1, 0, -1, 0},  // no tag
  };
  ASSERT_EQ(gBkwLookCount, 6);
  for (int b = 0; b < 6; ++b) {
    EXPECT_EQ(gBkwLookKind[b], want[b].kind) << b;
    EXPECT_EQ(gBkwLookFemale[b], want[b].female) << b;
    EXPECT_EQ(gBkwLookPick[b], want[b].pick) << b;
    EXPECT_EQ(gBkwHeadOf[b], want[b].head) << b;
    EXPECT_EQ(gBkwUmbrellaRow[b], want[b].row) << b;
  }
  EXPECT_EQ(gBkwUmbrellaRow[6], 0);

  // A loaded game's scripts keep sprite numbers that reach into the world's own sprites.
  gClock.mFixed = 1;
  gClock.mFixedTime = 1000;
  SCR_InitScriptSystem();
  const int32_t last = ESP_SpawnScript(ScriptCodeAddress(719), ESP_KIDS, 5, 0, 0, 0, 0);
  const int32_t past = ESP_SpawnScript(ScriptCodeAddress(719), ESP_KIDS, 7, 0, 0, 0, 0);
  const int32_t umbrella = ESP_SpawnScript(ScriptCodeAddress(719), ESP_BALLOONS, ESP_GetNumberOfSprites(ESP_BALLOONS) + 1, 0, 0, 0, 0);
  ESP_FixSpriteIDsFromDetail();
  EXPECT_EQ(SCR_GetScript(last)->vars[11], 5);
  EXPECT_EQ(SCR_GetScript(past)->vars[11], 1);
  EXPECT_EQ(SCR_GetScript(umbrella)->vars[11], ESP_GetNumberOfSprites(ESP_BALLOONS) + 1);

  // Taking the sprites away empties the tables.
  ESP_RemoveSprites();
  EXPECT_EQ(gBkwLookCount, 0);
  EXPECT_EQ(gBkwExtraGuests[ESP_KIDS], 0);
  EXPECT_EQ(gBkwUmbrellaSprites, 0);
}

TEST_F(BkwLooks, AWorldThatIsNotConvertedHasNoLooks) {
  BkwWorldSetup setup;
  setup.sprites.bodies = {"SPR_GB01", "SPR_MO01"};
  setup.sprites.umbrellas = {"UMB_A"};
  BkwLoadedWorld loaded(setup);
  gBkwThemeIsMod = false;
  ASSERT_EQ(ESP_LoadSprites(false), 1);
  // The theme's kids are its ordinary visitor set; no extras, looks or umbrellas.
  EXPECT_EQ(gESPGroups[ESP_KIDS].count, 2);
  EXPECT_EQ(gBkwExtraGuests[ESP_KIDS], 0);
  EXPECT_EQ(gBkwLookCount, 0);
  EXPECT_EQ(gBkwUmbrellaSprites, 0);
  EXPECT_EQ(gBkwUmbrellaRow[0], 0);
  EXPECT_EQ(gBkwHeadOf[0], -1);
}

}  // namespace
}  // namespace kvl::test
