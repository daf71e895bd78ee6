// A list reply's payload through the list decoder, as the pump hands it over: the first two bytes
// are the reply status, the rest the payload. A list never claims more records than its rows could
// hold, and the sweep frees it once the game lowers its use count.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "online/loom_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20) + 2) return 0;
  namespace lists = kvl::online::lists;
  const uint16_t status = static_cast<uint16_t>(data[0] << 8 | data[1]);
  const lists::ListAnswer answer = lists::DecodeList(status, 10, data + 2, size - 2);
  if (!answer.list) return 0;
  auto* list = static_cast<ccReceivedList<char>*>(answer.list);
  // Every row takes at least one byte of the payload.
  if (list->count < 0 || static_cast<size_t>(list->count) > size || list->useCount != 2) abort();
  const size_t held = lists::HeldLists().size();
  list->useCount = 1;
  lists::SweepHeldLists();
  if (lists::HeldLists().size() + 1 != held) abort();
  return 0;
}
