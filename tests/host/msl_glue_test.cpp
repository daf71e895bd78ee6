/*
 * Calls small runtime routines directly and checks their results and their effect on arena memory:
 * error objects, string slots, small records, paths, the theme map, string lists and locale
 * pieces. Many destroy routines take a flag as their last argument: 0 tears the object down but
 * keeps its memory, so the test can still inspect it, and 1 frees the memory as well. Shared text
 * and locale data carry counts, which the tests read before and after each release. The tests
 * close by comparing kvl::ArenaLiveBytes() with the figure taken at the start, or do so before a
 * few checks that use only local data.
 */
#include "host/msl_glue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/arena.h"
#include "host/kells_core.h"
#include "host/msl.h"
#include "host/online_records.h"
#include "host/string_words.h"
#include "studio/XnTimeStamp.h"
#include "studio/msl_park_theme_tree.h"
#include "studio/studio_glue.h"

namespace {

// The memory is zeroed and no constructor runs, so the caller still sets up links such as a tree's
// leftmost.
template <typename T>
T* GlueArenaNew() {
  return static_cast<T*>(kvl::ArenaAllocZeroed(sizeof(T)));
}

// The release routines free the text they hold, so it has to be an arena block; a string literal
// would not do. The extra byte holds the terminator.
char* ArenaText(const char* text) {
  char* copy = static_cast<char*>(IME::MslNewArray(strlen(text) + 1));
  strcpy(copy, text);
  return copy;
}

// ---- error objects

using ErrorDtor = void (*)(IME::MslErrorObject*, int16_t);

TEST(MslGlue, ErrorDestroyRoutinesReleaseTheSharedText) {
  // The last column divides the routines in two: those that give up their share of the text, and
  // those that only change the type word.
  const struct {
    const char* name;
    ErrorDtor dtor;
    bool releasesText;
  } cases[] = {
      {"logic_error", IME::MslLogicErrorDtor, true},
      {"out_of_range", IME::MslOutOfRangeDtor, true},
      {"length_error", IME::MslLengthErrorDtor, true},
      {"LengthError", LengthErrorDtor, true},
      {"KVMainExc", KVMainExc::ExceptionDtor, false},
      {"LtmsStd", LtmsStdExceptionDtor, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t liveBefore = kvl::ArenaLiveBytes();
    auto* a = static_cast<IME::MslErrorObject*>(LengthErrorOperatorNew(sizeof(IME::MslErrorObject)));
    auto* b = static_cast<IME::MslErrorObject*>(LengthErrorOperatorNew(sizeof(IME::MslErrorObject)));
    a->type = b->type = &IME::gMslLengthErrorVtbl;
    ignore_callee::RefPtrCtor(&a->text, ArenaText("too long"));
    // Copying the reference does not raise the count, so the next line does it by hand. The count
    // is then 2, one for each object.
    b->text = a->text;
    ++*a->text.count;  // a copy of the error shares the text
    EXPECT_STREQ(LogicErrorWhat(a), "too long");
    EXPECT_STREQ(stdexc::ExceptionWhat(a), "exception");

    // Flag 0 keeps the object's memory, so its type and text can be examined afterwards.
    c.dtor(a, 0);
    EXPECT_EQ(a->type, &IME::gMslExcVtblC);
    if (c.releasesText) {
      EXPECT_EQ(a->text.text, nullptr);
      EXPECT_EQ(*b->text.count, 1u);
      EXPECT_STREQ(stdexc::LogicErrorWhat(b), "too long") << "the copy keeps its text";
      c.dtor(b, 1);
      // The second object and the text are gone, and only the first object's own block is left.
      EXPECT_EQ(kvl::ArenaLiveBytes(), liveBefore + kvl::ArenaSize(a));
      MslOperatorDelete(a);
    } else {
      EXPECT_EQ(a->text.text, b->text.text) << "only the type word changes";
      // These routines leave the text alone but free the objects, so the references are copied out
      // first. Otherwise nothing would be left to release the text through.
      IME::MslRefCountedChars first = a->text, second = b->text;
      c.dtor(a, 1);
      c.dtor(b, 1);
      // The first release lowers the count from 2 to 1, and the second frees the text and clears
      // the reference.
      MslRefCountedCharsDtor(&first, 0);
      EXPECT_EQ(*second.count, 1u);
      MslStringDtor(&second, 0);
      EXPECT_EQ(second.text, nullptr);
    }
    EXPECT_EQ(kvl::ArenaLiveBytes(), liveBefore);
  }
}

// ---- string slots and the online records

TEST(MslGlue, SlotFieldsAssignAppendAndRelease) {
  const uint64_t liveBefore = kvl::ArenaLiveBytes();
  // Zero means that the field holds no string yet.
  uint32_t field = 0;
  ignore_callee::CharStringAssign(&field, "buddy", 5);
  ASSERT_TRUE(kvl::slots::IsLive(field));
  const uint32_t first = field;
  // The count of 4 leaves out the exclamation mark, so the length becomes 5 + 4 = 9.
  ignore_callee::CharStringAppend(&field, "-one!", 4);
  EXPECT_EQ(std::string(kvl::slots::NarrowText(field), kvl::slots::Length(field)), "buddy-one");
  // The append may extend the text in place or move it to a new slot. Only in the second case must
  // the old slot be dead.
  EXPECT_FALSE(kvl::slots::IsLive(first) && first != field) << "the old slot is released";
  ignore_callee::CharStringAppend(&field, nullptr, 0);
  EXPECT_EQ(kvl::slots::Length(field), 9u);

  // A null text with a count of 0, as above, is allowed. With a count of 3 each call logs the
  // throw, so stderr is captured around them.
  testing::internal::CaptureStderr();
  const uint32_t before = field;
  ignore_callee::CharStringAssign(&field, nullptr, 3);
  ignore_callee::CharStringAppend(&field, nullptr, 3);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(field, before) << "a null text with a count changes nothing";
  EXPECT_NE(log.find("msl: throw !std::exception!!std::logic_error!!: "), std::string::npos) << log;

  // The online client's WStringDtor takes a slot field as well as a live LCString.
  online_callee::WStringDtor(reinterpret_cast<LCString*>(&field), 0);
  EXPECT_EQ(field, 0u);
  // Releasing an empty field reports false and frees nothing.
  EXPECT_FALSE(kvl::slots::Release(&field));
  EXPECT_EQ(kvl::ArenaLiveBytes(), liveBefore);
}

TEST(MslGlue, OnlineConfigAndThirtyTwoBitBodiesAreReleased) {
  const uint64_t liveBefore = kvl::ArenaLiveBytes();
  auto* config = static_cast<OnlineConfigMac*>(IME::MslNew(28));
  for (int i = 0; i < 7; ++i) msl_char_string::constructFromCStr(&config->strings[i], std::to_string(i).c_str());
  MslCharString kept{};
  // Taking the whole text from position 0 shares the body of the fourth string, so destroying the
  // config lowers that count from 2 to 1 while the other six bodies go.
  msl_char_string::construct(&kept, &config->strings[3], 0, IME::kMslNpos);
  online_config_mac::Destroy(config, 1);
  EXPECT_EQ(kept.body->shareCount, 1u) << "a shared member only loses its share";
  EXPECT_EQ(std::string(static_cast<const char*>(kept.body->text)), "3");
  msl_char_string::destroy(&kept, 0);
  EXPECT_EQ(kvl::ArenaLiveBytes(), liveBefore);

  auto* body = static_cast<MslStrBody32*>(IME::MslNewRep());
  // This body begins with two shares, one for the word in the holder block and one for the local
  // word below.
  auto* text = static_cast<char16_t*>(IME::MslNew(8));
  *body = {2, 3, 2, text};
  auto* holder = static_cast<uint32_t*>(IME::MslNew(4));
  uint32_t other = kvl::ArenaOffset(body);
  *holder = other;
  // Flag 0 drops a share and zeroes the word but keeps the holder block.
  v51126::NocaseWStringDestruct(holder, 0);
  EXPECT_EQ(*holder, 0u);
  EXPECT_EQ(body->shareCount, 1u);
  // The last share goes here, and the body and its text with it.
  v51126::NocaseWStringDestruct(&other, 0);
  EXPECT_EQ(other, 0u);
  // The word is already 0, so only the holder block itself is freed.
  v51126::NocaseWStringDestruct(holder, 1);
  EXPECT_EQ(kvl::ArenaLiveBytes(), liveBefore);
}

TEST(MslGlue, SmallRecordDestroyRoutinesFreeOnAPositiveFlag) {
  const uint64_t liveBefore = kvl::ArenaLiveBytes();
  auto* string = static_cast<KellsUtilities::UString*>(kvl::ArenaAllocZeroed(sizeof(KellsUtilities::UString)));
  // Built in place in an arena block, because flag 1 makes the destroy routine free that block.
  new (string) KellsUtilities::UString("visitor");
  stdexc_callee::UStringDtor(string, 1);
  auto* id = static_cast<KellsUtilities::UResourceId*>(kvl::ArenaAllocZeroed(sizeof(KellsUtilities::UResourceId)));
  new (id) KellsUtilities::UResourceId("vers", 1);
  stdexc::UResourceIdDestruct(id, 1);
  void* link = kvl::ArenaAllocZeroed(16);
  stdexc::CMapLinkBaseDestruct(static_cast<CMapLinkBase*>(link), 0);
  EXPECT_GT(kvl::ArenaLiveBytes(), liveBefore) << "flag 0 frees nothing";
  stdexc::CMapLinkBaseDestruct(static_cast<CMapLinkBase*>(link), 1);
  EXPECT_EQ(kvl::ArenaLiveBytes(), liveBefore);

  // Starts from 77 so that the 0 below must have been written by the constructor call.
  XnTimeStamp stamp(77);
  EXPECT_EQ(stdexc::XnTimeStampCtor(&stamp)->m_time, 0);
}

// ---- ignore-list path strings

TEST(MslGlue, PathsCopyAppendAndFreeTheirHolder) {
  using Path = ignore_callee::Path;
  const uint64_t liveBefore = kvl::ArenaLiveBytes();
  Path folder(u"online");
  auto* path = static_cast<Path*>(kvl::ArenaAllocZeroed(sizeof(Path)));
  ignore_callee::PathCopy(path, &folder);
  // The separator is the colon between the two names in the expected path.
  ignore_callee::PathAppendString(path, reinterpret_cast<const Path*>(&KVGlobals::gFolderSeparatorMember));
  ignore_callee::PathAppendText(path, u"ignore");
  const Path suffix(u".txt");
  ignore_callee::PathAppendString(path, &suffix);
  EXPECT_TRUE(*path == u"online:ignore.txt");
  EXPECT_TRUE(folder == u"online") << "the source is untouched";
  ignore_callee::PathDtor(path, 1);
  EXPECT_EQ(kvl::ArenaLiveBytes(), liveBefore);

  char16_t buffer[32];
  // Returns the characters written without the terminator: two brackets and two letters make 4.
  EXPECT_EQ(ignore_callee::SwprintfWide(buffer, 32, u"[%ls]", u"ab"), 4);
  EXPECT_EQ(std::u16string(buffer), u"[ab]");
}

// ---- the park-theme map

TEST(MslGlue, ParkThemeTreeFindsInsertsAndClears) {
  const uint64_t liveBefore = kvl::ArenaLiveBytes();
  auto* tree = GlueArenaNew<ParkThemeTree>();
  tree->leftmost = tree->header();
  tree->clear();
  EXPECT_EQ(tree->leftmost, tree->header()) << "clearing an empty map changes nothing";

  // A made-up address that the map only has to carry along and hand back.
  auto* data = reinterpret_cast<CFSGlobalParkData*>(uintptr_t{0x1000});
  for (const char* name : {"space", "jungle", "candy", "wild west", "jungle"})
    tree->insert_one(ParkThemeEntry{XnDynamicStringTemplate<char>(name), data});
  EXPECT_EQ(tree->count, 4u) << "a key already present is not inserted again";
  std::vector<std::string> order;
  for (auto* n = tree->begin(); n != tree->end(); MslRedBlackTree::increment(n))
    order.emplace_back(ParkThemeTree::value(n)->key.m_text, ParkThemeTree::value(n)->key.Length());
  EXPECT_EQ(order, (std::vector<std::string>{"candy", "jungle", "space", "wild west"}));
  EXPECT_NE(tree->find(XnDynamicStringTemplate<char>("space")), tree->end());
  // A shorter key that begins like a stored one must not match it.
  EXPECT_EQ(tree->find(XnDynamicStringTemplate<char>("spac")), tree->end());

  ParkThemeEntry copy{XnDynamicStringTemplate<char>(), nullptr};
  // The empty key is destroyed first, because PairCopy builds a new key in that place.
  ParkThemeTreeCallee::PairDestroy(&copy);
  ParkThemeTreeCallee::PairCopy(&copy, ParkThemeTree::value(tree->begin()));
  EXPECT_TRUE(copy.key == "candy");
  EXPECT_EQ(copy.data, data);

  // After clearing, the map is back in the state set up by hand above: no root, and leftmost at
  // the header.
  tree->clear();
  EXPECT_EQ(tree->count, 0u);
  EXPECT_EQ(tree->root, nullptr);
  EXPECT_EQ(tree->leftmost, tree->header());
  kvl::ArenaFree(tree);
  EXPECT_EQ(kvl::ArenaLiveBytes(), liveBefore);
}

// ---- 32-bit string lists

std_list_uint::List* NewStringList(std::initializer_list<const char*> texts) {
  auto* list = GlueArenaNew<std_list_uint::List>();
  std_list_uint::Construct(list);
  uint32_t out;
  for (const char* t : texts) {
    MslCharString s{};
    msl_char_string::constructFromCStr(&s, t);
    // Stores the offset of the text body as the list's number. The local string is not released,
    // so its share passes to the list, and the list has to be emptied with a routine that releases
    // strings.
    std_list_uint::Insert(&out, list, std_list_uint::HeaderOf(list), IME::MslStrFieldOf(s.body));
  }
  return list;
}

std::vector<std::string> Texts(std_list_uint::List* list) {
  std::vector<std::string> out;
  // The ring ends at the header's offset; each value is converted back to a body to read its text.
  for (uint32_t n = list->first; n != std_list_uint::HeaderOf(list);) {
    const auto* node = reinterpret_cast<std_list_uint::Node*>(kvl::gArenaBase + n);
    const IME::MslStrBody* body = IME::MslStrBodyAt(node->value);
    out.emplace_back(static_cast<const char*>(body->text), body->length);
    n = node->next;
  }
  return out;
}

TEST(MslGlue, StringListUniqueAndSplice) {
  const uint64_t liveBefore = kvl::ArenaLiveBytes();
  auto* list = NewStringList({"a", "a", "ab", "ab", "ab", "a", "", ""});
  // Only neighbours are compared, so the last "a" stays because "ab" stands between it and the
  // first.
  StringListUnique(list);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "ab", "a", ""}));
  EXPECT_EQ(list->count, 4u);

  auto* other = NewStringList({"x", "y"});
  // Splicing before the first node puts the second list's elements in front, in their own order,
  // and leaves that list empty.
  v51070::StrListSplice(list, list->first, other);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"x", "y", "a", "ab", "a", ""}));
  EXPECT_EQ(other->count, 0u);

  // The range from the first node to the header is the whole list, and erasing it releases the
  // texts too.
  StringListErase(list, list->first, std_list_uint::HeaderOf(list));
  EXPECT_EQ(list->count, 0u);
  kvl::ArenaFree(list);
  kvl::ArenaFree(other);
  EXPECT_EQ(kvl::ArenaLiveBytes(), liveBefore);
}

// ---- forwarders

TEST(MslGlue, ForwardersReachTheirTargets) {
  // Has to run before the byte count is taken; its lasting memory would otherwise look like a leak
  // at the end.
  v51033_callee::LocaleClassic();  // built once and kept for the process
  const uint64_t liveBefore = kvl::ArenaLiveBytes();
  // Five allocation routines feed one free routine, so all of them have to draw on the arena.
  for (void* block : {wostream_callee::NewBytes(10), wostream_callee::NewInt(), wostream_u::NewArray(3),
                      wostream_u::NewInt(), use_facet_callee::New(8)}) {
    ASSERT_TRUE(kvl::InArena(block));
    filebuf_char_callee::DeleteArray(block);
  }
  locale_imp_callee::Delete(::operator new(16));
  filebuf_char_callee::DeleteArray(nullptr);
  char copy[8];
  EXPECT_EQ(wostream_callee::CopyString(copy, "abc"), copy);
  EXPECT_EQ(wostream_callee::Strlen(copy), 3u);

  // A locale reference copied out of a buffer raises the count its second word names.
  BasicFilebufWchar buffer{};
  // The count lives in the arena because the buffer refers to it by a 32-bit offset.
  auto* count = static_cast<uint32_t*>(IME::MslNew(4));
  *count = 1;
  buffer.locale[0] = 0x40;
  buffer.locale[1] = kvl::ArenaOffset(count);
  uint32_t out[2];
  filebuf_wclose_callee::Getloc(out, &buffer);
  EXPECT_EQ(out[0], 0x40u);
  EXPECT_EQ(*count, 2u);
  // No destroy routine runs for the copied reference, so the count is freed by hand.
  IME::MslDelete(count);

  // Facets and the facet list.
  auto* facet = static_cast<LocaleFacet*>(use_facet_callee::New(sizeof(LocaleFacet)));
  use_facet_callee::CodecvtWcharCtor(facet, 3);
  EXPECT_EQ(facet->type, kCodecvtWcharCharType);
  EXPECT_EQ(facet->refCount, 3u);
  auto* imp = static_cast<LocaleImp*>(IME::MslNew(sizeof(LocaleImp)));
  // Inserts the same facet twice, so erasing the first entry still leaves one.
  use_facet_callee::VecInsert(&imp->facets, imp->facets.data, 2, facet);
  EXPECT_EQ(locale_imp_callee::VecSize(&imp->facets), 2u);
  EXPECT_EQ(*locale_imp_callee::VecIndex(&imp->facets, 1), facet);
  use_facet_callee::VecErase(&imp->facets, imp->facets.data, imp->facets.data + 1);
  EXPECT_EQ(imp->facets.size, 1u);
  // Flag 0 leaves the facet readable, so the changed type can be checked; the call with flag 1
  // then frees it.
  locale_imp_callee::FacetDelete(facet, 0);
  EXPECT_EQ(facet->type, kDestroyedFacetType);
  use_facet_callee::FacetDelete(facet, 1);
  // The facet is already freed here, so the list must release only its storage and not follow the
  // entry it still holds. Flag 1 also frees the block itself, which is why imp gets no free of its
  // own.
  locale_imp_callee::VecDtor(&imp->facets, 1);

  // A name record is freed by its last holder.
  auto* name = static_cast<LocaleNameRecord*>(IME::MslNew(sizeof(LocaleNameRecord)));
  name->refCount = 2;
  name->chars = ArenaText("C");
  // With two holders the first release returns null, meaning someone still uses the record. The
  // second returns the record itself, which tells the caller to free it.
  EXPECT_EQ(locale_imp_callee::CharArrayRemoveRef(name), nullptr);
  EXPECT_EQ(locale_imp_callee::CharArrayRemoveRef(name), name);
  // Destroying comes first because it needs the record to reach the characters; deallocating then
  // frees the record.
  locale_imp_callee::AllocDestroy(nullptr, name);
  locale_imp_callee::AllocDeallocate(nullptr, name);

  // A local reference to the classic locale gives its share back.
  const LocaleRefPtr* classic = v51033_callee::LocaleClassic();
  // Other references may exist, so the checks compare with this figure and not with a fixed count.
  const uint32_t shares = *classic->count;
  LocaleRefPtr local{};
  LocaleConstruct(&local);
  EXPECT_EQ(*classic->count, shares + 1);
  filebuf_char_callee::LocaleDtor(&local);
  EXPECT_EQ(*classic->count, shares);
  EXPECT_EQ(kvl::ArenaLiveBytes(), liveBefore);
}

}  // namespace
