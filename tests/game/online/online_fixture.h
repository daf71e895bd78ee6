// What the online system's tests share: a fake back end whose lists the test fills, and a fixture
// with the interface up, a user folder of its own and one online tick per frame.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "game/game_text.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/online/library_connections.h"
#include "game/online/online_login_panel.h"
#include "game/online/online_system.h"
#include "game/online/signup_scripts.h"
#include "game/panels/error_queue.h"
#include "game/save/file_paths.h"
#include "game/save/user_info.h"
#include "game/shell/korvoland.h"
#include "studio/draw/XnFontRenderParams.h"
#include "tests/game/interface/kit_test_font.h"
#include "tests/online/loom_fixture.h"
#include "tests/sound/device/log_capture.h"

namespace online_test {

namespace online = kvl::online;
namespace fs = std::filesystem;
using kvl::online::signup::kNameBox;
using kvl::online::signup::kPasswordBox;
using kvl::online::signup::kResetButton;
using kvl::online::signup::kSignButton;

// The time never moves, so whatever the interface measures with this clock sees no time pass
// between ticks and a test's result doesn't depend on how fast it runs.
class LoginClock : public clockTickFunction {
 public:
  uint32_t tickyticky() override { return 100000; }
};

// Answers from plain fields that a test sets through service_ before it ticks, and keeps what it
// was sent so that the test can look at it afterwards.
struct FakeService : online::Backend {
  bool accept = true;
  std::u16string name, password;
  std::string details = "OnlineInfo.CityServer \"city.test\"\n";
  // The result is filled in even when accept is false, so a refused login still carries a player
  // id and only the returned value tells the two apart. The child lock 0x30 has bits 0x10 and 0x20
  // set.
  bool Login(const std::u16string& n, const std::u16string& p, online::LoginResult& result) override {
    name = n;
    password = p;
    result.playerId = 41;
    result.customerId = 42;
    result.email = u"ann@example.test";
    result.childLock = 0x30;
    result.avatarId = 3;
    return accept;
  }
  std::string GameServerDetails() override { return details; }
  // This text starts with a byte order mark and ServerNews has none, so both forms reach the
  // reader. The escape ends at the g only because g is no hex digit; a text starting with a to f
  // would be swallowed into it.
  std::u16string GameNews(uint16_t) override { return u"\xFEFFgame news"; }
  std::u16string ServerNews(uint16_t) override { return u"server news"; }
  std::vector<online::City> cities;
  std::vector<online::Theme> themes;
  std::vector<online::Server> servers;
  std::vector<online::Park> parks;
  std::vector<int32_t> visited;
  int listAsks = 0;
  bool publishes = true;
  online::Publish published;
  // The comma counts the request first and then returns the list, so listAsks staying 0 proves
  // that no city list was asked for.
  std::vector<online::City> CityList() override { return ++listAsks, cities; }
  std::vector<online::Theme> ThemeList() override { return themes; }
  std::vector<online::Server> LogicalServerList() override { return servers; }
  // The city, owner or id asked for is ignored here and in the three calls below: the same parks
  // come back for each of them.
  std::vector<online::Park> ParksInCity(int32_t) override { return parks; }
  std::vector<online::Park> ParksInCityTop10(int32_t) override { return parks; }
  std::vector<online::Park> ParksInWorldByOwner(const std::u16string&) override { return parks; }
  std::vector<online::Park> ParkByID(int32_t) override { return parks; }
  bool PublishPark(const online::Publish& p) override {
    published = p;
    return publishes;
  }
  void MarkParkVisited(int32_t id) override { visited.push_back(id); }
  void UnpublishPark(int32_t, int32_t) override {}
  bool SendMail(const online::Mail&) override { return false; }
};

// The -1 shows that the callback has not run, since a real result would overwrite it.
struct Outcome {
  int calls = 0;
  int failed = -1;
  const void* context = nullptr;
};
inline Outcome gOutcome;
// The callback is a plain function pointer and can't reach the fixture, so the result goes through
// a global that SetUp clears for each test.
inline void AfterLogin(int failed, const void* context) {
  ++gOutcome.calls;
  gOutcome.failed = failed;
  gOutcome.context = context;
}

class OnlineSystemTest : public kvl::test::LoomTest {
 protected:
  void SetUp() override {
    LoomTest::SetUp();
    UI_SetClockTickFunction(&clock_);
    UI_SetRealScreenRez(1024, 768);
    UI_InitSystem(128, 2048, 0);
    // The wrappers keep a pointer to this fixture's font, which is why TearDown has to take it out
    // again before the fixture is destroyed.
    for (InterfaceFontWrapper& wrapper : gUIFontTable) wrapper.SetStudioFont(&font_);
    UI_ClearErrors();
    // The process id keeps test processes running side by side apart. Tests within one process
    // share the path, so leftovers are removed first.
    dir_ = fs::temp_directory_path() / ("kvl_online_login_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Each global is saved before it is overwritten; TearDown puts the saved values back for the
    // next test.
    savedUser_ = kvl::config().userFolder;
    savedConfig_ = gOnlineConfig;
    kvl::config().userFolder = dir_;
    savedData_ = gKVFileInfo.GetDataPath();
    gKVFileInfo.SetDataPath("data");
    // Ownership passes to SetBackend, and service_ is only a borrowed pointer that must not be
    // used once TearDown has set the back end to null.
    auto service = std::make_unique<FakeService>();
    service_ = service.get();
    online::SetBackend(std::move(service));
    gOnlineConfig.loginServer = gOnlineConfig.newsServer = "service.test";
    gOutcome = {};
    CFSOnlineSystem::DeleteInstance();
  }
  // The order matters: the online system goes first, then the panel, whose message needs Pump
  // while the interface is still up, and only then the back end and the interface itself.
  void TearDown() override {
    CFSOnlineSystem::DeleteInstance();
    if (gPortOnlineLoginPanel) UI_SendMessage(gPortOnlineLoginPanel, 4, 0, 0);
    Pump();
    online::Connections().clear();
    online::SetBackend(nullptr);
    UI_ClearErrors();
    UI_CloseSystem();
    for (InterfaceFontWrapper& wrapper : gUIFontTable) wrapper.SetStudioFont(nullptr);
    // Drawn text leaves its font in the game text's shared parameters; that font is this fixture's.
    gText.mRenderParams.SetFont(nullptr);
    UI_SetClockTickFunction(nullptr);
    UI_SetRealScreenRez(0, 0);
    kvl::config().userFolder = savedUser_;
    gOnlineConfig = savedConfig_;
    gKVFileInfo.SetDataPath(savedData_.c_str());
    fs::remove_all(dir_);
    LoomTest::TearDown();
  }
  static void Pump() { UI_DispatchMessages(4096); }
  // Messages are dispatched after every tick, so what one tick sends to the interface is handled
  // before the next tick begins.
  static void Tick(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      CFSOnlineSystem::Instance()->Tick();
      Pump();
    }
  }
  // Types the name and password into the open panel and presses OK.
  static void Enter(const char16_t* name, const char16_t* password) {
    // A failed ASSERT returns from this helper only; the calling test carries on after it.
    ASSERT_NE(gPortOnlineLoginPanel, nullptr);
    gPortOnlineLoginPanel->GetWindow(kNameBox)->SetText(name);
    gPortOnlineLoginPanel->GetWindow(kPasswordBox)->SetText(password);
    UI_SendMessage(gPortOnlineLoginPanel, 256, -1, 0);
    Pump();
  }
  fs::path Override() const { return dir_ / "data" / "onlineoverride.sam"; }

  LoginClock clock_;
  KitTestFont font_{8, 12};
  FakeService* service_ = nullptr;
  fs::path dir_, savedUser_;
  std::string savedData_;
  OnlineConfig savedConfig_;
};

}  // namespace online_test
