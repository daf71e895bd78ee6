// Stand-in: no file roots.
#include "engine/mesh_standin.h"

const char* FindFileRoot(const char*) { return nullptr; }
