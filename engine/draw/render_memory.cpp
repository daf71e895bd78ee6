/*
 * Hands out primitive slots with room for their vertices and indices, and draws whatever is still
 * undrawn when asked. A builder calls LoadInfo, writes through the two pointers it gets, then
 * calls SaveInfo, which moves the pool positions and claims the slot. Static and dynamic
 * primitives have separate pools but share one table, filled from opposite ends.
 * ExecuteUnrenderedPrimitives lists the undrawn slots and sorts them by depth before drawing, and
 * Reset rewinds the pools. CQSort offers the same quicksort for arrays kept elsewhere.
 */
#include "engine/draw/render_memory.h"

#include <cstring>
#include <new>
#include <utility>

#include "engine/core/display.h"
#include "engine/core/engine_util.h"
#include "engine/core/system.h"
#include "engine/draw/draw_primitive.h"
#include "host/msl.h"

CRenderMemory* gei_RenderMemory = nullptr;
uint32_t gRenderMemoryExecuteCalls = 0;
uint32_t gRenderMemoryListed = 0;

namespace {

// The one quicksort all the sorts share: before(a, b) is the strict order, swap exchanges two places.
template <typename Before, typename KeyAt, typename Swap>
void QuickSort(int32_t first, int32_t last, KeyAt keyAt, Before before, Swap swap) {
  // Partitions around the middle key, recurses into the left part and loops on the right one. The
  // range is inclusive, so an empty or one-element range ends at once. Equal keys stop both scans
  // and are swapped, so the order of equals is not kept.
  while (first < last) {
    // The pivot is a copy of the key, not a place in the list, because the swaps below may move
    // the element it came from.
    const auto pivot = keyAt((first + last) / 2);
    int32_t i = first, j = last;
    while (i <= j) {
      while (i <= last && before(keyAt(i), pivot)) ++i;
      while (j > first && before(pivot, keyAt(j))) --j;
      if (i <= j) {
        swap(i, j);
        ++i;
        --j;
      }
    }
    if (first < j) QuickSort(first, j, keyAt, before, swap);
    first = i;
  }
}

template <typename T>
T Read(const void* record, int32_t offset) {
  // Copying the bytes lets the key sit at any offset, aligned or not.
  T value;
  std::memcpy(&value, static_cast<const char*>(record) + offset, sizeof value);
  return value;
}

// Leaves the pool either complete or all zero: when the index buffer fails, the vertex buffer
// already made is given back.
bool MakePool(CRenderMemoryType& pool) {
  pool.md_VertexBuffer = static_cast<uint8_t*>(gMalloc(CRenderMemory::kVertexBytes));
  if (pool.md_VertexBuffer) pool.md_IndexBuffer = static_cast<uint8_t*>(gMalloc(CRenderMemory::kIndexBytes));
  if (!pool.md_VertexBuffer || !pool.md_IndexBuffer) {
    gei_ErrorHandler.Push(3, kErrOutOfMemory);
    if (pool.md_VertexBuffer) EngineFree(pool.md_VertexBuffer);
    pool = {};
    return false;
  }
  pool.md_VertexEnd = CRenderMemory::kVertexBytes;
  // The end is put at 0x80000, half of the 0x100000 index bytes allocated, the same limit
  // GetIndexEndPosition gives.
  pool.md_IndexEnd = CRenderMemory::kIndexUsable;
  return true;
}

void FreePool(CRenderMemoryType& pool) {
  if (pool.md_VertexBuffer) EngineFree(pool.md_VertexBuffer);
  if (pool.md_IndexBuffer) EngineFree(pool.md_IndexBuffer);
  pool = {};
}

}  // namespace

// Returns 1 only when it made the object; a call while one exists returns 0 and leaves that one in
// place.
int RenderMemory_Init() {
  if (gei_RenderMemory) return 0;
  gei_RenderMemory = new (std::nothrow) CRenderMemory;
  if (!gei_RenderMemory) return 0;
  // A failed Init has already given its buffers back, so deleting the object is enough.
  if (!gei_RenderMemory->Init()) {
    delete gei_RenderMemory;
    gei_RenderMemory = nullptr;
    gei_ErrorHandler.Push(3, kErrOutOfMemory);
    return 0;
  }
  return 1;
}

int RenderMemory_Close() {
  if (!gei_RenderMemory) return 0;
  gei_RenderMemory->Close();
  delete gei_RenderMemory;
  gei_RenderMemory = nullptr;
  return 1;
}

int CRenderMemory::Init() {
  if (!MakePool(md_Dynamic)) {
    gei_ErrorHandler.Push(3, kErrOutOfMemory);
    return 0;
  }
  // From here on a failure goes through Close, since the dynamic pool is already held.
  if (!MakePool(md_Static)) {
    Close();
    gei_ErrorHandler.Push(3, kErrOutOfMemory);
    return 0;
  }
  md_Primitives = static_cast<SPrimitive*>(gMalloc(static_cast<int32_t>(sizeof(SPrimitive)) * kCapacity));
  // The 15 spare bytes leave room to round the start up to a multiple of 16 without losing any of
  // kScratchBytes.
  if (md_Primitives) md_ScratchAllocation = gMalloc(kScratchBytes + 15);
  if (!md_Primitives || !md_ScratchAllocation) {
    Close();
    gei_ErrorHandler.Push(3, kErrOutOfMemory);
    return 0;
  }
  md_Capacity = kCapacity;
  // Rounds up to 16: 0x1008 becomes 0x1010, and 0x1010 stays as it is. The unrounded pointer is
  // kept, because that is the one to free.
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(md_ScratchAllocation) + 15) & ~uintptr_t{15};
  md_ScratchStart = reinterpret_cast<uint8_t*>(aligned);
  md_ScratchEnd = md_ScratchStart + kScratchBytes;
  md_ScratchPosition = md_ScratchStart;
  md_Static.md_VertexPosition = md_Static.md_IndexPosition = 0;
  md_Dynamic.md_VertexPosition = md_Dynamic.md_IndexPosition = 0;
  md_DynamicCount = 0;
  md_LastLoaded = 0;
  // md_StaticNext is the next free static slot, so the static primitives in use are those from
  // md_StaticNext + 1 to md_Capacity - 1.
  md_StaticNext = kCapacity - 1;
  return 1;
}

// Tests each pointer before freeing it, so Init can call it on a half-built object.
int CRenderMemory::Close() {
  FreePool(md_Static);
  FreePool(md_Dynamic);
  if (md_Primitives) EngineFree(md_Primitives);
  if (md_ScratchAllocation) EngineFree(md_ScratchAllocation);
  md_Primitives = nullptr;
  md_ScratchAllocation = nullptr;
  md_ScratchStart = md_ScratchPosition = md_ScratchEnd = nullptr;
  md_CurrentPrimitive = nullptr;
  md_Capacity = 0;
  return 1;
}

void CRenderMemory::Reset(uint32_t flags) {
  if (flags & CRENDERMEMORYFLAGS_STATIC) {
    md_Static.md_VertexPosition = md_Static.md_IndexPosition = 0;
    md_StaticNext = md_Capacity - 1;
  } else {
    // Static primitives that are kept lose their drawn mark, so ExecuteUnrenderedPrimitives takes
    // them up again.
    for (int32_t slot = md_StaticNext + 1; slot < md_Capacity; ++slot) md_Primitives[slot].md_Flags = 0;
  }
  if (flags & CRENDERMEMORYFLAGS_DYNAMIC) {
    md_Dynamic.md_VertexPosition = md_Dynamic.md_IndexPosition = 0;
    md_DynamicCount = 0;
  }
  // The scratch area is rewound whatever the flags, so a pointer from GetVertexBufferPtr holds
  // only until the next Reset.
  md_ScratchPosition = md_ScratchStart;
}

// Nothing is claimed here: a second load of the same type without a SaveInfo between them gets the
// same slot and the same pool positions.
SPrimitive* CRenderMemory::LoadInfo(uint32_t flags) {
  const uint32_t type = flags & CRENDERMEMORYFLAGS_BITMASK;
  if (type != CRENDERMEMORYFLAGS_STATIC && type != CRENDERMEMORYFLAGS_DYNAMIC)
    msl_assertion_failed(
        "((flags&CRENDERMEMORYFLAGS_BITMASK)==CRENDERMEMORYFLAGS_STATIC) || "
        "((flags&CRENDERMEMORYFLAGS_BITMASK)==CRENDERMEMORYFLAGS_DYNAMIC)",
        "render_memory.cpp", __LINE__);
  md_CurrentRenderType = type;
  md_CurrentFlags = flags;
  // Dynamic slots grow up from 0 and static ones down from the top: once they meet the table is full.
  if (md_DynamicCount > md_StaticNext) {
    md_CurrentPrimitive = nullptr;
    return nullptr;
  }
  const int32_t slot = NextSlot(type);
  // A temporary load is not remembered, so LoadInfo_CopyVDB goes on copying from the last lasting
  // one.
  if (!(flags & CRENDERMEMORYFLAGS_TEMPORARY)) md_LastLoaded = slot;
  SPrimitive* p = &md_Primitives[slot];
  std::memset(p, 0, sizeof *p);
  CRenderMemoryType& pool = Pool(type);
  p->mps_Vertices = pool.md_VertexBuffer + pool.md_VertexPosition;
  p->mps_Indices = reinterpret_cast<uint16_t*>(pool.md_IndexBuffer + pool.md_IndexPosition);
  md_CurrentPrimitive = p;
  return p;
}

// Both arguments point just past the last byte written in the current type's pool. They are stored
// as given, so the writer has to stop at GetVertexEndPosition and GetIndexEndPosition.
void CRenderMemory::SaveInfo(const void* vertexEnd, const void* indexEnd) {
  // A temporary primitive is never claimed; the next load of its type reuses its slot and its
  // room.
  if (md_CurrentFlags & CRENDERMEMORYFLAGS_TEMPORARY) return;
  // A load that found the table full has nothing to commit.
  if (!md_CurrentPrimitive) return;
  CRenderMemoryType& pool = Pool(md_CurrentRenderType);
  pool.md_VertexPosition = static_cast<int32_t>(static_cast<const uint8_t*>(vertexEnd) - pool.md_VertexBuffer);
  pool.md_IndexPosition = static_cast<int32_t>(static_cast<const uint8_t*>(indexEnd) - pool.md_IndexBuffer);
  if (md_CurrentRenderType == CRENDERMEMORYFLAGS_STATIC)
    --md_StaticNext;
  else
    ++md_DynamicCount;
}

// Starts a primitive that shares the vertices of the last loaded one but has indices of its own.
// The copy keeps mps_Vertices, and only mps_Indices moves to the pool's current position.
// md_LastLoaded is not changed, so several copies in a row all come from the same original.
SPrimitive* CRenderMemory::LoadInfo_CopyVDB(uint32_t flags) {
  const uint32_t type = flags & CRENDERMEMORYFLAGS_BITMASK;
  if (md_CurrentRenderType != type)
    msl_assertion_failed("md_CurrentRenderType==(flags&CRENDERMEMORYFLAGS_BITMASK)", "render_memory.cpp", __LINE__);
  const int32_t slot = NextSlot(type);
  // The last load has not been saved yet, so its own slot is still the next one and there is
  // nothing to copy. After a load into slot 5 and its SaveInfo, the next slot is 6 and slot 5 is
  // copied.
  if (slot == md_LastLoaded) return md_CurrentPrimitive;
  if (md_DynamicCount > md_StaticNext) {
    md_CurrentPrimitive = nullptr;
    return nullptr;
  }
  md_CurrentFlags = flags;
  SPrimitive* p = &md_Primitives[slot];
  *p = md_Primitives[md_LastLoaded];
  CRenderMemoryType& pool = Pool(type);
  p->mps_Indices = reinterpret_cast<uint16_t*>(pool.md_IndexBuffer + pool.md_IndexPosition);
  md_CurrentPrimitive = p;
  return p;
}

uint8_t* CRenderMemory::GetVertexEndPosition() {
  CRenderMemoryType& pool = Pool(md_CurrentRenderType);
  return pool.md_VertexBuffer + kVertexBytes;
}

uint8_t* CRenderMemory::GetIndexEndPosition() {
  CRenderMemoryType& pool = Pool(md_CurrentRenderType);
  return pool.md_IndexBuffer + kIndexUsable;
}

// Takes count units of 16 bytes from the scratch area, 65536 of them between two Resets. Steps of
// 16 from an aligned start keep each result 16-byte aligned. Returns null for a negative count or
// when too little is left.
void* CRenderMemory::GetVertexBufferPtr(int32_t count) {
  // Widened first, since a count of 0x8000000 times 16 would overflow 32 bits.
  const int64_t bytes = static_cast<int64_t>(count) * 16;
  if (count < 0 || bytes > md_ScratchEnd - md_ScratchPosition) return nullptr;
  void* p = md_ScratchPosition;
  md_ScratchPosition += bytes;
  return p;
}

int CRenderMemory::ExecuteUnrenderedPrimitives() {
  ++gRenderMemoryExecuteCalls;
  // An upper bound for the list: 3 dynamic primitives and md_StaticNext at 65533 give 3 + 2 = 5.
  const int32_t total = md_DynamicCount + (md_Capacity - 1 - md_StaticNext);
  if (total <= 0) return 1;
  int32_t* list = static_cast<int32_t*>(gMalloc(total * static_cast<int32_t>(sizeof(int32_t))));
  if (!list) {
    gei_ErrorHandler.Push(3, kErrOutOfMemory);
    return 0;
  }
  int32_t n = 0;
  for (int32_t slot = 0; slot < md_DynamicCount; ++slot)
    if (!(md_Primitives[slot].md_Flags & PRIMITIVE_DRAWN)) list[n++] = slot;
  for (int32_t slot = md_StaticNext + 1; slot < md_Capacity; ++slot) {
    SPrimitive& p = md_Primitives[slot];
    if (p.md_Flags & PRIMITIVE_DRAWN) continue;
    // A static primitive may be drawn right here, outside the depth order, so its mark is tested
    // again before it is listed.
    if (gei_DrawPrimitive) gei_DrawPrimitive->ExecutePrimitiveIfInstant(&p);
    if (!(p.md_Flags & PRIMITIVE_DRAWN)) list[n++] = slot;
  }
  gRenderMemoryListed += static_cast<uint32_t>(n);
  // The list holds slot numbers, so sorting moves these and leaves the records in place.
  if (n >= 2) {
    if ((gei_Display.md_Flags & DISPLAY__NEARFIRST) == DISPLAY__NEARFIRST)
      qSortPrimitivesAscending_ZPos(list, 0, n - 1);
    else
      qSortPrimitivesDescending_ZPos(list, 0, n - 1);
  }
  int result = 1;
  for (int32_t i = 0; i < n; ++i) {
    // The first failure ends the drawing and the rest of the list is not tried. A missing
    // gei_DrawPrimitive fails only when something is listed.
    if (!gei_DrawPrimitive || !gei_DrawPrimitive->ExternExecute(&md_Primitives[list[i]])) {
      result = 0;
      break;
    }
  }
  EngineFree(list);
  return result;
}

// Orders by texture address, which has no meaning beyond bringing primitives with the same texture
// together.
void CRenderMemory::qSortPrimitivesAscending_Texture(int32_t* list, int32_t first, int32_t last) {
  QuickSort(
      first, last, [&](int32_t i) { return reinterpret_cast<uintptr_t>(md_Primitives[list[i]].mp_Texture); },
      [](uintptr_t a, uintptr_t b) { return a < b; }, [&](int32_t i, int32_t j) { std::swap(list[i], list[j]); });
}

void CRenderMemory::qSortPrimitivesAscending_ZPos(int32_t* list, int32_t first, int32_t last) {
  QuickSort(
      first, last, [&](int32_t i) { return md_Primitives[list[i]].mf_Depth; }, [](float a, float b) { return a < b; },
      [&](int32_t i, int32_t j) { std::swap(list[i], list[j]); });
}

void CRenderMemory::qSortPrimitivesDescending_ZPos(int32_t* list, int32_t first, int32_t last) {
  QuickSort(
      first, last, [&](int32_t i) { return md_Primitives[list[i]].mf_Depth; }, [](float a, float b) { return a > b; },
      [&](int32_t i, int32_t j) { std::swap(list[i], list[j]); });
}

// Stores the key offset and record layout in the object, then sorts; the shorter overload reuses
// what was stored last. Only pointers move here, so swap and size are not used.
void CQSort::pulAsc(void** array, void* swap, int32_t size, int32_t offset, int32_t first, int32_t last) {
  mSwap = swap;
  mSize = size;
  mOffset = offset;
  pulAsc(array, first, last);
}

void CQSort::pulAsc(void** array, int32_t first, int32_t last) {
  QuickSort(
      first, last, [&](int32_t i) { return Read<uint32_t>(array[i], mOffset); },
      [](uint32_t a, uint32_t b) { return a < b; }, [&](int32_t i, int32_t j) { std::swap(array[i], array[j]); });
}

void CQSort::pfDes(void** array, void* swap, int32_t size, int32_t offset, int32_t first, int32_t last) {
  mSwap = swap;
  mSize = size;
  mOffset = offset;
  pfDes(array, first, last);
}

void CQSort::pfDes(void** array, int32_t first, int32_t last) {
  QuickSort(
      first, last, [&](int32_t i) { return Read<float>(array[i], mOffset); }, [](float a, float b) { return a > b; },
      [&](int32_t i, int32_t j) { std::swap(array[i], array[j]); });
}

void CQSort::ulAsc(void* array, void* swap, int32_t size, int32_t offset, int32_t first, int32_t last) {
  mSwap = swap;
  mSize = size;
  mOffset = offset;
  ulAsc(array, first, last);
}

// Moves whole records, so mSwap must point to at least mSize bytes that lie outside the array.
void CQSort::ulAsc(void* array, int32_t first, int32_t last) {
  char* base = static_cast<char*>(array);
  QuickSort(
      first, last, [&](int32_t i) { return Read<uint32_t>(base + i * mSize, mOffset); },
      [](uint32_t a, uint32_t b) { return a < b; },
      [&](int32_t i, int32_t j) {
        // QuickSort may swap a place with itself, and memcpy must not be given overlapping ranges.
        if (i == j) return;
        std::memcpy(mSwap, base + i * mSize, mSize);
        std::memcpy(base + i * mSize, base + j * mSize, mSize);
        std::memcpy(base + j * mSize, mSwap, mSize);
      });
}

void CQSort::ulDes(void* array, void* swap, int32_t size, int32_t offset, int32_t first, int32_t last) {
  mSwap = swap;
  mSize = size;
  mOffset = offset;
  ulDes(array, first, last);
}

void CQSort::ulDes(void* array, int32_t first, int32_t last) {
  char* base = static_cast<char*>(array);
  QuickSort(
      first, last, [&](int32_t i) { return Read<uint32_t>(base + i * mSize, mOffset); },
      [](uint32_t a, uint32_t b) { return a > b; },
      [&](int32_t i, int32_t j) {
        if (i == j) return;
        std::memcpy(mSwap, base + i * mSize, mSize);
        std::memcpy(base + i * mSize, base + j * mSize, mSize);
        std::memcpy(base + j * mSize, mSwap, mSize);
      });
}
