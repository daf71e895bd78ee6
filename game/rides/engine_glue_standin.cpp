/*
 * Loads a model through the engine's loader and turns its header into a game mesh, giving null
 * when either step fails.
 */
#include "game/rides/engine_glue_standin.h"

#include "engine/mesh_load.h"

namespace ride_glue_standin {

tag_sMesh* LoadMesh(const char* path, void*, int noEngineMesh, int, int secondMode) {
  sMeshRecord* record = ::LoadMesh(path, nullptr, 1, 0, secondMode);
  if (!record) return nullptr;
  tag_sMesh* mesh = CreateMeshFromV3E2Header(record->model);
  // A failed creation leaves the header without an owner.
  if (!mesh) DestroyMeshHeader(record->model);
  delete record;  // the engine's record carries nothing more than the model
  if (!mesh) return nullptr;
  SetMatrixIdentity(&mesh->local);
  if (!noEngineMesh) CreateEngineMesh(mesh);
  return mesh;
}

}  // namespace ride_glue_standin
