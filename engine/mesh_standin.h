// Stand-ins until their subsystems are built: the game's mesh record, theme path and file roots
// (game shell) and the dynamic mesh sets (rides).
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
// A dynamic mesh's texture set and mesh set (ride animations): what the path choice reads.
struct sDTextureSet {
  const char* folder;
  const char* sharedFolder;
  const char* firstTexture;
};
struct sDMeshSet {
  tag_sV3E2Header* model;
};
// The data root that holds a game file; null when none does (the file lookup is not built).
const char* FindFileRoot(const char* gamePath);
