/*
 * Exercises the arena as one 4 GiB aligned window from which blocks are cut upwards, each behind a
 * 16-byte header. Small requests are rounded to size classes with last-in-first-out free lists,
 * and requests above 1 MiB take 64 KiB spans and leave holes when freed. Two counters tie the
 * tests together: the high-water mark shows whether a block was cut at the top or reused, and the
 * live bytes count what callers asked for. The arena is shared by the whole process, so tests that
 * need exact marks or an empty window ask for a fresh process, while the others compare with
 * values read beforehand.
 */
#include "host/arena.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/host/fresh_process.h"

namespace {

using kvl::ArenaAlloc;
using kvl::ArenaFree;
using kvl::ArenaHighWater;

TEST(ArenaFresh, BaseFirstBlockAndClassSizes) {
  // The exact offsets below hold only while nothing else in the process has allocated, because
  // blocks are cut upwards from the first free byte.
  if (kvl::test::RanInFreshProcess()) return;
  char* base = kvl::ArenaBase();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(base) & 0xFFFFFFFFu, 0u) << "the base lies on a 4 GiB boundary";
  // The first 4096 bytes are not handed out, so offset 0 belongs to no block and can stand for
  // null in pointer fields.
  EXPECT_EQ(ArenaHighWater(), 4096u);

  void* first = ArenaAlloc(1);
  EXPECT_EQ(kvl::ArenaOffset(first), 4096u + 16u);

  struct Row {
    size_t request;
    uint64_t occupies;  // bytes of the window, header included
  };
  const Row rows[] = {
      {0, 32},       {16, 32},         {17, 48},           {512, 528},
      {513, 1040},   {1024, 1040},     {1048576, 1048592}, {1048577, 0x110000},
      {0x200000, 0x210000},
  };
  // Nothing is freed here, so each block comes from the top and the rise of the mark is its full
  // cost. A request of 17 rounds to a 32-byte body and costs 48 with its header; 513 already takes
  // a 1024-byte body; 1048577 + 16 rounds up to 0x110000. A request of 0 still costs 32 bytes but
  // adds nothing to the live count.
  for (const Row& r : rows) {
    const uint64_t top = ArenaHighWater();
    const uint64_t live = kvl::ArenaLiveBytes();
    void* p = ArenaAlloc(r.request);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ArenaHighWater() - top, r.occupies) << r.request;
    EXPECT_EQ(kvl::ArenaLiveBytes() - live, r.request) << r.request;
    EXPECT_EQ(kvl::ArenaSize(p), r.request);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  }
}

TEST(ArenaFresh, LargeBlocksReuseHolesByTheQuarterRule) {
  if (kvl::test::RanInFreshProcess()) return;
  // Requests whose span (n + 16 rounded up to 64 KiB) is exactly the given size.
  auto spanOf = [](uint64_t span) { return static_cast<size_t>(span - 16); };

  void* a = ArenaAlloc(spanOf(0x200000));
  void* b = ArenaAlloc(spanOf(0x200000));
  void* c = ArenaAlloc(spanOf(0x140000));
  ArenaAlloc(1);  // keeps the holes from touching the top
  // The order of these calls matters, since a and b are equal holes and the earlier one must win
  // later. The three neighbours also stay separate holes: merged, they would be too large for the
  // quarter rule and c would not come back.
  ArenaFree(a);
  ArenaFree(b);
  ArenaFree(c);

  // Smallest hole that fits and wastes at most a quarter: c (0x140000) for 0x120000.
  EXPECT_EQ(ArenaAlloc(spanOf(0x120000)), c);
  // Two equal holes: the one freed first.
  EXPECT_EQ(ArenaAlloc(spanOf(0x180000)), a) << "0x200000 - 0x180000 is exactly a quarter";
  // b would waste more than a quarter: the block is cut at the top instead.
  const uint64_t top = ArenaHighWater();
  // Taking b would waste 0x200000 - 0x170000 = 0x90000, and a quarter of b is 0x80000.
  void* d = ArenaAlloc(spanOf(0x170000));
  EXPECT_NE(d, b);
  EXPECT_EQ(ArenaHighWater() - top, 0x170000u);
  // A block that took a larger hole gives back only its own span.
  ArenaFree(a);
  EXPECT_EQ(ArenaAlloc(spanOf(0x200000)), b) << "a's hole is now only 0x180000";
  EXPECT_EQ(ArenaAlloc(spanOf(0x180000)), a);
}

// The window is 0xF0000000 bytes and each 256 MiB request spans 0x10010000, so at most 14 of them
// fit before the loop gets null.
TEST(ArenaFresh, ExhaustedWindowAnswersNullAndFreeingStillWorks) {
  if (kvl::test::RanInFreshProcess()) return;
  void* small = ArenaAlloc(100);
  std::vector<void*> blocks;
  while (void* p = ArenaAlloc(256u << 20)) blocks.push_back(p);
  ASSERT_GT(blocks.size(), 10u);
  const uint64_t top = ArenaHighWater();
  const uint64_t live = kvl::ArenaLiveBytes();
  EXPECT_EQ(ArenaAlloc(256u << 20), nullptr);
  // This size fits in 32 bits yet exceeds the window, and like the failure before it, it must
  // leave both counters as they were.
  EXPECT_EQ(kvl::ArenaAllocZeroed(0xFFFFFFFFu), nullptr);
  EXPECT_EQ(ArenaHighWater(), top);
  EXPECT_EQ(kvl::ArenaLiveBytes(), live);
  ArenaFree(small);
  ArenaFree(blocks.back());
  // Both kinds of block come back from what was just freed, which is the sole source left once the
  // top has no room.
  EXPECT_EQ(ArenaAlloc(100), small);
  EXPECT_EQ(ArenaAlloc(256u << 20), blocks.back());
}

TEST(Arena, RequestsLargerThanTheWindowAreRefusedWithoutWrapping) {
  kvl::ArenaBase();
  const uint64_t top = ArenaHighWater();
  const uint64_t live = kvl::ArenaLiveBytes();
  // Adding the header to SIZE_MAX would wrap to 15, and for SIZE_MAX - 100 the rounding to 64 KiB
  // would wrap, so an unchecked sum would look like a tiny request. The window size itself is
  // refused too, because the header and the reserved start need room.
  const size_t refused[] = {SIZE_MAX, SIZE_MAX - 100, SIZE_MAX - 16, SIZE_MAX - 65535 - 16,
                            kvl::kArenaWindowSize + 1, kvl::kArenaWindowSize};
  for (size_t n : refused) {
    EXPECT_EQ(ArenaAlloc(n), nullptr) << n;
    EXPECT_EQ(kvl::ArenaAllocZeroed(n), nullptr) << n;
  }
  EXPECT_EQ(ArenaHighWater(), top);
  EXPECT_EQ(kvl::ArenaLiveBytes(), live);
  // An ordinary request afterwards gets a block of its own.
  char* a = static_cast<char*>(ArenaAlloc(64));
  char* b = static_cast<char*>(ArenaAlloc(64));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  ArenaFree(a);
  ArenaFree(b);
}

// Requests of 100, 110 and 97 all round to 112 and so share one list. Freeing a and then b puts b
// on top, hence the order in which they come back.
TEST(Arena, ClassBlocksAreReusedLastInFirstOutWithoutClearing) {
  char* a = static_cast<char*>(ArenaAlloc(100));
  char* b = static_cast<char*>(ArenaAlloc(110));  // same class (112 bytes)
  memset(a, 0xAB, 100);
  ArenaFree(a);
  ArenaFree(b);
  EXPECT_EQ(ArenaAlloc(100), b);
  EXPECT_EQ(ArenaAlloc(97), a);
  EXPECT_EQ(static_cast<unsigned char>(a[50]), 0xAB) << "a reused body keeps its old bytes";
  ArenaFree(a);
  // The block still holds 0xAB at byte 50, so a zero there proves that the zeroing call clears
  // reused memory and does not rely on fresh pages.
  char* z = static_cast<char*>(kvl::ArenaAllocZeroed(100));
  EXPECT_EQ(z, a);
  EXPECT_EQ(z[50], 0);
  ArenaFree(z);
  ArenaFree(b);
  ArenaFree(nullptr);
}

TEST(Arena, OffsetsAtTheWindowEdges) {
  char* base = kvl::ArenaBase();
  EXPECT_TRUE(kvl::InArena(base));
  EXPECT_EQ(kvl::ArenaOffset(base + kvl::kArenaWindowSize - 1), 0xEFFFFFFFu);
  EXPECT_FALSE(kvl::InArena(base + kvl::kArenaWindowSize));
  EXPECT_FALSE(kvl::InArena(nullptr));
  const char* message = "an address outside the arena cannot be kept in a 32-bit pointer field";
  // The conversion stops the process for null as well, whereas the typed pointer's OffsetOf maps
  // null to 0. Each death check runs in a child process, so the test goes on.
  EXPECT_DEATH(kvl::ArenaOffset(base + kvl::kArenaWindowSize), message);
  EXPECT_DEATH(kvl::ArenaOffset(nullptr), message);
}

TEST(Arena, TypedPointerFieldsHoldOffsets) {
  struct Node {
    int32_t value;
    kvl::ArenaPtr<Node> next;
  };
  static_assert(sizeof(Node) == 8);
  Node* a = static_cast<Node*>(kvl::ArenaAllocZeroed(sizeof(Node)));
  Node* b = static_cast<Node*>(kvl::ArenaAllocZeroed(sizeof(Node)));
  // A zeroed record needs no further setup: offset 0 reads as a null pointer.
  EXPECT_EQ(a->next.get(), nullptr);
  EXPECT_EQ(a->next.offset(), 0u);
  a->next = b;
  b->value = 7;
  EXPECT_EQ(a->next.offset(), kvl::ArenaOffset(b));
  EXPECT_EQ(a->next->value, 7);
  a->next = nullptr;
  EXPECT_FALSE(a->next);
  // The same conversion for layouts that keep the field as a plain word.
  EXPECT_EQ(kvl::ArenaPtr<Node>::At(0), nullptr);
  EXPECT_EQ(kvl::ArenaPtr<Node>::OffsetOf(nullptr), 0u);
  EXPECT_EQ(kvl::ArenaPtr<Node>::At(kvl::ArenaPtr<Node>::OffsetOf(b)), b);
  EXPECT_EQ(kvl::ArenaPtr<Node>::FromOffset(kvl::ArenaOffset(b))->value, 7);
  ArenaFree(a);
  ArenaFree(b);
}

TEST(Arena, ConversionsRaceWithAllocationWithoutALock) {
  // Run under ThreadSanitizer: the base is read while other threads allocate and free.
  char* const base = kvl::ArenaBase();
  std::vector<std::thread> threads;
  std::atomic<bool> failed{false};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // Odd threads convert real blocks and even ones convert null, so freeing null runs at the
        // same time as real frees.
        void* block = t % 2 ? ArenaAlloc(64) : nullptr;
        const uint32_t offset = kvl::ArenaPtr<void>::OffsetOf(block);
        if (kvl::ArenaPtr<void>::At(offset) != block || kvl::ArenaBase() != base) failed = true;
        ArenaFree(block);
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(failed);
}

TEST(Arena, GlobalDeleteSendsEachBlockHome) {
  void* arenaBlock = ArenaAlloc(40);
  // The address is kept as an integer because the pointer itself must not be used once the block
  // is freed.
  const uintptr_t where = reinterpret_cast<uintptr_t>(arenaBlock);
  const uint64_t live = kvl::ArenaLiveBytes();
  ::operator delete(arenaBlock);
  EXPECT_EQ(kvl::ArenaLiveBytes(), live - 40);
  void* again = ArenaAlloc(40);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(again), where) << "the block went back to its class list";
  ::operator delete[](again, size_t{40});

  int* heap = new int[4];
  EXPECT_FALSE(kvl::InArena(heap));
  delete[] heap;
  // The count is still 40 lower, which shows that the sized array delete returned the block and
  // that deleting heap memory left the arena alone.
  EXPECT_EQ(kvl::ArenaLiveBytes(), live - 40);
  ::operator delete(nullptr);
}

TEST(ArenaDeath, FatalChecksName) {
  char* block = static_cast<char*>(kvl::ArenaAllocZeroed(100));
  EXPECT_DEATH(
      {
        ArenaFree(block);
        ArenaFree(block);
      },
      "arena: block freed twice \\(0x");
  EXPECT_DEATH(ArenaFree(kvl::ArenaBase() + ArenaHighWater() + 64), "arena: freeing a block that is not from the arena");
  int onStack = 0;
  EXPECT_DEATH(ArenaFree(&onStack), "freeing a block that is not from the arena");
  // The address lies inside the live 100-byte body and is 16-byte aligned, so alignment alone
  // cannot expose it. The body was zeroed, so the bytes where a header would lie hold zeros.
  EXPECT_DEATH(ArenaFree(block + 32), "arena: freeing what is not a block");
  EXPECT_DEATH(kvl::ArenaSize(block + 32), "arena: size of what is not a live block");
  // The double free happened in a child process, so here the block is still live and is freed
  // once.
  ArenaFree(block);
}

}  // namespace
