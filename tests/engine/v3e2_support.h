// Loading models from memory in tests, fuzz targets and benchmarks: file callbacks that serve named
// byte buffers, engine memory from the arena (the loader keeps arena offsets), and a walk over
// every face and vertex of a loaded model.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/engine_util.h"
#include "engine/file_callbacks.h"
#include "engine/v3e2.h"
#include "host/arena.h"
#include "tests/engine/file_callbacks_scope.h"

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
inline const char* MemoryName(const char* path, int32_t) { return path; }

inline void* ArenaAllocate(uint32_t bytes) { return kvl::ArenaAllocZeroed(bytes); }
inline void ArenaRelease(void*& block) {
  kvl::ArenaFree(block);
  block = nullptr;
}

// Installs the memory files and arena memory while it lives.
class MemoryModels {
 public:
  MemoryModels() : malloc_(gMalloc), free_(gFree) {
    gMalloc = ArenaAllocate;
    gFree = ArenaRelease;
  }
  ~MemoryModels() {
    gMalloc = malloc_;
    gFree = free_;
    MemoryFiles().clear();
  }
  MemoryModels(const MemoryModels&) = delete;
  MemoryModels& operator=(const MemoryModels&) = delete;

  void Add(const std::string& path, std::vector<uint8_t> bytes) { MemoryFiles()[path] = std::move(bytes); }

 private:
  FileCallbacksScope files_{MemoryOpen, MemoryRead, MemorySeek, MemoryTell, MemoryClose, MemoryName};
  EngineAllocate malloc_;
  EngineRelease free_;
};

// A record of a loaded model, copied out: the files place records and floats at any byte, so a
// walk never reads them in place.
template <typename T>
T ModelRecord(uint32_t offset, size_t index = 0) {
  T value;
  std::memcpy(&value, V3E2At<const uint8_t>(offset) + index * sizeof(T), sizeof(T));
  return value;
}

// Reads every position, normal and UV of every face corner of a loaded model the way a renderer
// does, and every animation record the loader fixed; returns a sum so nothing is optimised away.
inline double WalkModel(const tag_sV3E2Header* loaded) {
  tag_sV3E2Header model;
  std::memcpy(&model, loaded, sizeof model);
  double sum = 0;
  const bool geometry = model.ul_Flags & MODEL_GEOMETRY;
  for (uint32_t n = 0; model.p_Nodes && geometry && n < model.us_NumFullNodes; ++n) {
    const auto node = ModelRecord<tag_sNode>(model.p_Nodes, n);
    for (uint32_t s = 0; s < node.us_NumFaceSets; ++s) {
      const auto set = ModelRecord<sFaceSet>(node.p_FaceSets, s);
      if (set.p_Texture) sum += ModelRecord<sTexture>(set.p_Texture).us_TextureFlags;
      for (uint32_t f = set.us_FirstFace; f < uint32_t{set.us_FirstFace} + set.us_NumFaces; ++f) {
        const auto face = ModelRecord<sFace>(node.p_Faces, f);
        sum += ModelRecord<float>(node.p_Normals, 3 * (face.us_Normal >> 1));
        for (uint16_t corner : face.us_Vertex) {
          const auto p = ModelRecord<uint16_t>(node.p_VertexPositions, corner);
          sum += ModelRecord<float>(node.p_Positions, 12 * (p / 4) + p % 4) +
                 ModelRecord<float>(node.p_UVs, 8 * (corner / 4) + corner % 4) +
                 ModelRecord<float>(node.p_Normals, 3 * corner);
        }
      }
    }
    if (const char* name = V3E2At<char>(node.p_Name)) sum += std::strlen(name);
  }
  for (uint32_t t = 0; model.p_TextureInfo && geometry && t < model.us_NumTextures; ++t) {
    const auto info = ModelRecord<sTextureInfo>(model.p_TextureInfo, t);
    const char* names = V3E2At<char>(info.p_Names);
    for (uint32_t k = 0; names && k < info.us_NumNames; ++k) sum += names[20 * k];
  }
  if (model.p_Anim) {
    const auto anim = ModelRecord<tag_sAnimHeader>(model.p_Anim);
    for (uint32_t r = 0; anim.p_NodeAnims && r < anim.us_NumNodeAnims; ++r) {
      const auto record = ModelRecord<tag_sNodeAnim>(anim.p_NodeAnims, r);
      if (record.p_Path) {
        const auto path = ModelRecord<sPathController>(record.p_Path);
        for (uint32_t v = 0; v < path.ul_NumValues; ++v) sum += ModelRecord<float>(path.p_Values, v);
      }
      if (record.p_Shape) {
        const auto shape = ModelRecord<tag_sShape>(record.p_Shape);
        for (uint32_t p = 0; p < shape.us_NumPoints; ++p) sum += ModelRecord<float>(shape.p_Points, 3 * p);
      }
      if (!record.p_Morph || (record.ul_Flags & NODEANIM_SHORTMORPH)) continue;
      const auto set = ModelRecord<sMorphSet>(record.p_Morph);
      for (uint32_t k = 0; set.p_Keys && k < set.us_NumKeys; ++k) {
        const auto key = ModelRecord<sMorphKey>(set.p_Keys, k);
        for (uint32_t i = 0; i < key.us_NumMoved; ++i) sum += ModelRecord<uint16_t>(key.p_Indices, i);
        for (uint32_t w = 0; w < uint32_t{key.us_NumKeys} * key.us_NumMoved; ++w)
          sum += static_cast<int32_t>(ModelRecord<uint32_t>(key.p_Words, w)) >> 22;
      }
    }
  }
  return sum;
}

}  // namespace kvl::test
