// Dynamic mesh sets as the game uses them: the texture set of named textures, the model built from
// a set's sub-mesh descriptors with its engine mesh, drawing it, instancing it, and copies of
// animations.
#pragma once

#include <cstdint>

#include "engine/models/dynamic_mesh_set.h"
#include "engine/models/v3e2.h"

// Always 1: the textures are read when the first mesh over the set is built.
int DMLoadTextures(sDTextureSet* textures);
// Clears the loaded flag; the records go with the last mesh over them.
void DMFreeTextures(sDTextureSet* textures);
// Builds the set's model, its game mesh and engine mesh over the texture set; 0 when memory runs out
// or the set has nothing to build.
int DMCreateMesh(tag_sDMeshSet* set, sDTextureSet* textures, const char* name, uint32_t buildFlags);
void DMEnableMeshRender(tag_sDMeshSet* set);
void DMEnableMeshRender(tag_sDMeshSet* set, const int16_t low[2], const int16_t high[2]);
void DMDisableMeshRender(tag_sDMeshSet* set);
void DMDisableMeshRender(tag_sDMeshSet* set, const int16_t low[2], const int16_t high[2]);
void DMFreeMesh(tag_sDMeshSet* set);

// The set's sub-mesh i as built: its node and its face sets (null outside the set).
tag_sNode* DMSubMeshNode(const tag_sDMeshSet* set, uint32_t i);

// A copy of a built set over an instance of its mesh (with an engine mesh); 0 when there is nothing
// to copy or memory runs out.
int InstanceDynamicMeshSet(tag_sDMeshSet* set, void* heap, uint32_t flags, tag_sDMeshSet** out);
void DestroyDynamicMeshSetInstance(tag_sDMeshSet* set, void* heap, uint32_t unused);

// A copy of an animation: its header, channel records and each channel's morph keys; always 1 but
// for a null animation or when memory runs out.
int InstanceAnim(tag_sAnimHeader* anim, void* heap, uint32_t unused, tag_sAnimHeader** out);
