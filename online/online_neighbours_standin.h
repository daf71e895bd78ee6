// Until their owners land: the connection facades of the online service client and its FTP client
// (no connection is ever made), the online steps of login, news, city, lists, upload and download
// that the online system's tick and stop call, and the postcard outbox and address book of a
// player's folder. Each keeps what the tests look at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/outbox_standin.h"

// The connection facades: only what the online system's tick reads of an upload.
struct Auth {};
struct News {};
struct City {};
struct Upload {
  int32_t currentMessage[2] = {0, 0};
  int32_t done = 0;
  int32_t total = 0;
};
int32_t Upload_GetCurrentMessage(Upload* connection, int32_t which);
// The request's counts; untouched for a request that has none.
void Upload_MonitorMessage(Upload* connection, int32_t request, int32_t* done, int32_t* total);

struct FTPClient {
  int32_t byteTotal = 0;
  int32_t bytesDone = 0;
};
struct CFSOnlineFTPControl {};

// The player's outbox (game/outbox_standin.h) and address book, loaded at login and saved at logout.
class AddressBook {
 public:
  void Load(const char16_t* folder);
  void Save(const char16_t* folder);
  std::u16string loadedFrom, savedTo;
};

// The online steps by name, counted.
struct OnlineStepCounts {
  int32_t completeUpload = 0, completeDownload = 0, lastUploadFailed = -1, lastDownloadFailed = -1;
};
extern OnlineStepCounts gOnlineStepsStandin;
