/*
 * Replaces real texture and mesh work with two counters, and refuses the one mesh named in
 * gDMFailMeshNamed so that a caller's failure path can be exercised.
 */
#include "game/mesh_wrappers_standin.h"

#include <cstring>

int32_t gDMTextureUses = 0;
int32_t gDMMeshesMade = 0;
const char* gDMFailMeshNamed = nullptr;

int DMLoadTextures(const char*, const char*) {
  ++gDMTextureUses;
  return 1;
}
void DMFreeTextures() {
  if (gDMTextureUses > 0) --gDMTextureUses;
}
int DMCreateMesh(const char* name, int32_t) {
  if (gDMFailMeshNamed && name && std::strcmp(name, gDMFailMeshNamed) == 0) return 0;
  ++gDMMeshesMade;
  return 1;
}
void DMFreeMesh(const char*) {
  if (gDMMeshesMade > 0) --gDMMeshesMade;
}
