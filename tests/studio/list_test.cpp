/*
 * Checks a doubly linked list, for strings and for pointers, and a wildcard matcher that is itself
 * such a list, holding its mask cut into pieces. Positions are plain void pointers:
 * GetHeadPosition gives the first, and GetNext returns a value while moving the position on. Walk
 * turns a list into a vector for comparison, and ExpectLinked follows the links both ways after
 * changes. The mask tests first fix how a mask is cut and then what those pieces match.
 */
#include "studio/XnTList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "studio/XnStringMatch.h"

namespace {

using StrList = XnCharStringList;
using Str = XnDynamicStringTemplate<char>;

std::vector<std::string> Walk(const StrList& list) {
  std::vector<std::string> out;
  // GetNext moves pos forward as it returns the text; pos becomes null after the last node, which
  // ends the loop.
  for (void* pos = list.GetHeadPosition(); pos;) out.emplace_back(list.GetNext(pos).m_text);
  return out;
}

// Both directions agree with the count and the ends.
template <typename L>
void ExpectLinked(const L& list) {
  uint32_t forward = 0, backward = 0;
  // Starting at the head keeps last null for an empty list, so the comparison with the tail holds
  // there too.
  auto* last = list.m_headNode;
  for (auto* n = list.m_headNode; n; n = n->m_nextNode) ++forward, last = n;
  for (auto* n = list.m_tailNode; n; n = n->m_prevNode) ++backward;
  EXPECT_EQ(forward, list.GetCount());
  EXPECT_EQ(backward, list.GetCount());
  EXPECT_EQ(last, list.m_tailNode);
  EXPECT_EQ(list.m_headNode == nullptr, list.GetCount() == 0);
}

void* Find(const StrList& list, const char* text) {
  Str s(text);
  return list.Find(s);
}

// The local string is gone on return, so later walks depend on the list holding its own copy.
void Add(StrList& list, const char* text) {
  Str s(text);
  list.AddTail(s);
}

TEST(StudioList, EmptyListAndRemovalFromIt) {
  StrList list;
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(list.GetHeadPosition(), nullptr);
  // Removing from an empty list is allowed and yields an empty string, or null in a list of
  // pointers.
  EXPECT_EQ(list.RemoveHead().m_length, 0u);
  EXPECT_EQ(list.RemoveTail().m_length, 0u);
  XnPtrList<int> pointers;
  EXPECT_EQ(pointers.RemoveHead(), nullptr);
  ExpectLinked(list);
}

TEST(StudioList, AddInsertRemoveKeepTheLinks) {
  StrList list;
  Add(list, "a");
  Add(list, "b");
  Add(list, "c");
  EXPECT_EQ(Walk(list), (std::vector<std::string>{"a", "b", "c"}));

  Str x("x");
  void* pos = Find(list, "b");
  ASSERT_NE(pos, nullptr);
  list.InsertBefore(x, pos);
  EXPECT_EQ(Walk(list), (std::vector<std::string>{"a", "x", "b", "c"}));
  EXPECT_EQ(list.GetCount(), 4u);
  void* head = list.GetHeadPosition();
  Str h("h"), t("t");
  list.InsertBefore(h, head);
  // A null position means the end: "t" becomes the new tail, while inserting before the head makes
  // "h" the new head.
  void* none = nullptr;
  list.InsertBefore(t, none);
  EXPECT_EQ(Walk(list), (std::vector<std::string>{"h", "a", "x", "b", "c", "t"}));
  ExpectLinked(list);

  void* tail = list.m_tailNode;
  EXPECT_EQ(std::string(list.RemoveAt(tail).m_text), "t");
  // Removing the tail must also clear the forward link of the node before it, or a forward walk
  // would run into the removed node.
  EXPECT_EQ(list.m_tailNode->m_nextNode, nullptr);
  EXPECT_EQ(std::string(list.m_tailNode->m_value.m_text), "c");
  EXPECT_EQ(std::string(list.RemoveHead().m_text), "h");
  EXPECT_EQ(std::string(list.RemoveTail().m_text), "c");
  void* middle = Find(list, "x");
  list.RemoveAt(middle);
  EXPECT_EQ(Walk(list), (std::vector<std::string>{"a", "b"}));
  ExpectLinked(list);

  EXPECT_EQ(Find(list, "Abc"), nullptr);
  Add(list, "abc");
  EXPECT_EQ(Find(list, "ab"), nullptr) << "lengths differ";
  EXPECT_EQ(Find(list, "a"), list.GetHeadPosition());
  EXPECT_NE(Find(list, "abc"), nullptr);
  EXPECT_EQ(Find(list, "Abc"), nullptr) << "case-sensitive";

  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0u);
  ExpectLinked(list);

  Add(list, "only");
  void* only = list.GetHeadPosition();
  list.RemoveAt(only);
  // Removing the sole node has to reset both ends, not just the one it was reached from.
  EXPECT_EQ(list.m_headNode, nullptr);
  EXPECT_EQ(list.m_tailNode, nullptr);
  EXPECT_EQ(list.GetCount(), 0u);
}

TEST(StudioList, PointerListFreesOnlyItsNodes) {
  // Counts its live instances through a reference to the test's own counter, so a delete made by
  // the list would show.
  struct Counted {
    explicit Counted(int& alive) : alive(alive) { ++alive; }
    ~Counted() { --alive; }
    int& alive;
  };
  int alive = 0;
  std::vector<Counted*> owned;
  {
    XnPtrList<Counted> list;
    for (int i = 0; i < 3; ++i) {
      owned.push_back(new Counted(alive));
      // Adding at the head reverses the order: owned[2] comes first and owned[0] ends up at the
      // tail.
      list.AddHead(owned.back());
    }
    EXPECT_EQ(list.GetCount(), 3u);
    void* pos = list.GetHeadPosition();
    EXPECT_EQ(list.GetNext(pos), owned[2]);
    EXPECT_EQ(list.Find(owned[0]), list.m_tailNode);
  }
  EXPECT_EQ(alive, 3) << "the objects stay with their owner";
  for (Counted* c : owned) delete c;
}

// An empty or null mask is accepted too: SetMask still returns 0 and the list has no pieces.
std::vector<std::string> Pieces(const char* mask) {
  XnStringMatch m;
  EXPECT_EQ(m.SetMask(mask), 0);
  return Walk(m);
}

// A wildcard opens a new piece and takes the plain text after it along, so "ab*cd?e" gives "ab",
// "*cd" and "?e". A wildcard followed by another usually stands alone, as in "*?*". In "ab?*?c"
// the second ? gets no piece of its own, and "*c" remains.
TEST(StudioMask, CutIntoPieces) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Pieces("abc"), V{"abc"});
  EXPECT_EQ(Pieces("ab*cd?e"), (V{"ab", "*cd", "?e"}));
  EXPECT_EQ(Pieces("*.*"), (V{"*.", "*"}));
  EXPECT_EQ(Pieces("a?c"), (V{"a", "?c"}));
  EXPECT_EQ(Pieces("?*x"), (V{"?", "*x"}));
  EXPECT_EQ(Pieces("**x"), (V{"*", "*x"}));
  EXPECT_EQ(Pieces("*?*"), (V{"*", "?", "*"}));
  EXPECT_EQ(Pieces("a*?*b"), (V{"a", "*", "?", "*b"}));
  EXPECT_EQ(Pieces("ab?*?c"), (V{"ab", "?", "*c"}));
  EXPECT_EQ(Pieces(""), V{});
  EXPECT_EQ(Pieces(nullptr), V{});
}

// A star settles for the first place its text fits and is not tried again further on. With "*b?d"
// and "abxbcd", "*b" takes the first b, ? takes x, and d then meets b, so the match fails although
// the second b would have fitted. Text left over is accepted after "*.txt" but not after "abc".
TEST(StudioMask, MatchesWithoutBacktracking) {
  const struct {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"*.txt", "a.txt", true},   {"*.txt", ".txt", true},   {"*.txt", "a.txt.bak", true},
      {"*.txt", "a.TXT", false},  {"a?c", "abc", true},      {"a?c", "ac", false},
      {"a?c", "abcd", false},     {"*b?d", "abxbcd", false}, {"a*?b", "axb", true},
      {"a*?b", "axxb", false},    {"ab?*?c", "abxc", true},  {"ab?*?c", "abc", false},
      {"*", "", true},            {"*", "any", true},        {"", "", true},
      {"", "any", true},          {"?", "", false},          {"*?*", "x", true},
      {"*?*", "", false},         {"abc", "abc", true},      {"abc", "ab", false},
      {"abc", "abcd", false},     {"?", "x", true},          {"*.w?d", "data.wad", true},
  };
  XnStringMatch m;
  for (const auto& c : cases) {
    // One matcher serves all rows, so each SetMask must replace the pieces of the mask before it.
    m.SetMask(c.mask);
    EXPECT_EQ(m.MatchString(c.name), c.match) << c.mask << " against " << c.name;
  }
  // Without any mask there are no pieces, and everything matches, just as with an empty mask.
  XnStringMatch unset;
  EXPECT_TRUE(unset.MatchString("anything"));

  m.SetMask("ab*cd");
  void* second = m.GetHeadPosition();
  // Moves past "ab" to "*cd", so the name is not required to start with "ab".
  m.GetNext(second);
  EXPECT_TRUE(m.MatchSubString("xxcd", second)) << "matching from a later piece";
}

}  // namespace
