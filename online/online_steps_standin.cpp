// Until the online road lands: the download steps of the online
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

void CFSOnlineSystem::InitFTPDownload() {
  KellsUtilities::UDebug("ONLINE FTPDOWNLOAD: Reseting\n");
  mDownloadRequested = mDownloadActive = mTransferFinished = mAllFetched = 0;
  mDownloadError = 0;
}
void CFSOnlineSystem::CompleteFTPDownload(int failed) {
  ++gOnlineStepsStandin.completeDownload;
  gOnlineStepsStandin.lastDownloadFailed = failed;
}
