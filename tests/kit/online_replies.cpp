/*
 * Builds the online server's messages byte by byte, so tests can feed them to the program's
 * readers. Small encoders turn single values into column bytes, and the row functions chain them
 * in the order of the matching signature. ListReply gathers rows and writes them behind their
 * counts, and ReplyFrame puts a header before a finished payload. Nothing checks a row against its
 * signature, so the two must be changed together.
 */
#include "tests/kit/online_replies.h"

#include <cstring>

#include "tests/kit/bytes.h"

namespace kvl::kit {

namespace {

std::string Utf16(const std::u16string& text) {
  std::string out;
  for (char16_t unit : text) Put16(out, unit);
  return out;
}

// A text field of 20 UTF-16 units at a fixed place.
void PutField(std::string& out, size_t at, const std::u16string& text) {
  // Longer text is cut at 40 bytes so it can't run into what follows; shorter text leaves the
  // bytes after it as they were.
  for (size_t i = 0; i < text.size() && i < 20; ++i) Put16(out, at + 2 * i, text[i]);
}

}  // namespace

std::string Frame::Bytes() const {
  std::string out;
  // A lead shorter than two characters is padded with zeros and a longer one cut, which keeps the
  // header at 20 bytes.
  out += lead.size() > 0 ? lead[0] : '\0';
  out += lead.size() > 1 ? lead[1] : '\0';
  PutBe16(out, type);
  PutBe16(out, param);
  PutBe16(out, status);
  // A length set by the test wins even when it disagrees with the payload.
  PutBe32(out, length ? *length : static_cast<uint32_t>(payload.size()));
  PutBe32(out, sequence);
  PutBe32(out, request);
  return out + payload;
}

std::string ReplyFrame(uint16_t type, uint16_t status, uint32_t request, const std::string& payload) {
  Frame frame;
  frame.type = type;
  frame.status = status;
  frame.request = request;
  frame.payload = payload;
  return frame.Bytes();
}

std::string I4(int32_t value) {
  std::string out;
  PutBe32(out, static_cast<uint32_t>(value));
  return out;
}

std::string F4(float value) {
  uint32_t bits;
  // Copies the float's bits unconverted: 1.5f becomes 0x3FC00000.
  std::memcpy(&bits, &value, 4);
  std::string out;
  PutBe32(out, bits);
  return out;
}

// The zero is added by count because a "\0" literal would append nothing.
std::string Sz(const std::string& text) { return text + std::string(1, '\0'); }

std::string Uz(const std::u16string& text) {
  std::string out;
  // Counts bytes, not units: u"Ada" announces 6. The 16-bit count can describe at most 32767
  // units.
  PutBe16(out, static_cast<uint32_t>(text.size() * 2));
  return out + Utf16(text);
}

std::string CountedBytes(const std::string& bytes) {
  std::string out;
  PutBe16(out, static_cast<uint32_t>(bytes.size()));
  return out + bytes;
}

std::string Dt(uint16_t first, uint16_t second, uint16_t third) {
  std::string out;
  PutBe16(out, first);
  PutBe16(out, second);
  PutBe16(out, third);
  return out;
}

ListReply& ListReply::Row(const std::string& bytes) {
  rows_.push_back(bytes);
  return *this;
}

ListReply& ListReply::Stamp(uint32_t stamp) {
  stamp_ = stamp;
  return *this;
}

ListReply& ListReply::Count(uint32_t rows) {
  count_ = rows;
  return *this;
}

ListReply& ListReply::RowsLength(uint32_t length) {
  rows_length_ = length;
  return *this;
}

std::string ListReply::Bytes() const {
  std::string rows;
  // Joined first, since the total size is written ahead of the rows. Two 22-byte rows announce
  // count 2 and length 44.
  for (const std::string& row : rows_) rows += row;
  std::string out;
  PutBe32(out, query_id_);
  PutBe32(out, count_ ? *count_ : static_cast<uint32_t>(rows_.size()));
  PutBe32(out, rows_length_ ? *rows_length_ : static_cast<uint32_t>(rows.size()));
  PutBe32(out, stamp_);
  out += signature_;
  out += '\0';
  return out + rows;
}

std::string CityRow(const KitCity& c) {
  return I4(c.id) + Uz(c.name) + Uz(c.description) + F4(c.x) + F4(c.y) + F4(c.z) + I4(c.parks) + I4(c.players) +
         I4(c.theme) + Uz(c.world) + I4(c.flags) + I4(c.rank);
}

// Columns count from zero, so p.col13 is the column right after the date, at 12.
std::string ParkRow(const KitPark& p) {
  return Uz(p.name) + Uz(p.owner) + I4(p.id) + CountedBytes(std::string(p.guid.begin(), p.guid.end())) +
         Uz(p.city) + Uz(p.description) + I4(p.theme) + I4(p.build) + I4(p.votes) + I4(p.visited) + I4(p.rating) +
         Sz(p.rides) + Dt(p.date[0], p.date[1], p.date[2]) + I4(p.col13) + I4(p.col14) + I4(p.col15) + I4(p.rank) +
         I4(p.col17);
}

std::string ServerRow(const KitServer& s) {
  return I4(s.id) + Uz(s.name) + I4(s.kind) + Uz(s.host) + I4(s.players) + I4(s.port) + Uz(s.world) + Uz(s.text) +
         I4(s.capacity) + Uz(s.note);
}

std::string ThemeRow(int32_t id, const std::u16string& a, const std::u16string& b, const std::u16string& c) {
  return I4(id) + Uz(a) + Uz(b) + Uz(c);
}

std::string RideRow(const KitRide& r) {
  return I4(r.id) + Uz(r.name) + Uz(r.file) + CountedBytes(std::string(r.guid.begin(), r.guid.end())) + I4(r.a) +
         I4(r.b) + Uz(r.text) + I4(r.c) + I4(r.d) + I4(r.e);
}

std::string LanguageRow(const std::u16string& code, const std::u16string& name) { return Uz(code) + Uz(name); }

std::string LoginReply(uint32_t player_id, uint32_t customer_id, const std::u16string& first,
                       const std::u16string& email, const std::array<uint32_t, 4>& words) {
  std::string out;
  PutBe32(out, player_id);
  PutBe32(out, customer_id);
  // Sized before the fields are filled: unused bytes stay zero, and replace at 304 would throw on
  // a shorter string.
  out.resize(320, '\0');
  PutField(out, 8, first);
  PutField(out, 48, email);
  for (size_t i = 0; i < 4; ++i) {
    std::string word;
    PutBe32(word, words[i]);
    out.replace(304 + 4 * i, 4, word);
  }
  return out;
}

std::string NewsText(const std::u16string& text) { return Utf16(u"\xFEFF" + text) + std::string(2, '\0'); }

std::string ServerDetails(const std::map<std::string, std::string>& hosts) {
  // Lines as the game's settings files hold them: the online settings read this text back as one.
  std::string out;
  // The map yields its lines sorted by name, whatever order the hosts were added in.
  for (const auto& [name, host] : hosts) out += "OnlineInfo." + name + "\t\"" + host + "\"\n";
  return out;
}

std::string ChatMessage(uint32_t code, const std::vector<ChatPiece>& pieces) {
  std::string out;
  PutBe32(out, code);
  for (const ChatPiece& piece : pieces) {
    if (piece.wide) {
      out += '\x02';
      out += Utf16(piece.text);
      // Wide text has no escape, so a 0xFFFF unit inside it would look like this end mark.
      out += "\xFF\xFF";
    } else {
      out += '\x01';
      for (char c : piece.narrow) {
        out += c;
        // Doubling tells a 0xFF in the text from the single one that ends it: a, 0xFF, b travels
        // as 01 61 FF FF 62 FF.
        if (c == '\xFF') out += c;  // the layout's escape
      }
      out += '\xFF';
    }
  }
  return out;
}

}  // namespace kvl::kit
