// Models made into meshes: the folder each texture is looked for in, the theme's terrain texture
// table merged into the terrain model, node gamuts over the height field, and a model's bounding
// area carried into world space.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/models/dynamic_mesh_set.h"
#include "engine/models/mesh_paths.h"
#include "engine/models/v3e2.h"

// What the loader asks of the game about its files: the game registers these when it starts. Until it
// does, the theme folder is empty and no quickload index was read, so every texture is looked for on disk.
struct sMeshFileCalls {
  // The current theme's folder, without a closing ':' (the game shell keeps it).
  const char* (*themePath)();
  // The game's quickload indexes: whether any index was read, and 1 when the search path's index
  // names the file (texture 1: the texture folder's index), else 0.
  bool (*indexesRead)();
  int (*indexedFileExists)(const char* name, int32_t pathIndex, int32_t texture);
};
// Calls left null keep their defaults.
void SetMeshFileCalls(const sMeshFileCalls& calls);
sMeshFileCalls MeshFileCalls();

// The record over a loaded model is the game's mesh; the engine cannot call into the game, so the
// game registers how a record is made and given its engine mesh when it starts.
struct tag_sMesh;
struct sMeshRecordCalls {
  tag_sMesh* (*create)(tag_sV3E2Header* model);  // null when it cannot be made
  int (*createEngineMesh)(tag_sMesh* mesh);
};
void SetMeshRecordCalls(const sMeshRecordCalls& calls);

// Loads the model (mode 6 with secondMode, else 2), makes its mesh record, chooses its texture
// folders and, unless noEngineMesh, its engine mesh. Null when the model cannot be read or no
// record maker is registered.
tag_sMesh* LoadMesh(const char* path, void* unused, int noEngineMesh, int unusedNumber, int secondMode);
int CreateMeshTypeEngineMesh(tag_sMesh* mesh);

// Writes the current path table into the model (header words 0xA0 and 0xA4: its arena offset and
// count) and each texture's chosen folder into its information record. 0 without a path table.
int OverrideTexturePaths(tag_sV3E2Header* model, int alwaysCheck);
// Paths for a dynamic mesh: the root holding the set's first texture (or its ".wct"; the default
// root when neither is found), the set's folders, then every texture checked.
int CorrectDTexturePaths(const sDTextureSet* textures, tag_sDMeshSet* meshes);
// The texture folder's file for a texture's name: the extension (appended when missing) replaced.
// False when the joined path would not fit.
bool TextureFileName(char* out, size_t size, const char* folder, const char* name, const char* extension);

// Merges the table's items into the model's textures: matching textures (names without case) are
// replaced by their items, the others kept in front; every face set and height-field cell is
// renumbered. The new records live until FreeMergedTextures. 1, or 0 when nothing could be made.
int InterceptAndInsertV3E2Textures(tag_sV3E2Header* model, sExtraTextureTable* table, const char* prefix);
// Renumbers every face set's texture and every cell's texture index by the merge's map.
int ReplaceTextures(tag_sV3E2Header* model, const int32_t* map, sTexture* newTextures, int32_t kept);
void FreeMergedTextures(sExtraTextureTable* table);

// Every node's gamut word and flags over the model's height field; 0 without one.
int SetupHFieldNodeGamuts(tag_sV3E2Header* model);
// The source's bounding area, carried through the target's root node matrix, into the target.
void SetWorldBoundingArea(const tag_sV3E2Header* source, tag_sV3E2Header* target);

int DataErrorHandler(const char* message);
// 1 when the file opens for reading through the engine's file callbacks.
int CheckFileExists(const char* path);
// The theme's shared texture folder: theme path, ':' and "sharetex" ("ssharete" with small
// textures). False when it would not fit.
bool BuildSharedTexturePath(char* buffer, size_t size);
