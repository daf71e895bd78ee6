// Render memory: the two ends of the primitive table, the pools, scratch space and the order in
// which leftover primitives are drawn.
#include "engine/draw/render_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/core/display.h"
#include "engine/core/engine_util.h"
#include "engine/core/system.h"
#include "tests/engine/recording_draw_primitive.h"

namespace {

// A back end that records what it is asked to draw; blend modes with bit 0 are drawn at once.
class RecordingBatcher : public CDrawPrimitiveRecording {
 public:
  // Bit 0 is declared instant here and tested again in Execute, so the two must be changed
  // together.
  RecordingBatcher() { md_InstantModes = 1; }
  int Execute(SPrimitive* p) override {
    if (p->md_BlendMode & 1) {
      instant.push_back(p->mf_Depth);
      return 1;
    }
    drawn.push_back(p->mf_Depth);
    // The draw is recorded before the result is decided. With failAt at 1 the first call returns 1
    // and the second returns 0, yet both depths are in the list; a negative failAt never fails.
    // Instant draws are not counted.
    return failAt < 0 || static_cast<int>(drawn.size()) <= failAt ? 1 : 0;
  }
  std::vector<float> drawn, instant;
  int failAt = -1;
};

class RenderMemory : public testing::Test {
 protected:
  // The recording back end is swapped in after Init, and the former one and the display flags are
  // kept for TearDown.
  void SetUp() override {
    gei_ErrorHandler.Clear();
    ASSERT_EQ(RenderMemory_Init(), 1);
    memory = gei_RenderMemory;
    previous = gei_DrawPrimitive;
    gei_DrawPrimitive = &batcher;
    savedFlags = gei_Display.md_Flags;
  }
  void TearDown() override {
    // The batcher dies with the fixture, so the global pointer must be moved off it first.
    gei_DrawPrimitive = previous;
    gei_Display.md_Flags = savedFlags;
    EXPECT_EQ(RenderMemory_Close(), 1);
    // The second close returns 0, which shows that the first one really removed the instance.
    EXPECT_EQ(RenderMemory_Close(), 0);
  }
  // One committed primitive of four vertices and six indices at that depth.
  SPrimitive* Add(uint32_t flags, float depth, uint32_t kind = 0) {
    // LoadInfo hands out a slot and pointers into the pool, and SaveInfo commits them. A full
    // table gives null, and then nothing may be saved.
    SPrimitive* p = memory->LoadInfo(flags);
    if (!p) return nullptr;
    p->mf_Depth = depth;
    p->md_BlendMode = kind;
    p->md_NumVertices = 4;
    p->md_NumIndices = 6;
    // SaveInfo takes the ends of the data written, not sizes: four vertices of 32 bytes are 128
    // bytes, six 16-bit indices are 12.
    memory->SaveInfo(static_cast<uint8_t*>(p->mps_Vertices) + 4 * 32, p->mps_Indices + 6);
    return p;
  }
  CRenderMemory* memory = nullptr;
  CDrawPrimitive* previous = nullptr;
  RecordingBatcher batcher;
  uint32_t savedFlags = 0;
};

TEST_F(RenderMemory, StartsEmptyAndRefusesASecondInstance) {
  EXPECT_EQ(RenderMemory_Init(), 0);
  // Static primitives fill the table from slot 65535 downwards and dynamic ones from slot 0
  // upwards, so the two share its free middle.
  EXPECT_EQ(memory->md_StaticNext, 65535);
  EXPECT_EQ(memory->md_DynamicCount, 0);
  EXPECT_EQ(memory->ExecuteUnrenderedPrimitives(), 1);
  EXPECT_TRUE(batcher.drawn.empty());
}

TEST_F(RenderMemory, PoolsAdvanceOnlyWhenCommitted) {
  SPrimitive* a = Add(CRENDERMEMORYFLAGS_DYNAMIC, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(memory->md_DynamicCount, 1);
  EXPECT_EQ(memory->md_Dynamic.md_VertexPosition, 128);
  EXPECT_EQ(memory->md_Dynamic.md_IndexPosition, 12);
  // This load is never saved, so it shows only where the next vertices would go: directly behind
  // the 128 bytes of the first primitive.
  SPrimitive* b = memory->LoadInfo(CRENDERMEMORYFLAGS_DYNAMIC);
  EXPECT_EQ(b->mps_Vertices, static_cast<uint8_t*>(a->mps_Vertices) + 128);

  // A temporary primitive commits nothing.
  SPrimitive* t = memory->LoadInfo(CRENDERMEMORYFLAGS_DYNAMIC | CRENDERMEMORYFLAGS_TEMPORARY);
  memory->SaveInfo(static_cast<uint8_t*>(t->mps_Vertices) + 64, t->mps_Indices + 3);
  EXPECT_EQ(memory->md_DynamicCount, 1);
  EXPECT_EQ(memory->md_Dynamic.md_VertexPosition, 128);
  // The temporary primitive got slot 1, the same one as the uncommitted load before it, because
  // the dynamic count still stands at 1.
  EXPECT_EQ(memory->md_LastLoaded, 1);

  SPrimitive* s = Add(CRENDERMEMORYFLAGS_STATIC, 2);
  EXPECT_EQ(s, &memory->md_Primitives[65535]);
  EXPECT_EQ(memory->md_StaticNext, 65534);
  EXPECT_EQ(memory->md_Static.md_VertexPosition, 128);
  // The end is measured from the start of the static buffer, so the 128 bytes just committed do
  // not move it.
  EXPECT_EQ(memory->GetVertexEndPosition(), memory->md_Static.md_VertexBuffer + 0x800000);
  EXPECT_EQ(memory->GetIndexEndPosition(), memory->md_Static.md_IndexBuffer + 0x80000);
}

TEST_F(RenderMemory, CopyingTheVertexDataOfTheLastLoaded) {
  SPrimitive* p = memory->LoadInfo(CRENDERMEMORYFLAGS_DYNAMIC);
  p->md_NumVertices = 9;
  // Nothing was saved since the last load, so the same slot comes back instead of a copy of
  // itself.
  EXPECT_EQ(memory->LoadInfo_CopyVDB(CRENDERMEMORYFLAGS_DYNAMIC), p);
  memory->SaveInfo(static_cast<uint8_t*>(p->mps_Vertices) + 9 * 32, p->mps_Indices + 3);
  // After the save a new slot is handed out that shares the nine vertices of the last one, while
  // its indices start behind the three already committed.
  SPrimitive* copy = memory->LoadInfo_CopyVDB(CRENDERMEMORYFLAGS_DYNAMIC);
  ASSERT_NE(copy, p);
  EXPECT_EQ(copy->mps_Vertices, p->mps_Vertices);
  EXPECT_EQ(copy->md_NumVertices, 9);
  EXPECT_EQ(copy->mps_Indices, p->mps_Indices + 3);
  // The last loaded primitive is dynamic, so asking for its vertices as static must abort. So must
  // a load that names neither pool. Both run in a child process, which leaves this memory as it
  // is.
  EXPECT_DEATH(memory->LoadInfo_CopyVDB(CRENDERMEMORYFLAGS_STATIC), "");
  EXPECT_DEATH(memory->LoadInfo(0), "");
}

TEST_F(RenderMemory, TheTwoEndsOfTheTableNeverOverlap) {
  // Leave one free slot between the ends.
  memory->md_DynamicCount = 40000;
  // The counters are set directly instead of adding tens of thousands of primitives. With both at
  // 40000 each end would take slot 40000 next, so exactly one slot is free.
  memory->md_StaticNext = 40000;
  SPrimitive* last = Add(CRENDERMEMORYFLAGS_STATIC, 5);
  ASSERT_EQ(last, &memory->md_Primitives[40000]);
  // The tag reveals whether a refused load below still wrote into the slot.
  last->md_TextureTag = 0xCAFE;
  for (uint32_t flags : {CRENDERMEMORYFLAGS_DYNAMIC, CRENDERMEMORYFLAGS_STATIC,
                         CRENDERMEMORYFLAGS_DYNAMIC | CRENDERMEMORYFLAGS_TEMPORARY}) {
    EXPECT_EQ(memory->LoadInfo(flags), nullptr) << flags;
    // Saving after a refused load must commit nothing, so both counters have to stay where they
    // are.
    memory->SaveInfo(memory->md_Dynamic.md_VertexBuffer + 64, memory->md_Dynamic.md_IndexBuffer + 64);
    EXPECT_EQ(memory->md_DynamicCount, 40000);
    EXPECT_EQ(memory->md_StaticNext, 39999);
  }
  EXPECT_EQ(memory->md_Primitives[40000].md_TextureTag, 0xCAFE);
  memory->md_DynamicCount = 0;
  memory->md_StaticNext = 0;
  // With both ends at 0 slot 0 is still free: the table is full only once the static end has
  // passed below the dynamic count.
  EXPECT_NE(memory->LoadInfo(CRENDERMEMORYFLAGS_DYNAMIC), nullptr);
}

TEST_F(RenderMemory, ResetKeepsOrDropsTheStaticPrimitives) {
  SPrimitive* s = Add(CRENDERMEMORYFLAGS_STATIC, 3);
  Add(CRENDERMEMORYFLAGS_DYNAMIC, 4);
  // The primitive is marked as drawn so that the partial reset has a flag to clear. Without that
  // clearing it would be skipped in the next frame.
  s->md_Flags |= PRIMITIVE_DRAWN;
  memory->Reset(CRENDERMEMORYFLAGS_DYNAMIC);
  EXPECT_EQ(s->md_Flags, 0u);
  EXPECT_EQ(memory->md_DynamicCount, 0);
  ASSERT_EQ(memory->ExecuteUnrenderedPrimitives(), 1);
  EXPECT_EQ(batcher.drawn, std::vector<float>{3});
  // Naming both pools drops the static primitives as well and rewinds their vertex position.
  memory->Reset(CRENDERMEMORYFLAGS_STATIC | CRENDERMEMORYFLAGS_DYNAMIC);
  EXPECT_EQ(memory->md_StaticNext, 65535);
  EXPECT_EQ(memory->md_Static.md_VertexPosition, 0);
  batcher.drawn.clear();
  EXPECT_EQ(memory->ExecuteUnrenderedPrimitives(), 1);
  EXPECT_TRUE(batcher.drawn.empty());
}

TEST_F(RenderMemory, ScratchSpaceIsOneMebibyte) {
  // The size counts units of 16 bytes: 65536 of them are the whole mebibyte, so the next request
  // for a single unit must fail until a reset.
  EXPECT_NE(memory->GetVertexBufferPtr(65536), nullptr);
  EXPECT_EQ(memory->GetVertexBufferPtr(1), nullptr);
  memory->Reset(CRENDERMEMORYFLAGS_DYNAMIC);
  void* p = memory->GetVertexBufferPtr(1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  // One unit moves the pointer by 16 bytes, so the alignment holds from one request to the next.
  EXPECT_EQ(static_cast<uint8_t*>(memory->GetVertexBufferPtr(1)) - static_cast<uint8_t*>(p), 16);
}

TEST_F(RenderMemory, LeftoversAreDrawnByDepth) {
  struct Case {
    uint32_t flags;
    bool nearFirst;
  };
  const Case cases[] = {{0x00410100, false}, {0x00410100 | DISPLAY__NEARFIRST, true}, {0x0C, false}};
  for (const Case& c : cases) {
    memory->Reset(CRENDERMEMORYFLAGS_STATIC | CRENDERMEMORYFLAGS_DYNAMIC);
    batcher.drawn.clear();
    gei_Display.md_Flags = c.flags;
    // 37 and 100 share no factor, so the depths 1 to 100 each occur once in scrambled order: 1,
    // 38, 75, 12 and so on.
    for (int i = 0; i < 100; ++i) Add(CRENDERMEMORYFLAGS_DYNAMIC, static_cast<float>((i * 37) % 100 + 1));
    ASSERT_EQ(memory->ExecuteUnrenderedPrimitives(), 1);
    ASSERT_EQ(batcher.drawn.size(), 100u);
    for (int i = 0; i < 100; ++i)
      EXPECT_EQ(batcher.drawn[i], c.nearFirst ? i + 1 : 100 - i) << std::hex << c.flags << " " << i;
  }
}

// Static and dynamic leftovers are sorted into one list, so dynamic 10 comes before static 8.
// Depth 9 is already marked as drawn and skipped, and depth 7 has an instant mode and bypasses the
// list.
TEST_F(RenderMemory, InstantStaticPrimitivesAndFailures) {
  Add(CRENDERMEMORYFLAGS_STATIC, 7, 1);
  Add(CRENDERMEMORYFLAGS_STATIC, 8, 0);
  SPrimitive* drawn = Add(CRENDERMEMORYFLAGS_DYNAMIC, 9);
  drawn->md_Flags |= PRIMITIVE_DRAWN;
  Add(CRENDERMEMORYFLAGS_DYNAMIC, 10);
  ASSERT_EQ(memory->ExecuteUnrenderedPrimitives(), 1);
  EXPECT_EQ(batcher.instant, std::vector<float>{7});
  EXPECT_EQ(batcher.drawn, (std::vector<float>{10, 8}));

  memory->Reset(CRENDERMEMORYFLAGS_STATIC | CRENDERMEMORYFLAGS_DYNAMIC);
  for (int i = 0; i < 3; ++i) Add(CRENDERMEMORYFLAGS_DYNAMIC, static_cast<float>(i));
  batcher.drawn.clear();
  batcher.failAt = 1;
  // The second of three draws fails, so the third is never tried and two depths are recorded.
  EXPECT_EQ(memory->ExecuteUnrenderedPrimitives(), 0);
  EXPECT_EQ(batcher.drawn.size(), 2u);

  // A list that cannot be allocated draws nothing and reports it.
  batcher.drawn.clear();
  const EngineAllocate allocate = gMalloc;
  // The allocator is replaced only around this one call; leaving it in place would make later
  // allocations fail too.
  gMalloc = [](uint32_t) -> void* { return nullptr; };
  EXPECT_EQ(memory->ExecuteUnrenderedPrimitives(), 0);
  gMalloc = allocate;
  EXPECT_TRUE(batcher.drawn.empty());
  const SErrorEntry* e = gei_ErrorHandler.Pop();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code, kErrOutOfMemory);
}

TEST(RenderMemoryInit, ShortMemoryFailsAndFreesWhatItTook) {
  gei_ErrorHandler.Clear();
  // The replacement allocator and release are plain function pointers and cannot capture, so their
  // counters are static.
  static int allocations, frees, failAt;
  const EngineAllocate allocate = gMalloc;
  const EngineRelease release = gFree;
  gFree = [](void*& block) {
    ++frees;
    std::free(block);
    block = nullptr;
  };
  // The pools' four buffers, the table and the scratch: fail each in turn.
  for (failAt = 1; failAt <= 6; ++failAt) {
    allocations = frees = 0;
    gMalloc = [](uint32_t bytes) -> void* { return ++allocations == failAt ? nullptr : std::calloc(1, bytes); };
    EXPECT_EQ(RenderMemory_Init(), 0) << failAt;
    EXPECT_EQ(gei_RenderMemory, nullptr);
    // When allocation number failAt fails, the failAt - 1 blocks taken before it must each be
    // released once: a failure at the fourth expects three frees.
    EXPECT_EQ(frees, failAt - 1) << failAt;
    const SErrorEntry* e = gei_ErrorHandler.Pop();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code, kErrOutOfMemory);
    EXPECT_EQ(e->severity, 3);
    gei_ErrorHandler.Clear();
  }
  // The real allocator and release go back only after the loop, because each round needs both
  // replacements.
  gMalloc = allocate;
  gFree = release;
}

TEST(QSort, PointerAndRecordForms) {
  struct Record {
    uint32_t key;
    float depth;
    uint32_t id;
  };
  // Key 1 occurs twice, so the order of its two records is not fixed and the checks compare keys,
  // not ids.
  Record records[] = {{5, 0.5f, 0}, {1, 2.5f, 1}, {9, -1, 2}, {3, 7, 3}, {1, 0, 4}};
  void* pointers[5];
  for (int i = 0; i < 5; ++i) pointers[i] = &records[i];
  CQSort sort;
  // The pointer form reorders only the pointers and reads the key at the given offset in each
  // record. Both bounds are inclusive, so 0 to 4 covers five.
  sort.pulAsc(pointers, nullptr, 0, offsetof(Record, key), 0, 4);
  for (int i = 1; i < 5; ++i)
    EXPECT_LE(static_cast<Record*>(pointers[i - 1])->key, static_cast<Record*>(pointers[i])->key);
  sort.pfDes(pointers, nullptr, 0, offsetof(Record, depth), 0, 4);
  const float depths[5] = {7, 2.5f, 0.5f, 0, -1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(static_cast<Record*>(pointers[i])->depth, depths[i]);

  Record swap;
  // The record form moves the records themselves and needs room for one record to exchange them
  // through.
  sort.ulDes(records, &swap, sizeof(Record), offsetof(Record, key), 0, 4);
  const uint32_t down[5] = {9, 5, 3, 1, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(records[i].key, down[i]);
  // Only the range given is sorted.
  sort.ulAsc(records, 1, 3);
  const uint32_t part[5] = {9, 1, 3, 5, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(records[i].key, part[i]);
  // Id 2 came with key 9, so whole records were moved and not just their keys.
  EXPECT_EQ(records[0].id, 2u);
}

}  // namespace
