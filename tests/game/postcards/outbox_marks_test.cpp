// Clearing a postcard's marks in the outbox: only the current postcard's number leaves the one mark
// list, every copy of it, and nothing happens when the cursor names no postcard.
#include <gtest/gtest.h>

#include <vector>

#include "game/postcards/outbox.h"
#include "host/arena.h"

namespace {

using Numbers = std::vector<uint32_t>;

// An arena list holding the numbers in order.
std_list_uint::List* MakeList(const Numbers& numbers) {
  auto* list = static_cast<std_list_uint::List*>(kvl::ArenaAllocZeroed(sizeof(std_list_uint::List)));
  std_list_uint::Construct(list);
  for (uint32_t n : numbers) {
    uint32_t at = 0;
    std_list_uint::Insert(&at, list, std_list_uint::HeaderOf(list), n);
  }
  return list;
}

Numbers Contents(const std_list_uint::List* list) {
  Numbers out;
  uint32_t node = list->first;
  for (uint32_t i = 0; i < list->count; ++i) {
    const auto* n = reinterpret_cast<const std_list_uint::Node*>(kvl::ArenaBase() + node);
    out.push_back(n->value);
    node = n->next;
  }
  return out;
}

void Free(std_list_uint::List* list) {
  std_list_uint::Clear(list);
  kvl::ArenaFree(list);
}

TEST(OutboxMarks, OnlyTheCurrentPostcardsNumberLeavesTheMarkList) {
  const struct {
    const char* name;
    Numbers messages;
    uint32_t cursor;
    Numbers send, remove;
    Numbers sendAfter, removeAfter;
  } cases[] = {
      {"empty outbox", {}, 0, {4, 7}, {7}, {4, 7}, {7}},
      {"cursor at the count", {4, 7, 9}, 3, {4, 7, 9}, {9}, {4, 7, 9}, {9}},
      {"cursor on the last", {4, 7, 9}, 2, {4, 7, 9}, {9}, {4, 7}, {}},
      {"marked only to send", {4, 7, 9}, 1, {1, 7, 8}, {4, 9}, {1, 8}, {4, 9}},
      {"a doubled number goes entirely", {4, 7, 9}, 0, {2, 4, 4, 5}, {3, 4, 6}, {2, 5}, {3, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outbox box;
    box.mMessages = MakeList(c.messages);
    box.mToSend = MakeList(c.send);
    box.mToDelete = MakeList(c.remove);
    box.mCursor = c.cursor;
    for (int call = 0; call < 2; ++call) {  // a second call changes nothing more
      box.UnmarkToSend();
      box.UnmarkToDelete();
      EXPECT_EQ(Contents(box.mToSend), c.sendAfter);
      EXPECT_EQ(Contents(box.mToDelete), c.removeAfter);
      EXPECT_EQ(box.mToSend->count, c.sendAfter.size());
      EXPECT_EQ(Contents(box.mMessages), c.messages);
      EXPECT_EQ(box.mCursor, c.cursor);
    }
    Free(box.mMessages);
    Free(box.mToSend);
    Free(box.mToDelete);
    box.mMessages = box.mToSend = box.mToDelete = nullptr;
  }
}

}  // namespace
