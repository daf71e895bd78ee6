// The replay's tables and log lines, the key and log hooks, the saved-size game object and the
// ".sam" registry.
#include "launcher/startup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "assets/formats/sam_check.h"
#include "base/game_switches.h"
#include "game/input/key_tables.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/rides/ride_db.h"
#include "game/save/action_recorder.h"
#include "game/save/file_paths.h"
#include "game/shell/player_settings.h"
#include "game/shell/shell_balance.h"
#include "game/view/camera.h"
#include "game/world/map.h"
#include "game/world/thing.h"
#include "game/world/world.h"
#include "launcher/hooks.h"
#include "launcher/resolution_world.h"
#include "launcher/sam_tables.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kvl::keys;

// Rows without a routine are skipped; the keys of the others must rise strictly, so a duplicate
// key fails as well as a swapped pair. The 80 routines and the two library lines logged ahead of
// them make the 82 lines.
TEST(StaticInitialisers, ReplayLogsEightyTwoLinesInTableOrder) {
  int withRoutine = 0;
  uint32_t lastKey = 0;
  for (const StaticInitialiserRow& row : kStaticInitialisers) {
    if (!row.routine) continue;
    ++withRoutine;
    EXPECT_GT(row.key, lastKey) << row.name;
    lastKey = row.key;
  }
  EXPECT_EQ(withRoutine, 80);

  testing::internal::CaptureStderr();
  RunStaticInitialisers();
  const std::string err = testing::internal::GetCapturedStderr();
  // Once the replay has returned, no row may still count as the running one.
  EXPECT_EQ(RunningStaticInitialiser(), nullptr);
  std::vector<std::string> lines;
  // Each pass takes the text up to the next newline and moves one past it; a last piece without a
  // newline would not be counted.
  for (size_t at = 0, end; (end = err.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(err.substr(at, end - at));
  ASSERT_EQ(lines.size(), 82u) << err;
  EXPECT_EQ(lines[0], "platform: library initialiser 0x1002971c __sinit_QdMaths_cpp");
  EXPECT_EQ(lines[1], "platform: library initialiser 0x1001bae4 __sinit_AudioPlaceHolder_cpp");
  EXPECT_EQ(lines[2], "platform: static initialiser 0x1000757c __sinit_3DFont_cpp");
  EXPECT_EQ(lines[81], "platform: static initialiser 0x1023331c __sinit_KVGlobals_cpp");
  EXPECT_EQ(err.find("__sinit_KVMain_cpp"), std::string::npos);
}

// Whatever an earlier game left, the replay gives the thing table, the pending deletions, the map's
// time stamps, the ride database and the action recorder their start state.
TEST(StaticInitialisers, TheReplayPutsTheGamesGlobalsBack) {
  // Static, so the object outlives the test and the global pointers to it cannot dangle, even if a
  // check fails.
  static CThing leftOver(MapId{1}, CThing::MODEL_OBJECT);
  gThingArray[5].thing = &leftOver;
  gUsedThingHead = &gThingArray[5];
  gPendingDeleteList.AddHead(ThingId{5});
  gMapTimeStamp = 99;
  gWinningAnimThing = 7;
  gRideDatabase.mNumRides = 0;
  // Makes the recorder differ from a fresh one, so that the size checked after the replay proves a
  // reset.
  gActionRecorder.RecordAction(ACTION_LMB_DOWN, (unsigned char)1, (unsigned char)2);
  gActionRecorder.mReplaying = 1;

  testing::internal::CaptureStderr();
  RunStaticInitialisers();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(gThingArray[5].thing, nullptr);
  EXPECT_EQ(gUsedThingHead, nullptr);
  EXPECT_EQ(gPendingDeleteList.GetCount(), 0);
  EXPECT_EQ(gMapTimeStamp, 0u);
  EXPECT_EQ(gWinningAnimThing, 0);
  EXPECT_EQ(gRideDatabase.Count(), 0);
  // A fresh recorder holds its opening placeholder alone and records.
  EXPECT_EQ(gActionRecorder.RecordingSize(), 129u);
  EXPECT_EQ(gActionRecorder.mReplaying, 0);
  EXPECT_TRUE(gActionRecorder.IsRecording());
}

// Window given the keyboard focus in the textFocused row, where a camera key must get 0 although
// all three settings are on.
struct FocusedText : InterfaceWindow {
  FocusedText() : InterfaceWindow(nullptr, 0, 0, 0, 0, 10, 10) {}
  int32_t WhatAmI() override { return 5; }
};

// The answer is the value of the setting that applies, not a plain yes: with several at 7, key 3
// gives 7, and with wasd at 2, kW gives 2 while kQ gives 0. The free camera alone lets Page Down
// through but not F.
TEST(KeyHooks, KeysHeldTogetherFollowTheCameraSettings) {
  struct Case {
    uint8_t several, wasd, free;
    bool textFocused;
    int key;
    uint8_t together;
  };
  const Case cases[] = {
      {0, 0, 1, false, kPageDown, 1}, {0, 0, 1, false, 3 /* F */, 0}, {0, 2, 0, false, kW, 2},
      {0, 2, 0, false, kQ, 0},        {7, 0, 0, false, 3, 7},        {7, 1, 1, true, kW, 0},
      {0, 0, 0, false, kW, 0},
  };
  FocusedText field;
  for (const Case& c : cases) {
    gSeveralKeysSetting = c.several;
    gPortWasdCamera = c.wasd;
    gPortFreeCamera = c.free;
    gUIKeyboardWindow = c.textFocused ? &field : nullptr;
    EXPECT_EQ(PortKeyTogether(c.key), c.together) << "key " << c.key;
  }
  gSeveralKeysSetting = gPortWasdCamera = gPortFreeCamera = 0;
  // The field is a local object, so the global must let go of it before the test ends.
  gUIKeyboardWindow = nullptr;
}

// One kW release has to undo both cameras' holds: place 4 of the free camera, which holds kUp, and
// slot 0 of the WASD camera, which holds kPad8. Bit 8 belongs to another place and must survive,
// so heldBits goes from 0x110 to 0x100.
TEST(KeyHooks, StrayKeyUpReleasesBothCameras) {
  InitialiseKeytables();
  constexpr int16_t kUp = 0x2600, kPad8 = 0x68;  // zoom in (id 0), scroll forward (id 13)
  gKeyTableCamera->KeyDown(kUp, 0);
  gKeyTableCamera->KeyDown(kPad8, 0);
  gPortFree = {};
  gPortFree.heldBits = (1u << 4) | (1u << 8);
  gPortFree.heldKeys[4] = kUp;
  gPortWasdHeld[0] = kPad8;
  PortWasdStrayKeyUp(kW);
  EXPECT_EQ(gKeyTableCamera->GetState(0), 0);
  EXPECT_EQ(gKeyTableCamera->GetState(13), 0);
  EXPECT_EQ(gPortFree.heldBits, 1u << 8);
  EXPECT_EQ(gPortFree.heldKeys[4], 0);
  EXPECT_EQ(gPortWasdHeld[0], 0);

  // The key is down in the table again, but no place records it now, so the stray release must
  // leave its state at 1.
  gKeyTableCamera->KeyDown(kUp, 0);
  PortWasdStrayKeyUp(kW);  // nothing held: only the flag
  PortWasdStrayKeyUp(3);   // not a camera key
  EXPECT_EQ(gKeyTableCamera->GetState(0), 1);
  EXPECT_EQ(gPortFree.heldBits, 1u << 8);
  DeInitialiseKeyTables();
}

// The page keys hold the free camera's places as the start-up's table gives them: the real Page Up
// (116) place 9, the real Page Down (121) place 10.
TEST(KeyHooks, StrayPageKeysReleaseTheCamerasOwnPlaces) {
  InitialiseKeytables();
  constexpr int16_t kUp = 0x2600;
  // Both bits are set in each pass, so releasing the wrong place would show. For Page Up heldBits
  // starts at 0x600 and must end at 0x400; for Page Down it must end at 0x200.
  for (const auto& [key, place, other] : {std::tuple{kPageUp, 9, 10}, std::tuple{kPageDown, 10, 9}}) {
    gKeyTableCamera->KeyDown(kUp, 0);
    gPortFree = {};
    gPortFree.heldBits = (1u << place) | (1u << other);
    gPortFree.heldKeys[place] = kUp;
    PortWasdStrayKeyUp(key);
    EXPECT_EQ(gPortFree.heldBits, 1u << other) << key;
    EXPECT_EQ(gPortFree.heldKeys[place], 0) << key;
    EXPECT_EQ(gKeyTableCamera->GetState(0), 0) << key;
  }
  // The last pass leaves the other place's bit set, so the state is cleared for later tests.
  gPortFree = {};
  DeInitialiseKeyTables();
}

// The running count is an argument, so the limit is reached without eight real errors: 7 gives the
// plain line, 8 adds the closing note. The error code is padded to four hex digits.
TEST(KeyHooks, EighthGlErrorSaysNoMoreAreLogged) {
  testing::internal::CaptureStderr();
  LogGlErrorTaken(0x502, 7);
  LogGlErrorTaken(0x502, 8);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "platform: gl_error_drain: OpenGL error 0x0502 was pending before a texture bind (7 so far)\n"
            "platform: gl_error_drain: OpenGL error 0x0502 was pending before a texture bind (8 so far; no more "
            "are logged)\n");
}

// A saved code has one of three forms: a plain number, group * 256 + preset, or 0x40000000 + width
// * 32768 + height. For example 2 * 256 + 4 starts preset 4, and 1920 by 1080 starts preset 5 with
// its own ratio. In the other rows the world keeps the 10 it was built with.
TEST(SavedGameSize, StartPresetFollowsTheSavedCode) {
  struct Case {
    const char* name;
    int32_t code;
    uint8_t savedSize, savedShape;
    // 0 sets no limit: 1920 by 1080 is accepted with it and refused with 1024.
    int32_t largest;
    int preset;
    float ratio;
    // 1920 / 1080 equals the 16:9 the test starts from, so the preset and this width, not the
    // ratio, show that the explicit size was taken.
    int32_t startWide;
  };
  const float wide = 16.0f / 9.0f;
  const Case cases[] = {
      {"plain number", 5, 1, 1, 0, 10, wide, 0},
      {"--resolution given", 4 * 256 + 3, 0, 1, 0, 10, wide, 0},
      {"group at its own shape", 2 * 256 + 4, 1, 1, 0, 4, 0.0f, 0},
      {"group with --aspect", 2 * 256 + 4, 1, 0, 0, 4, wide, 0},
      {"group too large", 4 * 256 + 10, 1, 1, 2048, 10, wide, 0},
      {"explicit size", 0x40000000 + 1920 * 32768 + 1080, 1, 1, 0, 5, 1920.0f / 1080.0f, 1920},
      {"explicit too large", 0x40000000 + 1920 * 32768 + 1080, 1, 1, 1024, 10, wide, 0},  // 1820x1024 does not fit either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gPlayerSettings.savedResolution = c.code;
    gStartAtSavedSize = c.savedSize;
    gStartAtSavedShape = c.savedShape;
    gPortLargestGameSize = c.largest;
    gUIWideAspect = wide;
    // Cleared for each row, or the 1920 of "explicit size" would still be there when "explicit too
    // large" expects 0.
    gPortStartWide = gPortStartHigh = 0;
    ResolutionOverrideWorld world(10);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(world.Initialise());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(world.Preset(), c.preset);
    EXPECT_EQ(gResolutionBalance.Int(RESOLUTION_RESOLUTION), c.preset);
    EXPECT_FLOAT_EQ(gUIWideAspect, c.ratio);
    EXPECT_EQ(gPortStartWide, c.startWide);
  }
  gUIWideAspect = 0.0f;
  gPortLargestGameSize = 0;
  gPortStartWide = gPortStartHigh = 0;
}

// The lookup ignores the folder and the letter case: "data/OnlineOverride.sam" finds the table of
// "onlineoverride.sam". A name that is not registered gives an empty table.
TEST(SamRegistry, EveryFileNameAnswersAndRegisteringAgainChangesNothing) {
  const char* const names[] = {"standard.sam", "easy_standard.sam", "online_standard.sam", "global.sam",
                               "hoardings.sam", "endhoardings.sam", "sound.sam", "online.sam", "onlineoverride.sam",
                               "low.sam", "med.sam", "high.sam", "_resolution.sam", "challenges.sam", "coaster.sam",
                               "rides.sam", "shops.sam", "sideshow.sam", "features.sam", "upgrades.sam",
                               "online_rides.sam", "advisor.sam"};
  RegisterSamTables();
  RegisterSamTables();
  for (const char* name : names) EXPECT_FALSE(kvl::assets::SamTableFor(name).empty()) << name;
  const auto online = kvl::assets::SamTableFor("online.sam");
  const auto override = kvl::assets::SamTableFor("data/OnlineOverride.sam");
  // The sizes must agree first, because memcmp reads online.size() entries from both tables.
  ASSERT_EQ(online.size(), override.size());
  EXPECT_EQ(memcmp(online.data(), override.data(), online.size() * sizeof online[0]), 0);
  EXPECT_TRUE(kvl::assets::SamTableFor("unknown.sam").empty());
}

// The edition comes from the top folder and the name is looked up in lower case: "us/Korvo
// Data/DATA/Sound.sam" is found as "data/sound.sam" of "us", while "saffron/data/low.sam" has no
// "Korvo Data" level in between.
TEST(SamRegistry, ShippedTextsComeFromTheImportedCopy) {
  kvl::test::TempDir data;
  std::filesystem::create_directories(data / "us/Korvo Data/DATA/levels/Jungle");
  std::filesystem::create_directories(data / "saffron/data");
  // Binary mode keeps "\r\n" as written on every platform, and the temporary stream closes at the
  // end of the statement, so the file is complete before it is loaded.
  std::ofstream(data / "us/Korvo Data/DATA/Sound.sam", std::ios::binary) << "Sound.Volume 5\r\n";
  std::ofstream(data / "us/Korvo Data/DATA/levels/Jungle/global.sam", std::ios::binary) << "Park.Size 3\r\n";
  std::ofstream(data / "saffron/data/low.sam", std::ios::binary) << "Options.Detail 1\r\n";

  EXPECT_EQ(kvl::launcher::LoadSamOriginals(data.path()), 3u);
  const kvl::assets::SamDefault* sound = kvl::assets::FindSamDefault("us", "data/sound.sam");
  ASSERT_NE(sound, nullptr);
  // Built from pointer and length, so the check covers the exact bytes and needs no terminating
  // null.
  EXPECT_EQ(std::string(sound->text, sound->length), "Sound.Volume 5\r\n");
  EXPECT_NE(kvl::assets::FindSamDefault("us", "data/levels/jungle/global.sam"), nullptr);
  EXPECT_NE(kvl::assets::FindSamDefault("saffron", "data/low.sam"), nullptr);
  // An edition without its own copy gets nothing, even though "us" has a file of that name.
  EXPECT_EQ(kvl::assets::FindSamDefault("eur", "data/sound.sam"), nullptr);
  RegisterSamTables();  // the start-up registers again: the texts stay
  EXPECT_EQ(kvl::assets::SamDefaultCount(), 3u);
}

}  // namespace
