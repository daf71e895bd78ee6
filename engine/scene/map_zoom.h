// The zoomed park map: the game's map picture cut into 64 x 64 tiles that share its pixels, the
// chosen area drawn into a window on the screen, redrawn areas re-uploaded tile by tile.
#pragma once

#include <cstdint>

#include "engine/draw/texture_entry.h"

class CMapZoom {
 public:
  static constexpr int32_t kTile = 64;
  CMapZoom() = default;
  ~CMapZoom() { Close(); }
  CMapZoom(const CMapZoom&) = delete;
  CMapZoom& operator=(const CMapZoom&) = delete;

  int Init(void* pixels, int32_t width, int32_t height, int32_t rowBytes);
  void EnableFiltering() { mFiltering = true; }
  void DisableFiltering() { mFiltering = false; }
  // 0 when the area does not lie inside the picture.
  int Use(float xBegin, float yBegin, float xEnd, float yEnd);
  void Window(float x0, float y0, float x1, float y1);
  // Drops the tiles the area touches from the texture cache; gives their number, -1 when the area
  // does not lie inside the picture.
  int Update(int32_t xBegin, int32_t yBegin, int32_t xEnd, int32_t yEnd);
  int Prepare();
  int Execute();
  int Close();

  uint32_t mFlags = 0;
  int32_t mWidth = 0, mHeight = 0, mRowBytes = 0;
  int32_t mColumns = 0, mRows = 0;
  CTextureEntry* mTiles = nullptr;
  int32_t mTileCount = 0;
  float mArea[4] = {};    // x begin, y begin, x end, y end
  float mWindow[4] = {};  // x0, y0, x1, y1
  uint32_t mColour = 0xFFFFFFFF;
  float mDepth = 1.0f;
  int32_t mFirstTile = 0;
  bool mFiltering = true;
};
extern CMapZoom gei_MapZoom;
