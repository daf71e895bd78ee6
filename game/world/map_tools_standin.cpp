#include "game/world/map_tools_standin.h"

MapToolsRecord& MapToolsState() {
  static MapToolsRecord record;
  return record;
}

void MapToolsReset() {
  MapToolsState() = MapToolsRecord{};
  gLLCC4858 = gTrackNbrOn485C = 0;
  gLLCCE288 = gLLCCE28C = 128;
  gLLCCDB68 = 0;
  gTrackCostFree = 0;
  gHoardingLeft = gHoardingRight = gHoardingTop = gHoardingBottom = 0;
  LLCC_ClearPreviewFlags();
  gLLCCDE0B4 = gLLCCDE0B8 = gLLCCE0DC = gLLCCDB60 = gLLCCDB40 = 0;
  gLLCCDB4C = nullptr;
  gLLCCDB48 = gLLCC47E4 = gLLCC47E0 = gLLCC47C8 = gLLCC4854 = 0;
  gLLCC4800 = gLLCC4804 = 0;
  gLLCCFirstBlockX = gLLCCFirstBlockY = gLLCCE034 = gLLCCE038 = 0;
  gModifyPylonIndex = 0;
  LLCM_SetIllegalPlacement(0);
  LLCC_SystemSetSessionCost(0);
}

void DC_ResetSquareFaceListPtr() { MapToolsState().faces = 0; }

void DC_AddSquareFaceToList(float x, float y, float z, int side, int kind, int value, float, int, int, int, int) {
  MapToolsRecord& r = MapToolsState();
  if (r.faces >= kPreviewFaceLimit) return;
  if (r.faces < 64) r.faceList[r.faces] = {x, y, z, side, kind, value};
  ++r.faces;
}
