// The online login where the player meets it: kvl_launcher_kit under Xvfb in the kit's lobby,
// against the loopback framed-protocol server. The lobby menu's log-in row opens the login panel;
// the typed name and password log in; the news comes and its panel opens; the server's settings are
// written beside the game's own. Nothing is sent anywhere but 127.0.0.1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "online/loom_frame.h"
#include "tests/game/text_capture.h"
#include "tests/kit/game_data.h"
#include "tests/kit/lobby_files.h"
#include "tests/kit/loom_server.h"
#include "tests/kit/models.h"
#include "tests/kit/online_replies.h"
#include "tests/kit/pictures.h"
#include "tests/kit/signup_server.h"
#include "tests/kit/ui_meshes.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The colour of the kit's "!frame" here, one the lobby does not use.
constexpr kvl::kit::Rgba kFrameColour{0, 255, 128, 255};

// "!frame" as a ring of 8 quads round the centre, 10 of 100 units wide, without its middle. The
// engine stretches a frame by moving the vertices right of x = 0 and those below y = 0, so only the
// right and bottom edges move and every edge stays 10 units wide on any window.
void AddHollowFrame(kvl::kit::GameData& kit) {
  kvl::kit::Mesh mesh("!frame");
  const uint16_t texture = mesh.Texture({"!frame_0.tga"});
  mesh.Node("frame");
  const float xs[4] = {-50, -40, 40, 50};
  const float ys[4] = {50, 40, -40, -50};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      if (row != 1 || column != 1)
        mesh.Quad("frame", {xs[column], ys[row + 1], 0}, {xs[column], ys[row], 0}, {xs[column + 1], ys[row], 0},
                  {xs[column + 1], ys[row + 1], 0}, texture);
  kit.Model("data:ui:!frame.md2", mesh);
  kit.Put("data:ui:textures:!frame_0.tga",
          kvl::kit::Tga(16, 16, 24, false, std::vector<kvl::kit::Rgba>(16 * 16, kFrameColour)));
  kit.Put("data:ui:here2000.txt", std::string("ui\r\n"));
}

class OnlineLoginRoad : public testing::Test {
 protected:
  void SetUp() override {
    kvl::kit::GameData kit = kvl::kit::Minimal();
    kvl::kit::ThemeDescriptor jungle;
    jungle.Island(3, "data\\lobby\\jungle", "jungle_isle", "jungle_gate", "Jungle", 180, 2);
    kvl::kit::AddLobby(kit, kvl::kit::StandardLobby(), {{"jungle", jungle}});
    NameThePorts(kit);
    // The road's interface texts: the login panel's title and labels, the news progress and panel.
    const std::pair<uint32_t, const char16_t*> rows[] = {
        {236, u"Online login"},    {237, u"Name"},        {238, u"Password"},
        {244, u"Connecting"},      {245, u"Settings"},    {246, u"Game news"},
        {247, u"Server news"},     {267, u"News"},        {268, u"Game"},
        {269, u"Server"},
    };
    for (const auto& [row, text] : rows) kit.Text(1006, row, text);
    AddHollowFrame(kit);
    MoreData(kit);
    kit.WriteDataFolder(dir_ / "data", kvl::kit::Edition::Eur);
    fs::create_directories(dir_ / "data" / "saves" / "eur" / "save" / "users" / "1Kit");
    fs::create_directories(dir_ / "home");
  }
  kvl::test::ChildResult Play(int frames, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--data",      (dir_ / "data").string(), "--play",     "eur",
                                     "--frames",    std::to_string(frames),   "--renderer", "opengl",
                                     "--resolution", "640x480",               "--windowed", "--online-server",
                                     "127.0.0.1",   "--dump-frames",          (dir_ / "frames").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                               {{"KVL_FIXED_CLOCK", "31000"},
                                {"SDL_AUDIO_DRIVER", "dummy"},
                                {"HOME", (dir_ / "home").string()},
                                {"XDG_DATA_HOME", (dir_ / "xdg").string()},
                                {"KVL_GAME_DIR", ""},
                                {"KVL_TEXT_CAPTURE", Texts().string()}});
  }
  // More of the kit's data, before its folder is written.
  virtual void MoreData(kvl::kit::GameData&) const {}
  // The game's online settings name the loopback server's port for the login and the news.
  virtual void NameThePorts(kvl::kit::GameData& kit) const {
    for (const char* service : {"Login", "News", "City"})
      kit.Sam("data:online.sam").Set(std::string("OnlineInfo.") + service + "Port", static_cast<int>(server_.Port()));
    kit.Sam("data:online.sam").Set("OnlineInfo.LoginPort", static_cast<int>(LoginPort()));
  }
  // The rows of the game's text tables the run looked up.
  std::filesystem::path Texts() const { return dir_ / "texts.tsv"; }
  std::string Log() const { return kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log"); }
  // The port the login and the account exchanges go to.
  virtual uint16_t LoginPort() const { return server_.Port(); }
  kvl::kit::LoomServer server_;
  kvl::test::TempDir dir_;
};

// The kit player logs in with a click on its slot (pass 20), Escape opens the lobby menu (40); its
// first row, log in, centres at (1023, 38) of the 2048 x 1536 units, pixel (320, 12). The name box
// has the keyboard; Tab moves to the password box and Return in it logs in.
const std::vector<std::string> kLogin = {"--click", "415,37@20", "--key",  "esc@40",     "--click",
                                         "320,12@46", "--type", "ann@50", "--key",      "tab@56",
                                         "--type",  "secret-pw\\r@58"};

TEST_F(OnlineLoginRoad, TheLobbyMenuLogsInAndTheNewsPanelOpens) {
  const kvl::test::ChildResult r = Play(120, kLogin);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  const size_t panel = log.find("interface: online login panel up");
  ASSERT_NE(panel, std::string::npos) << log;
  const size_t authorised = log.find("ONLINE LOGIN: Authorization OK", panel);
  ASSERT_NE(authorised, std::string::npos) << log;
  const size_t news = log.find("ONLINE NEWS: Got game news", authorised);
  EXPECT_NE(news, std::string::npos) << log;
  EXPECT_NE(log.find("interface: online news panel up", authorised), std::string::npos) << log;
  EXPECT_EQ(log.find("secret-pw"), std::string::npos) << "the password reaches no log line";

  // The server saw one login with the typed name, and the three news requests.
  int logins = 0, newsAsked = 0;
  for (const kvl::kit::LoomRequest& request : server_.Requests()) {
    logins += request.type == 8;
    newsAsked += request.type == 4 || request.type == 5 || request.type == 7;
  }
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(newsAsked, 3);

  // The server's settings were written through a temporary name into the player's data folder.
  bool override = false;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.path()))
    if (entry.path().filename() == "onlineoverride.sam") override = true;
  EXPECT_TRUE(override);

  // The frames before the panel and after the news differ where the panels are drawn.
  const std::vector<fs::path> frames = kvl::test::DumpedFrames(dir_ / "frames");
  ASSERT_GE(frames.size(), 2u) << log;
  const kvl::test::FrameShot first = kvl::test::LoadFrameShot(frames.front());
  const kvl::test::FrameShot last = kvl::test::LoadFrameShot(frames.back());
  ASSERT_EQ(first.w, 640);
  ASSERT_EQ(last.w, 640);
  int changed = 0, samples = 0;
  for (int y = 40; y < 440; y += 8)
    for (int x = 60; x < 580; x += 8) {
      ++samples;
      const uint8_t* a = first.At(x, y);
      const uint8_t* b = last.At(x, y);
      changed += (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]);
    }
  EXPECT_GT(changed * 10, samples) << "the news panel covers the lobby";

  // With the panel up (the last frame before the Tab at pass 56), the name box, moved up to
  // (632, 423)-(1307, 516) of the 2048 x 1536 units by the sign-up rows, pixels (198, 132)-(408, 161),
  // has its own ring of the frame's colour, 10 units (about 3 pixels) wide: its top band (row 133),
  // bottom band (row 159) and left band (columns 198 and 199) are of the frame's hue, and its middle
  // (row 147, under the empty label) is not. The panel's own "!frame" is a ring too, well outside the box.
  const kvl::test::FrameShot up = kvl::test::LoadFrameShot(kvl::test::FrameBefore(log, dir_ / "frames", 56));
  ASSERT_EQ(up.w, 640) << log;
  auto ofFrame = [&](int x, int y) {
    return kvl::test::OfHue(up.At(x, y), kFrameColour.r, kFrameColour.g, kFrameColour.b);
  };
  int edge = 0, framed = 0;
  auto look = [&](int x, int y) {
    ++edge;
    framed += ofFrame(x, y);
  };
  for (int x = 205; x <= 400; ++x) look(x, 133), look(x, 159);
  for (int y = 136; y <= 157; ++y) look(198, y), look(199, y);
  EXPECT_EQ(framed, edge) << framed << " of " << edge << " ring pixels of the frame's hue";
  int middle = 0;
  for (int x = 210; x <= 290; ++x) middle += ofFrame(x, 147);
  EXPECT_EQ(middle, 0) << middle << " pixels of the box's middle of the frame's hue";
}

// A login whose line ends after the server has answered something (here a chat push, then a reply
// that does not start as a reply must) was reachable: the game says that the online server cannot
// be reached now, in the words of the error table's row, not a fill-in.
TEST_F(OnlineLoginRoad, ALineThatEndsAfterAnAnswerSaysTheServerCannotBeReached) {
  server_.SetAnswer([](const kvl::kit::LoomRequest&) {
    return kvl::kit::ReplyFrame(302, 0, 0, kvl::kit::LoomServer::Push()) + "Lx" +
           std::string(kvl::online::loom::kHeaderSize - 2, '\0');
  });
  const kvl::test::ChildResult r = Play(120, kLogin);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  const size_t ended = log.find("ended: a reply that does not start \"Ls\"");
  ASSERT_NE(ended, std::string::npos) << log;
  EXPECT_NE(log.find("interface: message box up: The online server cannot be reached", ended), std::string::npos)
      << log;
  const std::string texts = kvl::test::ReadFile(Texts());
  EXPECT_NE(texts.find("1000\t76\tThe online server cannot be reached\n"), std::string::npos) << texts;
  size_t rows = 0;
  EXPECT_EQ(kvl::test::FillInsLookedUp(Texts(), &rows), std::vector<std::string>{});
}

// The account exchanges go to the login server's port; here a loopback responder that creates the
// account stands there.
class SignupRoad : public OnlineLoginRoad {
 protected:
  uint16_t LoginPort() const override { return signup_.Port(); }
  kvl::kit::SignupServer signup_{{.name = u"Ada_Lane"}};
};

// The login panel's "Create account" button (632, 664)-(962, 734) of the 2048 x 1536 units, pixel
// (249, 218), opens the sign-up form with the keyboard in its name box; text is typed a character
// every two passes, and Tab walks the name,
// password, confirmation and e-mail boxes, the tick box (656, 690)-(716, 750) is pixel (214, 225) and
// Return in the e-mail box sends the form. The server creates the account and the login panel gets
// its name.
TEST_F(SignupRoad, TheLoginPanelCreatesAnAccount) {
  const std::vector<std::string> script = {
      "--click", "415,37@20",   "--key", "esc@40",   "--click", "320,12@46",            "--click", "249,218@54",
      "--type",  "ada_lane@60", "--key", "tab@78",   "--type",  "secret1@80",           "--key",   "tab@96",
      "--type",  "secret1@98",  "--key", "tab@114",  "--type",  "ada@mail.example@116", "--click", "214,225@152",
      "--key",   "return@156"};
  const kvl::test::ChildResult r = Play(180, script);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  const size_t panel = log.find("interface: online login panel up");
  ASSERT_NE(panel, std::string::npos) << log;
  ASSERT_TRUE(signup_.WaitForRequests(1, 30000)) << log;
  const std::vector<kvl::kit::SignupRequestSeen> seen = signup_.Requests();
  ASSERT_EQ(seen.size(), 1u) << log;
  EXPECT_EQ(seen[0].type, 20) << "a sign-up";
  std::string little, big;  // the typed name as UTF-16 units, in either byte order
  for (char c : std::string("ada_lane")) {
    little += {c, '\0'};
    big += {'\0', c};
  }
  EXPECT_TRUE(seen[0].bytes.find(little) != std::string::npos || seen[0].bytes.find(big) != std::string::npos)
      << "the typed name was sent";
  const size_t done = log.find("online: sign-up of \"ada_lane\" done, player 4242", panel);
  ASSERT_NE(done, std::string::npos) << log;
  EXPECT_NE(log.find("interface: message box up: Account created. You can log in now.", done), std::string::npos)
      << log;
  EXPECT_EQ(log.find("secret1"), std::string::npos) << "the password reaches no log line";
}

// The login panel's "Forgot your password?" button (977, 664)-(1307, 734) of the 2048 x 1536
// units, pixel (357, 218), opens the reset form with the keyboard in its name box; Tab moves to the
// e-mail box and Return there asks for a code. The server answers; the notice that a code is on its
// way goes with its OK button (1387, 610)-(1470, 694), pixel (446, 204), and the code form opens
// with the keyboard in its code box: the code, Tab, the new password, Tab, the same again and
// Return set it, and the server says it is set.
TEST_F(SignupRoad, TheResetAndCodeFormsSetANewPassword) {
  const std::vector<std::string> script = {
      "--click", "415,37@20",   "--key", "esc@40",  "--click", "320,12@46", "--click", "357,218@54",
      "--type",  "ada_lane@60", "--key", "tab@78",  "--type",  "ada@mail.example@80",  "--key",   "return@116",
      "--click", "446,204@150", "--type", "123456@160", "--key", "tab@174", "--type", "newpass1@176",
      "--key",   "tab@194",     "--type", "newpass1@196", "--key", "return@214"};
  const kvl::test::ChildResult r = Play(250, script);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  const size_t sent = log.find("interface: message box up: If that name and e-mail match, a code is on its way.");
  ASSERT_NE(sent, std::string::npos) << log;
  const size_t set = log.find("interface: message box up: Your password is set. You can log in now.", sent);
  EXPECT_NE(set, std::string::npos) << log;
  ASSERT_TRUE(signup_.WaitForRequests(2, 30000)) << log;
  const std::vector<kvl::kit::SignupRequestSeen> seen = signup_.Requests();
  ASSERT_EQ(seen.size(), 2u) << log;
  EXPECT_EQ(seen[0].type, 22) << "a code asked for";
  EXPECT_EQ(seen[1].type, 24) << "a new password with its code";
  std::string code;  // the typed code as UTF-16 units, in either byte order
  for (char c : std::string("123456")) code += {c, '\0'};
  std::string big;
  for (char c : std::string("123456")) big += {'\0', c};
  EXPECT_TRUE(seen[1].bytes.find(code) != std::string::npos || seen[1].bytes.find(big) != std::string::npos)
      << "the typed code was sent";
  EXPECT_EQ(log.find("newpass1"), std::string::npos) << "the password reaches no log line";
}

// An online settings file that names neither hosts nor ports: the game takes the services' own
// ports and the online server the launcher chose, so the login goes to that server's login port,
// 7598, where a loopback server stands for this run, and the news after it to 7597.
class DefaultPortsRoad : public OnlineLoginRoad {
 protected:
  void NameThePorts(kvl::kit::GameData& kit) const override {
    kit.Put("data:online.sam", "OnlineInfo.ComplainEmail\t\"kit@127.0.0.1\"\n");
  }
  kvl::kit::LoomServer loginPort_{{.port = 7598}};
};

TEST_F(DefaultPortsRoad, AnOnlineFileWithoutPortsLogsInOnTheLoginPort) {
  const kvl::test::ChildResult r = Play(120, kLogin);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  const size_t login = log.find("online: the login connection goes to 127.0.0.1:7598");
  ASSERT_NE(login, std::string::npos) << log;
  EXPECT_NE(log.find("ONLINE LOGIN: Authorization OK", login), std::string::npos) << log;
  EXPECT_NE(log.find("online: the news connection goes to 127.0.0.1:7597", login), std::string::npos) << log;
  int logins = 0;
  for (const kvl::kit::LoomRequest& request : loginPort_.Requests()) logins += request.type == 8;
  EXPECT_EQ(logins, 1);
  EXPECT_TRUE(server_.Requests().empty()) << "no port of the file's, no other server";
}

// News with a character the language's code page lacks (a CJK one here) in its first line: it
// shows as "?", and the lines after it show too (the text window from pixel (128, 102) on the 640 x
// 480 picture, a line 12 pixels high). The character used to become a zero byte that ended the text
// there: the panel showed "Big day" and nothing else.
class OnlineLoginRoadInWords : public OnlineLoginRoad {
 protected:
  void MoreData(kvl::kit::GameData& kit) const override { kvl::kit::AddTextFonts(kit); }
  // The server answers the news request with `news`, and every other request as it does by type.
  void AnswerNewsWith(const std::u16string& news) {
    server_.SetAnswer([news](const kvl::kit::LoomRequest& request) {
      if (request.type != 5) return kvl::kit::LoomServer::AnswerByType(request, {});
      kvl::kit::Frame frame;
      frame.lead = "Ls";
      frame.sequence = frame.request = request.request;
      frame.type = 5;
      frame.payload = kvl::kit::NewsText(news);
      return frame.Bytes();
    });
  }
};

TEST_F(OnlineLoginRoadInWords, NewsWithACharacterTheFontsLackShowsWhole) {
  AnswerNewsWith(u"Big day \u65e5 in the park\nSecond line of news\nThird line of news");
  const kvl::test::ChildResult r = Play(100, kLogin);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  ASSERT_NE(log.find("interface: online news panel up"), std::string::npos) << log;
  const std::vector<fs::path> frames = kvl::test::DumpedFrames(dir_ / "frames");
  ASSERT_FALSE(frames.empty()) << log;
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frames.back());
  ASSERT_EQ(shot.w, 640);
  EXPECT_GT(kvl::test::WhitePixels(shot, 128, 100, 400, 113), 40) << "the first line";
  EXPECT_GT(kvl::test::WhitePixels(shot, 190, 100, 400, 113), 20) << "the first line after the character";
  EXPECT_GT(kvl::test::WhitePixels(shot, 128, 114, 400, 125), 40) << "the second line";
  EXPECT_GT(kvl::test::WhitePixels(shot, 128, 126, 400, 137), 40) << "the third line";
}

// News longer than its window: the scroll bar's down arrow (units 1656, 852 to 1716, 913, pixel
// (526, 275)) steps the text on by a line a click, so two clicks show the third line, of 40 "W"s,
// at the top of the window (from pixel (128, 102), a line 12 pixels high). The bar used to be
// ranged from the bottom up: the text's start stood at its bottom end, where the down arrow had no
// further to go, and the clicks moved nothing.
TEST_F(OnlineLoginRoadInWords, TheNewsScrollBarsDownArrowStepsThroughTheNews) {
  std::u16string news = u"One\nTwo\n" + std::u16string(40, u'W') + u"\n";
  for (int i = 4; i <= 40; ++i) news += u"Line\n";
  AnswerNewsWith(news);
  std::vector<std::string> script = kLogin;
  script.insert(script.end(), {"--click", "526,275@86", "--click", "526,275@90"});
  const kvl::test::ChildResult r = Play(100, script);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  ASSERT_NE(log.find("interface: online news panel up"), std::string::npos) << log;
  const std::vector<fs::path> frames = kvl::test::DumpedFrames(dir_ / "frames");
  ASSERT_FALSE(frames.empty()) << log;
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frames.back());
  ASSERT_EQ(shot.w, 640);
  EXPECT_GT(kvl::test::WhitePixels(shot, 128, 100, 500, 113), 250) << "the line of W's at the top";
}

}  // namespace
