// Until the online road lands: the login, news, city, list, upload and download steps of the online
// system. No connection is ever made, so each step finds nothing to do; releases forget the
// facade, resets clear the state the real step would clear, and completions are counted.
#include "launcher/log.h"
#include "online/online_system.h"

OnlineStepCounts gOnlineStepsStandin;

void Outbox::Load(const char16_t* folder) { loadedFrom = folder ? folder : u""; }
void Outbox::Save(const char16_t* folder) { savedTo = folder ? folder : u""; }
void AddressBook::Load(const char16_t* folder) { loadedFrom = folder ? folder : u""; }
void AddressBook::Save(const char16_t* folder) { savedTo = folder ? folder : u""; }

void CFSOnlineFTPControl::CallbackFn(int32_t state, int32_t answered) {
  lastState = state;
  lastAnswered = answered;
  ++calls;
}

void CFSOnlineSystem::TickLogin() {}
void CFSOnlineSystem::TickNews() {}
void CFSOnlineSystem::TickCity() {}
void CFSOnlineSystem::InitCity() {
  mCityActivityTime = 0;
  mListsWanted = 0;
}
void CFSOnlineSystem::ReleaseLoginConnection() {
  if (!mLoginConnection) return;
  delete mLoginConnection;
  mLoginConnection = nullptr;
  KellsUtilities::UDebug("ONLINE LOGIN: Releasing connection\n");
}
void CFSOnlineSystem::ReleaseNewsConnection() {
  if (!mNewsConnection) return;
  delete mNewsConnection;
  mNewsConnection = nullptr;
  KellsUtilities::UDebug("ONLINE NEWS: Releasing connection\n");
}
void CFSOnlineSystem::ResetNews() {
  mServerDetailsRequest = mGameNewsRequest = mServerNewsRequest = -1;
  mServerDetailsReceived = mGameNewsReceived = mServerNewsReceived = 0;
  mNewsError = 0;
}
void CFSOnlineSystem::ReleaseUploadServerConnection() {
  delete mUploadConnection;
  mUploadConnection = nullptr;
}
void CFSOnlineSystem::ResetUpload() {
  mUploadActive = mUploadDone = mUploadSucceeded = 0;
  mUploadError = 0;
}
void CFSOnlineSystem::InitFTPDownload() {
  KellsUtilities::UDebug("ONLINE FTPDOWNLOAD: Reseting\n");
  mDownloadRequested = mDownloadActive = mTransferFinished = mAllFetched = 0;
  mDownloadError = 0;
}
bool CFSOnlineSystem::AnyListPending() const { return false; }
void CFSOnlineSystem::CompleteUpload(int failed) {
  ++gOnlineStepsStandin.completeUpload;
  gOnlineStepsStandin.lastUploadFailed = failed;
}
void CFSOnlineSystem::CompleteFTPDownload(int failed) {
  ++gOnlineStepsStandin.completeDownload;
  gOnlineStepsStandin.lastDownloadFailed = failed;
}
