// Downloading a published park: the park file, over the FTP client as an anonymous user; then the
// visit is reported and the park is ready for the shell to load. Rides are never fetched: the online
// service client serves park files alone (it has no check for a ride file and would write into the
// player's imported game data), and rides reach this game only through the launcher. A park that
// needs a ride the player lacks is fetched all the same, and its load names the missing rides and
// says to turn them on in the launcher. The server's park key names the file: a key that could
// leave the player's online folder fails the download before anything is asked.
#include <string>
#include <vector>

#include "base/log.h"
#include "game/online/ftp_client.h"
#include "game/online/online_login_panel.h"
#include "game/online/online_system.h"
#include "game/online/pointer_words.h"
#include "game/panels/error_queue.h"
#include "game/save/file_paths.h"
#include "game/save/user_info.h"
#include "online/loom_frame.h"
#include "online/loom_ftp.h"
#include "studio/QdFile.h"

namespace {

enum : int32_t { kRowRefused = 55, kRowChildLocked = 78, kRowUnreachable = 79 };
constexpr uint32_t kChildLockFlagged = 0x4;
constexpr uint32_t kChildLockPlain = 0x8;
// ParkPaths splits the key here: the first 19 characters name a folder and the rest names the
// file. A 25-character key gives a 19-character folder and a 6-character file name before ".LAYS".
constexpr size_t kKeyFolderLength = 19;

// Code units below 0x100 keep their value as one byte, others become '?': 0xE9 stays 0xE9 while
// 0x20AC turns into '?'. A null text gives an empty string.
std::string Narrow(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) out += *text < 0x100 ? static_cast<char>(*text) : '?';
  return out;
}

// The bytes are read as unsigned on purpose: where char is signed, bytes from 0x80 up would be
// negative and count as control characters.
bool HasControl(const std::string& text) {
  for (const unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// A park key names a file inside one folder: no separator, no "..", no control character.
bool SafeKey(const std::string& key) {
  // The colon is refused along with the slashes because ParkPaths joins its path parts with it.
  // This check must run before ParkPaths.
  return !key.empty() && key.find_first_of("/\\:") == std::string::npos && key.find("..") == std::string::npos &&
         !HasControl(key);
}

// The size test before the second substr is needed because substr throws when its start lies past
// the end. A key of 19 characters or fewer leaves a file named just ".LAYS".
void ParkPaths(const std::string& key, std::string& folder, std::string& file) {
  const XnDynamicStringTemplate<char> online = NarrowPath(UserInfo()->ReturnOnlinePath());
  folder = std::string(online.m_text ? online.m_text : "") + ":" + key.substr(0, kKeyFolderLength) + ":";
  file = folder + (key.size() > kKeyFolderLength ? key.substr(kKeyFolderLength) : std::string()) + ".LAYS";
}

}  // namespace

// Passes the client's events on to the online system, and drops them when the system does not
// exist.
void CFSOnlineFTPControl::CallbackFn(int32_t event, int32_t value) {
  if (CFSOnlineSystem::Exists()) CFSOnlineSystem::Instance()->FTPDownloadCallbackFn(event, value);
}

// The park is copied into mDownloadPark, so the caller's object need not outlive a login. Callback
// and context are kept as pointer words until the download ends.
void CFSOnlineSystem::RequestFTPDownload(const CFSOnlinePark& park, OnlineCallback callback, const void* context) {
  StopProcessing();
  mDownloadRequested = 1;
  mDownloadPark = park;
  mDownloadCallbackWord = KeepPointerWord(reinterpret_cast<const void*>(callback));
  mDownloadContextWord = KeepPointerWord(context);
  if (mLoggedIn) {
    // Null means "use the park already stored in mDownloadPark".
    LoggedInRequestFTPDownload(nullptr);
    return;
  }
  // Remembers that the login was made for this download, so that a failure in CompleteFTPDownload
  // also resets the login.
  mLoggedInForDownload = 1;
  mLoginCallback = RequestFTPPostLoginCallbackFn;
  mLoginContext = nullptr;
  CreateOnlineLoginPanel(FSOnlineLoginRASFailureCallback);
}

void RequestFTPPostLoginCallbackFn(int failed, const void*) {
  CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  if (failed) {
    system->CompleteFTPDownload(1);
  } else {
    system->LoggedInRequestFTPDownload(nullptr);
  }
}

// Only the park's number is known here. Once logged in, a list request by that number brings the
// full record, and from there the path is the same as for RequestFTPDownload.
void CFSOnlineSystem::GotoPlayerRequestFTPDownloadByID(int32_t parkId, OnlineCallback callback, const void* context) {
  StopProcessing();
  mGotoPlayerParkId = parkId;
  mDownloadCallbackWord = KeepPointerWord(reinterpret_cast<const void*>(callback));
  mDownloadContextWord = KeepPointerWord(context);
  if (mLoggedIn) {
    LoggedInGotoPlayerRequestFTPDownloadByID();
    return;
  }
  mLoginCallback = GotoPlayerByIDFTPPostLoginCallbackFn;
  mLoginContext = nullptr;
  CreateOnlineLoginPanel(FSOnlineLoginRASFailureCallback);
}

void GotoPlayerByIDFTPPostLoginCallbackFn(int failed, const void*) {
  CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  if (failed) {
    system->CompleteFTPDownload(1);
  } else {
    system->LoggedInGotoPlayerRequestFTPDownloadByID();
  }
}

void CFSOnlineSystem::LoggedInGotoPlayerRequestFTPDownloadByID() {
  mParkByIdList->GetList(mGotoPlayerParkId, GotoPlayerFTPPostGetParkInfoCallbackFn, nullptr);
}

// The records pointer is the park list's own vector, handed over untyped by its CallBack. The
// download goes on only when the first park exists and both its city and its theme are in the
// lists held; otherwise it completes as failed.
void GotoPlayerFTPPostGetParkInfoCallbackFn(int32_t status, const void*, void* records) {
  CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  const auto* parks = static_cast<const std::vector<CFSOnlinePark*>*>(records);
  const CFSOnlinePark* park = parks && !parks->empty() ? parks->front() : nullptr;
  if (status == 0 && park && PortParkCityListed(park) && PortParkThemeListed(park)) {
    system->LoggedInRequestFTPDownload(park);
  } else {
    system->CompleteFTPDownload(1);
  }
}

void CFSOnlineSystem::ReportParkVisited() {
  // Without a city connection the visit goes unreported and the download still counts as done.
  if (City* city = ReturnConnectionToCityServer()) city->MarkParkVisited(nullptr, mDownloadPark.id, mPlayerId);
}

// Runs the checks in order, each failure leaving its row in mDownloadError for CompleteFTPDownload
// to show. Only when all pass is a client made and connected; the transfer then goes on from
// FTPDownloadCallbackFn.
void CFSOnlineSystem::LoggedInRequestFTPDownload(const CFSOnlinePark* park) {
  if (park) mDownloadPark = *park;
  ReleaseFTPDownloadServerConnection();
  // A set bit in mChildLock gives permission. With mChildLock 0x8 and a nonzero flag9 the needed
  // bit is 0x4, so 0x8 & 0x4 is 0 and the park is refused.
  const uint32_t needed = mDownloadPark.flag9 ? kChildLockFlagged : kChildLockPlain;
  if (!(mChildLock & needed)) {
    KellsUtilities::UDebug("ONLINE FTPDOWNLOAD: childlock forbids downloading this park\n");
    mDownloadError = kRowChildLocked;
    CompleteFTPDownload(1);
    return;
  }
  const std::string key = mDownloadPark.fileKey.m_text ? mDownloadPark.fileKey.m_text : "";
  if (!SafeKey(key)) {
    kvl::Log("online: the park's file key is refused");
    mDownloadError = kRowRefused;
    CompleteFTPDownload(1);
    return;
  }
  std::string folder, file;
  ParkPaths(key, folder, file);
  // The folder is made before the transfer so that the client has somewhere to write the file.
  QdFile_CreateDirectory(folder.c_str());
  mLocalPath = file.c_str();
  // A file already at that path ends the request here with success, without any connection.
  mParkFileNeeded = QdFile_Exists(file.c_str()) ? 0 : 1;
  if (!mParkFileNeeded) {
    const auto callback = reinterpret_cast<OnlineCallback>(WordPointer(mDownloadCallbackWord));
    if (callback) callback(0, WordPointer(mDownloadContextWord));
    ReportParkVisited();
    mDownloadedParkReady = 1;
    return;
  }
  // A nonzero result is itself the error row to show.
  if (const int row = ftpdl_callee::PortFTPDownloadUnavailable()) {
    mDownloadError = row;
    CompleteFTPDownload(1);
    return;
  }
  const CFSOnlineServer* server = ReturnFTPDownloadServer(mServerList.get());
  if (!server) {
    // Nothing names where to fetch from.
    mDownloadError = kRowUnreachable;
    CompleteFTPDownload(1);
    return;
  }
  if (mParkFileNeeded && !ReturnCityInfo(mCityList.get(), mDownloadPark.city)) {
    // The park's file sits in its city's folder, which only the city list names.
    mDownloadError = kRowRefused;
    CompleteFTPDownload(1);
    return;
  }
  // The control comes first because the client is built with a pointer to it.
  mFTPControl = new CFSOnlineFTPControl;
  mFTPClient = (new FTPClient)->Construct(mFTPControl, true);
  KellsUtilities::UDebug("ONLINE FTPDOWNLOAD: About to connect\n");
  mDownloadActive = 1;
  // Anonymous FTP takes an e-mail address in place of a password. This local copy is wiped once
  // Connect returns.
  std::string email = Narrow(Text(mEmailAddress));
  mFTPClient->Connect(Narrow(server->host.m_text).c_str(), "anonymous", email.c_str(), nullptr);
  kvl::online::loom::Wipe(email.data(), email.size());
}

// Events 1 and 3 with value 0 move the transfer to its next step; the other handled endings only
// set flags and the error row. Events that come after the client was released are ignored.
void CFSOnlineSystem::FTPDownloadCallbackFn(int32_t event, int32_t value) {
  if (!mFTPClient) return;
  switch (event) {
    case 0: return;
    case 1:
    case 3:
      if (value == 0) {
        KellsUtilities::UDebug(event == 1 ? "ONLINE FTPDOWNLOAD: Connected\n" : "ONLINE FTPDOWNLOAD: Download complete\n");
        RequestNextFileForFTPDownload();
        return;
      }
      mDownloadError = value;
      mTransferFinished = 1;
      mAllFetched = 0;
      return;
    case 2:
      // mAllFetched is left alone here, unlike in the other endings, so the 1 set just before
      // Disconnect survives this event.
      if (value) mDownloadError = value;
      mTransferFinished = 1;
      return;
    default:
      if (value) mDownloadError = value;
      mTransferFinished = 1;
      mAllFetched = 0;
      return;
  }
}

// Called once after connecting and again after the download. The first call finds mParkFileNeeded
// set and asks for the park; the second finds it cleared and disconnects.
void CFSOnlineSystem::RequestNextFileForFTPDownload() {
  const CFSOnlineServer* server = ReturnFTPDownloadServer(mServerList.get());
  const std::string root = server ? Narrow(server->folder.m_text) : std::string();
  if (mParkFileNeeded) {
    KellsUtilities::UDebug("ONLINE FTPDOWNLOAD: Requesting park\n");
    const CFSOnlineCity* city = ReturnCityInfo(mCityList.get(), mDownloadPark.city);
    const std::string cityFolder = city ? Narrow(city->folder.m_text) : std::string();
    const std::string key = mDownloadPark.fileKey.m_text ? mDownloadPark.fileKey.m_text : "";
    mParkFileNeeded = 0;
    // The remote name is the bare key: root "r", city folder "c" and key "k" give "r/c/k". Only
    // the local copy gets the ".LAYS" ending.
    mFTPClient->Download((root + "/" + cityFolder + "/" + key).c_str(), ReturnFTPDownloadLocalPath());
    return;
  }
  KellsUtilities::UDebug("ONLINE FTPDOWNLOAD: All downloads complete - disconnecting\n");
  mAllFetched = 1;
  mFTPClient->Disconnect();
}

void CFSOnlineSystem::CompleteFTPDownload(int failed) {
  // A stored error turns the result into a failure even when the caller passed 0, and is cleared
  // so that it is shown once.
  if (mDownloadError) {
    AddUIError(mDownloadError, nullptr);
    mDownloadError = 0;
    failed = 1;
  }
  // Both are read before InitLogin and StopProcessing, so nothing those calls reset can lose them.
  const auto callback = reinterpret_cast<OnlineCallback>(WordPointer(mDownloadCallbackWord));
  const void* context = WordPointer(mDownloadContextWord);
  if (!failed) {
    ReportParkVisited();
    mDownloadedParkReady = 1;
  } else if (mLoggedInForDownload) {
    InitLogin();
    StopProcessing();
  }
  if (callback) callback(failed, context);
  ReleaseFTPDownloadServerConnection();
  mDownloadRequested = 0;
}

void CFSOnlineSystem::ReleaseFTPDownloadServerConnection() {
  KellsUtilities::UDebug("ONLINE FTPDOWNLOAD: Reseting\n");
  // The client goes before the control it points to. Deleting null does nothing, so this may be
  // called with no connection open.
  delete mFTPClient;
  mFTPClient = nullptr;
  delete mFTPControl;
  mFTPControl = nullptr;
}

// Also clears the callback words, so a callback still owed must be read out before this runs.
void CFSOnlineSystem::InitFTPDownload() {
  ReleaseFTPDownloadServerConnection();
  mAllFetched = mDownloadRequested = mLoggedInForDownload = mDownloadActive = mTransferFinished = 0;
  mDownloadError = 0;
  mGotoPlayerParkId = 0;
  mDownloadCallbackWord = mDownloadContextWord = 0;
  mLocalPath = "";
  mDownloadedParkReady = 0;
}

const char* CFSOnlineSystem::ReturnFTPDownloadLocalPath() const { return mLocalPath.m_text ? mLocalPath.m_text : ""; }
