// The park's terrain: one regular grid of heights carried in the level model, searched for
// visible cells, lit per vertex, textured (stored, pool or ground-cache tiles) and drawn in one
// batch per texture page, with the cloud-shadow layer laid over it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/clipping.h"
#include "engine/core/spans.h"
#include "engine/models/hfield_record.h"
#include "engine/terrain/landscape.h"

class CTextureEntry;
class CTextureBase;
class CProcTextureHandler;
struct tag_sV3E2Header;
struct SPrimitive;

// A cell's flags and texture index.
struct sHFieldQuad {
  uint16_t flags;
  uint16_t texture;
};

inline constexpr uint16_t HFQ_HIDDEN = 0x0001, HFQ_DIAGONAL = 0x0002, HFQ_TURN1 = 0x0008, HFQ_TURN2 = 0x0010,
                          HFQ_TURN3 = 0x0020, HFQ_MIRROR = 0x0040, HFQ_OVERLAY = 0x0080, HFQ_DIRTY = 0x0100,
                          HFQ_SHADED = 0x0400;

// True when a model file's height field (record at its header offset) has 1 to 128 cells a side, a
// vertex count of (across + 1)(down + 1), and its heights and cells inside the file. A model
// without a height field passes. For the model loader, before anything is relocated.
bool HFieldInFile(const uint8_t* data, size_t size);

inline constexpr int32_t kHFieldRows = 129;

union SHandlerEntry {
  uint32_t key;
  CTextureEntry* texture;
};

inline constexpr int32_t kHandlerCells = 2500;

class CHField {
 public:
  CHField();
  ~CHField();
  CHField(const CHField&) = delete;
  CHField& operator=(const CHField&) = delete;

  int Init(tag_sV3E2Header* model);
  // The record and texture table given directly (Init reads them from the model).
  int InitField(const sHField* field, const uint8_t* textureTable, uint32_t textureCount);
  int InitGamut();
  int CloseGamut() { return 1; }
  int Close();
  void ProcTextureRange(int32_t firstColumn, int32_t firstRow, int32_t lastColumn, int32_t lastRow);
  int LoadProcTextures(const char* path, int32_t tileSize);

  void DivideAndConquer();
  void TestConQuad(int32_t x0, int32_t z0, int32_t x1, int32_t z1);
  // Fills empty rows inside the visible rows from the row before, and makes the cell spans.
  void CloseSpans();
  int CheckGamutArea(const int8_t area[4]);
  void CalcFullLighting();
  void CalcLine(uint8_t* codes, SFVF_TLCTEX* vertices, int32_t first, int32_t last, int32_t row);
  // One corner through the final matrix into its screen vertex and clip code.
  static void ProjectCorner(const float position[3], SFVF_TLCTEX& vertex, uint8_t& code);
  // The clip codes of a cell's four corners from two rows of codes: all of them, and any of them.
  static void CellCodes(const uint8_t (*codes)[kHFieldRows], int current, int next, int32_t column, uint8_t& all,
                        uint8_t& any);

  int Prepare();
  void GetTexturesUsed(CTextureBase** pages, int32_t* pageCount, CTextureEntry** cellTextures);
  int Execute();
  static uint32_t ProcessTextureParameters(uint32_t value, uint32_t flags);

  void AdjustHField();
  void CalcShadowLine(uint8_t* codes, SFVF_TLCTEX* vertices, int32_t first, int32_t last, int32_t row);
  int DrawSkyShadow();

  // Model data.
  float Height(int32_t x, int32_t z) const { return mHeights[z * mVerticesPerRow + x]; }
  sHFieldQuad& Cell(int32_t x, int32_t z) const { return mCells[z * (mVerticesPerRow - 1) + x]; }
  CTextureEntry* CellTexture(int32_t x, int32_t z) const;
  bool Ready() const { return mRecord != nullptr; }

  const sHField* mRecord = nullptr;
  const uint8_t* mTextureTable = nullptr;
  uint32_t mTextureCount = 0;
  const float* mHeights = nullptr;
  sHFieldQuad* mCells = nullptr;
  int32_t mVerticesPerRow = 0;
  int32_t mVertexRows = 0;
  float mRecipX = 0, mRecipZ = 0;
  float mNormalScale = 0;
  float mVisibleDepth = 0;
  SSpans mVertexSpans = {};
  SSpans mCellSpans = {};
  CProcTextureHandler* mProcHandler = nullptr;
  int32_t mProcRange[4] = {0, 0, 127, 127};
  SHandlerEntry mHandlerList[kHandlerCells] = {};
  float mSkyPosition[3] = {};
  uint32_t mVertexColours[kHFieldRows][kHFieldRows] = {};
  // The lights' frame the vertex colours were made on; kNeverLit until first lit, so a field set
  // up after the lights last changed (even on frame 0) is still lit when first drawn.
  static constexpr int32_t kNeverLit = -129;
  int32_t mLightingStamp = kNeverLit;
  uint32_t mHandlerCount = 0;
  float* mAdjustedHeights = nullptr;
  SPrimitive* mShadowBatch = nullptr;  // the cloud-shadow layer of the last prepared frame
  // The view-cell rectangle around the camera (x0, x1, z0, z1) the frustum search leaves.
  int32_t mViewCells[4] = {};
  float mFarPlane = 1000;
};

extern CHField* gei_HField;
int HField_Init();
int HField_Close();

void PT_SetRange(int32_t firstColumn, int32_t firstRow, int32_t lastColumn, int32_t lastRow);
void PT_Enable();
void PT_Disable();
int PT_Load(const char* path, int32_t tileSize);

// Shared with the ground tiles: per absolute cell, set when the cell gets a pool tile this frame
// while the pool cannot serve every visible cell (gPortProcCapped).
extern uint8_t gPortProcChosen[128 * 128];
extern bool gPortProcCapped;
extern CTextureEntry* gPortProcDraw[128 * 128];
struct PortPoolCell {
  int32_t column;
  int32_t row;
};
extern PortPoolCell gPortPoolCells[128 * 128];
extern int32_t gPortPoolCellCount;
extern sTileOverlay gTileOverlays[kHandlerCells];
extern CTextureEntry* gQuadTextures[128 * 128];

// Texture coordinates of the corner indexes, and the corner indexes of a cell's orientation.
extern const float kCornerUV[4][2];
void CornerOrder(uint32_t flags, int32_t order[4]);
