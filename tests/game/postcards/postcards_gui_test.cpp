// Postcards where the player meets them: kvl_launcher_kit under Xvfb on the kit's game. In a park
// the postcard key takes a picture and opens the postcard panel; an address typed and sent while
// logged out puts the postcard into the player's outbox as a 640 x 240 JPEG. Back in the lobby, an
// online login against the loopback server opens the outbox panel before the news; done tries to
// send, and with no mail back end in the program the mail stays queued and the player is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/text_capture.h"
#include "tests/kit/game_data.h"
#include "tests/kit/lobby_files.h"
#include "tests/kit/loom_server.h"
#include "tests/kit/pictures.h"
#include "tests/kit/profiles.h"
#include "tests/kit/ui_meshes.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The size in a baseline JPEG's frame header.
bool JpegSize(const std::string& bytes, int* width, int* height) {
  for (size_t i = 2; i + 9 < bytes.size(); ++i) {
    if (static_cast<uint8_t>(bytes[i]) != 0xFF || static_cast<uint8_t>(bytes[i + 1]) != 0xC0) continue;
    *height = static_cast<uint8_t>(bytes[i + 5]) << 8 | static_cast<uint8_t>(bytes[i + 6]);
    *width = static_cast<uint8_t>(bytes[i + 7]) << 8 | static_cast<uint8_t>(bytes[i + 8]);
    return true;
  }
  return false;
}

class PostcardRoad : public testing::Test {
 protected:
  void SetUp() override {
    kvl::kit::GameData kit = kvl::kit::Minimal();
    kvl::kit::ThemeDescriptor jungle;
    jungle.Island(0, "data\\lobby\\jungle", "jungle_isle", "jungle_gate", "Jungle", 180, 2);
    kvl::kit::AddLobby(kit, kvl::kit::StandardLobby(), {{"jungle", jungle}});
    kvl::kit::GlobalParkValues free;
    kit.Put("data:levels:jungle:global.sam", kvl::kit::GlobalSam(free));
    kvl::kit::AddParkScreenCursors(kit);
    kvl::kit::AddParkScreenMeshes(kit);
    for (const char* service : {"Login", "News", "City"})
      kit.Sam("data:online.sam").Set(std::string("OnlineInfo.") + service + "Port", static_cast<int>(server_.Port()));
    OnlineSettings(kit);
    kit.WriteDataFolder(dir_ / "data", kvl::kit::Edition::Eur);
    fs::create_directories(Player());
    fs::create_directories(dir_ / "home");
  }
  // A change to the online settings file before the kit is written.
  virtual void OnlineSettings(kvl::kit::GameData& kit) const {}
  fs::path Player() const { return dir_ / "data" / "saves" / "eur" / "save" / "users" / "1Kit"; }
  fs::path Outbox() const { return Player() / "outbox"; }
  kvl::test::ChildResult Play(int frames, const std::vector<std::string>& input, bool online) {
    std::vector<std::string> args = {"--data",       (dir_ / "data").string(), "--play",     "eur",
                                     "--frames",     std::to_string(frames),   "--renderer", "opengl",
                                     "--resolution", "640x480",                "--windowed"};
    if (online) args.insert(args.end(), {"--online-server", "127.0.0.1"});
    args.insert(args.end(), input.begin(), input.end());
    return kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                               {{"KVL_FIXED_CLOCK", "100000"},
                                {"SDL_AUDIO_DRIVER", "dummy"},
                                {"HOME", (dir_ / "home").string()},
                                {"XDG_DATA_HOME", (dir_ / "xdg").string()},
                                {"TMPDIR", (dir_ / "tmp").string()},
                                {"KVL_GAME_DIR", ""},
                                {"KVL_TEXT_CAPTURE", Texts().string()}},
                               180);
  }
  std::string Log() const { return kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log"); }
  // The rows of the game's text tables the runs looked up.
  fs::path Texts() const { return dir_ / "texts.tsv"; }
  kvl::kit::LoomServer server_;
  kvl::test::TempDir dir_;
};

// The kit player logs in (a click on the first row, pass 20) and enters the jungle park (Return,
// 30); it runs by pass 80. Control-P asks for the postcard at 89; the panel is up three passes
// later. Game pixels on the 640 x 480 picture: the clear button (551, 172), the address box
// (415, 272), the send button (600, 241).
std::vector<std::string> LoggedOutPostcard() {
  return {"--click", "415,37@20",  "--key",   "return@30",  "--hold", "ctrl@88-91",  "--key",   "p@89",
          "--click", "551,172@96", "--click", "415,272@99", "--type", "ann@b.c@101", "--click", "600,241@116"};
}

TEST_F(PostcardRoad, APostcardWaitsInTheOutboxUntilAnOnlineLogin) {
  fs::create_directories(dir_ / "tmp");
  const kvl::test::ChildResult r = Play(124, LoggedOutPostcard(), false);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string log = Log();
  const std::string postcardLog = log;
  ASSERT_NE(log.find("interface: postcard panel up"), std::string::npos) << log;
  // Mail 0 waits in the outbox with the typed address and the card as a 640 x 240 JPEG.
  ASSERT_TRUE(fs::is_regular_file(Outbox() / "00000000.dat")) << log;
  const std::string data = kvl::test::ReadFile(Outbox() / "00000000.dat");
  EXPECT_NE(data.find("\nann@b.c\n"), std::string::npos) << data;
  EXPECT_EQ(kvl::test::ReadFile(Outbox() / "outbox.dat"), "0\n\n\n0\n");
  int width = 0, height = 0;
  ASSERT_TRUE(JpegSize(kvl::test::ReadFile(Outbox() / "00000000.jpg"), &width, &height));
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 240);
  // The pictures were made in a private folder of the run under the temporary folder.
  bool privateFolder = false;
  for (const auto& entry : fs::directory_iterator(dir_ / "tmp"))
    privateFolder |= entry.path().filename().string().rfind("kvl-postcards-", 0) == 0 &&
                     (fs::status(entry.path()).permissions() & fs::perms::all) == fs::perms::owner_all;
  EXPECT_TRUE(privateFolder);

  // In the lobby: the slot's login (20), the lobby menu's log-in row (Escape 40, click 46), name,
  // Tab and password with Return. The outbox panel opens before the news; the pointer sweeps it,
  // four places a pass 24 pixels apart, so that every button and heading shows its help; then its
  // done button (603, 269) tries to send.
  std::vector<std::string> login = {"--click", "415,37@20", "--key",  "esc@40",       "--click",
                                    "320,12@46", "--type", "ann@50", "--key",        "tab@56",
                                    "--type",  "secret-pw\\r@58"};
  int pass = 70, moves = 0;
  for (int y = 12; y < 320; y += 24)
    for (int x = 60; x < 632; x += 24) {
      login.insert(login.end(), {"--move", std::to_string(x) + "," + std::to_string(y) + "@" + std::to_string(pass)});
      if (++moves % 4 == 0) ++pass;
    }
  const int done = pass + 4;
  login.insert(login.end(), {"--click", "603,269@" + std::to_string(done)});
  const kvl::test::ChildResult online = Play(done + 30, login, true);
  ASSERT_EQ(online.exitCode, 0) << online.err;
  log = Log();
  const size_t authorised = log.find("ONLINE LOGIN: Authorization OK");
  ASSERT_NE(authorised, std::string::npos) << log;
  const size_t panel = log.find("interface: outbox panel up (1 mails)", authorised);
  ASSERT_NE(panel, std::string::npos) << log;
  const size_t refused = log.find("outbox: sending could not start", panel);
  ASSERT_NE(refused, std::string::npos) << log;
  EXPECT_NE(log.find("interface: online news panel up", refused), std::string::npos) << log;
  // The mail is still queued, marked for sending.
  EXPECT_TRUE(fs::is_regular_file(Outbox() / "00000000.dat"));
  EXPECT_EQ(kvl::test::ReadFile(Outbox() / "outbox.dat"), "0\n\n\n0\n");
  // The outbox panel, its list's headings and its buttons' help read as words.
  size_t rows = 0;
  EXPECT_EQ(kvl::test::FillInsLookedUp(Texts(), &rows), std::vector<std::string>{});
  const std::string texts = kvl::test::ReadFile(Texts());
  for (const char* row : {"1006\t309\t", "1006\t310\t", "1007\t391\t", "1007\t394\t", "1007\t397\t",
                          "1007\t398\t", "1007\t399\t", "1007\t400\t"})
    EXPECT_NE(texts.find(row), std::string::npos) << row << "\n" << texts;

  // The postcard, outbox and news panels each read their layout script up to its end marker and
  // no further.
  for (const std::string& run : {postcardLog, log})
    EXPECT_EQ(run.find("ran past its end"), std::string::npos) << run;
}

// The address book's panel (its button at 551,272 on the postcard panel) adds an address to the
// recipients whole or not at all. The book file holds a 63-character address and a 70-character
// one, longer than a row: that one is not offered, and a click on the first row (300,64) picks the
// 63-character one, which goes whole to the card. The first row used to offer the longer address
// cut short, and the recipients took it cut to 62 characters: still an address, but another one,
// and the card went there. The book is drawn over the postcard panel, covering its cream message
// area (314..514, 52..200 on the picture) until a row is picked; it used to open under the panel,
// unseen, with the panel's message area whole on top of it.
TEST_F(PostcardRoad, TheAddressBookSendsACardToTheWholeAddress) {
  fs::create_directories(dir_ / "tmp");
  const std::string longer = "ann@b.cd" + std::string(62, 'e');
  const std::string longest = "bob@b.cd" + std::string(55, 'f');
  std::ofstream(Player() / "addrbook.dat", std::ios::binary) << longest << "\n" << longer << "\n";
  std::vector<std::string> input = LoggedOutPostcard();
  input.resize(input.size() - 6);  // nothing typed into the postcard's address box, no send yet
  input.insert(input.end(), {"--click", "551,272@99", "--click", "300,64@103", "--click", "600,241@108",
                              "--dump-frames", (dir_ / "book").string()});
  const kvl::test::ChildResult r = Play(116, input, false);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(fs::is_regular_file(Outbox() / "00000000.dat")) << Log();
  int cream[2] = {0, 0};  // before the book's button is pressed, and with the book open
  for (int i = 0; i < 2; ++i) {
    const fs::path frame = kvl::test::FrameBefore(Log(), dir_ / "book", i == 0 ? 99 : 103);
    ASSERT_FALSE(frame.empty()) << Log();
    const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frame);
    ASSERT_EQ(shot.w, 640) << frame;
    for (int y = 52; y < 200; ++y)
      for (int x = 314; x < 514; ++x) {
        const uint8_t* p = shot.At(x, y);
        cream[i] += p[0] > 230 && p[1] > 230 && p[2] > 150 && p[2] < 235;
      }
  }
  EXPECT_GT(cream[0], 20000);
  EXPECT_LT(cream[1], 100) << "the postcard's message area still shows over the address book";
  const std::string data = kvl::test::ReadFile(Outbox() / "00000000.dat");
  // After the date, the sender and the subject: the recipients, one a line.
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = data.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(data.substr(at, end - at));
  ASSERT_GE(lines.size(), 5u) << data;
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.end()), std::vector<std::string>{longest}) << data;
}

// Online settings that name no complaint address: the player's address book offers the built-in one,
// the complaints mailbox of the online server the launcher chose (its built-in server in this run).
// A click on the book's first row (300,64) picks it and the card goes there. The book used to offer
// an empty row, and the card went nowhere.
class PostcardRoadWithoutComplaintAddress : public PostcardRoad {
 protected:
  void OnlineSettings(kvl::kit::GameData& kit) const override {
    std::string text = kit.Sam("data:online.sam").Render();
    const size_t line = text.find("OnlineInfo.ComplainEmail");
    ASSERT_NE(line, std::string::npos) << text;
    text.erase(line, text.find('\n', line) + 1 - line);
    kit.Put("data:online.sam", text);
  }
};

TEST_F(PostcardRoadWithoutComplaintAddress, TheAddressBookOffersTheBuiltInComplaintAddress) {
  fs::create_directories(dir_ / "tmp");
  std::vector<std::string> input = LoggedOutPostcard();
  input.resize(input.size() - 6);  // nothing typed into the postcard's address box, no send yet
  input.insert(input.end(), {"--click", "551,272@99", "--click", "300,64@103", "--click", "600,241@108"});
  const kvl::test::ChildResult r = Play(116, input, false);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  ASSERT_NE(log.find("online: the online server is online.kvl-port.net"), std::string::npos) << log;
  ASSERT_TRUE(fs::is_regular_file(Outbox() / "00000000.dat")) << log;
  const std::string data = kvl::test::ReadFile(Outbox() / "00000000.dat");
  // After the date, the sender and the subject: the recipients, one a line.
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = data.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(data.substr(at, end - at));
  ASSERT_GE(lines.size(), 5u) << data;
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.end()),
            std::vector<std::string>{"complaints@online.kvl-port.net"})
      << data;
}

// The login (slot 20, lobby menu 40 and 46, name, Tab, password and Return), the news panel's OK
// (603, 269) at 80, Return picks the island at 90; the park runs by 140, and the postcard is asked
// for and sent as above, 60 passes later.
std::vector<std::string> LoggedInPostcard() {
  return {"--click", "415,37@20",   "--key",   "esc@40",      "--click", "320,12@46",    "--type",  "ann@50",
          "--key",   "tab@56",      "--type",  "secret-pw\\r@58", "--click", "603,269@80", "--key",   "return@90",
          "--hold",  "ctrl@148-151", "--key",  "p@149",       "--click", "551,172@156",  "--click", "415,272@159",
          "--type",  "ann@b.c@161", "--click", "600,241@176"};
}

// Logged in online, with no mail service in the program: the card cannot go, the player is told
// and the card waits in the outbox as a logged-out one does.
TEST_F(PostcardRoad, LoggedInACardThatCannotGoWaitsInTheOutbox) {
  fs::create_directories(dir_ / "tmp");
  const kvl::test::ChildResult r = Play(190, LoggedInPostcard(), true);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  const size_t authorised = log.find("ONLINE LOGIN: Authorization OK");
  ASSERT_NE(authorised, std::string::npos) << log;
  const size_t panel = log.find("interface: postcard panel up", authorised);
  ASSERT_NE(panel, std::string::npos) << log;
  const size_t kept = log.find("postcard: not sent; kept in the outbox", panel);
  ASSERT_NE(kept, std::string::npos) << log;
  EXPECT_NE((log + "\n").find("interface: message box up: Your postcard could not be sent\n", panel), std::string::npos)
      << "the player is told\n" << log;
  ASSERT_TRUE(fs::is_regular_file(Outbox() / "00000000.dat")) << log;
  EXPECT_NE(kvl::test::ReadFile(Outbox() / "00000000.dat").find("\nann@b.c\n"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(Outbox() / "00000000.jpg"));
  EXPECT_EQ(kvl::test::ReadFile(Outbox() / "outbox.dat"), "0\n\n\n0\n");
}

// The same card with the player's outbox on a full disk (a 16 KiB file system mounted over it): the
// outbox cannot keep it, and the game says so with its "postcard failed" notice instead of putting
// it in the outbox; nothing half-written is left for the next start to read.
TEST_F(PostcardRoad, LoggedInACardTheFullOutboxCannotKeepIsReportedLost) {
  fs::create_directories(dir_ / "tmp");
  kvl::test::SmallDisk disk(Outbox(), "16k");
  if (!disk.mounted()) GTEST_SKIP() << disk.error();
  ASSERT_TRUE(disk.Fill());
  const kvl::test::ChildResult r = Play(190, LoggedInPostcard(), true);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  const size_t panel = log.find("interface: postcard panel up");
  ASSERT_NE(panel, std::string::npos) << log;
  const size_t lost = log.find("postcard: the outbox could not keep it", panel);
  ASSERT_NE(lost, std::string::npos) << log;
  EXPECT_EQ(log.find("kept in the outbox"), std::string::npos) << log;
  EXPECT_NE(log.find("TAG SYSTEM says: Postcard failed", panel), std::string::npos) << log;
  EXPECT_EQ(log.find("TAG SYSTEM says: Postcard to outbox"), std::string::npos) << log;
  // Only the filler is there: no empty mail, no picture, no index naming a card that is not whole.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Outbox())) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{".filler"});
  EXPECT_NE(log.find("interface: message box up: Your postcard could not be sent and is lost", panel),
            std::string::npos) << log;
}

// A folder planted at the index's temporary name keeps the outbox from recording a card: logged in or
// out, the card is lost and the message box says so, where it used to read "not sent" as it does for
// a card that waits in the outbox.
TEST_F(PostcardRoad, TheMessageBoxSaysACardTheOutboxCannotRecordIsLost) {
  fs::create_directories(dir_ / "tmp");
  const struct {
    const char* name;
    bool online;
    std::vector<std::string> input;
    int frames;
  } cases[] = {
      {"logged in", true, LoggedInPostcard(), 190},
      {"logged out", false, LoggedOutPostcard(), 124},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Outbox());
    fs::remove(dir_ / "data" / "logs" / "launcher.log");
    fs::create_directories(Outbox() / "outbox.dat.new");
    const kvl::test::ChildResult r = Play(c.frames, c.input, c.online);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string log = Log() + "\n";
    const size_t panel = log.find("interface: postcard panel up");
    ASSERT_NE(panel, std::string::npos) << log;
    EXPECT_NE(log.find("interface: message box up: Your postcard could not be sent and is lost\n", panel),
              std::string::npos) << log;
    EXPECT_EQ(log.find("interface: message box up: Your postcard could not be sent\n"), std::string::npos) << log;
    EXPECT_NE(log.find("postcard: the outbox could not keep it", panel), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(Outbox() / "00000000.dat"));
    EXPECT_FALSE(fs::exists(Outbox() / "outbox.dat"));
  }
}

// The login of the lobby as above; the outbox panel is up before pass 80. Game pixels of its
// buttons on the 640 x 480 picture: mark every mail for deletion (160, 271), done (603, 269). The
// news panel that follows is closed with its OK (603, 269).
std::vector<std::string> OutboxAfterLogin(bool deleteAll) {
  std::vector<std::string> input = {"--click", "415,37@20", "--key", "esc@40", "--click", "320,12@46",
                                    "--type",  "ann@50",    "--key", "tab@56", "--type",  "secret-pw\\r@58"};
  if (deleteAll) input.insert(input.end(), {"--click", "160,271@80"});
  input.insert(input.end(), {"--click", "603,269@84", "--click", "603,269@100"});
  return input;
}

// A card of the player's, mail n, as the outbox keeps it: its data and its 640 x 240 picture.
void PutCard(const fs::path& outbox, const std::string& hex, const std::string& subject) {
  fs::create_directories(outbox);
  std::ofstream(outbox / (hex + ".dat"), std::ios::binary) << "3\n4\n2026\nkit@b.c\n" << subject << "\nann@b.c\n";
  const std::vector<kvl::kit::Rgba> pixels(640 * 240, kvl::kit::Rgba{40, 160, 90, 255});
  const std::vector<uint8_t> jpeg = kvl::kit::Jpeg(640, 240, false, pixels);
  std::ofstream(outbox / (hex + ".jpg"), std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
}

// The outbox as a stop between deleting mail 0's files and saving the index left it: the index names
// mails 0 and 1, and only mail 1, a real card, has its files. The panel used to open on two mails
// with no row, so the card could be neither sent nor deleted. Now mail 0 is left out: the card's row
// is there, done tries to send it (there is no mail service, so it stays, and the player is told),
// and a second login deletes it. With mail 0 alone no outbox panel opens.
TEST_F(PostcardRoad, AMailWhoseFilesAreGoneStrandsNoOtherCard) {
  PutCard(Outbox(), "00000001", "Real card");
  std::ofstream(Outbox() / "outbox.dat", std::ios::binary) << "0\n1\n\n\n0\n1\n";
  kvl::test::ChildResult r = Play(110, OutboxAfterLogin(false), true);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string log = Log();
  const size_t panel = log.find("interface: outbox panel up (1 mails)");
  ASSERT_NE(panel, std::string::npos) << log;
  EXPECT_NE(log.find("outbox: mail 00000000 is named by the index but its files are gone; left out"), std::string::npos)
      << log;
  EXPECT_NE(log.find("outbox: sending could not start; 1 mails stay queued", panel), std::string::npos) << log;
  EXPECT_NE(log.find("interface: message box up: Your postcard could not be sent", panel), std::string::npos) << log;
  EXPECT_EQ(kvl::test::ReadFile(Outbox() / "outbox.dat"), "1\n\n\n1\n");

  fs::remove(dir_ / "data" / "logs" / "launcher.log");
  r = Play(110, OutboxAfterLogin(true), true);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  log = Log();
  ASSERT_NE(log.find("interface: outbox panel up (1 mails)"), std::string::npos) << log;
  EXPECT_EQ(kvl::test::ReadFile(Outbox() / "outbox.dat"), "\n\n");
  EXPECT_FALSE(fs::exists(Outbox() / "00000001.dat"));
  EXPECT_FALSE(fs::exists(Outbox() / "00000001.jpg"));

  // Mail 0 alone, its files gone: an empty outbox panel used to open at every login. Now the login
  // goes straight on to the news.
  std::ofstream(Outbox() / "outbox.dat", std::ios::binary) << "0\n\n\n0\n";
  fs::remove(dir_ / "data" / "logs" / "launcher.log");
  r = Play(110, OutboxAfterLogin(false), true);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  log = Log();
  const size_t authorised = log.find("ONLINE LOGIN: Authorization OK");
  ASSERT_NE(authorised, std::string::npos) << log;
  EXPECT_EQ(log.find("interface: outbox panel up"), std::string::npos) << log;
  EXPECT_NE(log.find("interface: online news panel up", authorised), std::string::npos) << log;
}

// A card marked for deletion when the index cannot be written (a folder stands at its temporary
// name): the card's files used to go first, leaving an index that named a card with no files. Now
// the card stays whole, the player is told it was not deleted, and the next login shows it again.
TEST_F(PostcardRoad, ADeletionTheIndexCannotRecordKeepsTheCard) {
  PutCard(Outbox(), "00000000", "Kept card");
  std::ofstream(Outbox() / "outbox.dat", std::ios::binary) << "0\n\n\n0\n";
  fs::create_directories(Outbox() / "outbox.dat.new");
  kvl::test::ChildResult r = Play(110, OutboxAfterLogin(true), true);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string log = Log();
  const size_t panel = log.find("interface: outbox panel up (1 mails)");
  ASSERT_NE(panel, std::string::npos) << log;
  EXPECT_NE(log.find("outbox: 1 mails could not be deleted and stay queued", panel), std::string::npos) << log;
  EXPECT_NE(log.find("interface: message box up: Your postcard could not be deleted and stays in your outbox", panel),
            std::string::npos) << log;
  EXPECT_TRUE(fs::is_regular_file(Outbox() / "00000000.dat"));
  EXPECT_TRUE(fs::is_regular_file(Outbox() / "00000000.jpg"));
  EXPECT_EQ(kvl::test::ReadFile(Outbox() / "outbox.dat"), "0\n\n\n0\n");

  fs::remove(Outbox() / "outbox.dat.new");
  fs::remove(dir_ / "data" / "logs" / "launcher.log");
  r = Play(110, OutboxAfterLogin(false), true);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  log = Log();
  EXPECT_NE(log.find("interface: outbox panel up (1 mails)"), std::string::npos) << log;
  EXPECT_NE(log.find("outbox: sending could not start; 1 mails stay queued"), std::string::npos) << log;
}

// A player's folder whose outbox index names 1100 waiting cards and whose address book holds 3000
// addresses, as a hand or another program may make them: the login reads back no more than the
// outbox keeps (1024 cards, 1024 addresses), says so, and the logout at the quit writes what it
// read. Both files used to be read whole, however large, and written back whole.
TEST_F(PostcardRoad, TheLoginReadsNoMoreCardsOrAddressesThanTheOutboxKeeps) {
  PutCard(Outbox(), "00000000", "Card");
  std::string index = "0\n";
  for (int n = 1; n < 1100; ++n) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", n);
    fs::copy_file(Outbox() / "00000000.dat", Outbox() / (std::string(hex) + ".dat"));
    fs::create_hard_link(Outbox() / "00000000.jpg", Outbox() / (std::string(hex) + ".jpg"));
    index += std::to_string(n) + "\n";
  }
  std::ofstream(Outbox() / "outbox.dat", std::ios::binary) << index << "\n\n" << index;
  std::string book;
  for (int i = 0; i < 3000; ++i) book += "a" + std::to_string(10000 + i) + "@b.c\n";
  std::ofstream(Player() / "addrbook.dat", std::ios::binary) << book;

  // The offline login at 20; Cmd+Q in the lobby at 42 and its box's OK at 50 end the run, which
  // logs the player out.
  const kvl::test::ChildResult r = Play(
      200, {"--click", "415,37@20", "--hold", "cmd@40-44", "--key", "q@42", "--click", "443,176@50"}, false);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  EXPECT_EQ(log.find("stopping after"), std::string::npos) << log;
  EXPECT_NE(log.find("outbox: the index names more than 1024 mails in a list; the rest are left out"), std::string::npos)
      << log;
  EXPECT_NE(log.find("addrbook.dat holds more than 1024 lines; the rest are not read"), std::string::npos) << log;
  const auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
  const std::string written = kvl::test::ReadFile(Outbox() / "outbox.dat");
  EXPECT_EQ(lines(written), 2 * 1024 + 2);
  EXPECT_EQ(written.substr(0, written.find("\n\n") + 1), index.substr(0, index.find("\n1024\n") + 1));
  // The book's first 1024 addresses and the complaint address.
  const std::string saved = kvl::test::ReadFile(Player() / "addrbook.dat");
  EXPECT_EQ(lines(saved), 1025);
  EXPECT_NE(saved.find("a11023@b.c\n"), std::string::npos);
  EXPECT_EQ(saved.find("a11024@b.c\n"), std::string::npos);
}

}  // namespace
