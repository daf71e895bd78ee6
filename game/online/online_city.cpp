// The online system's connection to the city server: opened on demand with the session of the
// logged-in player, it first asks for the themes, servers, rides and chat satellites, routes every
// list reply to the list that asked, completes the lists once per frame and is released after six
// minutes without a pending list.
#include "base/log.h"
#include "game/game_text.h"
#include "game/online/online_park_panels.h"
#include "game/online/online_system.h"
#include "game/panels/progress_bar.h"
#include "game/shell/korvoland.h"
#include "studio/QdTime.h"

namespace {

// Statuses 2 to 6 bring rows, and the number tells which row type the received pointer must be
// cast to. Status 7 brings no rows and reaches the waiting list as row 0; status 8 is only logged.
enum : int32_t {
  kCityRows = 2,
  kParkRows = 3,
  kServerRows = 4,
  kThemeRows = 5,
  kRideRows = 6,
  kUnchanged = 7,
  kNoCRCMatch = 8,
};

uint16_t Language() { return static_cast<uint16_t>(gText.GetLanguageId()); }

// Dropping the game's reference of rows no list waits for: the client's sweep frees them.
template <typename Row>
void Drop(void* received) {
  // A null pointer is let through, and the count is lowered only while above zero, so dropping
  // rows that are already unreferenced can't drive it negative.
  auto* list = static_cast<ccReceivedList<Row>*>(received);
  if (list && list->useCount > 0) --list->useCount;
}

// Calls f with each list in the order the status replies look for their request.
template <typename F>
void EachList(CFSOnlineSystem& s, F f) {
  f(*s.mCityList);
  f(*s.mTopTenList);
  f(*s.mCityParkList);
  f(*s.mOwnerParkList);
  f(*s.mParkByIdList);
  f(*s.mChatSatelliteList);
  f(*s.mThemeList);
  f(*s.mServerList);
  f(*s.mRideList);
}

// Rows handed to a list's TakeStatus when its request fails, for example 76 for status -4.
// Statuses without a row, such as -3 or 0, give -1, and the callback then leaves the lists alone.
int32_t ErrorRowOf(int status) {
  switch (status) {
    case -1: return 55;
    case -2: return 75;
    case -4: return 76;
    case -5: return 77;
    case -6: return 78;
    case -10: return 86;
    default: return -1;
  }
}

}  // namespace

// Gives the open connection or makes one, null when the connect fails, so callers must test the
// result. The pointer is stored before Connect is called; a failure therefore goes through the
// release, which deletes the object and clears it again.
City* CFSOnlineSystem::ReturnConnectionToCityServer() {
  if (mCityConnection) return mCityConnection;
  mCityConnection = new City;
  KellsUtilities::UDebug("ONLINE CITY: About to connect\n");
  if (mCityConnection->Connect(gOnlineConfig.cityServer.c_str(), nullptr, gOnlineConfig.cityPort,
                               FSOnlineCityServerConnectionCallback) == 1) {
    KellsUtilities::UDebug("ONLINE CITY: Connected\n");
    mCityActivityTime = static_cast<int32_t>(QdTime_GetClock());
    mCityConnection->SetSessionInfo(Language(), mPlayerId, mCustomerId, Text(mPassword));
    // The first lists are not requested here: the flag leaves them to the next TickCity, by which
    // time the session above has been set.
    mListsWanted = 1;
    return mCityConnection;
  }
  KellsUtilities::UDebug("ONLINE CITY: Could not connect\n");
  ReleaseCityServerConnection();
  return nullptr;
}

void CFSOnlineSystem::ReleaseCityServerConnection() {
  if (!mCityConnection) return;
  delete mCityConnection;
  // Other methods test this pointer to learn whether a connection exists, so it must not outlive
  // the object.
  mCityConnection = nullptr;
  KellsUtilities::UDebug("ONLINE CITY: Connection released\n");
}

void CFSOnlineSystem::InitCity() {
  mCityActivityTime = static_cast<int32_t>(QdTime_GetClock());
  // The flag waits as long as there is no connection, because TickCity returns before reading it.
  mListsWanted = 1;
  ReleaseCityServerConnection();
  EachList(*this, [](auto& list) { list.ResetRequest(); });
}

bool CFSOnlineSystem::AnyListPending() const {
  bool pending = false;
  // The cast only lets a const method share EachList; the lambda reads mPending and changes
  // nothing.
  EachList(const_cast<CFSOnlineSystem&>(*this), [&](auto& list) { pending = pending || list.mPending; });
  return pending;
}

void CFSOnlineSystem::TickCity() {
  if (!mCityConnection) return;
  if (mListsWanted) {
    // Cleared before the requests, so that they go out once, and a flag set again while they are
    // made survives to the next frame.
    mListsWanted = 0;
    mThemeList->GetList();
    mServerList->GetList();
    mRideList->GetList();
    mChatSatelliteList->GetList(1, nullptr, nullptr);
  }
  // The callback only stores an answer; the list is finished here. mPending is cleared before
  // CompleteGetList, so a completion that marks the same list pending again keeps its new mark.
  auto complete = [](auto& list) {
    if (list.mPending && list.mArrived) {
      list.mPending = 0;
      list.CompleteGetList(0);
    }
  };
  complete(*mThemeList);
  complete(*mServerList);
  complete(*mRideList);
  complete(*mChatSatelliteList);
  complete(*mCityList);
  complete(*mTopTenList);
  complete(*mCityParkList);
  complete(*mOwnerParkList);
  complete(*mParkByIdList);
  if (!mCityConnection) return;  // a completion logged out
  const uint32_t now = QdTime_GetClock();
  if (!AnyListPending()) {
    CloseUIProgressBar();
    // Unsigned subtraction keeps the idle time right when the clock wraps: from 0xFFFFFFF0 to 0x10
    // is 0x20. The stored time is refreshed below on frames with a pending list, so the wait
    // counts from the last of those.
    if (now - static_cast<uint32_t>(mCityActivityTime) > kCityIdleMs) ReleaseCityServerConnection();
    return;
  }
  mCityActivityTime = static_cast<int32_t>(now);
  // Without an online server this poll runs the queued answers, so the callback can be entered
  // from here; that is why the connection is tested again afterwards. Only if no reply is arriving
  // is the request being sent asked for.
  int32_t message = mCityConnection->GetCurrentMessage(0);
  if (!mCityConnection) return;
  if (message == 0) message = mCityConnection->GetCurrentMessage(1);
  const uint32_t request = static_cast<uint32_t>(message);
  struct RowOfList {
    uint32_t request;
    int32_t row;
  };
  // Pairs each request with the progress bar row to show. The park-by-id list has no entry, so its
  // request leaves row at 0 and the bar closed.
  const RowOfList rows[] = {
      {mCityList->mRequest, 249},    {mTopTenList->mRequest, 250},        {mCityParkList->mRequest, 251},
      {mOwnerParkList->mRequest, 252}, {mChatSatelliteList->mRequest, 253}, {mThemeList->mRequest, 254},
      {mServerList->mRequest, 255},  {mRideList->mRequest, 256},
  };
  int32_t row = 0;
  // Zero means no message, and without this test it would match a list whose request number is 0.
  if (message != 0)
    for (const RowOfList& r : rows)
      if (r.request == request) {
        row = r.row;
        break;
      }
  if (!row) {
    CloseUIProgressBar();
  } else {
    CreateUIProgressBar(row);
  }
  int32_t done = 0, total = 0;
  mCityConnection->MonitorMessage(request, &done, &total);
  // A total of 0 means there is nothing to measure and also guards the division. The product is
  // taken in 64 bits because 30,000,000 units done times 100 would overflow 32; 50 of 200 gives
  // 25.
  if (total > 0 && row) UpdateUIProgressBar(static_cast<int32_t>(static_cast<int64_t>(done) * 100 / total));
  if (total > 0 && message != 0 && request == mOwnerParkList->mRequest)
    UpdateParkFindPanelProgress(static_cast<int32_t>(static_cast<int64_t>(done) * 100 / total));
}

void CFSOnlineSystem::CityServerConnectionCallback(int status, uint32_t request, void* received) {
  switch (status) {
    case kCityRows:
      if (mCityList->TakeRows(request, static_cast<ccReceivedList<ccCityInfo>*>(received))) {
        KellsUtilities::UDebug("ONLINE CITY: City data downloaded ok\n");
      } else {
        KellsUtilities::UDebug("ONLINE CITY: Strange unknown city list ignored\n");
        Drop<ccCityInfo>(received);
      }
      return;
    case kParkRows: {
      auto* parks = static_cast<ccReceivedList<ccParkInfo>*>(received);
      struct ParkList {
        CFSOnlineSystemParkList* list;
        const char* line;
      };
      const ParkList lists[] = {
          {mTopTenList.get(), "ONLINE CITY: Top 10 parks data downloaded ok\n"},
          {mCityParkList.get(), "ONLINE CITY: All parks data downloaded ok\n"},
          {mOwnerParkList.get(), "ONLINE CITY: Player parks data downloaded ok\n"},
          {mParkByIdList.get(), "ONLINE CITY: ParkInfo parks data downloaded ok\n"},
          {mChatSatelliteList.get(), "ONLINE CITY: Chat Satellites parks data downloaded ok\n"},
      };
      // All five park lists are answered with the same status, so the request number alone tells
      // them apart. The first list that takes the rows ends the search; they are dropped once,
      // after all five have refused.
      for (const ParkList& p : lists)
        if (p.list->TakeRows(request, parks)) {
          KellsUtilities::UDebug("%s", p.line);
          return;
        }
      KellsUtilities::UDebug("ONLINE CITY: Strange unknown park data downloaded - ignoring\n");
      Drop<ccParkInfo>(received);
      return;
    }
    case kServerRows:
      if (mServerList->TakeRows(request, static_cast<ccReceivedList<ccServerInfo>*>(received))) {
        KellsUtilities::UDebug("ONLINE CITY: Server list downloaded OK\n");
      } else {
        KellsUtilities::UDebug("ONLINE CITY: Strange unknown server list ignored\n");
        Drop<ccServerInfo>(received);
      }
      return;
    case kThemeRows:
      if (mThemeList->TakeRows(request, static_cast<ccReceivedList<ccThemeInfo>*>(received))) {
        KellsUtilities::UDebug("ONLINE CITY: Theme list downloaded OK\n");
      } else {
        KellsUtilities::UDebug("ONLINE CITY: Strange unknown theme list ignored\n");
        Drop<ccThemeInfo>(received);
      }
      return;
    case kRideRows:
      if (mRideList->TakeRows(request, static_cast<ccReceivedList<ccRideInfo>*>(received))) {
        KellsUtilities::UDebug("ONLINE CITY: Ride list downloaded OK\n");
      } else {
        KellsUtilities::UDebug("ONLINE CITY: Strange unknown ride list ignored\n");
        Drop<ccRideInfo>(received);
      }
      return;
    case kNoCRCMatch: KellsUtilities::UDebug("ONLINE CITY: No CRC match\n"); return;
    default: break;
  }
  int32_t row = -1;
  if (status == kUnchanged) {
    KellsUtilities::UDebug("ONLINE CITY: CRC match\n");
    row = 0;
  } else {
    row = ErrorRowOf(status);
  }
  // Zero is a valid row here, meaning unchanged; only a negative one is discarded.
  if (row < 0) return;
  bool taken = false;
  // EachList can't be stopped early, so the flag does it: once a list has accepted the status, the
  // short circuit keeps the later ones from being offered it.
  EachList(*this, [&](auto& list) { taken = taken || list.TakeStatus(request, row); });
}

void FSOnlineCityServerConnectionCallback(int status, int request, void*, void* received) {
  // Statuses outside -10 to 8 end here. Those inside without a meaning, such as 0 and 1, pass but
  // are discarded later for want of a row.
  if (status < -10 || status > 8) return;
  CFSOnlineSystem::Instance()->CityServerConnectionCallback(status, static_cast<uint32_t>(request), received);
}

void CFSOnlineSystem::UnpublishPark(int32_t parkId) {
  // Opens the connection if needed, which also sets the first lists going on the next frame. If
  // none can be opened, nothing is sent and the caller isn't told.
  if (City* city = ReturnConnectionToCityServer()) city->UnpublishPark(nullptr, parkId, mPlayerId);
}
