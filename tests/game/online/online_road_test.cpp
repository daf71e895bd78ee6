// The online road over loopback: the framed-protocol test server answers the login, the news and
// the city lists, and a real FTP server (pyftpdlib) serves a published park, which the download
// fetches, checks and puts in the player's online folder; the visit is reported to the city server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "game/online/online_menu.h"
#include "game/online/pointer_words.h"
#include "game/save/save_load.h"
#include "game/save/save_notices.h"
#include "host/game_paths.h"
#include "online/loom_frame.h"
#include "online/loom_lines.h"
#include "online/loom_pump.h"
#include "tests/game/online/online_fixture.h"
#include "tests/kit/loom_server.h"
#include "tests/kit/online_replies.h"
#include "tests/kit/save_files.h"
#include "tests/support/loopback_ftp.h"

namespace online_test {

namespace kit = kvl::kit;
namespace loom = kvl::online::loom;

uint32_t QueryOf(const std::string& payload) {
  if (payload.size() < 52) return 0;
  return uint32_t{static_cast<uint8_t>(payload[48])} << 24 | uint32_t{static_cast<uint8_t>(payload[49])} << 16 |
         uint32_t{static_cast<uint8_t>(payload[50])} << 8 | static_cast<uint8_t>(payload[51]);
}

int gDownloadFailed = -1;
int gListsDone = 0;
void AfterRoadDownload(int failed, const void*) { gDownloadFailed = failed; }
void AfterRoadList(int32_t status, const void*, void*) { gListsDone += status == 0 ? 1 : 100; }

class OnlineRoad : public OnlineSystemTest {
 protected:
  void TearDown() override {
    loom::SetServer("");
    unsetenv("KVL_ONLINE_FTP_PORT");
    SetConfiguredOnlineHost("");
    OnlineSystemTest::TearDown();
  }
  // Frames until done, at most the time given: the client's pump, the online tick, the interface.
  static bool FramesUntil(const std::function<bool()>& done, int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      loom::Pump();
      Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
};

TEST_F(OnlineRoad, LoginNewsListsAndAPublishedParkFetchedOverLoopback) {
  if (std::system("/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null") != 0)
    GTEST_FAIL() << "python3-pyftpdlib is missing: scripts/setup.sh installs it";
  online::SetBackend(nullptr);
  gListsDone = 0;
  gDownloadFailed = -1;

  // What the city server lists: one city, one park in it, a theme, the park's one ride and the
  // download server.
  kit::KitCity city;
  city.id = 1;
  city.world = u"harbour";  // the city's folder on the download server
  kit::KitPark park;
  park.col13 = 1;  // the city
  park.votes = 9;  // the theme
  park.visited = 0;
  park.rides = "1";  // ride 1
  const std::string key = loom::LoomGuidText(park.guid.data());
  ASSERT_EQ(key.size(), 36u);
  kit::KitRide ride;
  ride.a = 9;  // the theme
  ride.d = 1;  // the ride number
  ride.text = u"rides/wheel.wad";
  kit::KitServer download;
  download.kind = 1;
  download.host = u"127.0.0.1";
  download.note = u"parks";

  kit::SaveHead head;
  head.notice = gSaveLegalText[0];
  head.identity = gSaveFileKey;
  const std::string parkFile = kit::SaveFile(head, std::string(20000, 'm'));
  fs::create_directories(dir_ / "served" / "parks" / "harbour");
  std::ofstream(dir_ / "served" / "parks" / "harbour" / key, std::ios::binary) << parkFile;
  kvl::test::LoopbackFtpServer ftp(dir_ / "served");
  ASSERT_TRUE(ftp.Ready());

  kit::LoomServer server;
  const std::string port = std::to_string(server.Port());
  server.SetAnswer([&](const kit::LoomRequest& request) {
    if (request.type == 7) {
      // The settings text as the service writes it; the city server's port is only here.
      std::string details;
      for (const char* name : {"LoginServer", "NewsServer", "CityServer"})
        details += std::string("OnlineInfo.") + name + "\t\"127.0.0.1\"\n";
      for (const char* name : {"LoginPort", "NewsPort", "CityPort"})
        details += std::string("OnlineInfo.") + name + "\t" + port + "\n";
      kit::Frame frame;
      frame.type = 7;
      frame.sequence = frame.request = request.request;
      frame.payload = details + std::string(1, '\0');
      return frame.Bytes();
    }
    if (request.type != 100) return kit::LoomServer::AnswerByType(request, {});
    std::string list;
    switch (QueryOf(request.payload)) {
      case 1: list = kit::ListReply(1, kit::kCitySignature).Row(kit::CityRow(city)).Stamp(5).Bytes(); break;
      case 3: list = kit::ListReply(3, kit::kParkSignature).Row(kit::ParkRow(park)).Stamp(6).Bytes(); break;
      case 7: list = kit::ListReply(7, kit::kServerSignature).Row(kit::ServerRow(download)).Bytes(); break;
      case 8: list = kit::ListReply(8, kit::kThemeSignature).Row(kit::ThemeRow(9, u"jungle", u"", u"")).Bytes(); break;
      case 9: list = kit::ListReply(9, kit::kRideSignature).Row(kit::RideRow(ride)).Bytes(); break;
      default: return kit::LoomServer::AnswerByType(request, {});
    }
    return kit::ReplyFrame(1100, 0, request.request, list);
  });
  loom::SetServer("127.0.0.1");
  SetConfiguredOnlineHost("127.0.0.1");
  gOnlineConfig.loginServer = gOnlineConfig.newsServer = gOnlineConfig.cityServer = "127.0.0.1";
  gOnlineConfig.loginPort = gOnlineConfig.newsPort = server.Port();
  // online.sam's city port answers nobody: the lists below come only when the server's settings
  // replaced it.
  gOnlineConfig.cityPort = 1;
  setenv("KVL_ONLINE_FTP_PORT", std::to_string(ftp.port()).c_str(), 1);
  kvl::test::LogCapture log;

  // Login and news.
  CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  system->Login(AfterLogin, nullptr);
  Enter(u"ann", u"secret-pw");
  ASSERT_TRUE(FramesUntil([] { return gOutcome.calls > 0; }, 60000)) << log.Text();
  EXPECT_EQ(gOutcome.failed, 0);
  EXPECT_EQ(system->AreWeLoggedIn(), 1);
  EXPECT_EQ(std::u16string(system->mGameNews.m_text), u"Game news");
  EXPECT_EQ(std::u16string(system->mServerNews.m_text), u"Server news");
  EXPECT_TRUE(fs::exists(Override()));
  EXPECT_FALSE(log.Has("settings were not applied")) << log.Text();
  EXPECT_EQ(gOnlineConfig.cityPort, server.Port()) << "the server's details took effect";

  // The lists: the city connection first fetches the themes, servers and rides.
  system->mCityList->GetList(AfterRoadList, nullptr);
  system->mTopTenList->GetList(1, AfterRoadList, nullptr);
  ASSERT_TRUE(FramesUntil(
      [&] { return gListsDone >= 2 && !system->mRideList->mRecords.empty() && !system->mServerList->mRecords.empty(); },
      8000))
      << log.Text();
  EXPECT_EQ(gListsDone, 2);
  ASSERT_EQ(system->mTopTenList->mRecords.size(), 1u);
  const CFSOnlinePark listed = *system->mTopTenList->ReturnParkInfo(0);
  EXPECT_STREQ(listed.fileKey.m_text, key.c_str());
  EXPECT_TRUE(PortParkCityListed(&listed));
  EXPECT_TRUE(PortParkThemeListed(&listed));

  // The download: the ride is here already, so only the park comes over FTP.
  const std::string rideHost = kvl::HostPathForWriting("data:rides:wheel.wad");
  ASSERT_FALSE(rideHost.empty());
  std::ofstream(rideHost) << "ride";
  system->RequestFTPDownload(listed, AfterRoadDownload, nullptr);
  ASSERT_TRUE(FramesUntil([] { return gDownloadFailed >= 0; }, 60000)) << log.Text();
  EXPECT_EQ(gDownloadFailed, 0) << log.Text();
  EXPECT_EQ(system->mDownloadedParkReady, 1);
  const std::string placed = kvl::FindHostPath(system->ReturnFTPDownloadLocalPath());
  ASSERT_FALSE(placed.empty()) << system->ReturnFTPDownloadLocalPath();
  std::ifstream in(placed, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), parkFile);
  EXPECT_TRUE(log.Has("ONLINE FTPDOWNLOAD: Requesting park"));
  EXPECT_FALSE(log.Has("ONLINE FTPDOWNLOAD: Requesting next ride"));
  bool visited = false;
  ASSERT_TRUE(FramesUntil(
      [&] {
        for (const kit::LoomRequest& r : server.Requests()) visited = visited || (r.type == 100 && QueryOf(r.payload) == 101);
        return visited;
      },
      4000))
      << "the visit is reported to the city server";
  EXPECT_FALSE(log.Has("secret-pw"));
  EXPECT_FALSE(log.Has("ada@example.com")) << "the e-mail address sent as the FTP password is not logged";
}

// ---- Publishing ----

int gRoadUploadFailed = -1;
void AfterRoadUpload(int failed, const void*) { gRoadUploadFailed = failed; }

// A publish whose park file is missing, or goes between the record and the grant, sends nothing
// more and ends as failed with the row the player sees, instead of waiting for an answer that never
// comes.
TEST_F(OnlineRoad, APublishWithNothingToSendEnds) {
  kit::LoomServer server;
  loom::SetServer("127.0.0.1");
  SetConfiguredOnlineHost("127.0.0.1");
  CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  auto* upload = new CFSOnlineServer;
  upload->kind = 100;
  upload->host = u"127.0.0.1";
  upload->port = server.Port();
  system->mServerList->mRecords.push_back(upload);
  system->mLoggedIn = 1;
  system->mChildLock = 0x30;
  system->SetPublishing(1, "jungle", nullptr);
  auto requests = [&](uint16_t type) {
    int n = 0;
    for (const kit::LoomRequest& r : server.Requests()) n += r.type == type;
    return n;
  };
  const std::string park = CFSOnlineSystem::ReturnUploadFilename();
  const std::string host = kvl::HostPathForWriting(park);
  ASSERT_FALSE(host.empty());
  fs::create_directories(fs::path(host).parent_path());
  kvl::test::LogCapture log;

  gRoadUploadFailed = -1;
  system->RequestUpload(park.c_str(), 7, u"Pier", u"A pier", 0, AfterRoadUpload, nullptr);
  EXPECT_EQ(gRoadUploadFailed, 1) << log.Text();
  EXPECT_EQ(UI_QueuedErrorRows(), std::vector<int32_t>{55});
  EXPECT_EQ(system->mUploadActive, 0);
  EXPECT_EQ(system->AreWeLoggedIn(), 1) << "a player logged in before stays logged in";
  UI_ClearErrors();

  // The file is there for the record and gone when the grant comes.
  std::ofstream(host, std::ios::binary) << "park";
  gRoadUploadFailed = -1;
  system->RequestUpload(park.c_str(), 7, u"Pier", u"A pier", 0, AfterRoadUpload, nullptr);
  ASSERT_EQ(gRoadUploadFailed, -1);
  fs::remove(host);
  ASSERT_TRUE(FramesUntil([] { return gRoadUploadFailed >= 0; }, 60000)) << log.Text();
  EXPECT_EQ(gRoadUploadFailed, 1);
  EXPECT_EQ(UI_QueuedErrorRows(), std::vector<int32_t>{55});
  EXPECT_EQ(requests(200), 1) << "only the second publish sent its record";
  EXPECT_EQ(requests(201), 0) << "no park bytes went";
  EXPECT_EQ(system->mUploadConnection, nullptr);
}

// A park that cannot be saved is not published: the player is told, the upload file of an earlier
// publish is not left to go in its place, and the game is not marked as publishing.
TEST_F(OnlineRoad, AParkThatCannotBeSavedIsNotPublished) {
  CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  const std::string park = CFSOnlineSystem::ReturnUploadFilename();
  const std::string host = kvl::HostPathForWriting(park);
  ASSERT_FALSE(host.empty()) << park;
  fs::create_directories(fs::path(host).parent_path());
  std::ofstream(host, std::ios::binary) << "an earlier park";
  fs::create_directories(host + ".part");  // the save cannot write its temporary file
  kvl::test::LogCapture log;
  EXPECT_FALSE(Online_PublishPark());
  EXPECT_EQ(system->mPublishing, 0);
  EXPECT_FALSE(fs::exists(host)) << "the earlier park is not left to be uploaded";
  EXPECT_EQ(UI_QueuedErrorRows(), std::vector<int32_t>{0}) << "one message, told in words";
  EXPECT_TRUE(log.Has("online: the park to publish could not be saved as")) << log.Text();
  fs::remove_all(host + ".part");
}

}  // namespace online_test
