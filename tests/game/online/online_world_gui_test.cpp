// The lobby's online world where the player meets it: kvl_launcher_kit under Xvfb in the kit's
// lobby, against the loopback framed-protocol server and a real FTP server (pyftpdlib). The kit
// player goes online from the theme island, logs in, and the city list puts a flag on the globe;
// the pointer over the flag's place names the city, a press shows the city's best park as an
// island, Return opens its details and the visit button fetches the park over FTP and leaves the
// lobby for it in the online game, where its layout loads and the park is played. Nothing is sent anywhere but 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "game/save/save_load.h"
#include "game/save/save_notices.h"
#include "online/loom_frame.h"
#include "tests/kit/game_data.h"
#include "tests/kit/lobby_files.h"
#include "tests/kit/lobby_texts.h"
#include "tests/kit/loom_server.h"
#include "tests/kit/online_replies.h"
#include "tests/kit/profiles.h"
#include "tests/kit/save_files.h"
#include "tests/kit/ui_meshes.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"
#include "tests/support/loopback_ftp.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace kit = kvl::kit;

uint32_t QueryOf(const std::string& payload) {
  if (payload.size() < 52) return 0;
  return uint32_t{static_cast<uint8_t>(payload[48])} << 24 | uint32_t{static_cast<uint8_t>(payload[49])} << 16 |
         uint32_t{static_cast<uint8_t>(payload[50])} << 8 | static_cast<uint8_t>(payload[51]);
}

class OnlineWorldRoad : public testing::Test {
 protected:
  void SetUp() override {
    kit::GameData data = kit::Minimal();
    kit::ThemeDescriptor jungle;
    jungle.Island(0, "data\\lobby\\jungle", "jungle_isle", "jungle_gate", "Jungle", 180, 2);
    // The globe's camera stands outside the globe it points at.
    kit::LobbyDescriptor lobby = kit::StandardLobby();
    lobby.Value("GLOBERADIUSOUT", 400).Value("GLOBERADIUSIN", 250);
    kit::AddLobby(data, lobby, {{"jungle", jungle}});
    kit::AddOnlineLobbyTexts(data);
    kit::GlobalParkValues free;  // the jungle costs no keys to enter
    data.Put("data:levels:jungle:global.sam", kit::GlobalSam(free));
    // The online game's balance: the offline game's, under the online names.
    data.Put("data:levels:online_Standard.sam", data.Sam("data:levels:Standard.sam").Render());
    data.Put("data:levels:jungle:online_Standard.sam", data.Sam("data:levels:jungle:Standard.sam").Render());
    for (const char* service : {"Login", "News", "City"})
      data.Sam("data:online.sam").Set(std::string("OnlineInfo.") + service + "Port", static_cast<int>(server_.Port()));
    MoreData(data);
    data.WriteDataFolder(dir_ / "data", kit::Edition::Eur);
    fs::create_directories(dir_ / "data" / "saves" / "eur" / "save" / "users" / "1Kit");
    fs::create_directories(dir_ / "home");

    // One city straight ahead of the globe's first camera (the list's place is 1% further out), its
    // one park on the jungle theme, the park-download server and the theme.
    city_.id = 4;
    city_.name = u"Rivermouth";
    city_.x = 116;
    city_.y = city_.z = 0;
    city_.theme = 0;    // not special
    city_.flags = 2;    // its parks
    city_.rank = 50;    // its room
    city_.world = u"harbour";
    park_.name = u"Loop Park";
    park_.owner = u"Ada";
    park_.col13 = city_.id;
    park_.votes = 9;  // the theme
    park_.rides = "0";
    park_.rank = 1;
    key_ = kvl::online::loom::LoomGuidText(park_.guid.data());
    kit::SaveHead head;
    head.notice = gSaveLegalText[0];
    head.identity = gSaveFileKey;
    // The park's layout as the game saves an untouched kit park: the recording's placeholder alone.
    fs::create_directories(dir_ / "served" / "parks" / "harbour");
    WriteServedPark(head);
    server_.SetAnswer([this](const kit::LoomRequest& request) {
      if (request.type != 100) return kit::LoomServer::AnswerByType(request, {});
      std::string list;
      switch (QueryOf(request.payload)) {
        case 1: list = kit::ListReply(1, kit::kCitySignature).Row(kit::CityRow(city_)).Stamp(5).Bytes(); break;
        case 2:
        case 3: list = kit::ListReply(QueryOf(request.payload), kit::kParkSignature).Row(kit::ParkRow(park_)).Stamp(6).Bytes(); break;
        case 7: {
          kit::KitServer download;
          download.kind = 1;
          download.host = u"127.0.0.1";
          download.note = u"parks";
          kit::KitServer upload;
          upload.id = 2;
          upload.kind = 100;
          upload.host = u"127.0.0.1";
          upload.port = server_.Port();
          list = kit::ListReply(7, kit::kServerSignature)
                     .Row(kit::ServerRow(download))
                     .Row(kit::ServerRow(upload))
                     .Bytes();
          break;
        }
        case 8: list = kit::ListReply(8, kit::kThemeSignature).Row(kit::ThemeRow(9, u"jungle", u"", u"")).Bytes(); break;
        case 9: {
          // Ride 201 of the jungle theme, a ride of the downloaded range that the kit game lacks.
          kit::KitRide ride;
          ride.a = 9;
          ride.text = u"rides/wheel.wad";
          ride.d = 201;
          list = kit::ListReply(9, kit::kRideSignature).Row(kit::RideRow(ride)).Bytes();
          break;
        }
        default: return kit::LoomServer::AnswerByType(request, {});
      }
      return kit::ReplyFrame(1100, 0, request.request, list);
    });
  }
  // More of the kit's data, before its folder is written.
  virtual void MoreData(kit::GameData&) const {}
  void WriteServedPark(const kit::SaveHead& head) {
    parkFile_ = kit::LayoutFile(head, kit::Recording().Placeholder().bytes());
    std::ofstream(dir_ / "served" / "parks" / "harbour" / key_, std::ios::binary | std::ios::trunc) << parkFile_;
  }
  // Every Nth frame that differs from the one before is dumped.
  kvl::test::ChildResult Play(int frames, const std::vector<std::string>& extra, uint16_t ftpPort,
                              const char* every = "10") {
    std::vector<std::string> args = {"--data",      (dir_ / "data").string(), "--play",     "eur",
                                     "--frames",    std::to_string(frames),   "--renderer", "opengl",
                                     "--resolution", "640x480",               "--windowed", "--online-server",
                                     "127.0.0.1",   "--dump-frames",          (dir_ / "frames").string(),
                                     "--dump-every", every};
    args.insert(args.end(), extra.begin(), extra.end());
    return kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                               {{"KVL_FIXED_CLOCK", "100000"},
                                {"SDL_AUDIO_DRIVER", "dummy"},
                                {"HOME", (dir_ / "home").string()},
                                {"XDG_DATA_HOME", (dir_ / "xdg").string()},
                                {"KVL_ONLINE_FTP_PORT", std::to_string(ftpPort)},
                                {"KVL_GAME_DIR", ""}});
  }
  std::string Log() const { return kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log"); }
  // The first frame dumped at or after the pass.
  kvl::test::FrameShot FrameFrom(int pass) const {
    static const std::regex dumped(R"(dumped (frame-\d+\.bmp) at \d+ ms \(pass (\d+)\))");
    const std::string log = Log();
    for (std::sregex_iterator it(log.begin(), log.end(), dumped), end; it != end; ++it)
      if (std::stoi((*it)[2]) >= pass) return kvl::test::LoadFrameShot(dir_ / "frames" / (*it)[1].str());
    return {};
  }
  int Requests(uint16_t type) const {
    int n = 0;
    for (const kit::LoomRequest& r : server_.Requests()) n += r.type == type;
    return n;
  }
  int Asked(uint32_t query) const {
    int n = 0;
    for (const kit::LoomRequest& r : server_.Requests()) n += r.type == 100 && QueryOf(r.payload) == query;
    return n;
  }
  kit::LoomServer server_;
  kvl::test::TempDir dir_;
  kit::KitCity city_;
  kit::KitPark park_;
  std::string key_, parkFile_;
};

// Pixels of the 640 x 480 picture: the player's slot (415, 37); the island controller's go-online
// button (45, 320); the news panel's OK (603, 269); the globe's centre (320, 240); the details
// panel's visit button (487, 274).
TEST_F(OnlineWorldRoad, AFlagOnTheGlobeLeadsToTheCitysIslandAndItsParkIsVisited) {
  if (std::system("/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null") != 0)
    GTEST_FAIL() << "python3-pyftpdlib is missing: scripts/setup.sh installs it";
  kvl::test::LoopbackFtpServer ftp(dir_ / "served");
  ASSERT_TRUE(ftp.Ready());
  const std::vector<std::string> script = {
      "--click", "415,37@20",  "--click", "45,320@30",  "--type",  "ann@40",      "--key",  "tab@42",
      "--type",  "secret-pw\\r@44", "--click", "603,269@80", "--move", "320,240@90", "--click", "320,240@100",
      "--key",   "return@120", "--click", "487,274@130"};
  const kvl::test::ChildResult r = Play(260, script, ftp.port());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  EXPECT_EQ(Asked(1), 1) << log;
  const size_t hovered = log.find("interface: city info shows a city of 2 parks");
  ASSERT_NE(hovered, std::string::npos) << log;
  EXPECT_GE(Asked(3), 1) << "the press asked for the city's best parks\n" << log;
  const size_t details = log.find("interface: online park details panel up", hovered);
  ASSERT_NE(details, std::string::npos) << log;
  const size_t visit = log.find("online: visiting a published park", details);
  ASSERT_NE(visit, std::string::npos) << log;
  EXPECT_NE(log.find("ONLINE FTPDOWNLOAD: Requesting park", visit), std::string::npos) << log;
  EXPECT_EQ(Asked(101), 1) << "the visit is reported\n" << log;
  // The lobby ended for the downloaded park in the online game and its layout loaded; the park then
  // joins its chat room, and with no chat server to answer (the test serves none) the visit ends
  // with the player told the online server cannot be reached.
  EXPECT_EQ(log.find("the downloaded park did not load", visit), std::string::npos) << log;
  const size_t joining = log.find("ONLINE CHAT: init starting", visit);
  ASSERT_NE(joining, std::string::npos) << log;
  EXPECT_NE(log.find("online: the player is told the online server cannot be reached", joining), std::string::npos)
      << log;
  EXPECT_NE(log.find("debug: level left after ", joining), std::string::npos) << log;
  bool placed = false;
  for (const auto& entry : fs::recursive_directory_iterator(dir_ / "data"))
    placed = placed || (entry.is_regular_file() && entry.path().string().find("online") != std::string::npos &&
                        fs::file_size(entry.path()) == parkFile_.size());
  EXPECT_TRUE(placed) << "the park was put in the player's online folder";
  EXPECT_EQ(log.find("secret-pw"), std::string::npos);
}

// A downloaded park whose head and compressed block are sound, so the download takes it, but whose
// recording claims 64 KiB more than the module holds: the visit is not played, and the player is
// told why, where before the visit ended without a word.
TEST_F(OnlineWorldRoad, ADownloadedParkThatDoesNotLoadIsToldToThePlayer) {
  if (std::system("/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null") != 0)
    GTEST_FAIL() << "python3-pyftpdlib is missing: scripts/setup.sh installs it";
  kit::SaveHead head;
  head.notice = gSaveLegalText[0];
  head.identity = gSaveFileKey;
  std::string stream = kit::RecordingModule(0, kit::Recording().Placeholder().bytes());
  stream[6] = 1;  // the recording's length, little-endian from byte 4
  parkFile_ = kit::SaveFile(head, stream);
  std::ofstream(dir_ / "served" / "parks" / "harbour" / key_, std::ios::binary | std::ios::trunc) << parkFile_;
  kvl::test::LoopbackFtpServer ftp(dir_ / "served");
  ASSERT_TRUE(ftp.Ready());
  const std::vector<std::string> script = {
      "--click", "415,37@20",  "--click", "45,320@30",  "--type",  "ann@40",      "--key",  "tab@42",
      "--type",  "secret-pw\\r@44", "--click", "603,269@80", "--move", "320,240@90", "--click", "320,240@100",
      "--key",   "return@120", "--click", "487,274@130"};
  const kvl::test::ChildResult r = Play(260, script, ftp.port());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  const size_t visit = log.find("online: visiting a published park");
  ASSERT_NE(visit, std::string::npos) << log;
  const size_t refused = log.find("could not be loaded (error ", visit);
  ASSERT_NE(refused, std::string::npos) << log;
  const size_t line = log.find("online: the downloaded park ", visit);
  EXPECT_LT(line, refused) << log;
  EXPECT_GT(log.find('\n', line), refused) << log;
  EXPECT_EQ(log.find("ONLINE CHAT: init done", visit), std::string::npos) << log;
  EXPECT_NE(log.find("interface: message box up: The downloaded park could not be loaded (error ", refused),
            std::string::npos)
      << log;
}

// A park built with a ride this game lacks (ride 201, which the ride list names for the park's
// theme): the park file alone is fetched, rides never are, and the park's load tells the player
// which rides to turn on in the launcher, instead of the whole visit failing on a refused ride file.
TEST_F(OnlineWorldRoad, AParkNeedingARideThePlayerLacksIsFetchedAndTheMissingRideNamed) {
  if (std::system("/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null") != 0)
    GTEST_FAIL() << "python3-pyftpdlib is missing: scripts/setup.sh installs it";
  park_.rides = "1" + std::string(200, '0');
  kit::SaveHead head;
  head.notice = gSaveLegalText[0];
  head.identity = gSaveFileKey;
  head.requiredRides = std::string(25, '\0') + '\x01';  // ride 201
  WriteServedPark(head);
  // The ride's file as a server would hold it: it stays where it is.
  fs::create_directories(dir_ / "served" / "parks" / "rides");
  std::ofstream(dir_ / "served" / "parks" / "rides" / "pwheel.wad", std::ios::binary) << "ride";
  kvl::test::LoopbackFtpServer ftp(dir_ / "served");
  ASSERT_TRUE(ftp.Ready());
  const std::vector<std::string> script = {
      "--click", "415,37@20",  "--click", "45,320@30",  "--type",  "ann@40",      "--key",  "tab@42",
      "--type",  "secret-pw\\r@44", "--click", "603,269@80", "--move", "320,240@90", "--click", "320,240@100",
      "--key",   "return@120", "--click", "487,274@130"};
  const kvl::test::ChildResult r = Play(260, script, ftp.port());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  EXPECT_GE(Asked(9), 1) << "the ride list was asked\n" << log;
  const size_t visit = log.find("online: visiting a published park");
  ASSERT_NE(visit, std::string::npos) << log;
  EXPECT_EQ(log.find("ONLINE FTPDOWNLOAD: Requesting next ride", visit), std::string::npos) << log;
  EXPECT_EQ(log.find("refused a download that is not a park", visit), std::string::npos) << log;
  EXPECT_NE(log.find("ONLINE FTPDOWNLOAD: Requesting park", visit), std::string::npos) << log;
  EXPECT_EQ(Asked(101), 1) << "the visit is reported\n" << log;
  const size_t told = r.err.find("port: park held: This park needs rides this game hasn't got: ");
  ASSERT_NE(told, std::string::npos) << r.err << "\n" << log;
  EXPECT_LT(r.err.find("Turn those rides on in the launcher to visit it.", told), r.err.find('\n', told)) << r.err;
  bool placed = false, ride = false;
  for (const auto& entry : fs::recursive_directory_iterator(dir_ / "data")) {
    if (!entry.is_regular_file()) continue;
    placed = placed || (entry.path().string().find("online") != std::string::npos &&
                        fs::file_size(entry.path()) == parkFile_.size());
    ride = ride || entry.path().filename() == "pwheel.wad";
  }
  EXPECT_TRUE(placed) << "the park was put in the player's online folder";
  EXPECT_FALSE(ride) << "no ride file is written into the game's data";
}

// The publish road: the player logs in from the lobby menu, plays the jungle park, publishes it
// from the game's menu (which saves its layout) and, back in the lobby, points at the city on the
// publish globe and presses OK in the publish panel: the layout goes to the test server, and the
// globe steps back into the player's own park. Pixels: the lobby menu's log-in row (320, 12); the
// game menu's publish row, the fifth of rows 50 units high for a player logged in online, (320,
// 70); the confirmation's okay (443, 176); the publish panel's OK (531, 241). The pointer is held
// at the centre while the lobby comes back, so the globe does not turn at the screen's edge.
TEST_F(OnlineWorldRoad, APublishedParksLayoutGoesToTheServerForTheChosenCity) {
  const std::vector<std::string> script = {
      "--click", "415,37@20", "--key",   "esc@30",     "--click", "320,12@34",   "--type",  "ann@38",
      "--key",   "tab@42",    "--type",  "secret-pw\\r@44", "--click", "603,269@80", "--click", "45,372@90",
      "--key",   "esc@170",   "--click", "320,70@173", "--click", "443,176@176", "--move",  "320,240@178",
      "--move",  "320,240@179", "--move",  "320,240@180", "--move",  "320,240@181", "--move",  "320,240@182",
      "--move",  "320,240@183", "--move",  "320,240@184", "--move",  "320,240@185", "--move",  "320,240@200",
      "--click", "320,240@230", "--click", "531,241@240"};
  const kvl::test::ChildResult r = Play(300, script, 1);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  const size_t panel = log.find("interface: publish panel up");
  ASSERT_NE(panel, std::string::npos) << log;
  EXPECT_NE(log.find("online: publishing a park into city 4", panel), std::string::npos) << log;
  EXPECT_NE(log.find("online: the publish request ended well", panel), std::string::npos) << log;
  EXPECT_EQ(Requests(200), 1) << "one publish record\n" << log;
  EXPECT_GE(Requests(201), 1) << "the layout's bytes\n" << log;
  EXPECT_EQ(log.find("secret-pw"), std::string::npos);
}

// The same publish when the layout cannot be saved (a folder stands at the save's temporary name):
// the player stays in the park and is told, no publish panel opens, nothing reaches the server and
// the upload file of an earlier publish is not left to go in the park's place.
TEST_F(OnlineWorldRoad, AParkThatCannotBeSavedIsNotPublished) {
  const fs::path upload = dir_ / "data" / "saves" / "eur" / "save" / "users" / "1Kit" / "jungle" / "upload.LAYS";
  fs::create_directories(upload.parent_path());
  std::ofstream(upload, std::ios::binary) << "an earlier park";
  fs::create_directories(upload.string() + ".part");
  const std::vector<std::string> script = {
      "--click", "415,37@20", "--key",  "esc@30",     "--click", "320,12@34",   "--type",  "ann@38",
      "--key",   "tab@42",    "--type", "secret-pw\\r@44", "--click", "603,269@80", "--click", "45,372@90",
      "--key",   "esc@170",   "--click", "320,70@173", "--click", "443,176@176"};
  const kvl::test::ChildResult r = Play(200, script, 1);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  const size_t failed = log.find("online: the park to publish could not be saved as");
  ASSERT_NE(failed, std::string::npos) << log;
  EXPECT_NE(log.find("interface: message box up: The park could not be saved", failed), std::string::npos) << log;
  EXPECT_EQ(log.find("interface: publish panel up"), std::string::npos) << log;
  // The park is left only when the run stops.
  const size_t stopped = log.find("platform: stopping after 200 passes", failed);
  ASSERT_NE(stopped, std::string::npos) << log;
  EXPECT_GT(log.find("debug: level left after ", failed), stopped) << "the player stays in the park\n" << log;
  EXPECT_EQ(Requests(200), 0) << log;
  EXPECT_EQ(Requests(201), 0) << log;
  EXPECT_FALSE(fs::exists(upload));
}

// The same road with the kit's letters, so the panels show words: the details panel opened with
// Return on the city's island shows its eight facts, one a line, in the facts box on the left
// (pixels 119..269 across, from y 72 down on the 640 x 480 picture). They used to be looked for on
// the panel itself, not in the box that holds them, and the box stayed empty.
class OnlineWorldRoadInWords : public OnlineWorldRoad {
 protected:
  void MoreData(kit::GameData& data) const override { kit::AddTextFonts(data); }
};

TEST_F(OnlineWorldRoadInWords, TheParkDetailsShowEveryFactOfThePark) {
  // The park's columns as a server fills them: the publisher first, no second owner.
  park_.name = u"Ada";
  park_.owner = u"";
  park_.city = u"Loop Park";
  const std::vector<std::string> script = {
      "--click", "415,37@20",  "--click", "45,320@30",  "--type",  "ann@40",      "--key",  "tab@48",
      "--type",  "secret-pw\\r@50", "--click", "603,269@80", "--move", "320,240@90", "--click", "320,240@100",
      "--key",   "return@120"};
  const kvl::test::ChildResult r = Play(142, script, 1);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  ASSERT_NE(log.find("interface: online park details panel up"), std::string::npos) << log;
  const kvl::test::FrameShot shot = FrameFrom(130);
  ASSERT_EQ(shot.w, 640) << log;
  auto white = [&shot](int top, int bottom) { return kvl::test::WhitePixels(shot, 119, top, 270, bottom); };
  // Owner, date, theme, second owner, rank, the two counts and the visitors' flag, each in the band
  // of its line (units 233 to 626 down, 49 or 50 a line).
  const int bands[8][2] = {{73, 87}, {89, 103}, {104, 118}, {120, 134}, {135, 149}, {151, 165}, {166, 180}, {182, 196}};
  for (const auto& band : bands) EXPECT_GT(white(band[0], band[1]), 20) << "line at y " << band[0];
}

// The publish road in words: the publish panel that opens on the city offers the theme's name in
// the name box and the default description from the top left of its box, where the player's own
// words go (pixels of the 640 x 480 picture: the name's line y 95..109, the description's first
// line y 145..160 of its box's 145..272, x 214..426). The description used to be laid out before
// the box was told to wrap from the top, so it stood in the middle of the box until the player
// typed. The game menu's publish row is the fourth line of words, (320, 58).
TEST_F(OnlineWorldRoadInWords, ThePublishPanelOffersTheThemeAndTheDescriptionFromTheTop) {
  std::vector<std::string> script = {
      "--click", "415,37@20", "--key",   "esc@30",     "--click", "320,12@34",   "--type",  "ann@38",
      "--key",   "tab@42",    "--type",  "secret-pw\\r@44", "--click", "603,269@80", "--click", "45,372@90",
      "--key",   "esc@170",   "--click", "320,58@173", "--click", "443,176@176", "--move",  "320,240@200",
      "--click", "320,240@230", "--dump-limit", "400"};
  for (int pass = 178; pass <= 185; ++pass) script.insert(script.end(), {"--move", "320,240@" + std::to_string(pass)});
  const kvl::test::ChildResult r = Play(236, script, 1, "1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  ASSERT_NE(log.find("interface: publish panel up"), std::string::npos) << log;
  const kvl::test::FrameShot shot = FrameFrom(230);
  ASSERT_EQ(shot.w, 640) << log;
  auto white = [&shot](int top, int bottom) { return kvl::test::WhitePixels(shot, 214, top, 427, bottom); };
  EXPECT_GT(white(95, 110), 20) << "the theme's name in the name box";
  EXPECT_GT(white(145, 161), 20) << "the description's first line at the top of its box";
  EXPECT_EQ(white(161, 273), 0) << "nothing of the description further down its box";
  EXPECT_EQ(log.find("online: publishing a park"), std::string::npos) << "nothing is sent before OK";
}

// A city whose best park comes with a name longer than a list row may hold (600 bytes of text
// where 512 fit): the list ends before that row, so the city shows no island and the globe comes
// back, and the log says which row did not fit and that the rest were left out, where before the
// row vanished without a trace.
TEST_F(OnlineWorldRoad, AListRowTooLongToFitIsLeftOutAndLogged) {
  park_.city = std::u16string(300, u'N');
  const std::vector<std::string> script = {
      "--click", "415,37@20",  "--click", "45,320@30",  "--type",  "ann@40",      "--key",  "tab@48",
      "--type",  "secret-pw\\r@50", "--click", "603,269@80", "--move", "320,240@90", "--click", "320,240@100",
      "--key",   "return@120"};
  const kvl::test::ChildResult r = Play(140, script, 1);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  EXPECT_GE(Asked(3), 1) << "the press asked for the city's best parks\n" << log;
  EXPECT_NE(log.find("online: list row 1 of 1 does not fit; it and the rows after it are left out"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("interface: online park details panel up"), std::string::npos) << log;
}

}  // namespace
