// Visitors on a converted world: the hash, looks loaded from the world's sprites and their
// fallbacks, visitor types from the world's table, gendered toilets, umbrellas, the daily weather
// update, and the plain answers with the switches off.
#include "game/people/bkw_visitors.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/economy/clock.h"
#include "game/economy/park_time.h"
#include "game/sprites/bkw_guest_sprites.h"
#include "game/sprites/screen_sprites.h"
#include "game/sprites/sprite_script.h"
#include "game/view/camera.h"
#include "game/world/bkw_extras.h"
#include "game/world/weather.h"
#include "host/content_overlays.h"
#include "studio/FileSystem.h"
#include "tests/game/bkw_world_support.h"
#include "tests/game/people/visitor_fixture.h"
#include "tests/kit/bkw_files.h"

namespace {

using kvl::test::VisitorTest;

using kvl::test::BkwLoadedWorld;
using kvl::test::BkwWorldSetup;

// Body stems whose tags give these pick classes: 0 "SPR_BE", 1 "SPR_FA", 2 "SPR_GM"; numbered, so
// classes given in rising order load in the order given.
std::vector<std::string> Bodies(const std::vector<int>& picks) {
  static const char* const kTag[3] = {"SPR_BE", "SPR_FA", "SPR_GM"};
  std::vector<std::string> stems;
  for (size_t i = 0; i < picks.size(); ++i) stems.push_back(kTag[picks[i]] + std::string(i < 10 ? "0" : "") + std::to_string(i));
  return stems;
}

class BkwVisitors : public VisitorTest {
 protected:
  void SetUp() override {
    VisitorTest::SetUp();
    gModBkwWorlds = true;
    kvl::gBkwThemeIsMod = true;
  }
  void TearDown() override {
    loaded_.reset();
    gModBkwWorlds = false;
    kvl::gBkwThemeIsMod = false;
    kvl::gBkwPeeps = {};
    kvl::gBkwUmbrellas = {};
    kvl::gBkwUmbrellaSpawn = nullptr;
    kvl::gBkwThirdPersonAt = nullptr;
    kvl::gBkwCameraAt = nullptr;
    gESPThirdPerson = savedThirdPerson_;
    gCameraViewPoint = savedEye_;
    SCR_CloseScriptSystem();
    VisitorTest::TearDown();
  }
  // The converted world loaded as a level start loads it (any earlier one goes first).
  void Load(const BkwWorldSetup& setup) {
    loaded_.reset();
    loaded_ = std::make_unique<BkwLoadedWorld>(setup);
  }
  // The world's own visitors, given by their pick classes, as its extra guests.
  void Looks(const std::vector<int>& picks) {
    BkwWorldSetup setup;
    setup.sprites.bodies = Bodies(picks);
    Load(setup);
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

  std::unique_ptr<BkwLoadedWorld> loaded_;
  const int32_t savedThirdPerson_ = gESPThirdPerson;
  const s3DPoint savedEye_ = gCameraViewPoint;
};

TEST_F(BkwVisitors, TheHashAndPickClasses) {
  EXPECT_EQ(kvl::BkwMix(1), 0x688990C0u);
  EXPECT_EQ(kvl::BkwVisitorHash(1), 0xA4F7896Cu);
  EXPECT_EQ(kvl::BkwPickClass(1), 2);
  EXPECT_EQ(kvl::BkwPickClass(2), 0);
}

TEST_F(BkwVisitors, LookChoiceFallsBackToClassZeroThenToTheOrdinaryLook) {
  Looks({0, 0, 1});  // no class-2 look: thing 1 takes one of class 0
  ASSERT_EQ(kvl::gBkwExtraGuests[ESP_KIDS], 3);
  ASSERT_EQ(kvl::BkwLooks(), 3);
  const int look = kvl::BkwChooseLook(1);
  EXPECT_TRUE(look == 0 || look == 1) << look;
  Looks({1, 1, 2});
  EXPECT_EQ(kvl::BkwChooseLook(1), 2);
  EXPECT_EQ(kvl::BkwChooseLook(2), -1);  // class 0 wanted, none at all
  // Looks beyond 32 bodies are loaded but not counted.
  Looks(std::vector<int>(34, 0));
  EXPECT_EQ(kvl::gBkwExtraGuests[ESP_KIDS], 34);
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
  BkwWorldSetup withHeads;
  withHeads.sprites.bodies = Bodies({0, 0});
  withHeads.sprites.heads = {"SPR_AAH", "SPR_BEH"};  // the second matches the bodies' tag
  Load(withHeads);
  EXPECT_EQ(kvl::BkwSpawnSprite(*p), 1);
  EXPECT_EQ(p->GetHeadSpriteID(), 1u);
}

TEST_F(BkwVisitors, TypesComeFromTheWorldsTableAndSurviveASaveAndLoad) {
  // Generation-1 bodies in the visitor set itself: every visitor's own sprite is one of them.
  BkwWorldSetup setup;
  setup.genericBodies = {"SPR_FA01", "SPR_MO01", "SPR_FA02"};
  kvl::kit::BkwWorldFiles files;
  files.types = {{0, 0.5, 1000, 40}, {1, 1.5, 2000, 60}, {2, 2.0, 3000, 80}};
  files.startingCashVarPc = 0;
  setup.files = files;
  Load(setup);
  ASSERT_TRUE(kvl::gBkwPeeps.loaded);
  ASSERT_EQ(kvl::gBkwExtraGuests[ESP_KIDS], 0);
  ASSERT_EQ(kvl::gBkwLookCount, 3);
  CPerson* p = Visitor(30, 30);
  ASSERT_EQ(p->mESPSprite, ESP_KIDS);
  ASSERT_EQ(kvl::BkwVisitorType(*p), 1);  // generation 1 holds type 1 only
  EXPECT_EQ(p->mCash, 2000u);
  EXPECT_EQ(p->GetPreferredExcitement(), 60);
  EXPECT_FLOAT_EQ(kvl::BkwSpeedFactor(*p), 1.5f);
  p->mPreviousSpeed = 0;
  const float sum = static_cast<float>(p->mBaseSpeed + p->mPurposeSpeed + p->mAdjustorSpeed);
  p->UpdateTurn();
  EXPECT_FLOAT_EQ(p->mPreviousSpeed, sum * 1.5f / 100.0f * 0.25f);
  p->mRemainingBalloonLife = CPerson::kUmbrellaLife;
  const std::vector<uint8_t> bytes = Saved(*p);
  p->mRemainingBalloonLife = 0;
  p->mESPSprite = 2;
  LoadOver(*p, bytes);
  EXPECT_EQ(kvl::BkwVisitorType(*p), 1);
  EXPECT_EQ(p->mRemainingBalloonLife, CPerson::kUmbrellaLife);

  // In a costume the visitor's look is none: generation 0, type 0.
  p->mESPSprite = ESP_COSTUMES;
  EXPECT_EQ(kvl::BkwVisitorType(*p), 0);
  p->mESPSprite = ESP_KIDS;
  // A generation list naming a type beyond the table counts as none.
  kvl::gBkwPeeps.generationLists[1][0] = 31;
  EXPECT_EQ(kvl::BkwVisitorType(*p), -1);
  EXPECT_EQ(p->GetPreferredExcitement(), PeepTypeValue(p->mPersonType, "PreferredExcitement") & 0xFF);
  EXPECT_FLOAT_EQ(kvl::BkwSpeedFactor(*p), 1.0f);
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
  BkwWorldSetup setup;
  setup.genericBodies = {"SPR_BI", "SPR_KI", "SPR_ZZ"};  // male, female, no tag
  Load(setup);
  ASSERT_EQ(kvl::gBkwLookCount, 3);
  CPerson* man = VisitorWithSprite(30, 30, 0);
  CPerson* woman = VisitorWithSprite(31, 30, 1);
  CPerson* nobody = VisitorWithSprite(32, 30, 2);
  CObject* ladies = Attraction(40, 50, 50, {});
  EXPECT_FALSE(kvl::BkwRefusesToilet(*man, ladies));
  CObject* gents = Attraction(41, 60, 60, {});
  EXPECT_TRUE(kvl::BkwRefusesToilet(*man, ladies));
  EXPECT_FALSE(kvl::BkwRefusesToilet(*man, gents));
  EXPECT_TRUE(kvl::BkwRefusesToilet(*woman, gents));
  // No gender, or not a converted world: no rule.
  EXPECT_FALSE(kvl::BkwRefusesToilet(*nobody, ladies));
  EXPECT_FALSE(kvl::BkwRefusesToilet(*nobody, gents));
  kvl::gBkwThemeIsMod = false;
  EXPECT_FALSE(kvl::BkwRefusesToilet(*woman, gents));
}

TEST_F(BkwVisitors, UmbrellasAfterAListedRideTypeAndWhatTheyOutlive) {
  BkwWorldSetup setup;
  setup.sprites.umbrellas = {"UMBRELLA"};
  setup.sprites.umbrellaActions = 3;
  kvl::kit::BkwWorldFiles files;
  files.umbrellaShops = {44};
  files.balloonDiscardPct = 50;
  files.umbrellaScale = 2.5;
  setup.files = files;
  Load(setup);
  ASSERT_TRUE(kvl::gBkwUmbrellas.loaded);
  ASSERT_EQ(kvl::gBkwUmbrellas.balloonDiscardModifier, 50);
  ASSERT_EQ(kvl::gBkwUmbrellaSprites, 1);
  ASSERT_TRUE(kvl::BkwUmbrellasOn());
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

  // Leaving a ride, the carrier gets its umbrella script back: the umbrella sprite after the
  // balloons of set 10, one of its three actions by the visitor's id, scaled by the world's factor.
  gClock.mFixed = 1;
  gClock.mFixedTime = 1000;
  SCR_InitScriptSystem();
  CPerson* carrier = visitors[0];
  carrier->mRemainingBalloonLife = CPerson::kUmbrellaLife;
  carrier->mBalloonScript = 0;
  carrier->mMajorDest = shop->GetThingId();
  carrier->SetState(CPerson::BeingUnloaded);
  ASSERT_NE(carrier->mBalloonScript, 0);
  const tagSCRIPT* script = SCR_GetScript(carrier->mBalloonScript);
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->vars[10], ESP_BALLOONS);
  EXPECT_EQ(script->vars[11], ESP_GetNumberOfSprites(ESP_BALLOONS));
  EXPECT_NE(ESP_GetSprite(ESP_BALLOONS, script->vars[11]), nullptr);
  EXPECT_EQ(script->vars[12], static_cast<int32_t>(kvl::BkwHash3(carrier->mId) % 3));
  EXPECT_FLOAT_EQ(ScriptFloatVar(*script, 8), 2.5f);
  // A visitor who already holds one keeps it.
  const int32_t held = carrier->mBalloonScript;
  carrier->SetState(CPerson::BeingUnloaded);
  EXPECT_EQ(carrier->mBalloonScript, held);
  // The countdown of the turns leaves the umbrella alone.
  carrier->mBalloonScript = 0;
  for (int i = 0; i < 16; ++i) {
    ++world().mGameTick;
    carrier->UpdateTurn();
  }
  EXPECT_EQ(carrier->mRemainingBalloonLife, CPerson::kUmbrellaLife);

  // Without the world's umbrella sprites there is nothing to hold.
  setup.sprites.umbrellas.clear();
  Load(setup);
  EXPECT_EQ(kvl::gBkwUmbrellaSprites, 0);
  EXPECT_EQ(kvl::BkwSpawnUmbrella(carrier), 0);
}

TEST_F(BkwVisitors, AnUmbrellaIsPlacedByItsLooksRow) {
  // Body 3 is of a tag that holds its umbrella at row 2; body 1 has no row of its own.
  BkwWorldSetup setup;
  setup.genericBodies = {"SPR_AA1", "SPR_AA2", "SPR_AA3", "SPR_GK1"};
  setup.sprites.umbrellas = {"UMBRELLA"};
  kvl::kit::BkwWorldFiles files;
  files.umbrellaRows = {{2, 4.0}};
  setup.files = files;
  Load(setup);
  ASSERT_EQ(kvl::gBkwUmbrellas.spriteHeightMask, 1u << 2);
  ASSERT_EQ(kvl::gBkwUmbrellaRow[3], 2);
  ASSERT_EQ(kvl::gBkwUmbrellaRow[1], 0);
  gESPThirdPerson = 1;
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
  // The world's lean factors and the camera's eye straight above: it leans by the second factor.
  std::string lean = kvl::kit::BkwUmbrellasSam(files) + "GenericUmbrellaModifiers.YAdjustCamera 0.5\n";
  kvl::BkwParseUmbrellas(lean.data(), lean.size(), kvl::gBkwUmbrellas);
  gCameraViewPoint = {305.0f, 0.45f * 4.0f + 10.0f, 305.0f};
  EXPECT_FLOAT_EQ(placed()[1], 0.45f * 4.0f + 0.5f);
  // A look without a row of its own takes row 0's height, or the default.
  lean = kvl::kit::BkwUmbrellasSam(files);
  kvl::BkwParseUmbrellas(lean.data(), lean.size(), kvl::gBkwUmbrellas);
  p->mSpriteID = 1;
  EXPECT_FLOAT_EQ(placed()[1], 2.565f);
  // With the first-person pictures shown, a row with its hand positions puts it in the hand.
  p->mSpriteID = 3;
  const std::string hand = kvl::kit::BkwUmbrellasSam(files) +
                           "PersonSpriteUmbrellaModifiers[2].FPY 3\n"
                           "PersonSpriteUmbrellaModifiers[2].FPCentreOffsetX 1\n"
                           "PersonSpriteUmbrellaModifiers[2].FPCentreOffsetZ -1\n"
                           "PersonSpriteUmbrellaModifiers[2].FPHandPosAngle 90\n"
                           "PersonSpriteUmbrellaModifiers[2].FPHandPosDistance 2\n";
  kvl::BkwParseUmbrellas(hand.data(), hand.size(), kvl::gBkwUmbrellas);
  ASSERT_EQ(kvl::gBkwUmbrellas.spriteFlags[2], 31);
  p->mSpriteAngle = 0;
  EXPECT_EQ(placed(), (std::array<float, 3>{305.0f, 0.45f * 4.0f, 305.0f}));  // third-person pictures
  gESPThirdPerson = 0;
  const std::array<float, 3> inHand = placed();
  EXPECT_NEAR(inHand[0], 305.0f + 1.0f + 2.0f, 1e-4);  // 90 degrees: along x
  EXPECT_FLOAT_EQ(inHand[1], 3.0f);
  EXPECT_NEAR(inHand[2], 305.0f - 1.0f, 1e-4);
}

// The park calendar's new day on a converted world: today's weather moves the visitors' mood,
// thirst and hunger by their generation, every seventh day number.
TEST_F(BkwVisitors, TheWeatherOfAWeeklyDayMovesEachGenerationAndUmbrellasSoftenIt) {
  BkwWorldSetup setup;
  setup.genericBodies = {"SPR_BI01", "SPR_FA01"};  // generation 0, generation 1
  setup.sprites.umbrellas = {"UMBRELLA"};
  kvl::kit::BkwWorldFiles files;
  files.happiness[0] = {5, -10, -20, 0};  // heatwave, rain, storm, snow
  files.happiness[1] = {0, -2, 0, 0};
  files.umbrellaModifier = 6;
  setup.files = files;
  Load(setup);
  ASSERT_TRUE(kvl::gBkwPeeps.loaded);
  ASSERT_EQ(kvl::gBkwPeeps.weatherPeriod, 7);

  CWeather* weather = MakeThing<CWeather>();
  world().mWeather = weather->GetThingId();
  CPerson* dry = VisitorWithSprite(30, 30, 0);
  CPerson* covered = VisitorWithSprite(31, 30, 0);
  covered->mRemainingBalloonLife = CPerson::kUmbrellaLife;
  CPerson* older = VisitorWithSprite(32, 30, 1);
  CPerson* costumed = VisitorWithSprite(33, 30, 1);
  costumed->mESPSprite = ESP_COSTUMES;  // no look of its own: generation 0
  const auto everyone = {dry, covered, older, costumed};
  for (CPerson* p : everyone) p->mHappiness = 50;

  // A new day of the park calendar runs the update through the hook set-up installed.
  CParkTime& calendar = world().mMacroAI.mParkTime;
  const auto newDay = [&](int year, int month, int day) {
    world().mGameTick = 0;
    calendar.mFunnyTimeStart.SetTime(year, month, day, 9, 0, 0, 0);
    calendar.mDayAtLastUpdate = -1;
    calendar.Update();
  };
  weather->mCurrentDrops = 10;  // rain
  int day = 1;
  while (kvl::BkwParkDayNumber(day, 0, 100) % 7 != 0) ++day;
  newDay(2000, 1, day + 1);  // not a multiple of 7
  for (CPerson* p : everyone) EXPECT_FLOAT_EQ(p->mHappiness, 50);
  newDay(2000, 1, day);
  EXPECT_FLOAT_EQ(dry->mHappiness, 40);
  EXPECT_FLOAT_EQ(covered->mHappiness, 46);  // -10 + 6
  EXPECT_FLOAT_EQ(older->mHappiness, 48);
  EXPECT_FLOAT_EQ(costumed->mHappiness, 40);

  // A storm outweighs the rain; an umbrella's help stops at no change.
  weather->mLightning = true;
  newDay(2000, 1, day + 7);
  EXPECT_FLOAT_EQ(dry->mHappiness, 20);
  EXPECT_FLOAT_EQ(covered->mHappiness, 32);  // -20 + 6

  // A heatwave lifts generation 0, held at 100, and an umbrella does nothing in the sun.
  weather->mLightning = false;
  weather->mCurrentDrops = 0;
  weather->mQuality = kvl::gBkwPeeps.heatwaveThreshold = 90;
  dry->mHappiness = covered->mHappiness = 99;
  newDay(2000, 1, day + 14);
  EXPECT_FLOAT_EQ(dry->mHappiness, 100);
  EXPECT_FLOAT_EQ(covered->mHappiness, 100);
  // Below the heatwave threshold dry weather is no weather kind.
  weather->mQuality = 89;
  dry->mHappiness = 50;
  newDay(2000, 1, day + 21);
  EXPECT_FLOAT_EQ(dry->mHappiness, 50);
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
