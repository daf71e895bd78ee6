// Loading the sprite sets from the "Sprites" resource and building the per-frame block lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/display.h"
#include "engine/terrain/map_who.h"
#include "game/resource_manager.h"
#include "game/shell/game_object.h"
#include "game/shell/shell_balance.h"
#include "game/sprites/screen_sprites.h"
#include "game/sprites/sprite_script.h"
#include "game/view/engine_files.h"
#include "studio/QdFile.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/game_data.h"
#include "tests/kit/particle_files.h"
#include "tests/kit/sprite_files.h"
#include "tests/kit/visitor_sprites.h"

namespace kvl::test {
namespace {

// A run-length picture file of one-texel frames.
std::string Picture(int32_t frames) {
  // All 256 colours are default ones and each frame is a copy of the same record, so tests can
  // tell frames apart only by index or address, never by content.
  const std::vector<kvl::kit::Rgba> palette(256);
  const std::vector<kvl::kit::RunLengthSpriteFrame> pictures(static_cast<size_t>(frames), {1, 1, {0}, {}});
  const std::vector<uint8_t> bytes = kvl::kit::SpriteFileV3(palette, pictures);
  return std::string(bytes.begin(), bytes.end());
}

// Fixture for tests that load sprite sets through a registered resource. A test fills its game
// data, calls Register, and only then loads. A test that never registers leaves resource_ null,
// and TearDown then skips the unregistering. The kids option, display flags, sprite tables and
// script system are global, so TearDown puts back or closes each of them for the tests that
// follow.
class SpriteSets : public RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    QdFile_SetProjectDir("KVL:Korvo Data:");
    InstallEngineFileCallbacks();
  }
  void TearDown() override {
    ESP_RemoveSprites();
    if (resource_) gGame.resourceManager->UnregisterResource(resource_);
    gOptionsBalance.SetInt(OPTIONS_NUMKIDS, savedKids_);
    SCR_CloseScriptSystem();
    gei_Display.md_Flags = savedDisplay_;  // the loader turns pointer picking on
    RootsTest::TearDown();
  }
  // The data is written out here, so every Put must come before this call. Call it once per test:
  // resource_ holds a single pointer, and a second call would leave the first resource registered
  // after TearDown.
  void Register(kvl::kit::GameData& data) {
    data.WriteGameFolder(game());
    resource_ = new CKVSpriteResource("Sprites", "data:esprites");
    resource_->AddDiscStorage("data:esprites");
    gGame.resourceManager->RegisterResource(resource_);
  }
  CKVBaseResource* resource_ = nullptr;
  // Both saved values are taken when the fixture is constructed, before SetUp or a test body can
  // change the globals.
  const int32_t savedKids_ = gOptionsBalance.Int(OPTIONS_NUMKIDS);
  const uint32_t savedDisplay_ = gei_Display.md_Flags;
};

kvl::kit::EspDescription Walker() {
  kvl::kit::EspDescription d;
  d.actions[0] = {0, 4, 5};  // 5 stored facings of 4 frames
  // Action 0 fills 5 * 4 = 20 frames, numbers 0 to 19, so action 1 starts at 20. A picture for
  // this description therefore needs at least 22 frames.
  d.actions[1] = {20, 2, 0};
  return d;
}

TEST_F(SpriteSets, KidsPreferTheirFilesWithinTheLimit) {
  kvl::kit::GameData data = kvl::kit::Minimal();
  const std::string esp = kvl::kit::EspFile(Walker());
  for (const char* name : {"SPR_SU", "SPR_AA", "SPR_BI"}) {
    data.Put(std::string("data:esprites:generic:kids:") + name + ".ESP", esp);
    data.Put(std::string("data:esprites:generic:kids:") + name + ".tpc", Picture(40));
  }
  data.Put("data:esprites:generic:kids:SPR_NO.ESP", esp);  // no picture: not kept
  data.Put("data:esprites:generic:balloons:B1.ESP", esp);
  data.Put("data:esprites:generic:balloons:B1.tpc", Picture(30));
  Register(data);
  gOptionsBalance.SetInt(OPTIONS_NUMKIDS, 3);  // eight visitor sets
  ASSERT_EQ(ESP_LoadSprites(false), 1);
  ASSERT_EQ(gESPGroups[ESP_KIDS].count, 3);
  // Indexes the global sprite table, which matches the kids' own numbering only because their set
  // starts at 0. The names compared here are all six characters long.
  auto base = [](int i) {
    const std::string name = gESPSprites[i]->name;
    return name.substr(name.size() - 6);
  };
  // The order is the loader's own: the files were put as SU, AA, BI, and alphabetical order would
  // start with AA.
  EXPECT_EQ(base(0), "SPR_BI");
  EXPECT_EQ(base(1), "SPR_SU");
  EXPECT_EQ(base(2), "SPR_AA");
  EXPECT_EQ(gESPSprites[0]->frameCount, 40);
  // Sets are packed back to back: three kids take 0 to 2, so the balloons start at 3. The kid
  // without a picture takes no slot.
  EXPECT_EQ(gESPGroups[ESP_BALLOONS].first, 3);
  EXPECT_EQ(gESPGroups[ESP_BALLOONS].count, 1);

  // The option is read at load time, so the new limit needs a fresh load. With two places the
  // order stays the same and SPR_AA, the last, drops out.
  ESP_RemoveSprites();
  gOptionsBalance.SetInt(OPTIONS_NUMKIDS, 0);  // two
  ASSERT_EQ(ESP_LoadSprites(false), 1);
  EXPECT_EQ(gESPGroups[ESP_KIDS].count, 2);
  EXPECT_EQ(base(1), "SPR_SU");
}

// The kit's visitors' sprite set loads as set 0 with its frames and its colours, and its
// handyman as the handymen's set.
TEST_F(SpriteSets, TheKitsVisitorSetLoadsAsTheVisitorsSprites) {
  kvl::kit::GameData data = kvl::kit::Minimal();
  kvl::kit::AddVisitorSprites(data);
  kvl::kit::AddHandymanSprites(data);
  Register(data);
  gOptionsBalance.SetInt(OPTIONS_NUMKIDS, 3);
  ASSERT_EQ(ESP_LoadSprites(false), 1);
  ASSERT_EQ(gESPGroups[ESP_KIDS].count, kvl::kit::kVisitorSprites);
  for (int n = 0; n < kvl::kit::kVisitorSprites; ++n) {
    const ESP_CSprite* sprite = ESP_GetSprite(ESP_KIDS, n);
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->loaded);
    EXPECT_EQ(sprite->frameCount, 20);
    EXPECT_EQ(sprite->GetActionFrames(0), 4);
    // The six-character suffix matches only while n has one digit.
    EXPECT_EQ(std::string(sprite->name).substr(std::string(sprite->name).size() - 6), "SPR_V" + std::to_string(n));
  }
  ASSERT_EQ(gESPGroups[ESP_HANDYMEN].count, 1);
  const ESP_CSprite* handyman = ESP_GetSprite(ESP_HANDYMEN, 0);
  ASSERT_NE(handyman, nullptr);
  EXPECT_TRUE(handyman->loaded);
  EXPECT_EQ(handyman->frameCount, 20);
}

// The block lists stand in the engine's map grid, each over its block of cells (the last ones to
// the map's edges), and the global list in the front list drawn regardless of the grid: without
// them the engine never draws a sprite.
TEST_F(SpriteSets, TheListsStandInTheEnginesMapGrid) {
  // A grid that already exists is used but not closed at the end; only one made here is.
  const bool ownGrid = !gei_MapWho;
  if (ownGrid) {
    ASSERT_TRUE(MapWho_Init());
  }
  ASSERT_EQ(gei_MapWho->Init(128, 128), 1);
  ESP_InitialiseAndLoadSprites(false, false);
  const auto listsAt = [](int x, int y) {
    std::vector<const CMapLinkBase*> lists;
    for (const SMapLinkType* node = gei_MapWho->CellList(x, y); node; node = node->mps_Next) lists.push_back(node->mp_Object);
    return lists;
  };
  const struct {
    // A block is 33 cells wide and its number is 4 * column + row. Cell 32 is still in column 0
    // and 33 begins column 1; (98, 99) gives column 2, row 3, so 4 * 2 + 3 = 11. The last column
    // and row hold only cells 99 to 127.
    int x, y, block;
  } cells[] = {{0, 0, 0}, {32, 32, 0}, {33, 0, 4}, {0, 33, 1}, {98, 99, 11}, {127, 127, 15}, {127, 0, 12}};
  for (const auto& c : cells)
    EXPECT_EQ(listsAt(c.x, c.y), std::vector<const CMapLinkBase*>{&gESPBlockLists[c.block]}) << c.x << "," << c.y;
  std::vector<const CMapLinkBase*> front;
  for (const SMapLinkType* node = gei_MapWho->FrontList(2); node; node = node->mps_Next) front.push_back(node->mp_Object);
  EXPECT_EQ(front, std::vector<const CMapLinkBase*>{&gESPGlobalList});
  gei_MapWho->ResetAll();
  if (ownGrid) MapWho_Close();
}

TEST_F(SpriteSets, ScriptsLandInTheirBlocksWithTheirFacingFrames) {
  kvl::kit::GameData data = kvl::kit::Minimal();
  const std::string esp = kvl::kit::EspFile(Walker());
  data.Put("data:esprites:generic:kids:K1.ESP", esp).Put("data:esprites:generic:kids:K1.tpc", Picture(40));
  data.Put("data:esprites:generic:kids:K2.ESP", esp).Put("data:esprites:generic:kids:K2.tpc", Picture(40));
  Register(data);
  ESP_InitialiseAndLoadSprites(false, false);
  ASSERT_EQ(gESPGroups[ESP_KIDS].count, 2);
  SCR_InitScriptSystem();

  const int32_t a = ESP_SpawnScript(ScriptCodeAddress(719), ESP_KIDS, 0, 0, -5.0f, 0, 700.0f);
  tagSCRIPT& s = *SCR_GetScript(a);
  s.vars[13] = 1;
  // With eight facings and 0 to 4 stored, the rest are mirror images: 8 - 6 = 2.
  s.vars[15] = 6;  // facing 6 of 5 stored: facing 2 mirrored
  ScriptSetShown(s, 1);
  // Each sprite has 16 action entries, so 17 runs over into entry 1 of the following sprite. This
  // needs a second kid in the set, hence the count asserted above.
  const int32_t b = ESP_SpawnScript(ScriptCodeAddress(719), ESP_KIDS, 0, 17, 5000.0f, 0, 5.0f);
  tagSCRIPT& t = *SCR_GetScript(b);
  t.vars[13] = 1;
  ScriptSetShown(t, 1);
  SCR_BuildScriptSpriteList();

  // Positions outside the map are clamped to the nearest edge block instead of being dropped.
  EXPECT_EQ(gESPBlockLists[4 * 0 + 2].mCount, 1);  // x -5: column 0; z 700: row 2
  EXPECT_EQ(gESPBlockLists[4 * 3 + 0].mCount, 1);  // beyond the map: column 3
  uint32_t frame, flags;
  // The drawing values are read by byte offset within the script block, so a change to that layout
  // breaks these checks. memcpy avoids reading through a pointer of the wrong type.
  std::memcpy(&frame, reinterpret_cast<uint8_t*>(&s) + 248, 4);
  std::memcpy(&flags, reinterpret_cast<uint8_t*>(&s) + 224, 4);
  EXPECT_EQ(frame, 1u + 2 * 4);  // facing 2 of action 0
  EXPECT_EQ(flags & 0x10u, 0x10u);
  std::memcpy(&frame, reinterpret_cast<uint8_t*>(&t) + 248, 4);
  // Action 1 starts at frame 20, and vars[13] adds 1.
  EXPECT_EQ(frame, 21u);  // action 17: entry 1 of the next sprite
  EXPECT_EQ(SCR_WhichScriptHasThisSprite(gESPBlockLists[2].mSprites[0]), a);
  // The engine's record names the picture file's frame.
  EXPECT_EQ(gESPBlockLists[2].mSprites[0]->mFrame, &gESPSprites[0]->spriteFile->mFrames[9]);

  // A frame of -1 or a hidden script draws nothing.
  t.vars[13] = -1;
  // The count falls from 1 to 0, so a build starts from empty lists instead of adding to the
  // previous ones.
  SCR_BuildScriptSpriteList();
  EXPECT_EQ(gESPBlockLists[12].mCount, 0);
  // The switch returns 1 when it changes the mode and 0 when first person is already on. The mode
  // is global, so it is switched back afterwards.
  EXPECT_EQ(ESP_SwitchToFirstPersonSprites(), 1);
  EXPECT_EQ(ESP_SwitchToFirstPersonSprites(), 0);
  ESP_SwitchToThirdPersonSprites();
}

TEST_F(SpriteSets, ADamagedPictureLeavesTheSpriteUnloaded) {
  kvl::kit::GameData data = kvl::kit::Minimal();
  const std::vector<uint8_t> head = kvl::kit::SpriteFileHead(3, 40);  // 40 frames promised, none there
  data.Put("data:esprites:generic:balloons:B1.ESP", kvl::kit::EspFile(Walker()));
  data.Put("data:esprites:generic:balloons:B1.tpc", std::string(head.begin(), head.end()));
  Register(data);
  ASSERT_EQ(ESP_LoadSprites(false), 1);
  // Unlike a kid whose picture file is missing, this sprite keeps its place in the set. Code that
  // walks a set must therefore expect entries with no frames.
  ASSERT_EQ(gESPGroups[ESP_BALLOONS].count, 1);
  EXPECT_EQ(gESPSprites[0]->loaded, 0);
  EXPECT_EQ(gESPSprites[0]->frameCount, 0);
  EXPECT_EQ(ESP_FrameOf(gESPSprites[0]->spriteFile, 0), nullptr);
}

TEST(EngineFiles, MemoryFilesReadWholeItemsAndSeekInsideOnly) {
  const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  void* file = MacOpenMemory(bytes, sizeof bytes);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(MacSize(file), 10);
  uint8_t out[8] = {};
  // Arguments and result follow fread: item size, item count, and the number of whole items read.
  // This call leaves the position at 8 of 10.
  EXPECT_EQ(MacRead(out, 4, 2, file), 2u);
  EXPECT_EQ(out[7], 8);
  EXPECT_EQ(MacRead(out, 4, 1, file), 0u);  // two bytes left: no whole item
  EXPECT_EQ(MacSeek(file, -1, SEEK_SET), -1);
  EXPECT_EQ(MacSeek(file, 11, SEEK_SET), -1);
  // Two bytes before the end is position 8. With an item size of 1 the short read returns the two
  // bytes that remain, where one item of 4 gave nothing.
  EXPECT_EQ(MacSeek(file, -2, SEEK_END), 0);
  EXPECT_EQ(MacRead(out, 1, 8, file), 2u);
  EXPECT_EQ(out[1], 10);
  EXPECT_EQ(MacClose(file), 0);
  EXPECT_EQ(MacOpen("data:anything", "wb"), nullptr);  // the engine only reads
}

}  // namespace
}  // namespace kvl::test
