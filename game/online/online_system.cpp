#include "game/online/online_system.h"

#include "game/panels/progress_bar.h"

namespace {
CFSOnlineSystem* gOnlineSystem = nullptr;
}

CFSOnlineSystem::CFSOnlineSystem()
    : mCityList(new CFSOnlineSystemCityList),
      mTopTenList(new CFSOnlineSystemParkList_InCityTop10),
      mCityParkList(new CFSOnlineSystemParkList_InCity),
      mOwnerParkList(new CFSOnlineSystemParkList_InWorldByPlayerName),
      mParkByIdList(new CFSOnlineSystemParkList_InWorldByParkID),
      mChatSatelliteList(new CFSOnlineSystemParkList_InCity),
      mThemeList(new CFSOnlineSystemThemeList),
      mServerList(new CFSOnlineSystemServerList),
      mRideList(new CFSOnlineSystemRideList) {
  InitCity();
  InitFTPDownload();
}

CFSOnlineSystem::~CFSOnlineSystem() {
  InitLogin();  // the password is zeroed, not only dropped
  StopProcessing();
  ReleaseUploadServerConnection();
  delete mFTPClient;
  mFTPClient = nullptr;
  delete mFTPControl;
  mFTPControl = nullptr;
}

CFSOnlineSystem* CFSOnlineSystem::Instance() {
  if (!gOnlineSystem) gOnlineSystem = new CFSOnlineSystem;
  return gOnlineSystem;
}

bool CFSOnlineSystem::Exists() { return gOnlineSystem != nullptr; }

void CFSOnlineSystem::DeleteInstance() {
  CFSOnlineSystem* system = gOnlineSystem;
  gOnlineSystem = nullptr;
  delete system;
}

void CFSOnlineSystem::Tick() {
  TickLogin();
  TickNews();
  TickCity();
  TickUpload();
  TickFTPDownload();
}

void CFSOnlineSystem::TickUpload() {
  if (!mUploadConnection || !mUploadActive) return;
  if (mUploadDone) {
    CloseUIProgressBar();
    mUploadActive = 0;
    CompleteUpload(mUploadSucceeded ? 0 : 1);
    return;
  }
  int32_t request = mUploadConnection->GetCurrentMessage(0);
  if (request == 0) request = mUploadConnection->GetCurrentMessage(1);
  CreateUIProgressBar(kProgressRowUpload);
  int32_t done = 0, total = 0;
  mUploadConnection->MonitorMessage(static_cast<uint32_t>(request), &done, &total);
  if (total > 0) UpdateUIProgressBar(static_cast<int32_t>(static_cast<int64_t>(done) * 100 / total));
}

void CFSOnlineSystem::TickFTPDownload() {
  if (!mFTPControl || !mFTPClient || !mDownloadActive) return;
  if (mTransferFinished) {
    CloseUIProgressBar();
    mDownloadActive = 0;
    CompleteFTPDownload(mAllFetched ? 0 : 1);
    return;
  }
  CreateUIProgressBar(kProgressRowDownload);
  if (mFTPClient->byteTotal > 0)
    UpdateUIProgressBar(static_cast<int32_t>(static_cast<int64_t>(mFTPClient->bytesDone) * 100 / mFTPClient->byteTotal));
}

void CFSOnlineSystem::StopProcessing() {
  ReleaseNewsConnection();
  ResetNews();
  InitCity();
  ReleaseUploadServerConnection();
  ResetUpload();
  InitFTPDownload();
  CloseUIProgressBar();
}

int CFSOnlineSystem::AreWeProcessing() const {
  return mLoginConnection || mNewsConnection || AnyListPending() || mUploadActive || mDownloadActive ? 1 : 0;
}

int CFSOnlineSystem::CanWeSendEmail() const {
  if (!mLoggedIn) return 1;
  return (mChildLock & kChildLockEmail) ? 1 : 0;
}

void __sinit_FS_Online_cpp() {
  // The module's fixed texts are constants here.
}

void __sinit_FS_OnlineList_cpp() {
  // The module's fixed texts are constants here.
}

void __sinit_ui_onlineCityInfoOverlay_cpp() {
  // The module keeps no globals that need a start state.
}

void __sinit_ui_onlineLogin_cpp() {
  // The module keeps no globals that need a start state.
}

void __sinit_ui_onlineNewsPanel_cpp() {
  // The module keeps no globals that need a start state.
}

void __sinit_ui_onlineParkFindPanel_cpp() {
  // The module keeps no globals that need a start state.
}

void __sinit_ui_onlineParkInfoPanel_cpp() {
  // The module keeps no globals that need a start state.
}

void __sinit_ui_onlineParkListPanel_cpp() {
  // The module keeps no globals that need a start state.
}

void __sinit_ui_publishParkPanel_cpp() {
  // The module keeps no globals that need a start state.
}

void __sinit_KVEmbed_cpp() {
  // The module keeps no globals that need a start state.
}

void __sinit_email_cpp() {
  // The module keeps no globals that need a start state.
}

void __sinit_OnlinePerson_cpp() {
  // The module keeps no globals that need a start state.
}

void __sinit_online_cpp() {
  // The module's fixed texts are constants here.
}
