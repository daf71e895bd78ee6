// The City library class's list requests and park requests, on both roads; on the back-end road the
// lists are written as the game's own 32-bit rows, and each listed park's file is placed where the
// game looks for a downloaded park, so that visiting it needs no download.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "base/log.h"
#include "base/new_file.h"
#include "game/file_names.h"
#include "game/interface/UI_Colours.h"
#include "game/online/library_connections.h"
#include "game/save/user_info.h"
#include "host/game_paths.h"
#include "online/loom_frame.h"
#include "online/loom_lists.h"
#include "online/loom_requests.h"
#include "online/park_check.h"

namespace kvl::online {

namespace {

namespace fs = std::filesystem;

// Each goes to the callback as its first argument and tells which row type the list holds; the
// four park requests share 3.
constexpr int kCityList = 2;
constexpr int kParkList = 3;
constexpr int kServerList = 4;
constexpr int kThemeList = 5;
constexpr int kRideList = 6;

std::string Formatted(const char* format, int a) {
  // The format must take exactly one int. The longest number, -2147483648, has 11 characters, so
  // the short keys used below fit; a longer text would be cut.
  char text[128];
  std::snprintf(text, sizeof text, format, a);
  return text;
}

// A list step: asks the back end when the poll runs it, then hands the list to the game.
uint32_t AskCity(const void* key, int code, std::function<void*(Backend&)> build) {
  // The number is taken before queueing, so the caller has it at once and can match it with the
  // callback's second argument. If key has no open connection, Queue drops the step and no
  // callback follows.
  const uint32_t request = NextRequest();
  Queue(key, [request, code, build = std::move(build)](loom::Callback callback) {
    // Looked up when the step runs, not when it is queued, because SetBackend may have replaced or
    // removed the back end in between.
    Backend* backend = CurrentBackend();
    if (!backend) {
      kvl::Log("online: no back end answers the request");
      if (callback) callback(-1, static_cast<int>(request), nullptr, nullptr);
      return;
    }
    void* list = build(*backend);
    if (callback) callback(code, static_cast<int>(request), nullptr, list);
  });
  return request;
}

void* CityRows(const std::vector<City>& cities) {
  lists::InfoWriter w(sizeof(ccCityInfo), cities.size());
  for (size_t r = 0; r < cities.size(); ++r) {
    const City& c = cities[r];
    // Offsets are byte positions in the row: twelve fields, four bytes apart, from 0 to 44. The
    // numbering of the members is not the row order (v3 goes to 16, v2 to 20), so keep each with
    // its offset.
    w.Word(r, 0, static_cast<uint32_t>(c.id));
    w.Wide(r, 4, c.t1);
    w.Wide(r, 8, c.t2);
    w.Word(r, 12, c.v1);
    w.Word(r, 16, c.v3);
    w.Word(r, 20, c.v2);
    w.Word(r, 24, c.v4);
    w.Wide(r, 28, c.t3);
    w.Word(r, 32, c.v5);
    w.Word(r, 36, c.v6);
    w.Word(r, 40, c.v7);
    w.Word(r, 44, c.v8);
  }
  return w.Give<ccCityInfo>(static_cast<int32_t>(cities.size()), 0);
}

void* ThemeRows(const std::vector<Theme>& themes) {
  lists::InfoWriter w(sizeof(ccThemeInfo), themes.size());
  for (size_t r = 0; r < themes.size(); ++r) {
    w.Word(r, 0, static_cast<uint32_t>(themes[r].id));
    // The one name fills all three text fields of the row.
    w.Wide(r, 4, themes[r].name);
    w.Wide(r, 8, themes[r].name);
    w.Wide(r, 12, themes[r].name);
  }
  return w.Give<ccThemeInfo>(static_cast<int32_t>(themes.size()), 0);
}

void* ServerRows(const std::vector<Server>& servers) {
  lists::InfoWriter w(sizeof(ccServerInfo), servers.size());
  for (size_t r = 0; r < servers.size(); ++r) {
    const Server& s = servers[r];
    w.Word(r, 0, s.s1);
    w.Word(r, 4, s.s2);
    w.Wide(r, 8, s.name);
    w.Wide(r, 12, s.name);
    // This field is two bytes wide, so the texts after it start at 22 and the row leaves its
    // four-byte steps. Offsets 16 and 30 get no value here.
    std::memcpy(w.At(r, 20), &s.s3, 2);
    w.Wide(r, 22, u"");
    w.Wide(r, 26, u"");
    w.Wide(r, 34, u"");
  }
  return w.Give<ccServerInfo>(static_cast<int32_t>(servers.size()), 0);
}

// The back end is not asked about rides; the game gets a list of zero rows under the ride code
// rather than a failure.
void* RideRows() {
  lists::InfoWriter w(sizeof(ccRideInfo), 0);
  return w.Give<ccRideInfo>(0, 0);
}

void Put16(lists::InfoWriter& w, size_t row, size_t offset, int32_t value) {
  // Only the low 16 bits are kept: 65537 becomes 1 and -1 becomes 0xFFFF. Copying exactly two
  // bytes leaves the neighbouring field alone.
  const auto low = static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFF);
  std::memcpy(w.At(row, offset), &low, 2);
}

// Reads at most limit bytes of a file; false when it cannot be read or is longer.
bool ReadBounded(const std::string& path, size_t limit, std::vector<unsigned char>& bytes, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = std::strerror(errno ? errno : ENOENT);
    return false;
  }
  // One byte more than the limit is asked for, so the size afterwards tells a longer file from one
  // that just fits: with a limit of 100, a 250-byte file leaves 101 bytes.
  bytes.resize(limit + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  // Reaching the end of the file early also sets stream flags, but that is the normal case; only
  // bad() means a real read error.
  if (in.bad()) {
    why = "a read failed";
    return false;
  }
  return true;
}

// Copies a listed park's file to where the game looks for the downloaded park: only for a park
// name, only what passes the park checks, and through a temporary name so that no half-written
// park ever stands there.
void PlacePark(const Park& park) {
  if (!gUserInfo || park.file.empty()) return;
  XnDynamicStringTemplate<char> folder;
  UniStringToString(folder, gUserInfo->ReturnOnlinePath());
  std::string game_path = PlacedParkPath(std::string(folder.m_text ? folder.m_text : "") +
                                             gKVGlobals.Name(KVG_SEPARATOR),
                                         park.fileName);
  if (game_path.empty()) {
    kvl::Log("online: park %d has no park file name; nothing placed for a visit", park.id);
    return;
  }
  const std::string host = kvl::HostPathForWriting(game_path);
  if (host.empty()) {
    kvl::Log("online: could not place park %d for a visit: no place to write it", park.id);
    return;
  }
  std::error_code error;
  // The outcome is not looked at, since the next call overwrites error. A folder that could not be
  // made shows up when the temporary file is opened.
  fs::create_directories(fs::path(host).parent_path(), error);
  const auto source_time = fs::last_write_time(park.file, error);
  if (error) {
    kvl::Log("online: could not place park %d for a visit: %s", park.id, error.message().c_str());
    return;
  }
  std::error_code target_error;
  // A separate error code, because a missing target is normal on a first visit and must lead to a
  // copy, not to a failure. A copy placed at 12:05 from a file of 12:00 is kept; once the source
  // is stamped 12:10 it is copied again.
  const auto target_time = fs::last_write_time(host, target_error);
  if (!target_error && target_time >= source_time) return;  // the placed park is as new

  std::vector<unsigned char> bytes;
  std::string why;
  if (!ReadBounded(park.file, loom::ftp::kLargestPark, bytes, why)) {
    kvl::Log("online: could not place park %d for a visit: %s", park.id, why.c_str());
    return;
  }
  // The check runs on the bytes in memory, and those same bytes are written below, so what was
  // checked is what gets placed.
  if (const char* refusal = loom::ftp::CheckPark(bytes.data(), bytes.size(), SaveLegalTexts())) {
    kvl::Log("online: could not place park %d for a visit: %s", park.id, refusal);
    return;
  }
  // It stands in the target's own folder, so the rename below stays within one folder and needs no
  // second copy.
  const std::string part = host + ".part";
  {
    // Made new, so a link planted at the temporary name is removed, not written through.
    errno = 0;
    FILE* out = kvl::OpenNewStream(part);
    bool written = out && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size());
    // Saved now because fclose may change errno.
    int code = errno;
    // fclose writes out what is still buffered, so a full disk may show only here; it counts as a
    // failed write.
    if (out && std::fclose(out) != 0) {
      written = false;
      code = errno;
    }
    if (!written) {
      if (out) fs::remove(part, error);
      kvl::Log("online: could not place park %d for a visit: %s", park.id, std::strerror(code ? code : EIO));
      return;
    }
  }
  fs::rename(part, host, error);
  if (error) {
    // The clean-up gets its own code so that the rename's error is still there for the log line.
    std::error_code ignored;
    fs::remove(part, ignored);
    kvl::Log("online: could not place park %d for a visit: %s", park.id, error.message().c_str());
  }
}

}  // namespace

std::string PlacedParkPath(const std::string& folder, const std::string& file_name) {
  // This test must come first: substr(19) throws on a name shorter than 19 characters. Characters
  // 0 to 18 become a folder and the rest the file name, followed by the KVG_LAYS text. The folder
  // passed in must already end with a separator, as PlacePark's does.
  if (!loom::ftp::IsParkName(file_name)) return {};
  return folder + file_name.substr(0, 19) + gKVGlobals.Name(KVG_SEPARATOR) + file_name.substr(19) +
         gKVGlobals.Name(KVG_LAYS);
}

void* ParkList(const std::vector<Park>& parks) {
  lists::InfoWriter w(sizeof(ccParkInfo), parks.size());
  for (size_t r = 0; r < parks.size(); ++r) {
    const Park& p = parks[r];
    w.Word(r, 0, static_cast<uint32_t>(p.id));
    w.Wide(r, 4, p.p1);
    w.Wide(r, 8, p.p2);
    w.Wide(r, 12, p.p3);
    w.Word(r, 16, static_cast<uint32_t>(p.w1));
    w.Word(r, 20, static_cast<uint32_t>(p.w2));
    w.Word(r, 24, static_cast<uint32_t>(p.w3));
    w.Word(r, 28, static_cast<uint32_t>(p.w4));
    w.Word(r, 64, static_cast<uint32_t>(p.w6));
    w.Narrow(r, 68, p.fileName);
    w.Wide(r, 76, p.p4);
    // These three fields are two bytes each, at 80, 82 and 84, with the highest-numbered member
    // first. Offsets 32 to 63 and 86 to 93 get no value here.
    Put16(w, r, 80, p.w9);
    Put16(w, r, 82, p.w8);
    Put16(w, r, 84, p.w7);
    // Values below 1 become the largest signed 32-bit number: 0 and -3 both give 2147483647, while
    // 7 stays 7.
    w.Word(r, 94, p.w5 >= 1 ? static_cast<uint32_t>(p.w5) : 0x7FFFFFFFu);
    // Building the list also copies files, so this work happens inside the game's poll. A park
    // that cannot be placed is only logged; its row stays in the list.
    PlacePark(p);
  }
  return w.Give<ccParkInfo>(static_cast<int32_t>(parks.size()), 0);
}

}  // namespace kvl::online

namespace online = kvl::online;
namespace loom = kvl::online::loom;

// The pattern of the list requests here: with the online service active the query goes there, else
// a step is queued for the back end, which gets neither context, stamp nor flags. The 1 is the
// service's query number, a different numbering from the list codes above.
uint32_t City::GetCityList(void* context, uint32_t stamp, int32_t flags) {
  if (loom::Active()) return loom::CityQuery(this, context, 1, stamp, flags, "");
  return online::AskCity(this, online::kCityList, [](online::Backend& b) { return online::CityRows(b.CityList()); });
}

uint32_t City::GetParkInCityList(void* context, int32_t city_id, uint32_t stamp, int32_t flags) {
  if (loom::Active())
    return loom::CityQuery(this, context, 2, stamp, flags, online::Formatted("CITYID=%d", city_id).c_str());
  // city_id is captured by value because the step runs in a later poll, after this call has
  // returned.
  return online::AskCity(this, online::kParkList,
                         [city_id](online::Backend& b) { return online::ParkList(b.ParksInCity(city_id)); });
}

uint32_t City::GetParkInCityListTop10(void* context, int32_t city_id, uint32_t stamp, int32_t flags) {
  if (loom::Active())
    return loom::CityQuery(this, context, 3, stamp, flags, online::Formatted("CITYID=%d", city_id).c_str());
  // Keeping the list to ten is left to the back end; ParkList writes as many rows as it is given.
  return online::AskCity(this, online::kParkList,
                         [city_id](online::Backend& b) { return online::ParkList(b.ParksInCityTop10(city_id)); });
}

uint32_t City::GetParkInWorldByName(void* context, const char16_t* owner, uint32_t stamp, int32_t flags) {
  if (loom::Active())
    return loom::CityQuery(this, context, 6, stamp, flags, ("OWNERNAME=" + loom::HexText(owner, 512)).c_str());
  // Copied, at most 256 UTF-16 units, because the step runs later and the caller's text may be
  // gone by then. A null owner gives an empty name.
  const std::u16string name = online::Bounded(owner, 256);
  return online::AskCity(this, online::kParkList,
                         [name](online::Backend& b) { return online::ParkList(b.ParksInWorldByOwner(name)); });
}

uint32_t City::GetLogicalServerList(void* context, int32_t logical_id, uint32_t stamp, int32_t flags) {
  if (loom::Active())
    return loom::CityQuery(this, context, 7, stamp, flags, online::Formatted("LOGICALID=%d", logical_id).c_str());
  // logical_id reaches only the online service; the back end has one server list for any id.
  return online::AskCity(this, online::kServerList,
                         [](online::Backend& b) { return online::ServerRows(b.LogicalServerList()); });
}

uint32_t City::GetParkByID(void* context, int32_t park_id, uint32_t stamp, int32_t flags) {
  if (loom::Active())
    return loom::CityQuery(this, context, 11, stamp, flags, online::Formatted("PARKID=%d", park_id).c_str());
  // The answer is a park list like the others, under the same code, even though one id was asked
  // for.
  return online::AskCity(this, online::kParkList,
                         [park_id](online::Backend& b) { return online::ParkList(b.ParkByID(park_id)); });
}

uint32_t City::GetThemeList(void* context, uint32_t stamp, int32_t flags) {
  if (loom::Active()) return loom::CityQuery(this, context, 8, stamp, flags, "");
  return online::AskCity(this, online::kThemeList, [](online::Backend& b) { return online::ThemeRows(b.ThemeList()); });
}

uint32_t City::GetRideList(void* context, uint32_t stamp, int32_t flags) {
  if (loom::Active()) return loom::CityQuery(this, context, 9, stamp, flags, "");
  return online::AskCity(this, online::kRideList, [](online::Backend&) { return online::RideRows(); });
}

namespace {

// Takes the player first, while the methods below take the park first, so their calls swap the
// two. Player 7 and park 42 give "PLAYERID=7;PARKID=42".
std::string PlayerParkText(int32_t player_id, int32_t park_id) {
  char text[128];
  std::snprintf(text, sizeof text, "PLAYERID=%d;PARKID=%d", player_id, park_id);
  return text;
}

}  // namespace

// Unlike the list requests, this returns no number and, on the back-end road, acts at once instead
// of queueing; no callback reports the outcome. Without a back end nothing happens.
void City::UnpublishPark(void* context, int32_t park_id, int32_t player_id) {
  if (loom::Active()) {
    loom::CityQuery(this, context, 100, 0, 0, PlayerParkText(player_id, park_id).c_str());
    return;
  }
  if (online::Backend* backend = online::CurrentBackend()) backend->UnpublishPark(park_id, player_id);
}

void City::MarkParkVisited(void* context, int32_t park_id, int32_t player_id) {
  if (loom::Active()) {
    loom::CityQuery(this, context, 101, 0, 0, PlayerParkText(player_id, park_id).c_str());
    return;
  }
  // The back end is told only the park; player_id is used by the online service alone.
  if (online::Backend* backend = online::CurrentBackend()) backend->MarkParkVisited(park_id);
}
