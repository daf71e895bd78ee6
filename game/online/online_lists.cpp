/*
 * Fetches lists from the city server, turns the received rows into records and answers look-ups
 * over them. A GetList call hands its callback to Ask as two words, and Ask goes on to
 * LoggedInGetList at once or after a login. The request carries the CRC of the data held; its
 * reply is noted by TakeRows or TakeStatus, and CompleteGetList then builds the records and calls
 * back. The request number ties a reply to its list, so a reply to a replaced request is turned
 * away. Logging out clears the callback words, so they are copied before it.
 */
#include "game/online/online_lists.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "base/log.h"
#include "game/game_text.h"
#include "game/interface/UI_Colours.h"
#include "game/online/online_system.h"
#include "game/online/pointer_words.h"
#include "game/panels/error_queue.h"
#include "host/arena.h"

namespace {

// The last value is the largest 32-bit signed number, so an unranked park compares as worse than a
// ranked one when low ranks are best.
enum : uint32_t { kRowChildLocked = 78, kRowUnreachable = 79, kUnranked = 0x7FFFFFFF };
// The account's child-lock bit that lets a player publish.
constexpr uint32_t kChildLockPublish = 0x10;

// Row texts are offsets from the arena's base. Offset 0 means no text and gives an empty string,
// so callers need no null test.
const char16_t* Wide(uint32_t offset) {
  return offset ? reinterpret_cast<const char16_t*>(kvl::ArenaBase() + offset) : u"";
}
const char* Narrow(uint32_t offset) { return offset ? kvl::ArenaBase() + offset : ""; }

// A UTF-16 text in the game's 8-bit code page.
void ToNarrow(XnDynamicStringTemplate<char>& out, const char16_t* text) {
  XnDynamicStringTemplate<char16_t> wide;
  wide = text;
  UniStringToString(out, wide);
}

// Folds only the letters A to Z; other bytes must match exactly. When one text is shorter, its
// ending zero differs from the other's character and the loop stops there. Neither pointer may be
// null.
bool SameNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
    if (!x) return true;
  }
}

// The pairs the park lists were asked with, by their two words.
std::map<std::pair<uint32_t, uint32_t>, std::pair<OnlineListCallback, const void*>>& KeptPairs() {
  // Allocated once and not destroyed, so the map stays usable while other static objects are torn
  // down at exit.
  static auto* kept = new std::map<std::pair<uint32_t, uint32_t>, std::pair<OnlineListCallback, const void*>>;
  return *kept;
}

void DeleteCity(CFSOnlineCity* record) { delete record; }
void DeletePark(CFSOnlinePark* record) { delete record; }
void DeleteTheme(CFSOnlineTheme* record) { delete record; }
void DeleteRide(CFSOnlineRide* record) { delete record; }
void DeleteServer(CFSOnlineServer* record) { delete record; }

// Through the kind's deleter; a deleter taken away leaves the plain delete.
template <typename Record>
void DeleteThrough(void (*deleter)(Record*), Record* record) {
  // The deleter is read at the moment of deletion, so a replacement also applies to records made
  // before it was set.
  if (deleter)
    deleter(record);
  else
    delete record;
}
void DeleteRecord(CFSOnlineCity* record) { DeleteThrough(gCityRecordDeleter, record); }
void DeleteRecord(CFSOnlinePark* record) { DeleteThrough(gParkRecordDeleter, record); }
void DeleteRecord(CFSOnlineTheme* record) { DeleteThrough(gThemeRecordDeleter, record); }
void DeleteRecord(CFSOnlineRide* record) { DeleteThrough(gRideRecordDeleter, record); }
void DeleteRecord(CFSOnlineServer* record) { DeleteThrough(gServerRecordDeleter, record); }

}  // namespace

void (*gCityRecordDeleter)(CFSOnlineCity*) = DeleteCity;
void (*gParkRecordDeleter)(CFSOnlinePark*) = DeletePark;
void (*gThemeRecordDeleter)(CFSOnlineTheme*) = DeleteTheme;
void (*gRideRecordDeleter)(CFSOnlineRide*) = DeleteRide;
void (*gServerRecordDeleter)(CFSOnlineServer*) = DeleteServer;

// ---- Callback words ----

OnlineListCallback gPortCityListCallback = nullptr;
const void* gPortCityListContext = nullptr;
OnlineListCallbackCaller gOnlineListCallbackCaller = CallListCallbackDefault;

// Has to run before Ask, since Ask can fail and call back before it returns, and the callback is
// then looked up here.
void PortKeepListPointers(OnlineListCallback callback, const void* context) {
  KeptPairs()[{FunctionWord(callback), PointerWord(context)}] = {callback, context};
}

void CallListCallbackDefault(uint32_t callbackWord, int32_t status, uint32_t contextWord, void* records) {
  // The city list keeps its pair in the two globals, not in the map, so that pair is tried first.
  // Words that match neither place are dropped without a call.
  if (callbackWord == FunctionWord(gPortCityListCallback) && contextWord == PointerWord(gPortCityListContext)) {
    if (gPortCityListCallback) gPortCityListCallback(status, gPortCityListContext, records);
    return;
  }
  const auto kept = KeptPairs().find({callbackWord, contextWord});
  if (kept != KeptPairs().end() && kept->second.first) kept->second.first(status, kept->second.second, records);
}

// ---- Records ----

CFSOnlineCity::~CFSOnlineCity() {
  // DeleteRecords clears this pointer before deleting, so the search in Unlink happens only for
  // records destroyed on their own. The other record types work the same way.
  if (list) list->Unlink(this);
}
CFSOnlinePark::~CFSOnlinePark() {
  if (list) list->Unlink(this);
}
CFSOnlineTheme::~CFSOnlineTheme() {
  if (list) list->Unlink(this);
}
CFSOnlineRide::~CFSOnlineRide() {
  if (list) list->Unlink(this);
}
CFSOnlineServer::~CFSOnlineServer() {
  if (list) list->Unlink(this);
}

CFSOnlinePark::CFSOnlinePark() {
  // Every ride bit starts set, so UsesRide answers true for 1 to 256 until real bits are copied
  // in.
  std::memset(rides, 0xFF, sizeof rides);
  date[0] = date[1] = date[2] = 0xFFFF;
}

// The list pointer stays out because a copy is not in the source's list; its destruction must not
// search there. A new field has to be added here by hand, and the copy constructor relies on this
// too.
CFSOnlinePark& CFSOnlinePark::operator=(const CFSOnlinePark& other) {
  if (this == &other) return *this;
  id = other.id;
  name = other.name;
  description = other.description;
  owner = other.owner;
  city = other.city;
  theme = other.theme;
  value6 = other.value6;
  value7 = other.value7;
  std::memcpy(rides, other.rides, sizeof rides);
  flag9 = other.flag9;
  fileKey = other.fileKey;
  value10 = other.value10;
  secondOwner = other.secondOwner;
  std::memcpy(date, other.date, sizeof date);
  value14 = other.value14;
  value15 = other.value15;
  rank = other.rank;
  flag17 = other.flag17;
  return *this;
}

bool CFSOnlinePark::UsesRide(int32_t n) const {
  if (n < 1 || n > 256) return false;
  // The bits run from the last byte backwards. Ride 1 is bit 0 of byte 31, ride 10 has bit index 9
  // and so is bit 1 of byte 30, and ride 256 is bit 7 of byte 0.
  const int32_t bit = n - 1;
  return (rides[31 - bit / 8] >> (bit % 8)) & 1;
}

// ---- The list ----

template <typename Record, typename Row>
CFSOnlineSystemList<Record, Row>::~CFSOnlineSystemList() {
  DropReceived();
  DeleteRecords();
  mCRC = 0;
}

template <typename Record, typename Row>
void CFSOnlineSystemList<Record, Row>::DropReceived() {
  // The client holds the other reference: its sweep frees the rows once only it is left.
  if (mReceived && mReceived->useCount > 0) --mReceived->useCount;
  // Cleared so that a second call cannot give up the same reference twice.
  mReceived = nullptr;
}

template <typename Record, typename Row>
void CFSOnlineSystemList<Record, Row>::DeleteRecords() {
  // Taken out first, so the list stays whole whatever a deleter does; from the head.
  Records doomed;
  // A record's destructor can erase it from mRecords, which would upset a loop running over that
  // vector. After the swap the loop walks a separate vector, and each record's list pointer is
  // cleared as well.
  doomed.swap(mRecords);
  for (Record* record : doomed) {
    record->list = nullptr;
    DeleteRecord(record);
  }
}

template <typename Record, typename Row>
void CFSOnlineSystemList<Record, Row>::Unlink(const Record* record) {
  // Finds the record by address in a linear search; erasing keeps the order of the others.
  const auto at = std::find(mRecords.begin(), mRecords.end(), record);
  if (at != mRecords.end()) mRecords.erase(at);
}

template <typename Record, typename Row>
void CFSOnlineSystemList<Record, Row>::CallBack(uint32_t callbackWord, int32_t status, uint32_t contextWord) {
  // A callback word of 0 means nobody is to be told. The records are passed as a pointer to the
  // list's own vector, so they last only until the list next replaces them.
  if (callbackWord && gOnlineListCallbackCaller) gOnlineListCallbackCaller(callbackWord, status, contextWord, &mRecords);
}

template <typename Record, typename Row>
void CFSOnlineSystemList<Record, Row>::ResetRequest() {
  // All bits set stands for no request. mDataHeld and mRecords are kept along with the CRC, so an
  // "unchanged" answer to a later request can still be served from them.
  mRequest = 0xFFFFFFFFu;
  mOwnLogin = mPending = mArrived = mRows = mErrorRow = 0;
  mCallbackWord = mContextWord = 0;
  DropReceived();
}

// The reset comes first, as it would wipe the new callback words if it came after them.
template <typename Record, typename Row>
void CFSOnlineSystemList<Record, Row>::Ask(uint32_t callbackWord, uint32_t contextWord, OnlineCallback postLogin) {
  ResetRequest();
  mCallbackWord = callbackWord;
  mContextWord = contextWord;
  CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  if (system->AreWeLoggedIn()) {
    LoggedInGetList();
    return;
  }
  // Set before Login so that the mark is in place whenever the login's callback runs. A later
  // failure then logs out again.
  mOwnLogin = 1;
  system->Login(postLogin, this);
}

template <typename Record, typename Row>
void CFSOnlineSystemList<Record, Row>::PostLoginCallback(int failed, const void* context) {
  // Ask passed the list as a pointer to this base class, so the cast back has to name the same
  // class and not a derived one.
  auto* list = static_cast<CFSOnlineSystemList*>(const_cast<void*>(context));
  if (!list) return;
  if (failed) {
    list->CompleteGetList(1);
  } else {
    list->LoggedInGetList();
  }
}

// Checks the child lock before looking for a connection, so a locked player gets that message even
// when the server is out of reach. Either failure is shown and called back at once, without a
// request.
template <typename Record, typename Row>
void CFSOnlineSystemList<Record, Row>::LoggedInGetList() {
  City* city = nullptr;
  if (ChildLocked()) {
    mErrorRow = kRowChildLocked;
  } else if (!(city = CFSOnlineSystem::Instance()->ReturnConnectionToCityServer())) {
    mErrorRow = kRowUnreachable;
  }
  if (mErrorRow) {
    AddUIError(static_cast<int32_t>(mErrorRow), nullptr);
    // Cleared so that a later completion does not show the same error again.
    mErrorRow = 0;
    // Taken first: logging out resets every list's request and callback.
    const uint32_t callbackWord = mCallbackWord, contextWord = mContextWord;
    // Only a login made by this list is undone; a session that was already open stays open.
    if (mOwnLogin) CFSOnlineSystem::Instance()->Logout();
    CallBack(callbackWord, 1, contextWord);
    return;
  }
  mPending = 1;
  // With nothing held the CRC is 0; otherwise it is the stamp of the rows last stored.
  mRequest = RequestListFromServer(city, mCRC);
}

// Tries the outcomes in order: an error row, a failure from the caller, new rows, then a reply
// without rows. That last one means "unchanged" and succeeds only if data is held: the same empty
// reply gives status 1 on a first request and status 0 after an earlier success.
template <typename Record, typename Row>
void CFSOnlineSystemList<Record, Row>::CompleteGetList(int32_t failed) {
  // Taken first: logging out resets every list's request and callback.
  const uint32_t callbackWord = mCallbackWord, contextWord = mContextWord;
  int32_t status = 0;
  if (mErrorRow) {
    AddUIError(static_cast<int32_t>(mErrorRow), nullptr);
    mErrorRow = 0;
    if (mOwnLogin) CFSOnlineSystem::Instance()->Logout();
    status = 1;
  } else if (failed) {
    if (mOwnLogin) CFSOnlineSystem::Instance()->Logout();
    status = 1;
  } else if (mRows) {
    // The old records go only now that new rows are here, which is why a failure leaves them in
    // place. Pointers to them kept elsewhere are dead from this point.
    DeleteRecords();
    mCRC = 0;
    mDataHeld = 1;
    StoreReceivedList(mReceived);
    // Read before DropReceived, which clears mReceived. Without rows the CRC stays 0.
    if (mReceived) mCRC = static_cast<uint32_t>(mReceived->stamp);
    DropReceived();
  } else if (!mDataHeld) {
    if (mOwnLogin) CFSOnlineSystem::Instance()->Logout();
    status = 1;
  }
  // After a success this keeps the session open, since a later failure no longer sees the login as
  // the list's own.
  mOwnLogin = 0;
  CallBack(callbackWord, status, contextWord);
}

template <typename Record, typename Row>
bool CFSOnlineSystemList<Record, Row>::TakeRows(uint32_t request, ccReceivedList<Row>* received) {
  if (request != mRequest) return false;
  // Gives up rows from an earlier reply that were not consumed. On a request mismatch nothing is
  // touched, so the rows stay the caller's concern.
  DropReceived();
  mReceived = received;
  mArrived = 1;
  mRows = 1;
  return true;
}

// An error row of 0 is the server's "unchanged": CompleteGetList then sees no error and no rows,
// and falls back on the data held.
template <typename Record, typename Row>
bool CFSOnlineSystemList<Record, Row>::TakeStatus(uint32_t request, int32_t errorRow) {
  if (request != mRequest) return false;
  mErrorRow = static_cast<uint32_t>(errorRow);
  mArrived = 1;
  mRows = 0;
  return true;
}

// The template's bodies are in this source file, so each record type used elsewhere needs its
// instantiation here. A new kind of list must add a line.
template class CFSOnlineSystemList<CFSOnlineCity, ccCityInfo>;
template class CFSOnlineSystemList<CFSOnlinePark, ccParkInfo>;
template class CFSOnlineSystemList<CFSOnlineTheme, ccThemeInfo>;
template class CFSOnlineSystemList<CFSOnlineRide, ccRideInfo>;
template class CFSOnlineSystemList<CFSOnlineServer, ccServerInfo>;

// ---- Cities ----

bool CFSOnlineSystemCityList::ChildLocked() const {
  const CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  // The lock matters only while publishing; fetching the cities for a visit is not blocked here.
  return system->mPublishing && !(system->GetChildLock() & kChildLockPublish);
}

uint32_t CFSOnlineSystemCityList::RequestListFromServer(City* city, uint32_t crc) {
  KellsUtilities::UDebug("ONLINELIST: Getting city list");
  return city->GetCityList(nullptr, crc, 0);
}

void CFSOnlineSystemCityList::StoreReceivedList(const ccReceivedList<ccCityInfo>* received) {
  if (!received) return;
  for (int32_t i = 0; i < received->count; ++i) {
    const ccCityInfo& row = received->records[i];
    auto* city = new CFSOnlineCity;
    city->list = this;
    city->id = row.col0;
    city->name = Wide(row.col1Text);
    city->secondText = Wide(row.col2Text);
    // The factor 1.01 moves the point 1 percent outwards. The last two columns are swapped: col3
    // 100, col4 200 and col5 300 give x 101, y 303 and z 202.
    city->x = static_cast<float>(static_cast<double>(row.col3) * 1.01);
    city->y = static_cast<float>(static_cast<double>(row.col5) * 1.01);
    city->z = static_cast<float>(static_cast<double>(row.col4) * 1.01);
    city->value6 = row.col6;
    city->value7 = row.col7;
    city->special = row.col8;
    city->folder = Wide(row.col9Text);
    city->parks = row.col10;
    city->capacity = row.col11;
    // These point into the strings' own buffers, so they are set after the strings and must be set
    // again if either string changes.
    city->nameText = city->name.m_text ? city->name.m_text : u"";
    city->folderText = city->folder.m_text ? city->folder.m_text : u"";
    mRecords.push_back(city);
  }
}

void CFSOnlineSystemCityList::GetList(OnlineListCallback callback, const void* context) {
  // Each call replaces the last pair, so only the newest city request can be matched through the
  // globals. They are set before Ask because it may call back at once.
  gPortCityListCallback = callback;
  gPortCityListContext = context;
  Ask(FunctionWord(callback), PointerWord(context), PostLoginCallback);
}

// ---- Parks ----

void CFSOnlineSystemParkList::StoreReceivedList(const ccReceivedList<ccParkInfo>* received) {
  if (!received) return;
  for (int32_t i = 0; i < received->count; ++i) {
    const ccParkInfo& row = received->records[i];
    auto* park = new CFSOnlinePark;
    park->list = this;
    park->id = row.col2;
    park->name = Wide(row.col4Text);
    park->description = Wide(row.col5Text);
    park->owner = Wide(row.col0Text);
    park->city = row.col13;
    park->theme = row.col8;
    park->value6 = row.col6;
    park->value7 = row.col7;
    // The row's 32 bytes are copied unchanged, in the layout that UsesRide reads.
    std::memcpy(park->rides, row.col11Bits, sizeof park->rides);
    park->flag9 = row.col9Flag;
    park->fileKey = Narrow(row.col3GuidText);
    park->value10 = row.col10;
    park->secondOwner = Wide(row.col1Text);
    // The three parts are stored in reverse of the row's order, so code reading date must take the
    // last word first.
    park->date[0] = row.col12Third;
    park->date[1] = row.col12Second;
    park->date[2] = row.col12First;
    park->value14 = row.col14;
    park->value15 = row.col15;
    // The server's 0 means no rank and becomes 2147483647; a rank of 5 stays 5.
    park->rank = row.col16 == 0 ? static_cast<int32_t>(kUnranked) : row.col16;
    park->flag17 = row.col17;
    mRecords.push_back(park);
  }
}

CFSOnlinePark* CFSOnlineSystemParkList::ReturnParkInfo(int32_t index) const {
  // The negative test comes first because a negative index turned into size_t would become a huge
  // position.
  if (index < 0 || index >= static_cast<int32_t>(mRecords.size())) return nullptr;
  return mRecords[static_cast<size_t>(index)];
}

uint32_t CFSOnlineSystemParkList_InCity::RequestListFromServer(City* city, uint32_t crc) {
  KellsUtilities::UDebug("ONLINELIST: Getting park in city list");
  return city->GetParkInCityList(nullptr, mCriterion, crc, 0);
}
void CFSOnlineSystemParkList_InCity::GetList(int32_t cityId, OnlineListCallback callback, const void* context) {
  // Set before Ask, since RequestListFromServer reads it either at once or only after a login. The
  // other park lists keep their criterion the same way.
  mCriterion = cityId;
  PortKeepListPointers(callback, context);
  Ask(FunctionWord(callback), PointerWord(context), PostLoginCallback);
}

uint32_t CFSOnlineSystemParkList_InCityTop10::RequestListFromServer(City* city, uint32_t crc) {
  KellsUtilities::UDebug("ONLINELIST: Getting top 10 park in city list");
  return city->GetParkInCityListTop10(nullptr, mCriterion, crc, 0);
}
void CFSOnlineSystemParkList_InCityTop10::GetList(int32_t cityId, OnlineListCallback callback, const void* context) {
  mCriterion = cityId;
  PortKeepListPointers(callback, context);
  Ask(FunctionWord(callback), PointerWord(context), PostLoginCallback);
}

uint32_t CFSOnlineSystemParkList_InWorldByPlayerName::RequestListFromServer(City* city, uint32_t crc) {
  KellsUtilities::UDebug("ONLINELIST: Getting park in world by player name");
  // A null buffer is sent as an empty name, so the request is given a valid text pointer.
  return city->GetParkInWorldByName(nullptr, mOwner.m_text ? mOwner.m_text : u"", crc, 0);
}
void CFSOnlineSystemParkList_InWorldByPlayerName::GetList(const char16_t* owner, OnlineListCallback callback,
                                                          const void* context) {
  // The name is copied because a login may come between this call and the request, when the
  // caller's text may be gone.
  mOwner = owner ? owner : u"";
  PortKeepListPointers(callback, context);
  Ask(FunctionWord(callback), PointerWord(context), PostLoginCallback);
}

uint32_t CFSOnlineSystemParkList_InWorldByParkID::RequestListFromServer(City* city, uint32_t crc) {
  KellsUtilities::UDebug("ONLINELIST: Getting park in world by park id");
  return city->GetParkByID(nullptr, mCriterion, crc, 0);
}
void CFSOnlineSystemParkList_InWorldByParkID::GetList(int32_t parkId, OnlineListCallback callback,
                                                      const void* context) {
  // Kept as a member so that a request delayed by a login still asks for this park.
  mCriterion = parkId;
  PortKeepListPointers(callback, context);
  Ask(FunctionWord(callback), PointerWord(context), PostLoginCallback);
}

// ---- Themes, rides, servers ----

uint32_t CFSOnlineSystemThemeList::RequestListFromServer(City* city, uint32_t crc) {
  KellsUtilities::UDebug("ONLINELIST: Getting theme list");
  return city->GetThemeList(nullptr, crc, 0);
}

void CFSOnlineSystemThemeList::StoreReceivedList(const ccReceivedList<ccThemeInfo>* received) {
  if (!received) return;
  for (int32_t i = 0; i < received->count; ++i) {
    const ccThemeInfo& row = received->records[i];
    auto* theme = new CFSOnlineTheme;
    theme->list = this;
    theme->id = row.col0;
    // Theme texts are kept in 8 bits, unlike those of cities and parks, which lets
    // ReturnOnlineThemeID compare them directly with its char argument.
    ToNarrow(theme->name, Wide(row.col1Text));
    ToNarrow(theme->second, Wide(row.col2Text));
    ToNarrow(theme->third, Wide(row.col3Text));
    mRecords.push_back(theme);
  }
}

// Words of 0 mean no callback: the result is found by reading the records afterwards. The ride and
// server lists do the same.
void CFSOnlineSystemThemeList::GetList() { Ask(0, 0, PostLoginCallback); }

int32_t CFSOnlineSystemThemeList::ReturnOnlineThemeID(const char* name) const {
  // The loop runs to the end, so the last theme of that name decides. A null name matches nothing
  // and gives 1.
  int32_t id = 1;
  for (const CFSOnlineTheme* theme : mRecords)
    if (name && SameNoCase(theme->name.m_text ? theme->name.m_text : "", name)) id = theme->id;
  return id;
}

const char* CFSOnlineSystemThemeList::ReturnOnlineThemeName(int32_t id) const {
  // Null means no such theme, while a listed theme without a text gives an empty string.
  // PortParkThemeListed relies on that difference.
  const char* name = nullptr;
  for (const CFSOnlineTheme* theme : mRecords)
    if (theme->id == id) name = theme->name.m_text ? theme->name.m_text : "";
  return name;
}

uint32_t CFSOnlineSystemRideList::RequestListFromServer(City* city, uint32_t crc) {
  KellsUtilities::UDebug("ONLINELIST: Getting ride list");
  return city->GetRideList(nullptr, crc, 0);
}

void CFSOnlineSystemRideList::StoreReceivedList(const ccReceivedList<ccRideInfo>* received) {
  if (!received) return;
  for (int32_t i = 0; i < received->count; ++i) {
    const ccRideInfo& row = received->records[i];
    auto* ride = new CFSOnlineRide;
    ride->list = this;
    ride->id = row.col0;
    ride->first = Wide(row.col1Text);
    ride->second = Wide(row.col2Text);
    std::memcpy(ride->guid, row.col3Guid, sizeof ride->guid);
    ride->theme = row.col4;
    ride->value5 = row.col5;
    ride->path = Wide(row.col6Text);
    ride->value7 = row.col7;
    // Together with the theme this is what ReturnRideInfo searches by; the record's id plays no
    // part there.
    ride->number = row.col8;
    ride->value9 = row.col9;
    mRecords.push_back(ride);
  }
}

void CFSOnlineSystemRideList::GetList() { Ask(0, 0, PostLoginCallback); }

uint32_t CFSOnlineSystemServerList::RequestListFromServer(City* city, uint32_t crc) {
  KellsUtilities::UDebug("ONLINELIST: Getting server list");
  return city->GetLogicalServerList(nullptr, 1, crc, 0);
}

void CFSOnlineSystemServerList::StoreReceivedList(const ccReceivedList<ccServerInfo>* received) {
  if (!received) return;
  for (int32_t i = 0; i < received->count; ++i) {
    const ccServerInfo& row = received->records[i];
    auto* server = new CFSOnlineServer;
    server->list = this;
    server->id = row.col0;
    // ServerOfKind picks a server by this value, not by its id.
    server->kind = row.col2;
    server->first = Wide(row.col1Text);
    server->host = Wide(row.col3Text);
    server->value4 = row.col4;
    server->port = row.col5Low;
    server->sixth = Wide(row.col6Text);
    server->seventh = Wide(row.col7Text);
    server->value8 = row.col8;
    // The download puts this text in front of the city's folder to build the remote path.
    server->folder = Wide(row.col9Text);
    mRecords.push_back(server);
  }
}

void CFSOnlineSystemServerList::GetList() { Ask(0, 0, PostLoginCallback); }

// ---- Look-ups ----

CFSOnlineCity* ReturnCityInfo(const CFSOnlineSystemCityList* list, int32_t cityId) {
  // A null list or an unknown city gives null, so callers must test the result.
  CFSOnlineCity* found = nullptr;
  if (list)
    for (CFSOnlineCity* city : list->mRecords)
      if (city->id == cityId) found = city;
  return found;
}

bool PortParkCityListed(const CFSOnlinePark* park) {
  return park && ReturnCityInfo(CFSOnlineSystem::Instance()->mCityList.get(), park->city) != nullptr;
}

bool PortParkThemeListed(const CFSOnlinePark* park) {
  // The theme list must exist, as it is used without a null test; the city look-up above accepts a
  // null list.
  return park && CFSOnlineSystem::Instance()->mThemeList->ReturnOnlineThemeName(park->theme) != nullptr;
}

namespace {
// Does not stop at the first match, so with two servers of one kind the later row is used. Null
// comes back when the list is null or holds none of that kind.
CFSOnlineServer* ServerOfKind(const CFSOnlineSystemServerList* list, int32_t kind) {
  CFSOnlineServer* found = nullptr;
  if (list)
    for (CFSOnlineServer* server : list->mRecords)
      if (server->kind == kind) found = server;
  return found;
}
}  // namespace

CFSOnlineServer* ReturnFTPDownloadServer(const CFSOnlineSystemServerList* list) { return ServerOfKind(list, 1); }
CFSOnlineServer* ReturnUploadServer(const CFSOnlineSystemServerList* list) { return ServerOfKind(list, 100); }

// Both values must match, and ride is compared with the record's number. The result belongs to the
// list and is gone once the list takes new rows.
CFSOnlineRide* ReturnRideInfo(const CFSOnlineSystemRideList* list, int32_t theme, int32_t ride) {
  CFSOnlineRide* found = nullptr;
  if (list)
    for (CFSOnlineRide* record : list->mRecords)
      if (record->theme == theme && record->number == ride) found = record;
  return found;
}
