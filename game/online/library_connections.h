// The four library classes through which the game's online system reaches the service: Auth
// (login), News (news texts), City (city, park, server, theme and ride lists, park withdrawal and
// visits) and Upload (publishing). They carry no data: an object's address names its connection.
// Each call takes one of two roads: with an online server set, the protocol client (loom_lines.h,
// loom_requests.h) and its reply pump; without one, a back end installed with SetBackend, whose
// answers are queued per object and handed to the game's callback by its per-frame poll
// GetCurrentMessage(0). Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "online/loom_lines.h"
#include "online/park_check.h"

struct ccParkFileInfo;

class Auth {
 public:
  ~Auth();
  int32_t Connect(const char* host, const char* unused, uint16_t port, kvl::online::loom::Callback callback);
  void Release();
  void Login(uint16_t language, const char16_t* name, const char16_t* password, void* context);
};

class News {
 public:
  ~News();
  int32_t Connect(const char* host, const char* unused, uint16_t port, kvl::online::loom::Callback callback);
  void Release();
  // which 0: the request whose reply is arriving (and, without a server, the queued answers run);
  // else the request being sent; 0 for none.
  int32_t GetCurrentMessage(int32_t which);
  // The counts of that request while it is sent or answered; zeros without a server.
  int32_t MonitorMessage(uint32_t request, int32_t* done, int32_t* total);
  uint32_t GetGameServerDetails(uint16_t language, const void* guid, void* context);
  uint32_t GetGameNews(uint16_t language, const void* guid, void* context);
  uint32_t GetServerNews(uint16_t language, void* context);
};

class City {
 public:
  ~City();
  int32_t Connect(const char* host, const char* unused, uint16_t port, kvl::online::loom::Callback callback);
  void Release();
  int32_t GetCurrentMessage(int32_t which);
  int32_t MonitorMessage(uint32_t request, int32_t* done, int32_t* total);
  void SetSessionInfo(uint16_t language, int32_t player_id, int32_t customer_id, const char16_t* password);
  // The list requests: each returns its request number; the answer carries the list code.
  uint32_t GetCityList(void* context, uint32_t stamp, int32_t flags);
  uint32_t GetParkInCityList(void* context, int32_t city_id, uint32_t stamp, int32_t flags);
  uint32_t GetParkInCityListTop10(void* context, int32_t city_id, uint32_t stamp, int32_t flags);
  uint32_t GetParkInWorldByName(void* context, const char16_t* owner, uint32_t stamp, int32_t flags);
  uint32_t GetLogicalServerList(void* context, int32_t logical_id, uint32_t stamp, int32_t flags);
  uint32_t GetParkByID(void* context, int32_t park_id, uint32_t stamp, int32_t flags);
  uint32_t GetThemeList(void* context, uint32_t stamp, int32_t flags);
  uint32_t GetRideList(void* context, uint32_t stamp, int32_t flags);
  // Fire and forget: no request number, and no answer without a server.
  void UnpublishPark(void* context, int32_t park_id, int32_t player_id);
  void MarkParkVisited(void* context, int32_t park_id, int32_t player_id);
};

class Upload {
 public:
  ~Upload();
  int32_t Connect(const char* host, const char* unused, uint16_t port, kvl::online::loom::Callback callback);
  void Release();
  int32_t GetCurrentMessage(int32_t which);
  int32_t MonitorMessage(uint32_t request, int32_t* done, int32_t* total);
  void SetSessionInfo(uint16_t language, int32_t player_id, int32_t customer_id, const char16_t* password);
  // False when nothing went and no answer will come (the online server's road had no park file to
  // send); the back-end road always answers.
  bool UploadParkRequest(const char* park_file, const ccParkFileInfo* park, void* context);
  bool UploadParkFile(const char* park_file, void* context);
};

namespace kvl::online {

// What a back end fills in for an accepted login; made with these values before the call.
struct LoginResult {
  int32_t playerId = 0;
  int32_t customerId = 0;
  std::u16string email;
  int32_t childLock = 60;
  int32_t avatarId = 0;
};

// One park to publish.
struct Publish {
  std::string file;  // host path of the park file; empty until UploadParkFile
  int32_t cityId = 0;
  int32_t theme = 0;
  int32_t build = 0;
  std::u16string name;
  std::u16string description;
  std::u16string owner;
};

// The back end's list records. v1 to v3 of a city are the bits of the row's three floats.
struct City {
  int32_t id = 0;
  std::u16string t1, t2, t3;
  uint32_t v1 = 0, v2 = 0, v3 = 0, v4 = 0, v5 = 0, v6 = 0, v7 = 0, v8 = 0;
};
struct Theme {
  int32_t id = 0;
  std::u16string name;
};
struct Server {
  uint32_t s1 = 0, s2 = 0;
  std::u16string name;
  uint16_t s3 = 0;
};
struct Park {
  int32_t id = 0;
  std::u16string p1, p2, p3;
  int32_t w1 = 0, w2 = 0, w3 = 0, w4 = 0, w5 = 0, w6 = 0, w7 = 0, w8 = 0, w9 = 0;
  std::string fileName;
  std::u16string p4;
  std::string file;  // host path of the park's saved-game file
};

struct Mail;

// A service behind the library calls when no online server is set. The system installs none.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool Login(const std::u16string& name, const std::u16string& password, LoginResult& result) = 0;
  virtual std::string GameServerDetails() = 0;
  virtual std::u16string GameNews(uint16_t language) = 0;
  virtual std::u16string ServerNews(uint16_t language) = 0;
  virtual std::vector<City> CityList() = 0;
  virtual std::vector<Theme> ThemeList() = 0;
  virtual std::vector<Server> LogicalServerList() = 0;
  virtual std::vector<Park> ParksInCity(int32_t city_id) = 0;
  virtual std::vector<Park> ParksInCityTop10(int32_t city_id) = 0;
  virtual std::vector<Park> ParksInWorldByOwner(const std::u16string& owner) = 0;
  virtual std::vector<Park> ParkByID(int32_t park_id) = 0;
  virtual bool PublishPark(const Publish& publish) = 0;
  virtual void MarkParkVisited(int32_t park_id) = 0;
  virtual void UnpublishPark(int32_t park_id, int32_t player_id) = 0;
  virtual bool SendMail(const Mail& mail) = 0;
};

// Installs a back end (none is allowed), destroying the one before.
void SetBackend(std::unique_ptr<Backend> backend);
Backend* CurrentBackend();

// One queued answer of the back-end road, run by the object's poll with its callback.
using Step = std::function<void(loom::Callback callback)>;

// The back-end road's record of one opened library object.
struct Connection {
  loom::Callback callback = nullptr;
  std::deque<Step> pending;
};
std::map<const void*, Connection>& Connections();

// Request numbers of the back-end road: 1, 2, ..., 0xFFFFFFFE, then 1 again; never 0.
uint32_t NextRequest();
// The last number issued (tests set it to see the wrap).
uint32_t& LastRequest();
// Opens or reopens the object's record; false without a back end or a callback.
bool Open(const void* key, loom::Callback callback);
// Adds a step to the object's queue; without a record the step is dropped.
void Queue(const void* key, Step step);
// The units of a terminated text up to max; null gives the empty string.
std::u16string Bounded(const char16_t* text, size_t max);
// The name of the last login the back end accepted.
std::u16string& LoginName();
std::map<const void*, Publish>& PendingPublish();

// The park list answer of the back-end road: its rows, each park's file placed where the game
// looks for a downloaded park, and the held list handed to the game.
void* ParkList(const std::vector<Park>& parks);
// The game path at which the game looks for a downloaded park: the folder, the name's first 19
// bytes, ":", the rest and ".LAYS". Empty when the name is not a 36-character park name.
std::string PlacedParkPath(const std::string& folder, const std::string& file_name);

// The notices the game's saves carry (each up to its terminating zero), for the park checks.
loom::ftp::LegalTexts SaveLegalTexts();

// The park download's reports to the game's FTP client (loom_ftp.h).
void FtpProgress(void* client, int done, int total);
void FtpDone(void* client, int state, int answered);

}  // namespace kvl::online
