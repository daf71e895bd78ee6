// Until the ride instances, coasters, advisor, camera, first-person views, cell-editing and
// converted-world issues land: what the engine glue and the level set-up call of them. Each call is
// noted by name so the order can be checked; the ride sets are plain records the tests fill.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Calls noted, in order.
extern std::vector<std::string> gLevelNeighbourCalls;

// A ride animation set: its flag word, its game mesh and how many animations it has.
struct sRideAnimSet {
  uint32_t flags = 0;
  void* mesh = nullptr;
  int32_t animationCount = 0;
  // What the animation stand-in saw.
  int32_t animations = 0, lastSteps = 0, resets = 0;
  uint32_t lastFlags = 0;
};
constexpr int32_t kRideSetSlots = 256;
extern sRideAnimSet* gRideAnimSets[kRideSetSlots];
extern int32_t gRideCountA, gRideCountB;
extern sRideAnimSet* gHeightfieldRideSet;  // the level height field's own set, none without one
extern sRideAnimSet* gRiddenRideSet;       // the ride set of the first-person ride
extern float gRideAnimFrameSeconds;
extern int32_t gHoardingsHandled;
void AnimateRideSet(sRideAnimSet* set, int32_t steps, uint32_t flags);
void ResetRideAnimationAllChannels(sRideAnimSet* set);
void HandleActiveHoardings(float seconds);
void DestroyRideInstance(int32_t n);
void SetAnimationDetail(int32_t detail);
void CreateHighlightColourBuffers();
void DestroyHighlightColourBuffers();
void DestroyAllRideTypes();
void InitialiseCoasterTypes();
void DestroyCoasterInstances();
void DestroyCoasterTypes();
void LoadAdvisor(const char* meshFolder, const char* textureFolder, const char* suffix, int32_t slot);
void InitCamera();
void Load1stPersonMesh();
// The first-person state word of the camera.
extern int32_t gFirstPersonFlags;
// The theme's texture folder name.
extern char gThemeTextureFolder[64];

// The lightsource handle of a ride mesh's data node (the data-node states are not built: none).
struct sNodeLightParams;
sNodeLightParams* DataNodeLightHandle(void* mesh, uint32_t record);
// Ride heads of a mesh (none without data-node states).
void TickRideHeads(void* mesh);

// The world's height field: first cell and extent (the world's map info is not read yet: 0, 0, 128,
// 128).
void WorldHeightfieldExtent(int32_t& x, int32_t& y, int32_t& width, int32_t& height);
void ClosedownRideHoardings();

// Cell editing.
void LLCC_SystemInit(int32_t width, int32_t height);
void LLCC_SystemDeInit();
// The hovered cell of the editing system and its mode.
extern int32_t gLLCCHoverX, gLLCCHoverY, gLLCCEditMode;

// The weather's wind direction in degrees.
float WeatherWindDirection();

// Converted sibling-game worlds: the frame hooks.
void BkwSwingGates();
void BkwShowShutObstacles();
void BkwOpenTunnelTop(bool opening);
