// Red-black tree algorithms over native and 32-bit links, and the named trees of the game code.
#include "host/msl_tree.h"

#include "host/msl_string.h"

namespace msl_tree {

// Steps to the in-order successor: the leftmost node of the right subtree, or else the first
// ancestor reached from its left side. From the largest node the climb passes the root and stops
// on the header, which serves as the end position, so the result there is the header and not null.
template <typename L>
void Algo<L>::Increment(char*& node) {
  using K = Links<L>;
  if (K::Right(node)) {
    node = K::Right(node);
    while (K::Left(node)) node = K::Left(node);
    return;
  }
  // Only the left link is compared: the header's left link is the root, so the climb ends there.
  char* parent = K::Parent(node);
  while (K::Left(parent) != node) {
    node = parent;
    parent = K::Parent(parent);
  }
  node = parent;
}

// Lifts x's right child y into x's place and hangs x under y's left, keeping the in-order
// sequence. The right child must exist, since y is dereferenced at once. No colours are chosen
// here; the balancing callers set them around the call.
template <typename L>
void Algo<L>::RotateLeft(char* x, Word& root) {
  using K = Links<L>;
  char* y = K::Right(x);
  // y's left subtree holds values between x and y, so it becomes x's right subtree. This must
  // precede the write of y's left link, which would lose it.
  K::RightW(x) = K::LeftW(y);
  if (K::Left(y)) K::SetParent(K::Left(y), x);
  char* parent = K::Parent(x);
  K::SetParent(y, parent);
  // The root is tested first because its parent is the header, and the link to update is then the
  // caller's root word.
  if (L::Addr(root) == x)
    root = L::Link(y);
  else if (K::Left(parent) == x)
    K::LeftW(parent) = L::Link(y);
  else
    K::RightW(parent) = L::Link(y);
  K::LeftW(y) = L::Link(x);
  K::SetParent(x, y);
}

// Mirror of RotateLeft: x's left child must exist and rises into x's place, while its right
// subtree moves under x.
template <typename L>
void Algo<L>::RotateRight(char* x, Word& root) {
  using K = Links<L>;
  char* y = K::Left(x);
  K::LeftW(x) = K::RightW(y);
  if (K::Right(y)) K::SetParent(K::Right(y), x);
  char* parent = K::Parent(x);
  K::SetParent(y, parent);
  if (L::Addr(root) == x)
    root = L::Link(y);
  else if (K::Right(parent) == x)
    K::RightW(parent) = L::Link(y);
  else
    K::LeftW(parent) = L::Link(y);
  K::RightW(y) = L::Link(x);
  K::SetParent(x, y);
}

// Expects x to be already linked as a leaf. Painting it red leaves the black count of every path
// unchanged, so the only rule that can break is a red node under a red parent, and the loop
// repairs that upwards.
template <typename L>
void Algo<L>::BalanceInsert(char* x, Word& root) {
  using K = Links<L>;
  K::SetRed(x, true);
  // A red parent is never the root, which is kept black, so the grandparent read below is a real
  // node.
  while (x != L::Addr(root) && K::IsRed(K::Parent(x))) {
    char* parent = K::Parent(x);
    char* grand = K::Parent(parent);
    if (parent == K::Left(grand)) {
      char* uncle = K::Right(grand);
      // With a red uncle, recolouring is enough: the grandparent's black moves down to both
      // children. The grandparent is now red and may clash with its own parent, so the loop goes
      // on from there.
      if (K::IsRed(uncle)) {
        K::SetRed(parent, false);
        K::SetRed(uncle, false);
        K::SetRed(grand, true);
        x = grand;
      } else {
        // An inner grandchild is first turned into an outer one. Inserting 3, 1, 2 gives 2 as
        // right child of 1; rotating at 1 puts 2 above 1, and the rotation at 3 then leaves 2 on
        // top of 1 and 3.
        if (x == K::Right(parent)) {
          x = parent;
          RotateLeft(x, root);
        }
        K::SetRed(K::Parent(x), false);
        K::SetRed(K::Parent(K::Parent(x)), true);
        RotateRight(K::Parent(K::Parent(x)), root);
      }
    } else {
      char* uncle = K::Left(grand);
      if (K::IsRed(uncle)) {
        K::SetRed(parent, false);
        K::SetRed(uncle, false);
        K::SetRed(grand, true);
        x = grand;
      } else {
        if (x == K::Left(parent)) {
          x = parent;
          RotateRight(x, root);
        }
        K::SetRed(K::Parent(x), false);
        K::SetRed(K::Parent(K::Parent(x)), true);
        RotateLeft(K::Parent(K::Parent(x)), root);
      }
    }
  }
  // Recolouring may have climbed to the root and left it red, and a first node arrives here red as
  // well.
  K::SetRed(L::Addr(root), false);
}

// Unlinks z and restores the balance. A node with two children is replaced by relinking its
// successor, not by copying values, so other nodes keep their addresses. z is not freed, and only
// the root word is updated: count and leftmost are left to the caller.
template <typename L>
void Algo<L>::BalanceErase(char* z, Word& root) {
  using K = Links<L>;
  auto replaceChild = [&](char* parent, char* old, char* now) {
    if (L::Addr(root) == old)
      root = L::Link(now);
    else if (K::Left(parent) == old)
      K::LeftW(parent) = L::Link(now);
    else
      K::RightW(parent) = L::Link(now);
  };
  // y is the node leaving its old position, z itself or its successor, and x is the child that
  // fills the gap, possibly null.
  char* y = z;
  char* x;
  if (!K::Left(y)) {
    x = K::Right(y);
  } else if (!K::Right(y)) {
    x = K::Left(y);
  } else {
    y = K::Right(y);
    while (K::Left(y)) y = K::Left(y);
    x = K::Right(y);
  }
  // Read before y takes over z's parent word, which also carries the colour. What the tree loses
  // is y's old colour, because z's colour stays in place.
  const bool removedRed = K::IsRed(y);
  // Tracked separately because x may be null and then has no parent link to follow.
  char* xParent;
  if (y != z) {
    K::SetParent(K::Left(z), y);
    K::LeftW(y) = K::LeftW(z);
    // A successor deeper in the right subtree is a left child, so x takes its place there. If y is
    // z's own right child, its right link is already correct and y itself becomes x's parent.
    if (y != K::Right(z)) {
      xParent = K::Parent(y);
      if (x) K::SetParent(x, xParent);
      K::LeftW(xParent) = L::Link(x);
      K::RightW(y) = K::RightW(z);
      K::SetParent(K::Right(z), y);
    } else {
      xParent = y;
    }
    replaceChild(K::Parent(z), z, y);
    K::ParentW(y) = K::ParentW(z);  // z's parent with z's colour
  } else {
    xParent = K::Parent(y);
    if (x) K::SetParent(x, xParent);
    replaceChild(K::Parent(z), z, x);
  }
  if (removedRed) return;
  // Paths through x are one black node short. The shortage ends at the root, where it affects all
  // paths alike, or at a red x, which is painted black after the loop. The sibling w is not null,
  // since its side still has the black node missing here.
  while (x != L::Addr(root) && !K::IsRed(x)) {
    if (x == K::Left(xParent)) {
      char* w = K::Right(xParent);
      // A red sibling is rotated above the parent, which gives x a black sibling for the cases
      // below.
      if (K::IsRed(w)) {
        K::SetRed(w, false);
        K::SetRed(xParent, true);
        RotateLeft(xParent, root);
        w = K::Right(xParent);
      }
      // Making w red shortens its side too, so the shortage moves up to the parent.
      if (!K::IsRed(K::Left(w)) && !K::IsRed(K::Right(w))) {
        K::SetRed(w, true);
        x = xParent;
        xParent = K::Parent(xParent);
      } else {
        // Only the inner nephew is red, so it is rotated outwards; the final rotation needs a red
        // outer one.
        if (!K::IsRed(K::Right(w))) {
          K::SetRed(K::Left(w), false);
          K::SetRed(w, true);
          RotateRight(w, root);
          w = K::Right(xParent);
        }
        // Example: black 2 with black children 1 and 3, and red 4 under 3. Erasing 1 makes 3 the
        // root with 2 and 4 black, so each path has two black nodes again.
        K::SetRed(w, K::IsRed(xParent));
        K::SetRed(xParent, false);
        if (K::Right(w)) K::SetRed(K::Right(w), false);
        RotateLeft(xParent, root);
        x = L::Addr(root);
        break;
      }
    } else {
      char* w = K::Left(xParent);
      if (K::IsRed(w)) {
        K::SetRed(w, false);
        K::SetRed(xParent, true);
        RotateRight(xParent, root);
        w = K::Left(xParent);
      }
      if (!K::IsRed(K::Right(w)) && !K::IsRed(K::Left(w))) {
        K::SetRed(w, true);
        x = xParent;
        xParent = K::Parent(xParent);
      } else {
        if (!K::IsRed(K::Left(w))) {
          K::SetRed(K::Right(w), false);
          K::SetRed(w, true);
          RotateLeft(w, root);
          w = K::Left(xParent);
        }
        K::SetRed(w, K::IsRed(xParent));
        K::SetRed(xParent, false);
        if (K::Left(w)) K::SetRed(K::Left(w), false);
        RotateRight(xParent, root);
        x = L::Addr(root);
        break;
      }
    }
  }
  if (x) K::SetRed(x, false);
}

// The template bodies are in this source file, so other sources can link only against these two
// instantiations.
template struct Algo<NativeLinks>;
template struct Algo<OffsetLinks>;

// Returns normally, because the length error is logged and not thrown; a caller must handle the
// refused insert itself.
void ReportInsertLengthError() { IME::ThrowLengthError("tree::insert length error"); }

}  // namespace msl_tree

// ---- native entry points

namespace {
using Native = msl_tree::Algo<msl_tree::NativeLinks>;
char* C(MslRedBlackTree::node_base* n) { return reinterpret_cast<char*>(n); }
}  // namespace

void MslRedBlackTree::increment(node_base*& node) {
  // Algo takes a reference to char*, which cannot bind to a node_base*, so the step runs on a
  // local that is written back.
  char* n = C(node);
  Native::Increment(n);
  node = reinterpret_cast<node_base*>(n);
}
void MslRedBlackTree::rotate_left(node_base* x, node_base*& root) { Native::RotateLeft(C(x), root); }
void MslRedBlackTree::rotate_right(node_base* x, node_base*& root) { Native::RotateRight(C(x), root); }
void MslRedBlackTree::balance_insert(node_base* x, node_base*& root) { Native::BalanceInsert(C(x), root); }
void MslRedBlackTree::balance_erase(node_base* z, node_base*& root) { Native::BalanceErase(C(z), root); }

// Entry-against-key order; the KeyPair form below takes the operands the other way round. Both are
// needed to find a match, which is when neither side is less.
bool BuddyMapValueCompare_PairKey(const void*, const BuddyEntry* a, const nocase_string* b) {
  return NocaseWStringLess(&a->key, b);
}

bool BuddyMapValueCompare_KeyPair(const void*, const nocase_string* a, const BuddyEntry* b) {
  return NocaseWStringLess(a, &b->key);
}

MslRedBlackTree::node_base* BuddyTreeInsertNodeAt(BuddyTree* tree, MslRedBlackTree::node_base* parent, bool asLeft,
                                                  bool asLeftmost, const BuddyEntry* value) {
  return tree->insert_node_at(parent, asLeft, asLeftmost, *value);
}

namespace SubscriptionTreeOps {
void Construct(SubscriptionTree* tree) {
  tree->count = 0;
  tree->root = nullptr;
}
}  // namespace SubscriptionTreeOps

// ---- 32-bit trees

namespace v51126 {

// Starting counts copied into new tree headers by the constructors below; they must stay zero for
// a new tree to count as empty.
uint32_t gNocaseTreeCount = 0;
uint32_t gWStringTreeCount = 0;
uint32_t gBuddyTreeCount = 0;
uint8_t gNocaseTreeInserted = 1;
uint8_t gWStringTreeInserted = 1;
uint8_t gNocaseTreeNotInserted = 0;
uint8_t gWStringTreeNotInserted = 0;

namespace {

// A node's value is a 32-bit string field; the node holds one share of the body.
template <bool kNocase>
struct FieldTraits {
  using Links = msl_tree::OffsetLinks;
  using Value = uint32_t;
  using Key = uint32_t;
  static constexpr uint32_t kMacNodeSize = 16;
  static constexpr bool kLeftmost = true;
  static constexpr bool kClearEmptyIsNoop = false;
  static const Key& KeyOf(const Value& v) { return v; }
  // A field without a body compares as empty text. If the common part is equal the shorter text is
  // less: "ab" against "abc" compares two units, finds no difference and answers 2 < 3.
  static bool Less(const Key& a, const Key& b) {
    const IME::MslStrBody* x = IME::MslStrBodyAt(a);
    const IME::MslStrBody* y = IME::MslStrBodyAt(b);
    const char16_t* tx = x ? static_cast<const char16_t*>(x->text) : u"";
    const char16_t* ty = y ? static_cast<const char16_t*>(y->text) : u"";
    const uint32_t nx = x ? x->length : 0, ny = y ? y->length : 0;
    if constexpr (kNocase) return MslNocaseOrder(tx, nx, ty, ny) < 0;
    const uint32_t common = nx < ny ? nx : ny;
    const int r = common ? IME::MslWmemcmp(tx, ty, common) : 0;
    return r ? r < 0 : nx < ny;
  }
  // Goes through the string constructor so that the node gets its own share, which Destroy later
  // gives back. An unshareable body is copied, so the stored offset may differ from the key's.
  static void Construct(Value* at, const Value& v) {
    IME::MslWideString copy{};
    const IME::MslWideString source{IME::MslStrBodyAt(v)};
    IME::MslWideString_construct(&copy, &source, 0, IME::kMslNpos);
    *at = IME::MslStrFieldOf(copy.body);
  }
  static void Destroy(Value* v) {
    IME::MslStrBodyRelease(IME::MslStrBodyAt(*v));
    *v = 0;
  }
};

// An empty tree's leftmost is the root word's own offset, the same header position Increment ends
// on, so begin equals end. The header must therefore lie in the arena and cannot simply be copied
// elsewhere byte by byte.
void Ctor3(TreeHeader3* header, uint32_t count) {
  header->count = count;
  header->root = 0;
  header->leftmost = kvl::ArenaPtr<const void>::OffsetOf(&header->root);
}

template <bool kNocase>
TreeInsertResult* InsertOne(TreeInsertResult* result, TreeHeader3* header, const uint32_t* key, uint8_t inserted,
                            uint8_t notInserted) {
  msl_tree::Tree<TreeHeader3, FieldTraits<kNocase>> tree(*header);
  const auto r = tree.InsertOne(*key);
  result->node = msl_tree::OffsetLinks::Link(r.first);
  result->inserted = r.second ? inserted : notInserted;
  return result;
}

}  // namespace

// The comparison byte is ignored here and in the wide string form, as their headers have no field
// for it; BuddyTreeCtor stores it.
void NocaseTreeCtor(TreeHeader3* header, uint8_t) { Ctor3(header, gNocaseTreeCount); }
void WStringTreeCtor(TreeHeader3* header, uint8_t) { Ctor3(header, gWStringTreeCount); }

void BuddyTreeCtor(TreeHeader4* header, uint8_t comparison) {
  header->count = gBuddyTreeCount;
  header->root = 0;
  header->comparison = comparison;
  header->leftmost = kvl::ArenaPtr<const void>::OffsetOf(&header->root);
}

// Keys that differ only in case count as equal here, while WStringTreeInsertOne keeps them apart.
TreeInsertResult* NocaseTreeInsertOne(TreeInsertResult* result, TreeHeader3* header, const uint32_t* key) {
  return InsertOne<true>(result, header, key, gNocaseTreeInserted, gNocaseTreeNotInserted);
}

TreeInsertResult* WStringTreeInsertOne(TreeInsertResult* result, TreeHeader3* header, const uint32_t* key) {
  return InsertOne<false>(result, header, key, gWStringTreeInserted, gWStringTreeNotInserted);
}

// Frees the node's memory only; a string share held in its value has to be released beforehand.
void BuddyNodeDeallocate(void* node) { IME::MslDelete(node); }
void WStringNodeDeallocate(void* node) { IME::MslDelete(node); }

}  // namespace v51126

namespace v51070 {

namespace {
// Writes the found position as a 32-bit link into the caller's result and hands the same pointer
// back.
template <bool kNocase>
uint32_t* Find(uint32_t* result, v51126::TreeHeader3* header, const uint32_t* key) {
  msl_tree::Tree<v51126::TreeHeader3, v51126::FieldTraits<kNocase>> tree(*header);
  *result = msl_tree::OffsetLinks::Link(tree.Find(*key));
  return result;
}
}  // namespace

uint32_t* WStringSetFind(uint32_t* result, v51126::TreeHeader3* header, const uint32_t* key) {
  return Find<false>(result, header, key);
}
uint32_t* NocaseSetFind(uint32_t* result, v51126::TreeHeader3* header, const uint32_t* key) {
  return Find<true>(result, header, key);
}

}  // namespace v51070

namespace ignore_callee {
// Advances an offset in place by way of a native address. Past the last node it becomes the offset
// of the header's root word, not 0, so loops must compare with that.
void TreeIncrement(uint32_t& offset) {
  char* node = msl_tree::OffsetLinks::Addr(offset);
  msl_tree::Algo<msl_tree::OffsetLinks>::Increment(node);
  offset = msl_tree::OffsetLinks::Link(node);
}
}  // namespace ignore_callee
