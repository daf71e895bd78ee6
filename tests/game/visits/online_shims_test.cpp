// String words and the online shims: the words' live set and shares, the range rules of the
// string shims, the name trees and sets in the arena, the online allocator and the cell teleport.
#include "game/visits/online_shims.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/world/thing.h"
#include "host/arena.h"
#include "host/msl.h"
#include "host/string_words.h"

namespace {

namespace slots = kvl::slots;

std::u16string WideOf(uint32_t word) { return std::u16string(slots::WideText(word), slots::Length(word)); }

TEST(StringWords, LiveWordsSharesAndTheEmptyWord) {
  const size_t live = slots::LiveCount();
  uint32_t empty = slots::MakeWide(nullptr, 0);
  EXPECT_NE(empty, 0u);
  EXPECT_TRUE(slots::IsLive(empty));
  EXPECT_EQ(WideOf(empty), u"");
  // Word 0 reads as empty but is nothing.
  EXPECT_EQ(slots::WideText(0), slots::kEmptyWide);
  EXPECT_STREQ(slots::NarrowText(0), "");
  EXPECT_EQ(slots::Length(0), 0u);
  EXPECT_FALSE(slots::IsLive(0));
  uint32_t zero = 0;
  EXPECT_FALSE(slots::Release(&zero));
  EXPECT_TRUE(slots::Release(&empty));
  EXPECT_FALSE(slots::Release(&empty));  // the holder holds 0 now

  // A record shared by two holders.
  uint32_t first = slots::MakeNarrow("shared", 6);
  uint32_t second = first;
  kvl::ArenaPtr<slots::Record>::At(first)->shareCount = 2;
  EXPECT_TRUE(slots::Release(&first));
  EXPECT_EQ(first, 0u);
  EXPECT_STREQ(slots::NarrowText(second), "shared");
  EXPECT_EQ(slots::LiveCount(), live + 1);
  EXPECT_TRUE(slots::Release(&second));
  EXPECT_EQ(slots::LiveCount(), live);
  // A word the runtime library made is not this layer's to free.
  uint32_t foreign = kvl::ArenaOffset(kvl::ArenaAllocZeroed(24));
  EXPECT_FALSE(slots::Release(&foreign));
  EXPECT_NE(foreign, 0u);
  kvl::ArenaFree(kvl::ArenaPtr<uint8_t>::At(foreign));
}

TEST(StringWords, RangesOfTheStringShims) {
  uint32_t source = 0;
  online_callee::WStringCtorFrom(&source, u"abcde");
  struct Case {
    uint32_t position, count;
    std::u16string want;
  };
  for (const Case& c : {Case{7, 1, u""}, Case{2, 0xFFFFFFFFu, u"cde"}, Case{1, 2, u"bc"}, Case{5, 3, u""}}) {
    uint32_t copy = 0;
    online_callee::WStringCopy(&copy, &source, c.position, c.count);
    EXPECT_EQ(WideOf(copy), c.want) << c.position << " " << c.count;
    EXPECT_TRUE(online_callee::StringDtor(&copy, 0));
  }
  // A holder takes a range of its own text; the old word is freed.
  const size_t live = slots::LiveCount();
  const uint32_t old = source;
  online_parse_callee::WStringAssignRange(&source, &source, 1, 3);
  EXPECT_EQ(WideOf(source), u"bcd");
  EXPECT_FALSE(slots::IsLive(old));
  EXPECT_EQ(slots::LiveCount(), live);
  EXPECT_TRUE(online_callee::StringDtor(&source, 1));  // a wide word, released all the same

  // A narrow range of the runtime's own string: a negative count takes the rest.
  MslCharString host{};
  msl_char_string::constructFromCStr(&host, "hello");
  uint32_t narrow = 0;
  online_callee::StringCtor(&narrow);
  online_callee::StringAssign(&narrow, &host, 1, -1);
  EXPECT_STREQ(slots::NarrowText(narrow), "ello");
  online_callee::StringAssign(&narrow, &host, 1, 2);
  EXPECT_STREQ(slots::NarrowText(narrow), "el");
  online_callee::StringDtor(&narrow, 0);
  msl_char_string::destroy(&host, 0);
}

// Host wide strings of the runtime library, as the chat client passes names.
struct Name {
  explicit Name(const char16_t* text) : string(text) {}
  const nocase_string* nocase() const { return reinterpret_cast<const nocase_string*>(&string); }
  LCString string;
};

std::u16string KeyAt(uint32_t node) { return WideOf(kvl::ArenaPtr<uint32_t>::At(node)[3]); }

TEST(NameTrees, InsertFindAndEraseKeepTheLinks) {
  auto* header = static_cast<v51126::TreeHeader3*>(kvl::ArenaAllocZeroed(sizeof(v51126::TreeHeader3)));
  v51126::WStringTreeCtor(header, 0);
  const uint32_t end = kvl::ArenaOffset(&header->root);
  EXPECT_EQ(header->leftmost, end);
  Name b(u"B"), a(u"A"), c(u"C"), lower(u"b");
  EXPECT_EQ(response_callee::WStringSetFind(header, &b.string), &header->root);  // the end marker
  online_callee::WStringSetInsertOne(header, &b.string);
  EXPECT_EQ(header->leftmost, header->root);
  online_callee::WStringSetInsertOne(header, &b.string);
  EXPECT_EQ(header->count, 1u);
  online_callee::WStringSetInsertOne(header, &a.string);
  online_callee::WStringSetInsertOne(header, &c.string);
  EXPECT_EQ(header->count, 3u);
  const uint32_t* root = kvl::ArenaPtr<uint32_t>::At(header->root);
  EXPECT_EQ(KeyAt(header->root), u"B");
  EXPECT_EQ(KeyAt(root[0]), u"A");
  EXPECT_EQ(KeyAt(root[1]), u"C");
  EXPECT_EQ(KeyAt(header->leftmost), u"A");
  // Exact sets tell letter case apart.
  EXPECT_EQ(response_callee::WStringSetFind(header, &lower.string), &header->root);
  online_callee::WStringSetEraseOne(header, &a.string);
  EXPECT_EQ(header->count, 2u);
  EXPECT_EQ(KeyAt(header->leftmost), u"B");
  online_callee::WStringSetEraseOne(header, &b.string);
  EXPECT_EQ(KeyAt(header->root), u"C");
  online_callee::WStringSetEraseOne(header, &c.string);
  EXPECT_EQ(header->count, 0u);
  EXPECT_EQ(header->root, 0u);
  EXPECT_EQ(header->leftmost, end);

  // A case-blind set and the buddy tree find the stored name in any case.
  auto* nocase = static_cast<v51126::TreeHeader3*>(kvl::ArenaAllocZeroed(sizeof(v51126::TreeHeader3)));
  v51126::NocaseTreeCtor(nocase, 0);
  response_callee::NocaseSetInsertOne(nocase, b.nocase());
  void* found = online_callee::NocaseSetFind(nocase, lower.nocase());
  ASSERT_NE(found, &nocase->root);
  response_callee::NocaseSetErase(nocase, &nocase->root);  // the end marker: nothing
  response_callee::NocaseSetErase(nocase, found);
  EXPECT_EQ(nocase->count, 0u);
  auto* buddies = static_cast<v51126::TreeHeader4*>(kvl::ArenaAllocZeroed(sizeof(v51126::TreeHeader4)));
  v51126::BuddyTreeCtor(buddies, 0);
  BuddyEntry entry{};
  entry.key = *b.nocase();
  entry.value = 0x0201;
  online_callee::BuddyTreeInsert(buddies, &entry);
  void* buddy = online_callee::BuddyTreeFind(buddies, lower.nocase());
  ASSERT_NE(buddy, &buddies->root);
  EXPECT_EQ(static_cast<uint8_t*>(buddy)[16], 0x01);
  online_callee::BuddyTreeEraseOne(buddies, lower.nocase());
  EXPECT_EQ(buddies->count, 0u);

  EXPECT_TRUE(online_callee::NocaseWStringEqual(b.nocase(), lower.nocase()));
  Name prefix(u"Bo"), longer(u"Bob");
  EXPECT_FALSE(online_callee::NocaseWStringEqual(prefix.nocase(), longer.nocase()));
  uint32_t word = 0;
  online_callee::WStringCtorFrom(&word, u"Bob");
  EXPECT_TRUE(response_callee::WStringEqual(&longer.string, &word));
  EXPECT_FALSE(response_callee::WStringEqual(&prefix.string, &word));
  slots::Release(&word);
  for (void* block : {static_cast<void*>(header), static_cast<void*>(nocase), static_cast<void*>(buddies)})
    kvl::ArenaFree(block);
}

TEST(NameTrees, AHundredThousandNamesInOrderAreDestroyedWithoutRecursion) {
  // Names inserted in order make a spine as deep as the list; both directions are torn down.
  for (bool rightward : {true, false}) {
    const size_t live = slots::LiveCount();
    const uint64_t bytes = kvl::ArenaLiveBytes();
    uint32_t top = 0, last = 0;
    for (int i = 0; i < 100000; ++i) {
      auto* node = static_cast<uint32_t*>(kvl::ArenaAllocZeroed(16));
      const std::u16string name = u"n" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
      node[3] = slots::MakeWide(name.data(), static_cast<uint32_t>(name.size()));
      const uint32_t self = kvl::ArenaOffset(node);
      if (last) kvl::ArenaPtr<uint32_t>::At(last)[rightward ? 1 : 0] = self;
      node[2] = last;
      if (!top) top = self;
      last = self;
    }
    chatdata_callee::TreeWStringDestroy(nullptr, top);
    EXPECT_EQ(slots::LiveCount(), live);
    EXPECT_EQ(kvl::ArenaLiveBytes(), bytes);
  }
}

TEST(OnlineAllocator, HandlesComeFromTheArenaAndEverythingGoesBack) {
  const uint64_t bytes = kvl::ArenaLiveBytes();
  void* handle = online_callee::OperatorNew(12);
  ASSERT_TRUE(kvl::InArena(handle));
  EXPECT_EQ(kvl::ArenaSize(handle), 56u);
  const auto* p = static_cast<const uint8_t*>(handle);
  EXPECT_EQ(std::count(p, p + 56, 0), 56);
  online_callee::OperatorDelete(handle);
  EXPECT_EQ(kvl::ArenaLiveBytes(), bytes);
  void* other = online_callee::OperatorNew(40);
  ASSERT_NE(other, nullptr);
  online_callee::OperatorDelete(other);
  online_callee::OperatorDelete(nullptr);
  EXPECT_EQ(conn_callee::Memmove(nullptr, nullptr, 0), 0);
  // A park list's string gives up one share; the text lives on for the other holder.
  IME::MslWideString first{}, second{};
  IME::MslWideString_ctorCStr(&first, u"park");
  second.body = first.body;
  ++first.body->shareCount;
  parklist_callee::WStringDtor(&first, 1);
  EXPECT_EQ(first.body, nullptr);
  EXPECT_EQ(second.body->shareCount, 1u);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(second.body->text), second.body->length), u"park");
  parklist_callee::WStringDtor(&second, 0);
  EXPECT_EQ(ftp_callee::Atoi("123abc"), 123);
}

// The cell teleport of avatars is proved with real avatars in online_avatars_test.cpp.

}  // namespace
