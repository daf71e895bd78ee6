// The game's FTP client: one session's parameters, byte counters and event receiver. The transfer
// itself is the online service client's (loom_ftp.h), which reads the session from here, keeps the
// counters current and reports each step to the receiver on the main thread.
#pragma once

#include <cstdint>

// Receives a session's events: 1 connected and logged in, 2 disconnected, 3 a file fetched; value
// 0 for success, else the error row to report.
class CFTPControl {
 public:
  virtual ~CFTPControl() = default;
  virtual void CallbackFn(int32_t event, int32_t value) = 0;
};

// The park download's receiver: it hands each event to the online system.
class CFSOnlineFTPControl : public CFTPControl {
 public:
  void CallbackFn(int32_t event, int32_t value) override;
};

class FTPClient {
 public:
  virtual ~FTPClient();
  FTPClient* Construct(CFTPControl* receiver, bool workerMode);
  // Hands the session to the online service client. A host, user or password longer than its field
  // is refused (event 1 with row 55) rather than cut, so no other server or account is reached.
  int32_t Connect(const char* host, const char* user, const char* password, const char* localAddress);
  // A path longer than its field is refused (event 3 with row 55) rather than fetching another file.
  int32_t Download(const char* remotePath, const char* localPath);
  int32_t Disconnect();

  int32_t byteTotal = 0;
  int32_t bytesDone = 0;
  char host[96] = {};
  char user[96] = {};
  char password[96] = {};
  char localPath[256] = {};
  char remotePath[256] = {};
  uint8_t workerMode = 0;
  uint8_t socketsStarted = 0;  // the socket layer's start-up this client owes an end
  CFTPControl* control = nullptr;
};

// The row a refused text is reported with.
inline constexpr int32_t kFTPRefusedRow = 55;
