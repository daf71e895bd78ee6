// A fresh world with the kit's weather balance, a recording sound library under the game's sound
// layer, and a fresh engine weather effect the park drives.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/terrain/rain.h"
#include "game/interface/MessageCentre.h"
#include "game/media/sound_layer.h"
#include "game/shell/shell_balance.h"
#include "game/world/park_sounds.h"
#include "game/world/world.h"
#include "tests/game/sound_fake.h"
#include "tests/kit/park_weather.h"

namespace kvl::test {

// Gives each test a private world with its map and macro AI initialised, a fixed random seed and
// the weather balance parsed into the global table. SetUp saves the global rain pointer and puts a
// new effect in its place, and TearDown puts the old pointer back. A derived fixture that
// overrides either must still call it.
class ParkTest : public testing::Test {
 protected:
  void SetUp() override {
    CMessageCentre::Destroy();
    savedRain_ = gei_Rain;
    rain_ = std::make_unique<CRain>();
    gei_Rain = rain_.get();
    gSoundSettings = SSoundSettings{};
    sound_.audio.nextHandle = 100;
    for (int32_t& bank : gSoundBanks) bank = 0;
    world_ = std::make_unique<CWorld>();
    world_->Allocate();
    world_->mMap.Init();
    world_->mMacroAI.Init();
    world_->SeedRand(12345);
    LoadBalance(kit::WeatherBalance{});
  }
  void TearDown() override {
    world_->DeleteAllThings();
    gWorld = nullptr;
    gWorldMap = nullptr;
    CMessageCentre::Destroy();
    // Restored before rain_ is destroyed with the fixture, so the global is not left pointing at a
    // dead effect.
    gei_Rain = savedRain_;
  }

  static void LoadBalance(const kit::WeatherBalance& balance, const kit::SamText& extra = {}) {
    kit::SamText s;
    kit::WeatherSam(s, balance);
    // The extra rows go into the same parse, after the weather rows.
    std::string text = s.Render() + extra.Render();
    ASSERT_EQ(gMainBalance.Parse("park test balance", text.data(), LOAD_REPLACE), 1);
  }

  CWorld& world() { return *world_; }
  CRain& rain() { return *rain_; }
  std::unique_ptr<CRain> rain_;
  CRain* savedRain_ = nullptr;
  std::unique_ptr<CWorld> world_;
  SoundOnScope sound_;
};

}  // namespace kvl::test
