// Ride types: a loaded model with twelve slots of animation files and its channels, the table of
// loaded types (numbered from 1), the shared scratch geometry buffer, and loading and freeing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/maths.h"
#include "engine/models/v3e2.h"
#include "game/rides/ride_surfaces.h"
#include "game/view/data_nodes.h"
#include "game/view/mesh_instancing.h"
struct sRideHeightMap;
struct RideShape;
struct tag_sDMeshSet;

// One animation channel: fourteen 32-bit words.
struct sAnimTimeControl {
  uint32_t flags;
  uint32_t slot;  // 12 idle
  uint32_t index;
  float speed;
  uint32_t startTime;
  uint32_t currentTime;
  uint32_t lastTime;
  float length;
  float frame;
  uint32_t deferredSlot;  // 12 none
  uint32_t deferredIndex;
  uint32_t deferredMode;
  float deferredSpeed;
  uint32_t appliedHeader;  // arena offset, 0 none
};
static_assert(sizeof(sAnimTimeControl) == 56);

struct sRideAnimEntry {
  uint32_t index;  // into anims
  tag_sAnimHeader* header;
};

struct sRideAnimSlot {
  uint32_t flags;  // bit 0 single file, bit 1 numbered files
  uint32_t count;
  sRideAnimEntry* entries;
};

struct HFieldXZ {
  int16_t z;
  int16_t x;
};

inline constexpr uint32_t kRideSlots = 12;
inline constexpr uint32_t ANIM_NONE = 12, ANIM_REWIND = 13, ANIM_FINISH = 14;
extern const char kRideSlotLetters[kRideSlots];
extern const char* const kRideSlotNames[kRideSlots];

// Set flags.
inline constexpr uint32_t RSET_TYPE = 0x1, RSET_NO_AUTOSTART = 0x4, RSET_SHOW_WHILE_ANIMATING = 0x8,
                          RSET_PLAY_ONCE = 0x10, RSET_OVER_CELLS = 0x4000, RSET_FROZEN = 0x8000,
                          RSET_CLAIMED = 0x10000, RSET_COASTER = 0x40000, RSET_NO_RESTORE = 0x100000,
                          RSET_DRAWN = 0x200000,
                          RSET_APPLY_UNDRAWN = 0x400000, RSET_ACTIVE_OVERRIDDEN = 0x1000000,
                          RSET_FLASH = 0x2000000, RSET_SIGN = 0x8000000, RSET_NO_EMBEDDED = 0x20000000,
                          RSET_STATICIFY = 0x40000000;

struct tag_sRideAnimSet {
  tag_sRideAnimSet* master;
  uint32_t flags;
  tag_sMesh* mesh;
  uint16_t tag16;
  uint16_t numChannels;
  sAnimTimeControl* channels;
  uint64_t activeChannels;
  sRideAnimSlot slots[kRideSlots];
  uint32_t numAnims;
  tag_sAnimHeader** anims;
  tag_sDMeshSet* dmeshSet;
  void* hoarding;
  float hoardingLevel;
  float hoardingSpeed;
  HFieldXZ cellMin;
  HFieldXZ cellMax;
  sMatrix* matrix;
  sRideHeightMap* heightMap;
  tag_sRideAnimSet* previewSet;
  uint32_t scriptId;
  sRideAnimEntry* animEntries;
  tag_sV3E2Header** animModels;
  uint32_t instanceFlags;
  int32_t cellX;
  int32_t cellY;
  int32_t footprintWidth;
  int32_t footprintHeight;
  int32_t typeId;
  tag_sRideAnimSet* self;
};

inline sAnimTimeControl* RideChannel(tag_sRideAnimSet* set, uint32_t channel) {
  return set && channel < set->numChannels ? set->channels + channel : nullptr;
}

// The ride type table: entry 0 never used.
inline constexpr uint32_t kMaxRideTypes = 330;
extern tag_sRideAnimSet* gRideTypes[kMaxRideTypes];
extern uint32_t gRideTypeCount;

// The scratch geometry buffer and the maxima it is sized by.
extern float* gScratchGeomBuffer;
extern uint32_t gScratchGeomVertices, gMaxMeshFaces4, gMaxMeshF3E, gMaxMeshNodes, gPolySearchCount;
void CreateScratchGeomBuffer(int small);
void DestroyScratchGeomBuffer();
void UpdateScratchGeomBufferSize(const tag_sMesh* mesh);
// The node's vertices in world space (its parents' matrices combined) into the buffer.
void GetNodeWorldVertPosnsIntoGeomBuffer(const tag_sNode* node);
// The node's vertices through the matrix into the buffer.
void GetNodeWorldVertPosnsIntoGeomBuffer(const tag_sNode* node, const sMatrix* matrix);

// Texture folders ("textures" and "sharetex", or the small ones).
extern char gThemeTextureFolder[9];
extern char gSharedTextureFolder[9];
void SetThemeTextureDirectories(int small);

// Room for a model path (the caller's buffer of LoadRideAnimSet holds this many bytes).
inline constexpr size_t kRideModelPathSize = 1024;

// Load flags of LoadRideType.
inline constexpr uint32_t RLOAD_SKIRT = 0x1, RLOAD_FENCES = 0x8, RLOAD_HEADS = 0x80, RLOAD_HEIGHTMAP = 0x400,
                          RLOAD_BLEND = 0x2000, RLOAD_PREVIEW = 0x20000, RLOAD_HEAD_FACES = 0x400000;

uint32_t LoadRideType(const char* folder, const char* fileName, const RideShape* footprint, const RideShape* fences,
                      uint32_t loadFlags, int32_t typeId, uint32_t channels, const char16_t* signA,
                      const char16_t* signB, int32_t footprintWidth, int32_t footprintHeight);
int LoadRideAnimSet(const char* fileName, uint32_t setFlags, tag_sRideAnimSet** out, char* modelPath,
                    uint32_t channels);
int SetupDirectoryForMeshLoad(const char* fileName, const char* folder, const char* sharedTexturePath);
void DestroyRideAnimSet(tag_sRideAnimSet* set, int keepHeightMap);
// Lays the ground texture cells a ride model brings (cells of its own height field flagged 0x80)
// into the terrain under the placed ride, turned with it, and has the engine blend the base.
void GetBlendedBaseTextures(tag_sRideAnimSet* set);
void DestroyRideType(uint32_t index);
void DestroyAllRideTypes();
tag_sRideAnimSet* GetRideType(uint32_t index);

void CorrectNodeFlags1(tag_sRideAnimSet* set);
void CorrectNodeFlags2(tag_sRideAnimSet* set);
void CorrectFaceFlags1(tag_sMesh* mesh, int headFlag);
// Marks the sloping faces of a placed ride's root node walkable (face flag bit 0), the faces the
// model file leaves unflagged included: a ramp or a sloping deck is walked on. Faces pointing straight
// up keep the file's own flag. Returns how many faces it marked.
uint32_t CalculateRootNodeFaceNormals(tag_sNode* root);
// The model's root node when it is a full node, else null.
tag_sNode* FullRootNode(const tag_sV3E2Header* model);
void SetRideMobile(tag_sRideAnimSet* set);

// Which slot holds an animation; GetAnimStatsName gives the slot's name or "Failure".
int GetAnimStats(const tag_sRideAnimSet* set, uint32_t anim, uint32_t* slot, uint32_t* index, uint32_t* count);
const char* GetAnimStatsName(const tag_sRideAnimSet* set, uint32_t anim, uint32_t* slot, uint32_t* index,
                             uint32_t* count);

// Model, node, mini-node and texture access shared by the ride modules. Only a model with geometry
// had these tables checked and their links moved into place at load: a model without has none.
inline bool ModelHasGeometry(const tag_sV3E2Header* model) { return (model->ul_Flags & MODEL_GEOMETRY) != 0; }
inline tag_sNode* ModelNodes(const tag_sV3E2Header* model) {
  return ModelHasGeometry(model) ? V3E2At<tag_sNode>(model->p_Nodes) : nullptr;
}
inline tag_sMiniNode* ModelMiniNodes(const tag_sV3E2Header* model) {
  return ModelHasGeometry(model) ? V3E2At<tag_sMiniNode>(model->p_MiniNodes) : nullptr;
}
inline sTexture* ModelTextures(const tag_sV3E2Header* model) {
  return ModelHasGeometry(model) ? V3E2At<sTexture>(model->p_Textures) : nullptr;
}
inline uint32_t ModelNodeCount(const tag_sV3E2Header* model) { return model->us_NumNodes; }
// Node number n: a full node below the full-node count, else a mini node; null past the end.
tag_sMiniNode* ModelNode(const tag_sV3E2Header* model, uint32_t n);

// Puts the module's globals into their start state before a game starts.
void __sinit_KVRide_cpp();
