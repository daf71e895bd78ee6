// The city connection and the online lists over the fake back end, and their replies fed the way
// the online service client hands them over: rows become records, statuses reach the list that
// asked, stale replies are dropped, unchanged data stays, and the connection closes when idle.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "game/online/pointer_words.h"
#include "host/arena.h"
#include "online/loom_lists.h"
#include "studio/QdTime.h"
#include "tests/game/online/online_fixture.h"

namespace online_test {

namespace lists = kvl::online::lists;

// The starting -1 differs from both statuses the tests expect, 0 for success and 1 for failure, so
// a callback that never ran can't pass for either.
struct ListOutcome {
  int calls = 0;
  int status = -1;
  size_t records = 0;
};
ListOutcome gList;
void AfterList(int32_t status, const void*, void* records) {
  ++gList.calls;
  gList.status = status;
  gList.records = records ? static_cast<std::vector<CFSOnlineCity*>*>(records)->size() : 0;
}

// Makes the list call AfterList back with no context, the way a park list's GetList keeps its pair.
template <typename List>
void CallsAfterList(List& list) {
  // The list has room only for two 32-bit words, so the real pointers are kept aside for the
  // default caller to find. The words set below must describe the same pair, with 0 for the null
  // context.
  PortKeepListPointers(AfterList, nullptr);
  list.mCallbackWord = FunctionWord(AfterList);
  list.mContextWord = 0;
}

// Copies the bits without converting the value: 100.0f becomes 0x42C80000, where a cast would give
// 100. The city's columns carry their floats as such words.
uint32_t Bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

class OnlineLists : public OnlineSystemTest {
 protected:
  // The base runs first because it creates service_ and saves gOnlineConfig; the city server set
  // afterwards is therefore undone by its TearDown.
  void SetUp() override {
    OnlineSystemTest::SetUp();
    gList = {};
    gOnlineConfig.cityServer = "service.test";
    online::City city;
    city.id = 7;
    city.t1 = u"Harbour";
    city.t3 = u"harbour";
    // The columns are not in x, y, z order: x comes from v1, y from v2 and z from v3. Each arrives
    // one percent larger, so 100, 300 and 200 are expected as 101, 303 and 202 in the first test.
    city.v1 = Bits(100.0f);  // column 3
    city.v3 = Bits(200.0f);  // column 4
    city.v2 = Bits(300.0f);  // column 5
    service_->cities = {city};
    service_->themes = {{4, u"Sea"}, {9, u"Jungle"}};
    service_->servers = {{1, 1, u"127.0.0.1", 21}, {2, 100, u"127.0.0.1", 2100}};
  }
  // Logs in directly: the panel's own road is the login test's.
  CFSOnlineSystem* LoggedIn(uint32_t childLock = 0xFF) {
    // Sets the members a login would leave behind. The default lock 0xFF has all of its low eight
    // bits set, so a test that needs a missing permission passes its own value.
    CFSOnlineSystem* system = CFSOnlineSystem::Instance();
    system->mLoggedIn = 1;
    system->mChildLock = childLock;
    system->mPlayerId = 41;
    return system;
  }
};

TEST_F(OnlineLists, ACityListRequestConnectsFetchesTheFixedListsAndStoresTheRows) {
  // The capture has to exist before GetList, or the line about connecting would be missed.
  kvl::test::LogCapture log;
  CFSOnlineSystem* system = LoggedIn();
  int context = 0;
  system->mCityList->GetList(AfterList, &context);
  ASSERT_NE(system->mCityConnection, nullptr);
  EXPECT_EQ(system->mCityList->mPending, 1u);
  // GetList has only opened the connection and marked the list pending; the ticks carry the
  // request out and bring the rows back.
  Tick(3);
  EXPECT_EQ(gList.calls, 1);
  EXPECT_EQ(gList.status, 0);
  ASSERT_EQ(system->mCityList->mRecords.size(), 1u);
  const CFSOnlineCity* city = system->mCityList->mRecords[0];
  EXPECT_EQ(city->id, 7);
  EXPECT_EQ(std::u16string(city->nameText), u"Harbour");
  EXPECT_EQ(std::u16string(city->folderText), u"harbour");
  EXPECT_FLOAT_EQ(city->x, 101.0f);
  EXPECT_FLOAT_EQ(city->y, 303.0f);
  EXPECT_FLOAT_EQ(city->z, 202.0f);
  EXPECT_EQ(system->mCityList->mDataHeld, 1u);
  // The connection's first ticks asked for the themes, servers, rides and chat satellites.
  EXPECT_EQ(system->mThemeList->mRecords.size(), 2u);
  // The name is matched without regard to case. An unknown name gives 1, which is no id in the
  // list, while an unknown id gives null below.
  EXPECT_EQ(system->mThemeList->ReturnOnlineThemeID("JUNGLE"), 9);
  EXPECT_EQ(system->mThemeList->ReturnOnlineThemeID("Desert"), 1);
  EXPECT_STREQ(system->mThemeList->ReturnOnlineThemeName(4), "Sea");
  EXPECT_EQ(system->mThemeList->ReturnOnlineThemeName(5), nullptr);
  // The upload server is the second row, with 100 in its second column and port 2100; the download
  // server is the first row, with 1 there.
  ASSERT_NE(ReturnUploadServer(system->mServerList.get()), nullptr);
  EXPECT_EQ(ReturnUploadServer(system->mServerList.get())->port, 2100);
  EXPECT_EQ(ReturnFTPDownloadServer(system->mServerList.get())->id, 1);
  EXPECT_EQ(ReturnCityInfo(system->mCityList.get(), 7), city);
  EXPECT_EQ(ReturnCityInfo(system->mCityList.get(), 8), nullptr);
  for (const char* line : {"ONLINE CITY: About to connect", "ONLINE CITY: City data downloaded ok",
                           "ONLINE CITY: Theme list downloaded OK", "ONLINE CITY: Server list downloaded OK",
                           "ONLINELIST: Getting city list"})
    EXPECT_TRUE(log.Has(line)) << line;
}

TEST_F(OnlineLists, StatusRepliesAndUnchangedData) {
  CFSOnlineSystem* system = LoggedIn();
  auto& list = *system->mCityList;
  // One reply for each row: the status received, whether the list already held data, the status
  // its callback should get, and the error rows that should be queued.
  struct Case {
    int status;
    bool held;
    int expected;
    std::vector<int32_t> rows;
  };
  // Status 7 says the data is unchanged: that succeeds when the list holds data and fails without
  // an error row when it holds none. The negative statuses fail even with data held, and each
  // queues its own row, as -1 does with 55.
  const Case cases[] = {
      {7, true, 0, {}},   {7, false, 1, {}},   {-1, true, 1, {55}}, {-2, true, 1, {75}},
      {-6, true, 1, {78}}, {-10, true, 1, {86}},
  };
  for (const Case& c : cases) {
    gList = {};
    UI_ClearErrors();
    // The number must equal the one in the callback below, since a reply finds its list by request
    // number.
    list.mRequest = 33;
    list.mPending = 1;
    list.mDataHeld = c.held ? 1 : 0;
    FSOnlineCityServerConnectionCallback(c.status, 33, nullptr, nullptr);
    CallsAfterList(list);
    // The reply only marks the list as arrived; the callback runs later, in CompleteGetList, which
    // is called by hand here as no tick runs.
    ASSERT_EQ(list.mArrived, 1u) << c.status;
    list.mPending = 0;
    list.CompleteGetList(0);
    EXPECT_EQ(gList.status, c.expected) << c.status;
    EXPECT_EQ(UI_QueuedErrorRows(), c.rows) << c.status;
  }
  // Status 8 and a reply for nobody change nothing.
  list.mArrived = 0;
  // The first reply has the right request number but a status that is ignored; the second has a
  // status that counts but a number no list is waiting for.
  FSOnlineCityServerConnectionCallback(8, 33, nullptr, nullptr);
  FSOnlineCityServerConnectionCallback(-1, 34, nullptr, nullptr);
  EXPECT_EQ(list.mArrived, 0u);
}

TEST_F(OnlineLists, ParkRowsGoToTheFirstListAskingAndStaleRowsAreDropped) {
  CFSOnlineSystem* system = LoggedIn();
  // Builds a block of raw rows by writing each column at its offset in ccParkInfo, as the service
  // client would hand them over. The 77 passed to Give comes out as the list's mCRC.
  lists::InfoWriter writer(sizeof(ccParkInfo), 1);
  writer.Word(0, offsetof(ccParkInfo, col2), 12);
  writer.Wide(0, offsetof(ccParkInfo, col4Text), u"Pier");
  writer.Narrow(0, offsetof(ccParkInfo, col3GuidText), "key");
  writer.Word(0, offsetof(ccParkInfo, col16), 0);
  auto* rows = writer.Give<ccParkInfo>(1, 77);
  // Both lists wait for the same number on purpose, to show that a reply goes to one list only and
  // that the top ten is looked at before the city's parks.
  system->mTopTenList->mRequest = 500;
  system->mCityParkList->mRequest = 500;
  system->CityServerConnectionCallback(3, 500, rows);
  EXPECT_EQ(system->mTopTenList->mReceived, rows);
  EXPECT_EQ(system->mCityParkList->mReceived, nullptr);
  CallsAfterList(*system->mTopTenList);
  system->mTopTenList->CompleteGetList(0);
  ASSERT_EQ(system->mTopTenList->mRecords.size(), 1u);
  const CFSOnlinePark* park = system->mTopTenList->ReturnParkInfo(0);
  EXPECT_EQ(park->id, 12);
  EXPECT_EQ(park->rank, 2147483647) << "rank 0 is unranked";
  EXPECT_STREQ(park->fileKey.m_text, "key");
  EXPECT_EQ(system->mTopTenList->mCRC, 77u);
  EXPECT_EQ(system->mTopTenList->ReturnParkInfo(-1), nullptr);
  EXPECT_EQ(system->mTopTenList->ReturnParkInfo(1), nullptr);
  EXPECT_EQ(rows->useCount, 1) << "the list gave its reference back";

  // A second request drops the first one's late reply.
  lists::InfoWriter late(sizeof(ccParkInfo), 0);
  auto* stale = late.Give<ccParkInfo>(0, 0);
  // After these two calls neither list waits for request 500 any more, so the late reply matches
  // nobody and its use count stays at the test's own 1.
  system->mCityParkList->ResetRequest();
  system->mTopTenList->GetList(7, AfterList, nullptr);
  system->CityServerConnectionCallback(3, 500, stale);
  EXPECT_EQ(system->mTopTenList->mReceived, nullptr);
  EXPECT_EQ(stale->useCount, 1);
}

// Every completion goes through the caller hook with the two words; the default hook finds the pair
// each list was asked with, and the lists asked without a callback call nobody.
struct Answer {
  const void* context = nullptr;
  int32_t status = -1;
  int calls = 0;
};
// Two receivers, so that a callback delivered to the wrong function shows up in the counts.
Answer gFirst, gSecond;
std::vector<std::pair<uint32_t, uint32_t>> gHookWords;
// The old count is read while the new value is being built, before the assignment replaces it, so
// calls keeps adding up.
void AfterFirst(int32_t status, const void* context, void*) { gFirst = {context, status, gFirst.calls + 1}; }
void AfterSecond(int32_t status, const void* context, void*) { gSecond = {context, status, gSecond.calls + 1}; }
// Notes the words and then passes the call on; without the default caller the receivers would
// never run and the test's loop would use up all its ticks.
void WatchingCaller(uint32_t callbackWord, int32_t status, uint32_t contextWord, void* records) {
  gHookWords.emplace_back(callbackWord, contextWord);
  CallListCallbackDefault(callbackWord, status, contextWord, records);
}

TEST_F(OnlineLists, EachListCallsBackThePairItWasAskedWith) {
  CFSOnlineSystem* system = LoggedIn();
  online::Park park;
  park.id = 3;
  service_->parks = {park};
  gFirst = gSecond = {};
  gHookWords.clear();
  gOnlineListCallbackCaller = WatchingCaller;
  int first = 0, second = 0;
  system->mCityList->GetList(AfterFirst, &first);
  system->mTopTenList->GetList(7, AfterSecond, &second);
  // This pair shares its function with the city list and its context with the top ten, so a lookup
  // that compared only one of the two words would mix them up.
  system->mCityParkList->GetList(7, AfterFirst, &second);
  // Stops as soon as all three lists have answered; the limit of 50 keeps a lost reply from
  // hanging the test.
  for (int i = 0; i < 50 && (gFirst.calls < 2 || gSecond.calls < 1); ++i) Tick();
  // The hook is a global, so it is put back before the checks and does not leak into later tests.
  gOnlineListCallbackCaller = CallListCallbackDefault;
  EXPECT_EQ(gFirst.calls, 2) << "the city list and the park list asked with AfterFirst, within 50 ticks";
  EXPECT_EQ(gSecond.calls, 1) << "the top ten, within 50 ticks";
  EXPECT_EQ(gSecond.context, &second);
  EXPECT_EQ(gSecond.status, 0);
  // The themes, servers, rides and chat satellites asked when the connection opened called nobody:
  // only the three pairs reached the hook.
  const std::vector<std::pair<uint32_t, uint32_t>> words = {{FunctionWord(AfterFirst), PointerWord(&first)},
                                                              {FunctionWord(AfterSecond), PointerWord(&second)},
                                                              {FunctionWord(AfterFirst), PointerWord(&second)}};
  std::vector<std::pair<uint32_t, uint32_t>> seen = gHookWords;
  // Both sides are sorted because the replies may come in another order than the requests, and the
  // words themselves depend on addresses.
  std::sort(seen.begin(), seen.end());
  std::vector<std::pair<uint32_t, uint32_t>> wanted = words;
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(seen, wanted);
}

std::vector<int32_t> gDeletedParks;
// The hook takes over the deletion, so it has to delete the record itself, and the id must be read
// before that.
void CountingParkDeleter(CFSOnlinePark* park) {
  gDeletedParks.push_back(park->id);
  delete park;
}

TEST_F(OnlineLists, ARecordDestroyedLeavesItsListAndDeletionGoesThroughTheDeleter) {
  CFSOnlineSystem* system = LoggedIn();
  CFSOnlineSystemParkList& list = *system->mCityParkList;
  // Each record gets its list pointer as well as its place in mRecords; through that pointer a
  // destroyed record can take itself out.
  for (int32_t id : {1, 2, 3, 4}) {
    auto* park = new CFSOnlinePark;
    park->id = id;
    park->list = &list;
    list.mRecords.push_back(park);
  }
  // Deleting index 1 removes id 2 and leaves 1, 3, 4; deleting the last then removes id 4 and
  // leaves 1, 3. The test never erases from the vector itself.
  delete list.mRecords[1];
  delete list.mRecords.back();
  ASSERT_EQ(list.mRecords.size(), 2u);
  EXPECT_EQ(list.ReturnParkInfo(0)->id, 1);
  EXPECT_EQ(list.ReturnParkInfo(1)->id, 3);
  // With a null list pointer, the copy's destruction at the end of the test does not disturb the
  // list its original is in.
  CFSOnlinePark copy = *list.ReturnParkInfo(0);  // a copy belongs to no list
  EXPECT_EQ(copy.list, nullptr);

  // New rows replace the records through the kind's deleter, from the head.
  gDeletedParks.clear();
  void (*const before)(CFSOnlinePark*) = gParkRecordDeleter;
  gParkRecordDeleter = CountingParkDeleter;
  lists::InfoWriter writer(sizeof(ccParkInfo), 1);
  writer.Word(0, offsetof(ccParkInfo, col2), 12);
  auto* rows = writer.Give<ccParkInfo>(1, 5);
  list.mRequest = 600;
  // TakeRows accepts the rows because 600 is the list's current request; the old records stay
  // until CompleteGetList replaces them.
  ASSERT_TRUE(list.TakeRows(600, rows));
  list.CompleteGetList(0);
  gParkRecordDeleter = before;
  EXPECT_EQ(gDeletedParks, (std::vector<int32_t>{1, 3}));
  ASSERT_EQ(list.mRecords.size(), 1u);
  EXPECT_EQ(list.ReturnParkInfo(0)->id, 12);
  EXPECT_EQ(list.ReturnParkInfo(0)->list, &list);
}

TEST_F(OnlineLists, CityListWhilePublishingNeedsTheChildLockBit) {
  // 0xEF is 0xFF without bit 0x10. With that bit clear and publishing on, GetList fails on the
  // spot: the callback and error row 78 come without a single tick.
  CFSOnlineSystem* system = LoggedIn(0xEF);
  system->mPublishing = 1;
  system->mCityList->GetList(AfterList, nullptr);
  EXPECT_EQ(gList.status, 1);
  EXPECT_EQ(UI_QueuedErrorRows(), std::vector<int32_t>{78});
  EXPECT_EQ(system->mCityConnection, nullptr) << "nothing is sent";
  EXPECT_EQ(service_->listAsks, 0);
}

TEST_F(OnlineLists, AListAskedLoggedOutLogsInAndACancelledLoginFailsIt) {
  CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  system->mCityList->GetList(AfterList, nullptr);
  ASSERT_NE(gPortOnlineLoginPanel, nullptr);
  // The list notes that it opened the login itself, and so the outcome of that login decides its
  // request.
  EXPECT_EQ(system->mCityList->mOwnLogin, 1u);
  // The same message with -1 presses OK in Enter; -2 cancels, and the waiting list gets its
  // failure during Pump.
  UI_SendMessage(gPortOnlineLoginPanel, 256, -2, 0);
  Pump();
  EXPECT_EQ(gList.calls, 1);
  EXPECT_EQ(gList.status, 1);
  EXPECT_EQ(system->AreWeLoggedIn(), 0);
}

TEST_F(OnlineLists, TheConnectionClosesAfterSixIdleMinutes) {
  CFSOnlineSystem* system = LoggedIn();
  system->mCityList->GetList(AfterList, nullptr);
  Tick(3);
  ASSERT_NE(system->mCityConnection, nullptr);
  // Moves the last activity back instead of waiting. This is one second short of the limit, a
  // margin for the time that passes before Tick reads the clock; the second try lies one
  // millisecond past it, so the connection closes.
  system->mCityActivityTime = static_cast<int32_t>(QdTime_GetClock() - kCityIdleMs + 1000);
  Tick();
  EXPECT_NE(system->mCityConnection, nullptr);
  system->mCityActivityTime = static_cast<int32_t>(QdTime_GetClock() - kCityIdleMs - 1);
  Tick();
  EXPECT_EQ(system->mCityConnection, nullptr);
}

}  // namespace online_test
