/*
 * Lights vertices on the processor in a node's own space, so the lights are moved once per node
 * and the vertices not at all. AddLights chains the lights, PrepareLighting stores each one's
 * local direction or position in the light itself, and CalcDiffuseColor sums them into the shared
 * gDiffuseResult, which PackDiffuse turns into a colour word. PrepareLighting must therefore run
 * after the lights are chained and again for each new node, before its vertices are coloured.
 * Vertex fog stands apart from this and reads the display's fog settings.
 */
#include "engine/draw/light_manager.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/display.h"
#include "engine/core/system.h"
#include "engine/models/v3e2.h"

CLightManager* gei_LightManager = nullptr;
// Every vertex starts from this ambient term: 0.15 x 255 = 38.25, so level 38 in red, green and
// blue where no light reaches.
float GlobalDiffuse[4] = {1.0f, 0.15f, 0.15f, 0.15f};
float gDiffuseResult[4] = {};
CMatrix* gLightWorld = nullptr;
CMatrix gLightInverseWorld;

namespace {
constexpr uint32_t kFlatLighting = 0x800;
constexpr uint32_t kHasDirection = 0x2, kHasPosition = 0x4;
}  // namespace

uint32_t LightLevel(float value) {
  const float v = value * 255.0f;
  if (!(v > 0)) return 0;  // NaN too
  // Tested before the cast, since converting a float beyond the range of uint32_t is undefined.
  if (v >= 256.0f) return 255;
  return static_cast<uint32_t>(v);
}

CLightManager::CLightManager() : md_ColourMask(0xFFFFFFFF) {
  GlobalDiffuse[0] = 1.0f;
  GlobalDiffuse[1] = GlobalDiffuse[2] = GlobalDiffuse[3] = 0.15f;
}

int LightManager_Init() {
  if (gei_LightManager) return 0;
  gei_LightManager = new (std::nothrow) CLightManager;
  if (!gei_LightManager) {
    gei_ErrorHandler.Push(3, kErrOutOfMemory);
    return 0;
  }
  return 1;
}

int LightManager_Close() {
  if (!gei_LightManager) return 0;
  delete gei_LightManager;
  gei_LightManager = nullptr;
  return 1;
}

// Takes a null-terminated array and puts each light at the head of the chain. The link lives in
// the light itself, so one already in the chain must not be added again: the chain would lose
// lights or loop.
int CLightManager::AddLights(CLight** lights) {
  for (; lights && *lights; ++lights) {
    CLight* light = *lights;
    if (light->mFlags & LIGHT_DISABLED) continue;
    light->mNext = gev_LightChain;
    gev_LightChain = light;
  }
  return 1;
}

int CLightManager::PrepareLighting(CMatrix* node, sAlignedBox*) {
  gLightWorld = node;
  if (node)
    gLightInverseWorld = *node;
  else
    SetMatrixIdentity(&gLightInverseWorld);
  // Inverts the copy in place, so the node's matrix stays as it was.
  gLightInverseWorld.Inverse();
  for (CLight* light = gev_LightChain; light; light = light->mNext) {
    if (light->mFlags & kHasDirection) {
      float d[3];
      gLightInverseWorld.TransformVertex(d, light->mDirection, 3);
      const float squared = std::fma(d[0], d[0], std::fma(d[1], d[1], d[2] * d[2]));
      // A scaled node changes the direction's length, which would change the brightness. (0, 0, 2)
      // has squared length 4 and is scaled by 0.5 to (0, 0, 1); a zero vector is left alone to
      // avoid dividing by zero.
      if (squared != 1.0f && squared != 0.0f) {
        const float scale = 1.0f / std::sqrt(squared);
        for (float& c : d) c *= scale;
      }
      std::memcpy(light->mLocalDirection, d, sizeof d);
    }
    if (light->mFlags & kHasPosition) gLightInverseWorld.TransformVertex(light->mLocalPosition, light->mPosition, 2);
  }
  return 1;
}

void CLightManager::CalcDiffuseColor(const _D3DVECTOR* n, float x, float y, float z) {
  float c[4] = {GlobalDiffuse[0], GlobalDiffuse[1], GlobalDiffuse[2], GlobalDiffuse[3]};
  for (CLight* light = gev_LightChain; light; light = light->mNext) {
    float amount;
    switch (light->mFlags & LIGHT_KINDMASK) {
      case LIGHT_PARALLEL: {
        const float* d = light->mLocalDirection;
        const float dot = std::fma(n->x, d[0], std::fma(n->y, d[1], n->z * d[2]));
        // The direction points the way the light travels, so a surface facing it gives a negative
        // product. The continue moves on to the next light.
        if (!(dot < 0)) continue;
        amount = -dot;
        break;
      }
      case LIGHT_POINT: {
        const float* p = light->mLocalPosition;
        const float dx = x - p[0], dy = y - p[1], dz = z - p[2];
        const float s = std::fma(dx, dx, std::fma(dy, dy, dz * dz));
        // The reach is the squared radius and the falloff its inverse.
        const float range = light->mRadius[1], falloff = light->mRadius[2];
        if (!(range > s)) continue;
        // Full strength at the centre, nothing at the edge: squared radius 100, falloff 0.01 and
        // squared distance 25 give 0.75.
        amount = (range - s) * falloff;
        break;
      }
      default:
        // Lights of other kinds (the game makes none) add nothing.
        continue;
    }
    for (int i = 0; i < 4; ++i) c[i] = std::fma(amount, light->mColour[i], c[i]);
  }
  std::memcpy(gDiffuseResult, c, sizeof c);
}

// Red goes in the top byte and alpha is fixed at 0xFF, whatever the sum in element 0. Ambient
// alone packs to 0x262626FF under a full mask.
uint32_t CLightManager::PackDiffuse() const {
  const uint32_t word = LightLevel(gDiffuseResult[1]) << 24 | LightLevel(gDiffuseResult[2]) << 16 |
                        LightLevel(gDiffuseResult[3]) << 8 | 0xFF;
  return word & md_ColourMask;
}

void CLightManager::CalcNodeVertexColors(uint32_t* colours, tag_sNode* node) {
  const int count = node->us_NumVertices;
  if (gei_Display.md_Flags & kFlatLighting) {
    for (int i = 0; i < count; ++i) colours[i] = md_ColourMask;
    return;
  }
  const auto* blocks = V3E2At<sVertexPosnSet>(node->p_Positions);
  const auto* table = V3E2At<uint16_t>(node->p_VertexPositions);
  const auto* normals = V3E2At<_D3DVECTOR>(node->p_Normals);
  for (int i = 0; i < count; ++i) {
    // Positions may be shared through the table, while normals go by render vertex. They lie in
    // blocks of four: position 6 is lane 2 of block 1.
    const int p = table ? table[i] : i;
    const sVertexPosnSet& b = blocks[p / 4];
    CalcDiffuseColor(&normals[i], b.x[p % 4], b.y[p % 4], b.z[p % 4]);
    colours[i] = PackDiffuse();
  }
}

void CLightManager::CalcIntensities(uint32_t* colours, const _D3DVECTOR* normals, const SVertex* positions,
                                    int count) {
  if (gei_Display.md_Flags & kFlatLighting) {
    for (int i = 0; i < count; ++i) colours[i] = md_ColourMask;
    return;
  }
  for (int i = 0; i < count; ++i) {
    CalcDiffuseColor(&normals[i], positions[i].x, positions[i].y, positions[i].z);
    colours[i] = PackDiffuse();
  }
}

// Writes the fog colour with the amount in its low byte and returns whether any vertex lay beyond
// the start. The stride is in bytes.
bool CLightManager::CalcVertexFogIntensities(SFVF_TLCTEX* vertices, int count, int stride) {
  const float s = gei_Display.md_FogStart, e = gei_Display.md_FogEnd;
  const uint32_t colour = gei_Display.md_FogColour;
  bool fogged = false;
  char* p = reinterpret_cast<char*>(vertices);
  for (int i = 0; i < count; ++i, p += stride) {
    SFVF_TLCTEX* v = reinterpret_cast<SFVF_TLCTEX*>(p);
    const float z = v->z;
    if (!(z > s)) {
      v->fog = 0;
      continue;
    }
    fogged = true;
    if (z > e) {
      v->fog = colour | 0xFF;
      continue;
    }
    // Here z lies past the start and not past the end, so the divisor isn't zero. Start 100, end
    // 300 and z 150 give 63.75, stored as 63.
    const double f = -255.0 * ((static_cast<double>(e) - z) / (static_cast<double>(e) - s) - 1.0);
    const uint32_t amount = f > 0 ? (f >= 255.0 ? 255u : static_cast<uint32_t>(f)) : 0u;
    v->fog = (colour & 0xFFFFFF00u) | amount;
  }
  return fogged;
}
