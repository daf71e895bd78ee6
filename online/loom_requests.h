// The requests of the login, news, city, upload and vote connections, built byte by byte and
// queued on the connection of a key; the reply comes back through the connection's callback with
// the same request number and context. A key without a connection drops its request silently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ccParkFileInfo;

namespace kvl::online::loom {

// Request types.
inline constexpr uint16_t kLoginRequest = 8;
inline constexpr uint16_t kServerNews = 4;
inline constexpr uint16_t kGameNews = 5;
inline constexpr uint16_t kServerDetails = 7;
inline constexpr uint16_t kCityQuery = 100;
inline constexpr uint16_t kUploadRequest = 200;
inline constexpr uint16_t kUploadFile = 201;
inline constexpr uint16_t kVoteRequest = 10;

// The longest description text of a park upload once its rides are added.
inline constexpr size_t kLongestUploadText = 1215;

void Login(const void* key, uint16_t param, const char16_t* name, const char16_t* password, void* context);
// news_type 4 (server news, no payload), 5 (game news) or 7 (server details); guid may be null.
uint32_t News(const void* key, uint16_t news_type, uint16_t param, const void* guid, void* context);
uint32_t CityQuery(const void* key, void* context, uint32_t query_id, uint32_t stamp, int flags, const char* text);
// The publish record and the park file: false when nothing was queued (no such connection, no park
// file), so the caller ends the publish instead of waiting for an answer that cannot come.
bool UploadParkRequest(const void* key, const char* game_path, const ccParkFileInfo* park, void* context);
bool UploadParkFile(const void* key, const char* game_path, void* context);
// 0 when the key's connection is not a vote connection.
uint32_t Vote(const void* key, int park_id, const void* guid, int value, void* context);
void SetSessionInfo(const void* key, uint16_t language, int player_id, int customer_id, const char16_t* password);

// The description text of a park upload: city, theme, build, name and description, then its rides
// while the text stays within kLongestUploadText characters.
std::string UploadText(const ccParkFileInfo& park);
// True when the whole game file was read into bytes.
bool ReadHostFile(const char* game_path, std::vector<unsigned char>& bytes);

}  // namespace kvl::online::loom
