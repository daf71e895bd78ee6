/*
 * Turns online requests into flat byte payloads and queues them on the connection found by key. A
 * payload starts as a zero-filled vector of its final size, so a field left unwritten goes out as
 * zeros. City, upload and vote requests begin with the block PutSession makes from the owner, so
 * SetSessionInfo has to run before them; they leave through QueueSecret, which wipes the local
 * copy. Publishing takes two calls: UploadParkRequest sends the description and the file size,
 * UploadParkFile the bytes.
 */
#include "online/loom_requests.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/log.h"
#include "host/game_paths.h"
#include "online/loom_frame.h"
#include "online/loom_lines.h"
#include "online/park_file_info.h"

namespace kvl::online::loom {

namespace {

constexpr size_t kLoginPayload = 128;
constexpr size_t kCityPayload = 188;
constexpr size_t kUploadTail = 1277;
constexpr size_t kFilePayloadHead = 52;
// The guid field stands at 48, the park id at 96 and the value at 100, which ends at 104.
constexpr size_t kVotePayload = 104;
constexpr size_t kQueryText = 128;
constexpr size_t kTextBuffer = 2492;

const unsigned char kNoGuid[16] = {};

void PutGuidField(unsigned char* out, const void* guid) {
  const std::string text = GuidText(guid ? static_cast<const unsigned char*>(guid) : kNoGuid);
  // The copy stops one byte short of the field, so the zeroed payload supplies the terminating
  // zero.
  std::memcpy(out, text.data(), std::min(text.size(), kGuidField - 1));
}

// Queues a payload that may carry the session password, then clears the caller's copy.
uint32_t QueueSecret(Owner& owner, uint16_t type, std::vector<unsigned char>& payload, void* context) {
  const uint32_t n = Queue(owner, type, owner.language, payload, context);
  Wipe(payload.data(), payload.size());
  return n;
}

}  // namespace

void Login(const void* key, uint16_t param, const char16_t* name, const char16_t* password, void* context) {
  Owner* owner = Find(key);
  if (!owner) return;
  std::vector<unsigned char> payload(kLoginPayload);
  PutWide(payload.data(), 32, name);
  PutWide(payload.data() + 64, 32, password);
  // Login sends the caller's param where QueueSecret would send the owner's language, so it queues
  // directly and wipes the payload itself.
  Queue(*owner, kLoginRequest, param, payload, context);
  Wipe(payload.data(), payload.size());
}

uint32_t News(const void* key, uint16_t news_type, uint16_t param, const void* guid, void* context) {
  Owner* owner = Find(key);
  if (!owner) return 0;
  std::vector<unsigned char> payload(news_type == kServerNews ? 0 : kGuidField);
  if (!payload.empty()) PutGuidField(payload.data(), guid);
  return Queue(*owner, news_type, param, payload, context);
}

uint32_t CityQuery(const void* key, void* context, uint32_t query_id, uint32_t stamp, int flags, const char* text) {
  Owner* owner = Find(key);
  if (!owner) return 0;
  std::vector<unsigned char> payload(kCityPayload);
  PutSession(payload, *owner);
  PutU32(payload.data() + 48, query_id);
  PutU32(payload.data() + 52, stamp);
  // A nonzero stamp forces bit 0 on: flags 4 with stamp 9 goes out as 5, with stamp 0 as 4.
  PutU32(payload.data() + 56, static_cast<uint32_t>(flags) | (stamp != 0 ? 1u : 0u));
  // At most 127 characters are copied, into bytes 60 to 186, which leaves byte 187 as the
  // terminator.
  if (text) std::memcpy(payload.data() + 60, text, strnlen(text, kQueryText - 1));
  return QueueSecret(*owner, kCityQuery, payload, context);
}

std::string UploadText(const ccParkFileInfo& park) {
  char buffer[kTextBuffer];
  std::snprintf(buffer, sizeof buffer, "CITYID=%d;THEME=%d;BUILD=%d;NAME=%s;DESC=%s", park.cityId,
                int{park.theme}, int{park.build}, HexText(park.name, 16).c_str(),
                HexText(park.description, 255).c_str());
  std::string text = buffer;
  if (park.rides[0] == 0) return text;
  text += ";RIDE=";
  for (size_t i = 0; i < 256 && park.rides[i] != 0; ++i) {
    char piece[8];
    std::snprintf(piece, sizeof piece, "%X,", unsigned{park.rides[i]});
    // Tested before appending, so the list ends on a whole ride: at 1213 characters the piece
    // "1F," would make 1216, over 1215, and is left out with the rides after it.
    if (text.size() + std::strlen(piece) > kLongestUploadText) break;
    text += piece;
  }
  return text;
}

bool UploadParkRequest(const void* key, const char* game_path, const ccParkFileInfo* park, void* context) {
  Owner* owner = Find(key);
  if (!owner || !park) return false;
  const std::string host_path = FindHostPath(game_path ? game_path : "");
  std::error_code error;
  const uintmax_t size = host_path.empty() ? 0 : std::filesystem::file_size(host_path, error);
  if (host_path.empty() || error) {
    Log("online: the park to publish (%s) is not there", game_path ? game_path : "");
    return false;
  }
  const std::string text = UploadText(*park);
  // The length follows the text; the 1277 zero bytes after it also terminate it.
  std::vector<unsigned char> payload(kSessionSize + 8 + text.size() + kUploadTail);
  PutSession(payload, *owner);
  PutU32(payload.data() + 48, 1);
  // Measured apart from the bytes UploadParkFile later reads, so the two agree only while the file
  // stays unchanged.
  PutU32(payload.data() + 52, static_cast<uint32_t>(size));
  std::memcpy(payload.data() + 56, text.data(), text.size());
  QueueSecret(*owner, kUploadRequest, payload, context);
  return true;
}

bool ReadHostFile(const char* game_path, std::vector<unsigned char>& bytes) {
  if (!game_path) return false;
  const std::string host_path = FindHostPath(game_path);
  std::error_code error;
  if (host_path.empty() || !std::filesystem::is_regular_file(host_path, error)) return false;
  std::ifstream in(host_path, std::ios::binary);
  if (!in) return false;
  std::vector<unsigned char> read{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return false;
  // Assigned last, so a false return leaves the caller's bytes as they were.
  bytes = std::move(read);
  return true;
}

bool UploadParkFile(const void* key, const char* game_path, void* context) {
  Owner* owner = Find(key);
  if (!owner) return false;
  std::vector<unsigned char> file;
  if (!ReadHostFile(game_path, file)) {
    Log("online: the park to publish (%s) could not be read", game_path ? game_path : "");
    return false;
  }
  std::vector<unsigned char> payload(kFilePayloadHead + file.size());
  PutSession(payload, *owner);
  PutU32(payload.data() + 48, static_cast<uint32_t>(file.size()));
  // memcpy must not get a null pointer even for zero bytes, and an empty vector may give one.
  if (!file.empty()) std::memcpy(payload.data() + kFilePayloadHead, file.data(), file.size());
  QueueSecret(*owner, kUploadFile, payload, context);
  return true;
}

uint32_t Vote(const void* key, int park_id, const void* guid, int value, void* context) {
  Owner* owner = Find(key);
  if (!owner || owner->kind != Kind::Vote) return 0;
  std::vector<unsigned char> payload(kVotePayload);
  PutSession(payload, *owner);
  PutGuidField(payload.data() + 48, guid);
  PutU32(payload.data() + 96, static_cast<uint32_t>(park_id));
  PutU32(payload.data() + 100, static_cast<uint32_t>(value));
  return QueueSecret(*owner, kVoteRequest, payload, context);
}

void SetSessionInfo(const void* key, uint16_t language, int player_id, int customer_id, const char16_t* password) {
  Owner* owner = Find(key);
  if (!owner) return;
  // Payloads are built when a request is made, so these values reach later requests, not those
  // already queued.
  owner->language = language;
  owner->player_id = player_id;
  owner->customer_id = customer_id;
  owner->SetPassword(password, 256);
}

}  // namespace kvl::online::loom
