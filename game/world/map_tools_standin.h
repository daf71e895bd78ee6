// The blueprint faces of the edit preview, until the frame's dynamic face lists land: each face the
// map and track cells and the mouse modes ask for is counted and the first ones kept, for tests.
#pragma once

#include <cstdint>

#include "game/world/cell_tools.h"

// The face list keeps at most kPreviewFaceLimit faces a frame.
inline constexpr int kPreviewFaceLimit = 2054;
void DC_ResetSquareFaceListPtr();
void DC_AddSquareFaceToList(float x, float y, float z, int side, int kind, int value, float size, int h, int i, int j,
                            int type);

struct MapToolsRecord {
  int faces = 0;  // faces kept this frame
  struct Face {
    float x, y, z;
    int side, kind, value;
  };
  Face faceList[64] = {};  // the first faces kept, for tests
};
MapToolsRecord& MapToolsState();
// For tests: forgets the faces and puts the editing globals the cells read back to their start values.
void MapToolsReset();
