// One drawable instance of a loaded V3E2 model in the scene: its placement, the texture objects of
// the model's textures, the lit vertex colours of its nodes, and the textures made for this
// instance only (ride bases on the terrain mesh, ride signs). The frame's scene walk prepares it:
// each node is culled, lit and handed to the render list.
#pragma once

#include <cstdint>

#include "engine/core/light.h"
#include "engine/core/matrix.h"
#include "engine/models/v3e2.h"

class CsTexture;
class CTextureEntry;
struct tag_sRideAnimSet;

inline constexpr uint32_t CMESHFLAGS__LOCALMATRIX = 0x1, CMESHFLAGS__SECONDMATRIX = 0x2, CMESHFLAGS__HIDDEN = 0x4,
                          CMESHFLAGS__DELAYED = 0x10, CMESHFLAGS__INTERNAL__INITIALIZED = 0x10000000,
                          CMESHFLAGS__RIDEBASES = 0x20000000, CMESHFLAGS__RIDESIGN = 0x40000000;

// Node flags the mesh reads.
inline constexpr uint32_t MESHNODE_HIDDEN = 0x10, MESHNODE_NOCHILDREN = 0x20, MESHNODE_KEEPBUMP = 0x200, MESHNODE_NOTDRAWN = 0x8000,
                          MESHNODE_AREA = 0x2000, MESHNODE_ALWAYS = 0xC0000, MESHNODE_NOLIGHT = 0x1000000,
                          MESHNODE_WINDOWAREA = 0x4000000;
inline constexpr uint16_t TF_IsGeneratedTexture = 0x80;

// A replaced texture slot: what the record held, and the record.
struct STexturePair {
  CsTexture* old;
  sTexture* record;
};

class CMesh : public virtual CMapLinkBase {
 public:
  static constexpr int32_t kMaxLights = 8;

  CMesh();
  ~CMesh() override;
  CMesh(const CMesh&) = delete;
  CMesh& operator=(const CMesh&) = delete;

  int32_t Prepare() override;
  int32_t GetLinkType() override { return MAPLINK_MESH; }
  void* GetData() override { return mps_data; }

  int Init(tag_sV3E2Header* model);
  int Close();
  void SetLocalMatrix(int which, const CMatrix& matrix);
  void SetLocalMatrix(int which, const sMatrix& matrix);
  void CenterMatrix(int ignored, float scale);
  int Preprocess(tag_sNode* node, const CMatrix& parent, const CMatrix& parentLight);
  int StaticCalculateLights(tag_sNode* node, CMatrix& light, CLight** lights, uint32_t entryFlags);
  void PreprocessTextures(tag_sNode* node);
  int DestroyBumpmappingNormals();

  // Ride bases and ride signs.
  int GenerateRideBase(int32_t x0, int32_t z0, int32_t x1, int32_t z1, int unused);
  int GenerateRideBase(CTextureEntry* target, CTextureEntry* source, int32_t x, int32_t z, uint32_t cellFlags);
  int DeleteRideBase();
  int GenerateRideSign(uint32_t* indices, int32_t count);
  int DeleteRideSign();
  void* GetTexturePointer(int32_t texture);

  uint32_t md_Flags;
  tag_sV3E2Header* mps_data;
  CMatrix ms_Local;
  CMatrix ms_Second;
  int32_t md_Stamp[2];
  CLight* mps_Lights[kMaxLights + 1];
  STexturePair* mps_OldRideBases;
  CsTexture* mps_NewRideBases;
  int32_t md_RideBaseCount;
  STexturePair* mps_OldRideSign;
  CsTexture* mps_NewRideSign;
  int32_t md_RideSignCount;
  uint32_t* mps_Lighting;
  uint32_t* mps_LightingCursor;
  uint32_t md_ExtraEntryFlags;
  void (*mp_FrameCallback)(tag_sV3E2Header* model, uint64_t frame);
  // The ride animation set a coaster pylon mesh carries (rides), or null.
  tag_sRideAnimSet* mps_RideAnimSet;

 private:
  bool IsFullNode(const tag_sNode* node) const;
  // Puts every replaced slot back and frees the arrays.
  void RestoreSlots(STexturePair*& pairs, CsTexture*& objects, int32_t count);
};

// Meshes whose drawing waits until the other objects of the frame are prepared.
class CMeshDelay {
 public:
  static constexpr int32_t kCapacity = 256;
  int Prepare();
  void Reset() { md_Count = 0; }
  bool Add(CMesh* mesh);

  CMesh* mps_Meshes[kCapacity] = {};
  int32_t md_Count = 0;
};
extern CMeshDelay gMeshDelay;
