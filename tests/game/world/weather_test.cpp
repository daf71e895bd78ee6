// The park's weather: drawing qualities, the forecast cycle, rain and snow, lightning and thunder,
// the wind, the player's keys and the save record.
#include "game/world/weather.h"

#include <algorithm>
#include <string>

#include "studio/FileSystem.h"
#include "tests/game/world/park_fixture.h"

namespace kvl::test {
namespace {

// Gives each test a new weather thing, registered with the world, over the park fixture's recorded
// sound, rain effect and message centre. Tests drive it by calling SetQuality or UpdateTurn
// directly, or by posting messages, and then compare its fields with what the effect and the sound
// recorder received.
class Weather : public ParkTest {
 protected:
  void SetUp() override {
    ParkTest::SetUp();
    // Set before the weather is made, so that the rain loop and the thunder are found under
    // category 40 in the Sent counts.
    gSoundBanks[0] = 40;  // the global ambient category
    weather_ = MakeThing<CWeather>();
    ASSERT_NE(weather_, nullptr);
    world().mWeather = weather_->GetThingId();
  }
  // Events sent in a category (-1 any) with an event number (-1 any).
  int Sent(int64_t category = -1, int64_t event = -1) const {
    const auto& events = sound_.audio.events;
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const auto& e) {
      return (category < 0 || e.category == category) && (event < 0 || e.event == event);
    }));
  }
  // Counts stops of whatever handle, so a test can only ask for a least number when several loops
  // end together.
  int Faded() const { return sound_.audio.Count("StopHandle"); }
  int Posted(int type) const {
    const auto& posted = CMessageCentre::Get()->posted;
    return static_cast<int>(std::count_if(posted.begin(), posted.end(), [&](const auto& p) { return p.type == type; }));
  }
  // With advance the game tick moves on before each update, which the forecast's timing needs.
  // Without it the tick stands still, while drops and countdowns still move by one step per call.
  void Turns(int n, bool advance = false) {
    for (int i = 0; i < n; ++i) {
      if (advance) ++world().mGameTick;
      weather_->UpdateTurn();
    }
  }
  CWeather* weather_ = nullptr;
};

TEST_F(Weather, ConstructionDrawsAQualityButAppliesNothing) {
  EXPECT_GE(weather_->mQuality, 0);
  EXPECT_EQ(weather_->mWindDir, 90.0f);
  EXPECT_EQ(weather_->mWindForce, 0.5f);
  EXPECT_EQ(weather_->mPType, 0);
  EXPECT_EQ(weather_->mLastLightningLocation.x, 0.0f);
  EXPECT_EQ(weather_->mTargetDrops, 0);
  // The engine's effect is left as it was: no drops, no wind yet.
  EXPECT_EQ(rain().md_Drops, 0);
  EXPECT_EQ(rain().mf_Scroll[0][1], 0.0f);
  EXPECT_TRUE(sound_.audio.log.empty());
  // Type 1 applies a new weather and type 2 warns of one. The weather hears both through the
  // message centre, even those a test posts by hand.
  EXPECT_TRUE(CMessageCentre::Get()->IsSubscribed(weather_->GetThingId(), 1));
  EXPECT_TRUE(CMessageCentre::Get()->IsSubscribed(weather_->GetThingId(), 2));
}

// A season holds a middle quality, a spread and a chance of an exceptional draw. With no spread
// and no such chance the draw is the middle itself, here 63.
TEST_F(Weather, QualitiesComeFromTheSeason) {
  kit::WeatherBalance calm;
  calm.seasons[0] = {63, 0, 0};  // January is season 0
  LoadBalance(calm);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(weather_->FindNewQuality(), 63);
  calm.seasons[0] = {50, 10, 0};
  LoadBalance(calm);
  for (int i = 0; i < 50; ++i) {
    const int q = weather_->FindNewQuality();
    // The upper end is left out: 50 with a spread of 10 gives 40 to 59.
    EXPECT_GE(q, 40);
    EXPECT_LT(q, 60);
  }
  calm.seasons[0] = {50, 10, 99};  // nearly always exceptional: the whole range
  LoadBalance(calm);
  for (int i = 0; i < 50; ++i) {
    const int q = weather_->FindNewQuality();
    EXPECT_GE(q, 0);
    EXPECT_LT(q, 100);
  }
}

TEST_F(Weather, QualityIsHeldToItsRangeAndSetsTheWind) {
  weather_->SetQuality(0);
  EXPECT_EQ(weather_->mQuality, 1);
  weather_->SetQuality(250);
  EXPECT_EQ(weather_->mQuality, 100);
  // The best quality, 100, is dead calm, so the drift of the layers must be zero whatever the
  // direction.
  EXPECT_EQ(weather_->mWindForce, 0.0f);
  EXPECT_EQ(rain().mf_Scroll[3][0], 0.0f);  // no wind, no drift
  EXPECT_EQ(rain().mf_Scroll[3][2], 0.0f);
  EXPECT_EQ(weather_->mTargetDrops, 0);
  // Many settings in a row, some of them above 100, give the direction the chance to leave the
  // circle. Both 0 and 360 are accepted.
  for (int i = 0; i < 2000; ++i) {
    weather_->SetQuality(static_cast<int>(world().GetRand() % 120));
    ASSERT_GE(weather_->mWindDir, 0.0f);
    ASSERT_LE(weather_->mWindDir, 360.0f);
  }
  // The effect took the last direction and force.
  CRain expected;
  // A second effect given the same direction and force works out the same scroll values, so exact
  // float comparison holds.
  expected.SetWindParameters(weather_->mWindDir, weather_->mWindForce);
  for (int layer = 0; layer < 4; ++layer)
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(rain().mf_Scroll[layer][axis], expected.mf_Scroll[layer][axis]);
}

TEST_F(Weather, BadWeatherRainsAndTheDropsFollowStepByStep) {
  weather_->SetQuality(1);
  // The target grows as quality falls below the rain's upper limit, by the integer formula spelled
  // out in the snow test. A limit of 40 fits both targets here: 1 * 100 / 40 is 2 and 98 * 600 /
  // 100 is 588; 30 * 100 / 40 is 75 and 25 * 600 / 100 is 150.
  EXPECT_EQ(weather_->mTargetDrops, 588);
  EXPECT_EQ(rain().md_Kind, 1u);
  EXPECT_EQ(rain().mf_RainSpeed, 2.5f);
  EXPECT_TRUE(weather_->mLightning);
  EXPECT_EQ(Sent(40, 33), 1);
  EXPECT_NE(weather_->mRainSoundHandle, 0);
  Turns(1);
  // Drops move towards the target by 20 a turn, so rain sets in over many turns.
  EXPECT_EQ(weather_->mCurrentDrops, 20);
  EXPECT_EQ(rain().md_Drops, 20);
  EXPECT_TRUE(weather_->IsRaining());
  // A second rainy quality keeps the loop it has.
  const int loops = Sent(40, 33);
  weather_->SetQuality(30);
  EXPECT_EQ(weather_->mTargetDrops, 150);
  // Event 33 starts the rain loop. Sending it again while a handle is held would leave two loops
  // playing.
  EXPECT_EQ(Sent(40, 33), loops);
  EXPECT_FALSE(weather_->mLightning);
}

TEST_F(Weather, FairWeatherStopsTheRainGraduallyAndFadesTheLoop) {
  weather_->SetQuality(1);
  const int32_t loop = weather_->mRainSoundHandle;
  // Set by hand to skip the thirty turns the drops would need to climb to 588.
  weather_->mCurrentDrops = 588;
  weather_->SetQuality(41);
  EXPECT_EQ(weather_->mTargetDrops, 0);
  Turns(1);
  EXPECT_EQ(weather_->mCurrentDrops, 568);
  EXPECT_EQ(gSoundSettings.rainHandle != 0, true);  // the rain level keeps its own loop going
  Turns(28);
  // 29 turns of 20 take 588 down to 8. The next step must stop at 0 and not go on to -12.
  EXPECT_EQ(weather_->mCurrentDrops, 8);
  EXPECT_EQ(weather_->mRainSoundHandle, loop);
  Turns(1);
  EXPECT_EQ(weather_->mCurrentDrops, 0);
  EXPECT_EQ(rain().md_Drops, 0);
  // The loop is held as long as drops still fall, and its handle is cleared on the turn they reach
  // zero.
  EXPECT_EQ(weather_->mRainSoundHandle, 0);
  EXPECT_EQ(gSoundSettings.rainHandle, 0);
  // At least two stops are expected: the weather's own loop and the one kept by the rain level.
  EXPECT_GE(Faded(), 2);
  EXPECT_FALSE(weather_->IsRaining());
}

TEST_F(Weather, SnowFadesTheRainLoop) {
  kit::WeatherBalance hallow;
  // The ranges overlap on purpose: 5 lies only in the snow range, 30 only in the rain range, and
  // 20 in both.
  hallow.snowLow = 0, hallow.snowHigh = 25, hallow.rainLow = 15, hallow.rainHigh = 45;
  LoadBalance(hallow);
  weather_->SetQuality(30);  // rain only
  ASSERT_NE(weather_->mRainSoundHandle, 0);
  weather_->SetQuality(5);  // snow only
  EXPECT_EQ(rain().md_Kind, 2u);
  EXPECT_EQ(rain().mf_SnowSpeed, 0.8f);
  // Snow clears the handle at once, without waiting for the drops to run out as fair weather does.
  EXPECT_EQ(weather_->mRainSoundHandle, 0);
  EXPECT_EQ(weather_->mTargetDrops, (100 - 5 * 100 / 25) * 600 / 100);
  // Where both fall, either may come.
  for (int i = 0; i < 20; ++i) {
    weather_->SetQuality(20);
    EXPECT_TRUE(rain().md_Kind == 1 || rain().md_Kind == 2);
  }
}

TEST_F(Weather, AChangeIsAnnouncedThreeDaysOnAndAppliedFourDaysLater) {
  weather_->SetQuality(60);
  Turns(69, true);  // 69 turns: just under three days of park time
  EXPECT_EQ(Posted(2), 0);
  // The 70th turn posts the forecast, and the 93rd turn after it applies the change.
  Turns(1, true);
  ASSERT_EQ(Posted(2), 1);
  ASSERT_TRUE(weather_->mForecast.mValid);
  const int32_t coming = weather_->mForecast.mQuality;
  EXPECT_EQ(weather_->mLastForecasted, world().mMacroAI.mParkTime.GetFunnyTime());
  Turns(92, true);
  EXPECT_EQ(Posted(1), 0);
  EXPECT_EQ(weather_->mQuality, 60);
  Turns(1, true);
  EXPECT_EQ(Posted(1), 1);
  EXPECT_FALSE(weather_->mForecast.mValid);
  // The forecast keeps the quality as drawn, and applying it brings it into 1 to 100, so a drawn 0
  // arrives as 1.
  EXPECT_EQ(weather_->mQuality, std::clamp(coming, 1, 100));
  EXPECT_EQ(weather_->mLastChanged, world().mMacroAI.mParkTime.GetFunnyTime());
  EXPECT_EQ(Posted(2), 1);  // the next forecast waits three days again
}

TEST_F(Weather, AnOverriddenWeatherHearsForecastsButKeepsItsQuality) {
  weather_->SetQuality(50);
  // The player's keys step from the current quality, one at a time or ten for the larger step: 50,
  // 51, then 41. They also set the override.
  WeatherUp();
  EXPECT_TRUE(weather_->mOverridden);
  EXPECT_EQ(weather_->mQuality, 51);
  WeatherDownLots();
  EXPECT_EQ(weather_->mQuality, 41);
  CMsgWeatherWarning warning(4, 5);
  CMessageCentre::Get()->PostMessage(&warning);
  EXPECT_TRUE(weather_->mForecast.mValid);
  CMsgWeather due(5);
  CMessageCentre::Get()->PostMessage(&due);
  // The change message is heard but not applied while the override stands. Once the reset lifts
  // it, the same message sets the quality to 5.
  EXPECT_EQ(weather_->mQuality, 41);
  DeactivateWeather();
  EXPECT_EQ(weather_->mQuality, 100);
  WeatherReset();
  EXPECT_FALSE(weather_->mOverridden);
  CMessageCentre::Get()->PostMessage(&due);
  EXPECT_EQ(weather_->mQuality, 5);
}

TEST_F(Weather, AStrikeWhileThunderIsPendingLeavesItAlone) {
  weather_->SetQuality(1);
  // A countdown of zero makes the next update strike. Quality 1 has already switched lightning on.
  weather_->mLightningCountdown = 0;
  Turns(1);
  ASSERT_EQ(rain().md_LightningsUsed, 1);
  EXPECT_EQ(rain().ms_Bolts[0].md_Life, 2000);
  EXPECT_NE(rain().ms_Bolts[0].md_Seed, 0u);  // seeded: it branches and flickers
  const _D3DVECTOR place = weather_->mLastLightningLocation;
  EXPECT_EQ(place.y, 300.0f);
  EXPECT_EQ(place.x, rain().ms_Bolts[0].ms_End.x);
  const int32_t pending = weather_->mThunderCountdown;
  EXPECT_TRUE(pending == 9 || pending == 10);  // 10 turns away, plus 0 or 1, less this turn
  EXPECT_EQ(weather_->mLightningNumThisPeriod, 1);
  weather_->mLightningCountdown = 0;
  Turns(1);
  ASSERT_EQ(rain().md_LightningsUsed, 2);
  // The second bolt does not restart the countdown or move the stored place; the count only loses
  // the turn that passed.
  EXPECT_EQ(weather_->mThunderCountdown, pending - 1);
  EXPECT_EQ(weather_->mLastLightningLocation.x, place.x);
  EXPECT_EQ(weather_->mLastLightningLocation.z, place.z);
  // The thunder sounds once, where the first bolt ended.
  weather_->mLightning = false;
  // Lightning is off so that no further bolt sets off new thunder. With 9 pending, the second
  // strike's turn left 8, and these 8 turns bring it to zero.
  Turns(pending - 1);
  ASSERT_EQ(Sent(40, 32), 1);
  const auto& events = sound_.audio.events;
  const auto thunder = std::find_if(events.begin(), events.end(), [](const auto& e) { return e.event == 32; });
  // The sound's position drops the fraction of x, so 612.7 would be heard at 612.
  EXPECT_EQ(thunder->position.mX, static_cast<float>(static_cast<int32_t>(place.x)));
  EXPECT_EQ(thunder->position.mY, 300.0f);
  EXPECT_EQ(weather_->mLightningNumThisPeriod, 0);
  Turns(5);
  EXPECT_EQ(Sent(40, 32), 1);
}

TEST_F(Weather, StrikesLandInsideTheLevel) {
  for (int i = 0; i < 200; ++i) {
    _D3DVECTOR start, end;
    weather_->FindLightningCoords(&start, &end);
    ASSERT_GE(start.x, 1.0f);
    ASSERT_LE(start.x, 1280.0f);
    ASSERT_GE(start.z, 1.0f);
    ASSERT_LE(start.z, 1280.0f);
    // A bolt's start is at ground height and its end 300 up, and the thunder takes its height from
    // the end.
    EXPECT_EQ(start.y, 0.0f);
    EXPECT_EQ(end.y, 300.0f);
  }
}

TEST_F(Weather, TheRecordRoundTripsAndForgetsTheOldRainLoop) {
  weather_->SetQuality(10);
  weather_->mCurrentDrops = 120;
  weather_->mLastLightningLocation = {1.5f, 300, 2.5f};
  weather_->mForecast.Set(4, 77);
  weather_->mOverridden = true;
  ASSERT_NE(weather_->mRainSoundHandle, 0);
  wml::FileSystem::CMemFile file;
  ASSERT_EQ(file.Open(512), 0);
  ASSERT_EQ(weather_->Serialise(&file, 1, 1, 2), 0);
  const int32_t size = file.GetSize();
  // One term for each stored piece, 91 bytes in all; the 12 is the three floats of the lightning
  // place. A field added to the record must be added here.
  EXPECT_EQ(size, 8 + 4 + 8 + 8 + 8 + 4 + 1 + 4 + 4 + 1 + 4 + 4 + 4 + 12 + 4 + 4 + 4 + 4 + 1);
  file.Seek(0, 0);
  // The typed null selects the constructor that takes a CSerialise pointer.
  const CSerialise* none = nullptr;
  CWeather loaded(none);
  ASSERT_EQ(loaded.Serialise(&file, 0, 1, 2), 0);
  EXPECT_EQ(loaded.mQuality, 10);
  EXPECT_EQ(loaded.mCurrentDrops, 120);
  EXPECT_EQ(loaded.mTargetDrops, weather_->mTargetDrops);
  EXPECT_EQ(loaded.mLastChanged, weather_->mLastChanged);
  EXPECT_EQ(loaded.mForecast.mQuality, 77);
  EXPECT_TRUE(loaded.mForecast.mValid);
  EXPECT_EQ(loaded.mLastLightningLocation.z, 2.5f);
  EXPECT_EQ(loaded.mWindDir, weather_->mWindDir);
  EXPECT_TRUE(loaded.mOverridden);
  // A handle names a loop playing in the session that saved, so a loaded weather must start
  // without one.
  EXPECT_EQ(loaded.mRainSoundHandle, 0);
  // A cut record fails.
  std::string bytes(static_cast<size_t>(size), '\0');
  file.Seek(0, 0);
  ASSERT_EQ(file.Read(bytes.data(), static_cast<uint32_t>(size)), size);
  wml::FileSystem::CMemFile cut;
  ASSERT_EQ(cut.Open(512), 0);
  // Leaving off just the last byte, 90 of 91, shows that even the read of the final field is
  // checked.
  cut.Write(bytes.data(), static_cast<uint32_t>(size - 1));
  cut.Seek(0, 0);
  EXPECT_EQ(loaded.Serialise(&cut, 0, 1, 2), 1);
}

}  // namespace
}  // namespace kvl::test
