// The online system's login and the news fetched after it. A caller that needs a logged-in player
// hands Login its callback; the login panel asks for the name and password and DoLogin sends them;
// the next tick after the reply closes the panel and fetches the news, and only when the news is
// done does the caller learn of the login. The password reaches no log line and is zeroed in place
// whenever the login details are cleared.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/log.h"
#include "base/new_file.h"
#include "game/file_names.h"
#include "game/game_text.h"
#include "game/online/online_login_panel.h"
#include "game/online/online_news_panel.h"
#include "game/online/online_system.h"
#include "game/panels/error_queue.h"
#include "game/panels/progress_bar.h"
#include "game/postcards/outbox_panel.h"
#include "game/save/file_paths.h"
#include "game/shell/balance.h"
#include "game/shell/korvoland.h"
#include "game/shell/shell_balance.h"
#include "host/game_paths.h"
#include "online/loom_frame.h"
#include "online/loom_pump.h"

namespace loom = kvl::online::loom;

const uint8_t gOnlineNewsGuid[16] = {0x4B, 0x56, 0x4C, 0x4E, 0x65, 0x77, 0x73, 0x01,
                                     0x9A, 0x31, 0x52, 0xC4, 0x07, 0xE8, 0x6D, 0x20};

namespace {

enum : int32_t {
  kStatusAuthorised = 60,
  kStatusNewsText = 50,
  kStatusServerDetails = 51,
  kRowProgressNews = 244,
  kRowProgressServerDetails = 245,
  kRowProgressGameNews = 246,
  kRowProgressServerNews = 247,
  kRowUnreachable = 79,
};

// Zeroes a secret held in a studio string before the string lets go of its buffer.
void WipeText(XnDynamicStringTemplate<char16_t>& text) {
  if (text.m_text && text.m_capacity) loom::Wipe(text.m_text, text.m_capacity * sizeof(char16_t));
  else if (text.m_text && text.m_length) loom::Wipe(text.m_text, text.m_length * sizeof(char16_t));
  text = u"";
}

// The row an error status of the service is reported with; 55 for any other failure.
int32_t ErrorRow(int status) {
  switch (status) {
    case -2: return 75;
    case -4: return 76;
    case -5: return 77;
    case -6: return 78;
    default: return 55;
  }
}

uint16_t Language() { return static_cast<uint16_t>(gText.GetLanguageId()); }

// A text without a leading byte-order mark.
const char16_t* SkipMark(const char16_t* text) {
  if (text && (text[0] == 0xFEFF || text[0] == 0xFFFE)) return text + 1;
  return text ? text : u"";
}

void ReportError(int32_t& error) {
  if (!error) return;
  AddUIError(error, nullptr);
  error = 0;
}

// Writes the server's settings text to "onlineoverride.sam" under the data folder, through a
// temporary name and one rename, and reads it back as the online settings. False when any step
// fails: the settings then keep their values.
bool ApplyServerDetails(const char* text, uint32_t length) {
  const std::string gamePath = std::string(gKVFileInfo.GetDataPath()) + gKVGlobals.Name(KVG_SEPARATOR) +
                               gKVGlobals.Name(KVG_ONLINEOVERRIDE_SAM);
  const std::string host = kvl::HostPathForWriting(gamePath);
  if (host.empty()) return false;
  const std::string temporary = host + ".new";
  // Made new, so a link planted at the temporary name is removed, not written through.
  FILE* file = kvl::OpenNewStream(temporary);
  if (!file) return false;
  const bool written = (length == 0 || std::fwrite(text, 1, length, file) == length);
  const bool closed = std::fclose(file) == 0;
  std::error_code error;
  if (!written || !closed) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  std::filesystem::rename(temporary, host, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  if (gOnlineBalance.Load(gamePath.c_str(), LOAD_OVERLAY) != 1) return false;
  SetInitialOnlineValues(true);
  return true;
}

}  // namespace

// ---- Login ----

void CFSOnlineSystem::Login(OnlineCallback callback, const void* context) {
  mLoginCallback = callback;
  mLoginContext = context;
  CreateOnlineLoginPanel(FSOnlineLoginRASFailureCallback);
}

void CFSOnlineSystem::DoLogin(const char16_t* name, const char16_t* password) {
  WipeText(mPassword);
  mCustomerName = name ? name : u"";
  mPassword = password ? password : u"";
  ReleaseLoginConnection();
  mLoginConnection = new Auth;
  KellsUtilities::UDebug("ONLINE LOGIN: About to connect\n");
  const int32_t connected = mLoginConnection->Connect(gOnlineConfig.loginServer.c_str(), nullptr,
                                                      gOnlineConfig.loginPort, FSOnlineLoginConnectionCallback);
  if (connected == 1) {
    KellsUtilities::UDebug("ONLINE LOGIN: Connected - Logging in\n");
    mLoginConnection->Login(Language(), Text(mCustomerName), Text(mPassword), nullptr);
    return;
  }
  mLoginError = kRowUnreachable;
  ReportError(mLoginError);
  if (!mLoggedIn) return;  // the panel stays open for another try
  LoggedInHandOn();
}

void CFSOnlineSystem::LoginConnectionCallback(int status, void* record) {
  if (status == kStatusAuthorised) {
    KellsUtilities::UDebug("ONLINE LOGIN: Authorization OK\n");
    if (auto* info = static_cast<loom::LoginInfo*>(record)) {
      mPlayerId = static_cast<int32_t>(info->playerId);
      mCustomerId = static_cast<int32_t>(info->customerId);
      char16_t email[21] = {};
      std::memcpy(email, info->email, sizeof info->email);
      mEmailAddress = email;
      mChildLock = info->words[2];
      mAvatarId = static_cast<int32_t>(info->words[3]);
      // The pump keeps the record; the game only gives up its reference.
      if (info->count > 0) --info->count;
    }
    mLoginError = 0;
    mLoggedIn = 1;
  } else {
    mLoginError = ErrorRow(status);
    mLoggedIn = 0;
  }
  mLoginComplete = 1;
}

void FSOnlineLoginConnectionCallback(int status, int, void*, void* record) {
  CFSOnlineSystem::Instance()->LoginConnectionCallback(status, record);
}

void CFSOnlineSystem::TickLogin() {
  if (!mLoginConnection || !mLoginComplete) return;
  ReportError(mLoginError);
  if (!mLoggedIn) {
    mLoginComplete = 0;
    return;
  }
  LoggedInHandOn();
  mLoginComplete = 0;
}

// Logged in: the panel closes, the caller's callback waits for the news, and the news comes now or
// once the player is done with the outbox.
void CFSOnlineSystem::LoggedInHandOn() {
  ReleaseLoginConnection();
  RemoveOnlineLoginPanel(0);
  mNewsCallback = mLoginCallback;
  mNewsContext = mLoginContext;
  mLoginCallback = nullptr;
  mLoginContext = nullptr;
  if (!CreateOnlineOutboxPanel()) LoggedInGetNews();
}

void CFSOnlineSystem::CompleteLogin(int failed) {
  ReportError(mLoginError);
  if (failed) {
    const OnlineCallback callback = mLoginCallback;
    const void* context = mLoginContext;
    mLoginCallback = nullptr;
    mLoginContext = nullptr;
    if (callback) callback(failed, context);
    InitLogin();
    return;
  }
  if (mLoggedIn) LoggedInHandOn();
}

void CFSOnlineSystem::LoginRASCancelled() {
  ReportError(mLoginError);
  const OnlineCallback callback = mLoginCallback;
  const void* context = mLoginContext;
  mLoginCallback = nullptr;
  mLoginContext = nullptr;
  if (callback) callback(1, context);
  InitLogin();
}

void FSOnlineLoginRASFailureCallback() {
  if (CFSOnlineSystem::Exists()) CFSOnlineSystem::Instance()->LoginRASCancelled();
}

void CFSOnlineSystem::InitLogin() {
  ReleaseLoginConnection();
  mLoggedIn = 0;
  mLoginComplete = 0;
  mLoginError = 0;
  mLoginCallback = nullptr;
  mLoginContext = nullptr;
  mCustomerName = u"";
  WipeText(mPassword);
  mEmailAddress = u"";
  mPlayerId = 0;
  mCustomerId = 0;
}

void CFSOnlineSystem::Logout() {
  InitLogin();
  StopProcessing();
}

void CFSOnlineSystem::ReleaseLoginConnection() {
  if (!mLoginConnection) return;
  delete mLoginConnection;
  mLoginConnection = nullptr;
  KellsUtilities::UDebug("ONLINE LOGIN: Releasing connection\n");
}

// ---- News ----

void CFSOnlineSystem::LoggedInGetNews() {
  ReleaseNewsConnection();
  mNewsConnection = new News;
  KellsUtilities::UDebug("ONLINE NEWS: About to connect\n");
  CreateUIProgressBar(kRowProgressNews);
  if (mNewsConnection->Connect(gOnlineConfig.newsServer.c_str(), nullptr, gOnlineConfig.newsPort,
                               FSOnlineNewsConnectionCallback) != 1) {
    KellsUtilities::UDebug("ONLINE NEWS: Could not connect\n");
    mNewsError = kRowUnreachable;
    CompleteNews();
    return;
  }
  KellsUtilities::UDebug("ONLINE NEWS: Connected - Getting News\n");
  mServerDetailsRequest = static_cast<int32_t>(mNewsConnection->GetGameServerDetails(Language(), gOnlineNewsGuid, nullptr));
  mGameNewsRequest = static_cast<int32_t>(mNewsConnection->GetGameNews(Language(), gOnlineNewsGuid, nullptr));
  mServerNewsRequest = static_cast<int32_t>(mNewsConnection->GetServerNews(Language(), nullptr));
}

void CFSOnlineSystem::NewsConnectionCallback(int status, int request, void* record) {
  auto* info = static_cast<loom::TextInfo*>(record);
  switch (status) {
    case kStatusNewsText: {
      const char16_t* text = SkipMark(info ? static_cast<const char16_t*>(info->text) : nullptr);
      if (request == mGameNewsRequest) {
        KellsUtilities::UDebug("ONLINE NEWS: Got game news\n");
        mGameNews = text;
        mGameNewsReceived = 1;
      } else if (request == mServerNewsRequest) {
        KellsUtilities::UDebug("ONLINE NEWS: Got server news\n");
        mServerNews = text;
        mServerNewsReceived = 1;
      } else {
        KellsUtilities::UDebug("ONLINE NEWS: Got ???? news\n");
      }
      // The pump keeps the record; the game only gives up its reference.
      if (info && info->count > 0) --info->count;
      break;
    }
    case kStatusServerDetails:
      if (mServerDetailsRequest != 0) {
        KellsUtilities::UDebug("ONLINE NEWS: Got server details\n");
        mServerDetails = info && info->text ? static_cast<const char*>(info->text) : "";
        mServerDetailsReceived = 1;
      }
      break;
    case -2:
    case -4:
    case -5:
    case -6: mNewsError = ErrorRow(status); break;
    default: break;
  }
}

void FSOnlineNewsConnectionCallback(int status, int request, void*, void* record) {
  CFSOnlineSystem::Instance()->NewsConnectionCallback(status, request, record);
}

void CFSOnlineSystem::TickNews() {
  if (!mNewsConnection) return;
  if (mNewsError || (mServerDetailsReceived && mGameNewsReceived && mServerNewsReceived)) {
    CloseUIProgressBar();
    CompleteNews();
    return;
  }
  int32_t request = mNewsConnection->GetCurrentMessage(0);
  if (!mNewsConnection) return;  // a reply completed the news
  if (request == 0) request = mNewsConnection->GetCurrentMessage(1);
  if (request != 0 && request == mServerDetailsRequest) {
    CreateUIProgressBar(kRowProgressServerDetails);
  } else if (request != 0 && request == mGameNewsRequest) {
    CreateUIProgressBar(kRowProgressGameNews);
  } else if (request != 0 && request == mServerNewsRequest) {
    CreateUIProgressBar(kRowProgressServerNews);
  } else {
    CloseUIProgressBar();
  }
  int32_t done = 0, total = 0;
  mNewsConnection->MonitorMessage(static_cast<uint32_t>(request), &done, &total);
  if (total > 0) UpdateUIProgressBar(static_cast<int32_t>(static_cast<int64_t>(done) * 100 / total));
}

void CFSOnlineSystem::CompleteNews() {
  const OnlineCallback callback = mNewsCallback;
  const void* context = mNewsContext;
  mNewsCallback = nullptr;
  mNewsContext = nullptr;
  if (callback) callback(0, context);
  if (mNewsError) {
    ReportError(mNewsError);
    ReleaseNewsConnection();
    ResetNews();
    return;
  }
  if (!ApplyServerDetails(mServerDetails.m_text ? mServerDetails.m_text : "", mServerDetails.Length()))
    kvl::Log("online: the server's settings were not applied; the online settings keep their values");
  ReleaseNewsConnection();
  if (!mNewsPanelShown) {
    CreateOnlineNewsPanel();
    mNewsPanelShown = 1;
  }
}

void CFSOnlineSystem::InitNews() {
  ReleaseNewsConnection();
  ResetNews();
}

void CFSOnlineSystem::ReleaseNewsConnection() {
  if (!mNewsConnection) return;
  delete mNewsConnection;
  mNewsConnection = nullptr;
  KellsUtilities::UDebug("ONLINE NEWS: Releasing connection\n");
}

void CFSOnlineSystem::ResetNews() {
  mNewsCallback = nullptr;
  mNewsContext = nullptr;
  mServerDetailsRequest = mGameNewsRequest = mServerNewsRequest = -1;
  mServerDetailsReceived = mGameNewsReceived = mServerNewsReceived = 0;
  mServerDetails = "";
  mGameNews = u"";
  mServerNews = u"";
  mNewsError = 0;
}
