// The level's lighting (an ambient colour and one directional light), the lights placed on ride
// meshes that ride scripts drive, and the switch of procedural ground texturing.
#pragma once

#include <cstdint>

#include "engine/core/maths.h"

class CLight;
struct SHFieldCells;
class CLightParallel;
class CLightPoint;

struct sGlobalLight {
  int32_t type;  // 1 ambient, 2 parallel, 3 point
  CLightParallel* parallel;
  CLightPoint* point;
  uint32_t colour;  // 0xRRGGBBAA
};

// The handle of a light on a ride mesh: the light and its base colour (red, green, blue), and the
// map cells it is linked over while its mesh is drawn in the park (linked 0: in none).
struct sNodeLightParams {
  CLight* light;
  float base[3];
  int32_t cells[4] = {};  // first column, first row, last column, last row
  int32_t linked = 0;
};

extern uint32_t gGlobalAmbientColour;
extern uint32_t gGlobalLightColour;
extern float gGlobalLightDirection[3];
extern float gGlobalLightScale;
extern sGlobalLight* gGlobalLight;

int ToggleProceduralTexturing();
void EnableProceduralTexturing();
void DisableProceduralTexturing();
bool IsProceduralTexturingActive();

sGlobalLight* CreateGlobalLight(int32_t type, uint32_t colour, s3DPoint position, s3DPoint direction);
void LightSetRadius(CLight& light, float radius);
void SetupLevelLights();
void TickLevelLights(int32_t apply);
void DestroyLevelLights();

sNodeLightParams* GetLightsourceHandle(uint32_t ride, uint32_t record);
void SetLightColourRelative(sNodeLightParams* handle, float factor);
void SetLightColourExplicit(sNodeLightParams* handle, float red, float green, float blue);
void EnableLight(sNodeLightParams* handle);
void DisableLight(sNodeLightParams* handle);

// The loaded terrain's cell words as 16-bit flags and texture halves, with the copy kept at load;
// null without terrain.
SHFieldCells* LevelHeightfieldCells();
