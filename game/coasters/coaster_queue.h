// Station queues and loading: the two visitor rings of a coaster, the ride scripts' coaster calls,
// the station stretch, unloading and boarding trains, and how many visitors trains and cars take.
#pragma once

#include <cstdint>

#include "game/coasters/coaster_records.h"

extern const int32_t gCoasterQueueSpaceLimit, gKickPeepsFloor, gCoasterCapacityFloor;

// ---- Rings ----
void AllocateQueue(sWraparoundQueue* queue, uint32_t capacity);
void DestroyQueue(sWraparoundQueue* queue);
int IsQueueFull(const sWraparoundQueue* queue);
// Puts a visitor at the tail; 0 when the ring is full.
int QueuePut(sWraparoundQueue* queue, uint32_t visitor);
// Takes the visitor at the head; 0 when empty.
uint32_t QueueTake(sWraparoundQueue* queue);

// ---- The ride scripts' calls (coasters named by instance id) ----
uint32_t GetCoasterInstanceID(uint32_t scriptId);
int32_t CoasterAddPeep(uint32_t coaster, int32_t peep);
int32_t CoasterGetQueueSpace(uint32_t coaster);
int32_t CoasterGetPeep(uint32_t coaster);
int32_t CoasterSetRepairState(uint32_t coaster, int32_t kind);
int32_t CoasterSetOpenClosedState(uint32_t coaster, int32_t close);
int32_t CoasterSetCapacity(uint32_t coaster, int32_t visitors);
// The coaster of an instance id, or null.
tag_sCoasterInstance* CoasterOfInstanceID(uint32_t id);

// ---- The coaster's side ----
void HACKCoasterReturnLostPeep(tag_sCoasterInstance* coaster, uint32_t visitor);
void KickPeepsFromEntranceQueue(tag_sCoasterInstance* coaster);
void SetEntranceLinearSamples(tag_sCoasterInstance* coaster);
void HandleTrainLoading(tag_sCoasterInstance* coaster, sTrainInstance* train);
void GetCarsInStation(const tag_sCoasterInstance* coaster, const sTrainInstance* train, uint32_t* first,
                      uint32_t* last);
void LoadTrain(tag_sCoasterInstance* coaster, sTrainInstance* train, uint32_t firstCar, uint32_t numCars);
void UnloadTrain(tag_sCoasterInstance* coaster, sTrainInstance* train, int riding);
void SetCoasterCapacity(tag_sCoasterInstance* coaster, uint32_t trains, uint32_t unused);
void SetTrainCapacity(tag_sCoasterInstance* coaster, uint32_t visitors, uint32_t cars, uint32_t flags);
