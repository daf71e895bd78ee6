// The message frame, its field encodings and the requests built from them, read back byte by byte
// from a line whose transport takes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/loom_frame.h"
#include "online/loom_lines.h"
#include "online/loom_requests.h"
#include "online/park_file_info.h"
#include "tests/online/loom_fixture.h"

namespace kvl::test {
namespace {

// Takes ints so that bytes above 0x7F, such as 0xBE, can be listed as they are; each value is cut
// to one byte.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Reads four bytes, most significant first, with no bounds check: the string must hold at least at
// + 4 bytes.
uint32_t BigWord(const std::string& s, size_t at) {
  return loom::GetU32(reinterpret_cast<const unsigned char*>(s.data()) + at);
}

// The UTF-16 units of a fixed field at an offset.
std::u16string Field(const std::string& s, size_t at, size_t units) {
  // Text units are stored low byte first, unlike the header's numbers. Each byte goes through
  // unsigned char because a plain char above 0x7F could be sign-extended and spoil the high byte
  // of the unit.
  std::u16string out;
  for (size_t i = 0; i < units; ++i)
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(s[at + 2 * i]) |
                                        static_cast<unsigned char>(s[at + 2 * i + 1]) << 8));
  return out;
}

void Noop(int, int, void*, void*) {}

using LoomMessages = LoomTest;

TEST_F(LoomMessages, HeaderRoundTripsBigEndian) {
  loom::Header h;
  h.lead[0] = 'L';
  h.lead[1] = 's';
  h.type = 0x1234;
  h.param = 9;
  h.status = 0xBEEF;
  h.length = 0x00100000;
  h.sequence = 0xA1B2C3D4;
  h.request = 11;
  unsigned char out[loom::kHeaderSize];
  loom::PutHeader(out, h);
  // The fields lie without gaps: lead 2 bytes, type 2, param 2, status 2, then length, sequence
  // and request at 4 each, 20 in all. Values such as 0xA1B2C3D4 have a different byte in each
  // place, so a swapped order shows.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 20),
            Bytes({'L', 's', 0x12, 0x34, 0, 9, 0xBE, 0xEF, 0, 0x10, 0, 0, 0xA1, 0xB2, 0xC3, 0xD4, 0, 0, 0, 11}));
  const loom::Header back = loom::GetHeader(out);
  EXPECT_EQ(std::string(back.lead, 2), "Ls");
  EXPECT_EQ(back.type, h.type);
  EXPECT_EQ(back.param, h.param);
  EXPECT_EQ(back.status, h.status);
  EXPECT_EQ(back.length, h.length);
  EXPECT_EQ(back.sequence, h.sequence);
  EXPECT_EQ(back.request, h.request);
}

TEST_F(LoomMessages, FieldEncodings) {
  unsigned char bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(i);
  // The two texts differ in more than the braces: GuidText prints the bytes in stored order, while
  // LoomGuidText reverses the first group of four and the next two groups of two, so 00 01 02 03
  // prints as 03020100. The last eight bytes keep their order in both.
  EXPECT_EQ(loom::GuidText(bytes), "{00010203-0405-0607-0809-0A0B0C0D0E0F}");
  EXPECT_EQ(loom::LoomGuidText(bytes), "03020100-0504-0706-0809-0A0B0C0D0E0F");
  const unsigned char zero[16] = {};
  EXPECT_EQ(loom::GuidText(zero), "{00000000-0000-0000-0000-000000000000}");

  // Each unit prints low byte first, so 'A' (0x0041) gives 4100. The second argument caps the
  // units read, and null counts as empty text.
  EXPECT_EQ(loom::HexText(u"A", 16), "0x4100");
  EXPECT_EQ(loom::HexText(u"AB", 1), "0x4100");
  EXPECT_EQ(loom::HexText(u"AB", 16), "0x41004200");
  EXPECT_EQ(loom::HexText(u"", 16), "0x");
  EXPECT_EQ(loom::HexText(nullptr, 16), "0x");

  // Filled with nines so that a unit CopyWide leaves unwritten would show. Four units hold three
  // of the text and a zero; null clears the whole buffer.
  char16_t buffer[4] = {9, 9, 9, 9};
  loom::CopyWide(buffer, 4, u"abcdef");
  EXPECT_EQ(std::u16string(buffer, 4), std::u16string(u"abc\0", 4));
  loom::CopyWide(buffer, 4, nullptr);
  EXPECT_EQ(std::u16string(buffer, 4), std::u16string(4, u'\0'));
}

TEST_F(LoomMessages, LoginFrameOfAFreshConnection) {
  Stalled();
  int key = 0;
  ASSERT_TRUE(loom::Connect(&key, loom::Kind::Login, nullptr, 1, Noop));
  // Longer than the 32-unit name field, so the frame must carry 31 units and a closing zero.
  const std::u16string forty(40, u'n');
  loom::Login(&key, 9, forty.c_str(), nullptr, nullptr);
  loom::Login(&key, 9, u"", u"pw", nullptr);
  const std::vector<std::string> frames = Outgoing(&key);
  ASSERT_EQ(frames.size(), 2u);
  // The worked example: "Lc", type 8, language 9, status 0, 128 bytes, request 10 twice.
  EXPECT_EQ(frames[0].substr(0, 20), Bytes({'L', 'c', 0, 8, 0, 9, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 10, 0, 0, 0, 10}));
  // Two fields of 32 units at two bytes each: the name at 0 and the password at 64.
  ASSERT_EQ(frames[0].size(), 20u + 128u);
  const std::string p = Payload(frames[0]);
  EXPECT_EQ(Field(p, 0, 32), std::u16string(31, u'n') + u'\0');
  EXPECT_EQ(p.substr(64), std::string(64, '\0'));  // no password: a zero field
  // The second request is 11 in both number fields; an empty name is 64 zero bytes.
  EXPECT_EQ(BigWord(frames[1], 12), 11u);
  EXPECT_EQ(BigWord(frames[1], 16), 11u);
  EXPECT_EQ(Payload(frames[1]).substr(0, 64), std::string(64, '\0'));
  EXPECT_EQ(Field(Payload(frames[1]), 64, 3), std::u16string(u"pw\0", 3));
}

TEST_F(LoomMessages, NewsCityAndVoteRequests) {
  Stalled();
  int news = 0, city = 0, vote = 0, login = 0;
  ASSERT_TRUE(loom::Connect(&news, loom::Kind::News, nullptr, 1, Noop));
  ASSERT_TRUE(loom::Connect(&city, loom::Kind::City, nullptr, 1, Noop));
  ASSERT_TRUE(loom::Connect(&vote, loom::Kind::Vote, nullptr, 1, Noop));
  ASSERT_TRUE(loom::Connect(&login, loom::Kind::Login, nullptr, 1, Noop));

  // Numbering starts at 10 on each connection and counts up there, so the vote below also gets 10.
  EXPECT_EQ(loom::News(&news, loom::kServerNews, 3, nullptr, nullptr), 10u);
  EXPECT_EQ(loom::News(&news, loom::kGameNews, 3, nullptr, nullptr), 11u);
  std::vector<std::string> frames = Outgoing(&news);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].size(), 20u);  // type 4 carries no payload
  EXPECT_EQ(BigWord(frames[0], 8), 0u);
  const std::string guid = Payload(frames[1]);
  ASSERT_EQ(guid.size(), 48u);
  // A null guid is sent as the all-zero one: 38 characters, padded with zeros to the field's 48
  // bytes.
  EXPECT_EQ(guid, std::string("{00000000-0000-0000-0000-000000000000}") + std::string(10, '\0'));

  // The session block: ids big-endian, at most 19 password units; SetSessionInfo keeps 256.
  const std::u16string long_password(300, u'p');
  loom::SetSessionInfo(&city, 7, 1, 2, long_password.c_str());
  EXPECT_EQ(loom::Find(&city)->password.size(), 256u);
  struct Case {
    uint32_t stamp;
    int flags;
    uint32_t sent;
  };
  // A stamp other than 0 adds 1 to the flags sent: flags 2 with stamp 7 go out as 3.
  const Case cases[] = {{0, 0, 0}, {7, 0, 1}, {7, 2, 3}};
  for (const Case& c : cases) loom::CityQuery(&city, nullptr, 100, c.stamp, c.flags, nullptr);
  // Longer than the 128-byte text field, which keeps 127 characters and a zero.
  const std::string text200(200, 'q');
  loom::CityQuery(&city, nullptr, 104, 0, 0, text200.c_str());
  frames = Outgoing(&city);
  ASSERT_EQ(frames.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The word at offset 4 holds the param in its high half and the status in its low half.
    EXPECT_EQ(BigWord(frames[i], 4) >> 16, 7u);  // the session's language is the param
    const std::string p = Payload(frames[i]);
    // 188 bytes: a session block of 48 (two ids and 20 password units), three words, then 128
    // bytes of text from offset 60.
    ASSERT_EQ(p.size(), 188u);
    EXPECT_EQ(BigWord(p, 0), 1u);
    EXPECT_EQ(BigWord(p, 4), 2u);
    EXPECT_EQ(Field(p, 8, 20), std::u16string(19, u'p') + u'\0');
    EXPECT_EQ(BigWord(p, 48), 100u);
    EXPECT_EQ(BigWord(p, 52), cases[i].stamp);
    EXPECT_EQ(BigWord(p, 56), cases[i].sent);
  }
  const std::string p = Payload(frames[3]);
  EXPECT_EQ(p.substr(60, 128), std::string(127, 'q') + '\0');

  // A vote goes only on a vote connection.
  unsigned char id[16];
  for (int i = 0; i < 16; ++i) id[i] = static_cast<unsigned char>(i);
  // 0 means that nothing was queued; it can't be mistaken for a request number, since those start
  // at 10.
  EXPECT_EQ(loom::Vote(&login, 5, id, 1, nullptr), 0u);
  EXPECT_TRUE(Outgoing(&login).empty());
  EXPECT_EQ(loom::Vote(&vote, 5, id, 1, nullptr), 10u);
  frames = Outgoing(&vote);
  ASSERT_EQ(frames.size(), 1u);
  const std::string v = Payload(frames[0]);
  // 104 bytes: the 48-byte session block, a guid text field of 48, then two words.
  ASSERT_EQ(v.size(), 104u);
  EXPECT_EQ(v.substr(48, 38), "{00010203-0405-0607-0809-0A0B0C0D0E0F}");
  EXPECT_EQ(BigWord(v, 96), 5u);
  EXPECT_EQ(BigWord(v, 100), 1u);
}

// The park starts zeroed, and UploadText writes no entry for a ride slot left at 0. The rides are
// copied without a bounds check, so the list must fit the array.
ccParkFileInfo Park(const std::u16string& description, std::initializer_list<uint16_t> rides) {
  ccParkFileInfo park{};
  park.cityId = 3;
  park.theme = 1;
  park.build = 2;
  loom::CopyWide(park.name, 20, u"P");
  loom::CopyWide(park.description, 256, description.c_str());
  size_t i = 0;
  for (uint16_t r : rides) park.rides[i++] = r;
  return park;
}

TEST_F(LoomMessages, UploadTextAddsRidesWhileTheyFit) {
  // Without rides the RIDE key is left out altogether. With them, each is written as upper-case
  // hex without leading zeros and followed by a comma, the last one too: 10 and 255 give "A,FF,".
  EXPECT_EQ(loom::UploadText(Park(u"D", {})), "CITYID=3;THEME=1;BUILD=2;NAME=0x5000;DESC=0x4400");
  EXPECT_EQ(loom::UploadText(Park(u"D", {10, 255})),
            "CITYID=3;THEME=1;BUILD=2;NAME=0x5000;DESC=0x4400;RIDE=A,FF,");
  // A long description leaves room for ";RIDE=" only: no piece passes 1215 characters.
  std::vector<uint16_t> many(256, 0xABC);
  // 255 units take 1,020 hex digits, and 256 rides at four characters each ("ABC,") would take
  // 1,024 more, so the ride list has to be cut at a whole entry.
  ccParkFileInfo full = Park(std::u16string(255, u'x'), {});
  std::copy(many.begin(), many.end(), full.rides);
  const std::string text = loom::UploadText(full);
  EXPECT_LE(text.size(), loom::kLongestUploadText);
  EXPECT_GT(text.size() + 4, loom::kLongestUploadText);  // one more "ABC," would not fit
  EXPECT_NE(text.find(";RIDE=ABC,"), std::string::npos);
}

}  // namespace
}  // namespace kvl::test
