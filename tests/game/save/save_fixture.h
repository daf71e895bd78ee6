// Saved-game tests: a user folder to save into, the game's own notices and identity word for the
// kit's writer, and the globals a load touches put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "game/save/action_recorder.h"
#include "game/save/save_load.h"
#include "game/save/save_notices.h"
#include "game/save/save_vars.h"
#include "game/world/world.h"
#include "host/game_paths.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/save_files.h"

namespace kvl::test {

class SaveTest : public RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    std::filesystem::create_directories(user() / "save");
    CSaveLoad::UseModules(nullptr, 0);
    gSaveLoad.mLastError = 0;
    std::memset(gParkRequiredRides, 0, sizeof gParkRequiredRides);
    std::memset(gRidesOwned, 0, sizeof gRidesOwned);
    gActionRecorder.ResetActionRecording();
  }
  void TearDown() override {
    CSaveLoad::UseModules(nullptr, 0);
    std::memset(gParkRequiredRides, 0, sizeof gParkRequiredRides);
    std::memset(gRidesOwned, 0, sizeof gRidesOwned);
    gActionRecorder.ResetActionRecording();
    RootsTest::TearDown();
  }

  // The head this build writes for an English park.
  static kit::SaveHead Head() {
    kit::SaveHead head;
    head.notice.assign(gSaveLegalText[0], gSaveLegalTextLength[0]);
    head.identity = gSaveFileKey;
    return head;
  }
  std::filesystem::path HostOf(const char* gamePath) { return user() / "save" / (std::string(gamePath).substr(5)); }
  void PutSave(const char* gamePath, const std::string& bytes) {
    std::ofstream(HostOf(gamePath), std::ios::binary) << bytes;
  }
  std::string ReadSave(const char* gamePath) {
    std::ifstream in(HostOf(gamePath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

}  // namespace kvl::test
