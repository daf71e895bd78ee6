// Stand-ins for what the terrain, the ground tiles and the sky need from engine modules not built
// yet: the camera switches of the game shell, the primitive batcher's batch calls and
// sprite drawing, the level model's height-field fields and the converted
// worlds' tunnel-top records. Each is the smallest thing the callers need; the real modules replace
// them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "engine/clipping.h"
#include "engine/matrix.h"
#include "engine/sprite_draw_parameters.h"
#include "host/content_overlays_standin.h"

class CTextureBase;
class CTextureEntry;
struct tag_sV3E2Header;
struct sHField;

// The camera switches of the game shell, kept here because the engine's render reads them: an
// external camera matrix drives the view, and the free camera's low view is on.
extern uint8_t gPortExternalView;
extern uint8_t gPortFreeLowView;

// The converted worlds' switches and tunnel-top records read by the terrain's lighting.
namespace kvl {
extern bool gBkwTunnelTopOpen;
extern const sHField* gBkwTunnelTopField;
struct BkwTunnelTop {
  int32_t areaX, areaZ, areaWidth, areaHeight;
  int32_t holeX, holeZ, holeWidth, holeHeight;
  float top;
  uint64_t coveredMask;
  uint64_t holeMask;  // one bit a hole cell, row-major by hole row
};
extern BkwTunnelTop gBkwTunnelTop;
// The covered cells of the hole (the route under the open top), kept in the record.
extern uint64_t& gBkwTunnelCovered;
}  // namespace kvl

// The level model's fields the terrain reads: the height-field record, the texture table (8-byte
// entries, the second word the arena offset of a texture record) and its entry count.
const sHField* ModelHeightField(const tag_sV3E2Header* model);
const uint8_t* ModelTextureTable(const tag_sV3E2Header* model);
uint32_t ModelTextureCount(const tag_sV3E2Header* model);
// The texture entry a texture record refers to (the reference 16 bytes in), or null.
CTextureEntry* TextureRecordEntry(const uint8_t* record);

// A batch of the draw layer: the fields the terrain and the sky write and read.
struct SBatch {
  uint32_t flags;
  uint32_t mode;
  CTextureBase* page;
  int32_t vertexCount;
  int32_t indexCount;
  SFVF_TLCTEX* vertices;
  uint16_t* indices;
  uint32_t tag;
  float depth;
  bool projected;
  bool fogged;
  bool executed;   // sprite quads never go into an executed batch
  float depthTotal;  // the sum of the corners' depths of the quads added
};

// A zeroed buffer whose pages the system maps only when touched: the batcher is a static object,
// and zeroing its room at start-up cost every program that links the engine a fifth of its start.
template <typename T>
class CZeroedRoom {
 public:
  explicit CZeroedRoom(size_t n) : mData(static_cast<T*>(calloc(n, sizeof(T)))), mSize(mData ? n : 0) {}
  ~CZeroedRoom() { free(mData); }
  CZeroedRoom(const CZeroedRoom&) = delete;
  CZeroedRoom& operator=(const CZeroedRoom&) = delete;
  T* data() { return mData; }
  size_t size() const { return mSize; }

 private:
  T* mData;
  size_t mSize;
};

// The primitive batcher's calls. This one keeps every batch it executes (and every sprite it
// draws), so tests can read what was drawn; the vertex and index buffers are its own, and a batch
// record stays where it is until Clear, as render memory keeps the last prepared frame's.
class CBatcherStandin {
 public:
  static constexpr int32_t kVertexRoom = 1 << 18;
  static constexpr int32_t kIndexRoom = 1 << 18;

  CBatcherStandin();
  virtual ~CBatcherStandin() = default;
  virtual SBatch* GetNextPrimitive(int32_t kind, int32_t four, int32_t format, uint32_t mode, CTextureBase* page);
  virtual SBatch* DuplicateCurrentPrimitive(int32_t kind, int32_t four, int32_t format, uint32_t mode,
                                            CTextureBase* page);
  virtual void ProjectCurrentPrimitive(int32_t kind);
  virtual void CheckFogOnCurrentPrimitive();
  virtual int ExecuteCurrentPrimitive(float depth);
  virtual int DrawSprite(const SSpriteDrawParameters& parameters, int32_t mode);
  // Adds one quad to the current primitive, starting a new one when there is none, it was executed,
  // or its page or blending (bits 0x180000 aside) differ.
  virtual int AddSprite(const SSpriteDrawParameters& parameters);
  // A filled screen rectangle in pixels (0xRRGGBBAA colour).
  virtual int FillRect2D(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
  // Where the draw layer's buffers end.
  uint8_t* VertexEnd() { return reinterpret_cast<uint8_t*>(mVertexBuffer.data() + mVertexBuffer.size()); }
  uint8_t* IndexEnd() { return reinterpret_cast<uint8_t*>(mIndexBuffer.data() + mIndexBuffer.size()); }
  void Clear();
  // Drops the batch records (a frame in which everything is prepared again).
  void ForgetBatches();

  CZeroedRoom<SFVF_TLCTEX> mVertexBuffer;
  CZeroedRoom<uint16_t> mIndexBuffer;
  std::deque<SBatch> mBatches;
  SBatch* mCurrent = nullptr;
  int32_t mVertexUsed = 0;
  int32_t mIndexUsed = 0;
  // Executed batches with copies of their vertices and indices.
  struct Record {
    SBatch batch;
    std::vector<SFVF_TLCTEX> vertices;
    std::vector<uint16_t> indices;
  };
  std::vector<Record> mExecuted;
  std::vector<SSpriteDrawParameters> mSprites;
  std::vector<SSpriteDrawParameters> mAddedSprites;
  struct Rect2D {
    int32_t x0, y0, x1, y1;
    uint32_t colour;
  };
  std::vector<Rect2D> mRects;
  int32_t mRefuse = 0;  // tests: executions from now on fail
  // When set, every executed batch, sprite and rectangle is also handed to the engine's draw
  // primitive (gei_DrawPrimitive), so the frame render shows what the terrain, sky and sprites make.
  bool mDrawThrough = false;

 private:
  int DrawThrough(const SBatch& batch, float depth);
};
extern CBatcherStandin* gei_Batcher;
