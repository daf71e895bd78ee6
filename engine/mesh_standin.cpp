// Stand-in: a plain mesh record, no theme, no file roots and no quick-load index.
#include "engine/mesh_standin.h"

#include <new>

sMeshRecord* CreateMeshFromV3E2Header(tag_sV3E2Header* model) { return new (std::nothrow) sMeshRecord{model, nullptr}; }

const char* FindFileRoot(const char*) { return nullptr; }
bool QuickLoadIndexesOn() { return false; }
int CheckIndexedFileExists(const char*, int32_t, int32_t) { return 0; }
