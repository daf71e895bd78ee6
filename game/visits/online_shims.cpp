// The online shims; see the header.
#include "game/visits/online_shims.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/online/ip_system.h"
#include "game/visits/online_control.h"
#include "game/visits/online_person.h"
#include "game/world/thing.h"
#include "host/arena.h"
#include "host/msl.h"
#include "host/string_words.h"
#include "host/tessel_system.h"

namespace {

// ---- ranges and words

uint32_t BodyLength(const IME::MslStrBody* body) { return body ? body->length : 0; }
template <typename Unit>
const Unit* BodyText(const IME::MslStrBody* body) {
  // Null bodies and null texts read as this empty text, which spares the callers a null check
  // before they read or copy.
  static const Unit kEmpty[1] = {0};
  return body && body->text ? static_cast<const Unit*>(body->text) : kEmpty;
}

// position := min(position, length); count := min(count, length - position), unsigned.
template <typename Unit>
std::basic_string<Unit> Range(const Unit* text, uint32_t length, uint32_t position, uint32_t count) {
  // The position is cut first, so the subtraction below cannot wrap. With length 5, position 3 and
  // count 10 give 2 units; position 9 becomes 5 and gives none.
  if (position > length) position = length;
  if (count > length - position) count = length - position;
  return std::basic_string<Unit>(text + position, count);
}

std::u16string WordRange(const uint32_t* source, uint32_t position, uint32_t count) {
  // A null source reads as word 0, the same value the other helpers here use for no string.
  const uint32_t word = source ? *source : 0;
  return Range(kvl::slots::WideText(word), kvl::slots::Length(word), position, count);
}

// The new word first, the old one released second: a holder may take a range of its own text.
void AssignWide(uint32_t* holder, const std::u16string& text) {
  const uint32_t fresh = kvl::slots::MakeWide(text.data(), static_cast<uint32_t>(text.size()));
  kvl::slots::Release(holder);
  *holder = fresh;
}

void SetHostWide(IME::MslStrBody*& body, const std::u16string& text) {
  // The body pointer is viewed as the LCString that holds it, so the string's own assign looks
  // after the buffer. This relies on the body being the string's first field.
  LCString* string = reinterpret_cast<LCString*>(&body);
  string->assign(text.data(), static_cast<uint32_t>(text.size()));
}

// Length 0 and a 0 first unit; the buffer stays for the string's own destructor.
void EmptyHostWide(IME::MslStrBody* body) {
  if (!body) return;
  body->length = 0;
  if (body->text) static_cast<char16_t*>(body->text)[0] = 0;
}

}  // namespace

namespace online_callee {

// The holder is taken as raw storage: what it held is overwritten, not released. The assigning
// functions are the ones to use on a holder that already owns a word.
void StringCtor(uint32_t* holder) { *holder = kvl::slots::MakeNarrow(nullptr, 0); }
bool StringDtor(uint32_t* holder, int16_t) { return kvl::slots::Release(holder); }

void StringAssign(uint32_t* holder, const MslCharString* source, uint32_t position, int32_t count) {
  const IME::MslStrBody* body = source ? source->body : nullptr;
  // A negative count becomes the largest unsigned value, which Range then cuts to whatever follows
  // the position.
  const std::string range = Range(BodyText<char>(body), BodyLength(body), position,
                                  count < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(count));
  const uint32_t fresh = kvl::slots::MakeNarrow(range.data(), static_cast<uint32_t>(range.size()));
  kvl::slots::Release(holder);
  *holder = fresh;
}

void WStringCtor(uint32_t* holder) { *holder = kvl::slots::MakeWide(nullptr, 0); }

void WStringCtorFrom(uint32_t* holder, const char16_t* text) {
  uint32_t length = 0;
  while (text && text[length]) ++length;
  *holder = kvl::slots::MakeWide(text, length);
}

void WStringAssign(uint32_t* holder, const char16_t* text, uint32_t length) {
  // With a null text the given length is ignored, since there is nothing to read.
  AssignWide(holder, std::u16string(text ? text : u"", text ? length : 0));
}

// Despite the name's likeness to the assigning functions, this fills a new holder and does not
// release an old word.
void WStringCopy(uint32_t* holder, const uint32_t* source, uint32_t position, uint32_t count) {
  const std::u16string range = WordRange(source, position, count);
  *holder = kvl::slots::MakeWide(range.data(), static_cast<uint32_t>(range.size()));
}

void WStringCopy(uint32_t* holder, const LCString* source, uint32_t position, uint32_t count) {
  const IME::MslStrBody* body = source ? source->body : nullptr;
  const std::u16string range = Range(BodyText<char16_t>(body), BodyLength(body), position, count);
  *holder = kvl::slots::MakeWide(range.data(), static_cast<uint32_t>(range.size()));
}

void NocaseWStringDtor(nocase_string* string, int16_t) {
  if (string) EmptyHostWide(string->body);
}

void WStringCtorFrom(LCString* string, const char16_t* text) {
  if (!string) return;
  SetHostWide(string->body, text ? std::u16string(text) : std::u16string());
}

// Range makes its own copy before the target is assigned, so source and target may be the same
// string.
void WStringCopy(LCString* string, const LCString* source, uint32_t position, uint32_t count) {
  if (!string) return;
  const IME::MslStrBody* body = source ? source->body : nullptr;
  SetHostWide(string->body, Range(BodyText<char16_t>(body), BodyLength(body), position, count));
}

void NocaseWStringCopy(nocase_string* string, const uint32_t* source, uint32_t position, uint32_t count) {
  if (string) SetHostWide(string->body, WordRange(source, position, count));
}

}  // namespace online_callee

namespace init_callee {
void StringFromChars(uint32_t* holder, const char* text) {
  *holder = kvl::slots::MakeNarrow(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
}
}  // namespace init_callee

namespace online_parse_callee {
void WStringAssignRange(uint32_t* holder, const LCString* source, uint32_t position, uint32_t count) {
  const IME::MslStrBody* body = source ? source->body : nullptr;
  AssignWide(holder, Range(BodyText<char16_t>(body), BodyLength(body), position, count));
}
void WStringAssignRange(uint32_t* holder, const uint32_t* source, uint32_t position, uint32_t count) {
  AssignWide(holder, WordRange(source, position, count));
}
}  // namespace online_parse_callee

namespace response_callee {
void ArgumentBStrVal(LCString* string, const Argument* argument) {
  if (!string) return;
  const uint32_t word = argument ? argument->wide : 0;
  SetHostWide(string->body, std::u16string(kvl::slots::WideText(word), kvl::slots::Length(word)));
}
}  // namespace response_callee

// ---- name trees

namespace {

// Links are arena offsets, not pointers, and 0 means no child.
struct Node {
  uint32_t left;
  uint32_t right;
  uint32_t parent;  // bit 0: the colour, always 0 here
  uint32_t key;     // a wide string word the node owns
};
// The node comes first, so the tree functions can work on a BuddyNode as a plain Node; the two
// bytes after it are the buddy's value.
struct BuddyNode {
  Node node;
  uint8_t data[2];
};

// A tree seen through its three words: count, root link and leftmost link.
struct Tree {
  uint32_t* count;
  uint32_t* root;
  uint32_t* leftmost;
  uint32_t nodeSize;
  bool caseBlind;
  // The end marker is the offset of the root link itself. It serves as the root node's parent, as
  // the result of a failed search and as the leftmost link of an empty tree.
  uint32_t End() const { return kvl::ArenaOffset(root); }
};

// The same tree must be given the same caseBlind on every call: nodes placed in one order cannot
// be found reliably by searching in the other.
Tree Set(v51126::TreeHeader3* header, bool caseBlind) {
  return {&header->count, &header->root, &header->leftmost, sizeof(Node), caseBlind};
}
Tree Buddies(v51126::TreeHeader4* header) {
  return {&header->count, &header->root, &header->leftmost, sizeof(BuddyNode), true};
}

Node* At(uint32_t offset) { return kvl::ArenaPtr<Node>::At(offset); }
// Bit 0 is masked off so that the rest can be compared and followed as an offset.
uint32_t ParentOf(const Node* node) { return node->parent & ~1u; }

struct Key {
  const char16_t* text;
  uint32_t length;
};
Key KeyOf(const IME::MslStrBody* body) { return {BodyText<char16_t>(body), BodyLength(body)}; }
Key KeyOf(uint32_t word) { return {kvl::slots::WideText(word), kvl::slots::Length(word)}; }

// Orders unit by unit, and a text that is the start of another comes first: "Ann" before "Anna".
// With case, "Zoe" comes before "anna", because "Z" is 90 and "a" is 97; case-blind it comes
// after.
bool Less(const Key& a, const Key& b, bool caseBlind) {
  const uint32_t shorter = a.length < b.length ? a.length : b.length;
  for (uint32_t i = 0; i < shorter; ++i) {
    if (caseBlind) {
      // Comparing one unit at a time lets the stored lengths decide where a text ends, so a 0 unit
      // inside it does not stop the comparison.
      const int order = NS_Tessel::_wcsnicmp(a.text + i, b.text + i, 1);
      if (order != 0) return order < 0;
    } else if (a.text[i] != b.text[i]) {
      return static_cast<uint16_t>(a.text[i]) < static_cast<uint16_t>(b.text[i]);
    }
  }
  return a.length < b.length;
}

// The node whose key equals the key, else the end marker's offset.
uint32_t Find(const Tree& tree, const Key& key) {
  // The descent keeps the smallest key that is not less than the one sought, and equality is
  // tested once at the end. With keys "b" and "d", a search for "c" keeps "d", finds "c" less than
  // it and returns the end marker.
  uint32_t candidate = 0;
  for (uint32_t at = *tree.root; at;) {
    Node* node = At(at);
    if (Less(KeyOf(node->key), key, tree.caseBlind)) {
      at = node->right;
    } else {
      candidate = at;
      at = node->left;
    }
  }
  if (candidate && !Less(key, KeyOf(At(candidate)->key), tree.caseBlind)) return candidate;
  return tree.End();
}

// Returns the new node, or null both when the key is present and when no memory is left; the tree
// is unchanged in either case. New nodes are hung in as leaves without rebalancing, so the depth
// follows the order of insertion.
Node* Insert(const Tree& tree, const Key& key) {
  uint32_t parent = tree.End();
  // This follows the link that will hold the new node, so the first node of a tree needs no
  // special case: the link is then the root itself.
  uint32_t* link = tree.root;
  for (uint32_t at = *tree.root; at;) {
    Node* node = At(at);
    if (Less(key, KeyOf(node->key), tree.caseBlind)) {
      link = &node->left;
    } else if (Less(KeyOf(node->key), key, tree.caseBlind)) {
      link = &node->right;
    } else {
      return nullptr;  // present already
    }
    parent = at;
    at = *link;
  }
  // The zeroed block already has both child links at 0, which makes the node a leaf.
  auto* node = static_cast<Node*>(kvl::ArenaAllocZeroed(tree.nodeSize));
  if (!node) return nullptr;
  node->key = kvl::slots::MakeWide(key.text, key.length);
  node->parent = parent;
  const uint32_t self = kvl::ArenaOffset(node);
  *link = self;
  // The end marker is no node, so it must be ruled out before the leftmost key is read.
  if (*tree.leftmost == tree.End() || Less(key, KeyOf(At(*tree.leftmost)->key), tree.caseBlind)) *tree.leftmost = self;
  ++*tree.count;
  return node;
}

uint32_t LeftmostBelow(uint32_t at) {
  while (At(at)->left) at = At(at)->left;
  return at;
}

// The node after this one in key order, the end marker after the last.
uint32_t Successor(const Tree& tree, uint32_t at) {
  if (At(at)->right) return LeftmostBelow(At(at)->right);
  // Without a right subtree, climbs until it comes up from a left child. If 5 has left child 3 and
  // 3 has right child 4, the climb from 4 passes 3 and stops at 5.
  for (uint32_t child = at, up = ParentOf(At(at)); up != tree.End(); child = up, up = ParentOf(At(up)))
    if (At(up)->left == child) return up;
  return tree.End();
}

// The link that holds this node: its parent's left or right link, or the root link.
uint32_t* LinkTo(const Tree& tree, uint32_t at) {
  const uint32_t up = ParentOf(At(at));
  if (up == tree.End()) return tree.root;
  return At(up)->left == at ? &At(up)->left : &At(up)->right;
}

// Unlinks the node by changing links only; keys are never moved between nodes, so the addresses of
// the other nodes stay good. Offset 0 and the end marker are ignored, which lets callers pass on
// the result of Find unchecked.
void Erase(const Tree& tree, uint32_t at) {
  if (at == 0 || at == tree.End()) return;
  Node* node = At(at);
  // Must come before the unlinking, because Successor walks the links of the node that is leaving.
  // Erasing the last node sets leftmost to the end marker.
  if (*tree.leftmost == at) *tree.leftmost = Successor(tree, at);
  const uint32_t parent = ParentOf(node);
  uint32_t* link = LinkTo(tree, at);
  if (!node->left || !node->right) {
    const uint32_t child = node->left ? node->left : node->right;
    *link = child;
    if (child) At(child)->parent = parent;
  } else {
    // With two children, the next node in order takes the place. Erasing 5 with children 3 and 8,
    // where 8 has left child 6 and 6 has right child 7, puts 7 under 8 and then 6 where 5 was,
    // with 3 and 8 below it.
    const uint32_t next = LeftmostBelow(node->right);
    Node* successor = At(next);
    // When the successor is the right child itself, its right link is already correct; the steps
    // inside would make it point to itself.
    if (next != node->right) {
      // The successor first gives its place to its own right child.
      *LinkTo(tree, next) = successor->right;
      if (successor->right) At(successor->right)->parent = ParentOf(successor);
      successor->right = node->right;
      At(node->right)->parent = next;
    }
    successor->left = node->left;
    At(node->left)->parent = next;
    successor->parent = parent;
    *link = next;
  }
  --*tree.count;
  // The node owns its key, so the word is released before the block that holds it goes back to the
  // arena.
  kvl::slots::Release(&node->key);
  kvl::ArenaFree(node);
}

// Right subtrees by recursion would follow the tree's depth; an explicit stack does not.
void Destroy(uint32_t at) {
  // Each left chain is followed directly and only right children wait on the stack. A node's links
  // are read before it is freed. The tree's header is not touched, so its count and links still
  // show the old state.
  std::vector<uint32_t> pending;
  if (at) pending.push_back(at);
  while (!pending.empty()) {
    uint32_t next = pending.back();
    pending.pop_back();
    while (next) {
      Node* node = At(next);
      if (node->right) pending.push_back(node->right);
      next = node->left;
      kvl::slots::Release(&node->key);
      kvl::ArenaFree(node);
    }
  }
}

void* Address(uint32_t offset) { return kvl::ArenaPtr<uint8_t>::At(offset); }

}  // namespace

namespace online_callee {

// A name that is not found gives the address of the end marker, not null, so a caller must compare
// the result with the address of the header's root link.
void* BuddyTreeFind(v51126::TreeHeader4* header, const nocase_string* name) {
  return Address(Find(Buddies(header), KeyOf(name ? name->body : nullptr)));
}

void* NocaseSetFind(v51126::TreeHeader3* header, const nocase_string* name) {
  return Address(Find(Set(header, true), KeyOf(name ? name->body : nullptr)));
}

void BuddyTreeInsert(v51126::TreeHeader4* header, const BuddyEntry* entry) {
  if (!entry) return;
  auto* node = reinterpret_cast<BuddyNode*>(Insert(Buddies(header), KeyOf(entry->key.body)));
  // The value is written only to a new node; a buddy already in the tree keeps its flags.
  if (node) std::memcpy(node->data, &entry->value, 2);
}

// This set tells case apart, so "Ann" and "ann" are two entries, unlike in the buddy tree.
void WStringSetInsertOne(v51126::TreeHeader3* header, const LCString* name) {
  Insert(Set(header, false), KeyOf(name ? name->body : nullptr));
}

void BuddyTreeEraseOne(v51126::TreeHeader4* header, const nocase_string* name) {
  const Tree tree = Buddies(header);
  Erase(tree, Find(tree, KeyOf(name ? name->body : nullptr)));
}

void WStringSetEraseOne(v51126::TreeHeader3* header, const LCString* name) {
  const Tree tree = Set(header, false);
  Erase(tree, Find(tree, KeyOf(name ? name->body : nullptr)));
}

bool NocaseWStringEqual(const nocase_string* a, const nocase_string* b) {
  const Key x = KeyOf(a ? a->body : nullptr), y = KeyOf(b ? b->body : nullptr);
  // Two names are equal when neither comes before the other, the same test the trees use to spot a
  // key already present.
  return !Less(x, y, true) && !Less(y, x, true);
}

}  // namespace online_callee

namespace response_callee {

void* WStringSetFind(v51126::TreeHeader3* header, const LCString* name) {
  return Address(Find(Set(header, false), KeyOf(name ? name->body : nullptr)));
}

void NocaseSetInsertOne(v51126::TreeHeader3* header, const nocase_string* name) {
  Insert(Set(header, true), KeyOf(name ? name->body : nullptr));
}

// Takes an address as returned by the finds. The end marker's address is accepted and erases
// nothing.
void NocaseSetErase(v51126::TreeHeader3* header, void* node) {
  if (!node) return;
  Erase(Set(header, true), kvl::ArenaOffset(node));
}

bool WStringEqual(const LCString* a, const uint32_t* holder) {
  const Key x = KeyOf(a ? a->body : nullptr), y = KeyOf(holder ? *holder : 0);
  // The lengths are compared first, so memcmp stays within both texts; the factor 2 turns units
  // into bytes.
  return x.length == y.length && std::memcmp(x.text, y.text, static_cast<size_t>(x.length) * 2) == 0;
}

}  // namespace response_callee

namespace chatdata_callee {
// The three destroyers can share one function because it reads only the Node part, with which a
// BuddyNode also begins.
void TreeBuddyDestroy(void*, uint32_t node) { Destroy(node); }
void TreeNocaseDestroy(void*, uint32_t node) { Destroy(node); }
void TreeWStringDestroy(void*, uint32_t node) { Destroy(node); }
}  // namespace chatdata_callee

// ---- allocator and deciding shims

namespace online_callee {

// The size alone chooses the allocator. Blocks of 3724 bytes come from COnlineControl's own
// operator new, which is asked not to throw; a request for 12 gets a zeroed arena block of 56;
// other sizes go to the host heap.
void* OperatorNew(uint32_t size) {
  if (size == 3724) return COnlineControl::operator new(size, std::nothrow);
  if (size == 12) return kvl::ArenaAllocZeroed(56);
  return IME::MslNew(size);
}

void OperatorDelete(void* block) {
  // Each block must go back where it came from, and its address tells which: arena blocks to the
  // arena, others and null to the host heap.
  if (block && kvl::InArena(block)) {
    kvl::ArenaFree(block);
  } else {
    IME::MslDelete(block);
  }
}

bool TeleportCell(void*, uint16_t thing, uint32_t cell) {
  // A server's cell outside the map teleports nobody.
  if (cell < 1 || cell > 16384) return false;
  // Cells count from 1, with 128 to a row: the low seven bits of cell - 1 are the column and the
  // bits above them the row. Cell 130 gives 129, so column 1 and row 1; cell 16384 gives 127 and
  // 127.
  const MapPos column{static_cast<uint8_t>((cell - 1) & 0x7F), 128};
  const MapPos row{static_cast<uint8_t>(((cell - 1) >> 7) & 0xFF), 128};
  return OnlineControlTeleportThing(thing, column, row);
}

bool IPSystemStartup(void*) {
  // The object lives only for this call; the caller learns just whether the startup succeeded.
  IPSystem system;
  return system.Startup() != 0;
}

}  // namespace online_callee

namespace conn_callee {
int32_t Memmove(void* destination, const void* source, int32_t length) {
  // A negative length would turn into a huge one in the cast, so it copies nothing, just as 0
  // does. Overlapping ranges are allowed.
  if (length > 0) std::memmove(destination, source, static_cast<size_t>(length));
  return 0;
}
}  // namespace conn_callee

namespace ftp_callee {
// Null reads as 0, and so does text that does not begin with a number.
int32_t Atoi(const char* text) { return text ? static_cast<int32_t>(std::strtol(text, nullptr, 10)) : 0; }
}  // namespace ftp_callee

namespace mainmenu_callee {
void ReturnUploadFilename(XnDynamicStringTemplate<char16_t>* result, const CFSOnlineSystem*) {
  if (!result) return;
  // The name is widened one char to one unit, which keeps ASCII as it is but does not decode other
  // encodings.
  const std::string name = CFSOnlineSystem::ReturnUploadFilename();
  *result = std::u16string(name.begin(), name.end()).c_str();
}

void WideStringDtor(XnDynamicStringTemplate<char16_t>* string, int16_t flag) {
  if (!string) return;
  string->~XnDynamicStringTemplate();
  // The memory is freed only for a positive flag; with 0 the string is destroyed in place, as one
  // inside another object must be.
  if (flag > 0) IME::MslDelete(string);
}
}  // namespace mainmenu_callee

namespace parklist_callee {
void WStringDtor(IME::MslWideString* string, int16_t) {
  if (!string) return;
  IME::MslStrBodyRelease(string->body);
  // Cleared so that the string no longer points at a body it has given up.
  string->body = nullptr;
}
}  // namespace parklist_callee
