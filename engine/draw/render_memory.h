// Render memory: the frame's primitive table and its vertex and index pools, and the sorts that
// order the primitives left over at the end of the frame.
#pragma once

#include <cstdint>

inline constexpr uint32_t CRENDERMEMORYFLAGS_STATIC = 1;
inline constexpr uint32_t CRENDERMEMORYFLAGS_DYNAMIC = 2;
inline constexpr uint32_t CRENDERMEMORYFLAGS_BITMASK = 3;
inline constexpr uint32_t CRENDERMEMORYFLAGS_TEMPORARY = 4;

inline constexpr uint32_t PRIMITIVE_DRAWN = 0x10;

// One batch of pre-transformed vertices with its index list, texture and blend mode.
struct SPrimitive {
  uint32_t md_Flags;  // low four bits the projection mode; 0x10 drawn
  uint32_t md_BlendMode;
  void* mp_Texture;
  int32_t md_PrimitiveType;
  uint32_t md_VertexType;
  int32_t md_NumVertices;
  int32_t md_NumIndices;
  void* mps_Vertices;
  uint16_t* mps_Indices;
  float mf_Depth;  // the sum of the projected depths while built, their mean once closed
  int32_t md_TextureTag;
  void* mp_Texture2;
  void* mp_Texture3;
};

struct CRenderMemoryType {
  uint8_t* md_VertexBuffer;
  int32_t md_VertexPosition;
  int32_t md_VertexEnd;
  uint8_t* md_IndexBuffer;
  int32_t md_IndexPosition;
  int32_t md_IndexEnd;
};

class CRenderMemory {
 public:
  static constexpr int32_t kVertexBytes = 0x800000;
  static constexpr int32_t kIndexBytes = 0x100000;
  static constexpr int32_t kIndexUsable = 0x80000;
  static constexpr int32_t kCapacity = 0x10000;
  static constexpr int32_t kScratchBytes = 0x100000;

  int Init();
  int Close();
  void Reset(uint32_t flags);
  // Null when the table is full: the dynamic and static ends have met.
  SPrimitive* LoadInfo(uint32_t flags);
  void SaveInfo(const void* vertexEnd, const void* indexEnd);
  SPrimitive* LoadInfo_CopyVDB(uint32_t flags);
  uint8_t* GetVertexEndPosition();
  uint8_t* GetIndexEndPosition();
  void* GetVertexBufferPtr(int32_t count);
  int ExecuteUnrenderedPrimitives();
  void qSortPrimitivesAscending_Texture(int32_t* list, int32_t first, int32_t last);
  void qSortPrimitivesAscending_ZPos(int32_t* list, int32_t first, int32_t last);
  void qSortPrimitivesDescending_ZPos(int32_t* list, int32_t first, int32_t last);

  uint32_t md_CurrentFlags = 0;
  uint32_t md_CurrentRenderType = 0;
  CRenderMemoryType md_Static = {};
  CRenderMemoryType md_Dynamic = {};
  SPrimitive* md_CurrentPrimitive = nullptr;
  uint8_t* md_ScratchEnd = nullptr;
  SPrimitive* md_Primitives = nullptr;
  int32_t md_Capacity = 0;
  int32_t md_LastLoaded = 0;
  int32_t md_DynamicCount = 0;
  int32_t md_StaticNext = 0;
  uint8_t* md_ScratchStart = nullptr;
  uint8_t* md_ScratchPosition = nullptr;
  void* md_ScratchAllocation = nullptr;

 private:
  CRenderMemoryType& Pool(uint32_t type) { return type == CRENDERMEMORYFLAGS_STATIC ? md_Static : md_Dynamic; }
  int32_t NextSlot(uint32_t type) const {
    return type == CRENDERMEMORYFLAGS_STATIC ? md_StaticNext : md_DynamicCount;
  }
};

extern CRenderMemory* gei_RenderMemory;
int RenderMemory_Init();
int RenderMemory_Close();

// Probe counters of the leftover drawing: calls, and primitives listed.
extern uint32_t gRenderMemoryExecuteCalls;
extern uint32_t gRenderMemoryListed;

// Quicksorts over an inclusive range of pointers to records or of records, by a key at an offset.
class CQSort {
 public:
  void pulAsc(void** array, void* swap, int32_t size, int32_t offset, int32_t first, int32_t last);
  void pulAsc(void** array, int32_t first, int32_t last);
  void pfDes(void** array, void* swap, int32_t size, int32_t offset, int32_t first, int32_t last);
  void pfDes(void** array, int32_t first, int32_t last);
  void ulAsc(void* array, void* swap, int32_t size, int32_t offset, int32_t first, int32_t last);
  void ulAsc(void* array, int32_t first, int32_t last);
  void ulDes(void* array, void* swap, int32_t size, int32_t offset, int32_t first, int32_t last);
  void ulDes(void* array, int32_t first, int32_t last);

  int32_t mSize = 0;
  int32_t mOffset = 0;
  void* mSwap = nullptr;
};
