// Procedural ground: the pool of full-size landscape tiles kept in least-recently-used order, and
// the ground cache that makes tiles of the size each cell needs on screen, within a memory budget
// and about 3 ms of work a frame.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/draw/texture_entry.h"
#include "engine/terrain/hfield.h"
#include "engine/terrain/landscape.h"

struct SProcNode {
  SProcNode* prev;
  SProcNode* next;
  SProcNode** slot;
  CTextureEntry texture;
};

class CProcTextureHandler {
 public:
  CProcTextureHandler();
  ~CProcTextureHandler();
  CProcTextureHandler(const CProcTextureHandler&) = delete;
  CProcTextureHandler& operator=(const CProcTextureHandler&) = delete;

  int Init(int32_t nodes, int32_t tileSize);
  bool Load(const char* path);
  int PrepareList(SHandlerEntry* entries, sTileOverlay* overlays, int32_t count);
  int CreateProcTexture(CTextureEntry* entry, int32_t column, int32_t row, sTileOverlay* overlay);
  int Close();
  // The pool tile of a cell key, or null; dropping it frees the node for reuse.
  CTextureEntry* PoolTexture(uint32_t key) const;
  void DropCell(uint32_t key);

  Landscape* mLandscape = nullptr;
  int32_t mTileSize = 64;
  SProcNode* mSlots[128 * 128] = {};
  SProcNode* mNodes = nullptr;
  SProcNode* mHead = nullptr;
  int32_t mNodeCount = 0;
};

// Paints the landscape tile of a cell into a 32-bit scratch picture and stores it into the texture
// in the current texture format (reorder: the byte order of 4-byte formats, 0 for the pool's).
void FillTileTexture(CTextureEntry* texture, const uint8_t* tile32, int32_t size, int reorder);

// The ground cache.
struct SPortGroundCell {
  CTextureEntry* tile;
  int32_t level;
  uint8_t dirty;
  uint32_t pass;
};
struct SPortGroundAsk {
  uint32_t key;
  float size;
  void* texture;
  uint32_t width, height, bpp, flags;
};
extern SPortGroundCell gPortGround[128 * 128];
extern std::vector<SPortGroundAsk> gPortGroundAsks;
extern int64_t gPortGroundBytes;
extern uint32_t gPortGroundPass;
extern bool gPortGroundPending;
extern std::vector<uint8_t> gPortGroundFull, gPortGroundSmall;
// Jobs made by the last run (tests and the probe).
extern int32_t gPortGroundJobsRun;

// The clock the 3 ms limit reads, in microseconds (the steady clock unless a test replaces it).
using PortGroundClock = uint64_t (*)();
extern PortGroundClock gPortGroundClock;
uint64_t PortGroundSteadyClock();

bool PortGroundKeyValid(uint32_t key);
void PortGroundAsk(uint32_t key, const sTileOverlay* overlay, float projectedSize);
void PortGroundDirty(uint32_t key);
CTextureEntry* PortGroundTexture(uint32_t key);
void PortGroundClear();
void PortGroundRun(CProcTextureHandler* handler);
bool PortChooseProcCells(CHField* field, const SSpans* spans);
