// The park download's checks, queue and events, publishing's refusals and record, the FTP client's
// fields and the thread wrappers' signal.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>

#include "game/game_text.h"
#include "game/online/ftp_client.h"
#include "game/online/pointer_words.h"
#include "game/visits/bthread.h"
#include "host/content_overlays.h"
#include "host/game_paths.h"
#include "online/loom_lines.h"
#include "online/park_file_info.h"
#include "tests/game/online/online_fixture.h"

namespace online_test {

const char kKey[] = "0123456789abcdefghij-0123456789ABCDE";  // 36 characters

// Events are kept as text in the order they happen, so one comparison checks both the outcome and
// its place relative to the visit report.
struct Order {
  std::vector<std::string> events;
} gOrder;
FakeService* gService = nullptr;
// Notes how many visits the service had received at the moment of the callback. "visited 0" means
// the callback ran before the visit was reported, "visited 1" means after it.
void AfterDownload(int failed, const void*) {
  gOrder.events.push_back("callback " + std::to_string(failed) + " visited " +
                          std::to_string(gService ? gService->visited.size() : 0));
}

// Sets up a logged-in player with every child lock bit used here, two rides, one download server,
// one city and a park in it. Each test then spoils or replaces the single part it is about.
class OnlineDownload : public OnlineSystemTest {
 protected:
  void SetUp() override {
    OnlineSystemTest::SetUp();
    gOrder = {};
    gService = service_;
    gKVFileInfo.SetLocalPath("");
    CFSOnlineSystem* system = CFSOnlineSystem::Instance();
    system->mLoggedIn = 1;
    system->mChildLock = 0xFF;
    system->mEmailAddress = u"ann@example.test";
    AddRide(1, u"rides/coaster.wad");
    AddRide(9, u"rides/wheel.wad");
    auto* server = new CFSOnlineServer;
    // Kind 1 is the server a download looks for. The publishing test below uses kind 100 for
    // uploads.
    server->kind = 1;
    server->host = u"127.0.0.1";
    server->folder = u"/parks";
    system->mServerList->mRecords.push_back(server);
    auto* city = new CFSOnlineCity;
    city->id = 7;
    // The city's folder follows the server's in the remote path, which gives /parks/harbour/ and
    // then the park's key.
    city->folder = u"harbour";
    system->mCityList->mRecords.push_back(city);
    park_.id = 12;
    park_.city = 7;
    park_.theme = 4;
    park_.flag9 = 0;
    std::memset(park_.rides, 0, sizeof park_.rides);
    // The set is read from its end: ride n is bit (n - 1) % 8 of byte 31 - (n - 1) / 8. Ride 9
    // gives 8 / 8 = 1 and 8 % 8 = 0, so bit 0 of byte 30.
    park_.rides[31] = 0x01;  // ride 1
    park_.rides[30] = 0x01;  // ride 9
    park_.fileKey = kKey;
  }
  // Server and port override outlive the fixture otherwise, and the next test would start on the
  // live road.
  void TearDown() override {
    kvl::online::loom::SetServer("");
    unsetenv("KVL_ONLINE_FTP_PORT");
    gService = nullptr;
    OnlineSystemTest::TearDown();
  }
  static void AddRide(int32_t number, const char16_t* path) {
    auto* ride = new CFSOnlineRide;
    ride->theme = 4;
    ride->number = number;
    ride->path = path;
    CFSOnlineSystem::Instance()->mRideList->mRecords.push_back(ride);
  }
  // Only the presence of the file counts for these tests, so one byte is enough. The game path is
  // turned into a host path first, and an empty result means the name has no place on the host.
  static void Put(const std::string& gamePath) {
    const std::string host = kvl::HostPathForWriting(gamePath);
    ASSERT_FALSE(host.empty()) << gamePath;
    std::ofstream(host, std::ios::binary) << "x";
  }
  CFSOnlinePark park_;
};

TEST_F(OnlineDownload, RidesAreReadFromTheBitSet) {
  CFSOnlinePark park;
  std::memset(park.rides, 0, sizeof park.rides);
  park.rides[31] = 0x01;
  // The top bit of byte 0 is the last ride, 256. Ride 255 is its neighbour, 0x40 in the same byte,
  // and must read as unused.
  park.rides[0] = 0x80;
  EXPECT_TRUE(park.UsesRide(1));
  EXPECT_TRUE(park.UsesRide(256));
  EXPECT_FALSE(park.UsesRide(2));
  EXPECT_FALSE(park.UsesRide(255));
}

// The park uses rides 1 and 9, whose files are nowhere here: rides are not fetched (the park's load
// names any the game lacks), so the park file alone decides.
TEST_F(OnlineDownload, AParkFileAlreadyHereCompletesAtOnceBeforeTheVisitIsReported) {
  CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  system->mDownloadPark = park_;
  system->mDownloadCallbackWord = KeepPointerWord(reinterpret_cast<const void*>(AfterDownload));
  // A null argument means the park already stored in mDownloadPark. The later call passes a park
  // instead.
  system->LoggedInRequestFTPDownload(nullptr);
  // The park file is missing so far: its place is known, and nothing can fetch it on this road.
  const std::string local = system->ReturnFTPDownloadLocalPath();
  EXPECT_NE(local.find(std::string(kKey).substr(0, 19) + ":" + std::string(kKey).substr(19) + ".LAYS"),
            std::string::npos)
      << local;
  EXPECT_EQ(UI_QueuedErrorRows(), std::vector<int32_t>{68});
  UI_ClearErrors();
  gOrder = {};

  Put(local);
  // With the file in place the download completes inside this call. The callback sees no visit
  // yet, and the visit of park 12 reaches the service afterwards.
  system->LoggedInRequestFTPDownload(&park_);
  EXPECT_EQ(gOrder.events, std::vector<std::string>{"callback 0 visited 0"});
  EXPECT_EQ(service_->visited, std::vector<int32_t>{12});
  EXPECT_EQ(system->mDownloadedParkReady, 1);
  EXPECT_EQ(system->mFTPClient, nullptr) << "no transfer is started";
}

TEST_F(OnlineDownload, RefusalsCompleteWithTheirRow) {
  struct Case {
    const char* what;
    int flag9;
    uint32_t childLock;
    const char* key;
    int32_t row;
  };
  // The first two cases grant exactly the lock bit that the other kind of park needs, so a check
  // that accepted either bit would fail. The key with the control byte is as long as a good one,
  // so its length cannot be the cause of the refusal.
  const Case cases[] = {
      {"flag 9 needs 0x4", 1, 0x8, kKey, 78},
      {"no flag needs 0x8", 0, 0x4, kKey, 78},
      {"a key with a separator", 0, 0xFF, "../0123456789abcdefghij-0123456789A", 55},
      {"a key with a control byte", 0, 0xFF, "0123456789abcdefghij\n0123456789ABCDE", 55},
  };
  CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  for (const Case& c : cases) {
    UI_ClearErrors();
    gOrder = {};
    system->mChildLock = c.childLock;
    // Each case alters a copy. The shared park stays good for the next round.
    CFSOnlinePark park = park_;
    park.flag9 = c.flag9;
    park.fileKey = c.key;
    system->mDownloadCallbackWord = KeepPointerWord(reinterpret_cast<const void*>(AfterDownload));
    system->LoggedInRequestFTPDownload(&park);
    EXPECT_EQ(UI_QueuedErrorRows(), std::vector<int32_t>{c.row}) << c.what;
    // A refusal is reported as a failed download within the call itself, with no Tick and no
    // visit.
    EXPECT_EQ(gOrder.events, std::vector<std::string>{"callback 1 visited 0"}) << c.what;
    EXPECT_EQ(system->mFTPClient, nullptr) << c.what;
  }
}

// Rides 1 and 9 are missing here, and still only the park is asked for.
TEST_F(OnlineDownload, TheParkAloneIsFetchedThenTheDisconnection) {
  kvl::test::LogCapture log;
  kvl::online::loom::SetServer("127.0.0.1");
  setenv("KVL_ONLINE_FTP_PORT", "9", 1);  // nothing answers there; the events below are the test's
  CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  system->mDownloadCallbackWord = KeepPointerWord(reinterpret_cast<const void*>(AfterDownload));
  system->LoggedInRequestFTPDownload(&park_);
  ASSERT_NE(system->mFTPClient, nullptr);
  EXPECT_EQ(system->mDownloadActive, 1);
  EXPECT_STREQ(system->mFTPClient->user, "anonymous");
  EXPECT_STREQ(system->mFTPClient->password, "ann@example.test");
  EXPECT_FALSE(log.Has("ann@example.test")) << "the e-mail address is never logged";

  // The test plays the client's part. Event 1 is answered by asking for the park, event 3 reports
  // it fetched and leads to the disconnection, and event 2 marks the transfer as finished.
  // Completion itself waits for the next Tick.
  system->FTPDownloadCallbackFn(1, 0);
  EXPECT_EQ(system->mFTPClient->remotePath, std::string("/parks/harbour/") + kKey);
  EXPECT_FALSE(log.Has("Requesting next ride"));
  EXPECT_STREQ(system->mFTPClient->localPath, system->ReturnFTPDownloadLocalPath());
  system->FTPDownloadCallbackFn(3, 0);
  EXPECT_EQ(system->mAllFetched, 1);
  EXPECT_TRUE(log.Has("ONLINE FTPDOWNLOAD: All downloads complete - disconnecting"));
  system->FTPDownloadCallbackFn(2, 0);
  EXPECT_EQ(system->mTransferFinished, 1);
  kvl::online::loom::SetServer("");
  Tick();
  // This is the reverse of the order for a park already here, where the callback comes before the
  // visit.
  EXPECT_EQ(gOrder.events, std::vector<std::string>{"callback 0 visited 1"}) << "a transfer reports the visit first";
  EXPECT_EQ(system->mDownloadedParkReady, 1);
  EXPECT_EQ(system->mFTPClient, nullptr);
}

TEST_F(OnlineDownload, AnFTPErrorEndsTheTransferWithItsRow) {
  kvl::online::loom::SetServer("127.0.0.1");
  setenv("KVL_ONLINE_FTP_PORT", "9", 1);
  CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  system->mDownloadCallbackWord = KeepPointerWord(reinterpret_cast<const void*>(AfterDownload));
  system->LoggedInRequestFTPDownload(&park_);
  ASSERT_NE(system->mFTPClient, nullptr);
  // A value other than 0 is the row of the error to show. It ends the transfer without event 2:
  // the next Tick queues row 5, calls back with a failure and reports no visit.
  system->FTPDownloadCallbackFn(3, 5);
  kvl::online::loom::SetServer("");
  Tick();
  EXPECT_EQ(UI_QueuedErrorRows(), std::vector<int32_t>{5});
  EXPECT_EQ(gOrder.events, std::vector<std::string>{"callback 1 visited 0"});
  EXPECT_EQ(system->mDownloadedParkReady, 0);
}

TEST_F(OnlineDownload, NoDownloadServerOrAnUnlistedCityFailsInsteadOfReadingNothing) {
  kvl::online::loom::SetServer("127.0.0.1");
  CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  CFSOnlinePark unlisted = park_;
  // The list holds only city 7. Without a record for city 8 there is no folder to build the remote
  // path from, so the download is refused before a client exists.
  unlisted.city = 8;
  system->LoggedInRequestFTPDownload(&unlisted);
  EXPECT_EQ(UI_QueuedErrorRows(), std::vector<int32_t>{55});
  // Rows pile up in the queue, so it is emptied to let the second refusal be compared alone.
  UI_ClearErrors();
  // The list holds plain pointers and clearing it would not delete them, so the records are
  // deleted first.
  for (CFSOnlineServer* server : system->mServerList->mRecords) delete server;
  system->mServerList->mRecords.clear();
  system->LoggedInRequestFTPDownload(&park_);
  EXPECT_EQ(UI_QueuedErrorRows(), std::vector<int32_t>{79});
  EXPECT_EQ(system->mFTPClient, nullptr);
}

// ---- The FTP client ----

struct Events : CFTPControl {
  // Event and value are kept as a pair in order of arrival, which shows both which step was
  // refused and with which row.
  std::vector<std::pair<int32_t, int32_t>> seen;
  void CallbackFn(int32_t event, int32_t value) override { seen.emplace_back(event, value); }
};

TEST(FTPClientFields, LineEndsAreCutAndOverlongTextsRefused) {
  Events events;
  FTPClient client;
  client.Construct(&events, true);
  EXPECT_EQ(client.workerMode, 1);
  // No online server: the client keeps the session and nothing is sent anywhere.
  EXPECT_EQ(client.Connect("127.0.0.1", "anonymous\r\n", "a@b.test\r\n", nullptr), 0);
  EXPECT_STREQ(client.user, "anonymous");
  EXPECT_STREQ(client.password, "a@b.test");
  // The text ends at the first line end wherever it stands: "a@b\n.test" becomes "a@b", and the
  // part after the break is dropped instead of joined on. A line end kept inside would split the
  // command sent to the server.
  EXPECT_EQ(client.Connect("127.0.0.1", "anonymous", "a@b\n.test", nullptr), 0);
  EXPECT_STREQ(client.password, "a@b");
  EXPECT_TRUE(events.seen.empty());

  // The lengths lie at the limits. A host of 96 characters is refused while a password of 95
  // passes, and a remote path of 256 is refused while 255 passes.
  const std::string longHost(96, 'h');
  EXPECT_EQ(client.Connect(longHost.c_str(), "anonymous", "x", nullptr), kFTPRefusedRow);
  EXPECT_EQ(client.Connect("127.0.0.1", "anonymous", std::string(95, 'p').c_str(), nullptr), 0);
  const std::string longPath(256, 'r');
  EXPECT_EQ(client.Download(longPath.c_str(), "data:x"), kFTPRefusedRow);
  EXPECT_EQ(client.Download(std::string(255, 'r').c_str(), "data:x"), 0);
  // Only the two refused calls report anything: event 1 for the connection and event 3 for the
  // download, each with row 55. Accepted calls add no event here.
  EXPECT_EQ(events.seen, (std::vector<std::pair<int32_t, int32_t>>{{1, 55}, {3, 55}}));
}

// ---- Publishing ----

int gUploadFailed = -1;
// Keeps the last outcome. Tests set the variable to -1 beforehand, so a callback that never ran
// cannot pass for a success or a failure.
void AfterUpload(int failed, const void*) { gUploadFailed = failed; }

using OnlinePublish = OnlineSystemTest;

TEST_F(OnlinePublish, AConvertedWorldIsRefusedBeforeAnyLogin) {
  const bool saved = gModBkwWorlds;
  // A process-wide switch, so its earlier value is put back at the end for the tests that follow.
  gModBkwWorlds = true;
  CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  system->SetPublishing(1, "WATER", nullptr);
  gUploadFailed = -1;
  system->RequestUpload("upload.LAYS", 7, u"Pier", u"A pier", 0, AfterUpload, nullptr);
  EXPECT_EQ(gUploadFailed, 1);
  EXPECT_EQ(UI_QueuedErrorRows(), std::vector<int32_t>{78});
  EXPECT_EQ(gPortOnlineLoginPanel, nullptr) << "no login is asked for";
  gModBkwWorlds = saved;
}

TEST_F(OnlinePublish, SetPublishingKeepsTheEarlierNameWhenTurnedOff) {
  CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  uint16_t rides[256] = {};
  rides[0] = 17;
  // While publishing is on, a null name is stored as an empty one. Turning it off ignores both
  // arguments, so the name and the ride table of the last call with 1 remain.
  system->SetPublishing(1, nullptr, rides);
  EXPECT_STREQ(system->mPublishingThemeName.m_text, "");
  EXPECT_EQ(system->mRidesUsed[0], 17);
  system->SetPublishing(1, "jungle", rides);
  system->SetPublishing(0, nullptr, nullptr);
  EXPECT_EQ(system->mPublishing, 0);
  EXPECT_STREQ(system->mPublishingThemeName.m_text, "jungle");
  EXPECT_EQ(system->mRidesUsed[0], 17);
}

TEST_F(OnlinePublish, AnUploadLoggedInForItselfStaysLoggedInOnSuccessAndLogsOutOnFailure) {
  auto* server = new CFSOnlineServer;
  server->kind = 100;
  server->host = u"upload.test";
  CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  system->mServerList->mRecords.push_back(server);
  auto* theme = new CFSOnlineTheme;
  // The upload finds this record by the name given to SetPublishing and sends its id, so "jungle"
  // reaches the service as theme 9.
  theme->id = 9;
  theme->name = "jungle";
  system->mThemeList->mRecords.push_back(theme);
  system->SetPublishing(1, "jungle", nullptr);
  std::ofstream(dir_ / "upload.LAYS") << "park";
  for (const bool publishes : {true, false}) {
    service_->publishes = publishes;
    gUploadFailed = -1;
    system->RequestUpload("upload.LAYS", 7, u"A name longer than twenty units", u"A pier", 1, AfterUpload, nullptr);
    // RequestUpload asks for a login because nobody is logged in. The entered name and password
    // let it go on, and the ticks carry it through login, grant and file to the callback.
    Enter(u"ann", u"pw");
    Tick(8);
    EXPECT_EQ(gUploadFailed, publishes ? 0 : 1) << publishes;
    EXPECT_EQ(system->AreWeLoggedIn(), publishes ? 1 : 0) << publishes;
    EXPECT_EQ(system->mUploadConnection, nullptr) << publishes;
    EXPECT_TRUE(online::Connections().empty()) << "the upload's connection went with it";
    if (publishes) {
      EXPECT_EQ(service_->published.cityId, 7);
      EXPECT_EQ(service_->published.theme, 9);
      EXPECT_EQ(service_->published.build, 1);
      EXPECT_EQ(service_->published.name, u"A name longer than ") << "cut to 19 units";
      // The successful round leaves the player logged in. Logging out makes the second round log
      // in for itself again, which is the case where a failure has to undo the login.
      system->Logout();
    }
  }
}

TEST_F(OnlinePublish, ServerStatusesAndTheirRows) {
  struct Case {
    int status;
    int32_t row;
    bool done;
  };
  // A row of 0 with done unset means the upload goes on: -3, -10 and 1 do not end it. The others
  // finish it at once with the row to show.
  const Case cases[] = {{-1, 55, true}, {-2, 75, true}, {-6, 78, true}, {-20, 85, true},
                        {-40, 222, true}, {-3, 0, false}, {-10, 0, false}, {1, 0, false}};
  CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  for (const Case& c : cases) {
    // Clears the error and the done flag of the case before, so a status that should change
    // nothing is not judged by leftovers.
    system->ResetUpload();
    system->UploadServerConnectionCallback(c.status, nullptr);
    EXPECT_EQ(system->mUploadError, c.row) << c.status;
    EXPECT_EQ(system->mUploadDone, c.done ? 1 : 0) << c.status;
    EXPECT_EQ(system->mUploadErrorTableWord, c.status == -40 ? KeepPointerWord(gText.mUIText()) : 0u)
        << "only -40 is a row of the interface texts";
  }
}

TEST(PublishRecord, HoldsTheFieldsAtTheirOffsets) {
  // The library and the game exchange this record as raw bytes. A field added, widened or padded
  // would move those after it, for example the rides away from byte 558.
  EXPECT_EQ(sizeof(ccParkFileInfo), 1070u);
  EXPECT_EQ(offsetof(ccParkFileInfo, theme), 4u);
  EXPECT_EQ(offsetof(ccParkFileInfo, build), 5u);
  EXPECT_EQ(offsetof(ccParkFileInfo, description), 46u);
  EXPECT_EQ(offsetof(ccParkFileInfo, rides), 558u);
}

// ---- The thread wrappers ----

TEST(ThreadWrappers, OneSignalReleasesOneWaitThatBlocksUntilIt) {
  bthread_cond signal;
  EXPECT_FALSE(signal.wait(0)) << "unsignalled at first: a poll finds nothing";
  std::atomic<bool> released{false};
  std::thread waiter([&] {
    EXPECT_TRUE(signal.wait(-1));
    released = true;
  });
  // Gives the waiter time to slip through if a negative time did not block. A slow start of the
  // thread cannot make the check fail, since the flag is then still false.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(released.load()) << "a negative time waits until signalled";
  // Has to come before the join, as the waiter has no time limit and joining it unsignalled would
  // hang.
  EXPECT_EQ(signal.signal(), 0);
  waiter.join();
  EXPECT_TRUE(released.load());
  EXPECT_FALSE(signal.wait(0)) << "the signal reset itself";
  // No thread is waiting at this moment. The signal is remembered and satisfies the next wait,
  // even one that only polls.
  signal.signal();
  EXPECT_TRUE(signal.wait(0));

  bthread_mutex lock;
  lock.Construct();
  lock.lock();
  lock.lock();  // re-entrant
  lock.unlock();
  lock.unlock();
  // The new thread signals through the pointer it is given. The wait below is limited to 2000
  // milliseconds, so a thread that never runs fails the test instead of hanging it.
  EXPECT_NE(bthread_create([](void* p) -> void* { static_cast<bthread_cond*>(p)->signal(); return nullptr; },
                           &signal),
            0u);
  EXPECT_TRUE(signal.wait(2000));
}

}  // namespace online_test
