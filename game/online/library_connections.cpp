/*
 * Runs the Auth, News, City and Upload objects over one of two roads, chosen at each call by
 * loom::Active(): the online service client or a replaceable back end. On the back-end road
 * Connect registers the object's address with its callback, requests queue steps under that
 * address, and GetCurrentMessage runs them, so their answers arrive during the game's poll. Login
 * is the exception and answers before it returns. Release drops the registration together with the
 * steps still queued.
 */
#include "game/online/library_connections.h"

#include <utility>

#include "base/log.h"
#include "game/online/ftp_client.h"
#include "game/save/save_notices.h"
#include "host/game_paths.h"
#include "online/loom_frame.h"
#include "online/loom_lists.h"
#include "online/loom_pump.h"
#include "online/loom_requests.h"
#include "online/park_file_info.h"

namespace kvl::online {

namespace {

// Held inside a function so that it is built on first use, whatever order the program's static
// objects are built in.
std::unique_ptr<Backend>& BackendSlot() {
  static std::unique_ptr<Backend> slot;
  return slot;
}

// The answers of the back-end road: the game reads them during its callback and never frees them.
loom::LoginInfo& LoginRecordSlot() {
  static loom::LoginInfo record{};
  return record;
}

// info points into one of the two strings, so they must live as long as the game may read the
// record. Each kind of news has its own static answer, so one kind does not overwrite another; a
// new answer of the same kind does.
struct TextAnswer {
  loom::TextInfo info{nullptr, 2, 0};
  std::string narrow;
  std::u16string wide;
};
TextAnswer& ServerDetailsAnswer() {
  static TextAnswer answer;
  return answer;
}
TextAnswer& GameNewsAnswer() {
  static TextAnswer answer;
  return answer;
}
TextAnswer& ServerNewsAnswer() {
  static TextAnswer answer;
  return answer;
}
loom::TextInfo& GrantRecord() {
  static loom::TextInfo record{nullptr, 2, 0};
  return record;
}

// A back end taken away while records made through it still exist: the answer is a failure, not a
// call through nothing.
void NoBackend(loom::Callback callback, uint32_t request) {
  kvl::Log("online: no back end answers the request");
  if (callback) callback(-1, static_cast<int>(request), nullptr, nullptr);
}

int32_t ConnectEither(const void* key, loom::Kind kind, const char* host, uint16_t port, loom::Callback callback) {
  if (loom::Active()) return loom::Connect(key, kind, host, port, callback) ? 1 : 0;
  // The back-end road has no use for kind, host or port; it needs only the object's address and a
  // callback.
  return Open(key, callback) ? 1 : 0;
}

// Both roads are released whichever is active now, since the choice may have changed after
// Connect. The destructors call this too, so it also runs for objects already released or not
// connected at all.
void ReleaseEither(const void* key) {
  loom::Release(key);
  Connections().erase(key);
}

int32_t CurrentMessage(const void* key, int32_t which) {
  if (loom::Active()) return static_cast<int32_t>(loom::GetCurrentMessage(key, which));
  if (which != 0) return 0;
  auto& connections = Connections();
  const auto found = connections.find(key);
  if (found != connections.end()) {
    // One callback serves the pass; what the callbacks queue meanwhile waits for the next pass.
    const loom::Callback callback = found->second.callback;
    std::deque<Step> steps;
    // Once swapped out, the steps no longer depend on the map entry. A callback may release its
    // object and erase that entry, so found must not be used after this point.
    steps.swap(found->second.pending);
    for (Step& step : steps) {
      if (!connections.count(key)) break;  // a callback released the object
      step(callback);
    }
  }
  // Comes after the callbacks, because they still read the lists they were handed. It runs even if
  // this object has no connection.
  lists::SweepHeldLists();
  return 0;
}

int32_t Monitor(const void* key, uint32_t request, int32_t* done, int32_t* total) {
  if (loom::Active()) {
    loom::MonitorMessage(key, request, done, total);
    return 0;
  }
  // The back-end road has no progress to report, so it gives 0 of 0. Either pointer may be null.
  if (done) *done = 0;
  if (total) *total = 0;
  return 0;
}

// A news step: asks the back end when it runs and answers with the kind's text record.
uint32_t QueueNews(const void* key, int code, TextAnswer& (*answer)(),
                   std::function<void(Backend&, TextAnswer&)> ask) {
  const uint32_t request = NextRequest();
  Queue(key, [request, code, answer, ask = std::move(ask)](loom::Callback callback) {
    Backend* backend = CurrentBackend();
    if (!backend) return NoBackend(callback, request);
    TextAnswer& text = answer();
    ask(*backend, text);
    // For "abc" the bytes are three letters and three zeros, counting the string's own terminator:
    // the third UTF-16 unit is then 0. With a single zero after an odd length, a UTF-16 reader
    // would run on.
    text.narrow.append(2, '\0');  // read as UTF-16 too, it still ends
    // Code 51 hands out the narrow text and code 50 the wide one. The pointer is taken only after
    // the append, which may move the text.
    text.info = loom::TextInfo{code == 51 ? static_cast<const void*>(text.narrow.c_str())
                                          : static_cast<const void*>(text.wide.c_str()),
                               2, 0};
    if (callback) callback(code, static_cast<int>(request), nullptr, &text.info);
  });
  return request;
}

}  // namespace

void SetBackend(std::unique_ptr<Backend> backend) {
  // The old back end is destroyed only once the new one is in the slot, so anything its destructor
  // runs finds the new one. Passing null removes the back end; steps already queued then answer
  // -1.
  std::unique_ptr<Backend> old = std::move(BackendSlot());
  BackendSlot() = std::move(backend);
  old.reset();
}

Backend* CurrentBackend() { return BackendSlot().get(); }

// Keyed by the library object's address, so an entry has to go before its object does; the
// destructors see to that through Release.
std::map<const void*, Connection>& Connections() {
  static std::map<const void*, Connection> connections;
  return connections;
}

uint32_t& LastRequest() {
  static uint32_t last = 0;
  return last;
}

uint32_t NextRequest() {
  uint32_t& last = LastRequest();
  // Counts 1 to 0xFFFFFFFE and then starts again at 1, so 0 and 0xFFFFFFFF are not given out.
  last = last <= 0xFFFFFFFDu ? last + 1 : 1;
  return last;
}

bool Open(const void* key, loom::Callback callback) {
  if (!CurrentBackend() || !callback) return false;
  // Opening the same object again changes its callback but keeps the steps already waiting, which
  // will then answer to the new one.
  Connections()[key].callback = callback;
  return true;
}

void Queue(const void* key, Step step) {
  auto& connections = Connections();
  const auto found = connections.find(key);
  // Without a connection the step is dropped silently. The requester still returns its number, but
  // no answer follows.
  if (found == connections.end()) return;
  found->second.pending.push_back(std::move(step));
}

std::u16string Bounded(const char16_t* text, size_t max) {
  std::u16string out;
  // max counts UTF-16 units and is tested before the text is read, so nothing past it is touched.
  // A 25-unit name with max 20 gives its first 20; null gives an empty text.
  for (size_t i = 0; text && i < max && text[i] != 0; ++i) out += text[i];
  return out;
}

// Set by a login accepted on the back-end road and used as the owner of parks published later.
std::u16string& LoginName() {
  static std::u16string name;
  return name;
}

// Carries a park's details from UploadParkRequest to UploadParkFile, one entry for each Upload
// object.
std::map<const void*, Publish>& PendingPublish() {
  static std::map<const void*, Publish> pending;
  return pending;
}

loom::ftp::LegalTexts SaveLegalTexts() {
  loom::ftp::LegalTexts texts;
  for (int i = 0; i < kSaveLanguages; ++i)
    if (gSaveLegalText[i]) texts[static_cast<size_t>(i)] = gSaveLegalText[i];
  return texts;
}

void FtpProgress(void* client, int done, int total) {
  auto* ftp = static_cast<FTPClient*>(client);
  if (!ftp) return;
  ftp->byteTotal = total;
  ftp->bytesDone = done;
}

void FtpDone(void* client, int state, int answered) {
  auto* ftp = static_cast<FTPClient*>(client);
  // The two numbers pass on unchanged as the event and value of CallbackFn; without a receiver the
  // event is dropped.
  if (ftp && ftp->control) ftp->control->CallbackFn(state, answered);
}

}  // namespace kvl::online

namespace online = kvl::online;
namespace loom = kvl::online::loom;

// ---- Auth ----

Auth::~Auth() { Release(); }

int32_t Auth::Connect(const char* host, const char*, uint16_t port, loom::Callback callback) {
  return online::ConnectEither(this, loom::Kind::Login, host, port, callback);
}

void Auth::Release() { online::ReleaseEither(this); }

void Auth::Login(uint16_t language, const char16_t* name, const char16_t* password, void* context) {
  if (loom::Active()) return loom::Login(this, language, name, password, context);
  const auto found = online::Connections().find(this);
  // An object that is not connected has no callback, so the login ends here without an answer.
  if (found == online::Connections().end()) return;
  const loom::Callback callback = found->second.callback;
  online::Backend* backend = online::CurrentBackend();
  if (!backend) return online::NoBackend(callback, 0);
  std::u16string user = online::Bounded(name, 256);
  std::u16string secret = online::Bounded(password, 256);
  online::LoginResult result;
  const bool accepted = backend->Login(user, secret, result);
  // Wiped before the outcome is looked at, so the copy is cleared on both paths. The caller's own
  // text is left as it is.
  loom::Wipe(secret.data(), secret.size() * sizeof(char16_t));
  if (!accepted) {
    kvl::Log("online: the login was refused");
    // A refused login answers -2, while a missing back end answers -1.
    if (callback) callback(-2, 0, nullptr, nullptr);
    return;
  }
  online::LoginName() = user;
  loom::LoginInfo& record = online::LoginRecordSlot();
  // Cleared first, so a shorter address leaves no tail of the one from an earlier login.
  record = loom::LoginInfo{};
  record.playerId = static_cast<uint32_t>(result.playerId);
  record.customerId = static_cast<uint32_t>(result.customerId);
  // The address is cut to 19 units: one of 25 loses its last 6.
  for (size_t i = 0; i < result.email.size() && i < 19; ++i) record.email[i] = result.email[i];
  record.words[2] = static_cast<uint32_t>(result.childLock);
  record.words[3] = static_cast<uint32_t>(result.avatarId);
  record.count = 2;
  kvl::Log("online: logged in");
  if (callback) callback(60, 0, nullptr, &record);
}

// ---- News ----

News::~News() { Release(); }

int32_t News::Connect(const char* host, const char*, uint16_t port, loom::Callback callback) {
  return online::ConnectEither(this, loom::Kind::News, host, port, callback);
}

void News::Release() { online::ReleaseEither(this); }

int32_t News::GetCurrentMessage(int32_t which) { return online::CurrentMessage(this, which); }

int32_t News::MonitorMessage(uint32_t request, int32_t* done, int32_t* total) {
  return online::Monitor(this, request, done, total);
}

uint32_t News::GetGameServerDetails(uint16_t language, const void* guid, void* context) {
  if (loom::Active()) return loom::News(this, loom::kServerDetails, language, guid, context);
  // On this road neither language nor guid is passed on, and the text is the narrow kind.
  return online::QueueNews(this, 51, online::ServerDetailsAnswer,
                           [](online::Backend& b, online::TextAnswer& t) { t.narrow = b.GameServerDetails(); });
}

uint32_t News::GetGameNews(uint16_t language, const void* guid, void* context) {
  if (loom::Active()) return loom::News(this, loom::kGameNews, language, guid, context);
  // Shares code 50 with the server news, so the request number is what tells the two answers
  // apart.
  return online::QueueNews(this, 50, online::GameNewsAnswer,
                           [language](online::Backend& b, online::TextAnswer& t) { t.wide = b.GameNews(language); });
}

uint32_t News::GetServerNews(uint16_t language, void* context) {
  if (loom::Active()) return loom::News(this, loom::kServerNews, language, nullptr, context);
  return online::QueueNews(this, 50, online::ServerNewsAnswer,
                           [language](online::Backend& b, online::TextAnswer& t) { t.wide = b.ServerNews(language); });
}

// ---- City (its list requests are in city_requests.cpp) ----

City::~City() { Release(); }

int32_t City::Connect(const char* host, const char*, uint16_t port, loom::Callback callback) {
  return online::ConnectEither(this, loom::Kind::City, host, port, callback);
}

void City::Release() { online::ReleaseEither(this); }

int32_t City::GetCurrentMessage(int32_t which) { return online::CurrentMessage(this, which); }

int32_t City::MonitorMessage(uint32_t request, int32_t* done, int32_t* total) {
  return online::Monitor(this, request, done, total);
}

void City::SetSessionInfo(uint16_t language, int32_t player_id, int32_t customer_id, const char16_t* password) {
  // The back-end road keeps none of this.
  if (loom::Active()) loom::SetSessionInfo(this, language, player_id, customer_id, password);
}

// ---- Upload ----

Upload::~Upload() { Release(); }

int32_t Upload::Connect(const char* host, const char*, uint16_t port, loom::Callback callback) {
  return online::ConnectEither(this, loom::Kind::Upload, host, port, callback);
}

void Upload::Release() {
  online::ReleaseEither(this);
  // Otherwise a later Upload at the same address could pick up the details of this one.
  online::PendingPublish().erase(this);
}

int32_t Upload::GetCurrentMessage(int32_t which) { return online::CurrentMessage(this, which); }

int32_t Upload::MonitorMessage(uint32_t request, int32_t* done, int32_t* total) {
  return online::Monitor(this, request, done, total);
}

void Upload::SetSessionInfo(uint16_t language, int32_t player_id, int32_t customer_id, const char16_t* password) {
  if (loom::Active()) loom::SetSessionInfo(this, language, player_id, customer_id, password);
}

bool Upload::UploadParkRequest(const char* park_file, const ccParkFileInfo* park, void* context) {
  if (loom::Active()) return loom::UploadParkRequest(this, park_file, park, context);
  // Nothing is published yet: the details are kept, and a queued step grants the upload with code
  // 80. A null park leaves its fields at their defaults.
  online::Publish publish;
  if (park) {
    publish.cityId = park->cityId;
    publish.theme = park->theme;
    publish.build = park->build;
    publish.name = online::Bounded(park->name, 20);
    publish.description = online::Bounded(park->description, 256);
  }
  publish.owner = online::LoginName();
  // A second request before the file is sent replaces the first.
  online::PendingPublish()[this] = std::move(publish);
  online::Queue(this, [](loom::Callback callback) {
    online::GrantRecord() = loom::TextInfo{nullptr, 2, 0};
    if (callback) callback(80, 0, nullptr, &online::GrantRecord());
  });
  return true;
}

// Needs an earlier UploadParkRequest on the same object. On the back-end road the return value is
// true even when publishing fails; the outcome comes through the callback, 0 for published and -1
// otherwise.
bool Upload::UploadParkFile(const char* park_file, void* context) {
  if (loom::Active()) return loom::UploadParkFile(this, park_file, context);
  bool published = false;
  auto& pending = online::PendingPublish();
  const auto found = pending.find(this);
  if (found != pending.end() && park_file) {
    // An empty path means the file was not found; the back end is then not asked.
    found->second.file = kvl::FindHostPath(park_file);
    online::Backend* backend = online::CurrentBackend();
    published = !found->second.file.empty() && backend && backend->PublishPark(found->second);
    if (!published) kvl::Log("online: the park %s could not be published", park_file);
    // Removed whether or not publishing worked, so another try has to begin with a new request.
    pending.erase(found);
  }
  // The publishing is already done; only the answer waits for the poll, like those of the other
  // requests.
  online::Queue(this, [published](loom::Callback callback) {
    if (callback) callback(published ? 0 : -1, 0, nullptr, nullptr);
  });
  return true;
}
