// Publishing a park: the main menu saves the park as the upload file and marks the online system
// as publishing; the publish panel then asks RequestUpload, which logs in when needed, opens the
// upload connection to the server list's upload server, sends the 1070-byte publish record and,
// once the server grants it, the file. The session goes only to an upload host that is the
// configured online server.
#include <strings.h>

#include <cstring>

#include "base/log.h"
#include "game/game_text.h"
#include "game/online/online_login_panel.h"
#include "game/online/online_system.h"
#include "game/online/pointer_words.h"
#include "game/panels/error_queue.h"
#include "game/save/user_info.h"
#include "host/content_overlays.h"
#include "online/loom_lines.h"
#include "online/loom_pump.h"
#include "online/park_file_info.h"

namespace loom = kvl::online::loom;

namespace {

// kGranted is a status reported by the upload connection, while the kRow values are text rows for
// the error box.
enum : int32_t {
  kGranted = 80,
  kRowChildLocked = 78,
  kRowUnreachable = 79,
  kRowNotPublished = 55,
  kRowTooMany = 222,  // of the interface text table
};
// Publishing is allowed only while this bit is set in mChildLock; a clear bit refuses it.
constexpr uint32_t kChildLockPublish = 0x10;
constexpr char kUploadNameTail[] = "upload";

uint16_t Language() { return static_cast<uint16_t>(gText.GetLanguageId()); }

// Gives one char per UTF-16 unit, with '?' for each unit from 0x80 up, so a surrogate pair becomes
// two. Null gives an empty string.
std::string Narrow(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}

// Copies at most capacity - 1 units and always ends the text, so capacity must be at least 1. With
// capacity 20, a 25-unit name keeps its first 19 units. Null text gives an empty one, and units
// after the terminator are left untouched.
void CopyUnits(char16_t* out, size_t capacity, const char16_t* text) {
  size_t n = 0;
  for (; text && text[n] && n + 1 < capacity; ++n) out[n] = text[n];
  out[n] = 0;
}

}  // namespace

// Switching off leaves the theme name and rides as they were. A non-null rides must point to 256
// entries, since the whole array is copied; null keeps the previous rides.
void CFSOnlineSystem::SetPublishing(int32_t on, const char* themeName, const uint16_t* rides) {
  mPublishing = on;
  if (!on) return;
  mPublishingThemeName = themeName ? themeName : "";
  if (rides) std::memcpy(mRidesUsed, rides, sizeof mRidesUsed);
}

std::string CFSOnlineSystem::ReturnUploadFilename() {
  const XnDynamicStringTemplate<char> folder = NarrowPath(UserInfo()->ReturnUsersPathWithTheme());
  return std::string(folder.m_text ? folder.m_text : "") + ":" + kUploadNameTail + ".LAYS";
}

void CFSOnlineSystem::InitUpload() {
  ReleaseUploadServerConnection();
  ResetUpload();
}

// Leaves mUploadFile, mPublishing, the theme name and the rides alone: SetPublishing fills the
// last three before RequestUpload comes through here, and LoggedInRequestUpload still needs them.
void CFSOnlineSystem::ResetUpload() {
  mLoggedInForUpload = mUploadActive = mUploadDone = mUploadSucceeded = 0;
  mCityId = 0;
  mBuild = 0;
  mUploadCallbackWord = mUploadContextWord = 0;
  mUploadError = 0;
  mUploadErrorTableWord = 0;
  mParkName = u"";
  mParkDescription = u"";
}

void CFSOnlineSystem::ReleaseUploadServerConnection() {
  if (!mUploadConnection) return;
  delete mUploadConnection;
  mUploadConnection = nullptr;
}

// The callback can run before this returns, since a refused theme, a forbidding child lock or a
// failed connection completes the upload at once.
void CFSOnlineSystem::RequestUpload(const char* file, int32_t cityId, const char16_t* name,
                                    const char16_t* description, int32_t easy, OnlineCallback callback,
                                    const void* context) {
  // Must come before the fields are filled, because the reset clears the city, the texts and the
  // callback words.
  InitUpload();
  mUploadFile = file ? file : "";
  mCityId = cityId;
  mParkName = name ? name : u"";
  mParkDescription = description ? description : u"";
  mBuild = easy;
  mUploadCallbackWord = KeepPointerWord(reinterpret_cast<const void*>(callback));
  mUploadContextWord = KeepPointerWord(context);
  if (gModBkwWorlds && mPublishingThemeName.m_text && mPublishingThemeName.Length()) {
    for (const kvl::BkwWorld& world : kvl::kBkwWorlds)
      if (world.folder && strcasecmp(world.folder, mPublishingThemeName.m_text) == 0) {
        // Parks on converted worlds are not published.
        mUploadError = kRowChildLocked;
        CompleteUpload(1);
        return;
      }
  }
  if (mLoggedIn) {
    LoggedInRequestUpload();
    return;
  }
  // Marks the login as made for this upload, so that CompleteUpload ends it again if the publish
  // fails. The request resumes in UploadPostLoginCallbackFn.
  mLoggedInForUpload = 1;
  mLoginCallback = UploadPostLoginCallbackFn;
  mLoginContext = nullptr;
  CreateOnlineLoginPanel(FSOnlineLoginRASFailureCallback);
}

// A failed login sets no upload error here, so the publish then ends with its callback alone.
void UploadPostLoginCallbackFn(int failed, const void*) {
  CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  if (failed) {
    system->CompleteUpload(1);
  } else {
    system->LoggedInRequestUpload();
  }
}

void CFSOnlineSystem::LoggedInRequestUpload() {
  if (!(mChildLock & kChildLockPublish)) {
    KellsUtilities::UDebug("ONLINE UPLOAD: childlock forbids publishing\n");
    mUploadError = kRowChildLocked;
    CompleteUpload(1);
    return;
  }
  if (!mUploadConnection && !ConnectUploadServer()) {
    KellsUtilities::UDebug("ONLINE UPLOAD: failed to create a connection to upload server\n");
    mUploadError = kRowUnreachable;
    CompleteUpload(1);
    return;
  }
  KellsUtilities::UDebug("ONLINE UPLOAD: Uploading\n");
  // TickUpload acts only while this is set, so it goes up before the request whose answer the tick
  // waits for.
  mUploadActive = 1;
  ccParkFileInfo record;
  // CopyUnits writes nothing past its terminator, so this zeroing is what fills the rest of the
  // name and description.
  std::memset(&record, 0, sizeof record);
  record.cityId = mCityId;
  record.theme = static_cast<uint8_t>(
      mThemeList->ReturnOnlineThemeID(mPublishingThemeName.m_text ? mPublishingThemeName.m_text : ""));
  record.build = static_cast<uint8_t>(mBuild);
  CopyUnits(record.name, 20, Text(mParkName));
  CopyUnits(record.description, 256, Text(mParkDescription));
  std::memcpy(record.rides, mRidesUsed, sizeof record.rides);
  if (!mUploadConnection->UploadParkRequest(mUploadFile.m_text ? mUploadFile.m_text : "", &record, nullptr)) {
    // Nothing went, so no answer comes: the publish ends here rather than waiting for ever.
    KellsUtilities::UDebug("ONLINE UPLOAD: there is no park file to publish\n");
    // Cleared before completing, so that TickUpload does not complete the same upload again.
    mUploadActive = 0;
    mUploadError = kRowNotPublished;
    CompleteUpload(1);
    return;
  }
  KellsUtilities::UDebug("ONLINE UPLOAD: requesting now...\n");
}

// Returns 1 only once connected with the session details set. After a failed Connect the object
// stays in mUploadConnection until the caller's CompleteUpload releases it.
int32_t CFSOnlineSystem::ConnectUploadServer() {
  ReleaseUploadServerConnection();
  const CFSOnlineServer* server = ReturnUploadServer(mServerList.get());
  if (!server) {
    KellsUtilities::UDebug("ONLINE UPLOAD: the server list names no upload server\n");
    return 0;
  }
  const std::string host = Narrow(server->host.m_text);
  // Has to come before SetSessionInfo, which hands over the password. Letter case is ignored, and
  // the check applies only while loom is active.
  if (loom::Active() && strcasecmp(host.c_str(), loom::Server().c_str()) != 0) {
    // The session goes to the configured online server only, whatever the list names.
    kvl::Log("online: the upload server %s is not the online server; not connecting", host.c_str());
    return 0;
  }
  mUploadConnection = new Upload;
  KellsUtilities::UDebug("ONLINE UPLOAD: About to connect\n");
  if (mUploadConnection->Connect(host.c_str(), nullptr, server->port, FSOnlineUploadServerConnectionCallback) != 1) {
    KellsUtilities::UDebug("ONLINE UPLOAD: Could not connect\n");
    return 0;
  }
  KellsUtilities::UDebug("ONLINE UPLOAD: Connected\n");
  mUploadConnection->SetSessionInfo(Language(), mPlayerId, mCustomerId, Text(mPassword));
  return 1;
}

// Only records the outcome; the next TickUpload closes the progress bar and calls CompleteUpload.
// That call deletes the connection, which must not happen inside the connection's own callback.
void CFSOnlineSystem::UploadServerConnectionCallback(int status, void* record) {
  switch (status) {
    case kGranted:
      if (auto* info = static_cast<loom::TextInfo*>(record); info && info->count > 0) --info->count;
      KellsUtilities::UDebug("ONLINE UPLOAD: upload request granted - uploading...\n");
      // On success mUploadDone stays 0, and the transfer's own result arrives in a later call.
      if (mUploadConnection && mUploadConnection->UploadParkFile(mUploadFile.m_text ? mUploadFile.m_text : "", nullptr))
        return;
      // The file went away after the request: nothing is sent, and the publish ends as failed.
      KellsUtilities::UDebug("ONLINE UPLOAD: the park file could not be sent\n");
      mUploadError = kRowNotPublished;
      break;
    case 0:
      KellsUtilities::UDebug("ONLINE UPLOAD: file transfer ok\n");
      mUploadDone = 1;
      mUploadSucceeded = 1;
      return;
    case -1: mUploadError = kRowNotPublished; break;
    case -2: mUploadError = 75; break;
    case -4: mUploadError = 76; break;
    case -5: mUploadError = 77; break;
    case -6: mUploadError = 78; break;
    case -20: mUploadError = 85; break;
    // The one status whose row lies in the interface text table, so the table is kept with it; the
    // other cases leave the table word at zero.
    case -40:
      mUploadError = kRowTooMany;
      mUploadErrorTableWord = KeepPointerWord(gText.mUIText());
      break;
    // Any other status changes nothing, and the upload stays active.
    default: return;
  }
  mUploadDone = 1;
  mUploadSucceeded = 0;
}

void FSOnlineUploadServerConnectionCallback(int status, int, void*, void* record) {
  CFSOnlineSystem::Instance()->UploadServerConnectionCallback(status, record);
}

// Shows a pending error first, then ends a login made for this upload, then tells the caller and
// last drops the connection.
void CFSOnlineSystem::CompleteUpload(int failed) {
  bool reported = false;
  if (mUploadError || mUploadErrorTableWord) {
    AddUIError(mUploadError, static_cast<const XnITable*>(WordPointer(mUploadErrorTableWord)));
    mUploadError = 0;
    mUploadErrorTableWord = 0;
    reported = true;
  }
  // Taken first: stopping the online work clears the upload's fields.
  const auto callback = reinterpret_cast<OnlineCallback>(WordPointer(mUploadCallbackWord));
  const void* context = WordPointer(mUploadContextWord);
  mUploadCallbackWord = mUploadContextWord = 0;
  // A player who was logged in before publishing stays logged in after a failure, because
  // mLoggedInForUpload is then 0.
  if ((reported || failed) && mLoggedInForUpload) {
    InitLogin();
    StopProcessing();
  }
  if (callback) callback(failed, context);
  // Does nothing when StopProcessing has already released the connection.
  ReleaseUploadServerConnection();
}
