// Ride height maps and ride surfaces: how high a ride stands over each square of its footprint (built
// once over all its animations and cached in a ".hmp" file beside its model), and how high a ride's
// walkable surface is at an exact point.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/shell/balance.h"

struct sRideHeightMap {
  uint16_t version;        // 3
  uint16_t magic;          // 0xAB1E
  uint16_t texelsPerCell;  // 5
  uint16_t heightRange;    // 100 world units map to 255
  uint16_t width, depth;   // footprint in cells
  uint32_t texels, maxima, occupancy;  // arena offsets in memory, file offsets in a cache
  float box[6];            // minimum x, y, z, maximum x, y, z
};
static_assert(sizeof(sRideHeightMap) == 48);

inline constexpr uint16_t kHeightMapVersion = 3, kHeightMapMagic = 0xAB1E;
inline constexpr int kTexelsPerCell = 5;
inline constexpr float kHeightRange = 100.0f;


struct RideVec3 {
  float x, y, z;
};
struct RideTriangle {
  RideVec3 p[3];
};

// What a height map is built from, in the ride's own frame: the model's box, and one pose after
// another as triangles (every animation played through in 30 ms steps, or the model once when it
// has no animations). The ride animation sets fill it.
struct RideHeightSource {
  bool animated = false;
  float modelBox[6] = {};
  // Calls back once per pose with its triangles; poses of nodes the rasteriser skips are left out.
  std::function<void(const std::function<void(const std::vector<RideTriangle>&)>&)> poses;
};

sRideHeightMap* NewRideHeightMap(uint32_t width, uint32_t depth);
void FreeRideHeightMap(sRideHeightMap* map);
uint8_t* HeightMapTexels(const sRideHeightMap* map);
uint8_t* HeightMapMaxima(const sRideHeightMap* map);
uint8_t* HeightMapOccupancy(const sRideHeightMap* map);

// The cache path of a model: its extension replaced by ".hmp", or ".hmp" appended.
std::string RideHeightMapCachePath(const std::string& modelPath);
// A cache is used only when it is exactly 48 + 27 W D bytes for the asked footprint with the
// offsets 48, 48 + 25 W D and 48 + 26 W D; anything else gives null.
sRideHeightMap* LoadRideHeightMap(uint32_t width, uint32_t depth, const char* path);
// Writes under a temporary name and renames, so a torn write is never read; false when it cannot.
bool SaveRideHeightMap(const sRideHeightMap* map, const char* path);
sRideHeightMap* GenerateRideHeightMap(const RideHeightSource& source, uint32_t width, uint32_t depth,
                                      const RideShape* shape, int flat);
// The cache when it fits, else a new map (saved for next time); null when none can be made.
sRideHeightMap* GetRideHeightMap(const RideHeightSource& source, uint32_t width, uint32_t depth,
                                 const char* cachePath, const RideShape* shape, int flat);
// At most this many threads beside the caller's help rasterise a map's poses (0: the caller alone).
// The map is the same either way.
extern int gRideHeightMapWorkers;
// Rasterises one triangle of the ride's frame into the map, keeping the higher texel.
void RasteriseRideTriangle(sRideHeightMap* map, const RideTriangle& triangle);

// Where a ride instance stands, for the square heights: its map, root position and rotation (0, 90,
// 180 or 270 degrees about y). Filled by the ride instances.
struct RidePlacement {
  const sRideHeightMap* map = nullptr;
  float rootX = 0, rootY = 0, rootZ = 0;
  int rotation = 0;
};
extern bool (*gRidePlacementOf)(uint32_t instance, RidePlacement* out);

// The ride instance standing on a cell: a track ride's mesh there, else the attraction's; 0 for none.
uint32_t GetRideIDAtCell(int x, int z);

// Height of map square (x, y): from the ride standing on it (its instance number in and out), else
// the terrain.
float GetWorldGSquareHeight(int x, int y, uint32_t* ride);

// The walkable surfaces of a ride mesh in world positions, for the point search.
struct RideSurfaceNode {
  std::vector<RideTriangle> faces;  // walkable faces only
  std::vector<RideVec3> normals;    // one per face, in the mesh's own frame
  bool stopAtFirstRaise = false;
};
struct RideSurface {
  uint32_t modelFlags = 0;  // 0x80: the model follows the ground
  float heightAboveGround = 0;
  float rootX = 0, rootY = 0, rootZ = 0;
  int rotation = 0;
  bool embeddedWalkable = false;  // embedded data whose first byte has 0x8
  RideSurfaceNode main;
  std::vector<RideSurfaceNode> embedded;
};
extern const RideSurface* gRideCtxRef;
extern int32_t gRideFlags;
void SetupForPolySearch();
void SetdownFromPolySearch();
void SetRideSpritePosnFocus(const RideSurface* ride);
float GetRideHeightAtPoint(float x, float z, float* height);
float GetHeightFromPolySearch(float x, float z, int skipEmbedded, int skipMain);
float DoNodePolySearch(const RideSurfaceNode& node, float x, float z, int stopAtFirstHit);
