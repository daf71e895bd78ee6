#include "game/rides/engine_glue_standin.h"

#include <new>

#include "engine/mesh_load.h"

namespace ride_glue_standin {

tag_sMesh* LoadMesh(const char* path, void*, int noEngineMesh, int, int secondMode) {
  sMeshRecord* record = ::LoadMesh(path, nullptr, 1, 0, secondMode);
  if (!record) return nullptr;
  auto* mesh = new (std::nothrow) tag_sMesh{};
  if (!mesh) {
    FreeV3E2Header(record->model);
    delete record;
    return nullptr;
  }
  mesh->model = record->model;
  mesh->record = record;
  SetMatrixIdentity(&mesh->local);
  if (!noEngineMesh) CreateMeshTypeEngineMesh(mesh);
  return mesh;
}

void DestroyMesh(tag_sMesh* mesh) {
  if (!mesh) return;
  if (mesh->record) {
    delete mesh->record->engineMesh;
    delete mesh->record;
  }
  FreeV3E2Header(mesh->model);
  delete mesh;
}

int CreateMeshTypeEngineMesh(tag_sMesh* mesh) {
  if (!mesh || !mesh->record) return 0;
  if (!mesh->record->engineMesh) mesh->record->engineMesh = new (std::nothrow) CMesh;
  return mesh->record->engineMesh ? mesh->record->engineMesh->Init(mesh->model) : 0;
}

void EnableMeshDraw(tag_sMesh* mesh) {
  if (mesh) mesh->flags |= MESH_LINKED;
}

void EnableMeshDraw(tag_sMesh* mesh, const int16_t low[2], const int16_t high[2]) {
  if (!mesh) return;
  mesh->linkLow[0] = low[0], mesh->linkLow[1] = low[1];
  mesh->linkHigh[0] = high[0], mesh->linkHigh[1] = high[1];
  mesh->flags |= MESH_LINKED;
}

void EnableMeshDraw(tag_sMesh* mesh, const sMatrix* matrix, int) {
  if (!mesh) return;
  if (matrix) mesh->local = *matrix;
  mesh->flags |= MESH_LINKED;
}

void DisableMeshDraw(tag_sMesh* mesh) {
  if (mesh) mesh->flags &= ~MESH_LINKED;
}

void DisableMeshDraw(tag_sMesh* mesh, const int16_t*, const int16_t*) { DisableMeshDraw(mesh); }

void KVInitialiseEmbeddedData(tag_sMesh* mesh) {
  if (mesh) mesh->embeddedReady = 1;
}

void KVProcessEmbeddedData(tag_sMesh* mesh) {
  if (mesh && (mesh->flags & MESH_LINKED) && mesh->model && mesh->model->us_NumEmbedded) ++mesh->embeddedUpdates;
}

}  // namespace ride_glue_standin
