// Stand-in: a plain mesh record, no theme and no file roots.
#include "engine/mesh_standin.h"

#include <new>

sMeshRecord* CreateMeshRecordFromV3E2Header(tag_sV3E2Header* model) { return new (std::nothrow) sMeshRecord{model, nullptr}; }

const char* FindFileRoot(const char*) { return nullptr; }
