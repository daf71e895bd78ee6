// What the online server sends, made by tests: framed messages (a 20-byte big-endian header and a
// payload), list replies of every column code with ready rows of the city, park, server, theme,
// ride and language lists, login and news replies, game server details and chat messages. The
// program's own readers (the line, the list decoder, the pump, ChatParse) read them back. Test
// support only.
//
//   kvl::kit::ListReply parks(2, kvl::kit::kParkSignature);
//   parks.Row(kvl::kit::ParkRow(kit_park)).Stamp(7);
//   std::string frame = kvl::kit::ReplyFrame(1100, 0, 10, parks.Bytes());
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kvl::kit {

// One framed message. A reply leads with "Ls", a request with "Lc"; length is the payload's size
// unless given.
struct Frame {
  std::string lead = "Ls";
  uint16_t type = 0;
  uint16_t param = 0;
  uint16_t status = 0;
  uint32_t sequence = 0;
  uint32_t request = 0;
  std::optional<uint32_t> length;
  std::string payload;

  std::string Bytes() const;
};
std::string ReplyFrame(uint16_t type, uint16_t status, uint32_t request, const std::string& payload);

// One value of each column code, as it travels in a row.
std::string I4(int32_t value);
std::string F4(float value);
std::string Sz(const std::string& text);                         // the text and its zero
std::string Uz(const std::u16string& text);                      // a 16-bit byte count, then UTF-16
std::string CountedBytes(const std::string& bytes);              // "bg" and "rm": a 16-bit count, then the bytes
std::string Dt(uint16_t first, uint16_t second, uint16_t third);  // three 16-bit words

inline constexpr const char* kCitySignature = "i4,uz,uz,f4,f4,f4,i4,i4,i4,uz,i4,i4";
inline constexpr const char* kParkSignature = "uz,uz,i4,bg,uz,uz,i4,i4,i4,i4,i4,sz,dt,i4,i4,i4,i4,i4";
inline constexpr const char* kServerSignature = "i4,uz,i4,uz,i4,i4,uz,uz,i4,uz";
inline constexpr const char* kThemeSignature = "i4,uz,uz,uz";
inline constexpr const char* kRideSignature = "i4,uz,uz,bg,i4,i4,uz,i4,i4,i4";
inline constexpr const char* kLanguageSignature = "uz,uz";
// A signature with every code: "i4,f4,sz,uz,bg,dt,rm".
inline constexpr const char* kEveryCodeSignature = "i4,f4,sz,uz,bg,dt,rm";

// The payload of a list reply: query id, row count, rows length, stamp, signature, rows.
class ListReply {
 public:
  ListReply(uint32_t query_id, const std::string& signature) : query_id_(query_id), signature_(signature) {}
  ListReply& Row(const std::string& bytes);
  ListReply& Stamp(uint32_t stamp);
  // Announce another row count or rows length than the rows given.
  ListReply& Count(uint32_t rows);
  ListReply& RowsLength(uint32_t length);
  std::string Bytes() const;

 private:
  uint32_t query_id_;
  std::string signature_;
  std::vector<std::string> rows_;
  uint32_t stamp_ = 0;
  std::optional<uint32_t> count_;
  std::optional<uint32_t> rows_length_;
};

struct KitCity {
  int32_t id = 1;
  std::u16string name = u"Rivermouth";
  std::u16string description = u"A city by the sea";
  float x = 1.5f, y = -2.0f, z = 0.25f;
  int32_t parks = 3, players = 4, theme = 5;
  std::u16string world = u"jungle";
  int32_t flags = 6, rank = 7;
};
std::string CityRow(const KitCity& city);

struct KitPark {
  std::u16string name = u"Loop Park";
  std::u16string owner = u"Ada";
  int32_t id = 42;
  std::array<uint8_t, 16> guid = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  std::u16string city = u"Rivermouth";
  std::u16string description = u"Fast rides";
  int32_t theme = 2, build = 3, votes = 9, visited = 1, rating = 11;
  std::string rides = "101";  // "0" and "1" per ride, right-aligned on bit 255
  std::array<uint16_t, 3> date = {2001, 12, 24};
  int32_t col13 = 13, col14 = 14, col15 = 15, rank = 16, col17 = 17;
};
std::string ParkRow(const KitPark& park);

struct KitServer {
  int32_t id = 1;
  std::u16string name = u"Main";
  int32_t kind = 2;
  std::u16string host = u"host.example";
  int32_t players = 3;
  int32_t port = 0x12345678;
  std::u16string world = u"jungle", text = u"open";
  int32_t capacity = 8;
  std::u16string note = u"note";
};
std::string ServerRow(const KitServer& server);

std::string ThemeRow(int32_t id, const std::u16string& a, const std::u16string& b, const std::u16string& c);

struct KitRide {
  int32_t id = 7;
  std::u16string name = u"Wheel", file = u"wheel.wad";
  std::array<uint8_t, 16> guid = {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  int32_t a = 4, b = 5;
  std::u16string text = u"ride";
  int32_t c = 7, d = 8, e = 9;
};
std::string RideRow(const KitRide& ride);

std::string LanguageRow(const std::u16string& code, const std::u16string& name);

// A login reply (type 9): ids, two 20-unit texts, the four words at 304.
std::string LoginReply(uint32_t player_id, uint32_t customer_id, const std::u16string& first,
                       const std::u16string& email, const std::array<uint32_t, 4>& words);
// News text as the server sends it: UTF-16 after a byte-order mark, with a zero unit.
std::string NewsText(const std::u16string& text);
// A game-server-details text advertising hosts: one line OnlineInfo.<name> "<host>" each.
std::string ServerDetails(const std::map<std::string, std::string>& hosts);

// A chat message as the server sends it: the code, then narrow and wide tokens as given.
struct ChatPiece {
  bool wide = false;
  std::string narrow;
  std::u16string text;
};
std::string ChatMessage(uint32_t code, const std::vector<ChatPiece>& pieces);

}  // namespace kvl::kit
