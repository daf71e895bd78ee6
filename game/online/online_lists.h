// The online system's nine lists of what the city server knows: cities, five lists of published
// parks, themes, rides and the logical servers. Each list asks for its data over the city
// connection (logging the player in first when nobody is), keeps the rows it last received with the
// server's CRC of them (so the server may answer "unchanged"), turns rows into the game's records
// and calls its caller back. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "online/loom_lists.h"
#include "studio/XnDynamicStringTemplate.h"

class City;
class CFSOnlineSystemCityList;
class CFSOnlineSystemParkList;
class CFSOnlineSystemThemeList;
class CFSOnlineSystemRideList;
class CFSOnlineSystemServerList;

using OnlineCallback = void (*)(int failed, const void* context);
// status 0: the records hold the current data; 1: failure, the records stay as they were.
using OnlineListCallback = void (*)(int32_t status, const void* context, void* records);

// A list keeps its caller's callback and context as 32-bit pointer words; completion hands the two
// words to this hook, which finds the full values again (CallListCallbackDefault unless replaced).
using OnlineListCallbackCaller = void (*)(uint32_t callbackWord, int32_t status, uint32_t contextWord,
                                          void* records);
extern OnlineListCallbackCaller gOnlineListCallbackCaller;
// Calls the last city callback when both words are its own, else the kept pair of those words.
void CallListCallbackDefault(uint32_t callbackWord, int32_t status, uint32_t contextWord, void* records);
// The last city list callback and context, kept whole.
extern OnlineListCallback gPortCityListCallback;
extern const void* gPortCityListContext;
// Keeps a callback and context whole under their two words (a pair with the same words is
// replaced; pairs are never dropped).
void PortKeepListPointers(OnlineListCallback callback, const void* context);

// A record destroyed while its list still holds it takes itself out of the list.
struct CFSOnlineCity {
  ~CFSOnlineCity();
  const char16_t* nameText = u"";
  int32_t parks = 0;
  float x = 0, y = 0, z = 0;  // the place on the lobby globe, just above its surface
  int32_t special = 0;        // the publish globe does not offer it; its parks hold no votes
  const char16_t* folderText = u"";
  CFSOnlineSystemCityList* list = nullptr;
  int32_t id = 0;
  XnDynamicStringTemplate<char16_t> name;
  XnDynamicStringTemplate<char16_t> secondText;
  XnDynamicStringTemplate<char16_t> folder;  // the city's folder on the park-download server
  int32_t value6 = 0, value7 = 0;
  int32_t capacity = 0;
};

class CFSOnlinePark {
 public:
  CFSOnlinePark();
  CFSOnlinePark(const CFSOnlinePark& other) { *this = other; }
  virtual ~CFSOnlinePark();
  // Copies every field but the owning list.
  CFSOnlinePark& operator=(const CFSOnlinePark& other);
  // Whether the park uses ride n (1 to 256).
  bool UsesRide(int32_t n) const;

  CFSOnlineSystemParkList* list = nullptr;
  int32_t id = -1;
  XnDynamicStringTemplate<char16_t> name;
  XnDynamicStringTemplate<char16_t> description;
  XnDynamicStringTemplate<char16_t> owner;
  int32_t city = -1;
  int32_t theme = -1;
  int32_t value6 = -1, value7 = -1;
  uint8_t rides[32];  // ride n is bit (n - 1) mod 8 of byte 31 - (n - 1) div 8
  int32_t flag9 = -1;
  XnDynamicStringTemplate<char> fileKey;
  int32_t value10 = -1;
  XnDynamicStringTemplate<char16_t> secondOwner;
  uint16_t date[3];  // last word first
  int32_t value14 = -1, value15 = -1;
  int32_t rank = -1;  // 2147483647: unranked
  int32_t flag17 = -1;
};

struct CFSOnlineTheme {
  virtual ~CFSOnlineTheme();
  CFSOnlineSystemThemeList* list = nullptr;
  int32_t id = 0;
  XnDynamicStringTemplate<char> name, second, third;
};

struct CFSOnlineRide {
  virtual ~CFSOnlineRide();
  CFSOnlineSystemRideList* list = nullptr;
  int32_t id = 0;
  XnDynamicStringTemplate<char16_t> first, second;
  uint8_t guid[16] = {};
  int32_t theme = 0;
  int32_t value5 = 0;
  XnDynamicStringTemplate<char16_t> path;  // the file on the download server
  int32_t value7 = 0;
  int32_t number = 0;  // 1 to 256, the bit of a park's ride set
  int32_t value9 = 0;
};

struct CFSOnlineServer {
  virtual ~CFSOnlineServer();
  CFSOnlineSystemServerList* list = nullptr;
  int32_t id = 0;
  int32_t kind = 0;  // 1 the park-download server, 100 the upload server
  XnDynamicStringTemplate<char16_t> first;
  XnDynamicStringTemplate<char16_t> host;
  int32_t value4 = 0;
  uint16_t port = 0;
  XnDynamicStringTemplate<char16_t> sixth, seventh;
  int32_t value8 = 0;
  XnDynamicStringTemplate<char16_t> folder;  // the root folder of parks on the download server
};

// Each kind's records are destroyed whole and freed through its deleter, which may be replaced.
extern void (*gCityRecordDeleter)(CFSOnlineCity*);
extern void (*gParkRecordDeleter)(CFSOnlinePark*);
extern void (*gThemeRecordDeleter)(CFSOnlineTheme*);
extern void (*gRideRecordDeleter)(CFSOnlineRide*);
extern void (*gServerRecordDeleter)(CFSOnlineServer*);

// One list over its records and the received rows. The list owns its records.
template <typename Record, typename Row>
class CFSOnlineSystemList {
 public:
  using Records = std::vector<Record*>;
  CFSOnlineSystemList() = default;
  CFSOnlineSystemList(const CFSOnlineSystemList&) = delete;
  CFSOnlineSystemList& operator=(const CFSOnlineSystemList&) = delete;
  virtual ~CFSOnlineSystemList();
  virtual bool ChildLocked() const { return false; }
  virtual uint32_t RequestListFromServer(City*, uint32_t) { return 0; }
  virtual void StoreReceivedList(const ccReceivedList<Row>*) {}

  // Starts over with the caller's words (their pointers kept by GetList): logs in first when nobody
  // is logged in.
  void Ask(uint32_t callbackWord, uint32_t contextWord, OnlineCallback postLogin);
  void LoggedInGetList();
  void CompleteGetList(int32_t failed);
  // The city connection's reset: no request, no flags, no unconsumed rows (the CRC stays).
  void ResetRequest();
  // A reply with rows for this list's request; false when the request is not this list's.
  bool TakeRows(uint32_t request, ccReceivedList<Row>* received);
  // A status-only reply for this list's request; false when the request is not this list's.
  bool TakeStatus(uint32_t request, int32_t errorRow);
  static void PostLoginCallback(int failed, const void* context);
  // Takes a record out of the records (nothing when it is not there); it is not deleted.
  void Unlink(const Record* record);

  uint32_t mRequest = 0xFFFFFFFFu;
  uint32_t mOwnLogin = 0;
  uint32_t mPending = 0;
  uint32_t mArrived = 0;
  uint32_t mRows = 0;
  uint32_t mErrorRow = 0;
  uint32_t mCallbackWord = 0;
  uint32_t mContextWord = 0;
  uint32_t mCRC = 0;
  uint32_t mDataHeld = 0;
  Records mRecords;
  ccReceivedList<Row>* mReceived = nullptr;

 protected:
  void DropReceived();
  void DeleteRecords();
  // Through the caller hook, when there is a callback.
  void CallBack(uint32_t callbackWord, int32_t status, uint32_t contextWord);
};

class CFSOnlineSystemCityList : public CFSOnlineSystemList<CFSOnlineCity, ccCityInfo> {
 public:
  bool ChildLocked() const override;
  uint32_t RequestListFromServer(City* city, uint32_t crc) override;
  void StoreReceivedList(const ccReceivedList<ccCityInfo>* received) override;
  void GetList(OnlineListCallback callback, const void* context);
};

class CFSOnlineSystemParkList : public CFSOnlineSystemList<CFSOnlinePark, ccParkInfo> {
 public:
  void StoreReceivedList(const ccReceivedList<ccParkInfo>* received) override;
  // The park at that 0-based position, or null.
  CFSOnlinePark* ReturnParkInfo(int32_t index) const;
  int32_t mCriterion = 0;  // city or park number
};
class CFSOnlineSystemParkList_InCity : public CFSOnlineSystemParkList {
 public:
  uint32_t RequestListFromServer(City* city, uint32_t crc) override;
  void GetList(int32_t cityId, OnlineListCallback callback, const void* context);
};
class CFSOnlineSystemParkList_InCityTop10 : public CFSOnlineSystemParkList {
 public:
  uint32_t RequestListFromServer(City* city, uint32_t crc) override;
  void GetList(int32_t cityId, OnlineListCallback callback, const void* context);
};
class CFSOnlineSystemParkList_InWorldByPlayerName : public CFSOnlineSystemParkList {
 public:
  uint32_t RequestListFromServer(City* city, uint32_t crc) override;
  void GetList(const char16_t* owner, OnlineListCallback callback, const void* context);
  XnDynamicStringTemplate<char16_t> mOwner;
};
class CFSOnlineSystemParkList_InWorldByParkID : public CFSOnlineSystemParkList {
 public:
  uint32_t RequestListFromServer(City* city, uint32_t crc) override;
  void GetList(int32_t parkId, OnlineListCallback callback, const void* context);
};

class CFSOnlineSystemThemeList : public CFSOnlineSystemList<CFSOnlineTheme, ccThemeInfo> {
 public:
  uint32_t RequestListFromServer(City* city, uint32_t crc) override;
  void StoreReceivedList(const ccReceivedList<ccThemeInfo>* received) override;
  void GetList();
  // The number of the theme of that name (letter case ignored); 1 when none has it.
  int32_t ReturnOnlineThemeID(const char* name) const;
  const char* ReturnOnlineThemeName(int32_t id) const;
};

class CFSOnlineSystemRideList : public CFSOnlineSystemList<CFSOnlineRide, ccRideInfo> {
 public:
  uint32_t RequestListFromServer(City* city, uint32_t crc) override;
  void StoreReceivedList(const ccReceivedList<ccRideInfo>* received) override;
  void GetList();
};

class CFSOnlineSystemServerList : public CFSOnlineSystemList<CFSOnlineServer, ccServerInfo> {
 public:
  uint32_t RequestListFromServer(City* city, uint32_t crc) override;
  void StoreReceivedList(const ccReceivedList<ccServerInfo>* received) override;
  void GetList();
};

// Look-ups; where several records match, the last one wins.
CFSOnlineCity* ReturnCityInfo(const CFSOnlineSystemCityList* list, int32_t cityId);
bool PortParkCityListed(const CFSOnlinePark* park);
bool PortParkThemeListed(const CFSOnlinePark* park);
CFSOnlineServer* ReturnFTPDownloadServer(const CFSOnlineSystemServerList* list);
CFSOnlineServer* ReturnUploadServer(const CFSOnlineSystemServerList* list);
CFSOnlineRide* ReturnRideInfo(const CFSOnlineSystemRideList* list, int32_t theme, int32_t ride);
