// Until their owners land: the game's FTP client and its control object (no download is ever
// made), the player's address book, and the count of the online steps that the online system's
// tick completes (online_steps_standin.cpp). Each keeps what the tests look at.
#pragma once

#include <cstdint>
#include <string>

#include "game/outbox_standin.h"

struct CFSOnlineFTPControl {
  // The download's answers: (1, 0) connected, (3, 0) a file fetched, state 2 disconnected; any
  // other answered value ends the download with that error. The last pair is kept.
  void CallbackFn(int32_t state, int32_t answered);
  int32_t lastState = 0, lastAnswered = 0, calls = 0;
};
struct FTPClient {
  int32_t byteTotal = 0;
  int32_t bytesDone = 0;
  CFSOnlineFTPControl* control = nullptr;
};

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
