// V3E2 models: the records of a model file, which are also the loaded model's layout, and the
// loader that turns a file into a model in place. Offset fields hold file offsets in a file and
// arena offsets once loaded; 0 is none in both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/clipping.h"
#include "engine/core/maths.h"
#include "engine/models/hfield_record.h"

struct tag_sV3E2Header {
  uint32_t ul_Magic;
  uint32_t ul_MeshVersion;
  uint32_t ul_AnimVersion;
  uint32_t ul_Carried0[3];
  char ac_Name[20];
  uint32_t ul_FileLength;  // length minus 4, not checked
  uint32_t ul_Flags;
  uint16_t us_Carried1;
  uint16_t us_NumTextures;
  uint16_t us_NumPositionBlocks;
  uint16_t us_NumUVBlocks;
  uint16_t us_NumFaceSets;
  uint16_t us_NumFaces;
  uint16_t us_NumShapes;
  uint16_t us_NumNodes;  // full and mini
  uint16_t us_NumFullNodes;
  uint16_t us_Carried2;
  uint16_t us_NumEmbedded;
  uint16_t us_NumNormals;
  uint32_t p_Unused;
  uint32_t p_Textures;
  uint32_t p_TextureInfo;
  uint32_t p_Positions;
  uint32_t p_Normals;
  uint32_t p_UVs;
  uint32_t p_FaceSets;
  uint32_t p_Faces;
  uint32_t p_HField;
  uint32_t p_Nodes;
  uint32_t p_MiniNodes;
  uint32_t p_Root;
  uint32_t p_Embedded;
  sAlignedBox s_Box;
  uint32_t p_Anim;
  uint32_t p_Self;  // the loaded header's own arena offset
  uint32_t ul_Carried3[2];
  int8_t c_LastRow;
  int8_t c_FirstRow;
  int8_t c_LastColumn;
  int8_t c_FirstColumn;
  uint32_t p_Shapes;
  uint32_t p_Block;  // the arena offset of the block that holds the file, for freeing
  // Carried unchanged by the loader. In a placed ride's own copy of the header, the arena offset of
  // the ride animation set the copy belongs to, which its per-frame callback poses.
  uint32_t p_RideSet;
};

inline constexpr uint32_t V3E2_MAGIC = 0x1CD15D46;
inline constexpr uint32_t V3E2_MESHVERSION = 221;
inline constexpr uint32_t V3E2_ANIMVERSION = 203;

inline constexpr uint32_t MODEL_GEOMETRY = 0x1, MODEL_HFIELD = 0x2, MODEL_ANIMATED = 0x20, MODEL_INTERFACE = 0x200,
                          MODEL_DRAWLATE = 0x200000;

inline constexpr uint32_t V3E2LOAD_OLDMESH = 1, V3E2LOAD_MASTER = 2, V3E2LOAD_FIRSTFRAME = 4;

struct sTexture {
  uint16_t us_TextureFlags;
  uint16_t us_Frame;
  uint32_t p_Texture;  // run-time: the texture object
};

struct sTextureInfo {
  uint32_t ul_Flags;
  uint32_t p_Folder;  // run-time: the folder searched for the texture; cleared on load
  uint8_t uc_Carried[2];
  uint16_t us_NumNames;
  uint32_t p_Names;  // 20-byte names
};

struct sFaceSet {
  uint32_t p_Texture;
  uint16_t us_FirstFace;
  uint16_t us_NumFaces;
  uint16_t us_FirstVertex;
  uint16_t us_LastVertex;
  uint8_t uc_Flags;
  uint8_t uc_Carried[2];
  uint8_t uc_LoadFlags;  // bit 0: a doorway face set of an imported world
};

struct sFace {
  uint16_t us_Normal;  // loaded: flag in bit 0, normal index above
  uint16_t us_Vertex[3];
};

struct tag_sMiniNode {
  uint32_t ul_Flags;
  uint32_t p_Parent;
  uint32_t p_Sibling;
  uint32_t p_Child;
  sMatrix s_Matrix;
  uint16_t us_Carried;
  int16_t s_Shape;
  uint32_t p_Name;
};

struct tag_sNode : tag_sMiniNode {
  uint16_t us_NumPositions;
  uint16_t us_NumFaceSets;
  uint16_t us_NumFaces;
  uint16_t us_NumVertices;  // render vertices
  uint32_t p_Positions;
  uint32_t p_Normals;
  uint32_t p_UVs;
  uint32_t p_FaceSets;
  uint32_t p_Faces;
  uint32_t p_BumpNormals;  // run-time
  sAlignedBox s_Box;
  int8_t c_Area[4];
  uint32_t p_VertexPositions;  // one u16 position index per render vertex
  uint32_t p_NodeTexture;
  uint32_t pv_UserData;  // run-time
};

struct tag_sShape {
  uint32_t ul_Carried;
  uint16_t us_NumPoints;
  uint16_t us_NumPairs;
  uint32_t p_Points;
  uint32_t p_Pairs;
};

struct sEmbeddedData {
  uint32_t ul_Flags;  // bit 18: extended attachment
  uint32_t ul_Carried[2];
  uint32_t p_Attachment;
  uint32_t p_Floats;
};

struct tag_sAnimHeader {
  uint32_t ul_Flags;
  uint32_t ul_Carried0[2];
  uint16_t us_NumShapes;
  uint16_t us_NumScaleKeys;
  uint16_t us_NumQuatKeys;
  uint16_t us_NumNodeAnims;
  uint16_t us_Carried1[2];
  uint16_t us_NumAnimTextures;
  uint16_t us_NumDisabled;
  uint16_t us_Carried2;
  uint8_t uc_Carried3[2];
  uint32_t p_Shapes;
  uint32_t p_ScaleKeys;
  uint32_t p_QuatKeys;
  uint32_t p_NodeAnims;
  uint32_t p_AnimTextures;
  uint32_t p_Other0;  // relocated only
  uint32_t p_Disabled;  // u16 node list
  uint32_t p_Other1;  // relocated only
  uint32_t ul_Carried4[2];
};

struct sScaleKey {
  uint16_t us_Frame;
  uint16_t us_Carried;
  float f_Scale[3];
};

struct sQuatKey {
  uint16_t us_Frame;
  uint16_t us_Record;  // 8-byte record of the node animation's list, 0xFFFF for none
  float f_Quat[4];
};

struct sAnimatedTexture {
  uint16_t us_Carried;
  uint16_t us_NumEntries;
  uint32_t p_Entries;  // u16 pairs
};

inline constexpr uint32_t NODEANIM_SHAPE = 0x1, NODEANIM_QUAT = 0x8, NODEANIM_SCALE = 0x80, NODEANIM_PATH = 0x200,
                          NODEANIM_TANGENT = 0x400, NODEANIM_MORPH = 0x1000, NODEANIM_SHORTMORPH = 0x4000,
                          NODEANIM_ENABLE = 0x20000;

struct tag_sNodeAnim {
  uint32_t ul_Carried0;
  uint32_t ul_Flags;
  uint32_t ul_Carried1[2];
  uint16_t us_NumQuatKeys;
  uint16_t us_NumScaleKeys;
  uint16_t us_Carried2;
  uint16_t us_NumEnable;
  uint32_t p_Shape;
  uint32_t p_QuatKeys;
  uint32_t p_ScaleKeys;
  uint32_t p_Path;
  uint32_t p_Morph;
  uint32_t p_UVAnim;
  uint32_t p_Enable;  // i16 frame numbers
  uint32_t p_QuatRecords;  // 8-byte records
  uint32_t ul_Carried3;
  uint32_t p_Node;  // run-time: the animated model node, not relocated
};

struct sPathController {
  uint32_t ul_FirstFrame;
  uint32_t ul_NumValues;
  uint32_t ul_Carried;
  uint32_t p_Values;
};

struct sUVAnim {
  uint32_t ul_CountA;
  uint32_t p_PairsA;
  uint32_t ul_CountB;
  uint32_t p_ListB;
  uint32_t p_PairsB;  // 32-bit pairs
};

struct sMorphSet {
  uint16_t us_Flags;
  uint16_t us_NumKeys;
  uint16_t us_Carried0;
  uint16_t us_NumPairs;
  uint16_t us_Carried1;
  uint8_t uc_Carried2[2];
  uint32_t p_Keys;
  uint32_t p_Pairs;
  float f_Offset[3];
  float f_Scale[3];
};

struct sMorphKey {
  uint16_t us_NumKeys;  // k
  uint16_t us_NumMoved;  // m
  uint32_t p_Indices;  // m u16 position indices
  uint32_t p_Frames;  // k u16 frame numbers
  uint32_t p_Words;  // k x m packed positions
  uint32_t ul_Current;  // run-time
};

struct sShortMorph {
  uint32_t p_Other;  // relocated only
  uint32_t ul_NumPoints;
  uint32_t p_Points;  // 3 x f32 each
};


static_assert(sizeof(tag_sV3E2Header) == 184);
static_assert(sizeof(sTexture) == 8 && sizeof(sTextureInfo) == 16 && sizeof(sFaceSet) == 16 && sizeof(sFace) == 8);
static_assert(sizeof(tag_sMiniNode) == 88 && sizeof(tag_sNode) == 160 && sizeof(sHField) == 48);
static_assert(sizeof(tag_sShape) == 16 && sizeof(sEmbeddedData) == 20 && sizeof(tag_sAnimHeader) == 72);
static_assert(sizeof(sScaleKey) == 16 && sizeof(sQuatKey) == 20 && sizeof(sAnimatedTexture) == 8);
static_assert(sizeof(tag_sNodeAnim) == 64 && sizeof(sPathController) == 16 && sizeof(sUVAnim) == 20);
static_assert(sizeof(sMorphSet) == 44 && sizeof(sMorphKey) == 20 && sizeof(sShortMorph) == 12);

// Reads a model or animation file whole into engine memory and fixes it up in place; null when it
// cannot be opened, is refused or is damaged. Each verdict goes to the debug log.
tag_sV3E2Header* LoadV3E2Header(const char* path, uint32_t flags);
void FreeV3E2Header(tag_sV3E2Header* header);

// The loaded model's record at an arena offset (null for 0).
template <typename T>
T* V3E2At(uint32_t offset);
// Element i of a loaded model's table at an arena offset, read and written by copying: a file may
// place its tables at any byte, and a record out of place must not be used through a pointer.
template <typename T>
T V3E2Read(uint32_t table, size_t i = 0);
template <typename T>
void V3E2Write(uint32_t table, size_t i, const T& value);

// The loaded model's fields the terrain reads: its height-field record, its texture table (8-byte
// sTexture records, the second word the arena offset of the texture object) and the table's count.
// Null or 0 for a null model or a missing table.
const sHField* ModelHeightField(const tag_sV3E2Header* model);
const uint8_t* ModelTextureTable(const tag_sV3E2Header* model);
uint32_t ModelTextureCount(const tag_sV3E2Header* model);

// A loaded node's normal count: its render vertices, or one more than the highest normal index of
// the faces of its face sets when that is larger.
uint32_t V3E2NodeNormalCount(const tag_sNode* node);

// The fix-up family: relocation of every nonzero offset field by the block's arena offset.
void FixMainPointers(tag_sV3E2Header* header, tag_sV3E2Header* base);
void FixNodePointers(tag_sNode* node, tag_sV3E2Header* base);
void FixNodeRecords(tag_sNode* nodes, uint32_t count, tag_sV3E2Header* base);
void FixMiniNodeRecords(tag_sMiniNode* nodes, uint32_t count, tag_sV3E2Header* base);
void FixFaceSetRecords(sFaceSet* sets, uint32_t count, tag_sV3E2Header* base);
void FixFaceRecords(sFace* faces, uint32_t count, tag_sV3E2Header* base);
void FixTextureRecords(sTexture* textures, uint32_t count, tag_sV3E2Header* base);
void FixUVRecords(void* uvs, uint32_t count, tag_sV3E2Header* base);
void FixTextureInfoRecords(sTextureInfo* infos, uint32_t count, bool firstFrameOnly, tag_sV3E2Header* base);
void FixShapeRecords(tag_sShape* shapes, uint32_t count, tag_sV3E2Header* base);
void FixEmbeddedRecords(sEmbeddedData* records, uint32_t count, tag_sV3E2Header* base);
void FixHeightFieldRecords(sHField* field, tag_sV3E2Header* base);

void FixAnimPointers(tag_sAnimHeader* anim, tag_sV3E2Header* base);
void FixAnimTextureRecords(sAnimatedTexture* textures, uint32_t count, tag_sV3E2Header* base);
void FixAnimNodePointers(tag_sNodeAnim* record, tag_sV3E2Header* base);
void FixAnimNodeRecords(tag_sNodeAnim* records, uint32_t count, tag_sV3E2Header* base);
void FixAnimPathRecords(sPathController* path, tag_sV3E2Header* base);
void FixAnimUVRecords(sUVAnim* uv, tag_sV3E2Header* base);
void FixAnimMorphRecords(tag_sNodeAnim* record, tag_sV3E2Header* base);
// Moves a file's packed morph position (x in bits 0-9, y 10-19, z 20-29) to the loaded form (x in
// bits 22-31, y 12-21, z 2-11) that arithmetic shifts take apart.
uint32_t RearrangeMorphWord(uint32_t word);
// Key and list tables hold no offsets: nothing to do.
void FixAnimScaleKeyRecords(sScaleKey* keys, uint32_t count, tag_sV3E2Header* base);
void FixAnimQuatKeys(sQuatKey* keys, uint32_t count, tag_sV3E2Header* base);
void FixAnimNodesToDisable(uint16_t* nodes, uint32_t count, tag_sV3E2Header* base);
void FixAnimEnableRecords(int16_t* frames, uint32_t count, tag_sV3E2Header* base);

// Whether a path names a file inside an imported world's level or lobby folder: data, levels or
// lobby, the world's folder, then something more; separators '/', '\' and ':', any case.
bool V3E2DoorwayPath(const char* path);
// The world folder of a path data, levels or lobby, a folder, then something more (separators '/',
// '\' and ':', any case); false for any other path.
bool LevelWorldPath(const char* path, const char*& world, size_t& worldLength);
// Whether that folder is the given name, in any case.
bool LevelWorldIs(const char* world, size_t worldLength, const char* folder);

#include "host/arena.h"

template <typename T>
T* V3E2At(uint32_t offset) {
  return kvl::ArenaPtr<T>::At(offset);
}

template <typename T>
T V3E2Read(uint32_t table, size_t i) {
  T value;
  std::memcpy(&value, V3E2At<const uint8_t>(table) + i * sizeof(T), sizeof value);
  return value;
}

template <typename T>
void V3E2Write(uint32_t table, size_t i, const T& value) {
  std::memcpy(V3E2At<uint8_t>(table) + i * sizeof(T), &value, sizeof value);
}
