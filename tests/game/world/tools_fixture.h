// The kit's level in a new world with the editing tools started, the kit's placing ride types
// loaded, and the mouse driven as the game view drives it: the pointed cell set in the interface,
// the per-frame handler, then the press or release.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/economy/advisor.h"
#include "game/economy/bank_account.h"
#include "game/economy/object.h"
#include "game/input/mouse.h"
#include "game/interface/Intrface.h"
#include "game/interface/MessageCentre.h"
#include "game/panels/ui_all_kids.h"
#include "game/panels/ui_main.h"
#include "game/rides/ride_db.h"
#include "game/rides/ride_instances.h"
#include "game/save/action_recorder.h"
#include "game/save/save_vars.h"
#include "game/shell/exit_error.h"
#include "game/world/cell_tools.h"
#include "game/world/dynamic_cell_meshes.h"
#include "game/world/park_sounds.h"
#include "game/world/ride_footprints.h"
#include "game/world/world.h"
#include "host/msl.h"
#include "studio/FileSystem.h"
#include "tests/game/rides/ride_db_support.h"
#include "tests/game/sound_fake.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/economy_sam.h"
#include "tests/kit/game_data.h"
#include "tests/kit/save_files.h"

namespace kvl::test {

// Ride type ids of the kit's placing types.
enum : ObjectId {
  kRide3 = 2001,
  kRide4 = 2002,
  kRide5 = 2003,
  kRide6 = 2004,
  kShop = 2005,
  kKart = 2006,
  kPylonRide = 2007,
  kForeignBoats = 2008,
};

class ToolsLevel : public RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    data_ = kvl::kit::Minimal();
    AddType("ride3", kvl::kit::PlacedRide(3, 3));
    AddType("ride4", kvl::kit::PlacedRide(4, 4));
    AddType("ride5", kvl::kit::PlacedRide(5, 5));
    AddType("ride6", kvl::kit::PlacedRide(6, 3));
    AddType("shop", kvl::kit::PlacedShop());
    kvl::kit::PlacementType kart = kvl::kit::PlacedKartRide();
    kart.adjust[1] = -2;  // the track blocks stand on the row above the footprint
    AddType("kart", kart);
    kvl::kit::PlacementType pylon = kvl::kit::PlacedRide(3, 3);
    pylon.shape = {"8*S", "**>", "***"};
    AddType("pylon", pylon);
    // A ride of a track-ride kind the game has none of (a converted world's own).
    AddType("boats", kvl::kit::PlacedRide(3, 3));
    data_.Sam("data:rides:boats:boats.sam").Set("Bumper.BumperType", 3);
    data_.WriteGameFolder(game());
    NewWorld();
  }
  void TearDown() override {
    EndWorld();
    RootsTest::TearDown();
  }

  void AddType(const std::string& name, const kvl::kit::PlacementType& type) {
    data_.Sam("data:rides:" + name + ":" + name + ".sam") = type.Sam();
    names_.push_back(name);
  }

  // A new world of the kit's level, as the game object makes one for each level.
  void NewWorld() {
    EndWorld();
    gExitError = {};
    ResetRideTypes();
    CMessageCentre::Destroy();
    ClearRideInstanceTable();  // so a replayed world's queue meshes get the same handles
    world_ = std::make_unique<CWorld>();
    world_->Allocate();
    ASSERT_EQ(world_->SetupNewLevel("data:levels:jungle"), 1);
    for (size_t i = 0; i < names_.size(); ++i) {
      const std::string path = "data:rides:" + names_[i] + ":" + names_[i] + ".sam";
      const std::u16string name(names_[i].begin(), names_[i].end());
      ASSERT_EQ(LoadRideRecord(static_cast<uint16_t>(kRide3 + i), name.c_str(), path.c_str()), 1)
          << BalanceLastDiagnostic();
    }
    LLCC_SystemInit(128, 128);
    LLCC_SystemLoadCosts();
    // The tool tests build anywhere: the land outside the kit's fence joins the park too.
    if (openWholeMap_)
      for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) Cell(x, y)->UnSetFlag(MAPFLAG_OUTSIDE);
    // Path tiles throw a coin for their variant: each world starts from the same throw.
    msl_srand(1);
    gTileRandomFlag = 0;
    Bank()->mBalance = 100000;
    gSelectedObject = 0;
    gUIMainShiftState = 0;
    gAdvisorCalls.clear();
    sound_.audio.events.clear();
    gSoundBanks[kInterfaceSounds] = kInterfaceSounds + 1;
    gIntrface.mPointedCell = 0;
  }
  void EndWorld() {
    CMouse::Destroy();
    if (world_) world_->ExitLevel();
    world_.reset();
    gWorld = nullptr;
    gWorldMap = nullptr;
    CMessageCentre::Destroy();
    gResidualValuePercentage = nullptr;
    gSoundBanks[kInterfaceSounds] = 0;
  }

  CBankAccount* Bank() { return static_cast<CBankAccount*>(world_->GetBankAccount()); }
  CMapCell* Cell(int x, int y) { return world_->mMap.GetMapCell(x, y); }
  int32_t Mode(int x, int y) { return Cell(x, y)->mType; }

  // The game view: pointer over a cell, a frame, then the button.
  void Point(int x, int y) {
    gIntrface.mPointedCell = CMap::IdOf(x, y);
    CMouse::Get()->ImmediateMouseHandler(++frame_, 0);
  }
  void Press(int x, int y) {
    Point(x, y);
    CMouse::Get()->ProcessIngameMouse(240, 1, frame_, 0);
  }
  void Release(int x, int y) {
    Point(x, y);
    CMouse::Get()->ProcessIngameMouse(240, 0, frame_, 0);
  }
  void Click(int x, int y) {
    Press(x, y);
    Release(x, y);
  }
  void Tool(CMouseMode* mode) { CMouse::Get()->AssignMouseMode(mode); }

  // The map's part of the world stream.
  std::string MapBytes() {
    wml::FileSystem::CMemFile file;
    EXPECT_EQ(file.Open(65536), 0);
    EXPECT_EQ(world_->mMap.Serialise(&file, 1, 0, 0), 0);
    std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
    file.Seek(0, 0);
    file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
  }

  // The recorder's action file as it stands.
  static std::string Recorded() {
    std::string bytes(gActionRecorder.RecordingSize(), '\0');
    gActionRecorder.CopyRecording(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    return bytes;
  }
  // The records after the placeholder.
  static std::string RecordedActions() { return Recorded().substr(kPlaceholderRecordSize); }
  // Loads a recording as a save's recorder module does and replays it at once.
  static void LoadAndReplay(const std::string& recording) {
    wml::FileSystem::CMemFile file;
    ASSERT_EQ(file.Open(512), 0);
    const std::string module = kvl::kit::RecordingModule(0, recording);
    file.Write(module.data(), static_cast<uint32_t>(module.size()));
    file.Seek(0, 0);
    ASSERT_EQ(gActionRecorder.Serialise(&file, 0, 1, 0), 0);
    gActionRecorder.ReplayRecording(CActionRecorder::REPLAY_AT_ONCE);
  }

  int AdviceCount(int32_t message) {
    int n = 0;
    for (const AdvisorCall& a : gAdvisorCalls) n += !a.cancel && a.message == message;
    return n;
  }
  // Tool sounds the sound layer played: events of the interface category.
  int SoundCount(int32_t event) {
    int n = 0;
    for (const RecordingAudio::Event& e : sound_.audio.events)
      n += e.category == kInterfaceSounds + 1 && e.event == static_cast<uint32_t>(event);
    return n;
  }
  int ToolSoundsPlayed() const {
    int n = 0;
    for (const RecordingAudio::Event& e : sound_.audio.events) n += e.category == kInterfaceSounds + 1;
    return n;
  }
  static constexpr int kInterfaceSounds = 3;

  kvl::kit::GameData data_;
  std::vector<std::string> names_;
  std::unique_ptr<CWorld> world_;
  int frame_ = 10;
  bool openWholeMap_ = true;
  SoundOnScope sound_;
};

}  // namespace kvl::test
