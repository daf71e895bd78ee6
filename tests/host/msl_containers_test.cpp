/*
 * Runs the arena-backed trees, lists, vectors and deques through small fixed cases and through
 * seeded random operations that are mirrored on a standard container. A random test applies the
 * same operation to both sides and then compares contents and counts. Several containers link
 * their nodes by 32-bit offsets from kvl::gArenaBase, so the helpers turn offsets into pointers
 * and copy a container out into a plain std::vector for comparison. Tests that record
 * kvl::ArenaLiveBytes() at the start expect the same figure at the end, so whatever they allocate
 * in between has to be given back before that last check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <list>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/arena.h"
#include "host/msl.h"
#include "host/msl_deque.h"
#include "host/msl_list_vector.h"
#include "host/msl_string.h"
#include "host/msl_tree.h"

namespace {

using node_base = MslRedBlackTree::node_base;

// ---- red-black invariants over either layout

template <typename L>
struct Checker {
  using K = msl_tree::Links<L>;
  // Black height of the subtree; fails the test on a broken rule.
  static int Check(char* node, char* parent, int& count) {
    // An absent child counts as one black level. A black node without children therefore returns 1
    // + 1 = 2, and a red one returns 1.
    if (!node) return 1;
    ++count;
    // The expected parent is the one the recursion came from, so a rotation that forgets to update
    // a link shows up here. These checks are EXPECT because ASSERT needs a function that returns
    // void.
    EXPECT_EQ(K::Parent(node), parent) << "parent link";
    if (K::IsRed(node)) {
      // Either child may be null here, so K::IsRed has to answer for a missing node too.
      EXPECT_FALSE(K::IsRed(K::Left(node))) << "red node with a red child";
      EXPECT_FALSE(K::IsRed(K::Right(node))) << "red node with a red child";
    }
    const int left = Check(K::Left(node), node, count);
    const int right = Check(K::Right(node), node, count);
    EXPECT_EQ(left, right) << "black heights differ";
    // Both sides should agree by now, so the left height stands for both. A red node adds nothing
    // to it.
    return left + (K::IsRed(node) ? 0 : 1);
  }
  // The root's parent link names the header, which is why the header goes in as the first parent.
  // An empty tree skips the colour check and must then have an expected count of 0.
  static void Tree(char* header, char* root, uint32_t expectedCount) {
    int count = 0;
    if (root) {
      EXPECT_FALSE(K::IsRed(root)) << "red root";
    }
    Check(root, header, count);
    EXPECT_EQ(static_cast<uint32_t>(count), expectedCount);
  }
};

// No constructor runs: the object starts as zero bytes, and the caller sets whatever zero does not
// cover, such as a tree's leftmost link or a deque's block size. No destructor runs on release
// either, so owned memory must go before kvl::ArenaFree.
template <typename T>
T* ArenaNew() {
  return static_cast<T*>(kvl::ArenaAllocZeroed(sizeof(T)));
}

// An empty tree keeps leftmost at its own header, the same state that InsertFindAndWalk expects
// again after the last erase. Zeroed memory alone would leave the link null.
UshortSetTree* NewUshortTree() {
  auto* t = ArenaNew<UshortSetTree>();
  t->leftmost = t->header();
  return t;
}

// Follows the parent and child links through increment instead of recursing, so it tests the walk
// as well as the stored order.
std::vector<uint16_t> InOrder(UshortSetTree* t) {
  std::vector<uint16_t> out;
  for (node_base* n = t->begin(); n != t->end(); MslRedBlackTree::increment(n)) out.push_back(*UshortSetTree::value(n));
  return out;
}

TEST(MslTree, InsertFindAndWalk) {
  UshortSetTree* t = NewUshortTree();
  std::vector<bool> inserted;
  // Remembers the node made by the first 3, so that the refused second 3 can be shown to return
  // that node and not a new one.
  node_base* three = nullptr;
  for (uint16_t v : {5, 3, 8, 3}) {
    const MslTreeInsertResult r = t->insert_one(v);
    inserted.push_back(r.inserted);
    if (v == 3 && r.inserted) three = r.node;
    if (v == 3 && !r.inserted) {
      EXPECT_EQ(r.node, three) << "the existing node";
    }
  }
  EXPECT_EQ(inserted, (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(t->count, 3u);
  EXPECT_EQ(*UshortSetTree::value(t->leftmost), 3);
  EXPECT_EQ(InOrder(t), (std::vector<uint16_t>{3, 5, 8}));
  EXPECT_EQ(t->find(4), t->end()) << "a key between two stored keys is not found";
  EXPECT_EQ(t->find(9), t->end());
  EXPECT_EQ(*UshortSetTree::value(t->find(8)), 8);

  // Erasing in ascending order takes out the leftmost node each time: the link goes from 3 to 5,
  // then to 8, then back to the header.
  t->erase(t->find(3));
  EXPECT_EQ(*UshortSetTree::value(t->leftmost), 5) << "the leftmost moves to its successor";
  t->erase(t->find(5));
  t->erase(t->find(8));
  EXPECT_EQ(t->leftmost, t->header());
  EXPECT_EQ(t->count, 0u);
  EXPECT_EQ(t->find(8), t->end());
  kvl::ArenaFree(t);
}

// Random inserts and erases against std::set, with the red-black rules checked throughout.
TEST(MslTree, ModelBasedWithInvariants) {
  const uint64_t liveBefore = kvl::ArenaLiveBytes();
  // The seed is fixed, so a failing step comes back on the next run.
  std::mt19937 rng(11);
  UshortSetTree* t = NewUshortTree();
  std::set<uint16_t> model;
  for (int step = 0; step < 3000; ++step) {
    // Only 400 keys for 3000 steps, so duplicate inserts and successful erases are both frequent.
    const uint16_t v = static_cast<uint16_t>(rng() % 400);
    // Two draws in three insert, which lets the tree fill up while erases still happen throughout.
    if (rng() % 3) {
      const bool fresh = model.insert(v).second;
      ASSERT_EQ(t->insert_one(v).inserted, fresh);
    } else {
      node_base* n = t->find(v);
      // The model erases inside the comparison. Both sides must agree on whether the key was
      // present before the tree's node is removed.
      ASSERT_EQ(n != t->end(), model.erase(v) == 1);
      if (n != t->end()) t->erase(n);
    }
    // The full check visits every node, so it runs on each of the first 100 steps, while the tree
    // is small and its shape changes most, and then on every fiftieth.
    if (step % 50 == 0 || step < 100) {
      Checker<msl_tree::NativeLinks>::Tree(reinterpret_cast<char*>(t->header()), reinterpret_cast<char*>(t->root),
                                           t->count);
      ASSERT_EQ(InOrder(t), std::vector<uint16_t>(model.begin(), model.end()));
      if (!model.empty()) {
        ASSERT_EQ(*UshortSetTree::value(t->leftmost), *model.begin());
      }
    }
  }
  // destroy gets the root and frees the nodes; the tree object is a separate block that needs its
  // own free. The byte count below fails if either is left.
  UshortSetTree::destroy(t->root);
  kvl::ArenaFree(t);
  EXPECT_EQ(kvl::ArenaLiveBytes(), liveBefore);
}

// The result holds a share of its body and nothing releases it automatically, so the caller has to
// pass the body to IME::MslStrBodyRelease.
nocase_string Nocase(const std::u16string& s) {
  nocase_string n{};
  online_callee::NocaseWStringInit(&n, s.data(), s.data() + s.size());
  return n;
}

TEST(MslTree, BuddyMapFoldsCaseAndStringTreesShareBodies) {
  auto* buddies = ArenaNew<BuddyTree>();
  buddies->leftmost = buddies->header();
  // The two keys differ in case at every letter, including the accented one (U+00C9 against
  // U+00E9), so folding only A to Z would make two entries of them.
  BuddyEntry a{Nocase(u"\u00C9mile"), 1}, b{Nocase(u"\u00E9MILE"), 2};
  EXPECT_TRUE(buddies->insert_one(a).inserted);
  EXPECT_FALSE(buddies->insert_one(b).inserted) << "differ only in case: one entry";
  EXPECT_EQ(a.key.body->shareCount, 2u) << "the node's copy shares the body";
  // The tree holds a single node, so the one found by the other spelling has no left child. Its
  // value is still 1, which shows that the refused insert did not overwrite the entry.
  EXPECT_EQ(buddies->find(b.key)->left, nullptr);
  EXPECT_EQ(BuddyTree::value(buddies->find(b.key))->value, 1);
  // erase_one returns the number of entries removed. Removing the node drops its share of the
  // first key's body, so that count goes from 2 back to 1, and a second erase finds nothing.
  EXPECT_EQ(buddies->erase_one(b.key), 1u);
  EXPECT_EQ(a.key.body->shareCount, 1u);
  EXPECT_EQ(buddies->erase_one(b.key), 0u);
  // These are the test's own shares, released only after the tree has let go of its copy.
  IME::MslStrBodyRelease(a.key.body);
  IME::MslStrBodyRelease(b.key.body);
  kvl::ArenaFree(buddies);

  auto* subs = ArenaNew<SubscriptionTree>();
  SubscriptionTreeOps::Construct(subs);
  EXPECT_EQ(subs->begin(), subs->end());
  // Inserted out of order so that the smallest id, 7, is not the first node made.
  for (uint16_t id : {40, 7, 19}) subs->insert_one(CSubscription{id});
  EXPECT_EQ(SubscriptionTree::value(subs->begin())->thingId, 7) << "begin walks from the root";
  subs->clear();
  EXPECT_EQ(subs->count, 0u);
  EXPECT_EQ(subs->root, nullptr);
  kvl::ArenaFree(subs);
}

// The chat's 32-bit trees: offsets for every link, real comparisons for insert and search.
TEST(MslTree, ThirtyTwoBitNocaseTreeAgainstModel) {
  // Links in this tree are offsets, so the offset of the header's root field serves both as the
  // empty tree's leftmost and as the end of a walk.
  auto* header = ArenaNew<v51126::TreeHeader3>();
  v51126::NocaseTreeCtor(header, 0);
  EXPECT_EQ(header->leftmost, kvl::ArenaOffset(&header->root));
  // The test's own case folding, kept apart from the code under test. It covers A to Z and U+00C0
  // to U+00DE, except U+00D7, the multiplication sign, which has no lower case. Adding 32 turns
  // U+00C9 into U+00E9.
  auto fold = [](std::u16string s) {
    for (char16_t& c : s)
      if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 32;
    return s;
  };
  std::set<std::u16string> model;
  std::vector<uint32_t> keys;
  std::mt19937 rng(3);
  // Eight letters fold to four, and keys have one to three letters, so at most 4 + 16 + 64 = 84
  // different keys exist. Most of the 600 inserts therefore meet an existing entry.
  const std::u16string letters = u"aAbB\u00C9\u00E9cC";
  for (int i = 0; i < 600; ++i) {
    std::u16string s;
    for (int n = 1 + rng() % 3; n > 0; --n) s += letters[rng() % letters.size()];
    IME::MslWideString w{};
    IME::MslWideString_ctor(&w, s.data(), s.size());
    const uint32_t field = IME::MslStrFieldOf(w.body);
    // Every string made is remembered, refused duplicates included, because the test holds a share
    // of each until the end.
    keys.push_back(field);
    v51126::TreeInsertResult r{};
    v51126::NocaseTreeInsertOne(&r, header, &field);
    ASSERT_EQ(r.inserted == 1, model.insert(fold(s)).second) << i;
    uint32_t found = 0;
    // The search must land on the node the insert reported, whether that node is new or was
    // already there.
    v51070::NocaseSetFind(&found, header, &field);
    ASSERT_EQ(found, r.node);
  }
  // The checker works on addresses, so the header and root offsets are converted first;
  // Links<OffsetLinks> then resolves the links inside the nodes.
  Checker<msl_tree::OffsetLinks>::Tree(kvl::gArenaBase + kvl::ArenaOffset(&header->root),
                                       msl_tree::OffsetLinks::Addr(header->root), header->count);
  std::vector<std::u16string> walked;
  for (uint32_t n = header->leftmost; n != kvl::ArenaOffset(&header->root); ignore_callee::TreeIncrement(n)) {
    // The key sits 12 bytes into the node and is an offset too, so reaching the text takes a
    // second conversion through MslStrBodyAt. The text is folded because the tree keeps the
    // spelling that came first, while the model stores folded keys.
    const uint32_t field = *reinterpret_cast<uint32_t*>(kvl::gArenaBase + n + 12);
    walked.push_back(fold(std::u16string(static_cast<char16_t*>(IME::MslStrBodyAt(field)->text),
                                         IME::MslStrBodyAt(field)->length)));
  }
  EXPECT_EQ(walked, std::vector<std::u16string>(model.begin(), model.end()));

  // The letter z is not among those drawn above, so this key cannot be in the tree.
  const std::u16string absent = u"zz";
  IME::MslWideString w{};
  IME::MslWideString_ctor(&w, absent.data(), absent.size());
  const uint32_t field = IME::MslStrFieldOf(w.body);
  uint32_t found = 0;
  v51070::WStringSetFind(&found, header, &field);
  EXPECT_EQ(found, kvl::ArenaOffset(&header->root)) << "absent: the header";
  IME::MslStrBodyRelease(w.body);
  // Gives back one share for every insert attempt, not one for every node.
  for (uint32_t k : keys) IME::MslStrBodyRelease(IME::MslStrBodyAt(k));
}

// ---- lists

std_list_uint::List* NewList(std::initializer_list<uint32_t> values) {
  // Constructing makes the empty ring, whose first link leads back to the header, so appending
  // works from the first value on.
  auto* list = ArenaNew<std_list_uint::List>();
  std_list_uint::Construct(list);
  // Insert reports the new node's position here. The list is built in order, so the result goes
  // unused.
  uint32_t out;
  // The header is the position after the last node, so inserting before it appends and keeps the
  // order of the given values.
  for (uint32_t v : values) std_list_uint::Insert(&out, list, std_list_uint::HeaderOf(list), v);
  return list;
}

// (value, node offset) pairs in order.
std::vector<std::pair<uint32_t, uint32_t>> Walk(std_list_uint::List* list) {
  // The offset tells two nodes with equal values apart, and shows whether an operation relinked a
  // node or replaced it.
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (uint32_t n = list->first; n != std_list_uint::HeaderOf(list);) {
    const auto* node = reinterpret_cast<std_list_uint::Node*>(kvl::gArenaBase + n);
    out.emplace_back(node->value, n);
    // The list is a ring through the header, so the walk ends on meeting the header's offset and
    // not on a zero link.
    n = node->next;
  }
  return out;
}

std::vector<uint32_t> Values(std_list_uint::List* list) {
  std::vector<uint32_t> out;
  for (const auto& [v, n] : Walk(list)) out.push_back(v);
  return out;
}

TEST(MslList, SortIsStableAndMergeKeepsOrder) {
  std_list_uint::List* list = NewList({3, 1, 2, 1});
  const auto before = Walk(list);
  std_list_uint::Sort(list);
  const auto after = Walk(list);
  EXPECT_EQ(Values(list), (std::vector<uint32_t>{1, 1, 2, 3}));
  // The two 1s stood at positions 1 and 3 before the sort, and those same nodes must now be at 0
  // and 1 in that order. Comparing values alone could not show this.
  EXPECT_EQ(after[0].second, before[1].second) << "equal values keep their order";
  EXPECT_EQ(after[1].second, before[3].second);
  std_list_uint::Unique(list);
  EXPECT_EQ(Values(list), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(list->count, 3u);

  std_list_uint::List* a = NewList({1, 3, 5});
  std_list_uint::List* b = NewList({2, 3, 4});
  // The offset of the first list's own 3. After the merge it is expected at index 2 of 1, 2, 3, 3,
  // 4, 5, ahead of the 3 from the second list, which also shows that nodes are relinked and not
  // copied.
  const uint32_t ownThree = Walk(a)[1].second;
  std_list_uint::Merge(a, b);
  EXPECT_EQ(Values(a), (std::vector<uint32_t>{1, 2, 3, 3, 4, 5}));
  EXPECT_EQ(Walk(a)[2].second, ownThree) << "the first list's 3 comes first";
  EXPECT_EQ(b->count, 0u);
  EXPECT_EQ(b->first, std_list_uint::HeaderOf(b));
  EXPECT_EQ(a->count, 6u);
  for (auto* l : {list, a, b}) {
    // Clear frees the nodes and needs the list object to find them, so the object is freed second.
    std_list_uint::Clear(l);
    kvl::ArenaFree(l);
  }
}

TEST(MslList, ModelBasedValueList) {
  const uint64_t liveBefore = kvl::ArenaLiveBytes();
  std::mt19937 rng(5);
  std_list_uint::List* list = NewList({});
  std_list_uint::List* other = NewList({});
  std::list<uint32_t> model, otherModel;
  // Maps an index to a node position. An index equal to the size gives the header, which matches
  // the model's end().
  auto offsetAt = [&](std_list_uint::List* l, size_t i) {
    const auto w = Walk(l);
    return i < w.size() ? w[i].second : std_list_uint::HeaderOf(l);
  };
  for (int step = 0; step < 1500; ++step) {
    // Only eight values, so Remove and Unique regularly find duplicates.
    const uint32_t v = rng() % 8;
    // Ranges from 0 to the size inclusive, so the end position gets its turn.
    const size_t at = model.empty() ? 0 : rng() % (model.size() + 1);
    uint32_t out;
    switch (rng() % 7) {
      case 0:
      case 1:
        std_list_uint::Insert(&out, list, offsetAt(list, at), v);
        model.insert(std::next(model.begin(), at), v);
        break;
      case 2: {
        // Picks an end between at and the size. With five elements and at = 2, rng() % 4 adds 0 to
        // 3, giving an end of 2 to 5; an empty range is therefore possible.
        const size_t end = at + (model.size() > at ? rng() % (model.size() - at + 1) : 0);
        std_list_uint::Erase(&out, list, offsetAt(list, at), offsetAt(list, end));
        model.erase(std::next(model.begin(), at), std::next(model.begin(), end));
        break;
      }
      case 3:
        std_list_uint::Remove(list, v);
        model.remove(v);
        break;
      case 4:
        std_list_uint::Unique(list);
        model.unique();
        break;
      case 5:
        std_list_uint::Insert(&out, other, std_list_uint::HeaderOf(other), v);
        otherModel.push_back(v);
        // Half of the time the second list is left to grow, so a later splice or merge moves
        // several nodes at once.
        if (rng() % 2) {
          std_list_uint::Splice(list, offsetAt(list, at), other);
          model.splice(std::next(model.begin(), at), otherModel);
        }
        break;
      default:
        // A merge needs both inputs sorted by the same order, so all four lists are sorted first.
        // It leaves the second list empty on both sides.
        std_list_uint::Sort(list);
        model.sort();
        std_list_uint::Sort(other);
        otherModel.sort();
        std_list_uint::Merge(list, other);
        model.merge(otherModel);
    }
    ASSERT_EQ(Values(list), std::vector<uint32_t>(model.begin(), model.end())) << step;
    ASSERT_EQ(list->count, model.size());
    // The second list is compared by count alone; its values come under test once they are spliced
    // or merged into the first.
    ASSERT_EQ(other->count, otherModel.size());
  }
  std_list_uint::Clear(list);
  std_list_uint::Clear(other);
  kvl::ArenaFree(list);
  kvl::ArenaFree(other);
  EXPECT_EQ(kvl::ArenaLiveBytes(), liveBefore);
}

TEST(MslList, StringListSortsByStringOrder) {
  IME::MslStrList list;
  // This list links its nodes by real pointers, so it can live on the stack and is walked without
  // converting offsets.
  IME::MslStrList_construct(&list);
  std::vector<std::string> model;
  std::mt19937 rng(2);
  for (int i = 0; i < 200; ++i) {
    // One letter repeated one to three times, so there are only 12 different texts. Pairs such as
    // "a" and "aa" test that a prefix sorts first.
    const std::string text(1 + rng() % 3, static_cast<char>('a' + rng() % 4));
    IME::MslString s{};
    msl_char_string::constructFromCStr(&s.s, text.c_str());
    IME::MslStrList_insert(&list, IME::MslStrList_end(&list), &s);
    // The local string goes away right after the insert, so the list's element must hold the text
    // on its own.
    msl_char_string::destroy(&s.s, 0);
    model.push_back(text);
  }
  IME::MslStrList_sort(&list);
  std::stable_sort(model.begin(), model.end());
  std::vector<std::string> got;
  for (IME::MslStrNode* n = list.first; n != IME::MslStrList_end(&list); n = n->next)
    got.emplace_back(static_cast<char*>(n->value.s.body->text), n->value.s.body->length);
  EXPECT_EQ(got, model);
  IME::MslStrList_erase1(&list, list.first);
  // clear returns how many elements it removed: 200 were inserted and erase1 took one.
  EXPECT_EQ(IME::MslStrList_clear(&list), 199u);
  EXPECT_EQ(list.count, 0u);
}

TEST(MslVector, PointerVectorAgainstModel) {
  MslPtrVector v{};
  std::vector<void*> model;
  std::mt19937 rng(9);
  for (int step = 0; step < 500; ++step) {
    // The pointers are plain numbers from 0 to 999 that are stored and compared but not followed.
    void* value = reinterpret_cast<void*>(static_cast<uintptr_t>(rng() % 1000));
    const uint32_t at = model.empty() ? 0 : rng() % (model.size() + 1);
    switch (rng() % 3) {
      case 0: {
        // A count of 0 is possible, also on the first step, when the vector has no storage yet.
        const uint32_t n = rng() % 4;
        v.insert(v.data + at, n, value);
        model.insert(model.begin() + at, n, value);
        break;
      }
      case 1: {
        const uint32_t end = at + (model.size() > at ? rng() % (model.size() - at + 1) : 0);
        v.erase(v.data + at, v.data + end);
        model.erase(model.begin() + at, model.begin() + end);
        break;
      }
      default: {
        // Sizes from 0 to 39 make resize shrink as often as it grows; new entries take the given
        // value, as in the model.
        const uint32_t n = rng() % 40;
        v.resize(n, value);
        model.resize(n, value);
      }
    }
    ASSERT_EQ(std::vector<void*>(v.data, v.data + v.size), model);
    ASSERT_GE(v.capacity, v.size);
  }
  // The vector does not own what its entries point to, so freeing the storage is enough.
  IME::MslDelete(v.data);
}

// The narrow text comes with a length so that it may contain a zero byte; the wide one ends at its
// zero. The local strings are not released, because their shares pass to the returned record. The
// caller ends them with std_destroy::DestroyOne.
Argument MakeArgument(const char* narrow, size_t n, const char16_t* wide, uint32_t word) {
  MslCharString s{};
  msl_char_string::init(&s, narrow, narrow + n);
  IME::MslWideString w{};
  IME::MslWideString_ctorCStr(&w, wide);
  return {IME::MslStrFieldOf(s.body), IME::MslStrFieldOf(w.body), word};
}

// Uses the stored length and not the zero byte, so a copy that had kept all of "ab\0cd" would show
// up as five characters.
std::string NarrowOf(const Argument* a) {
  const IME::MslStrBody* b = IME::MslStrBodyAt(a->narrow);
  return std::string(static_cast<char*>(b->text), b->length);
}

TEST(MslVector, ArgumentVectorCopiesTexts) {
  const uint64_t liveBefore = kvl::ArenaLiveBytes();
  ArgumentVector v{};
  Argument zero = MakeArgument("ab\0cd", 5, u"wide", 7);
  v.push_back(&zero);
  EXPECT_EQ(NarrowOf(v.at(0)), "ab") << "only the text before the zero byte";
  EXPECT_NE(v.at(0)->narrow, zero.narrow) << "no sharing";
  EXPECT_EQ(v.at(0)->word, 7u);
  // The source goes first, which leaves the vector's element to stand on its own copies.
  std_destroy::DestroyOne(&zero);
  v.push_back(v.at(0));  // grows from capacity 1 while copying its own element
  // Three elements end up with room for four, while the copy made below gets room for exactly
  // three.
  v.push_back(v.at(1));
  EXPECT_EQ(v.size, 3u);
  EXPECT_EQ(v.capacity, 4u);
  EXPECT_EQ(NarrowOf(v.at(2)), "ab");
  ArgumentVector copy{};
  ArgumentVectorCopy(&copy, &v);
  EXPECT_EQ(copy.capacity, 3u);
  EXPECT_EQ(NarrowOf(copy.at(1)), "ab");
  online_callee::ArgumentVectorTearDown(&v);
  online_callee::ArgumentVectorTearDown(&copy);
  EXPECT_EQ(kvl::ArenaLiveBytes(), liveBefore);
}

// ---- deques

void* Ptr(uint32_t i) { return kvl::ArenaBase() + 4096 * i; }

// Reads by logical index, so the result does not depend on where in the ring the elements lie.
std::vector<const void*> Elements(const MslCdeque* d) {
  std::vector<const void*> out;
  for (uint32_t i = 0; i < d->size; ++i) out.push_back(d->at(i));
  return out;
}

// The raw position inside the buffer, which is what shows whether an element has wrapped round.
uint32_t RingPos(const MslCdeque* d, uint32_t* slot) {
  return static_cast<uint32_t>(slot - d->buffer.get());
}

TEST(MslCdeque, RingLayoutAndCursors) {
  auto* d = ArenaNew<MslCdeque>();
  d->reserve(4);
  // Four pushes fill slots 0 to 3, three pops move the start to slot 3, and the next push wraps to
  // slot 0. Index 0 is then in slot 3 and index 1 in slot 0.
  for (uint32_t i = 1; i <= 4; ++i) d->push_back(Ptr(i));
  for (int i = 0; i < 3; ++i) d->pop_front();
  d->push_back(Ptr(5));
  EXPECT_EQ(d->start, 3u);
  EXPECT_EQ(RingPos(d, d->slot(0)), 3u);
  EXPECT_EQ(RingPos(d, d->slot(1)), 0u);

  MslCdequeIter c = MslCdequeIterAt(d, 1);
  // Stepping back from index 1 goes from slot 0 to slot 3, so the cursor has to wrap and cannot
  // just decrement its pointer.
  MslCdequeIterSub(&c, 1);
  EXPECT_EQ(RingPos(d, c.slot), 3u);
  MslCdequeCursor32 c32 = MslCdequeCursorAt(d, 1);
  errdeque_callee::CdequeDecrement(&c32);
  EXPECT_EQ(c32.slot.get(), d->slot(0));
  EXPECT_EQ(c32.slot.offset(), kvl::ArenaOffset(d->slot(0)));

  // These two fill slots 1 and 2, so the ring is full with index 3 at (3 + 3) % 4 = 2.
  d->push_back(Ptr(6));
  d->push_back(Ptr(7));
  EXPECT_EQ(RingPos(d, d->slot(3)), 2u);
  // A fifth element does not fit into four slots. Growing to eight also unrolls the ring, so the
  // elements lie in order from slot 0.
  d->push_back(Ptr(8));
  EXPECT_EQ(d->capacity, 8u);
  EXPECT_EQ(d->start, 0u);
  EXPECT_EQ(Elements(d), (std::vector<const void*>{Ptr(4), Ptr(5), Ptr(6), Ptr(7), Ptr(8)}));

  // A move by -2^31 changes nothing, through every cursor operation.
  MslCdequeIter n = MslCdequeIterAt(d, 2);
  // INT_MIN has no positive counterpart in 32 bits, so an add and a subtract cannot simply be
  // turned into each other by negating the distance.
  cdeque_callee::IterAdd(&n, INT_MIN);
  MslCdequeIterSub(&n, INT_MIN);
  EXPECT_EQ(n.index, 2u);
  EXPECT_EQ(n.slot, d->slot(2));
  MslCdequeCursor32 m = MslCdequeCursorAt(d, 2);
  argdeque_callee::CursorAdd(&m, INT_MIN);
  errdeque_callee::CursorSub(&m, INT_MIN);
  MslArgumentVectorCursorAdd(&m, INT_MIN);
  EXPECT_EQ(m.index, 2u);

  // The deque came from ArenaNew and has no destructor call, so its buffer is freed by hand, and
  // before the object that names it.
  IME::MslDelete(d->buffer.get());
  kvl::ArenaFree(d);
}

TEST(MslCdeque, InsertMovesTheShorterSide) {
  auto* d = ArenaNew<MslCdeque>();
  d->reserve(16);
  for (uint32_t i = 0; i < 10; ++i) d->push_back(Ptr(i + 1));
  // Ten elements lie in slots 0 to 9. One stands before index 1 and nine after it, so the front
  // element moves, wrapping the start from 0 to 15.
  cdeque_callee::Insert(d, MslCdequeIterAt(d, 1), 1, Ptr(99));
  EXPECT_EQ(d->start, 15u) << "the one element before the index moved to the new front";
  // Now ten elements stand before index 10 and one after it, so the tail moves and the start stays
  // where it is.
  cdeque_callee::Insert(d, MslCdequeIterAt(d, 10), 1, Ptr(98));
  EXPECT_EQ(d->start, 15u);
  EXPECT_EQ(d->at(1), Ptr(99));
  EXPECT_EQ(d->at(10), Ptr(98));
  EXPECT_EQ(d->at(11), Ptr(10));
  IME::MslDelete(d->buffer.get());
  kvl::ArenaFree(d);
}

TEST(MslCdeque, ModelBasedAgainstStdDeque) {
  auto* d = ArenaNew<MslCdeque>();
  auto* copy = ArenaNew<MslCdeque>();
  std::deque<const void*> model;
  std::mt19937 rng(4);
  for (int step = 0; step < 3000; ++step) {
    const void* v = Ptr(1 + rng() % 50);
    const uint32_t at = model.empty() ? 0 : rng() % (model.size() + 1);
    switch (rng() % 6) {
      case 0:
      case 1:
        d->push_back(v);
        model.push_back(v);
        break;
      case 2: {
        const uint32_t n = rng() % 5;
        cdeque_callee::Insert(d, MslCdequeIterAt(d, at), n, v);
        model.insert(model.begin() + at, n, v);
        break;
      }
      case 3: {
        const uint32_t end = at + (model.size() > at ? rng() % (model.size() - at + 1) : 0);
        const MslCdequeIter r = MslCdequeErase(d, MslCdequeIterAt(d, at), MslCdequeIterAt(d, end));
        // The returned cursor stands at the index where the erased range began, even when the
        // range was empty.
        ASSERT_EQ(r.index, at);
        model.erase(model.begin() + at, model.begin() + end);
        break;
      }
      case 4:
        // pop_front on an empty std::deque is undefined, so the step is skipped on both sides.
        if (!model.empty()) {
          d->pop_front();
          model.pop_front();
        }
        break;
      default: {
        const MslCdequeCursor32 first = MslCdequeCursorAt(d, 0), last = MslCdequeCursorAt(d, d->size);
        // The target keeps its contents and buffer from earlier rounds, so this covers assigning
        // both longer and shorter ranges over old elements. The result lies from slot 0 even when
        // the source has wrapped.
        errdeque_callee::CdequeDoAssign(copy, &first, &last);
        ASSERT_EQ(Elements(copy), Elements(d));
        ASSERT_EQ(copy->start, 0u);
      }
    }
    ASSERT_EQ(Elements(d), std::vector<const void*>(model.begin(), model.end())) << step;
    // Cursor moves land on the entry of their index.
    if (!model.empty()) {
      MslCdequeIter c = MslCdequeIterAt(d, 0);
      // Stays below the size, so the cursor lands on a live entry; moving back by the same
      // distance must return it to the first slot.
      const int32_t k = static_cast<int32_t>(rng() % model.size());
      cdeque_callee::IterAdd(&c, k);
      ASSERT_EQ(c.slot, d->slot(k));
      MslCdequeIterSub(&c, k);
      ASSERT_EQ(c.slot, d->slot(0));
    }
  }
  IME::MslDelete(d->buffer.get());
  IME::MslDelete(copy->buffer.get());
  kvl::ArenaFree(d);
  kvl::ArenaFree(copy);
}

MslErrorDeque* NewErrorDeque() {
  auto* d = ArenaNew<MslErrorDeque>();
  // A zeroed deque has no block size, and it must be set before the first append makes a block.
  d->blockSize = gMslErrorDequeBlockSize;
  return d;
}

TEST(MslBlockDeque, FirstAppendAndCopies) {
  const uint64_t liveBefore = kvl::ArenaLiveBytes();
  MslErrorDeque* d = NewErrorDeque();
  const MslErrorMessage m{1, 2};
  MslErrorDeque_push_back(d, &m);
  EXPECT_EQ(d->map.size, 2u);
  EXPECT_EQ(*d->map.slot(1), 0u) << "the map ends in an empty entry";
  EXPECT_EQ(MslErrorDequeAt(d, 0), reinterpret_cast<MslErrorMessage*>(kvl::gArenaBase + *d->map.slot(0)));
  // Removing the only element keeps its block in the map, and the start goes to 32 instead of
  // advancing by one.
  MslErrorDeque_pop_front(d);
  EXPECT_EQ(d->map.size, 2u);
  EXPECT_EQ(d->start, 32u);

  // The copy puts its elements into one block in both cases. A hundred elements get a block of 100
  // that they fill from 0; ten sit in the middle of a block of 64, at (64 - 10) / 2 = 27.
  for (uint32_t count : {100u, 10u}) {
    MslErrorDeque* source = NewErrorDeque();
    for (uint32_t i = 0; i < count; ++i) {
      const MslErrorMessage e{i, ~i};
      MslErrorDeque_push_back(source, &e);
    }
    auto* copy = ArenaNew<MslErrorDeque>();
    errsinit_callee::DequeCopy(copy, source);
    EXPECT_EQ(copy->map.size, 2u);
    EXPECT_EQ(copy->blockSize, count == 100 ? 100u : 64u);
    EXPECT_EQ(copy->start, count == 100 ? 0u : 27u);
    // The iterator takes an absolute position, so the walk begins at the deque's start and not at
    // 0.
    MslBlockDequeIter it = MslErrorDeque_make_iterator(copy, copy->start);
    for (uint32_t i = 0; i < count; ++i) {
      ASSERT_EQ(static_cast<MslErrorMessage*>(argdeque_callee::IterDeref(&it))->first, i);
      // The iterator is not typed, so each step is told the element size.
      argdeque_callee::IterInc(&it, sizeof(MslErrorMessage));
    }
    // With flag 1 the routine frees the deque object too, which is why no kvl::ArenaFree follows.
    MslErrorDequeDestroy(copy, 1);
    MslErrorDequeDestroy(source, 1);
  }
  // Torn down and used again: the next append makes the map and a block anew.
  for (int i = 0; i < 3; ++i) MslErrorDeque_push_back(d, &m);
  errdeque_callee::TearDown(d);
  const MslErrorMessage again{7, 8};
  MslErrorDeque_push_back(d, &again);
  EXPECT_EQ(d->count, 1u);
  EXPECT_EQ(d->map.size, 2u);
  EXPECT_EQ(MslErrorDequeAt(d, 0)->second, 8u);
  // The new block is filled from its first entry again, unlike the state after the pop above.
  EXPECT_EQ(MslErrorDequeAt(d, 0), reinterpret_cast<MslErrorMessage*>(kvl::gArenaBase + *d->map.slot(0)));
  MslErrorDequeDestroy(d, 1);
  EXPECT_EQ(kvl::ArenaLiveBytes(), liveBefore);
}

TEST(MslBlockDeque, ModelBasedQueueAndIterators) {
  const uint64_t liveBefore = kvl::ArenaLiveBytes();
  MslErrorDeque* d = NewErrorDeque();
  std::deque<uint32_t> model;
  std::mt19937 rng(8);
  uint32_t next = 0;
  for (int step = 0; step < 5000; ++step) {
    // Three draws in five append, so the queue gains about one element in five steps and crosses
    // many block boundaries. An empty queue always appends.
    if (rng() % 5 < 3 || model.empty()) {
      // The second word is three times the first, so the final loop can check that both words
      // arrived.
      const MslErrorMessage e{next, next * 3};
      MslErrorDeque_push_back(d, &e);
      model.push_back(next++);
      // The start must stay below one and a half blocks, so popped blocks cannot pile up at the
      // front.
      ASSERT_LT(d->start, d->blockSize * 3 / 2) << "an append frees the leading blocks";
    } else {
      MslErrorDeque_pop_front(d);
      model.pop_front();
    }
    ASSERT_EQ(d->count, model.size());
    // The iterator walk covers the whole queue, so it runs only on every 97th step.
    if (step % 97 == 0) {
      MslBlockDequeIter it = MslErrorDeque_make_iterator(d, d->start);
      // The end iterator stands at start plus count; the walk must meet it exactly when the model
      // runs out.
      const MslBlockDequeIter end = MslErrorDeque_make_iterator(d, d->start + d->count);
      for (uint32_t v : model) {
        ASSERT_TRUE(argdeque_callee::IterNotEqual(&it, &end));
        ASSERT_EQ(static_cast<MslErrorMessage*>(argdeque_callee::IterDeref(&it))->first, v);
        argdeque_callee::IterInc(&it, sizeof(MslErrorMessage));
      }
      ASSERT_FALSE(argdeque_callee::IterNotEqual(&it, &end));
    }
  }
  for (uint32_t i = 0; i < model.size(); ++i) ASSERT_EQ(MslErrorDequeAt(d, i)->second, model[i] * 3);
  MslErrorDequeDestroy(d, 1);
  EXPECT_EQ(kvl::ArenaLiveBytes(), liveBefore);
}

TEST(MslBlockDeque, ArgumentQueueOwnsItsVectors) {
  const uint64_t liveBefore = kvl::ArenaLiveBytes();
  auto* q = ArenaNew<MslArgumentQueue>();
  online_callee::DequeCtor(&q->deque);
  // With 42 vectors to a block, the 100 appended below need at least three blocks.
  EXPECT_EQ(q->deque.blockSize, 42u);
  for (int i = 0; i < 100; ++i) {
    ArgumentVector v{};
    Argument a = MakeArgument("say", 3, u"hello", static_cast<uint32_t>(i));
    v.push_back(&a);
    // The argument and the vector are torn down in every round, so the queue can only pass the
    // later checks with its own copies.
    std_destroy::DestroyOne(&a);
    online_callee::ArgumentDequePushBack(&q->deque, &v);
    online_callee::ArgumentVectorTearDown(&v);
  }
  for (int i = 0; i < 30; ++i) online_callee::ArgumentDequePopFront(&q->deque);
  // The words count up from 0, so after 30 pops the front holds 30 and 70 vectors remain, the last
  // at index 69.
  EXPECT_EQ(MslArgumentDequeAt(&q->deque, 0)->at(0)->word, 30u);
  auto* copy = ArenaNew<MslArgumentDeque>();
  online_callee::DequeCopy(copy, &q->deque);
  EXPECT_EQ(copy->count, 70u);
  EXPECT_EQ(NarrowOf(MslArgumentDequeAt(copy, 69)->at(0)), "say");
  // The copy goes first and the source is destroyed after it, so any text owned by both would be
  // released twice.
  ArgumentDequeDestruct(copy, 1);
  ArgumentQueueDestruct(q, 1);
  EXPECT_EQ(kvl::ArenaLiveBytes(), liveBefore);
}

}  // namespace
