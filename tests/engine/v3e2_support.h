// Loading models from memory in tests, fuzz targets and benchmarks: file callbacks that serve named
// byte buffers, engine memory from the arena (the loader keeps arena offsets), and a walk over
// every face and vertex of a loaded model.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/engine_util.h"
#include "engine/core/file_callbacks.h"
#include "engine/models/v3e2.h"
#include "host/arena.h"

namespace kvl::test {

inline std::map<std::string, std::vector<uint8_t>>& MemoryFiles() {
  static std::map<std::string, std::vector<uint8_t>> files;
  return files;
}

struct MemoryFile {
  const std::vector<uint8_t>* bytes;
  size_t at;
};

inline void* MemoryOpen(const char* path, const char*) {
  auto found = MemoryFiles().find(path);
  return found == MemoryFiles().end() ? nullptr : new MemoryFile{&found->second, 0};
}
inline size_t MemoryRead(void* buffer, size_t size, size_t count, void* handle) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (size == 0) return 0;
  const size_t items = std::min(count, (file->bytes->size() - file->at) / size);
  if (items) std::memcpy(buffer, file->bytes->data() + file->at, items * size);
  file->at += items * size;
  return items;
}
inline int MemorySeek(void* handle, long offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  file->at = static_cast<size_t>((whence == 2 ? static_cast<long>(file->bytes->size()) : whence == 1 ? static_cast<long>(file->at) : 0) + offset);
  return 0;
}
inline long MemoryTell(void* handle) { return static_cast<long>(static_cast<MemoryFile*>(handle)->bytes->size()); }
inline int MemoryClose(void* handle) {
  delete static_cast<MemoryFile*>(handle);
  return 0;
}
// As the game's lookup answers: the name itself with flag 1, else the root that holds the file
// (the memory files have one, ""), none for a file not there.
inline const char* MemoryName(const char* path, int32_t flag) {
  if (flag || !path) return path;
  return MemoryFiles().count(path) ? "" : nullptr;
}

inline void* ArenaAllocate(uint32_t bytes) { return kvl::ArenaAllocZeroed(bytes); }
inline void ArenaRelease(void*& block) {
  kvl::ArenaFree(block);
  block = nullptr;
}

// Installs the memory files and arena memory while it lives.
class MemoryModels {
 public:
  MemoryModels() : malloc_(gMalloc), free_(gFree) {
    SetFileCallbacks(MemoryOpen, MemoryRead, MemorySeek, MemoryTell, MemoryClose, MemoryName);
    gMalloc = ArenaAllocate;
    gFree = ArenaRelease;
  }
  ~MemoryModels() {
    ResetFileCallbacks();
    gMalloc = malloc_;
    gFree = free_;
    MemoryFiles().clear();
  }
  MemoryModels(const MemoryModels&) = delete;
  MemoryModels& operator=(const MemoryModels&) = delete;

  void Add(const std::string& path, std::vector<uint8_t> bytes) { MemoryFiles()[path] = std::move(bytes); }

 private:
  EngineAllocate malloc_;
  EngineRelease free_;
};

// Element i of a table that may lie anywhere in the model, read by copying (a fuzzed model's node
// tables need not lie where their records may).
template <typename T>
T CopyOf(uint32_t table, size_t i) {
  T value;
  std::memcpy(&value, kvl::gArenaBase + table + i * sizeof(T), sizeof value);
  return value;
}

// Reads every position, normal and UV of every face corner of a loaded model the way a renderer
// does, and every animation record the loader fixed; returns a sum so nothing is optimised away.
inline double WalkModel(const tag_sV3E2Header* model) {
  double sum = 0;
  const auto* nodes = V3E2At<tag_sNode>(model->p_Nodes);
  for (uint32_t n = 0; nodes && (model->ul_Flags & MODEL_GEOMETRY) && n < model->us_NumFullNodes; ++n) {
    const tag_sNode& node = nodes[n];
    for (uint32_t s = 0; node.p_FaceSets && s < node.us_NumFaceSets; ++s) {
      const sFaceSet set = CopyOf<sFaceSet>(node.p_FaceSets, s);
      if (const auto* texture = V3E2At<sTexture>(set.p_Texture)) sum += texture->us_TextureFlags;
      for (uint32_t f = set.us_FirstFace; f < uint32_t{set.us_FirstFace} + set.us_NumFaces; ++f) {
        const sFace face = CopyOf<sFace>(node.p_Faces, f);
        sum += CopyOf<float>(node.p_Normals, 3 * (face.us_Normal >> 1));
        for (uint16_t corner : face.us_Vertex) {
          const uint16_t p = CopyOf<uint16_t>(node.p_VertexPositions, corner);
          sum += CopyOf<float>(node.p_Positions, 12 * (p / 4) + p % 4) +
                 CopyOf<float>(node.p_UVs, 8 * (corner / 4) + corner % 4) + CopyOf<float>(node.p_Normals, 3 * corner);
        }
      }
    }
    if (const char* name = V3E2At<char>(node.p_Name)) sum += std::strlen(name);
  }
  const auto* infos = V3E2At<sTextureInfo>(model->p_TextureInfo);
  for (uint32_t t = 0; infos && (model->ul_Flags & MODEL_GEOMETRY) && t < model->us_NumTextures; ++t) {
    const char* names = V3E2At<char>(infos[t].p_Names);
    for (uint32_t k = 0; names && k < infos[t].us_NumNames; ++k) sum += names[20 * k];
  }
  if (const auto* anim = V3E2At<tag_sAnimHeader>(model->p_Anim)) {
    const auto* records = V3E2At<tag_sNodeAnim>(anim->p_NodeAnims);
    for (uint32_t r = 0; records && r < anim->us_NumNodeAnims; ++r) {
      const tag_sNodeAnim& record = records[r];
      if (const auto* path = V3E2At<sPathController>(record.p_Path))
        for (uint32_t v = 0; v < path->ul_NumValues; ++v) sum += V3E2At<float>(path->p_Values)[v];
      if (const auto* shape = V3E2At<tag_sShape>(record.p_Shape))
        for (uint32_t p = 0; p < shape->us_NumPoints; ++p) sum += V3E2At<float>(shape->p_Points)[3 * p];
      if (!record.p_Morph || (record.ul_Flags & NODEANIM_SHORTMORPH)) continue;
      const auto* set = V3E2At<sMorphSet>(record.p_Morph);
      const auto* keys = V3E2At<sMorphKey>(set->p_Keys);
      for (uint32_t k = 0; keys && k < set->us_NumKeys; ++k) {
        for (uint32_t i = 0; i < keys[k].us_NumMoved; ++i) sum += V3E2At<uint16_t>(keys[k].p_Indices)[i];
        for (uint32_t w = 0; w < uint32_t{keys[k].us_NumKeys} * keys[k].us_NumMoved; ++w)
          sum += static_cast<int32_t>(V3E2At<uint32_t>(keys[k].p_Words)[w]) >> 22;
      }
    }
  }
  return sum;
}

}  // namespace kvl::test
