/*
 * Checks the small services the studio layer offers the game: memory blocks, the application
 * record, system event callbacks, a fixed processor description, FPU flags, linked lists,
 * rectangles, locks and integer maths. The tests call the functions directly and compare exact
 * results, edge cases included. The window name, icon and close-down request belong to the
 * process, so the test that changes them also puts them back. Most other tests work on local
 * objects.
 */
#include "studio/QdApp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "studio/QdMaths.h"
#include "studio/QdRect.h"
#include "studio/QdSemaphore.h"

namespace {

TEST(StudioMemory, AllocAndReAlloc) {
  EXPECT_EQ(QdMem_Alloc(0), nullptr);
  char* block = static_cast<char*>(QdMem_Alloc(100));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 100; ++i) block[i] = static_cast<char>(i);
  // The caller passes the old size along with the new one. The returned pointer replaces the old
  // one, which must not be used again.
  char* smaller = static_cast<char*>(QdMem_ReAlloc(block, 100, 50));
  for (int i = 0; i < 50; ++i) ASSERT_EQ(smaller[i], static_cast<char>(i));
  char* larger = static_cast<char*>(QdMem_ReAlloc(smaller, 50, 200));
  EXPECT_EQ(larger[49], 49);
  // A new size of 0 returns null without freeing, so the caller still owns the block and has to
  // free it.
  EXPECT_EQ(QdMem_ReAlloc(larger, 200, 0), nullptr) << "the old block is left alone";
  QdMem_Free(larger);
}

TEST(StudioApplication, RecordAndHostAnswers) {
  EXPECT_STREQ(QdApp_GetWindowName(), "Wendmoor");
  EXPECT_EQ(QdApp_SetWindowName("Park"), 0);
  EXPECT_STREQ(QdApp_GetWindowName(), "Park");
  const std::string longName(100, 'n');
  QdApp_SetWindowName(longName.c_str());
  // The record keeps at most 63 characters, and longer names are cut without an error.
  EXPECT_EQ(std::string(QdApp_GetWindowName()), longName.substr(0, 63));
  // A null name brings back the default, which also leaves the record as the test found it.
  QdApp_SetWindowName(nullptr);
  EXPECT_STREQ(QdApp_GetWindowName(), "Wendmoor");

  EXPECT_EQ(QdApp_GetCloseDownRequest(), 0);
  QdApp_SetCloseDownRequest(1);
  EXPECT_EQ(QdApp_GetCloseDownRequest(), 1);
  QdApp_SetCloseDownRequest(0);
  EXPECT_EQ(QdApp_GetWindowIcon(), 0);
  EXPECT_EQ(QdApp_SetWindowIcon(101), 0);
  EXPECT_EQ(QdApp_GetWindowIcon(), 101);
  QdApp_SetWindowIcon(0);  // the record is the process's

  QdApp_ProcessWindowMessages();
  EXPECT_EQ(QdApp_EnableWindowsScreenSaver(1), -1) << "the host refuses";
  // The three fields start as 1, 2 and 3, so a sum of 6 shows that the call wrote none of them.
  XnScreenMode mode{1, 2, 3};
  QdApp_GetWindowsScreenMode(&mode);
  EXPECT_EQ(mode.width + mode.height + mode.depth, 6u) << "no device context: unchanged";
}

TEST(StudioSystemEvents, NotifiesInOrderUnderTheLock) {
  // The list is static because the callback must be a plain function pointer and so cannot capture
  // anything. It is cleared first, as it would outlive a repeated run of the test.
  static std::vector<std::string> calls;
  calls.clear();
  auto record = [](int32_t event, int32_t parameter, void* user) -> int32_t {
    calls.push_back(std::string(static_cast<const char*>(user)) + std::to_string(event) + ":" +
                    std::to_string(parameter));
    return 0;
  };
  _QdSystemEventCallback registry;
  registry.EventNotification(2, 1);
  registry.EventNotification(6, 1);
  EXPECT_TRUE(calls.empty());

  registry.m_lists[2].AddTail(new _QdSEFunction{const_cast<char*>("a"), record});
  // An entry without a function sits between two real ones: it must be passed over without ending
  // the walk.
  registry.m_lists[2].AddTail(new _QdSEFunction{nullptr, nullptr});
  registry.m_lists[2].AddTail(new _QdSEFunction{const_cast<char*>("b"), record});
  registry.m_lists[3].AddTail(new _QdSEFunction{const_cast<char*>("c"), record});
  registry.EventNotification(2, 7);
  // Neither 6 nor -1 may reach a callback, and the entry in list 3 stays silent too, so only the
  // two calls for event 2 are recorded.
  registry.EventNotification(6, 7);
  registry.EventNotification(-1, 7);
  EXPECT_EQ(calls, (std::vector<std::string>{"a2:7", "b2:7"}));

  registry.DeleteAllCallbacks();
  EXPECT_EQ(registry.m_lists[2].GetCount() + registry.m_lists[3].GetCount(), 0u);
  gQdSCBack.EventNotification(4, 1);  // the process's registry is always usable
}

TEST(StudioProcessor, FixedModel) {
  wendmoor::CPU cpu;
  cpu.detect();
  EXPECT_EQ(cpu.kind, 6u);
  EXPECT_EQ(cpu.count, 1u);
  EXPECT_STREQ(cpu.name, "DuzirEdezeZA");
  EXPECT_EQ(wendmoor::gCPUClockMHz, 1000u);
  // 1000 MHz is 1,000,000,000 clocks a second, or 1,000,000 in a millisecond.
  EXPECT_EQ(wendmoor::clocks_per_millisec(), 1000000u);
}

TEST(StudioFpuFlags, CheckAfterSetAndReset) {
  XnFPUFlag flags;
  EXPECT_EQ(flags.CheckFlags(), 0);
  flags.SetFlags(0x0300, 0);
  EXPECT_EQ(flags.CheckFlags(), 1);
  flags.Reset();
  EXPECT_EQ(flags.m_set, 0);
  EXPECT_EQ(flags.CheckFlags(), 0);
  // The second argument names bits to clear. Unlike the bits asked for above, this one needs no
  // change, so the check stays at 0.
  flags.SetFlags(0, 0x0001);
  EXPECT_EQ(flags.CheckFlags(), 0) << "a bit to clear that is already clear";
}

TEST(StudioIntrusiveList, SentinelsAndInsertion) {
  XnList list;
  QdList_Init(&list);
  EXPECT_EQ(QdList_GetFirst(&list), nullptr);
  EXPECT_EQ(QdList_GetLast(&list), nullptr);
  EXPECT_EQ(list.tail, nullptr);

  XnListNode a{}, b{}, c{}, stray{};
  // The list's own address stands in for the node before the first, so inserting after it puts a
  // at the front.
  QdList_Insert(&list, reinterpret_cast<XnListNode*>(&list), &a);
  EXPECT_EQ(QdList_GetFirst(&list), &a);
  EXPECT_EQ(QdList_GetLast(&list), &a);
  QdList_Insert(&list, &a, &c);
  // Both c and b are inserted straight after a, so the later one comes first and the order is a,
  // b, c.
  QdList_Insert(&list, &a, &b);
  EXPECT_EQ(QdList_GetFirst(&list), &a);
  EXPECT_EQ(QdList_GetLast(&list), &c);
  EXPECT_EQ(a.next, &b);
  EXPECT_EQ(b.next, &c);
  EXPECT_EQ(c.prev, &b);
  // The tail field stays null whatever is inserted: it is part of the end sentinel, which the last
  // check below makes sure is not taken for a node.
  EXPECT_EQ(list.tail, nullptr);
  EXPECT_TRUE(QdList_NodeExists(&list, &b));
  EXPECT_FALSE(QdList_NodeExists(&list, &stray));
  EXPECT_FALSE(QdList_NodeExists(&list, reinterpret_cast<XnListNode*>(&list.tail)));
}

TEST(StudioGeometry, RectanglesPointsAndSizes) {
  XnRect a, b;
  QdRect_Set(&a, 0, 0, 10, 10);
  QdRect_Set(&b, 10, 0, 20, 10);
  // The intersection is written into its first argument, so a copy is used to keep a for later
  // checks.
  XnRect cut = a;
  EXPECT_FALSE(QdRect_Intersection(&cut, &b)) << "touching at an edge";
  // Edges that merely touch count as intersecting here, although the shared area is empty and the
  // call above returned false.
  EXPECT_TRUE(QdRect_Intersects(&a, &b));
  EXPECT_TRUE(a.Intersects(b));

  XnRect far;
  QdRect_Set(&far, 30, 40, 35, 45);
  // Rectangles that do not meet give an empty one at the greater left and top, 30 and 40, instead
  // of one with negative width.
  const XnRect none = a.Intersection(far);
  EXPECT_EQ(none.left, 30);
  EXPECT_EQ(none.top, 40);
  EXPECT_EQ(QdRect_Width(&none), 0);
  EXPECT_EQ(QdRect_Height(&none), 0);
  EXPECT_FALSE(QdRect_Intersects(&a, &far));

  XnRect overlap;
  // The last two arguments are a width and a height, so the right side is 5 + 10.
  QdRect_SetWindow(&overlap, 5, 5, 10, 10);
  EXPECT_EQ(overlap.right, 15);
  XnRect both = a;
  EXPECT_TRUE(QdRect_Intersection(&both, &overlap));
  EXPECT_EQ(both.left + both.top + both.right + both.bottom, 5 + 5 + 10 + 10);
  XnRect bound = a;
  QdRect_Bounding(&bound, &far);
  EXPECT_EQ(bound.right, 35);
  EXPECT_EQ(bound.bottom, 45);
  EXPECT_EQ(a.Bounding(far).left, 0);
  EXPECT_TRUE(QdRect_Contains(&bound, &a));
  EXPECT_TRUE(QdRect_Contains(&a, &a));
  EXPECT_FALSE(QdRect_Contains(&a, &bound));

  XnRect reversed;
  QdRect_Set(&reversed, 10, 8, 2, 1);
  EXPECT_FALSE(QdRect_IsNormal(&reversed));
  // Both pairs of sides are swapped, turning 10, 8, 2, 1 into 2, 1, 10, 8. The offset of -1 then
  // brings the top from 1 to 0.
  QdRect_Normalise(&reversed);
  EXPECT_EQ(reversed.left, 2);
  EXPECT_EQ(reversed.bottom, 8);
  EXPECT_TRUE(QdRect_IsNormal(&reversed));
  QdRect_Offset(&reversed, 1, -1);
  EXPECT_EQ(reversed.top, 0);
  QdRect_Empty(&reversed);
  EXPECT_TRUE(QdRect_IsEmpty(&reversed));

  XnSize size;
  QdSize_Set(&size, 4, 5);
  EXPECT_EQ(QdSize_Area(&size), 20u);
  EXPECT_FALSE(QdSize_IsNull(&size));
  XnRect fromSize;
  QdRect_SetFromSize(&fromSize, &size);
  EXPECT_EQ(fromSize.right, 4);
  XnPoint p;
  QdPoint_Set(&p, 1, 2);
  QdPoint_Offset(&p, 3, 4);
  EXPECT_EQ(p.x * 10 + p.y, 46);
}

TEST(StudioSmallServices, SemaphoreAndByteOrder) {
  _QdSemaphore semaphore;
  _QdSemaLock lock(&semaphore);
  EXPECT_EQ(lock.Lock(0), 1);
  _QdSemaLock again(&semaphore);
  // The second lock succeeds while the first is still held, so code must not count on this
  // semaphore for mutual exclusion.
  EXPECT_EQ(again.Lock(1), 1) << "excludes nothing";

  uint32_t words[2] = {0x11223344, 0xAABBCCDD};
  // The second word passes only through the block call and comes out as it went in, so that call
  // leaves the order alone. The first word then shows the same for the in-place call.
  KellsUtilities::USwapBlock32(words, 2);
  KellsUtilities::USwapInplace32(words[0]);
  EXPECT_EQ(words[0], 0x11223344u);
  EXPECT_EQ(words[1], 0xAABBCCDDu);
  EXPECT_EQ(KellsUtilities::UBinary::RotateLeft_ulong(0x80000001, 1), 3u);
  // The count is taken modulo 32: 36 acts as 4, which moves the leading digit 1 to the end.
  EXPECT_EQ(KellsUtilities::UBinary::RotateLeft_ulong(0x12345678, 36), 0x23456781u);
  EXPECT_EQ(KellsUtilities::UBinary::RotateLeft_ulong(5, 0), 5u);
}

TEST(StudioMaths, ArcTanInTurnsOf2048) {
  // Angles start at 0 for 0, -1 and grow by 512 per quarter turn towards 1, 0. Fractions are
  // dropped: 3, -4 is about 36.87 degrees, or 209.75 units, giving 209. The pair 0, 0 has no
  // direction and gets INT32_MIN.
  const struct {
    int32_t a, b, angle;
  } cases[] = {
      {0, 1, 1024},   {1, 0, 512},     {0, -1, 0},       {-1, 0, 1536},           {1, 1, 768},
      {1, -1, 256},   {-1, -1, 1792},  {-1, 1, 1280},    {0, 0, INT32_MIN},       {1000, 1, 512},
      {3, -4, 209},   {-3, 4, 1233},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wml::maths::QdMaths_ArcTan(c.a, c.b), c.angle) << c.a << ", " << c.b;
}

}  // namespace

TEST(StudioMaths, PlainRandomAndRanges) {
  uint32_t seed = 0;
  // With a seed of 0 the product vanishes and only the added constant remains. The result is also
  // the new seed.
  EXPECT_EQ(wml::maths::QdMaths_Random(seed), 1013904223u);
  EXPECT_EQ(seed, 1013904223u);
  uint32_t other = 0;
  EXPECT_EQ(wml::maths::Random(other), 1013904223u);
  const uint32_t next = 1013904223u * 1664525u + 1013904223u;
  uint32_t a = 1013904223u, b = 1013904223u;
  // A range of 0 returns the whole number, where a remainder by zero would be undefined. Otherwise
  // the result is the remainder, and the seed still keeps the full value.
  EXPECT_EQ(wml::maths::RangedRandomSlow(a, 0), next);
  EXPECT_EQ(wml::maths::QdMaths_RangedRandomSlow(b, 1000), next % 1000);
  EXPECT_EQ(b, next);
}

TEST(StudioMaths, MinMaxTiesGiveTheSecondArgument) {
  const int32_t i3 = 3, j3 = 3, i5 = 5;
  // The functions return references, so comparing addresses shows which argument was chosen even
  // when the values are equal.
  EXPECT_EQ(&QdMinInt(i3, j3), &j3);
  EXPECT_EQ(&QdMaxLong(i3, j3), &j3);
  EXPECT_EQ(&QdMinInt(i3, i5), &i3);
  EXPECT_EQ(&QdMaxLong(i5, i3), &i5);
  const uint32_t u1 = 1, u2 = 1, u7 = 7;
  EXPECT_EQ(&QdMinUInt(u1, u2), &u2);
  EXPECT_EQ(&QdMaxULong(u1, u2), &u2);
  EXPECT_EQ(&QdMaxULong(u7, u1), &u7);
  const float f1 = 1.0f, f2 = 1.0f, f0 = 0.5f;
  EXPECT_EQ(&QdMinFloat(f1, f2), &f2);
  EXPECT_EQ(&QdMinFloat(f0, f1), &f0);
}

TEST(StudioMaths, RotateRightFillsWithTheSign) {
  struct Case {
    int32_t value;
    uint32_t n;
    uint32_t expected;
  };
  // The low bits wrap to the top and are combined with a shift that copies the sign. The value -2
  // by 4 shows the difference: a plain rotation would give 0xEFFFFFFF, but the copied sign bits
  // fill the gap. A count of 0 returns the value unchanged.
  const Case cases[] = {
      {1, 1, 0x80000000u},
      {0x12345678, 8, 0x78123456u},
      {static_cast<int32_t>(0x80000001u), 1, 0xC0000000u},
      {-2, 4, 0xFFFFFFFFu},
      {0x1234, 0, 0x1234u},
  };
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<uint32_t>(KellsUtilities::UBinary::RotateRight<int>(c.value, c.n)), c.expected)
        << c.value << " by " << c.n;
}
