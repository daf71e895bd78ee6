// Until the resource manager lands: loading a model as a game mesh. Kept in its own namespace so
// the real call never meets it.
#pragma once

#include "game/mesh_instancing.h"

namespace ride_glue_standin {

// Loads the model as a game mesh (mode 6 with secondMode); null when it cannot be read.
tag_sMesh* LoadMesh(const char* path, void* heap, int noEngineMesh, int detailBit, int secondMode);

}  // namespace ride_glue_standin
