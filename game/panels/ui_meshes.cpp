#include <strings.h>

#include <cstdio>
#include <cstring>

#include "engine/models/mesh_load.h"
#include "engine/models/mesh_paths.h"
#include "game/game_text.h"
#include "game/interface/InterfaceDrawEngine.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/panels/ui_main.h"
#include "game/resource_manager.h"
#include "game/rides/ride_types.h"
#include "game/shell/game_object.h"
#include "game/view/mesh_instancing.h"

namespace {

constexpr const char* kUIFolder = "data:ui";
constexpr const char* kUITextures = "data:ui:textures";

CKVBaseResource* Resource(const char* name) {
  CKVBaseResource* resource = nullptr;
  if (!gGame.resourceManager || !gGame.resourceManager->FindResource(name, &resource)) return nullptr;
  return resource;
}

// The file's own name, without a folder in front of it.
const char* LeafName(const char* name) {
  const char* leaf = name;
  for (const char* p = name; *p; ++p)
    if (*p == ':' || *p == '/') leaf = p + 1;
  return leaf;
}

tag_sMesh* Load(const char* leaf) {
  char path[1100];
  std::snprintf(path, sizeof path, "%s%s", GetMeshPath() ? GetMeshPath() : "", leaf);
  // The draw object makes the engine mesh once it has marked the model as the interface's.
  return LoadMesh(path, nullptr, 1, 0, 0);
}

// The name a plain mesh goes into the library under: the one the model holds.
bool RegisterPlain(tag_sMesh* mesh, int32_t flatDepth) {
  char name[sizeof mesh->model->ac_Name + 1] = {};
  std::memcpy(name, mesh->model->ac_Name, sizeof mesh->model->ac_Name);
  auto* object = new InterfaceDrawEngineMesh(mesh);
  object->mFlatDepth = flatDepth;
  if (DrawObjectLibrary::AddDrawObject(object, name)) return true;
  delete object;
  return false;
}

// One file of a mesh folder by the loader's rules; whether a draw object was registered.
bool LoadOne(const char* fileName, bool general, int32_t flatDepth) {
  const char* leaf = LeafName(fileName);
  const size_t length = std::strlen(leaf);
  if (length < 4) return false;
  char base[260];
  std::snprintf(base, sizeof base, "%.*s", static_cast<int>(length - 4), leaf);
  const bool frame = strcasecmp(base, "!frame") == 0 || strcasecmp(base, "!f_plain") == 0 || strcasecmp(base, "!cbut") == 0;
  const bool slider = strcasecmp(base, "!slider") == 0;
  if (general && (frame || slider)) {
    tag_sMesh* mesh = Load(leaf);
    if (!mesh) return false;
    InterfaceDrawEngineMesh* object = frame ? static_cast<InterfaceDrawEngineMesh*>(new InterfaceDrawEngineResizableFrame(mesh))
                                            : new InterfaceDrawEngineResizableSlider(mesh);
    // Held by the library from the start, so every window stretches its own copy.
    object->mUseCount = 1;
    if (DrawObjectLibrary::AddDrawObject(object, frame ? base : "!slider")) return true;
    delete object;
    return false;
  }
  if (leaf[0] == '!' || strcasecmp(leaf, "w_small_shadow.md2") == 0) return false;
  tag_sMesh* mesh = Load(leaf);
  return mesh && RegisterPlain(mesh, flatDepth);
}

}  // namespace

int32_t LoadAllUIMeshes() {
  if (!SetupDirectoryForMeshLoad("here2000.txt", kUIFolder, nullptr)) return 0;
  CKVBaseResource* ui = Resource("UI");
  CFileInfo info{};
  if (!ui || !ui->FindFirst("*.md2", info)) return 0;
  int32_t count = 0;
  do {
    if (LoadOne(info.name, true, 0)) ++count;
  } while (ui->FindNext(info));
  return count;
}

int32_t LoadLocalisedUIMeshes() {
  CKVBaseResource* language = Resource("Langauge");
  const char* name = gText.GetLanguageName();
  if (!language || !name || !*name) return 0;
  char pattern[300];
  std::snprintf(pattern, sizeof pattern, "%s:*.md2", name);
  CFileInfo info{};
  if (!language->FindFirst(pattern, info)) return 0;
  char folder[1100];
  std::snprintf(folder, sizeof folder, "%s:%s", language->Root().c_str(), name);
  if (!SetNewMeshPaths("", folder, kUITextures, nullptr)) return 0;
  int32_t count = 0;
  do {
    if (LoadOne(info.name, false, 1)) ++count;
  } while (language->FindNext(info));
  return count;
}
