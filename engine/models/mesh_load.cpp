/*
 * Prepares loaded models for use: it picks a folder for each texture, merges the theme's extra
 * textures into a model's own, and measures nodes against the height field. The folder choice
 * reads the global path table, so SetNewMeshPaths has to run before LoadMesh for its textures to
 * get folders. Game services are reached through two tables of function pointers kept here. Links
 * written into a model are arena offsets, so the strings and records they name must live in the
 * arena for as long as the model uses them.
 */
#include "engine/models/mesh_load.h"

#include <strings.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/log.h"
#include "engine/core/engine_util.h"
#include "engine/core/file_callbacks.h"
#include "engine/core/maths.h"

namespace {

// A texture's first frame name, at most 19 characters.
void FirstName(const sTextureInfo& info, char out[20]) {
  // An empty result stands for no name, and callers then treat the texture as unnamed. The copy
  // reads 19 bytes whatever the name's length, so the name's storage must be at least that long.
  out[0] = 0;
  if (const char* names = V3E2At<char>(info.p_Names); names && info.us_NumNames) {
    std::memcpy(out, names, 19);
    out[19] = 0;
  }
}

// Either extension will do, whatever extension the name itself carries, because TextureFileName
// replaces it.
bool TextureFileExists(const char* folder, const char* name) {
  char path[1024 + 32];
  for (const char* extension : {".wct", ".tga"})
    if (TextureFileName(path, sizeof path, folder, name, extension) && CheckFileExists(path)) return true;
  return false;
}

// The data root that holds a game file, through the game's file lookup; null when none does.
const char* FileRoot(const char* gamePath) { return gFileName ? gFileName(gamePath, 0) : nullptr; }

const char* NoThemePath() { return ""; }
bool NoIndexesRead() { return false; }
int NotIndexed(const char*, int32_t, int32_t) { return 0; }
// These pointers are never null: SetMeshFileCalls puts a default in place of each null, so they
// are called without a test.
sMeshFileCalls gMeshFileCalls{NoThemePath, NoIndexesRead, NotIndexed};

}  // namespace

void SetMeshFileCalls(const sMeshFileCalls& calls) {
  gMeshFileCalls.themePath = calls.themePath ? calls.themePath : NoThemePath;
  gMeshFileCalls.indexesRead = calls.indexesRead ? calls.indexesRead : NoIndexesRead;
  gMeshFileCalls.indexedFileExists = calls.indexedFileExists ? calls.indexedFileExists : NotIndexed;
}

sMeshFileCalls MeshFileCalls() { return gMeshFileCalls; }

int DataErrorHandler(const char* message) {
  KellsUtilities::UDebug("%s: %s", "D3U2 Didudero - Data Error", message ? message : "");
  return 1;
}

// Existence is tested by opening the file, so one that is there but cannot be opened counts as
// missing.
int CheckFileExists(const char* path) {
  if (!path) return 0;
  void* file = gFileOpen(path, "rb");
  if (!file) return 0;
  gFileClose(file);
  return 1;
}

bool BuildSharedTexturePath(char* buffer, size_t size) {
  const bool small = gUseSmallTextures && gUseSmallTextures();
  const int n = std::snprintf(buffer, size, "%s:%s", gMeshFileCalls.themePath(), small ? "ssharete" : "sharetex");
  return n >= 0 && static_cast<size_t>(n) < size;
}

// No separator is added, so the folder must already end in ':'. Folder "theme:water:", name
// "wave.tga" and extension ".wct" give "theme:water:wave.wct". The result may be cut short when
// this returns false and must not be used then.
bool TextureFileName(char* out, size_t size, const char* folder, const char* name, const char* extension) {
  const char* dot = std::strrchr(name, '.');
  const size_t stem = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
  const int n = std::snprintf(out, size, "%s%.*s%s", folder, static_cast<int>(stem), name, extension);
  return n >= 0 && static_cast<size_t>(n) < size && n <= 1023 + 20;
}

// Textures whose file is not found in the texture folder, and those without a name, get the
// fallback folder, so each record ends up with some folder even when no file exists there.
int OverrideTexturePaths(tag_sV3E2Header* model, int alwaysCheck) {
  if (!model || GetPathCount() == 0) return 0;
  model->ul_Carried3[0] = GetPathTableOffset();
  model->ul_Carried3[1] = static_cast<uint32_t>(GetPathCount());
  const char* textures = GetTexturePath();
  const char* shared = GetSharedPath();
  // The path count tested above is not zero here, so the table has a first entry to fall back on.
  const char* fallback = shared ? shared : GetPathTable()[0];
  auto* infos = V3E2At<sTextureInfo>(model->p_TextureInfo);
  for (uint32_t t = 0; infos && t < model->us_NumTextures; ++t) {
    char name[20];
    FirstName(infos[t], name);
    const char* chosen = fallback;
    if (textures && name[0]) {
      // The quickload index spares a disk check per texture, but it can answer only once an index
      // was read; alwaysCheck goes to the disk regardless.
      const bool found = !gMeshFileCalls.indexesRead() || alwaysCheck
                             ? TextureFileExists(textures, name)
                             : gMeshFileCalls.indexedFileExists(name, GetFileAccessIndex(), 1) != 0;
      if (found) chosen = textures;
    }
    infos[t].p_Folder = kvl::ArenaOffset(chosen);
  }
  return 1;
}

// Only the set's first texture is used to find the root, which then serves the whole set. Folder
// "water" and name "wave.tga" are looked up as "water:wave.tga", then as "water:wave.wct". On
// success the global path table has been replaced, and not just for this model.
int CorrectDTexturePaths(const sDTextureSet* textures, tag_sDMeshSet* meshes) {
  const char* first = textures && textures->textureCount && textures->names ? textures->names[0].name : nullptr;
  if (!meshes || !textures->folder || !first) return 0;
  const size_t length = std::strlen(textures->folder);
  const bool colon = length && textures->folder[length - 1] == ':';
  char name[1024];
  const int n = std::snprintf(name, sizeof name, colon ? "%s%s" : "%s:%s", textures->folder, first);
  if (n < 0 || static_cast<size_t>(n) >= sizeof name) return 0;
  const char* root = FileRoot(name);
  char wavelet[1024 + 8];
  if (!root && TextureFileName(wavelet, sizeof wavelet, "", name, ".wct")) root = FileRoot(wavelet);
  // Neither found: the default root, not the file's name.
  const std::string chosen = root ? root : "";
  // The null mesh folder leaves the new table without a mesh path, so GetMeshPath returns null
  // from here on.
  if (!SetNewMeshPaths(chosen.c_str(), nullptr, textures->folder, textures->sharedFolder)) return 0;
  return OverrideTexturePaths(meshes->model, 1);
}

namespace {
// Unlike the file calls these have no defaults, so each use tests its pointer first.
sMeshRecordCalls gMeshRecordCalls{};
}  // namespace

void SetMeshRecordCalls(const sMeshRecordCalls& calls) { gMeshRecordCalls = calls; }

int CreateMeshTypeEngineMesh(tag_sMesh* mesh) {
  if (!mesh || !gMeshRecordCalls.createEngineMesh) return 0;
  return gMeshRecordCalls.createEngineMesh(mesh);
}

// The record maker is tested before the model is read, so nothing needs undoing when it is not
// registered. Results of the folder choice and of the engine mesh are ignored: a returned mesh may
// lack either.
tag_sMesh* LoadMesh(const char* path, void*, int noEngineMesh, int, int secondMode) {
  if (!gMeshRecordCalls.create) return nullptr;
  tag_sV3E2Header* model = LoadV3E2Header(path, secondMode ? 6 : 2);
  if (!model) return nullptr;
  tag_sMesh* mesh = gMeshRecordCalls.create(model);
  if (!mesh) {
    // No record took the model over, so it is freed here.
    FreeV3E2Header(model);
    return nullptr;
  }
  OverrideTexturePaths(model, 0);
  if (!noEngineMesh) CreateMeshTypeEngineMesh(mesh);
  return mesh;
}

// Must run while the model still holds its old texture offset and count, since both are needed to
// turn a face set's offset back into an index. The map needs one entry for each old texture.
int ReplaceTextures(tag_sV3E2Header* model, const int32_t* map, sTexture* newTextures, int32_t kept) {
  const uint32_t oldTextures = model->p_Textures;
  const uint32_t oldCount = model->us_NumTextures;
  auto* sets = V3E2At<sFaceSet>(model->p_FaceSets);
  for (uint32_t s = 0; sets && s < model->us_NumFaceSets; ++s) {
    const uint32_t at = sets[s].p_Texture;
    // Texture records are 8 bytes, so with the old array at 1000 an offset of 1024 is texture 3.
    // Offset 0 means no texture, and offsets outside the old array are left alone, as they have no
    // map entry.
    if (at == 0 || at < oldTextures || (at - oldTextures) / 8 >= oldCount) continue;
    const int32_t index = RenumberTexture(static_cast<int32_t>((at - oldTextures) / 8), map, kept);
    sets[s].p_Texture = kvl::ArenaOffset(newTextures + index);
  }
  if (auto* field = V3E2At<sHField>(model->p_HField)) {
    // A cell is two 16-bit words, flags and then texture index, so cell c has its index at 2 * c +
    // 1. Indexes past the old count stay as they are.
    auto* cells = V3E2At<uint16_t>(field->cells);
    for (uint32_t c = 0; cells && c < field->cellCount; ++c)
      if (cells[2 * c + 1] < oldCount)
        cells[2 * c + 1] = static_cast<uint16_t>(RenumberTexture(cells[2 * c + 1], map, kept));
  }
  return 1;
}

// Frees only the merged records. A model whose offsets still point at them must not be used
// afterwards. Clearing each pointer makes a second call harmless.
void FreeMergedTextures(sExtraTextureTable* table) {
  if (!table) return;
  for (void*& block : table->engineTables) {
    if (block) gFree(block);
    block = nullptr;
  }
  table->kept = 0;
}

// Builds new arrays with the kept textures first and all table items after them, then points the
// model at them. With four textures of which the second matches the first of two items, the map is
// -1, 1, -2, -3 and kept is 3: old textures 0, 2 and 3 become 0, 1 and 2, and old texture 1
// becomes 3. The model is not touched until every check and the allocation have succeeded.
int InterceptAndInsertV3E2Textures(tag_sV3E2Header* model, sExtraTextureTable* table, const char* prefix) {
  if (!model || !table) return 0;
  const uint32_t count = model->us_NumTextures;
  auto* infos = V3E2At<sTextureInfo>(model->p_TextureInfo);
  auto* textures = V3E2At<sTexture>(model->p_Textures);
  if (count && (!infos || !textures)) return 0;
  std::vector<std::array<char, 20>> names(count);
  std::vector<const char*> nameList(count);
  for (uint32_t t = 0; t < count; ++t) {
    FirstName(infos[t], names[t].data());
    nameList[t] = names[t].data();
  }
  std::vector<int32_t> map(count ? count : 1);
  // Also writes each item's final texture number into the table.
  const int32_t kept = BuildTextureMap(nameList.data(), static_cast<int32_t>(count), table, map.data());
  int32_t items = 0;
  size_t folders = 0;
  std::vector<std::string> folderNames;
  for (int32_t g = 0; g < ExtraTextureGroups(table); ++g) {
    items += table->groups[g].count;
    std::string folder = std::string(prefix ? prefix : "") + (table->groups[g].name ? table->groups[g].name : "");
    if (folder.size() > 1023) return 0;
    folders += folder.size() + 1;
    folderNames.push_back(std::move(folder));
  }
  const uint32_t total = static_cast<uint32_t>(kept + items);
  // The model keeps its texture count in 16 bits.
  if (total > 0xFFFF) return 0;

  // One block: information records, texture records, name copies, folder strings.
  const size_t bytes = 16ull * total + 8ull * total + 20ull * items + folders;
  // For 5 textures of which 2 are items, the texture records start at byte 80, the names at 120
  // and the folders at 160.
  auto* block = static_cast<uint8_t*>(gMalloc(static_cast<uint32_t>(bytes ? bytes : 1)));
  if (!block) return 0;
  std::memset(block, 0, bytes);
  auto* newInfos = reinterpret_cast<sTextureInfo*>(block);
  auto* newTextures = reinterpret_cast<sTexture*>(block + 16ull * total);
  char* nameCopies = reinterpret_cast<char*>(block + 24ull * total);
  char* folderCopies = nameCopies + 20ull * items;
  std::vector<uint32_t> folderAt;
  for (const std::string& folder : folderNames) {
    std::memcpy(folderCopies, folder.c_str(), folder.size() + 1);
    folderAt.push_back(kvl::ArenaOffset(folderCopies));
    folderCopies += folder.size() + 1;
  }
  int32_t at = 0;
  for (uint32_t t = 0; t < count; ++t) {
    // Positive entries are replaced by items. The others are copied in their old order, which is
    // the order BuildTextureMap numbered them in.
    if (map[t] > 0) continue;
    newInfos[at] = infos[t];
    newTextures[at] = textures[t];
    ++at;
  }
  for (int32_t g = 0; g < ExtraTextureGroups(table); ++g) {
    for (int32_t i = 0; i < table->groups[g].count; ++i, ++at) {
      const char* name = V3E2At<char>(table->groups[g].items[i].name);
      // At most 19 characters go into a 20-byte slot, and the zeroed block supplies the
      // terminator.
      std::strncpy(nameCopies, name ? name : "", 19);
      newInfos[at].p_Folder = folderAt[g];
      newInfos[at].us_NumNames = 1;
      newInfos[at].p_Names = kvl::ArenaOffset(nameCopies);
      newTextures[at].us_TextureFlags = 1;
      nameCopies += 20;
    }
  }
  ReplaceTextures(model, map.data(), newTextures, kept);
  // Resets engineTables and kept, so the new values can only be stored after it.
  FreeMergedTextures(table);
  table->engineTables[0] = block;
  table->kept = kept;
  model->us_NumTextures = static_cast<uint16_t>(total);
  model->p_TextureInfo = total ? kvl::ArenaOffset(newInfos) : 0;
  model->p_Textures = total ? kvl::ArenaOffset(newTextures) : 0;
  return 1;
}

namespace {

// Only nodes inside the full-node array have the box and area fields, so this must hold before a
// node is cast to tag_sNode.
bool IsFullNode(const tag_sV3E2Header* model, const tag_sMiniNode* node) {
  const auto* full = V3E2At<tag_sNode>(model->p_Nodes);
  return full && node >= full && node < full + model->us_NumFullNodes;
}

// The running matrix must already include the node's own. The box is transformed in local copies,
// so the stored one stays in node space.
void MeasureNode(const tag_sV3E2Header* model, const sHField* field, tag_sMiniNode* node, const sMatrix& running) {
  if (!IsFullNode(model, node) || (node->ul_Flags & NODE_NO_GAMUT)) return;
  auto* full = static_cast<tag_sNode*>(node);
  s3DPoint lo = full->s_Box.minimum, hi = full->s_Box.maximum;
  VectorThroughLMatrixNoW(&running, &lo);
  VectorThroughLMatrixNoW(&running, &hi);
  const float boxMin[3] = {lo.x, lo.y, lo.z}, boxMax[3] = {hi.x, hi.y, hi.z};
  uint32_t gamut = 0;
  ComputeNodeGamut(boxMin, boxMax, field->originX, field->originZ, field->cellX, field->cellZ,
                   field->across, field->down, &full->ul_Flags, &gamut);
  std::memcpy(full->c_Area, &gamut, 4);
}

}  // namespace

int SetupHFieldNodeGamuts(tag_sV3E2Header* model) {
  if (!model) return 0;
  const auto* field = V3E2At<sHField>(model->p_HField);
  auto* root = V3E2At<tag_sMiniNode>(model->p_Root);
  if (!field || !root) return 0;
  // Depth first in sibling order, each node with its parents' matrix; at most one visit a node, so
  // a damaged tree can neither loop nor run deep.
  struct Visit {
    tag_sMiniNode* node;
    sMatrix parent;
  };
  std::vector<Visit> stack{{root, {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}}};
  // One is spent on each visit, and the child lists below are limited by what is left.
  uint32_t budget = model->us_NumNodes;
  while (!stack.empty() && budget) {
    Visit visit = stack.back();
    stack.pop_back();
    --budget;
    sMatrix running = visit.parent;
    CombineMatricesNoWDest2nd(&visit.node->s_Matrix, &running);
    MeasureNode(model, field, visit.node, running);
    std::vector<tag_sMiniNode*> children;
    // A child with the 0x40000000 flag is left out together with everything below it.
    for (auto* child = V3E2At<tag_sMiniNode>(visit.node->p_Child); child && children.size() < budget;
         child = V3E2At<tag_sMiniNode>(child->p_Sibling))
      if (!(child->ul_Flags & 0x40000000u)) children.push_back(child);
    // Pushed last to first, so that the first sibling is popped next and its whole subtree is done
    // before the second.
    for (auto c = children.rbegin(); c != children.rend(); ++c) stack.push_back({*c, running});
  }
  return 1;
}

void SetWorldBoundingArea(const tag_sV3E2Header* source, tag_sV3E2Header* target) {
  if (!source || !target) return;
  // Copied before the root test, so a target without a root keeps the source's box untransformed.
  target->s_Box = source->s_Box;
  const auto* root = V3E2At<tag_sNode>(target->p_Root);
  if (!root) return;
  VectorThroughLMatrixNoW(&root->s_Matrix, &target->s_Box.minimum);
  VectorThroughLMatrixNoW(&root->s_Matrix, &target->s_Box.maximum);
}
