// The window's list of visible model nodes, turned into primitives grouped by texture page: the
// face sets drawn at once go into one primitive per page and blend mode, the others one face set
// per primitive for the end-of-window depth sort.
#pragma once

#include <cstdint>

#include "engine/core/matrix.h"

struct SMapLinkType;
struct SPrimitive;
struct sFaceSet;
struct sTexture;
struct tag_sNode;
class CLight;
class CsTexture;
class CTextureEntry;

// Entry flags beyond the clip planes (0x3F) and visibility (0x40).
inline constexpr uint32_t RENDERENTRY_WORLD = 0x1000000, RENDERENTRY_INTERFACE = 0x2000000;
// Node flags read here.
inline constexpr uint32_t NODE_NOZWRITE = 0x2, NODE_DYNAMIC = 0xC0000, NODE_OWNCOLOURS = 0x1000000,
                          NODE_SECONDTEXTURE = 0x2000000, NODE_FLAG8000000 = 0x8000000;

// The texture a face set draws with: its record, the record's frame set and the frame used.
struct SFaceSetTexture {
  sTexture* record;
  CsTexture* frames;
  int32_t frame;
  CTextureEntry* entry;
};
SFaceSetTexture FaceSetTexture(const sFaceSet* faceSet);

struct SRenderListEntry {
  SMapLinkType* mps_LightList;
  tag_sNode* mps_Node;
  uint32_t md_Flags;
  float* mps_Positions;  // x, y, z, rhw per position
  uint32_t* mps_Colours;

  SPrimitive* SetupPrimitive(int faceSet, int* stride);
  uint32_t GetFaceSetBlendMode(sFaceSet* faceSet, CTextureEntry* entry);
  int CalcRenderEntry(SPrimitive* primitive, int faceSet, int stride);
  bool Interface() const { return md_Flags & RENDERENTRY_INTERFACE; }
};

class CRenderList {
 public:
  static constexpr int32_t kEntries = 4096;
  static constexpr int32_t kFaceRecords = 32768;
  static constexpr int32_t kGroups = 4096;

  void Reset() { md_Count = 0; }
  int AddEntry(CMatrix& view, CMatrix& other, CLight** lights, tag_sNode* node, int flags);
  int Render();
  int RenderByTexture();

  int32_t md_Count = 0;
  SRenderListEntry ms_Entries[kEntries];
};

// The engine's render-entry flags for what is being added (0x2000000 interface space).
extern uint32_t gRenderEntryFlags;

extern CRenderList* gei_RenderList;
int RenderList_Init();
int RenderList_Close();

float DotProduct(_D3DVECTOR a, _D3DVECTOR b);
