// Until the resource manager and the data nodes' per-mesh state land: loading a model as a game
// mesh, and the embedded-data calls the rides make on it. Kept in its own namespace so the real
// calls never meet it.
#pragma once

#include "game/mesh_instancing.h"

namespace ride_glue_standin {

// Loads the model as a game mesh (mode 6 with secondMode); null when it cannot be read.
tag_sMesh* LoadMesh(const char* path, void* heap, int noEngineMesh, int detailBit, int secondMode);

void KVInitialiseEmbeddedData(tag_sMesh* mesh);
// Recomputes the data nodes' transforms; only while the mesh is linked for drawing.
void KVProcessEmbeddedData(tag_sMesh* mesh);

}  // namespace ride_glue_standin
