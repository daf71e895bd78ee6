// Ride fence hoardings: a ring of painted panels around a ride's footprint that rises as a wave
// when the ride closes, breaks down, is condemned or waits for an upgrade, and sinks when it
// reopens. The fence mesh is built once per ride type; each ride instance keeps its level, speed
// and fence flags in its animation set.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/maths.h"
#include "engine/models/dynamic_mesh_set.h"

struct tag_sRideAnimSet;
struct RideShape;

// Fence flags in the animation set's flag word.
inline constexpr uint32_t HOARD_HAS_MESH = 0x2, HOARD_ACTIVE = 0x20, HOARD_RAISING = 0x40, HOARD_LOWERING = 0x80,
                          HOARD_CLOSED = 0x100, HOARD_BROKEN = 0x200, HOARD_CONDEMNED = 0x400,
                          HOARD_UPGRADE = 0x800, HOARD_TEXTURE_BITS = 0xF00;
inline constexpr float kHoardingRaiseSpeed = 0.2f, kHoardingLowerSpeed = -0.3f;
// The footprint's room: 20 x 20 cells, so at most 1600 panels.
inline constexpr int kHoardingShapeEdge = 20;

// The theme's fence textures, in texture-bit order.
extern const char* const kHoardingTextures[4];

// One panel end: a corner of the footprint, in cells.
struct sHoardingEnd {
  uint16_t row;
  uint16_t column;
};

struct sHoardingVertex {
  float x, y, z;
  float u, v;
};

// The fence of a ride type (the animation set's fence record) with its dynamic mesh "Hoardings":
// four vertices a panel (the tops of its two ends, then their feet) and two triangles, panels in
// slot order, that is sorted by their angle around the footprint's centre.
struct sHoardingSet {
  int32_t panelCount = 0;
  int32_t width = 0, depth = 0;
  std::vector<sHoardingEnd> ends;  // two a panel
  std::vector<float> bottom, top;  // two a panel, in world units
  std::vector<sHoardingVertex> vertices;
  std::vector<_D3DVECTOR> normals;  // one a panel, pointing into the ride
  std::vector<uint16_t> triangles;
  float boxMin[3] = {}, boxMax[3] = {};
  sMatrix matrix = {};
  int32_t texture = 0;  // index into kHoardingTextures
  bool linked = false;
  // The dynamic mesh "Hoardings" drawn for the fence: one node whose face set shows the chosen
  // texture, its vertices the panels' (each panel drawn from both sides).
  sDSubMesh subMesh = {};
  tag_sDMeshSet mesh = {};

  sHoardingSet() = default;
  sHoardingSet(const sHoardingSet&) = delete;
  sHoardingSet& operator=(const sHoardingSet&) = delete;
};

sHoardingSet* HoardingsOf(const tag_sRideAnimSet* set);

// Builds the ride type's fence from its footprint; nothing when the ride's mesh has fewer than two
// nodes. The base outline (the main node's vertices) sets the corner insets.
void GenerateHoardingMeshes(const char* themeName, tag_sRideAnimSet* set, const RideShape* shape);
// The same from a base outline given as x, z pairs in the ride's frame.
void BuildHoardingMeshes(const char* themeName, tag_sRideAnimSet* set, const RideShape* shape,
                         const float* baseXZ, int baseCount);
// Gives a placed ride its own fence: a copy of its type's record with a mesh of its own. 0 when the
// type has no fence.
int InstanceHoardings(const tag_sRideAnimSet* type, tag_sRideAnimSet* set);
// Frees a set's fence record and its mesh.
void DestroyHoardingMeshes(tag_sRideAnimSet* set);

// The angle of a side's midpoint (side 0 south, 1 east, 2 north, 3 west) seen from the centre.
float HoardingCentreAngle(int column, int row, int side, float centreX, float centreZ);
// Per corner (x, z), half the way to the base vertex second nearest to it; 0 with fewer than two.
void DetermineInnerBaseInsets(const float corners[4][2], const float* baseXZ, int count, float insets[4][2]);

void SetHoardingYOffsets(tag_sRideAnimSet* set);
void GetRotatedHFieldCoord(int rotation, float x0, float z0, float x1, float z1, float fx, float fz,
                           uint32_t* column, uint32_t* row);
// Reasons: 1 closed, 2 broken down, 4 condemned, 8 waiting for an upgrade.
void ActivateHoardings(tag_sRideAnimSet* set, uint32_t reason);
void DeActivateHoardings(tag_sRideAnimSet* set);
void ReactivateHoardings(tag_sRideAnimSet* set);
void HandleActiveHoardings(tag_sRideAnimSet* set, float seconds);
void SetRideHoardingLevel(tag_sRideAnimSet* set, float level);
void EnableRideHoardings(tag_sRideAnimSet* set, int on);
void ClosedownRideHoardings();
