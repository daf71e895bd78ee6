/*
 * Keeps one FTP session's texts and passes its steps to the ftp_callee hooks. Construct comes
 * first, as it sets the receiver and starts the socket layer. A 0 from Connect or Download means
 * only that the step was handed on; refused texts are both reported to the receiver and returned.
 */
#include "game/online/ftp_client.h"

#include <cstring>

#include "host/winsock.h"
#include "online/loom_frame.h"
#include "online/loom_ftp.h"

namespace {

// Copies text with its terminator when it fits the field; false (nothing copied) when it does not.
bool Fits(char* field, size_t capacity, const char* text) {
  // Null counts as empty. A 96-byte field takes at most 95 characters.
  const size_t length = text ? std::strlen(text) : 0;
  if (length + 1 > capacity) return false;
  if (length) std::memcpy(field, text, length);
  field[length] = 0;
  return true;
}

// Without a line end, this rewrites the existing terminator.
void CutAtLineEnd(char* text) { text[std::strcspn(text, "\r\n")] = 0; }

}  // namespace

FTPClient::~FTPClient() {
  // The session must end before the socket layer it uses.
  ftp_callee::PortFTPEnd(this);
  if (socketsStarted) ftp_callee::WSACleanup();
  // The anonymous password is the player's e-mail address: it leaves no copy behind.
  kvl::online::loom::Wipe(password, sizeof password);
}

FTPClient* FTPClient::Construct(CFTPControl* receiver, bool worker) {
  control = receiver;
  workerMode = worker ? 1 : 0;
  if (!socketsStarted) {
    NS_Tessel::WSADATA record;
    socketsStarted = ftp_callee::WSAStartup(0x0101, &record) == 0 ? 1 : 0;
  }
  return this;
}

int32_t FTPClient::Connect(const char* hostName, const char* userName, const char* secret, const char*) {
  if (!Fits(host, sizeof host, hostName) || !Fits(user, sizeof user, userName) ||
      !Fits(password, sizeof password, secret)) {
    // Clears a password left by an earlier Connect; the refused one was not copied.
    kvl::online::loom::Wipe(password, sizeof password);
    if (control) control->CallbackFn(1, kFTPRefusedRow);
    return kFTPRefusedRow;
  }
  CutAtLineEnd(user);
  CutAtLineEnd(password);
  ftp_callee::PortFTPConnect(this, user, password);
  return 0;
}

int32_t FTPClient::Download(const char* remote, const char* local) {
  if (!Fits(remotePath, sizeof remotePath, remote) || !Fits(localPath, sizeof localPath, local)) {
    if (control) control->CallbackFn(3, kFTPRefusedRow);
    return kFTPRefusedRow;
  }
  ftp_callee::PortFTPDownload(this, remotePath, localPath);
  return 0;
}

int32_t FTPClient::Disconnect() {
  ftp_callee::PortFTPDisconnect(this);
  return 0;
}
