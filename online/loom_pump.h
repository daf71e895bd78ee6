// The reply pump: the one place where the online connections' replies, end notices and log lines
// reach the game, on the main thread, once per pass of the main loop (and while the game waits
// for its chat client). It also counts the ends of lines that never reached the server, so that
// the game's error queue can say so in plain words.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace kvl::online::loom {

// The text record handed with news and upload answers; the text is terminated for narrow and
// UTF-16 reading alike and is freed after the callback.
struct TextInfo {
  const void* text;
  int32_t count;  // always 2: the game never frees what the pump owns
  int32_t unused;
};
static_assert(sizeof(TextInfo) == 16);

// The login record, filled from a login reply.
struct LoginInfo {
  uint32_t playerId;
  uint32_t customerId;
  char16_t firstText[20];
  char16_t email[20];
  uint32_t words[4];  // the third is the child lock, the fourth the avatar
  int32_t count;
};
static_assert(sizeof(LoginInfo) == 108);

// Reply types the pump answers.
inline constexpr uint16_t kRefused = 1;
inline constexpr uint16_t kFailed = 2;
inline constexpr uint16_t kLoginReply = 9;
inline constexpr uint16_t kListReply = 1100;
inline constexpr uint16_t kUploadGrant = 1200;
inline constexpr uint16_t kUploadDone = 1201;
inline constexpr uint16_t kUploadDoneToo = 1202;
inline constexpr uint16_t kVoteTaken = 0;
inline constexpr uint16_t kVoteRefused = 65535;

inline constexpr const char* kUnreachableText =
    "Can't reach the online server. Please check your internet connection and try again.";

// On the fixed clock (a scripted run) the pump first waits until nothing is owed (Settled), so
// that every answer reaches the game at the same pass however busy the machine is; a wait ends
// after FixedClockWaitMs, and the pump then waits no more until everything has settled again.
void Pump();

// One pass hands each connection's game at most this many replies, and decodes list rows worth at
// most this many cells (a row costs its columns, and a started list at least one row a pass): a
// long list or a flood of replies is spread over passes rather than holding one frame.
inline constexpr size_t kRepliesPerPass = 256;
inline constexpr size_t kListCellsPerPass = 16384;

// The longest wait of a pass on the fixed clock: 20 s; tests shorten it.
void SetFixedClockWaitMs(int milliseconds);
int FixedClockWaitMs();
// Whether no connection owes the game an answer (nor a connect, nor bytes behind an answer) and
// no park download has a command in hand; main thread.
bool Settled();
// Waits until Settled(), for at most the time given; false when the time ran out.
bool AwaitSettled(int milliseconds);

// End notices of lines that never reached the server since the last other reply.
std::atomic<int32_t>& Unreachable();
// Takes one from the count when it is above 0 (logging that the player is told); any thread.
bool TakeUnreachable();

// The login record of a login reply's payload.
LoginInfo LoginRecord(const unsigned char* payload, size_t size);
// The hosts a game-server-details text advertises: lines holding OnlineInfo.<name> "<host>".
void UpdateAdvertised(const unsigned char* payload, size_t size, std::map<std::string, std::string>& hosts);

namespace ftp {
// The park download's results, delivered on the main thread.
void Pump();

// One pass hands each connection's game at most this many replies, and decodes list rows worth at
// most this many cells (a row costs its columns, and a started list at least one row a pass): a
// long list or a flood of replies is spread over passes rather than holding one frame.
inline constexpr size_t kRepliesPerPass = 256;
inline constexpr size_t kListCellsPerPass = 16384;
}  // namespace ftp

}  // namespace kvl::online::loom
