// The runtime library's red-black trees in their Mac layout: nodes of left, right and parent
// links (the colour in the parent word's lowest bit, 1 red), either native pointers or 32-bit
// arena offsets. The header node begins at the tree's root field, so its left link is the root
// and it is the end position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "host/arena.h"
#include "host/msl.h"
#include "host/msl_string.h"

// The links are untyped: the value lies directly behind the three words, so code holding a
// node_base* has to know the tree's Traits to reach it.
struct MslRedBlackTree {
  struct node_base {
    node_base* left;
    node_base* right;
    uintptr_t parent;  // parent address | colour
  };
  static void increment(node_base*& node);
  // The root is taken by reference because a rotation at the top puts another node there.
  static void rotate_left(node_base* x, node_base*& root);
  static void rotate_right(node_base* x, node_base*& root);
  // Colours the new node red and restores the red-black rules.
  static void balance_insert(node_base* x, node_base*& root);
  // Unlinks the node and restores the red-black rules.
  static void balance_erase(node_base* z, node_base*& root);
};

namespace msl_tree {

// Link words of the native layout.
struct NativeLinks {
  using Word = MslRedBlackTree::node_base*;
  using ParentWord = uintptr_t;
  static char* Addr(Word w) { return reinterpret_cast<char*>(w); }
  static Word Link(char* p) { return reinterpret_cast<Word>(p); }
  // Node addresses are even, so bit 0 is free for the colour and has to be masked off before use:
  // the word 0x1001 is a red node whose parent lies at 0x1000.
  static char* ParentAddr(ParentWord w) { return reinterpret_cast<char*>(w & ~ParentWord{1}); }
  static ParentWord ParentLink(char* p) { return reinterpret_cast<ParentWord>(p); }
};

// Link words of the 32-bit layout: arena offsets, 0 for none.
struct OffsetLinks {
  using Word = uint32_t;
  using ParentWord = uint32_t;
  // The walks below test the resulting pointer for null, so offset 0 has to come back as null.
  static char* Addr(Word w) { return kvl::ArenaPtr<char>::At(w); }
  static Word Link(char* p) { return kvl::ArenaPtr<char>::OffsetOf(p); }
  static char* ParentAddr(ParentWord w) { return Addr(w & ~1u); }
  static ParentWord ParentLink(char* p) { return Link(p); }
};

// Reads a node as raw bytes: left, right, parent, then the value. With 8-byte words the links lie
// at 0, 8 and 16 and the value at 24; with 4-byte offsets at 0, 4, 8 and 12. The W methods give
// the stored word for writing, the others the decoded address.
template <typename L>
struct Links {
  using Word = typename L::Word;
  using ParentWord = typename L::ParentWord;
  static Word& LeftW(char* n) { return *reinterpret_cast<Word*>(n); }
  static Word& RightW(char* n) { return *reinterpret_cast<Word*>(n + sizeof(Word)); }
  static ParentWord& ParentW(char* n) { return *reinterpret_cast<ParentWord*>(n + 2 * sizeof(Word)); }
  static char* Left(char* n) { return L::Addr(LeftW(n)); }
  static char* Right(char* n) { return L::Addr(RightW(n)); }
  static char* Parent(char* n) { return L::ParentAddr(ParentW(n)); }
  // Null counts as black, as the red-black rules treat a missing child.
  static bool IsRed(char* n) { return n && (ParentW(n) & 1); }
  static void SetRed(char* n, bool red) { ParentW(n) = (ParentW(n) & ~ParentWord{1}) | (red ? 1 : 0); }
  // Keeps the colour already stored in the word.
  static void SetParent(char* n, char* p) { ParentW(n) = L::ParentLink(p) | (ParentW(n) & 1); }
  static constexpr size_t kValueOffset = 3 * sizeof(Word);
};

// The generic algorithms over either layout; the root reference is the header's root field.
template <typename L>
struct Algo {
  using Word = typename L::Word;
  static void Increment(char*& node);
  static void RotateLeft(char* x, Word& root);
  static void RotateRight(char* x, Word& root);
  static void BalanceInsert(char* x, Word& root);
  static void BalanceErase(char* z, Word& root);
};
// These declarations stop including files from instantiating the algorithms themselves; one source
// file has to hold the matching definitions.
extern template struct Algo<NativeLinks>;
extern template struct Algo<OffsetLinks>;

void ReportInsertLengthError();

// One tree instantiation: Traits gives the layout (Links), the value, its key, order,
// construction, destruction, the node's Mac-layout size and whether a leftmost is kept.
template <typename Header, typename Traits>
class Tree {
 public:
  using L = typename Traits::Links;
  using K = Links<L>;
  using Word = typename L::Word;
  using Value = typename Traits::Value;
  using Key = typename Traits::Key;

  // Holds nothing but a reference, so a Tree can be made afresh for one call; the header has to
  // outlive it.
  explicit Tree(Header& h) : h_(h) {}

  // Only the left link of this pseudo node can be relied on. SubscriptionTreeHeader ends after
  // root, and in MslMapTreeHeader the comparison byte follows it, so reading a right or parent
  // link here would give other data.
  char* HeaderNode() const { return reinterpret_cast<char*>(&h_.root); }
  static Value* ValueOf(char* node) { return reinterpret_cast<Value*>(node + K::kValueOffset); }
  char* Root() const { return L::Addr(h_.root); }

  char* Begin() const {
    // An empty tree answers the header node, which equals the end position. Without a kept
    // leftmost the smallest node is found by walking left links down from the root.
    if constexpr (Traits::kLeftmost) return h_.count ? L::Addr(h_.leftmost) : HeaderNode();
    char* n = Root();
    if (!n) return HeaderNode();
    while (K::Left(n)) n = K::Left(n);
    return n;
  }

  // Lower-bound descent: candidate is the last node seen that is not less than the key, hence the
  // smallest such node, and one reversed comparison at the end tells equal from greater. With 20
  // over 10 and 30, looking for 25 goes right at 20, takes 30 as candidate, and gives the header
  // node because 25 is less than 30.
  char* Find(const Key& key) const {
    char* n = Root();
    char* candidate = nullptr;
    while (n) {
      if (Traits::Less(Traits::KeyOf(*ValueOf(n)), key)) {
        n = K::Right(n);
      } else {
        candidate = n;
        n = K::Left(n);
      }
    }
    if (candidate && !Traits::Less(key, Traits::KeyOf(*ValueOf(candidate)))) return candidate;
    return HeaderNode();
  }

  // Equal keys go right, so candidate ends as the greatest node not above the key, the one
  // possible duplicate. With 20 over 10 and 30, inserting 20 marks 20, turns left at 30 and
  // returns the existing node with false. Inserting 25 ends at 30 with less true and becomes its
  // left child.
  std::pair<char*, bool> InsertOne(const Value& value) {
    const Key& key = Traits::KeyOf(value);
    char* n = Root();
    if (!n) return {InsertNodeAt(HeaderNode(), true, true, value), true};
    char* last = nullptr;
    char* candidate = nullptr;
    bool wentRight = false;
    bool less = false;
    while (n) {
      last = n;
      less = Traits::Less(key, Traits::KeyOf(*ValueOf(n)));
      if (less) {
        n = K::Left(n);
      } else {
        candidate = n;
        wentRight = true;
        n = K::Right(n);
      }
    }
    if (candidate && !Traits::Less(Traits::KeyOf(*ValueOf(candidate)), key)) return {candidate, false};
    // A descent that never went right ended below the smallest node, so the new one becomes the
    // leftmost.
    return {InsertNodeAt(last, less, !wentRight, value), true};
  }

  // Trusts the caller for the position: order and duplicates are not checked here, and the chosen
  // child link is overwritten. With the header node as parent the new node becomes the root and
  // asLeft is ignored.
  char* InsertNodeAt(char* parent, bool asLeft, bool asLeftmost, const Value& value) {
    // At this count the increment below would wrap to 0, which Begin takes for an empty tree.
    if (h_.count == 0xFFFFFFFFu) ReportInsertLengthError();
    // MslNew is given the Mac node size although native links are wider, so the build stops if
    // links and value outgrow twice that size plus 32. A 2-byte value with 8-byte links needs 24 +
    // 2 = 26 bytes against a bound of 60.
    static_assert(K::kValueOffset + sizeof(Value) <= 2 * Traits::kMacNodeSize + 32);
    char* node = static_cast<char*>(IME::MslNew(Traits::kMacNodeSize));
    // Nothing is linked or counted yet, so a failed allocation leaves the tree as it was.
    if (!node) return HeaderNode();
    Traits::Construct(ValueOf(node), value);
    K::LeftW(node) = 0;
    K::RightW(node) = 0;
    K::ParentW(node) = L::ParentLink(parent);
    if (parent == HeaderNode()) {
      h_.root = L::Link(node);
    } else if (asLeft) {
      K::LeftW(parent) = L::Link(node);
    } else {
      K::RightW(parent) = L::Link(node);
    }
    ++h_.count;
    Algo<L>::BalanceInsert(node, h_.root);
    // Rotations change the shape but not the order, so the leftmost can be set after balancing.
    if constexpr (Traits::kLeftmost)
      if (asLeftmost) h_.leftmost = L::Link(node);
    return node;
  }

  // The node has to be a real member of this tree, not the end position, since its value is
  // destroyed and its memory freed.
  void Erase(char* node) {
    if constexpr (Traits::kLeftmost) {
      // The successor has to be found while the node is still linked; after BalanceErase its links
      // no longer lead there.
      if (L::Addr(h_.leftmost) == node) {
        char* next = node;
        Algo<L>::Increment(next);
        h_.leftmost = L::Link(next);
      }
    }
    Algo<L>::BalanceErase(node, h_.root);
    Traits::Destroy(ValueOf(node));
    IME::MslDelete(node);
    --h_.count;
  }

  // InsertOne refuses duplicates, so one removal is enough and the answer is 0 or 1.
  uint32_t EraseOne(const Key& key) {
    char* n = Find(key);
    if (n == HeaderNode()) return 0;
    Erase(n);
    return 1;
  }

  // Recurses into left subtrees and loops along right links, so a right chain costs no stack. The
  // right link is read before the node is freed. No balancing is done and the header keeps its old
  // values, which is why Clear resets them.
  static void Destroy(char* node) {
    while (node) {
      Destroy(K::Left(node));
      char* right = K::Right(node);
      Traits::Destroy(ValueOf(node));
      IME::MslDelete(node);
      node = right;
    }
  }

  void Clear() {
    Destroy(Root());
    h_.count = 0;
    h_.root = 0;
    // An empty tree's leftmost is its own header node, so it matches the end position.
    if constexpr (Traits::kLeftmost) h_.leftmost = L::Link(HeaderNode());
  }

 private:
  Header& h_;
};

}  // namespace msl_tree

// ---- native trees

struct MslTreeHeader {
  uint32_t count;
  MslRedBlackTree::node_base* root;
  MslRedBlackTree::node_base* leftmost;
};

struct MslMapTreeHeader {
  uint32_t count;
  MslRedBlackTree::node_base* root;
  // Tree does not read this byte; the order comes from Traits::Less. It keeps leftmost at its
  // place in the map layout.
  uint8_t comparison;
  MslRedBlackTree::node_base* leftmost;
};

struct MslTreeInsertResult {
  MslRedBlackTree::node_base* node;
  // False means that node is the entry already held under the key.
  bool inserted;
};

struct CSubscription {
  uint16_t thingId;
};

struct BuddyEntry {
  nocase_string key;
  uint16_t value;
};

struct XnDynamicStringTemplateChar;  // the studio's narrow string, not kept here

// The named instantiations share one interface; each keeps the header of its Mac layout.
template <typename Header, typename Traits>
class MslTree : public Header {
 public:
  using node_base = MslRedBlackTree::node_base;
  using Value = typename Traits::Value;
  using Key = typename Traits::Key;

  // The class adds no fields or virtual functions to Header, and each call wraps that header in a
  // temporary Tree.
  static Value* value(node_base* node) { return Impl::ValueOf(reinterpret_cast<char*>(node)); }
  node_base* header() { return N(impl().HeaderNode()); }
  node_base* begin() { return N(impl().Begin()); }
  node_base* end() { return header(); }
  node_base* find(const Key& key) { return N(impl().Find(key)); }
  MslTreeInsertResult insert_one(const Value& v) {
    const auto r = impl().InsertOne(v);
    return {N(r.first), r.second};
  }
  node_base* insert_node_at(node_base* parent, bool asLeft, bool asLeftmost, const Value& v) {
    return N(impl().InsertNodeAt(reinterpret_cast<char*>(parent), asLeft, asLeftmost, v));
  }
  void erase(node_base* node) { impl().Erase(reinterpret_cast<char*>(node)); }
  uint32_t erase_one(const Key& key) { return impl().EraseOne(key); }
  static void destroy(node_base* node) { Impl::Destroy(reinterpret_cast<char*>(node)); }
  void clear() {
    // With the flag set, an empty tree's header fields stay untouched; the traits below leave it
    // false, so clear rewrites them even then.
    if constexpr (Traits::kClearEmptyIsNoop)
      if (this->count == 0) return;
    impl().Clear();
  }

 private:
  using Impl = msl_tree::Tree<Header, Traits>;
  Impl impl() { return Impl(*static_cast<Header*>(this)); }
  static node_base* N(char* p) { return reinterpret_cast<node_base*>(p); }
};

namespace msl_tree {

// For values that plain assignment can put into raw node memory and that need no destruction. The
// 14 used for 2-byte values is three 4-byte links plus the value.
template <typename V, uint32_t kMacSize, bool kKeepsLeftmost = true>
struct ScalarTraits {
  using Links = NativeLinks;
  using Value = V;
  using Key = V;
  static constexpr uint32_t kMacNodeSize = kMacSize;
  static constexpr bool kLeftmost = kKeepsLeftmost;
  static constexpr bool kClearEmptyIsNoop = false;
  static bool Less(const Key& a, const Key& b) { return a < b; }
  static const Key& KeyOf(const Value& v) { return v; }
  static void Construct(Value* at, const Value& v) { *at = v; }
  static void Destroy(Value*) {}
};

// The leftmost flag has to stay false, as SubscriptionTreeHeader has no such field and if
// constexpr drops the code naming it. The base's Less would need an operator< that CSubscription
// lacks, but it is compiled only if called, so hiding it is enough.
struct SubscriptionTraits : ScalarTraits<CSubscription, 32, false> {
  using Key = CSubscription;
  static bool Less(const Key& a, const Key& b) { return a.thingId < b.thingId; }
  static const Key& KeyOf(const Value& v) { return v; }
};

struct WStringTraits {
  using Links = NativeLinks;
  using Value = IME::MslWideString;
  using Key = IME::MslWideString;
  static constexpr uint32_t kMacNodeSize = 32;
  static constexpr bool kLeftmost = true;
  static constexpr bool kClearEmptyIsNoop = false;
  static bool Less(const Key& a, const Key& b) { return wstring_less_callee::Lt(&a, &b); }
  static const Key& KeyOf(const Value& v) { return v; }
  // Position 0 with the length kMslNpos takes the whole string.
  static void Construct(Value* at, const Value& v) { IME::MslWideString_construct(at, &v, 0, IME::kMslNpos); }
  static void Destroy(Value* v) { IME::MslWideString_destroy(v); }
};

struct NocaseTraits {
  using Links = NativeLinks;
  using Value = nocase_string;
  using Key = nocase_string;
  static constexpr uint32_t kMacNodeSize = 32;
  static constexpr bool kLeftmost = true;
  static constexpr bool kClearEmptyIsNoop = false;
  // Two strings that this orders neither way are one key, so a second spelling is refused and the
  // first stays.
  static bool Less(const Key& a, const Key& b) { return NocaseWStringLess(&a, &b); }
  static const Key& KeyOf(const Value& v) { return v; }
  static void Construct(Value* at, const Value& v) { nocase_callee::StringCopy(at, &v); }
  // Gives back the node's share of the string body; the pointer is cleared so that the value no
  // longer refers to it.
  static void Destroy(Value* v) {
    IME::MslStrBodyRelease(v->body);
    v->body = nullptr;
  }
};

struct BuddyTraits : NocaseTraits {
  using Value = BuddyEntry;
  using Key = nocase_string;
  static constexpr uint32_t kMacNodeSize = 20;
  static const Key& KeyOf(const Value& v) { return v.key; }
  // Runs for new keys only: inserting a key already held leaves the old entry's value unchanged.
  static void Construct(Value* at, const Value& v) {
    nocase_callee::StringCopy(&at->key, &v.key);
    at->value = v.value;
  }
  // Hides the base version, which takes a bare string; the number beside the key needs no release.
  static void Destroy(Value* v) { NocaseTraits::Destroy(&v->key); }
};

}  // namespace msl_tree

struct SubscriptionTreeHeader {
  uint32_t count;
  MslRedBlackTree::node_base* root;
};

using UshortSetTree = MslTree<MslTreeHeader, msl_tree::ScalarTraits<uint16_t, 14>>;
using WcharSetTree = MslTree<MslTreeHeader, msl_tree::ScalarTraits<char16_t, 14>>;
using SubscriptionTree = MslTree<SubscriptionTreeHeader, msl_tree::SubscriptionTraits>;
using WStringTree = MslTree<MslTreeHeader, msl_tree::WStringTraits>;
using NocaseSetTree = MslTree<MslTreeHeader, msl_tree::NocaseTraits>;
using BuddyTree = MslTree<MslMapTreeHeader, msl_tree::BuddyTraits>;

// The buddy map's comparisons: an entry against a key and a key against an entry.
bool BuddyMapValueCompare_PairKey(const void* comparison, const BuddyEntry* a, const nocase_string* b);
bool BuddyMapValueCompare_KeyPair(const void* comparison, const nocase_string* a, const BuddyEntry* b);
MslRedBlackTree::node_base* BuddyTreeInsertNodeAt(BuddyTree* tree, MslRedBlackTree::node_base* parent, bool asLeft,
                                                  bool asLeftmost, const BuddyEntry* value);

namespace SubscriptionTreeOps {
void Construct(SubscriptionTree* tree);
}

// ---- 32-bit trees of the chat data: links, root and leftmost are arena offsets

namespace v51126 {

struct TreeHeader3 {
  uint32_t count;
  uint32_t root;
  uint32_t leftmost;
};

struct TreeHeader4 {
  uint32_t count;
  uint32_t root;
  uint8_t comparison;
  // Spells out the padding that puts leftmost at byte 12.
  uint8_t pad[3];
  uint32_t leftmost;
};

struct TreeInsertResult {
  uint32_t node;
  uint8_t inserted;
};

extern uint32_t gNocaseTreeCount;
extern uint32_t gWStringTreeCount;
extern uint32_t gBuddyTreeCount;
extern uint8_t gNocaseTreeInserted;
extern uint8_t gWStringTreeInserted;
extern uint8_t gNocaseTreeNotInserted;
extern uint8_t gWStringTreeNotInserted;

void NocaseTreeCtor(TreeHeader3* header, uint8_t comparison);
void WStringTreeCtor(TreeHeader3* header, uint8_t comparison);
void BuddyTreeCtor(TreeHeader4* header, uint8_t comparison);
// The key is a 32-bit string field; the node keeps a share of its body.
TreeInsertResult* NocaseTreeInsertOne(TreeInsertResult* result, TreeHeader3* header, const uint32_t* key);
TreeInsertResult* WStringTreeInsertOne(TreeInsertResult* result, TreeHeader3* header, const uint32_t* key);
void BuddyNodeDeallocate(void* node);
void WStringNodeDeallocate(void* node);

}  // namespace v51126

namespace v51070 {
uint32_t* WStringSetFind(uint32_t* result, v51126::TreeHeader3* header, const uint32_t* key);
uint32_t* NocaseSetFind(uint32_t* result, v51126::TreeHeader3* header, const uint32_t* key);
}  // namespace v51070

namespace ignore_callee {
void TreeIncrement(uint32_t& offset);
}
