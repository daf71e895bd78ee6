/*
 * Gathers triangles, sprites and rectangles into batches, and reads a few level model fields by
 * byte offset. GetNextPrimitive opens a batch at the current end of the shared buffers, the caller
 * fills in vertices, indices and counts, and ExecuteCurrentPrimitive closes it and moves those
 * ends on. AddSprite opens and fills batches by itself but leaves executing them to its caller.
 * What is drawn is normally kept as copies; with mDrawThrough set it goes to gei_DrawPrimitive
 * instead.
 */
#include "engine/terrain_neighbours_standin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/draw_primitive.h"
#include "engine/light.h"
#include "host/arena.h"

uint8_t gPortExternalView = 0;
uint8_t gPortFreeLowView = 0;
namespace kvl {
bool gBkwTunnelTopOpen = false;
const sHField* gBkwTunnelTopField = nullptr;
BkwTunnelTop gBkwTunnelTop = {};
// An alias into the record, so assigning a whole new gBkwTunnelTop replaces the covered mask as
// well.
uint64_t& gBkwTunnelCovered = gBkwTunnelTop.coveredMask;
}  // namespace kvl

namespace {
uint32_t Word(const void* model, size_t at) {
  uint32_t value;
  // Copying the bytes avoids an unaligned or wrongly typed read; the value is taken in the host's
  // byte order.
  std::memcpy(&value, static_cast<const uint8_t*>(model) + at, 4);
  return value;
}
}  // namespace

const sHField* ModelHeightField(const tag_sV3E2Header* model) {
  // The stored offset counts from the arena base, not from the model's start, and 0 means there is
  // no height field.
  const uint32_t offset = model ? Word(model, 0x6C) : 0;
  return offset ? reinterpret_cast<const sHField*>(kvl::gArenaBase + offset) : nullptr;
}

const uint8_t* ModelTextureTable(const tag_sV3E2Header* model) {
  const uint32_t offset = model ? Word(model, 0x50) : 0;
  return offset ? reinterpret_cast<const uint8_t*>(kvl::gArenaBase + offset) : nullptr;
}

uint32_t ModelTextureCount(const tag_sV3E2Header* model) {
  if (!model) return 0;
  uint16_t count;
  std::memcpy(&count, reinterpret_cast<const uint8_t*>(model) + 0x36, 2);
  return count;
}

CTextureEntry* TextureRecordEntry(const uint8_t* record) {
  if (!record) return nullptr;
  // The record holds the address of an entry pointer, not the entry itself, so there are two steps
  // to follow and the first may be null.
  CTextureEntry** reference;
  std::memcpy(&reference, record + 16, sizeof reference);
  return reference ? *reference : nullptr;
}

namespace {
CBatcherStandin gBatcher;
}
CBatcherStandin* gei_Batcher = &gBatcher;

static_assert(std::is_trivially_default_constructible_v<SFVF_TLCTEX>, "the batcher's room starts as zero bytes");

CBatcherStandin::CBatcherStandin() : mVertexBuffer(kVertexRoom), mIndexBuffer(kIndexRoom) {}

// Leaves the buffer positions and the recorded copies alone, but batch pointers handed out earlier
// stop being valid.
void CBatcherStandin::ForgetBatches() {
  mBatches.clear();
  mCurrent = nullptr;
}

// Also rewinds the buffers and drops the records. The mRefuse and mDrawThrough switches keep their
// values.
void CBatcherStandin::Clear() {
  mVertexUsed = mIndexUsed = 0;
  mExecuted.clear();
  mSprites.clear();
  mAddedSprites.clear();
  mRects.clear();
  mBatches.clear();
  mCurrent = nullptr;
}

SBatch* CBatcherStandin::GetNextPrimitive(int32_t, int32_t, int32_t, uint32_t mode, CTextureBase* page) {
  // With 64 or fewer places left, writing starts over at the front. Older batches then lose their
  // contents to newer ones, which is why executed batches are recorded as copies.
  if (mVertexUsed >= kVertexRoom - 64 || mIndexUsed >= kIndexRoom - 64) {
    mVertexUsed = mIndexUsed = 0;
  }
  // The new record starts with all fields zero, and a deque does not move its elements when it
  // grows at the end, so earlier batch pointers stay good.
  mCurrent = &mBatches.emplace_back();
  mCurrent->mode = mode;
  mCurrent->page = page;
  mCurrent->vertices = mVertexBuffer.data() + mVertexUsed;
  mCurrent->indices = mIndexBuffer.data() + mIndexUsed;
  return mCurrent;
}

// The new batch shares the current one's vertices but gets its own indices, starting at
// mIndexUsed. Execute the first batch before duplicating it, or both write their indices to the
// same place.
SBatch* CBatcherStandin::DuplicateCurrentPrimitive(int32_t, int32_t, int32_t, uint32_t mode, CTextureBase* page) {
  if (!mCurrent) return nullptr;
  SFVF_TLCTEX* vertices = mCurrent->vertices;
  const int32_t count = mCurrent->vertexCount;
  mCurrent = &mBatches.emplace_back();
  mCurrent->mode = mode;
  mCurrent->page = page;
  mCurrent->vertices = vertices;
  mCurrent->vertexCount = count;
  mCurrent->indices = mIndexBuffer.data() + mIndexUsed;
  return mCurrent;
}

void CBatcherStandin::ProjectCurrentPrimitive(int32_t) {
  if (mCurrent) mCurrent->projected = true;
}
void CBatcherStandin::CheckFogOnCurrentPrimitive() {
  if (mCurrent) mCurrent->fogged = true;
}

int CBatcherStandin::ExecuteCurrentPrimitive(float depth) {
  if (!mCurrent || mCurrent->executed || mCurrent->vertexCount <= 0 || mCurrent->indexCount <= 0) return 1;
  SBatch& batch = *mCurrent;
  // A depth of -1 means keep the depth already in the batch.
  if (depth != -1) batch.depth = depth;
  // Refusal comes before the executed mark, so the same batch can be executed later.
  if (mRefuse) return 0;
  batch.executed = true;
  if (!mDrawThrough) {
    Record record{batch, {batch.vertices, batch.vertices + batch.vertexCount},
                  {batch.indices, batch.indices + batch.indexCount}};
    mExecuted.push_back(std::move(record));
  }
  const int32_t vertexOffset = static_cast<int32_t>(batch.vertices - mVertexBuffer.data());
  // Taking the maximum keeps shared vertices from counting twice: a batch of 100 at offset 0 and
  // its duplicate both leave the end at 100.
  mVertexUsed = std::max(mVertexUsed, vertexOffset + batch.vertexCount);
  mIndexUsed += batch.indexCount;
  return mDrawThrough ? DrawThrough(batch, batch.depth) : 1;
}

// Copies the batch into a primitive of the draw primitive, which projects, fogs and draws or
// keeps it as its own.
int CBatcherStandin::DrawThrough(const SBatch& batch, float depth) {
  CDrawPrimitive* dp = gei_DrawPrimitive;
  if (!dp) return 1;
  SPrimitive* p = dp->GetNextPrimitive(CRENDERMEMORYFLAGS_DYNAMIC, PRIMITIVE_TRIANGLELIST, FVF_TLCTEX,
                                       static_cast<int>(batch.mode), batch.page);
  if (!p) return 1;
  // Without room the batch is skipped before anything is copied, and the caller still gets 1.
  if (!dp->HasRoom(batch.vertexCount, batch.indexCount)) return 1;
  for (int32_t i = 0; i < batch.vertexCount; ++i) *dp->Vertex(i) = batch.vertices[i];
  std::memcpy(p->mps_Indices, batch.indices, sizeof(uint16_t) * static_cast<size_t>(batch.indexCount));
  p->md_NumVertices = batch.vertexCount;
  p->md_NumIndices = batch.indexCount;
  p->md_TextureTag = static_cast<int32_t>(batch.tag);
  if (batch.fogged) dp->CheckFogOnCurrentPrimitive();
  dp->ProjectCurrentPrimitive(0);
  return dp->ExecuteCurrentPrimitive(depth);
}

int CBatcherStandin::DrawSprite(const SSpriteDrawParameters& parameters, int32_t mode) {
  if (mRefuse) return 0;
  if (mDrawThrough) {
    if (!gei_DrawPrimitive) return 1;
    // The draw primitive takes a pointer it may write through, so it gets a copy of the caller's
    // const parameters.
    SSpriteDrawParameters copy = parameters;
    return gei_DrawPrimitive->DrawSprite(&copy, mode);
  }
  mSprites.push_back(parameters);
  return 1;
}

int CBatcherStandin::FillRect2D(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
  if (mRefuse) return 0;
  if (mDrawThrough)
    return gei_DrawPrimitive ? gei_DrawPrimitive->DrawFilledBox(static_cast<float>(x0), static_cast<float>(y0),
                                                                 static_cast<float>(x1), static_cast<float>(y1),
                                                                 static_cast<int>(colour), nullptr)
                             : 1;
  mRects.push_back({x0, y0, x1, y1, colour});
  return 1;
}

int CBatcherStandin::AddSprite(const SSpriteDrawParameters& p) {
  if (mRefuse) return 0;
  // The vertex limit keeps indices within 16 bits: at 65531 vertices the next quad ends at index
  // 65534. Sprites differing only in bits 0x180000 share a batch, which keeps the first one's
  // mode.
  if (!mCurrent || mCurrent->executed || mCurrent->page != p.page ||
      ((mCurrent->mode ^ p.blending) & ~0x180000u) || mCurrent->vertexCount > 0xFFFF - 4) {
    GetNextPrimitive(4, 0, 0, p.blending, p.page);
    mCurrent->flags = 0;
    mCurrent->depthTotal = 0;
  }
  SBatch& batch = *mCurrent;
  if (batch.vertices + batch.vertexCount + 4 > mVertexBuffer.data() + mVertexBuffer.size() ||
      batch.indices + batch.indexCount + 6 > mIndexBuffer.data() + mIndexBuffer.size())
    return 0;
  static constexpr float kUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int k = 0; k < 4; ++k) {
    SFVF_TLCTEX& v = batch.vertices[batch.vertexCount + k];
    v.SetVertex(p.corners[k]);
    v.diffuse = p.colour;
    v.fog = 0;
    v.uv[0][0] = kUV[k][0] ? p.u1 : p.u0;
    v.uv[0][1] = kUV[k][1] ? p.v1 : p.v0;
    batch.depthTotal += p.corners[k].z;
  }
  static constexpr uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};
  // Indices count from the batch's first vertex, so the second quad, starting at 4, gets 4,5,6 and
  // 4,6,7.
  for (int k = 0; k < 6; ++k) batch.indices[batch.indexCount + k] = static_cast<uint16_t>(batch.vertexCount + kQuad[k]);
  batch.vertexCount += 4;
  batch.indexCount += 6;
  // Space is claimed with each quad, so a batch opened before this one is executed does not
  // overwrite it.
  mVertexUsed = std::max(mVertexUsed, static_cast<int32_t>(batch.vertices - mVertexBuffer.data()) + batch.vertexCount);
  mIndexUsed = std::max(mIndexUsed, static_cast<int32_t>(batch.indices - mIndexBuffer.data()) + batch.indexCount);
  if (!mDrawThrough) mAddedSprites.push_back(p);
  return 1;
}
