// The glue between the game's FTP client and the park download: each hook takes the client's call
// when an online server is set (or the client already has a worker), else the client acts alone.
#include <cstdlib>
#include <string>

#include "game/online/library_connections.h"
#include "host/game_paths.h"
#include "online/loom_ftp.h"
#include "online/loom_lines.h"

namespace {

namespace loom = kvl::online::loom;
namespace ftp = kvl::online::loom::ftp;

bool Taken(FTPClient* client) { return loom::Active() || ftp::Has(client); }

}  // namespace

namespace ftp_callee {

bool PortFTPConnect(FTPClient* client, const char* user, const char* password) {
  if (!Taken(client)) return false;
  ftp::SetLegalTexts(kvl::online::SaveLegalTexts());
  ftp::SetReports(ftp::Reports{kvl::online::FtpProgress, kvl::online::FtpDone});
  if (const char* port = std::getenv("KVL_ONLINE_FTP_PORT")) {
    const long value = std::strtol(port, nullptr, 10);
    if (value >= 1 && value <= 65535) ftp::SetPort(static_cast<uint16_t>(value));
  }
  // The password (the player's e-mail address for an anonymous login) goes only to the server.
  ftp::Connect(client, user ? user : "", password ? password : "");
  return true;
}

bool PortFTPDownload(FTPClient* client, const char* remote, const char* local_game_path) {
  if (!Taken(client)) return false;
  const std::string local = local_game_path ? kvl::HostPathForWriting(local_game_path) : std::string();
  ftp::Download(client, remote ? remote : "", local);
  return true;
}

bool PortFTPDisconnect(FTPClient* client) {
  if (!Taken(client)) return false;
  ftp::Quit(client);
  return true;
}

void PortFTPEnd(FTPClient* client) { ftp::End(client); }

}  // namespace ftp_callee

namespace ftpdl_callee {

int PortFTPDownloadUnavailable() {
  if (loom::Active()) return 0;
  return kvl::online::CurrentBackend() ? 68 : 64;
}

}  // namespace ftpdl_callee
