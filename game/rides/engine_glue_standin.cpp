#include "game/rides/engine_glue_standin.h"

#include "engine/mesh_load.h"
#include "host/tessel_system.h"

namespace ride_glue_standin {

tag_sMesh* LoadMesh(const char* path, void*, int noEngineMesh, int, int secondMode) {
  sMeshRecord* record = ::LoadMesh(path, nullptr, 1, 0, secondMode);
  if (!record) return nullptr;
  auto* mesh = static_cast<tag_sMesh*>(NS_Tessel::GlobalAlloc(0x40, sizeof(tag_sMesh)));
  if (!mesh) {
    FreeV3E2Header(record->model);
    delete record;
    return nullptr;
  }
  mesh->model = record->model;
  mesh->record = record;
  SetMatrixIdentity(&mesh->local);
  if (!noEngineMesh) CreateEngineMesh(mesh);
  return mesh;
}

}  // namespace ride_glue_standin
