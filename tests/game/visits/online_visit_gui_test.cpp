// A whole visit of an online park where the player meets it: kvl_launcher_kit under Xvfb in the
// kit's lobby, against the loopback framed-protocol server (login, lists), a second one serving the
// park's chat room, and a real FTP server (pyftpdlib) for the park. The player logs in, visits the
// park from the globe, joins its chat room, where another player enters and walks, says a line and
// reads the answer in the chat panel, makes the other player a buddy, walks in first person, goes to
// the other player and leaves the park from the menu. Nothing is sent anywhere but 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "game/save/save_load.h"
#include "game/save/save_notices.h"
#include "online/loom_chat.h"
#include "online/loom_frame.h"
#include "tests/game/text_capture.h"
#include "tests/kit/chat_texts.h"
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
namespace loom = kvl::online::loom;

uint32_t QueryOf(const std::string& payload) {
  if (payload.size() < 52) return 0;
  return uint32_t{static_cast<uint8_t>(payload[48])} << 24 | uint32_t{static_cast<uint8_t>(payload[49])} << 16 |
         uint32_t{static_cast<uint8_t>(payload[50])} << 8 | static_cast<uint8_t>(payload[51]);
}

// A chat request as the server read it: its code, its tokens written as "number" or "'text'", and
// their wide texts.
struct ChatSent {
  int32_t code = -1;
  std::vector<std::string> tokens;
  std::vector<std::u16string> wide;
  std::u16string Text(size_t i) const { return i < wide.size() ? wide[i] : std::u16string(); }
  long Number(size_t i) const { return i < tokens.size() ? std::strtol(tokens[i].c_str(), nullptr, 10) : -1; }
  std::string Line() const {
    std::string line = std::to_string(code);
    for (const std::string& token : tokens) line += " " + token;
    return line;
  }
};

std::vector<std::string> Lines(const std::vector<ChatSent>& sent) {
  std::vector<std::string> lines;
  for (const ChatSent& s : sent) lines.push_back(s.Line());
  return lines;
}

ChatSent ChatOf(const kit::LoomRequest& request) {
  ChatSent sent;
  std::vector<loom::ChatToken> tokens;
  loom::ChatParse(reinterpret_cast<const unsigned char*>(request.payload.data()), request.payload.size(), sent.code,
                  tokens);
  for (const loom::ChatToken& t : tokens) {
    sent.wide.push_back(t.wide);
    sent.tokens.push_back(t.kind == loom::ChatToken::Wide ? "'" + std::string(t.wide.begin(), t.wide.end()) + "'"
                                                          : t.narrow);
  }
  return sent;
}

std::string Push(uint32_t code, const std::vector<kit::ChatPiece>& pieces) {
  kit::Frame frame;
  frame.type = loom::kChatPush;
  frame.payload = kit::ChatMessage(code, pieces);
  return frame.Bytes();
}

kit::ChatPiece Text(const std::u16string& text) { return {true, "", text}; }
kit::ChatPiece Number(int32_t value) { return {false, std::to_string(value), u""}; }

// The chat requests.
enum : int32_t {
  kCreatePlayer = 0,
  kPlayerData = 1,
  kHearing = 2,
  kMove = 4,
  kCreateRoom = 5,
  kRoomInfo = 7,
  kEnumPlayers = 8,
  kAddBuddy = 9,
  kNotAway = 16,
  kSay = 17,
  kGoto = 82,
};
// The room's refusal of a player: the park is full.
constexpr int32_t kParkFull = 45;
// The vote request (the vote connection's frame type).
constexpr uint16_t kVoteRequest = 10;

// Bo walks from the park's entrance (cell 64, 64) to the middle of cell 62, 62 (chat positions are
// 1/256 of a cell), a short walk that has long ended when the player goes to Bo.
constexpr int32_t kWalkTo = 62 * 256 + 128;
constexpr int32_t kEntranceCentre = 64 * 256 + 128;
constexpr int32_t kWalkedCellCentre = 62 * 256 + 128;

// One scripted run of the program on a data folder of its own, with its own servers.
class VisitRun {
 public:
  // enumPushes: more the room sends when asked who is there; refusals: when above 0, the room
  // answers the making of the player with that many refusals (the park is full) instead;
  // roomRefusals: when given, the making of the room is refused with the first and the others
  // follow at once.
  explicit VisitRun(std::string enumPushes = "", int refusals = 0, std::vector<uint32_t> roomRefusals = {}) {
    kit::GameData data = kit::Minimal();
    kit::AddTextFonts(data);
    kit::AddChatCommandTexts(data);
    kit::ThemeDescriptor jungle;
    jungle.Island(0, "data\\lobby\\jungle", "jungle_isle", "jungle_gate", "Jungle", 180, 2);
    // The globe's camera stands outside the globe it points at.
    kit::LobbyDescriptor lobby = kit::StandardLobby();
    lobby.Value("GLOBERADIUSOUT", 400).Value("GLOBERADIUSIN", 250);
    kit::AddLobby(data, lobby, {{"jungle", jungle}});
    kit::AddOnlineLobbyTexts(data);
    kit::GlobalParkValues free;  // the jungle costs no keys to enter
    data.Put("data:levels:jungle:global.sam", kit::GlobalSam(free));
    data.Put("data:levels:online_Standard.sam", data.Sam("data:levels:Standard.sam").Render());
    data.Put("data:levels:jungle:online_Standard.sam", data.Sam("data:levels:jungle:Standard.sam").Render());
    for (const char* service : {"Login", "News", "City"})
      data.Sam("data:online.sam").Set(std::string("OnlineInfo.") + service + "Port", static_cast<int>(server_.Port()));
    data.Sam("data:online.sam").Set("OnlineInfo.VotePort", static_cast<int>(server_.Port()));
    // The park's chat room on a server of its own, so that what it pushes reaches the chat alone.
    data.Sam("data:online.sam").Set("OnlineInfo.ChatPort", static_cast<int>(chat_.Port()));
    data.WriteDataFolder(dir_ / "data", kit::Edition::Eur);
    fs::create_directories(dir_ / "data" / "saves" / "eur" / "save" / "users" / "1Kit");
    fs::create_directories(dir_ / "home");

    // One city straight ahead of the globe's first camera, its one park on the jungle theme, and
    // the park-download server.
    kit::KitCity city;
    city.id = 4;
    city.name = u"Rivermouth";
    city.x = 116;
    city.y = city.z = 0;
    city.theme = 0;
    city.flags = 2;
    city.rank = 50;
    city.world = u"harbour";
    kit::KitPark park;
    park.city = u"Loop Park";  // the list's fifth column: the park's name
    park.owner = u"Ada";
    park.col13 = city.id;
    park.votes = 9;  // the theme
    park.rides = "0";
    park.rank = 1;
    kit::SaveHead head;
    head.notice = gSaveLegalText[0];
    head.identity = gSaveFileKey;
    fs::create_directories(dir_ / "served" / "parks" / "harbour");
    std::ofstream(dir_ / "served" / "parks" / "harbour" / loom::LoomGuidText(park.guid.data()), std::ios::binary)
        << kit::LayoutFile(head, kit::Recording().Placeholder().bytes());
    server_.SetAnswer([city, park](const kit::LoomRequest& request) {
      if (request.type != 100) return kit::LoomServer::AnswerByType(request, {});
      std::string list;
      switch (QueryOf(request.payload)) {
        case 1: list = kit::ListReply(1, kit::kCitySignature).Row(kit::CityRow(city)).Stamp(5).Bytes(); break;
        case 2:
        case 3:
          list = kit::ListReply(QueryOf(request.payload), kit::kParkSignature).Row(kit::ParkRow(park)).Stamp(6).Bytes();
          break;
        case 7: {
          kit::KitServer download;
          download.kind = 1;
          download.host = u"127.0.0.1";
          download.note = u"parks";
          list = kit::ListReply(7, kit::kServerSignature).Row(kit::ServerRow(download)).Bytes();
          break;
        }
        case 8: list = kit::ListReply(8, kit::kThemeSignature).Row(kit::ThemeRow(9, u"jungle", u"", u"")).Bytes(); break;
        default: return kit::LoomServer::AnswerByType(request, {});
      }
      return kit::ReplyFrame(1100, 0, request.request, list);
    });
    // The room: the player is made (52) and the room joined (54). Asked who is there, the room
    // says Bo entered and walks to cell 62, 62; a line said comes back as the room hears it, with
    // Bo's answer; a buddy asked for is confirmed; a goto to Bo finds Bo in this park (42), and
    // then Bo leaves.
    chat_.SetAnswer([park, enumPushes, refusals, roomRefusals](const kit::LoomRequest& request) -> std::string {
      const ChatSent sent = ChatOf(request);
      kit::Frame reply;
      reply.type = loom::kChatReply;
      reply.sequence = reply.request = request.request;
      reply.payload = kit::ChatMessage(1, {});  // done: nothing for the game to show
      std::string pushes;
      switch (sent.code) {
        case kCreatePlayer:
          reply.payload = kit::ChatMessage(refusals > 0 ? kParkFull : 52, {});
          for (int i = 1; i < refusals; ++i) pushes += Push(kParkFull, {});
          break;
        case kCreateRoom:
          reply.payload = kit::ChatMessage(roomRefusals.empty() ? 54 : roomRefusals[0], {});
          for (size_t i = 1; i < roomRefusals.size(); ++i) pushes += Push(roomRefusals[i], {});
          break;
        case kEnumPlayers:
          pushes = Push(37, {Text(u"Bo"), Text(u""), Number(3)}) +
                   Push(34, {Text(u"Bo"), Number(kWalkTo), Number(kWalkTo), Number(0)}) + enumPushes;
          break;
        case kSay:
          pushes = Push(17, {Text(u"ann"), Text(sent.Text(0))}) + Push(17, {Text(u"Bo"), Text(u"2468")});
          break;
        case kAddBuddy: pushes = Push(56, {Text(sent.Text(0)), Number(1)}); break;
        case kGoto:
          pushes = Push(82, {Text(sent.Text(0)), Text(u""), Text(u""), Number(park.id)}) + Push(38, {Text(u"Bo")});
          break;
        default: break;
      }
      return reply.Bytes() + pushes;
    });
  }

  // Plays the script; false (with the reason) when the program did not end well.
  testing::AssertionResult Play(int frames, const std::vector<std::string>& script, bool frameDumps = true) {
    kvl::test::LoopbackFtpServer ftp(dir_ / "served");
    if (!ftp.Ready()) return testing::AssertionFailure() << "the FTP server did not start";
    std::vector<std::string> args = {"--data",       (dir_ / "data").string(), "--play",     "eur",
                                     "--frames",     std::to_string(frames),   "--renderer", "opengl",
                                     "--resolution", "640x480",                "--windowed", "--online-server",
                                     "127.0.0.1"};
    if (frameDumps) args.insert(args.end(), {"--dump-frames", (dir_ / "frames").string(), "--dump-every", "5"});
    args.insert(args.end(), script.begin(), script.end());
    const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                                                         {{"KVL_FIXED_CLOCK", "100000"},
                                                          {"SDL_AUDIO_DRIVER", "dummy"},
                                                          {"HOME", (dir_ / "home").string()},
                                                          {"XDG_DATA_HOME", (dir_ / "xdg").string()},
                                                          {"KVL_ONLINE_FTP_PORT", std::to_string(ftp.port())},
                                                          {"KVL_GAME_DIR", ""},
                                                          {"KVL_TEXT_CAPTURE", Texts().string()}},
                                                         180);
    log_ = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
    if (r.exitCode != 0) return testing::AssertionFailure() << "exit " << r.exitCode << "\n" << r.err << "\n" << log_;
    // The chat server reads on a thread of its own: what the game sent just before it ended may
    // still be on its way, so the visit counts once the game's connections are seen closed.
    if (!chat_.WaitForAllClosed(60000)) return testing::AssertionFailure() << "the chat connection stayed open";
    return testing::AssertionSuccess();
  }

  const std::string& Log() const { return log_; }
  // The rows of the game's text tables the run looked up.
  fs::path Texts() const { return dir_ / "texts.tsv"; }
  // What the chat server was asked during the visit (the lobby's room-information requests left
  // out: they belong to the globe).
  std::vector<ChatSent> Visit() const {
    std::vector<ChatSent> out;
    for (const kit::LoomRequest& r : chat_.Requests()) {
      if (r.type != loom::kChatRequest) continue;
      ChatSent sent = ChatOf(r);
      if (sent.code != kRoomInfo) out.push_back(sent);
    }
    return out;
  }
  // How many requests of the type the login and list server got.
  int Asked(uint16_t type) const {
    int n = 0;
    for (const kit::LoomRequest& r : server_.Requests()) n += r.type == type;
    return n;
  }
  // The file in the player's online folder.
  std::string OnlineFile(const std::string& name) const {
    const fs::path path = dir_ / "data" / "saves" / "eur" / "save" / "online" / name;
    return fs::exists(path) ? kvl::test::ReadFile(path) : "(missing)";
  }
  // Puts a file into the player's online folder before the run.
  void PutOnlineFile(const std::string& name, const std::string& bytes) const {
    const fs::path folder = dir_ / "data" / "saves" / "eur" / "save" / "online";
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
  }
  // The first frame dumped at or after the pass.
  kvl::test::FrameShot FrameFrom(int pass) const {
    static const std::regex dumped(R"(dumped (frame-\d+\.bmp) at \d+ ms \(pass (\d+)\))");
    for (std::sregex_iterator it(log_.begin(), log_.end(), dumped), end; it != end; ++it)
      if (std::stoi((*it)[2]) >= pass) return kvl::test::LoadFrameShot(dir_ / "frames" / (*it)[1].str());
    return {};
  }

 private:
  kit::LoomServer server_;
  kit::LoomServer chat_;
  kvl::test::TempDir dir_;
  std::string log_;
};

// Pixels of the area whose colour passes the test.
template <typename Colour>
int Pixels(const kvl::test::FrameShot& shot, int left, int top, int right, int bottom, Colour colour) {
  int n = 0;
  for (int y = top; y < bottom && y < shot.h; ++y)
    for (int x = left; x < right && x < shot.w; ++x) n += colour(shot.At(x, y)) ? 1 : 0;
  return n;
}
// How often the text holds the words.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}
bool White(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
// The contact colour of a buddy in this park.
bool BuddyHere(const uint8_t* p) { return p[0] < 60 && p[1] > 180 && p[2] < 60; }

// The way in (the lobby's login and globe, pixels of the 640 x 480 picture as in the online world
// tests), then, in the park: a click into the chat panel's edit line and a typed line; a right
// click on Bo, the first contact, and the contact menu's add-buddy button; the vote button; the
// camera panned (pad 6) until the middle of the picture lies on the park's walkable ground, the
// first-person target key (C) and a click there, the way ahead held; Escape back; the contact
// menu's go-to button for Bo; Escape and the online menu's second row, which leaves the park. Once a
// contact menu is up (it opens where the pointer is) the pointer passes over its buttons, each of
// which then shows its help, before the click on one.
const std::vector<std::string> kScript = {
    "--click", "415,37@20",   "--click", "45,320@30",    "--type",  "ann@40",       "--key",    "tab@48",
    "--type",  "secret-pw\\r@50", "--click", "603,269@80", "--move",  "320,240@90",   "--click",  "320,240@100",
    "--key",   "return@120",  "--click", "487,274@130",
    "--click", "400,457@200", "--type",  "hello\\r@204",
    "--rclick", "20,55@230",  "--move",  "53,86@233",   "--move",  "106,86@233",  "--move",  "164,86@234",
    "--click", "246,86@236",  "--click", "82,448@239",
    "--hold",  "Keypad 6@240-248", "--key", "c@252",     "--move",  "320,240@254", "--click",  "320,240@256",
    "--hold",  "up@262-274",  "--key",   "esc@282",
    "--rclick", "20,55@292",  "--move",  "53,86@294",   "--move",  "159,86@294",  "--move",  "212,86@295",
    "--move",  "265,86@295",  "--move",  "348,86@296",  "--click", "106,86@298",
    "--key",   "esc@322",     "--click", "320,28@328"};
constexpr int kFrames = 342;

TEST(OnlineVisit, TheRoomIsJoinedTalkedInAndLeftWithABuddyKept) {
  if (std::system("/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null") != 0)
    GTEST_FAIL() << "python3-pyftpdlib is missing: scripts/setup.sh installs it";
  VisitRun run;
  ASSERT_TRUE(run.Play(kFrames, kScript));
  const std::string& log = run.Log();
  const std::vector<ChatSent> sent = run.Visit();

  // Joined: the player made with the login, the room of the visited park in its city, the own
  // avatar at the entrance, the hearing range and the question who is there.
  const size_t joining = log.find("ONLINE CHAT: init starting");
  ASSERT_NE(joining, std::string::npos) << log;
  EXPECT_NE(log.find("ONLINE CHAT: The park has been created successfully", joining), std::string::npos) << log;
  EXPECT_NE(log.find("ONLINE CHAT: init done", joining), std::string::npos) << log;
  ASSERT_GE(sent.size(), 7u) << log;
  EXPECT_EQ(sent[0].code, kCreatePlayer);
  EXPECT_EQ(sent[0].Text(0), u"ann");
  EXPECT_EQ(sent[1].code, kPlayerData);
  EXPECT_EQ(sent[2].code, kCreateRoom);
  EXPECT_EQ(sent[2].tokens, (std::vector<std::string>{"'Loop Park'", "''", "'Rivermouth'", "42", "256"}));
  EXPECT_EQ(sent[3].code, kMove);
  EXPECT_EQ(sent[3].tokens, (std::vector<std::string>{std::to_string(kEntranceCentre), std::to_string(kEntranceCentre), "1"}));
  EXPECT_EQ(sent[5].code, kHearing);
  EXPECT_EQ(sent[6].code, kEnumPlayers);

  // The typed line went to the room as said.
  const auto said = std::find_if(sent.begin(), sent.end(), [](const ChatSent& s) { return s.code == kSay; });
  ASSERT_NE(said, sent.end()) << log;
  EXPECT_EQ(said->tokens, std::vector<std::string>{"'hello'"});
  EXPECT_EQ((said - 1)->code, kNotAway) << "saying something ends being away";

  // Bo's line and the player's own, as the room sent them, stand in the chat panel's lines (white
  // text of the said style along the bottom) that were empty before.
  const kvl::test::FrameShot before = run.FrameFrom(196), talked = run.FrameFrom(228), befriended = run.FrameFrom(251);
  ASSERT_GT(befriended.w, 0) << log;
  EXPECT_EQ(Pixels(before, 175, 365, 600, 440, White), 0);
  EXPECT_GT(Pixels(befriended, 175, 365, 600, 378, White), 20) << "the first line";
  EXPECT_GT(Pixels(befriended, 175, 379, 600, 392, White), 20) << "the second line";

  // Bo, made a buddy from the contact menu and confirmed by the room, is kept; the contact turns
  // to the colour of a buddy in this park.
  const auto buddy = std::find_if(sent.begin(), sent.end(), [](const ChatSent& s) { return s.code == kAddBuddy; });
  ASSERT_NE(buddy, sent.end()) << log;
  EXPECT_EQ(buddy->tokens, std::vector<std::string>{"'Bo'"});
  EXPECT_EQ(Pixels(talked, 10, 48, 60, 62, BuddyHere), 0);
  EXPECT_GT(Pixels(befriended, 10, 48, 60, 62, BuddyHere), 10);
  EXPECT_EQ(run.OnlineFile("ann.bud"), "Bo\n") << "the buddy file written when the park was left";
  EXPECT_EQ(run.OnlineFile("ann.ign"), "") << "the ignore list, empty";

  // First person: the place where the player stepped in told standing (z 1), the walk ahead told as
  // moves (z 0), no two alike, and the way back told standing again.
  std::vector<ChatSent> walk;
  for (auto it = buddy; it != sent.end(); ++it)
    if (it->code == kMove) walk.push_back(*it);
  ASSERT_GE(walk.size(), 4u) << log;
  EXPECT_EQ(walk.front().Number(2), 1);
  EXPECT_EQ(walk.back().Number(2), 1) << "the goto's place, told standing";
  std::vector<ChatSent> moves;
  for (const ChatSent& s : walk)
    if (s.Number(2) == 0) moves.push_back(s);
  ASSERT_GE(moves.size(), 2u) << log;
  for (size_t i = 1; i < moves.size(); ++i) EXPECT_NE(moves[i].tokens, moves[i - 1].tokens) << i;
  // 26 passes of 100 ms in first person: at most one place every 250 ms.
  EXPECT_LE(moves.size(), 11u);

  // The go-to: the player's avatar stands on Bo's cell, which Bo walked to from the entrance.
  const auto go = std::find_if(sent.begin(), sent.end(), [](const ChatSent& s) { return s.code == kGoto; });
  ASSERT_NE(go, sent.end()) << log;
  EXPECT_EQ(go->tokens, std::vector<std::string>{"'Bo'"});
  ASSERT_NE(go + 1, sent.end());
  EXPECT_EQ((go + 1)->code, kMove);
  EXPECT_EQ((go + 1)->tokens,
            (std::vector<std::string>{std::to_string(kWalkedCellCentre), std::to_string(kWalkedCellCentre), "1"}));

  // The vote for the park went to the vote server, its answer came back and the connection was
  // released.
  EXPECT_EQ(run.Asked(kVoteRequest), 1) << log;
  const size_t voted = log.find("Vote sent");
  ASSERT_NE(voted, std::string::npos) << log;
  EXPECT_NE(log.find("Done voting - setting the mDoneVoting flag", voted), std::string::npos) << log;
  EXPECT_NE(log.find("Vote connection released, ready for new vote", voted), std::string::npos) << log;

  // Bo left the room: the contacts hold the player alone (white, the first row) where they held
  // Bo, a buddy here (green), and the player.
  const kvl::test::FrameShot two = run.FrameFrom(290), one = run.FrameFrom(313);
  EXPECT_GT(Pixels(two, 10, 48, 60, 62, BuddyHere), 10);
  EXPECT_GT(Pixels(two, 10, 63, 60, 76, White), 10);
  EXPECT_EQ(Pixels(one, 10, 48, 60, 62, BuddyHere), 0);
  EXPECT_GT(Pixels(one, 10, 48, 60, 62, White), 10);
  EXPECT_EQ(Pixels(one, 10, 63, 60, 76, White), 0);

  // The chat panel and the contact menus read as words: every row looked up, and the help of each
  // menu button the pointer passed over.
  size_t rows = 0;
  EXPECT_EQ(kvl::test::FillInsLookedUp(run.Texts(), &rows), std::vector<std::string>{});
  const std::string texts = kvl::test::ReadFile(run.Texts());
  for (const char* row : {"1007\t410\t", "1007\t412\t", "1007\t413\t", "1007\t414\t", "1007\t415\t",
                          "1007\t416\t", "1007\t417\t"})
    EXPECT_NE(texts.find(row), std::string::npos) << row << "\n" << texts;

  // Left from the menu: the level ended without a word of an unreachable server.
  const size_t left = log.find("debug: level left after ", joining);
  EXPECT_NE(left, std::string::npos) << log;
  EXPECT_EQ(log.find("cannot be reached", joining), std::string::npos) << log;
  EXPECT_EQ(log.find("secret-pw"), std::string::npos);

  // The same script again on a fresh folder: the game asks the room the same things and keeps
  // the same buddy file.
  VisitRun again;
  ASSERT_TRUE(again.Play(kFrames, kScript));  // dumping frames as the first run did, so both pass alike
  EXPECT_EQ(Lines(again.Visit()), Lines(sent));
  EXPECT_EQ(again.OnlineFile("ann.bud"), run.OnlineFile("ann.bud"));
}

// A room that names more players than it can hold, and a name longer than any avatar's: the client
// keeps at most 256 buddies however many the server adds, at most 256 avatars of other players
// however often a player enters, and drops the record with the long name, so what the server sends
// cannot grow the lists or fill the world without end. The buddies reach the buddy file when
// the park is left.
TEST(OnlineVisit, WhatTheRoomNamesIsBoundedInCountAndLength) {
  if (std::system("/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null") != 0)
    GTEST_FAIL() << "python3-pyftpdlib is missing: scripts/setup.sh installs it";
  std::string pushes;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "b" + std::to_string(1000 + i);
    pushes += Push(56, {Text(std::u16string(name.begin(), name.end())), Number(0)});
  }
  pushes += Push(37, {Text(std::u16string(1000, u'x')), Text(u""), Number(3)});
  // Bo, already in the room, entering again and again: each entry would make one more avatar.
  for (int i = 0; i < 300; ++i) pushes += Push(37, {Text(u"Bo"), Text(u""), Number(3)});
  VisitRun run(pushes);
  std::vector<std::string> script(kScript.begin(), kScript.begin() + 20);
  ASSERT_EQ(script.back(), "487,274@130");
  script.insert(script.end(), {"--key", "esc@212", "--click", "320,28@218"});
  ASSERT_TRUE(run.Play(232, script, false));
  const std::string& log = run.Log();
  EXPECT_NE(log.find("debug: level left after "), std::string::npos) << log;
  const std::string buddies = run.OnlineFile("ann.bud");
  EXPECT_EQ(std::count(buddies.begin(), buddies.end(), '\n'), 256) << buddies;
  EXPECT_NE(log.find("online: chat: the buddies already hold 256 names; a record of type 56 is dropped"), std::string::npos)
      << log;
  EXPECT_NE(log.find("online: chat: a record of type 37 naming a player of 1000 characters is dropped"),
            std::string::npos)
      << log;
  // 256 avatars of other players and no more (Bo's first entry made one already): 45 entries
  // dropped, the log writing a line three times and then counting its repeats.
  const std::string full = "platform: online: chat: the park already holds 256 avatars of other players; a record of type 37 "
                           "is dropped\n";
  EXPECT_NE(log.find(full + full + full + "(the line above was repeated 42 more times)"), std::string::npos) << log;
}

// A typed line that begins with "/" goes to the room as said, word for word: typing runs no command.
TEST(OnlineVisit, ATypedSlashLineIsSaidAsTyped) {
  if (std::system("/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null") != 0)
    GTEST_FAIL() << "python3-pyftpdlib is missing: scripts/setup.sh installs it";
  VisitRun run;
  std::vector<std::string> script(kScript.begin(), kScript.begin() + 20);
  ASSERT_EQ(script.back(), "487,274@130");
  script.insert(script.end(), {"--click", "400,457@200", "--type", "/away\\r@204", "--key", "esc@222", "--click",
                               "320,28@228"});
  ASSERT_TRUE(run.Play(242, script, false));
  const std::string& log = run.Log();
  EXPECT_NE(log.find("debug: level left after "), std::string::npos) << log;
  std::vector<ChatSent> said;
  for (const ChatSent& s : run.Visit())
    if (s.code == kSay) said.push_back(s);
  ASSERT_EQ(said.size(), 1u) << log;
  EXPECT_EQ(said[0].tokens, std::vector<std::string>{"'/away'"});
}

// A buddy file made by hand with more names than a room holds: the visit reads the first 256 and
// says so, and writes those back when the park is left.
TEST(OnlineVisit, ABuddyFileGivesNoMoreNamesThanARoomHolds) {
  if (std::system("/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null") != 0)
    GTEST_FAIL() << "python3-pyftpdlib is missing: scripts/setup.sh installs it";
  VisitRun run;
  std::string names;
  for (int i = 0; i < 300; ++i) names += "p" + std::to_string(1000 + i) + "\n";
  run.PutOnlineFile("ann.bud", names);
  std::vector<std::string> script(kScript.begin(), kScript.begin() + 20);
  ASSERT_EQ(script.back(), "487,274@130");
  script.insert(script.end(), {"--key", "esc@212", "--click", "320,28@218"});
  ASSERT_TRUE(run.Play(232, script, false));
  const std::string& log = run.Log();
  EXPECT_NE(log.find("debug: level left after "), std::string::npos) << log;
  EXPECT_NE(log.find("online: chat: the buddy file holds more than 256 names; the rest are not read"), std::string::npos)
      << log;
  EXPECT_EQ(run.OnlineFile("ann.bud"), names.substr(0, 256 * 6));
}

// A room that refuses the player three ways at once (the park is full, the player already in, the
// server out of memory): the visit ends with one error box, for the first refusal, which its exit
// button closes; the others are neither handled nor shown.
TEST(OnlineVisit, ARefusedRoomEndsTheVisitWithOneErrorBox) {
  if (std::system("/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null") != 0)
    GTEST_FAIL() << "python3-pyftpdlib is missing: scripts/setup.sh installs it";
  VisitRun run("", 0, {45, 43, 41});
  std::vector<std::string> script(kScript.begin(), kScript.begin() + 20);
  ASSERT_EQ(script.back(), "487,274@130");
  script.insert(script.end(), {"--click", "446,203@190"});
  ASSERT_TRUE(run.Play(200, script, false));
  const std::string& log = run.Log();
  const size_t joining = log.find("ONLINE CHAT: init starting");
  ASSERT_NE(joining, std::string::npos) << log;
  EXPECT_NE(log.find("ONLINE CHAT: Denied because the park is full", joining), std::string::npos) << log;
  EXPECT_EQ(log.find("ONLINE CHAT: Denied because we are already in", joining), std::string::npos) << log;
  EXPECT_EQ(log.find("ONLINE CHAT: Denied because the server has run out of memory", joining), std::string::npos)
      << log;
  EXPECT_EQ(log.find("ONLINE CHAT: init done", joining), std::string::npos) << log;
  EXPECT_NE(log.find("debug: level left after ", joining), std::string::npos) << log;
  // The box's text was looked up for the first refusal alone, and nothing stands in its place once
  // its exit button was pressed.
  const std::string texts = kvl::test::ReadFile(run.Texts());
  EXPECT_NE(texts.find("1008\t168\t"), std::string::npos) << texts;
  EXPECT_EQ(texts.find("1008\t165\t"), std::string::npos) << texts;
  EXPECT_EQ(texts.find("1008\t163\t"), std::string::npos) << texts;
}

// A visit whose room refuses the player (the park is full) never had the lists read: the buddy and
// ignore files of earlier visits stay as they were, rather than being written again from the
// empty lists of a visit that never joined.
TEST(OnlineVisit, ARefusedVisitLeavesTheBuddyAndIgnoreFilesAlone) {
  if (std::system("/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null") != 0)
    GTEST_FAIL() << "python3-pyftpdlib is missing: scripts/setup.sh installs it";
  VisitRun run("", 1);
  run.PutOnlineFile("ann.bud", "Bo\nCy\n");
  run.PutOnlineFile("ann.ign", "Dee\n");
  std::vector<std::string> script(kScript.begin(), kScript.begin() + 20);
  ASSERT_EQ(script.back(), "487,274@130");
  script.insert(script.end(), {"--click", "446,203@190"});
  ASSERT_TRUE(run.Play(200, script, false));
  const std::string& log = run.Log();
  ASSERT_NE(log.find("ONLINE CHAT: Denied because the park is full"), std::string::npos) << log;
  EXPECT_NE(log.find("debug: level left after "), std::string::npos) << log;
  EXPECT_EQ(run.OnlineFile("ann.bud"), "Bo\nCy\n");
  EXPECT_EQ(run.OnlineFile("ann.ign"), "Dee\n");
}

// A room that answers the making of the player with 500 refusals at once: the visit ends and the
// player is told once, in one message box that its exit button closes (its white words gone from
// the lobby's picture), not in a box to click through hundreds of times.
TEST(OnlineVisit, ARoomRefusingAgainAndAgainIsToldOnce) {
  if (std::system("/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null") != 0)
    GTEST_FAIL() << "python3-pyftpdlib is missing: scripts/setup.sh installs it";
  VisitRun run("", 500);
  std::vector<std::string> script(kScript.begin(), kScript.begin() + 20);
  ASSERT_EQ(script.back(), "487,274@130");
  script.insert(script.end(), {"--click", "446,203@200"});
  ASSERT_TRUE(run.Play(230, script));
  const std::string& log = run.Log();
  const size_t refused = log.find("ONLINE CHAT: Denied because the park is full");
  ASSERT_NE(refused, std::string::npos) << log;
  // The chat client handles nothing after the first refusal; what reached the error queue beside it
  // would be queued once (the queue's own bound holds too).
  EXPECT_EQ(Count(log, "ONLINE CHAT: Denied because the park is full"), 1) << log;
  EXPECT_EQ(Count(log, "interface: message box up:"), 1) << log;
  const kvl::test::FrameShot told = run.FrameFrom(195), closed = run.FrameFrom(205);
  ASSERT_GT(closed.w, 0) << log;
  EXPECT_GT(Pixels(told, 200, 140, 440, 180, White), 20) << "the refusal in words";
  EXPECT_EQ(Pixels(closed, 200, 140, 440, 180, White), 0) << "one press closed the box";
}

}  // namespace
