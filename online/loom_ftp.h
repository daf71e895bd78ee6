// The park download over FTP. The game's FTP client hands every call (connect, download,
// disconnect, destroy) to the hooks below; each client object gets one worker thread that logs in on
// the online server's FTP port, lists and retrieves the park over passive data connections, checks
// it (park_check.h) and writes it through a ".part" name and one rename. Results, progress and log
// notes reach the game only through Pump, on the main thread.
#pragma once

#include <cstdint>
#include <string>

#include "online/park_check.h"

class FTPClient;

namespace kvl::online::loom::ftp {

// progress(owner, bytes received, expected total); done(owner, state, answered). Null is skipped.
struct Reports {
  void (*progress)(void* owner, int done, int total) = nullptr;
  void (*done)(void* owner, int state, int answered) = nullptr;
};

// Copied into a client's worker when its first connect starts it.
void SetReports(const Reports& reports);
void SetLegalTexts(const LegalTexts& texts);
void SetPort(uint16_t port);
void SetIdleMs(int32_t milliseconds);
uint16_t Port();

// Commands of the client named by owner (main thread). State 1 connect, 3 download, 2 quit.
void Connect(void* owner, const std::string& user, const std::string& password);
void Download(void* owner, const std::string& remote, const std::string& local_host_path);
void Quit(void* owner);
bool Has(void* owner);
// Whether no client has a command in hand or waiting (main thread).
bool Settled();
// Stops and forgets the owner's worker: nothing more is delivered for it.
void End(void* owner);
// Ends every client's worker (main thread).
void EndAll();
// Waits, at most the time given, until no worker thread runs; false when one still does. A worker
// reads the transport maker while it connects, so a caller that changes the maker (tests) waits
// for the workers first.
bool WaitForWorkers(int milliseconds);

}  // namespace kvl::online::loom::ftp

// The hooks the game's FTP client calls; true when the call was taken here.
namespace ftp_callee {
bool PortFTPConnect(FTPClient* client, const char* user, const char* password);
bool PortFTPDownload(FTPClient* client, const char* remote, const char* local_game_path);
bool PortFTPDisconnect(FTPClient* client);
void PortFTPEnd(FTPClient* client);
}  // namespace ftp_callee

namespace ftpdl_callee {
// 0 when a download can start, else the error number it fails with.
int PortFTPDownloadUnavailable();
}  // namespace ftpdl_callee
