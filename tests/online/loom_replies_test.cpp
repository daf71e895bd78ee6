// What the pump makes of replies: the game's code for each kind, type and status, the login record,
// the advertised hosts of a server-details text, list replies decoded into the game's records and
// swept once the game is done, and chat messages both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/arena.h"
#include "online/loom_chat.h"
#include "online/loom_lines.h"
#include "online/loom_lists.h"
#include "online/loom_pump.h"
#include "tests/kit/online_replies.h"
#include "tests/online/loom_fixture.h"

namespace kvl::test {
namespace {

using loom::Kind;
namespace lists = kvl::online::lists;

// Points into the string without copying it, so the string must outlive the use. A temporary
// passed inside a call lives until that call's full expression ends.
const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Lists bytes as ints, so that zeros and values above 0x7F can be part of the text.
std::string Raw(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

using LoomReplies = LoomTest;

TEST_F(LoomReplies, PumpAnswersByKindTypeAndStatus) {
  struct Case {
    int kind;
    uint16_t type;
    uint16_t status;
    std::string payload;
    int code;  // 1000: no call at all
  };
  // Four zero bytes, the text and its terminator. The pieces are built with explicit lengths
  // because a zero inside a plain literal would end the string early.
  const std::string grant = std::string(4, '\0') + "granted" + std::string(1, '\0');
  // The same status means different things by kind and type: status 1 gives -10 on kind 2 type
  // 1100, but -20 on kind 3 type 1200. A good status isn't enough on its own either: type 1200
  // with status 10 gives 80 for a whole grant and -1 for a payload of three bytes.
  const std::vector<Case> cases = {
      {0, 9, 0, kit::LoginReply(1, 2, u"A", u"a@b", {0, 0, 60, 3}), 60},
      {0, 1, 0, "", -2},
      {0, 2, 0, "", -5},
      {1, 4, 0, kit::NewsText(u"news"), 50},
      {1, 7, 0, kit::ServerDetails({{"NewsServer", "h"}}), 51},
      {1, 7, 0, "", 51},  // empty server details: no host changes, nothing read
      {2, 1100, 1, "", -10},
      {2, 1100, 2, "", -1},
      {2, 1100, 5, "", 7},
      {2, 1100, 6, "", 8},
      {3, 1200, 10, grant, 80},
      {3, 1200, 10, "abc", -1},
      {3, 1200, 1, grant, -20},
      {3, 1200, 11, "", -6},
      {3, 1201, 0, "", 0},
      {3, 1201, 3, "", -1},
      {4, 301, 0, kit::ChatMessage(7, {}), 100},
      {5, 0, 0, "", 0},
      {5, 65535, 0, "", -1},
      {5, 65535, 4, "", -30},
      {7, 9, 0, "", 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " type " << c.type << " status " << c.status);
    Reset();
    auto script = std::make_shared<kit::TransportScript>();
    loom::SetTransportMaker(kit::ScriptedMaker(script));
    loom::SetServer("server.test");
    int key = 0, context = 0;
    // Connect refuses the chat kind, so chat has its own call. Kind 7 doesn't exist and can't be
    // asked for; that case opens as a login and is changed below.
    if (c.kind == 4)
      ASSERT_TRUE(loom::ChatConnect(&key, nullptr, 1, ChatCallback));
    else
      ASSERT_TRUE(loom::Connect(&key, c.kind == 7 ? Kind::Login : static_cast<Kind>(c.kind), nullptr, 1, GameCallback));
    loom::Owner* owner = loom::Find(&key);
    // Must happen before the reply is fed, so that the pump sees the case's kind when it picks the
    // code. For the real kinds this writes the value already there.
    owner->kind = static_cast<Kind>(c.kind);
    // The fed reply carries number 10, so this has to be the connection's first request for the
    // two to match and the context to come back.
    EXPECT_EQ(loom::Queue(*owner, 1, 0, {}, &context), 10u);
    script->Feed(kit::ReplyFrame(c.type, c.status, 10, c.payload));
    if (c.code == 1000) {
      // An empty script shows only that the line took the bytes, not that the pump has seen the
      // reply. Hence the further 50 ms of pumping, in which a wrong call would turn up.
      ASSERT_TRUE(script->WaitFor([](const kit::TransportScript& s) { return s.incoming.empty(); }, 30000));
      PumpUntil([] { return false; }, 50);
      EXPECT_TRUE(Calls().empty());
      continue;
    }
    ASSERT_TRUE(PumpUntilCalls(1, 30000));
    EXPECT_EQ(Calls()[0].code, c.code);
    EXPECT_EQ(Calls()[0].context, &context);
  }
  EXPECT_STREQ(loom::KindName(static_cast<Kind>(7)), "?");
}

// One pass hands over a bounded share. A flood of header-only pushes reaches the game at most
// kRepliesPerPass a pass and ends with the line's end notice. A list of 262,000 rows is decoded over
// many passes, each within its cells, and the reply behind it waits its turn.
TEST_F(LoomReplies, APassDoesBoundedWork) {
  auto script = std::make_shared<kit::TransportScript>();
  loom::SetTransportMaker(kit::ScriptedMaker(script));
  loom::SetServer("server.test");
  int chat = 0;
  ASSERT_TRUE(loom::ChatConnect(&chat, nullptr, 1, ChatCallback));
  kit::Frame push;
  push.type = loom::kChatPush;
  std::string flood;
  // A hundred more than the queue may hold, so the line must end itself with replies still
  // waiting.
  for (size_t i = 0; i < loom::kMostQueuedReplies + 100; ++i) flood += push.Bytes();
  script->Feed(flood);
  // The line ends over its cap (a look at "quiet" could come before the thread saw the bytes).
  const loom::Line& line = *loom::Find(&chat)->line;
  // Nothing is pumped during this wait: a pump would take replies off the queue, and the line
  // might then never reach its cap.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!line.finished.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(line.finished.load()) << "the line did not end over its cap within 30 s";
  int passes = 0;
  // The one extra call is the end notice, which comes after the pushes. The limit of 100 passes
  // keeps a pump that stops delivering from hanging the test.
  for (size_t before = 0; Calls().size() < loom::kMostQueuedReplies + 1 && passes < 100; ++passes) {
    loom::Pump();
    EXPECT_LE(Calls().size() - before, loom::kRepliesPerPass);
    before = Calls().size();
  }
  ASSERT_EQ(Calls().size(), loom::kMostQueuedReplies + 1);
  EXPECT_EQ(Calls().back().code, -4);
  // This is the number of calls, the cap plus one, divided by the share and rounded up. With a cap
  // of 9 and a share of 4 it would be 13 / 4 = 3 passes, for 4, 4 and 2 calls.
  EXPECT_EQ(passes, static_cast<int>((loom::kMostQueuedReplies + loom::kRepliesPerPass) / loom::kRepliesPerPass));

  Reset();
  script = std::make_shared<kit::TransportScript>();
  loom::SetTransportMaker(kit::ScriptedMaker(script));
  loom::SetServer("server.test");
  // The two ints serve only as addresses: as contexts they tell which request each answer belongs
  // to.
  int city = 0, first = 0, second = 0;
  ASSERT_TRUE(loom::Connect(&city, Kind::City, nullptr, 1, GameCallback));
  loom::Owner* owner = loom::Find(&city);
  EXPECT_EQ(loom::Queue(*owner, 100, 0, {}, &first), 10u);
  EXPECT_EQ(loom::Queue(*owner, 100, 0, {}, &second), 11u);
  // Rows of two empty texts, four bytes each: the largest reply holds 262,000 of them.
  constexpr uint32_t kRows = 262000;
  // All the rows go in as one block of 1,048,000 zero bytes, so Count has to announce their real
  // number. That leaves only a little of the largest reply for the list's own header and
  // signature.
  const std::string languages =
      kit::ListReply(12, kit::kLanguageSignature).Row(std::string(size_t{kRows} * 4, '\0')).Count(kRows).Bytes();
  ASSERT_LE(languages.size(), loom::kLargestReply);
  // A single row that could be decoded at once. If it were answered before the long list, the
  // order of contexts checked below would be wrong.
  const std::string themes = kit::ListReply(8, kit::kThemeSignature).Row(kit::ThemeRow(1, u"a", u"b", u"c")).Bytes();
  // The answers come once both requests are sent, as a server's would.
  ASSERT_TRUE(
      script->WaitFor([](const kit::TransportScript& s) { return s.sent.size() >= 2 * loom::kHeaderSize; }, 30000));
  script->Feed(kit::ReplyFrame(1100, 0, 10, languages) + kit::ReplyFrame(1100, 0, 11, themes));
  // Both replies must have been read before the passes are counted; otherwise passes spent waiting
  // for bytes would count as decoding and the lower bound would prove nothing.
  ASSERT_TRUE(loom::AwaitSettled(5000));
  passes = 0;
  double longest = 0;
  while (Calls().size() < 2 && passes < 1000) {
    const auto start = std::chrono::steady_clock::now();
    loom::Pump();
    // The longest pass is printed but not checked, since its time depends on the machine. The test
    // holds on to the number of passes instead.
    longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    ++passes;
  }
  ASSERT_EQ(Calls().size(), 2u);
  EXPECT_EQ(Calls()[0].context, &first);
  EXPECT_EQ(Calls()[0].list_count, static_cast<int>(kRows));
  EXPECT_EQ(Calls()[1].context, &second);
  EXPECT_EQ(Calls()[1].list_count, 1);
  // Two cells a row make 524,000 cells, so a pass that stays within its cells needs at least this
  // many turns. The division rounds down, which only makes the bound milder.
  EXPECT_GE(passes, static_cast<int>(size_t{kRows} * 2 / loom::kListCellsPerPass));
  std::printf("the %u-row list took %d passes, the longest %.2f ms\n", kRows, passes, longest);

  // Once the game is done with it, its 524,000 texts are freed over several passes too.
  const size_t held = lists::HeldLists().size();
  // Lists are handed over with a use count of 2; at 1 the pump may free them.
  for (auto& list : lists::HeldLists()) *list.useCount = 1;
  int sweeps = 0;
  longest = 0;
  // A list stays among the held ones until its last text is freed, so the loop counts the passes
  // the freeing takes.
  while (!lists::HeldLists().empty() && sweeps < 1000) {
    const auto start = std::chrono::steady_clock::now();
    loom::Pump();
    longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    ++sweeps;
  }
  EXPECT_EQ(held, 2u);
  EXPECT_TRUE(lists::HeldLists().empty());
  EXPECT_GE(sweeps, static_cast<int>(size_t{kRows} * 2 / loom::kListCellsPerPass));
  std::printf("its texts were freed over %d passes, the longest %.2f ms\n", sweeps, longest);
}

TEST_F(LoomReplies, AdvertisedHostsFromServerDetails) {
  std::map<std::string, std::string> hosts;
  // A later line replaces an earlier one for the same name, here even with text before the key and
  // a tab before the value. A value without its closing quote is dropped, and an empty name is
  // kept under an empty key.
  const std::string text =
      "OnlineInfo.LoginServer \"first\"\n"
      "x OnlineInfo.LoginServer\t\"second\"\n"
      "OnlineInfo.CityServer \"half\n"
      "OnlineInfo. \"empty\"\n";
  // The map is updated in place. A reply that names no host leaves the earlier entries alone, as
  // the empty one below shows.
  loom::UpdateAdvertised(U(text), text.size(), hosts);
  EXPECT_EQ(hosts, (std::map<std::string, std::string>{{"LoginServer", "second"}, {"", "empty"}}));
  // An empty reply has no bytes at all (its vector's data is null).
  loom::UpdateAdvertised(nullptr, 0, hosts);
  EXPECT_EQ(hosts.size(), 2u);
}

TEST_F(LoomReplies, LoginRecordFromShortAndLongReplies) {
  // Eight bytes cover only the first two ids. Whatever the reply is too short for must read as
  // zero, not as memory past its end.
  const loom::LoginInfo short_record = loom::LoginRecord(U(std::string(8, '\1')), 8);
  EXPECT_EQ(short_record.playerId, 0x01010101u);
  EXPECT_EQ(short_record.firstText[0], 0);
  EXPECT_EQ(short_record.email[0], 0);
  for (uint32_t w : short_record.words) EXPECT_EQ(w, 0u);
  // The count is 2 even when the reply held none of the words.
  EXPECT_EQ(short_record.count, 2);

  std::string payload(320, '\0');
  // Writes the low byte of 25 units from offset 8, the high bytes being zero already. The record's
  // field has 20 units, so 19 and a zero remain.
  for (size_t i = 0; i < 25; ++i) payload[8 + 2 * i] = 'a';
  const loom::LoginInfo long_record = loom::LoginRecord(U(payload), payload.size());
  EXPECT_EQ(std::u16string(long_record.firstText, 20), std::u16string(19, u'a') + u'\0');
}

// Reads count and useCount without knowing the record type. This relies on both having the same
// place in every ccReceivedList; the records themselves must not be read through it.
const ccReceivedList<char>* AsList(const lists::ListAnswer& a) { return static_cast<const ccReceivedList<char>*>(a.list); }

TEST_F(LoomReplies, ListDecoderTable) {
  kit::KitCity second;
  second.id = 2;
  const std::string c1 = kit::CityRow({}), c2 = kit::CityRow(second);
  const std::string p = kit::ParkRow({});
  std::string city_no_commas = kit::kCitySignature;
  city_no_commas.erase(std::remove(city_no_commas.begin(), city_no_commas.end(), ','), city_no_commas.end());
  // Changes the declared type of the first f4 column while the row's bytes stay as they were. The
  // decoder must compare types and not just fit the bytes: it still answers with the query's code,
  // but without a list.
  std::string wrong_city = kit::kCitySignature;
  wrong_city.replace(wrong_city.find("f4"), 2, "i4");
  struct Case {
    const char* name;
    uint16_t status;
    std::string payload;
    bool call;
    int code;
    int count;  // -1: no list
  };
  // The count is the smaller of the rows announced and the rows that read whole: 3 announced with
  // 2 sent give 2, and so do 2 announced with 3 sent. A first row that can't be read still gives a
  // list, with 0 records, whereas a bad status or signature gives none. A text may take 512 bytes;
  // at 513, written as the length bytes 2 and 1, its row is refused.
  const std::vector<Case> cases = {
      {"extra column", 0,
       kit::ListReply(1, std::string(kit::kCitySignature) + ",i4").Row(c1 + kit::I4(9)).Row(c2 + kit::I4(9)).Bytes(),
       true, 2, 2},
      {"no commas", 0, kit::ListReply(1, city_no_commas).Row(c1).Row(c2).Bytes(), true, 2, 2},
      {"f4 read as i4", 0, kit::ListReply(1, wrong_city).Row(c1).Bytes(), true, 2, -1},
      {"3 rows announced, 2 sent", 0, kit::ListReply(2, kit::kParkSignature).Row(p).Row(p).Count(3).Bytes(), true, 3, 2},
      {"2 rows announced, 3 sent", 0, kit::ListReply(2, kit::kParkSignature).Row(p).Row(p).Row(p).Count(2).Bytes(),
       true, 3, 2},
      {"first row cut", 0, kit::ListReply(2, kit::kParkSignature).Row(p.substr(0, 10)).Count(5).Bytes(), true, 3, 0},
      {"status 3 on parks", 3, kit::ListReply(2, kit::kParkSignature).Row(p).Bytes(), true, 3, -1},
      {"status 3 on query 100", 3, kit::ListReply(100, "i4").Row(kit::I4(1)).Bytes(), true, -1, -1},
      {"query 100 with a row", 0, kit::ListReply(100, "i4").Row(kit::I4(1)).Bytes(), true, 0, -1},
      {"query 101 without rows", 0, kit::ListReply(101, "i4").Bytes(), true, -1, -1},
      {"query 13", 0, kit::ListReply(13, "i4").Row(kit::I4(1)).Bytes(), false, 0, -1},
      {"text of 512 bytes", 0, kit::ListReply(8, kit::kThemeSignature)
                                   .Row(kit::ThemeRow(1, std::u16string(256, u'w'), u"b", u"c")).Bytes(), true, 5, 1},
      {"text of 513 bytes", 0,
       kit::ListReply(8, kit::kThemeSignature).Row(kit::I4(1) + Raw({2, 1}) + std::string(513, 'w') + kit::Uz(u"b") +
                                                    kit::Uz(u"c")).Bytes(),
       true, 5, 0},
      {"too short", 0, "abc", true, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const lists::ListAnswer a = lists::DecodeList(c.status, 10, U(c.payload), c.payload.size());
    EXPECT_EQ(a.call, c.call);
    // Without a call the code and list mean nothing, so they aren't compared.
    if (!c.call) continue;
    EXPECT_EQ(a.code, c.code);
    if (c.count < 0) {
      EXPECT_EQ(a.list, nullptr);
    } else {
      ASSERT_NE(a.list, nullptr);
      EXPECT_EQ(AsList(a)->count, c.count);
      EXPECT_EQ(AsList(a)->useCount, 2);
    }
  }
  // The one 512-byte text reads whole.
  const std::string wide = kit::ListReply(8, kit::kThemeSignature).Row(kit::ThemeRow(1, std::u16string(256, u'w'), u"b", u"c")).Bytes();
  // The real record type is needed here, since a record holds only a reference to its text, which
  // ArenaPtr resolves. Building the string without a length also checks that a zero follows the
  // 256th unit.
  const auto* themes = static_cast<ccReceivedList<ccThemeInfo>*>(lists::DecodeList(0, 10, U(wide), wide.size()).list);
  ASSERT_NE(themes, nullptr);
  EXPECT_EQ(std::u16string(ArenaPtr<char16_t>::At(themes->records[0].col1Text)), std::u16string(256, u'w'));
}

TEST_F(LoomReplies, ParkRowsFollowTheGameRules) {
  struct Case {
    int32_t visited, rank;
    int32_t flag, stored_rank;
  };
  // Rank 0 is stored as the largest 32-bit int, other ranks as they are. The flag is 1 for visited
  // 3 and 1 but 0 for 2, so it isn't a plain test for nonzero.
  const Case cases[] = {{3, 0, 1, 2147483647}, {2, 5, 0, 5}, {1, 16, 1, 16}};
  for (const Case& c : cases) {
    kit::KitPark park;
    park.visited = c.visited;
    park.rank = c.rank;
    // Read as binary digits, 101 is 5. It sits at the right end of a 32-byte field at offset 32,
    // so byte 63 is 0x05 and the 31 before it are zero.
    park.rides = "101";
    // Stored in reverse order: the three words at offset 80 read 3, 2, 1.
    park.date = {1, 2, 3};
    const std::string bytes = kit::ListReply(2, kit::kParkSignature).Row(kit::ParkRow(park)).Stamp(7).Bytes();
    const auto* list = static_cast<ccReceivedList<ccParkInfo>*>(lists::DecodeList(0, 10, U(bytes), bytes.size()).list);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 1);
    EXPECT_EQ(list->stamp, 7);
    const auto* raw = reinterpret_cast<const unsigned char*>(list->records);
    int32_t word;
    // The record is checked at fixed byte offsets because the game reads this layout. Offset 94
    // isn't a multiple of four, so the words are copied out instead of being read through an int
    // pointer.
    std::memcpy(&word, raw + 64, 4);
    EXPECT_EQ(word, c.flag);
    std::memcpy(&word, raw + 94, 4);
    EXPECT_EQ(word, c.stored_rank);
    for (int i = 0; i < 31; ++i) EXPECT_EQ(raw[32 + i], 0) << i;
    EXPECT_EQ(raw[63], 0x05);
    uint16_t words[3];
    std::memcpy(words, raw + 80, 6);
    EXPECT_EQ(words[0], 3);
    EXPECT_EQ(words[1], 2);
    EXPECT_EQ(words[2], 1);
    EXPECT_EQ(std::u16string(ArenaPtr<char16_t>::At(list->records[0].col0Text)), u"Loop Park");
    EXPECT_STREQ(ArenaPtr<char>::At(list->records[0].col3GuidText), "03020100-0504-0706-0809-0A0B0C0D0E0F");
  }
}

TEST_F(LoomReplies, TheSweepFreesOnlyListsTheGameIsDoneWith) {
  // Compared against this number, so lists still held from earlier decodes don't upset the test.
  const size_t before = lists::HeldLists().size();
  const std::string bytes = kit::ListReply(8, kit::kThemeSignature).Row(kit::ThemeRow(1, u"a", u"b", u"c")).Bytes();
  auto* kept = static_cast<ccReceivedList<ccThemeInfo>*>(lists::DecodeList(0, 10, U(bytes), bytes.size()).list);
  auto* done = static_cast<ccReceivedList<ccThemeInfo>*>(lists::DecodeList(0, 11, U(bytes), bytes.size()).list);
  ASSERT_TRUE(kept && done);
  EXPECT_EQ(lists::HeldLists().size(), before + 2);
  // Both lists still have a use count of 2, so this pass must free neither.
  loom::Pump();
  EXPECT_EQ(lists::HeldLists().size(), before + 2);
  done->useCount = 1;
  // After this pass done points to freed memory and must not be touched; only kept is read below.
  loom::Pump();
  EXPECT_EQ(lists::HeldLists().size(), before + 1);
  EXPECT_EQ(kept->useCount, 2);
  EXPECT_EQ(std::u16string(ArenaPtr<char16_t>::At(kept->records[0].col1Text)), u"a");
}

TEST_F(LoomReplies, ChatParseByteCases) {
  struct Token {
    bool wide;
    std::string narrow;
    std::u16string text;
  };
  struct Case {
    const char* name;
    std::string bytes;
    int32_t code;
    std::vector<Token> tokens;
  };
  // Four bytes of code come first, most significant first, with missing bytes read as zero. Kind 1
  // is narrow text up to 0xFF, where a doubled 0xFF stands for one; kind 2 is wide text up to
  // 0xFFFF. A kind byte of 0 ends the message, and an unknown one is skipped alone. Codes 99 and
  // 21 are special: after the first token the rest is kept raw as one narrow token. The first and
  // third cases have the same token bytes and differ only in the code.
  const std::vector<Case> cases = {
      {"narrow and wide", Raw({0, 0, 0, 0x13, 1, 0x41, 0xFF, 2, 0x42, 0, 0xFF, 0xFF}), 19,
       {{false, "A", u""}, {true, "", u"B"}}},
      {"doubled terminator", Raw({0, 0, 0, 1, 1, 0x41, 0xFF, 0xFF, 0x42, 0xFF}), 1, {{false, Raw({0x41, 0xFF, 0x42}), u""}}},
      {"raw after narrow", Raw({0, 0, 0, 0x63, 1, 0x41, 0xFF, 2, 0x42, 0, 0xFF, 0xFF}), 99,
       {{false, "A", u""}, {false, Raw({2, 0x42, 0, 0xFF, 0xFF}), u""}}},
      {"raw after wide", Raw({0, 0, 0, 0x15, 2, 0x42, 0, 0xFF, 0xFF, 1, 0x41, 0xFF}), 21,
       {{true, "", u"B"}, {false, Raw({1, 0x41, 0xFF}), u""}}},
      {"end byte", Raw({0, 0, 0, 1, 0, 1, 0x41, 0xFF}), 1, {}},
      {"unknown kind skipped", Raw({0, 0, 0, 1, 7, 1, 0x41, 0xFF}), 1, {{false, "A", u""}}},
      {"three bytes", Raw({1, 2, 3}), 0x01020300, {}},
      {"odd wide", Raw({0, 0, 0, 1, 2, 0x42, 0, 0x43}), 1, {{true, "", u"B"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t code = 0;
    std::vector<loom::ChatToken> tokens;
    // True even for messages that are cut short or carry an unknown kind; in these tests only too
    // many tokens make it false.
    EXPECT_TRUE(loom::ChatParse(U(c.bytes), c.bytes.size(), code, tokens));
    EXPECT_EQ(code, c.code);
    ASSERT_EQ(tokens.size(), c.tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
      EXPECT_EQ(tokens[i].kind, c.tokens[i].wide ? loom::ChatToken::Wide : loom::ChatToken::Narrow);
      // Both texts are compared whatever the kind, so the one a token doesn't use must be empty.
      EXPECT_EQ(tokens[i].narrow, c.tokens[i].narrow);
      EXPECT_EQ(tokens[i].wide, c.tokens[i].text);
    }
  }
  // A flood of tokens keeps the first 256.
  std::string many = Raw({0, 0, 0, 1});
  for (int i = 0; i < 300; ++i) many += Raw({1, 0x41, 0xFF});
  int32_t code = 0;
  std::vector<loom::ChatToken> tokens;
  // False reports that tokens were dropped; the ones kept are still usable.
  EXPECT_FALSE(loom::ChatParse(U(many), many.size(), code, tokens));
  EXPECT_EQ(tokens.size(), loom::kMostChatTokens);
}

TEST_F(LoomReplies, ChatPayloadCannotForgeTokens) {
  auto bytes = [](uint32_t code, const std::vector<loom::ChatToken>& tokens) {
    const std::vector<unsigned char> out = loom::ChatPayload(code, tokens);
    return std::string(out.begin(), out.end());
  };
  EXPECT_EQ(bytes(16, {}), Raw({0, 0, 0, 0x10}));
  EXPECT_EQ(bytes(1, {{loom::ChatToken::Narrow, "abc", u""}}), Raw({0, 0, 0, 1, 1, 0x61, 0x62, 0x63, 0xFF}));
  EXPECT_EQ(bytes(1, {{loom::ChatToken::Wide, "", u"ab"}}), Raw({0, 0, 0, 1, 2, 0x61, 0, 0x62, 0, 0xFF, 0xFF}));
  // An empty text still sends its kind and terminator, so the receiver sees an empty token and not
  // a missing one.
  EXPECT_EQ(bytes(1, {{loom::ChatToken::Wide, "", u""}}), Raw({0, 0, 0, 1, 2, 0xFF, 0xFF}));
  // Typed terminators: the narrow one doubled, the wide one replaced; both read back as one token.
  const std::string typed = Raw({'x', 0xFF, 1, 'y'});
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape.
  const std::u16string wide = u"a\xFFFF" u"b";
  // Sent undoubled, the typed 0xFF would end the narrow token, and the 1 after it would open a
  // second token holding "y".
  const std::string sent = bytes(5, {{loom::ChatToken::Narrow, typed, u""}, {loom::ChatToken::Wide, "", wide}});
  int32_t code = 0;
  std::vector<loom::ChatToken> tokens;
  EXPECT_TRUE(loom::ChatParse(U(sent), sent.size(), code, tokens));
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].narrow, typed);
  // The wide form has no way to escape its terminator, so 0xFFFF arrives as 0xFFFD and, unlike the
  // narrow text, doesn't come back unchanged.
  EXPECT_EQ(tokens[1].wide, u"a\xFFFD" u"b");
  // Not a chat connection: nothing is sent.
  int key = 0;
  // This key was never connected, so there is no line to queue on and the result is 0.
  EXPECT_EQ(loom::ChatRequest(&key, 1, {}, nullptr), 0u);
}

}  // namespace
}  // namespace kvl::test
