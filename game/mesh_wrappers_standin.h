// Until the mesh instancing and wrappers land: the dynamic mesh set calls of the dynamic cell meshes.
// The texture set always loads; a mesh is made unless a test says otherwise.
#pragma once

#include <cstdint>

extern int32_t gDMTextureUses;       // use count of the dynamic texture set
extern int32_t gDMMeshesMade;        // engine meshes alive
extern const char* gDMFailMeshNamed;  // a test makes the mesh of this name fail

int DMLoadTextures(const char* folder, const char* levelFolder);
void DMFreeTextures();
int DMCreateMesh(const char* name, int32_t faces);
void DMFreeMesh(const char* name);
