/*
 * Takes the current mail's number off the send or delete list: the number is found by walking
 * mCursor nodes along the queue, and a cursor past its end changes nothing.
 */
#include "game/postcards/outbox.h"

#include "host/arena.h"

namespace {
const std_list_uint::Node* NodeAt(uint32_t offset) {
  return reinterpret_cast<const std_list_uint::Node*>(kvl::ArenaBase() + offset);
}
}  // namespace

void Outbox::Unmark(std_list_uint::List* marks) const {
  if (!mMessages || !marks || mCursor >= mMessages->count) return;
  uint32_t node = mMessages->first;
  for (uint32_t step = 0; step < mCursor; ++step) node = NodeAt(node)->next;
  std_list_uint::Remove(marks, NodeAt(node)->value);
}

void Outbox::UnmarkToSend() { Unmark(mToSend); }
void Outbox::UnmarkToDelete() { Unmark(mToDelete); }
