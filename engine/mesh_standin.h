// Stand-ins until their subsystems are built: the engine mesh (mesh instances), the game's mesh
// record and theme path (game shell) and the quick-load indexes of saved games (off).
#pragma once

#include <cstdint>

#include "engine/v3e2.h"

class CMesh {
 public:
  int Init(tag_sV3E2Header* model);
  tag_sV3E2Header* mp_Model = nullptr;
};

struct sMeshRecord {
  tag_sV3E2Header* model;
  CMesh* engineMesh;
};

// The game's mesh record for a loaded model, its engine mesh slot empty.
sMeshRecord* CreateMeshFromV3E2Header(tag_sV3E2Header* model);
// The current theme's folder, without a closing ':'.
const char* get_theme_path();
// Whether the quick-load index of a data root holds the name; the indexes are off.
bool QuickLoadIndexesOn();
int CheckIndexedFileExists(const char* name, int32_t root, int32_t flag);
