/*
 * Paints landscape tiles into textures for ground cells, by two routes that both end in
 * Landscape::generate_tile and FillTileTexture. The pool in CProcTextureHandler keeps a fixed ring
 * of nodes and repaints the least recently used one when a cell has none; PortChooseProcCells
 * limits the cells to what that pool can hold. The ground cache works on global state: callers
 * queue asks with PortGroundAsk, then PortGroundRun picks a size for each, frees old tiles and
 * paints until its time is up. A cell's key holds the row in the high byte and the column in the
 * low one.
 */
#include "engine/terrain/proc_texture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

#include "base/log.h"
#include "engine/core/display.h"
#include "engine/core/matrix.h"
#include "engine/core/system.h"
#include "engine/draw/direct_draw.h"
#include "engine/draw/texture_cache.h"
#include "engine/terrain/bkw_tunnel.h"
#include "host/content_overlays.h"

// Indexed by row * 128 + column. A cell owns its tile, which DestroyTile frees.
SPortGroundCell gPortGround[128 * 128];
std::vector<SPortGroundAsk> gPortGroundAsks;
int64_t gPortGroundBytes = 0;
// PortGroundAsk stamps this number on cells and PortGroundRun raises it, so a cell with an older
// stamp was not asked for since the previous run.
uint32_t gPortGroundPass = 1;
// True when the last run stopped with jobs it had not reached.
bool gPortGroundPending = false;
std::vector<uint8_t> gPortGroundFull, gPortGroundSmall;
int32_t gPortGroundJobsRun = 0;

// Counts from the first call, because start is a function static; PortGroundRun uses only the
// difference of two readings.
uint64_t PortGroundSteadyClock() {
  static const auto start = std::chrono::steady_clock::now();
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
}
PortGroundClock gPortGroundClock = PortGroundSteadyClock;

namespace {

// The tile picture the pool paints into. Compressed overlays decode into the engine's shared
// scratch picture, so the tile cannot be painted there as well.
std::vector<uint8_t> gPoolTile;

// Swaps the texture entry pointer for the pointer to its pixels, in place. Call it once per
// overlay: a second call would treat the pixels as a CTextureEntry.
void TakeOverlayPixels(sTileOverlay* overlay) {
  if (overlay && overlay->texture)
    overlay->texture = static_cast<CTextureEntry*>(overlay->texture)->GetCorrectedData();
}

void DestroyTile(CTextureEntry*& tile) {
  if (!tile) return;
  tile->Close();
  // PortGroundRun allocates tiles with new[], hence the array delete.
  delete[] tile;
  tile = nullptr;
}

}  // namespace

void FillTileTexture(CTextureEntry* texture, const uint8_t* tile32, int32_t size, int reorder) {
  void* data = texture->GetData();
  // A texture without data is left as it is, and the caller is not told.
  if (!data) return;
  if (TextureBytesPerPixel() == 2) {
    ConvertSquareFrom32(data, tile32, size);
    return;
  }
  auto* out = static_cast<uint8_t*>(data);
  for (int32_t i = 0; i < size * size; ++i) {
    const uint8_t* b = tile32 + 4 * i;
    uint8_t* o = out + 4 * i;
    // Source bytes A, B, C, D are stored as B, C, D, A with reorder 0 and as D, C, B, A otherwise.
    const uint8_t b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3];
    if (reorder == 0) {
      o[0] = b1, o[1] = b2, o[2] = b3, o[3] = b0;
    } else {
      o[0] = b3, o[1] = b2, o[2] = b1, o[3] = b0;
    }
  }
}

// The handler.

CProcTextureHandler::CProcTextureHandler() = default;
CProcTextureHandler::~CProcTextureHandler() { Close(); }

int CProcTextureHandler::Init(int32_t nodes, int32_t tileSize) {
  // A tileSize of 0 keeps the size already in mTileSize, 64 by default.
  int32_t size = tileSize ? tileSize : mTileSize;
  const int64_t bpp = TextureBytesPerPixel();
  const int64_t memory = gei_System.ms_Memory, inUse = gei_TextureSettings.mMemoryGranted;
  // Little memory forces smaller tiles. At 2 bytes per pixel, a grant below 6291456 bytes gives
  // 16, and one below 10485760 bytes turns 64 into 32 while leaving other sizes alone.
  if (memory <= 0x2FFFFFF || inUse < 3 * 1048576 * bpp)
    size = 16;
  else if ((memory <= 0x3FFFFFF || inUse < 5 * 1048576 * bpp) && size == 64)
    size = 32;
  mTileSize = size;
  mLandscape = new (std::nothrow) Landscape;
  std::fill(std::begin(mSlots), std::end(mSlots), nullptr);
  // A count of zero or less leaves mNodes null and so fails like a failed allocation.
  mNodes = nodes > 0 ? new (std::nothrow) SProcNode[nodes] : nullptr;
  if (!mLandscape || !mNodes) {
    gei_ErrorHandler.Push(2, kErrOutOfMemory);
    Close();
    return 0;
  }
  // Set before the textures are created, so that Close, called on a failure inside the loop,
  // reaches the ones already made.
  mNodeCount = nodes;
  for (int32_t i = 0; i < nodes; ++i) {
    SProcNode& node = mNodes[i];
    // The modulo closes the list into a ring; a single node is its own neighbour on both sides.
    node.prev = &mNodes[(i + nodes - 1) % nodes];
    node.next = &mNodes[(i + 1) % nodes];
    node.slot = nullptr;
    if (!node.texture.Create(size, 0)) {
      gei_ErrorHandler.Push(2, kErrOutOfMemory);
      Close();
      return 0;
    }
  }
  mHead = &mNodes[nodes / 2];
  return 1;
}

bool CProcTextureHandler::Load(const char* path) {
  if (!mLandscape) return false;
  // The landscape needs its tile size before loading; PrepareList later reads it back as tilesize.
  mLandscape->set_tilesize(mTileSize);
  if (!mLandscape->load_landscape(path)) return false;
  gei_TextureSettings.mFlags |= 4;
  return true;
}

int CProcTextureHandler::Close() {
  // The ground cache is global but painted from this handler's landscape, so it is emptied along
  // with it. Every pointer is nulled below, which lets the destructor run Close again after an
  // explicit call.
  PortGroundClear();
  gei_TextureSettings.mFlags &= ~4u;
  if (mNodes) {
    for (int32_t i = 0; i < mNodeCount; ++i) mNodes[i].texture.Close();
    delete[] mNodes;
  }
  mNodes = nullptr;
  mHead = nullptr;
  mNodeCount = 0;
  std::fill(std::begin(mSlots), std::end(mSlots), nullptr);
  delete mLandscape;
  mLandscape = nullptr;
  return 1;
}

CTextureEntry* CProcTextureHandler::PoolTexture(uint32_t key) const {
  if (!PortGroundKeyValid(key)) return nullptr;
  // Key 0x0205 is row 2, column 5, and so slot 2 * 128 + 5 = 261.
  SProcNode* node = mSlots[(key >> 8) * 128 + (key & 0xFF)];
  return node ? &node->texture : nullptr;
}

void CProcTextureHandler::DropCell(uint32_t key) {
  if (!PortGroundKeyValid(key)) return;
  SProcNode*& slot = mSlots[(key >> 8) * 128 + (key & 0xFF)];
  // Both directions of the link are cut. The node stays where it is in the ring and is repainted
  // once it becomes the tail; left linked, its reuse would clear the slot of a cell that may by
  // then have another node.
  if (slot) slot->slot = nullptr;
  slot = nullptr;
}

// Gives each entry a pool texture. The ring runs from mHead, the most recently used, round to
// mHead->prev, the least; cursor marks the first node not yet used by this call, so tiles found
// again gather in front of it in list order.
int CProcTextureHandler::PrepareList(SHandlerEntry* entries, sTileOverlay* overlays, int32_t count) {
  if (!mHead || !mLandscape) return 1;
  const int32_t g = mLandscape->tilesize;
  gPoolTile.resize(size_t(g) * g * 4);
  SProcNode* cursor = mHead;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t key = entries[i].key;
    SProcNode** slot = &mSlots[((key >> 8) & 0x7F) * 128 + (key & 0x7F)];
    SProcNode* node = *slot;
    bool make = true;
    if (node) {
      if (node == cursor) {
        cursor = cursor->next;
      } else {
        // Unlinks the node and inserts it just before cursor. If cursor is still the head, the
        // node becomes the new head.
        node->prev->next = node->next;
        node->next->prev = node->prev;
        node->prev = cursor->prev;
        node->next = cursor;
        cursor->prev->next = node;
        cursor->prev = node;
        if (cursor == mHead) mHead = node;
      }
      // A tile that is already in the pool is repainted only when its overlay is marked dirty.
      make = (overlays[i].flags & HFQ_DIRTY) != 0;
    } else {
      // A miss takes the tail. Moving mHead back by one makes that node the newest without
      // relinking anything, and its former cell loses its slot so that it will ask for a new tile.
      node = mHead->prev;
      mHead = node;
      if (node->slot) *node->slot = nullptr;
      *slot = node;
      node->slot = slot;
    }
    entries[i].texture = &node->texture;
    if (make) {
      TakeOverlayPixels(&overlays[i]);
      mLandscape->generate_tile(gPoolTile.data(), static_cast<int32_t>(key & 0xFF), static_cast<int32_t>(key >> 8),
                                &overlays[i]);
      FillTileTexture(&node->texture, gPoolTile.data(), g, 0);
      // The cache may still hold the old picture of this texture, so it is removed before the loop
      // below prepares it again.
      if (gei_TCache) gei_TCache->Remove(&node->texture);
    }
  }
  // A separate pass, so locking and preparing start only when all the painting is done.
  for (int32_t i = 0; i < count; ++i) {
    entries[i].texture->Lock();
    if (gei_TCache) gei_TCache->Prepare(entries[i].texture, 0);
  }
  return 1;
}

// Paints one tile into a texture outside the pool, with the reversed byte order. It shares
// gPoolTile with PrepareList, and a failed Create is returned before anything is painted.
int CProcTextureHandler::CreateProcTexture(CTextureEntry* entry, int32_t column, int32_t row, sTileOverlay* overlay) {
  if (!mLandscape) return 0;
  const int32_t g = mLandscape->tilesize;
  const int result = entry->Create(g, 0);
  if (!result) return result;
  gPoolTile.resize(size_t(g) * g * 4);
  TakeOverlayPixels(overlay);
  mLandscape->generate_tile(gPoolTile.data(), column, row, overlay);
  FillTileTexture(entry, gPoolTile.data(), g, 1);
  return result;
}

// The ground cache.

bool PortGroundKeyValid(uint32_t key) { return (key & 0xFF) < 128 && key <= 0x7FFF; }

void PortGroundAsk(uint32_t key, const sTileOverlay* overlay, float projectedSize) {
  if (!PortGroundKeyValid(key)) return;
  // The stamp protects the cell's tile from being freed for space in the coming run.
  gPortGround[(key >> 8) * 128 + (key & 0xFF)].pass = gPortGroundPass;
  SPortGroundAsk ask = {key, projectedSize, nullptr, 0, 0, 0, 0};
  if (overlay) {
    // The overlay's fields are copied but the texture is still a pointer: it must stay valid until
    // PortGroundRun has used the ask.
    ask.texture = overlay->texture;
    ask.width = overlay->width;
    ask.height = overlay->height;
    ask.bpp = overlay->bpp;
    ask.flags = overlay->flags;
  }
  gPortGroundAsks.push_back(ask);
}

void PortGroundDirty(uint32_t key) {
  if (!PortGroundKeyValid(key)) return;
  SPortGroundCell& cell = gPortGround[(key >> 8) * 128 + (key & 0xFF)];
  // A cell without a tile needs no mark, as its next ask paints it anyway.
  if (cell.tile) cell.dirty = 1;
}

// The pointer holds only until the next PortGroundRun or PortGroundClear, either of which may
// destroy the tile.
CTextureEntry* PortGroundTexture(uint32_t key) {
  return PortGroundKeyValid(key) ? gPortGround[(key >> 8) * 128 + (key & 0xFF)].tile : nullptr;
}

void PortGroundClear() {
  for (SPortGroundCell& cell : gPortGround) {
    DestroyTile(cell.tile);
    cell = {};
  }
  gPortGroundBytes = 0;
  gPortGroundAsks.clear();
  gPortGroundPending = false;
}

void PortGroundRun(CProcTextureHandler* handler) {
  const uint64_t start = gPortGroundClock();
  gPortGroundPending = false;
  gPortGroundJobsRun = 0;
  // Asks queued since the last run carry this number; those made from now on get the next one.
  const uint32_t pass = gPortGroundPass++;
  if (!handler || !handler->mLandscape) {
    gPortGroundAsks.clear();
    return;
  }
  if (gPortGroundAsks.empty()) return;
  // The budget is a quarter of the granted memory. A quarter below 1, or of 16 MiB and more, gives
  // 16 MiB.
  const int64_t quarter = gei_TextureSettings.mMemoryGranted / 4;
  const int64_t budget = quarter >= 1 && quarter <= 0xFFFFFF ? quarter : 0x1000000;
  const int32_t g = handler->mLandscape->tilesize;
  const int64_t B = TextureBytesPerPixel();
  // The coarsest level allowed. Tiles of 16, 32 and 64 all stop at a side of 8, for example 64 >>
  // 3.
  const int32_t L = g < 16 ? 0 : g < 32 ? 1 : g < 64 ? 2 : 3;
  // The coarsest level whose side still covers the projected size. With g = 64, a size of 40 gives
  // level 0, 20 gives 1, 10 gives 2 and 5 gives 3.
  auto wanted = [&](float s) {
    if (L == 0 || s > g / 2) return 0;
    if (L == 1 || s > g / 4) return 1;
    if (L == 2 || s > g / 8) return 2;
    return 3;
  };
  auto tileBytes = [&](int32_t level) { return int64_t(g >> level) * (g >> level) * B; };

  int64_t perLevel[4] = {};
  for (const SPortGroundAsk& ask : gPortGroundAsks) ++perLevel[wanted(ask.size)];
  // The bias coarsens all asks alike until their total fits. With g = 64 and 2 bytes per pixel,
  // 3000 asks at level 0 need 24576000 bytes, over a 16 MiB budget; a bias of 1 brings them to
  // 6144000. If nothing fits, the bias stays at L.
  int32_t bias = L;
  for (int32_t b = 0; b <= L; ++b) {
    int64_t cost = 0;
    for (int32_t level = 0; level < 4; ++level) cost += perLevel[level] * tileBytes(std::min(level + b, L));
    if (cost <= budget) {
      bias = b;
      break;
    }
  }

  // Over budget, tiles not asked for in this pass are freed, the longest unused first, until the
  // total fits.
  if (gPortGroundBytes > budget) {
    std::vector<int32_t> old;
    for (int32_t i = 0; i < 128 * 128; ++i)
      if (gPortGround[i].tile && gPortGround[i].pass != pass) old.push_back(i);
    std::stable_sort(old.begin(), old.end(),
                     [](int32_t a, int32_t b) { return gPortGround[a].pass < gPortGround[b].pass; });
    for (int32_t i : old) {
      if (gPortGroundBytes <= budget) break;
      gPortGroundBytes -= tileBytes(gPortGround[i].level);
      DestroyTile(gPortGround[i].tile);
      gPortGround[i].dirty = 0;
    }
  }

  struct Job {
    int32_t ask;
    int32_t priority;
    int32_t level;
  };
  // Priorities: 0 for a missing tile, 1 for a dirty one, 2 for one finer than needed while over
  // budget, 3 for one that should be finer. A tile finer than needed is kept while the budget
  // allows.
  std::vector<Job> jobs;
  for (int32_t a = 0; a < static_cast<int32_t>(gPortGroundAsks.size()); ++a) {
    const SPortGroundAsk& ask = gPortGroundAsks[a];
    const SPortGroundCell& cell = gPortGround[(ask.key >> 8) * 128 + (ask.key & 0xFF)];
    const int32_t w = wanted(ask.size), t = std::min(w + bias, L);
    if (!cell.tile)
      jobs.push_back({a, 0, t});
    else if (cell.dirty)
      jobs.push_back({a, 1, t});
    else if (gPortGroundBytes > budget && cell.level < std::min(L, w + bias))
      jobs.push_back({a, 2, t});
    else if (t < cell.level) {
      // Refining by a single level waits for a margin, so a cell near a threshold does not flip
      // back and forth. With g = 64, level 2 and no bias, level 1 is wanted above 16 but made only
      // above 20.
      const bool oneFiner = t == cell.level - 1;
      if (!oneFiner || ask.size > 1.25f * float((g >> cell.level) << bias)) jobs.push_back({a, 3, t});
    }
  }
  std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) {
    if (a.priority != b.priority) return a.priority < b.priority;
    return gPortGroundAsks[a.ask].size > gPortGroundAsks[b.ask].size;
  });

  // The clock is read after each job, never before the first: a slow machine still gets at least one
  // tile a frame instead of none, and the cells keep asking until the rest is done.
  size_t reached = 0;
  while (reached < jobs.size()) {
    const Job& job = jobs[reached++];
    SPortGroundAsk& ask = gPortGroundAsks[job.ask];
    SPortGroundCell& cell = gPortGround[(ask.key >> 8) * 128 + (ask.key & 0xFF)];
    // Read from the cell now, not when the job was listed, so the byte count stays right even if
    // the same key was asked twice.
    const int64_t oldBytes = cell.tile ? tileBytes(cell.level) : 0;
    const int64_t newBytes = tileBytes(job.level);
    // Refinement is optional and is skipped when it would exceed the budget; missing and dirty
    // tiles are painted regardless.
    if (job.priority == 3 && gPortGroundBytes + newBytes - oldBytes > budget) {
      if (gPortGroundClock() - start >= 3000) break;
      continue;
    }
    const int32_t side = g >> job.level;
    auto* tile = new (std::nothrow) CTextureEntry[1];
    // The new tile is made before the old one is given up, so a failure here leaves the cell as it
    // was.
    if (!tile || !tile->Create(side, 0)) {
      delete[] tile;
      break;
    }
    gPortGroundFull.resize(size_t(g) * g * 4);
    gPortGroundSmall.resize(size_t(g) * g * 4);
    sTileOverlay overlay = {ask.texture, ask.width, ask.height, ask.bpp, ask.flags};
    TakeOverlayPixels(&overlay);
    handler->mLandscape->generate_tile(gPortGroundFull.data(), static_cast<int32_t>(ask.key & 0xFF),
                                       static_cast<int32_t>(ask.key >> 8), &overlay);
    // Each output pixel averages a k by k block per byte, with half the divisor added to round.
    // With k = 2, a sum of 10 gives (10 + 2) / 4 = 3.
    const int32_t k = g / side;
    const uint8_t* full = gPortGroundFull.data();
    if (k > 1) {
      uint8_t* small = gPortGroundSmall.data();
      for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x)
          for (int32_t b = 0; b < 4; ++b) {
            int32_t sum = 0;
            for (int32_t dy = 0; dy < k; ++dy)
              for (int32_t dx = 0; dx < k; ++dx) sum += full[((y * k + dy) * g + x * k + dx) * 4 + b];
            small[(y * side + x) * 4 + b] = static_cast<uint8_t>((sum + k * k / 2) / (k * k));
          }
      full = small;
    }
    FillTileTexture(tile, full, side, 0);
    gPortGroundBytes -= oldBytes;
    DestroyTile(cell.tile);
    cell.tile = tile;
    cell.level = job.level;
    cell.dirty = 0;
    gPortGroundBytes += newBytes;
    ++gPortGroundJobsRun;
    if (gPortGroundClock() - start >= 3000) break;
  }
  gPortGroundPending = reached < jobs.size();
  gPortGroundAsks.clear();
}

// Chooses the nearest cells when more are visible than the pool has nodes. Returns false, leaving
// gPortProcChosen alone, when all fit.
bool PortChooseProcCells(CHField* field, const SSpans* spans) {
  gPortProcCapped = false;
  CProcTextureHandler* handler = field->mProcHandler;
  const int32_t nodes = handler ? handler->mNodeCount : 0;
  const int32_t capacity = nodes >= 1 && nodes <= kHandlerCells ? nodes : kHandlerCells;
  // The camera's position in cell units, to match the cell centres at c + 0.5 and r + 0.5.
  const float camX = gei_ViewMatrix->m[12] * field->mRecipX;
  const float camZ = gei_ViewMatrix->m[14] * field->mRecipZ;
  const int32_t* range = field->mProcRange;
  // Both passes use this one walk, so they see the same cells in the same order. Distances are cut
  // to whole cells and capped at 255 to index the histogram.
  auto scan = [&](auto&& visit) {
    for (int32_t r = spans->firstRow; r < spans->lastRow; ++r) {
      if (r < 0 || r >= kHFieldRows - 1) continue;
      for (int32_t c = spans->first[r]; c < spans->last[r]; ++c) {
        if (c < range[0] || c > range[2] || r < range[1] || r > range[3]) continue;
        if (field->Cell(c, r).flags & HFQ_HIDDEN) continue;
        const float dx = camX - (c + 0.5f), dz = camZ - (r + 0.5f);
        const float d = std::sqrt(dx * dx + dz * dz);
        visit(c, r, d >= 255 ? 255 : static_cast<int32_t>(d));
      }
    }
  };
  int32_t histogram[256] = {};
  int32_t total = 0;
  scan([&](int32_t, int32_t, int32_t d) {
    ++histogram[d];
    ++total;
  });
  if (total <= capacity) return false;
  // Nearer buckets are taken whole, and quota is what remains for bucket cut. With room for 100
  // and buckets of 30, 50 and 40, the first two take 80, so cut is 2 and quota 20.
  int32_t cut = 255, quota;
  if (histogram[0] > capacity) {
    cut = 0;
    quota = capacity;
  } else {
    int32_t sum = histogram[0];
    for (int32_t b = 1; b <= 254; ++b) {
      if (sum + histogram[b] > capacity) {
        cut = b;
        break;
      }
      sum += histogram[b];
    }
    quota = capacity - sum;
  }
  std::memset(gPortProcChosen, 0, sizeof gPortProcChosen);
  scan([&](int32_t c, int32_t r, int32_t d) {
    if (c > 127 || r > 127) return;
    if (d < cut || (d == cut && quota > 0)) {
      // Within the cut bucket, cells are taken in scan order until the quota is spent.
      if (d == cut) --quota;
      gPortProcChosen[r * 128 + c] = 1;
    }
  });
  gPortProcCapped = true;
  return true;
}

int CHField::LoadProcTextures(const char* path, int32_t tileSize) {
  KellsUtilities::ULogManager logger;
  logger.SetContext("engine", "xn_hfield", 313, 0);
  logger.Log("Attempting to initialize procedural textures");
  // Without a path this succeeds and leaves an existing handler in place.
  if (!path) return 1;
  if (mProcHandler) {
    mProcHandler->Close();
    delete mProcHandler;
    mProcHandler = nullptr;
  }
  mProcHandler = new (std::nothrow) CProcTextureHandler;
  if (!mProcHandler) {
    gei_ErrorHandler.Push(2, kErrOutOfMemory);
    return 0;
  }
  // The texture budget serves as the pool's node count. If either step fails, no handler remains.
  if (!mProcHandler->Init(gei_TextureSettings.mProcTextureBudget, tileSize) || !mProcHandler->Load(path)) {
    delete mProcHandler;
    mProcHandler = nullptr;
    return 0;
  }
  return 1;
}
