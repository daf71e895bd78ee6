// The library classes on the back-end road (a fake back end answering from the test), the live
// road's requests, and the parks that back-end park lists place for visits.
#include "game/online/library_connections.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/config.h"
#include "game/save/save_load.h"
#include "game/save/save_notices.h"
#include "game/save/user_info.h"
#include "host/arena.h"
#include "host/game_paths.h"
#include "online/loom_ftp.h"
#include "online/park_file_info.h"
#include "tests/kit/save_files.h"
#include "tests/online/loom_fixture.h"
#include "tests/sound/device/log_capture.h"

namespace kvl::test {
namespace {

namespace online = kvl::online;
namespace fs = std::filesystem;

// Answers from fields a test sets beforehand and notes some of what it was asked. The by-city,
// top-ten, by-owner and by-id park requests all return the one `parks` vector, so a test fills it
// once and can compare the roads. Only Login, MarkParkVisited and UnpublishPark leave a mark in
// `calls`.
struct FakeBackend : online::Backend {
  bool accept = true;
  online::LoginResult login;
  std::vector<online::Park> parks;
  std::u16string owner_asked;
  std::vector<std::string> calls;
  bool publish_result = true;
  online::Publish published;

  // Writes the result only when accepting. On a refusal the caller's record stays as it came in
  // and the false return alone carries the outcome.
  bool Login(const std::u16string&, const std::u16string&, online::LoginResult& result) override {
    calls.push_back("Login");
    if (accept) result = login;
    return accept;
  }
  std::string GameServerDetails() override { return "OnlineInfo.CityServer \"here\""; }
  std::u16string GameNews(uint16_t) override { return u"game news"; }
  std::u16string ServerNews(uint16_t) override { return u"server news"; }
  // The four v fields hold different numbers, so a value that lands in the wrong column of the
  // game's record shows up in the comparison.
  std::vector<online::City> CityList() override {
    online::City c;
    c.id = 7;
    c.t1 = u"Town";
    c.v1 = 1, c.v2 = 2, c.v3 = 3, c.v8 = 8;
    return {c};
  }
  std::vector<online::Theme> ThemeList() override { return {{4, u"Sea"}}; }
  std::vector<online::Server> LogicalServerList() override { return {{11, 12, u"Main", 13}}; }
  std::vector<online::Park> ParksInCity(int32_t) override { return parks; }
  std::vector<online::Park> ParksInCityTop10(int32_t) override { return parks; }
  // Keeps the name exactly as it arrives, which lets a test measure how far the road cut it before
  // asking.
  std::vector<online::Park> ParksInWorldByOwner(const std::u16string& owner) override {
    owner_asked = owner;
    return parks;
  }
  std::vector<online::Park> ParkByID(int32_t) override { return parks; }
  bool PublishPark(const online::Publish& p) override {
    published = p;
    return publish_result;
  }
  void MarkParkVisited(int32_t) override { calls.push_back("Visited"); }
  void UnpublishPark(int32_t, int32_t) override { calls.push_back("Unpublish"); }
  bool SendMail(const online::Mail&) override { return false; }
};

// Puts a fresh fake in place as the back end before each test. SetBackend takes ownership, so
// `backend` is a borrowed pointer: a test that installs null instead must not go through it
// afterwards.
class LibraryTest : public LoomTest {
 protected:
  void SetUp() override {
    LoomTest::SetUp();
    auto fake = std::make_unique<FakeBackend>();
    backend = fake.get();
    online::SetBackend(std::move(fake));
    // Request numbers come from one counter shared by the whole process. Starting it at 0 keeps a
    // test independent of the ones run before it.
    online::LastRequest() = 0;
  }
  // The connection records and the pending publish are process-wide too. They are emptied before
  // the back end is removed, so the next test starts with neither an old record nor an old grant.
  void TearDown() override {
    online::Connections().clear();
    online::PendingPublish().clear();
    online::SetBackend(nullptr);
    LoomTest::TearDown();
  }
  FakeBackend* backend = nullptr;
};

TEST_F(LibraryTest, BackEndAnswersWithTheLiveRoadsCodes) {
  Auth auth;
  News news;
  City city;
  ASSERT_EQ(auth.Connect("h", nullptr, 1, GameCallback), 1);
  ASSERT_EQ(news.Connect("h", nullptr, 1, GameCallback), 1);
  ASSERT_EQ(city.Connect("h", nullptr, 1, GameCallback), 1);

  backend->login.playerId = 5;
  backend->login.email = u"a-very-long-address@example.test";  // 33 units: the game gets 19
  backend->login.avatarId = 3;
  auth.Login(0, u"player", u"secret", nullptr);
  // The login answers inside its own call, with no poll in between. The news and city requests
  // further down only queue their answers until GetCurrentMessage(0).
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].code, 60);
  EXPECT_EQ(Calls()[0].login_record.playerId, 5u);
  EXPECT_EQ(std::u16string(Calls()[0].login_record.email), u"a-very-long-address");
  EXPECT_EQ(Calls()[0].login_record.words[2], 60u);
  EXPECT_EQ(Calls()[0].login_record.words[3], 3u);
  EXPECT_EQ(Calls()[0].login_record.count, 2);
  EXPECT_EQ(online::LoginName(), u"player");

  backend->accept = false;
  // A refused login gives -2. That differs from the -1 a connected record gets once no back end is
  // left to ask.
  auth.Login(0, u"player", u"wrong", nullptr);
  EXPECT_EQ(Calls().back().code, -2);

  Calls().clear();
  // The returned numbers are kept because an answer is matched to its request by number: each
  // callback below must carry the number its own request got here.
  const uint32_t details = news.GetGameServerDetails(0, nullptr, nullptr);
  const uint32_t game = news.GetGameNews(0, nullptr, nullptr);
  const uint32_t server = news.GetServerNews(0, nullptr);
  EXPECT_EQ(Calls().size(), 0u) << "answers wait for the poll";
  // A poll with 1 also returns 0 but delivers no answer. The three stay queued for the poll with
  // 0.
  EXPECT_EQ(news.GetCurrentMessage(1), 0);
  EXPECT_EQ(Calls().size(), 0u);
  EXPECT_EQ(news.GetCurrentMessage(0), 0);
  ASSERT_EQ(Calls().size(), 3u) << "both steps run in order in one pass";
  EXPECT_EQ(Calls()[0].code, 51);
  EXPECT_EQ(Calls()[0].request, static_cast<int>(details));
  EXPECT_EQ(Calls()[0].text, "OnlineInfo.CityServer \"here\"");
  EXPECT_EQ(Calls()[1].code, 50);
  EXPECT_EQ(Calls()[1].request, static_cast<int>(game));
  EXPECT_EQ(Calls()[1].wide, u"game news");
  EXPECT_EQ(Calls()[2].wide, u"server news");
  EXPECT_EQ(Calls()[2].request, static_cast<int>(server));
  // Both start at 9 so that a call leaving them untouched would be noticed. For a request already
  // answered, MonitorMessage has to write zeros.
  int32_t done = 9, total = 9;
  news.MonitorMessage(server, &done, &total);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(total, 0);

  Calls().clear();
  city.GetCityList(nullptr, 0, 0);
  city.GetThemeList(nullptr, 0, 0);
  city.GetLogicalServerList(nullptr, 99, 0, 0);
  city.GetRideList(nullptr, 0, 0);
  ASSERT_EQ(city.GetCurrentMessage(0), 0);
  ASSERT_EQ(Calls().size(), 4u);
  EXPECT_EQ(Calls()[0].code, 2);
  const auto* cities = static_cast<ccReceivedList<ccCityInfo>*>(Calls()[0].record);
  EXPECT_EQ(cities->count, 1);
  // The list arrives with a use count of 2 and outlives the callback, which is why its records can
  // still be read here, after the pass has ended.
  EXPECT_EQ(cities->useCount, 2);
  EXPECT_EQ(cities->records[0].col0, 7);
  uint32_t word = 0;
  // The four bytes are copied out and compared as an integer, so the check looks at the stored
  // bits whatever type the column is declared with.
  std::memcpy(&word, &cities->records[0].col4, 4);
  EXPECT_EQ(word, 3u) << "v3 sits at position 16";
  EXPECT_EQ(std::u16string((ArenaPtr<char16_t>::At(cities->records[0].col1Text))), u"Town");
  EXPECT_EQ(Calls()[1].code, 5);
  const auto* themes = static_cast<ccReceivedList<ccThemeInfo>*>(Calls()[1].record);
  // A back-end theme has a single name while the game's record has three text columns. All three
  // are filled with that name, each at its own place in the arena.
  for (uint32_t text : {themes->records[0].col1Text, themes->records[0].col2Text, themes->records[0].col3Text})
    EXPECT_EQ(std::u16string((ArenaPtr<char16_t>::At(text))), u"Sea");
  EXPECT_NE(themes->records[0].col1Text, themes->records[0].col2Text) << "each an own copy";
  EXPECT_EQ(Calls()[2].code, 4);
  const auto* servers = static_cast<ccReceivedList<ccServerInfo>*>(Calls()[2].record);
  EXPECT_EQ(servers->records[0].col0, 11);
  EXPECT_EQ(servers->records[0].col5Low, 13);
  EXPECT_EQ(Calls()[3].code, 6);
  EXPECT_EQ(Calls()[3].list_count, 0);
  // The game lowers the counts; the next poll frees them.
  for (const Call& call : Calls()) --static_cast<ccReceivedList<char>*>(call.record)->useCount;
  // No answer is queued any more, but the pass is still needed: it sweeps the held lists and frees
  // the four whose counts went from 2 to 1.
  city.GetCurrentMessage(0);
  EXPECT_TRUE(online::lists::HeldLists().empty());
}

TEST_F(LibraryTest, ParkRowsAndTheListCodeOfEveryParkRequest) {
  City city;
  ASSERT_EQ(city.Connect("h", nullptr, 1, GameCallback), 1);
  online::Park p;
  p.id = 21;
  p.p1 = u"Park";
  // These values sit outside what the game's columns take. A w5 of 0 becomes the largest signed
  // 32-bit number, and 70000 keeps only its low 16 bits: 70000 - 65536 = 4464.
  p.w5 = 0;
  p.w6 = 66;
  p.w7 = 70000;
  p.w8 = 70000;
  p.w9 = 70000;
  p.fileName = "name";
  backend->parks = {p};
  city.GetParkInCityList(nullptr, 1, 0, 0);
  city.GetParkInCityListTop10(nullptr, 1, 0, 0);
  city.GetParkByID(nullptr, 21, 0, 0);
  // 300 units go in and the back end must see 256, so the name is cut on the way and the request
  // is still made.
  const std::u16string long_name(300, u'x');
  city.GetParkInWorldByName(nullptr, long_name.c_str(), 0, 0);
  city.GetCurrentMessage(0);
  ASSERT_EQ(Calls().size(), 4u);
  for (const Call& call : Calls()) EXPECT_EQ(call.code, 3);
  EXPECT_EQ(backend->owner_asked.size(), 256u);
  const auto* parks = static_cast<ccReceivedList<ccParkInfo>*>(Calls()[0].record);
  const ccParkInfo& row = parks->records[0];
  EXPECT_EQ(row.col2, 21);
  EXPECT_EQ(row.col16, 0x7FFFFFFF) << "w5 of 0 or less";
  EXPECT_EQ(row.col12First, 4464);
  EXPECT_EQ(row.col12Second, 4464);
  EXPECT_EQ(row.col12Third, 4464);
  EXPECT_EQ(row.col9Flag, 66);
  EXPECT_STREQ((ArenaPtr<char>::At(row.col3GuidText)), "name");

  // With no parks the request must still produce a callback with code 3's list, holding 0 records.
  // A game waiting for the list would otherwise wait on.
  backend->parks = {};
  Calls().clear();
  city.GetParkByID(nullptr, 1, 0, 0);
  city.GetCurrentMessage(0);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].list_count, 0) << "an empty list still answers";
}

// Starting at 0xFFFFFFFD, the next number is 0xFFFFFFFE. The one after would be 0xFFFFFFFF, which
// is passed over together with 0, so counting resumes at 1.
TEST_F(LibraryTest, RequestNumbersWrapAndNeverGiveZero) {
  online::LastRequest() = 0xFFFFFFFDu;
  EXPECT_EQ(online::NextRequest(), 0xFFFFFFFEu);
  EXPECT_EQ(online::NextRequest(), 1u);
  EXPECT_EQ(online::NextRequest(), 2u);
}

TEST_F(LibraryTest, AReleasingCallbackStopsThePass) {
  News news;
  ASSERT_EQ(news.Connect("h", nullptr, 1, GameCallback), 1);
  // The hook runs inside the first answer's callback and releases the connection while the pass is
  // still working through its steps. The pass has to notice that and leave the second step alone.
  AfterCall() = [&news](const Call&) { news.Release(); };
  news.GetGameNews(0, nullptr, nullptr);
  news.GetServerNews(0, nullptr);
  news.GetCurrentMessage(0);
  EXPECT_EQ(Calls().size(), 1u);
  // The hook refers to the local `news`, so it is dropped before the second poll and before `news`
  // goes out of scope.
  AfterCall() = nullptr;
  news.GetCurrentMessage(0);
  EXPECT_EQ(Calls().size(), 1u) << "the dropped step never answers";
}

// Connect returns 0 here, so no connection record exists to carry a callback. Requests are still
// accepted and still get a nonzero number, but the polls stay silent.
TEST_F(LibraryTest, WithoutServerOrBackEndNothingAnswers) {
  online::SetBackend(nullptr);
  Auth auth;
  News news;
  City city;
  EXPECT_EQ(auth.Connect("h", nullptr, 1, GameCallback), 0);
  EXPECT_EQ(news.Connect("h", nullptr, 1, GameCallback), 0);
  auth.Login(0, u"p", u"s", nullptr);
  EXPECT_NE(news.GetGameNews(0, nullptr, nullptr), 0u);
  city.GetCityList(nullptr, 0, 0);
  city.UnpublishPark(nullptr, 1, 2);
  news.GetCurrentMessage(0);
  city.GetCurrentMessage(0);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(ftpdl_callee::PortFTPDownloadUnavailable(), 64);
}

TEST_F(LibraryTest, ABackEndRemovedUnderOpenRecordsAnswersMinusOne) {
  Auth auth;
  City city;
  ASSERT_EQ(auth.Connect("h", nullptr, 1, GameCallback), 1);
  ASSERT_EQ(city.Connect("h", nullptr, 1, GameCallback), 1);
  // The request is queued while the back end is present and still answers -1. A step looks for the
  // back end when the poll runs it, not when the request is made.
  const uint32_t request = city.GetCityList(nullptr, 0, 0);
  online::SetBackend(nullptr);
  city.GetCurrentMessage(0);
  auth.Login(0, u"p", u"s", nullptr);
  ASSERT_EQ(Calls().size(), 2u);
  EXPECT_EQ(Calls()[0].code, -1);
  EXPECT_EQ(Calls()[0].request, static_cast<int>(request));
  EXPECT_EQ(Calls()[1].code, -1);
}

// Publishing takes two passes. The first answers the request with code 80, and only then may the
// file be sent. The second looks the file up in the user folder, hands its full path to the back
// end together with the fields of the request, and answers 0.
TEST_F(LibraryTest, PublishingGrantsThenPublishesTheFoundFile) {
  TempDir dir;
  config().userFolder = dir.path();
  std::ofstream(dir / "park.kvls") << "park";
  Upload upload;
  // The back end's grant carries no text: only the code and the record's count are read.
  auto answer = [](int code, int request, void* context, void* record) {
    if (code == 80) {
      EXPECT_EQ(static_cast<loom::TextInfo*>(record)->count, 2);
    }
    Record(Call{code, request, context, record});
  };
  ASSERT_EQ(upload.Connect("h", nullptr, 1, answer), 1);
  ccParkFileInfo info{};
  info.cityId = 3;
  info.theme = 2;
  // Seven letters and the closing zero are 8 units of 2 bytes, so 16 bytes copy the name with its
  // terminator.
  std::memcpy(info.name, u"My park", 16);
  // The file is sent from within the grant's callback. A step queued during a pass waits for the
  // next one, which is why the first poll yields a single answer.
  AfterCall() = [&upload](const Call& call) {
    if (call.code == 80) upload.UploadParkFile("park.kvls", nullptr);
  };
  upload.UploadParkRequest("park.kvls", &info, nullptr);
  upload.GetCurrentMessage(0);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].code, 80);
  upload.GetCurrentMessage(0);
  ASSERT_EQ(Calls().size(), 2u);
  EXPECT_EQ(Calls()[1].code, 0);
  EXPECT_EQ(backend->published.cityId, 3);
  EXPECT_EQ(backend->published.name, u"My park");
  EXPECT_EQ(fs::path(backend->published.file), dir / "park.kvls");

  // A second file without a request first: failure, nothing logged.
  AfterCall() = nullptr;
  // The first file used up the grant. The fake would still accept a publish, so the -1 comes from
  // the missing request and not from the back end.
  upload.UploadParkFile("park.kvls", nullptr);
  upload.GetCurrentMessage(0);
  EXPECT_EQ(Calls().back().code, -1);
  // The configuration outlives the test, so the user folder is unset before the temporary
  // directory is removed.
  config().userFolder.clear();
}

TEST_F(LibraryTest, WithAServerEveryCityRequestIsAQuery) {
  Stalled();
  City city;
  ASSERT_EQ(city.Connect("h", nullptr, 1, GameCallback), 1);
  const uint32_t first = city.GetCityList(nullptr, 0, 0);
  EXPECT_EQ(first, 10u) << "the connection's own numbers";
  city.GetParkInCityList(nullptr, 4, 0, 0);
  city.GetParkInCityListTop10(nullptr, 4, 0, 0);
  city.GetParkInWorldByName(nullptr, u"Al", 0, 0);
  city.GetLogicalServerList(nullptr, 2, 0, 0);
  city.GetParkByID(nullptr, 77, 0, 0);
  city.GetThemeList(nullptr, 0, 0);
  city.GetRideList(nullptr, 0, 0);
  city.UnpublishPark(nullptr, 5, 6);
  city.MarkParkVisited(nullptr, 5, 6);
  // One entry per request, in the order of the calls: query number, then parameter text. The owner
  // name travels as the hex of its little-endian UTF-16 bytes, so "Al" is 41 00 6C 00. For the
  // last two, the call takes the park before the player while the text names the player first.
  const std::vector<std::pair<uint32_t, std::string>> expected = {
      {1, ""},          {2, "CITYID=4"}, {3, "CITYID=4"},
      {6, "OWNERNAME=0x41006C00"}, {7, "LOGICALID=2"}, {11, "PARKID=77"},
      {8, ""},          {9, ""},         {100, "PLAYERID=6;PARKID=5"},
      {101, "PLAYERID=6;PARKID=5"}};
  const std::vector<std::string> frames = Outgoing(&city);
  ASSERT_EQ(frames.size(), expected.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    const std::string payload = Payload(frames[i]);
    // In the payload the query number lies at byte 48 and the zero-terminated parameter text
    // begins at byte 60.
    EXPECT_EQ(loom::GetU32(reinterpret_cast<const unsigned char*>(payload.data()) + 48), expected[i].first) << i;
    EXPECT_EQ(std::string(payload.c_str() + 60), expected[i].second) << i;
  }
  EXPECT_TRUE(backend->calls.empty()) << "the back end is not asked while a server is set";
  EXPECT_EQ(ftpdl_callee::PortFTPDownloadUnavailable(), 0);
}

// ---- Parks placed for visits ----

std::string GoodPark() {
  kit::SaveHead head;
  // Notice and identity are taken from the game's own save constants. A file built this way passes
  // the check made before a park is placed.
  head.notice = gSaveLegalText[0];
  head.identity = gSaveFileKey;
  return kit::SaveFile(head, "modules");
}

// Parks whose row names a file are copied into the user's online folder when the list is answered.
// This fixture gives the user a temporary folder and offers Placed() to find the copy and List()
// to trigger it.
class PlacingTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    config().userFolder = dir.path() / "user";
    // UserInfo() creates the global user if there is none. The earlier pointer is remembered so
    // that TearDown deletes only a user this fixture brought about.
    had_user = gUserInfo;
    UserInfo();
    ASSERT_EQ(city.Connect("h", nullptr, 1, GameCallback), 1);
  }
  void TearDown() override {
    if (!had_user) {
      delete gUserInfo;
      gUserInfo = nullptr;
    }
    config().userFolder.clear();
    LibraryTest::TearDown();
  }
  // The host file at which the game looks for the park of this name.
  fs::path Placed(const std::string& name) {
    XnDynamicStringTemplate<char> folder = NarrowPath(gUserInfo->ReturnOnlinePath());
    return kvl::HostPathForWriting(online::PlacedParkPath(std::string(folder.m_text) + ":", name));
  }
  void List(const std::string& name, const std::string& bytes) {
    // The source is rewritten only when its bytes change, which keeps its modification time. The
    // test with a newer placed park sets its times relative to the source and would lose that
    // relation on a rewrite.
    if (!fs::exists(dir / "source.lays") || ReadFile(dir / "source.lays") != bytes)
      std::ofstream(dir / "source.lays", std::ios::binary) << bytes;
    online::Park p;
    p.id = 9;
    p.fileName = name;
    p.file = (dir / "source.lays").string();
    backend->parks = {p};
    city.GetParkByID(nullptr, 9, 0, 0);
    city.GetCurrentMessage(0);
  }
  TempDir dir;
  City city;
  CFSUserInfo* had_user = nullptr;
};

constexpr const char* kName = "0123abcd-4567-89ab-cdef-0123456789AB";

TEST_F(PlacingTest, AParkNameGivesItsFolderAndFile) {
  // The 36 characters split after the 19th: the first 19 name a folder, the other 17 the file. The
  // 24-character name below gives an empty path, so there is no place for it.
  EXPECT_EQ(online::PlacedParkPath("f:", kName), std::string("f:0123abcd-4567-89ab-:cdef-0123456789AB.LAYS"));
  EXPECT_EQ(online::PlacedParkPath("f:", "0123456789abcdef01234567"), "");
  List(kName, GoodPark());
  const fs::path placed = Placed(kName);
  EXPECT_EQ(ReadFile(placed), GoodPark());
  // The bytes are written under a ".part" name first. Once the park is in place, that name must be
  // gone.
  EXPECT_FALSE(fs::exists(placed.string() + ".part"));
  EXPECT_EQ(Calls().back().code, 3);
}

TEST_F(PlacingTest, ANewerPlacedParkStays) {
  const fs::path placed = Placed(kName);
  fs::create_directories(placed.parent_path());
  std::ofstream(dir / "source.lays", std::ios::binary) << GoodPark();
  std::ofstream(placed) << "newer";
  // A whole hour apart, the two times differ clearly even on a file system with coarse time
  // stamps.
  fs::last_write_time(placed, fs::last_write_time(dir / "source.lays") + std::chrono::hours(1));
  List(kName, GoodPark());
  EXPECT_EQ(ReadFile(placed), "newer");
  // An older one is replaced.
  fs::last_write_time(placed, fs::last_write_time(dir / "source.lays") - std::chrono::hours(1));
  // Asked directly instead of through List(): the fake still holds the park and the source file is
  // unchanged, so only the placed file's age differs from the first round.
  city.GetParkByID(nullptr, 9, 0, 0);
  city.GetCurrentMessage(0);
  EXPECT_EQ(ReadFile(placed), GoodPark());
}

// A symbolic or a hard link planted at the temporary name, pointing outside: the name is made new, so
// nothing is written through it and the park is placed whole.
TEST_F(PlacingTest, ALinkAtThePartNameIsNotWrittenThrough) {
  const fs::path placed = Placed(kName);
  fs::create_directories(placed.parent_path());
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    // Without this the park placed in the first round would be newer than its unchanged source and
    // would stay, and the hard link round would prove nothing.
    fs::remove(placed);
    std::ofstream(dir / "outside.txt") << "mine";
    if (hard) {
      fs::create_hard_link(dir / "outside.txt", placed.string() + ".part");
    } else {
      fs::create_symlink(dir / "outside.txt", placed.string() + ".part");
    }
    List(kName, GoodPark());
    EXPECT_EQ(ReadFile(dir / "outside.txt"), "mine");
    EXPECT_EQ(ReadFile(placed), GoodPark());
    // symlink_status looks at the name itself and does not follow it, so a link left behind is
    // found even if its target is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(placed.string() + ".part")));
  }
}

TEST_F(PlacingTest, OtherNamesAndRefusedBytesPlaceNothing) {
  LogCapture log;
  List("0123456789abcdef01234567", GoodPark());
  EXPECT_TRUE(log.Has("has no park file name"));
  // The name is good this time and the bytes are refused, so the log gives a different reason. In
  // both cases the list itself still reaches the game.
  List(kName, "not a park");
  EXPECT_TRUE(log.Has("online: could not place park 9 for a visit: shorter than a park's fixed part"));
  EXPECT_FALSE(fs::exists(Placed(kName)));
  EXPECT_EQ(Calls().size(), 2u) << "the lists are answered all the same";
}

}  // namespace
}  // namespace kvl::test
