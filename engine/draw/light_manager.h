// Vertex lighting and vertex fog on the processor: one colour per render vertex from the lights of
// the node being lit, moved once into the node's own space.
#pragma once

#include <cstdint>

#include "engine/core/clipping.h"
#include "engine/core/light.h"
#include "engine/core/matrix.h"

struct tag_sNode;

class CLightManager {
 public:
  CLightManager();
  int AddLights(CLight** lights);
  int PrepareLighting(CMatrix* node, sAlignedBox* box);
  void CalcDiffuseColor(const _D3DVECTOR* normal, float x, float y, float z);
  void CalcNodeVertexColors(uint32_t* colours, tag_sNode* node);
  void CalcIntensities(uint32_t* colours, const _D3DVECTOR* normals, const SVertex* positions, int count);
  bool CalcVertexFogIntensities(SFVF_TLCTEX* vertices, int count, int stride);
  // gDiffuseResult packed with saturation, masked.
  uint32_t PackDiffuse() const;

  uint32_t md_ColourMask;
};

// a, r, g, b.
extern float GlobalDiffuse[4];
extern float gDiffuseResult[4];
extern CMatrix* gLightWorld;
extern CMatrix gLightInverseWorld;

extern CLightManager* gei_LightManager;
int LightManager_Init();
int LightManager_Close();

// The colour level of a channel: value x 255 truncated, NaN and negatives 0, 256 and above 255.
uint32_t LightLevel(float value);

// The colour mask, all bits while there is no light manager.
inline uint32_t LightColourMask() { return gei_LightManager ? gei_LightManager->md_ColourMask : 0xFFFFFFFFu; }
