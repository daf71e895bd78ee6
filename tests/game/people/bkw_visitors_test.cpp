// Visitors on a converted world: the hash, looks and their fallbacks, visitor types from the
// world's table, gendered toilets, umbrellas, and the plain answers with the switches off.
#include "game/people/bkw_visitors.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "game/economy/clock.h"
#include "game/sprite_script.h"
#include "game/world/bkw_extras.h"
#include "game/world/bkw_extras_standin.h"
#include "host/content_overlays_standin.h"
#include "studio/FileSystem.h"
#include "tests/game/people/visitor_fixture.h"
#include "tests/kit/bkw_files.h"

namespace {

using kvl::test::VisitorTest;

class BkwVisitors : public VisitorTest {
 protected:
  void SetUp() override {
    VisitorTest::SetUp();
    gModBkwWorlds = true;
    kvl::gBkwThemeIsMod = true;
  }
  void TearDown() override {
    gModBkwWorlds = false;
    kvl::gBkwThemeIsMod = false;
    kvl::gBkwPeeps = {};
    kvl::gBkwUmbrellas = {};
    kvl::gBkwUmbrellaSprites = 0;
    kvl::gBkwExtraGuests = kvl::gBkwLookCount = 0;
    for (int i = 0; i < 64; ++i) {
      kvl::gBkwLookPick[i] = kvl::gBkwLookKind[i] = 0;
      kvl::gBkwHeadOf[i] = kvl::gBkwLookFemale[i] = kvl::gBkwUmbrellaRow[i] = -1;
    }
    kvl::gBkwUmbrellaSpawn = nullptr;
    kvl::gBkwThirdPersonAt = nullptr;
    kvl::gBkwCameraAt = nullptr;
    SCR_CloseScriptSystem();
    VisitorTest::TearDown();
  }
  // Looks given by their pick classes.
  static void Looks(const std::vector<int>& picks) {
    kvl::gBkwExtraGuests = 1;
    kvl::gBkwLookCount = static_cast<int32_t>(picks.size());
    for (size_t i = 0; i < picks.size(); ++i) kvl::gBkwLookPick[i] = picks[i];
  }
  // The visitor table as the kit writes it and the world reads it.
  static void Peeps(const kvl::kit::BkwWorldFiles& files) {
    const std::string text = kvl::kit::BkwPeepsSam(files);
    kvl::BkwParsePeeps(text.data(), text.size(), kvl::gBkwPeeps);
  }
  static std::vector<uint8_t> Saved(CPerson& p) {
    wml::FileSystem::CMemFile file;
    EXPECT_EQ(file.Open(4096), 0);
    EXPECT_EQ(p.Serialise(&file, 1, 1, 2), 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(file.GetSize()));
    file.Seek(0, wml::FileSystem::kSeekStart);
    file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
  }
  static void LoadOver(CPerson& p, const std::vector<uint8_t>& bytes) {
    wml::FileSystem::CMemFile file;
    ASSERT_EQ(file.Open(4096), 0);
    file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file.Seek(0, wml::FileSystem::kSeekStart);
    const ThingId parent = p.mMapParent, child = p.mMapChild;
    ASSERT_EQ(p.Serialise(&file, 0, 1, 2), 0);
    p.mMapParent = parent, p.mMapChild = child;
  }
  // A visitor with a sprite of set 0 standing for a look when extra guests are off.
  CPerson* VisitorWithSprite(int x, int y, uint32_t sprite) {
    CPerson* p = Visitor(x, y);
    p->mESPSprite = 0;
    p->mSpriteID = sprite;
    return p;
  }
};

TEST_F(BkwVisitors, TheHashAndPickClasses) {
  EXPECT_EQ(kvl::BkwMix(1), 0x688990C0u);
  EXPECT_EQ(kvl::BkwVisitorHash(1), 0xA4F7896Cu);
  EXPECT_EQ(kvl::BkwPickClass(1), 2);
  EXPECT_EQ(kvl::BkwPickClass(2), 0);
}

TEST_F(BkwVisitors, LookChoiceFallsBackToClassZeroThenToTheOrdinaryLook) {
  Looks({0, 1, 0});  // no class-2 look: thing 1 takes one of class 0
  const int look = kvl::BkwChooseLook(1);
  EXPECT_TRUE(look == 0 || look == 2) << look;
  Looks({1, 1, 2});
  EXPECT_EQ(kvl::gBkwLookPick[kvl::BkwChooseLook(1)], 2);
  EXPECT_EQ(kvl::BkwChooseLook(2), -1);  // class 0 wanted, none at all
  Looks({0});
  kvl::gBkwLookCount = 40;  // a count from outside is held at 32
  EXPECT_EQ(kvl::BkwLooks(), 32);
  // The sprite spawned: the look for set 0, its head for set 1, the own sprite without a head.
  Looks({0, 0});
  CPerson* p = Visitor(30, 30);
  const int chosen = kvl::BkwChooseLook(p->mId);
  ASSERT_GE(chosen, 0);
  p->mESPSprite = 0;
  EXPECT_EQ(kvl::BkwSpawnSprite(*p), chosen);
  p->mESPSprite = 1;
  p->mSpriteID = 5;
  EXPECT_EQ(kvl::BkwSpawnSprite(*p), 5);
  kvl::gBkwHeadOf[chosen] = 9;
  EXPECT_EQ(kvl::BkwSpawnSprite(*p), 9);
  EXPECT_EQ(p->GetHeadSpriteID(), 9u);
}

TEST_F(BkwVisitors, TypesComeFromTheWorldsTableAndSurviveASaveAndLoad) {
  kvl::kit::BkwWorldFiles files;
  files.types = {{0, 0.5, 1000, 40}, {1, 1.5, 2000, 60}, {2, 2.0, 3000, 80}};
  files.startingCashVarPc = 0;
  Peeps(files);
  ASSERT_TRUE(kvl::gBkwPeeps.loaded);
  Looks({0, 0, 0});
  kvl::gBkwLookKind[0] = kvl::gBkwLookKind[1] = kvl::gBkwLookKind[2] = 1;
  CPerson* p = Visitor(30, 30);
  ASSERT_EQ(kvl::BkwVisitorType(*p), 1);  // generation 1 holds type 1 only
  EXPECT_EQ(p->mCash, 2000u);
  EXPECT_EQ(p->GetPreferredExcitement(), 60);
  EXPECT_FLOAT_EQ(kvl::BkwSpeedFactor(*p), 1.5f);
  p->mPreviousSpeed = 0;
  const float sum = static_cast<float>(p->mBaseSpeed + p->mPurposeSpeed + p->mAdjustorSpeed);
  p->UpdateTurn();
  EXPECT_FLOAT_EQ(p->mPreviousSpeed, sum * 1.5f / 100.0f * 0.25f);
  const int look = kvl::BkwChooseLook(p->mId);
  p->mRemainingBalloonLife = CPerson::kUmbrellaLife;
  const std::vector<uint8_t> bytes = Saved(*p);
  p->mRemainingBalloonLife = 0;
  p->mESPSprite = 2;
  LoadOver(*p, bytes);
  EXPECT_EQ(kvl::BkwChooseLook(p->mId), look);
  EXPECT_EQ(kvl::BkwVisitorType(*p), 1);
  EXPECT_EQ(p->mRemainingBalloonLife, CPerson::kUmbrellaLife);

  // A look of generation 3 has no converted type: the ordinary row applies.
  kvl::gBkwLookKind[0] = kvl::gBkwLookKind[1] = kvl::gBkwLookKind[2] = 3;
  EXPECT_EQ(kvl::BkwVisitorType(*p), -1);
  EXPECT_EQ(p->GetPreferredExcitement(), PeepTypeValue(p->mPersonType, "PreferredExcitement") & 0xFF);
  EXPECT_FLOAT_EQ(kvl::BkwSpeedFactor(*p), 1.0f);
  // A generation list naming a type beyond the table counts as none.
  kvl::gBkwLookKind[0] = kvl::gBkwLookKind[1] = kvl::gBkwLookKind[2] = 1;
  kvl::gBkwPeeps.generationLists[1][0] = 31;
  EXPECT_EQ(kvl::BkwVisitorType(*p), -1);
}

TEST_F(BkwVisitors, ToiletNamesByGender) {
  const struct {
    const char16_t* name;
    int gender;
  } cases[] = {
      {u"data:rides:mtoilet.wad", 0},
      {u"FToilet", 1},
      {u"rides/MTOILET.WAD/", 0},
      {u"xmtoilet", -1},
      {u"toilet", -1},
      {u"mtoilets", -1},
      {u"ftoilet.wad.wad", -1},
      {u"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(kvl::BkwToiletGender(c.name), c.gender);
}

TEST_F(BkwVisitors, MenUseFemaleToiletsOnlyWhileTheParkHasNoMaleOne) {
  kvl::test::gTestRideTypes[40].fileName = u"data:rides:ftoilet.wad";
  kvl::test::gTestRideTypes[41].fileName = u"data:rides:mtoilet.wad";
  kvl::test::PutRideTypes();
  kvl::gBkwLookCount = 2;
  kvl::gBkwLookFemale[0] = 0;
  kvl::gBkwLookFemale[1] = 1;
  CPerson* man = VisitorWithSprite(30, 30, 0);
  CPerson* woman = VisitorWithSprite(31, 30, 1);
  CObject* ladies = Attraction(40, 50, 50, {});
  EXPECT_FALSE(kvl::BkwRefusesToilet(*man, ladies));
  CObject* gents = Attraction(41, 60, 60, {});
  EXPECT_TRUE(kvl::BkwRefusesToilet(*man, ladies));
  EXPECT_FALSE(kvl::BkwRefusesToilet(*man, gents));
  EXPECT_TRUE(kvl::BkwRefusesToilet(*woman, gents));
  // No gender, or not a converted world: no rule.
  kvl::gBkwLookFemale[0] = -1;
  EXPECT_FALSE(kvl::BkwRefusesToilet(*man, ladies));
  kvl::gBkwThemeIsMod = false;
  EXPECT_FALSE(kvl::BkwRefusesToilet(*woman, gents));
}

int32_t gSpawnedFor = 0;
int32_t SpawnUmbrella(CThing* visitor) {
  gSpawnedFor = visitor->mId;
  return 4321;
}

TEST_F(BkwVisitors, UmbrellasAfterAListedRideTypeAndWhatTheyOutlive) {
  kvl::kit::BkwWorldFiles files;
  files.umbrellaShops = {44};
  files.balloonDiscardPct = 50;
  const std::string text = kvl::kit::BkwUmbrellasSam(files);
  kvl::BkwParseUmbrellas(text.data(), text.size(), kvl::gBkwUmbrellas);
  ASSERT_TRUE(kvl::gBkwUmbrellas.loaded);
  ASSERT_EQ(kvl::gBkwUmbrellas.balloonDiscardModifier, 50);
  kvl::gBkwUmbrellaSprites = 1;
  CObject* shop = Attraction(44, 50, 50, {});
  CObject* other = Attraction(45, 60, 60, {});

  std::vector<CPerson*> visitors;
  for (int i = 0; i < 12; ++i) visitors.push_back(Visitor(20 + i, 30));
  for (CPerson* v : visitors) {
    v->mRemainingBalloonLife = 0;
    v->WinningMods(other);
    EXPECT_EQ(v->mRemainingBalloonLife, 0u);
    v->WinningMods(shop);
    EXPECT_EQ(v->mRemainingBalloonLife, CPerson::kUmbrellaLife);
    v->mRemainingBalloonLife = 100;
    v->WinningMods(shop);
    const uint32_t u = kvl::BkwMix(kvl::BkwMix(v->mId ^ 0x85ebca6bu) ^ 0x27d4eb2fu);
    EXPECT_EQ(v->mRemainingBalloonLife, u % 100 < 50 ? CPerson::kUmbrellaLife : 100u) << v->mId;
  }

  // Leaving a ride, the carrier gets its umbrella script back.
  CPerson* carrier = visitors[0];
  carrier->mRemainingBalloonLife = CPerson::kUmbrellaLife;
  carrier->mBalloonScript = 0;
  kvl::gBkwUmbrellaSpawn = SpawnUmbrella;
  carrier->mMajorDest = shop->GetThingId();
  carrier->SetState(CPerson::BeingUnloaded);
  EXPECT_EQ(carrier->mBalloonScript, 4321);
  EXPECT_EQ(gSpawnedFor, carrier->mId);
  // The countdown of the turns leaves the umbrella alone.
  carrier->mBalloonScript = 0;
  for (int i = 0; i < 16; ++i) {
    ++world().mGameTick;
    carrier->UpdateTurn();
  }
  EXPECT_EQ(carrier->mRemainingBalloonLife, CPerson::kUmbrellaLife);
}

TEST_F(BkwVisitors, AnUmbrellaIsPlacedByItsLooksRow) {
  kvl::kit::BkwWorldFiles files;
  files.umbrellaRows = {{2, 4.0}};
  const std::string text = kvl::kit::BkwUmbrellasSam(files);
  kvl::BkwParseUmbrellas(text.data(), text.size(), kvl::gBkwUmbrellas);
  ASSERT_EQ(kvl::gBkwUmbrellas.spriteHeightMask, 1u << 2);
  kvl::gBkwUmbrellaSprites = 1;
  kvl::gBkwLookCount = 4;
  kvl::gBkwUmbrellaRow[3] = 2;
  gClock.mFixed = 1;
  gClock.mFixedTime = 1000;
  SCR_InitScriptSystem();
  CPerson* p = VisitorWithSprite(30, 30, 3);
  p->mBalloonScript = SCR_SpawnScript(0, 0, 0, 0, 0);
  ASSERT_NE(p->mBalloonScript, 0);
  p->mRemainingBalloonLife = CPerson::kUmbrellaLife;
  const auto placed = [&] {
    p->UpdatePositionInEngine(1.0f);
    std::array<float, 3> at{};
    int32_t facing = 0;
    SCR_GetScriptPosition(p->mBalloonScript, &at[0], &at[1], &at[2], &facing);
    return at;
  };
  EXPECT_EQ(placed(), (std::array<float, 3>{305.0f, 0.45f * 4.0f, 305.0f}));
  EXPECT_FLOAT_EQ(p->mLastPosX, 305.0f);
  // Leaning toward a camera straight above by the table's second factor.
  const float camera[3] = {305.0f, 0.45f * 4.0f + 10.0f, 305.0f};
  kvl::gBkwCameraAt = camera;
  kvl::gBkwUmbrellas.cameraAdjust[1] = 0.5f;
  EXPECT_FLOAT_EQ(placed()[1], 0.45f * 4.0f + 0.5f);
  // A look without a row of its own takes row 0's height, or the default.
  kvl::gBkwCameraAt = nullptr;
  p->mSpriteID = 1;
  EXPECT_FLOAT_EQ(placed()[1], 2.565f);
  // In the third-person view a marked row puts it in the hand.
  p->mSpriteID = 3;
  const int32_t thirdPerson = 0;
  kvl::gBkwThirdPersonAt = &thirdPerson;
  kvl::gBkwUmbrellas.spriteFlags[2] = 31;
  kvl::gBkwUmbrellas.firstPersonHeights[2] = 3.0f;
  kvl::gBkwUmbrellas.handRing[2][0][0] = 1.0f;
  kvl::gBkwUmbrellas.handRing[2][0][1] = -1.0f;
  p->mSpriteAngle = 0;
  EXPECT_EQ(placed(), (std::array<float, 3>{306.0f, 3.0f, 304.0f}));
}

TEST_F(BkwVisitors, WithTheSwitchesOffNothingChangesAndNothingIsDrawn) {
  Looks({0, 1, 2});
  kvl::kit::BkwWorldFiles files;
  Peeps(files);
  gModBkwWorlds = false;
  CPerson* p = Visitor(30, 30);
  world().SeedRand(99);
  const int32_t first = world().GetRand();
  world().SeedRand(99);
  EXPECT_EQ(kvl::BkwChooseLook(p->mId), -1);
  EXPECT_EQ(kvl::BkwVisitorType(*p), -1);
  EXPECT_EQ(kvl::BkwSpawnSprite(*p), static_cast<int32_t>(p->mSpriteID));
  EXPECT_FLOAT_EQ(kvl::BkwSpeedFactor(*p), 1.0f);
  EXPECT_FALSE(kvl::BkwUmbrellasOn());
  EXPECT_EQ(world().GetRand(), first);
}

}  // namespace
