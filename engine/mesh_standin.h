// Stand-ins until their subsystems are built: the game's mesh record, theme path and file roots
// (game shell).
#pragma once

#include <cstdint>

#include "engine/mesh.h"
#include "engine/v3e2.h"


struct sMeshRecord {
  tag_sV3E2Header* model;
  CMesh* engineMesh;
};

// The engine's record for a loaded model, its engine mesh slot empty (the game makes its own mesh
// over the model).
sMeshRecord* CreateMeshRecordFromV3E2Header(tag_sV3E2Header* model);
// The current theme's folder, without a closing ':' (the game object keeps it).
const char* get_theme_path();
// The data root that holds a game file; null when none does (the file lookup is not built).
const char* FindFileRoot(const char* gamePath);
