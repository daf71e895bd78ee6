// Coaster instances: creating and destroying them with their trains and cars, run states and
// repair modes, the two per-frame passes around the world render, texture scrolling, the end pylon
// that closes a track, and the queries the rest of the game asks of coasters.
#pragma once

#include <cstdint>

#include "game/coasters/coaster_types.h"

class CObject;

uint32_t InstanceCoaster(uint32_t rideType, uint32_t entrance, int32_t cellX, int32_t cellY, int restoring,
                         CObject* object);
void InstanceCoasterTrains(tag_sCoasterType* type, tag_sCoasterInstance* coaster, int restoring);
void DestroyCoasterTrains(tag_sCoasterInstance* coaster);
// Releases the coaster's extruded track meshes and empties its list.
void FreeCoasterTrackMeshes(tag_sCoasterInstance* coaster);
void DestroyCoasterInstance(tag_sCoasterInstance* coaster);
void DestroyCoasterInstanceFromEntranceID(uint32_t entrance);
void DestroyCoasterInstances();
void InitialiseCoasterTypes();
void SetCoasterState(tag_sCoasterInstance* coaster, uint32_t value);
void SetCoasterCObject(uint32_t entrance, CObject* object);
void SetCoasterScriptID(uint32_t entrance, int32_t script);
tag_sCoasterInstance* FindCoasterInstanceFromEntranceID(uint32_t entrance);
tag_sCoasterInstance* GetCoasterInstanceFromCObject(const CObject* object);
int IsCoasterType(uint32_t rideType);
int IsCoaster(uint32_t entrance);
int IsTrackClosed(const tag_sCoasterInstance* coaster);
int IsTrackClosed(const CObject* object);
int IsTrackValid(const CObject* object);
int IsCoasterUseable(const CObject* object);
uint32_t GetCoaster1stPersonCar(uint32_t entrance);
void EndTrack(int quiet);
void PlaceEndPylons(tag_sCoasterInstance* coaster, int32_t rotation);
void DestroyEndPylons(tag_sCoasterInstance* coaster);
void FlashEndPylons(tag_sCoasterInstance* coaster, uint32_t mode);
void CoasterTickPreRender();
void CoasterTickPostRender();
void CoasterUVAnimTick(tag_sCoasterInstance* coaster);
uint32_t ui_GetNumCoasterTracks();
// The per-frame callback of every placed ride's engine mesh: before the mesh is first drawn in a
// frame, poses the ride animation set its model names (one step) and marks the set drawn, so the
// frame's sweep over all sets leaves it alone once.
void AnimateRideCallback(tag_sV3E2Header* model, uint64_t frame);
const tag_sBezierControl* GetNthCoasterTrackStart(uint32_t n, CObject** object);

// Saved data are little-endian: the swaps leave values as they are.
namespace KVCoasterSwap {
inline void USwapInplace16UShort(uint16_t&) {}
inline void USwapInplace32Int(int32_t&) {}
inline void USwapInplace32ULong(uint32_t&) {}
inline void USwapInplaceFloat(float&) {}
}  // namespace KVCoasterSwap
