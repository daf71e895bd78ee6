/*
 * Starts and stops the socket layer, shows its errors, and closes a held socket in an orderly way.
 */
#include "game/online/ip_system.h"

#include "host/dialogs.h"
#include "host/winsock.h"

uint16_t gIPErrorCodes[3] = {0, 0, 0};
const char* gIPErrorTexts[3] = {"", "", ""};

namespace {
// This platform's socket layer never reports a last error.
int32_t LastSocketError() { return 0; }
constexpr int kDrainPiece = 256;
constexpr int kShutdownSend = 1;
}  // namespace

IPBase::IPBase() {
  gIPErrorCodes[0] = 10004;
  gIPErrorCodes[1] = 10009;
  gIPErrorCodes[2] = 0;
}

void IPBase::ShowError() {
  const int32_t error = LastSocketError();
  // Error 0 matches neither code, so the search ends at slot 2, the terminator, which has its own
  // text entry.
  int slot = 0;
  while (gIPErrorCodes[slot] != 0 && gIPErrorCodes[slot] != error) ++slot;
  const char* text = gIPErrorTexts[slot] ? gIPErrorTexts[slot] : "";
  NS_Tessel::MessageBoxA(nullptr, text, "IP Error", 0);
}

int IPSystem::Startup() {
  NS_Tessel::WSADATA record{};
  if (v5917_callee::WSAStartup(0x0101, &record) != 0) {
    ShowError();
    return 1;
  }
  return 0;
}

int IPSystem::Shutdown() {
  if (v5917_callee::WSACleanup() != 0) {
    ShowError();
    return 1;
  }
  return 0;
}

void Sock::Close() {
  if (mSocket == -1) return;
  ftp_callee::Shutdown(mSocket, kShutdownSend);
  char piece[kDrainPiece];
  // Runs until the other side closes or an error comes.
  while (ftp_callee::Recv(mSocket, piece, kDrainPiece, 0) > 0) {
  }
  ftp_callee::CloseSocket(mSocket);
  // Marks the holder closed, so the destructor's Close after an explicit one does nothing.
  mSocket = -1;
}
