// Ride scripts for tests: a fresh engine over a test clock, the sound layer on over a recording
// library with its categories numbered 1 to 8, scripts assembled by the kit and started from their
// bytes, and live visitors to hand them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "game/rides/rsse.h"
#include "game/world/park_sounds.h"
#include "tests/game/sound_fake.h"
#include "tests/game/world/world_fixture.h"
#include "tests/kit/rse_assembler.h"

namespace kvl::test {

class RsseTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();  // the engine starts afresh
    now_ = 1000;
    saved_clock_ = gRsseClock;
    gRsseClock = [] { return now_; };
    for (int i = 0; i < kSoundBankSlots; ++i) gSoundBanks[i] = i + 1;
    ClearSounds();
  }
  void TearDown() override {
    RSSE_Close();
    for (int i = 0; i < kSoundBankSlots; ++i) gSoundBanks[i] = 0;
    gRsseClock = saved_clock_;
    WorldTest::TearDown();
  }
  static kit::RseFile Assemble(const std::string& source) {
    std::string error;
    kit::RseFile file = kit::AssembleRse(source, &error);
    EXPECT_EQ(error, "");
    return file;
  }
  static uint32_t StartFile(const kit::RseFile& file, uint32_t owner = 0) {
    const auto bytes = file.Bytes();
    return RSSE_InitScriptFromBytes(bytes.data(), bytes.size(), "Rides:Test:ride.rse", owner, 1);
  }
  static uint32_t Start(const std::string& source, uint32_t owner = 0) { return StartFile(Assemble(source), owner); }
  // Started with a slice on every step from the first.
  static uint32_t StartTurbo(const std::string& source) {
    const uint32_t id = Start(source);
    if (RSSE_SCRIPT* s = RSSE_GetScriptPointer(id)) s->turbo = 1;
    return id;
  }
  static RSSE_SCRIPT* S(uint32_t id) { return RSSE_GetScriptPointer(id); }
  static int32_t Var(uint32_t id, int n) { return RSSE_Getvar(S(id), n); }
  static void Ticks(int n) {
    for (int i = 0; i < n; ++i) RSSE_Tick();
  }
  // A walking visitor of the park.
  uint32_t Visitor() { return Make(CThing::MODEL_PERSON)->GetThingId(); }

  // What reached the sound library, in order.
  using Call = RecordingAudio::Call;
  const std::vector<Call>& Calls() const { return sound_.audio.calls; }
  void ClearSounds() { sound_.audio.calls.clear(); }

  SoundOnScope sound_;
  static inline uint32_t now_ = 0;
  uint32_t (*saved_clock_)() = nullptr;
};

}  // namespace kvl::test
