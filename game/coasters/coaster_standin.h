// Until the later coaster parts land (running): what the track, pylons and instances call of
// excitement, trains, queues, sounds, the replayed edits and the coaster panel. Each is the smallest
// thing the callers need; calls
// are counted so tests can see them.
#pragma once

#include <cstdint>

#include "game/coasters/coaster_records.h"

struct tag_sRideAnimSet;

namespace coaster_standin {

struct Calls {
  int ratings = 0, trainsActivated = 0, trainsDeactivated = 0,
      trainsUnloaded = 0, queuesKicked = 0, loadings = 0, trainSounds = 0, soundsRestored = 0, panelEnds = 0,
      motionTicks = 0, physicsFeedback = 0, placeMouseModes = 0;
};
extern Calls gCalls;

// Excitement and train physics.
void CalculateTrackGForcesSpeedAndExcitement(tag_sCoasterInstance* coaster);
float GetBankAtBrace(const tag_sCoasterInstance* coaster, const tag_sTrackBrace* brace, float speed);
float GetCarWantedSpeedAtHeight(const struct tag_sCoasterType* type, float speed, float minSpeed, float y, float nextY);
void ActivateCoasterTrain(tag_sCoasterInstance* coaster, sTrainInstance* train);
void DeactivateCoasterTrain(tag_sCoasterInstance* coaster, sTrainInstance* train);
void CoasterCarRideTrackTick(tag_sCoasterInstance* coaster);
void DoImmediatePhysicsFeedback(tag_sCoasterInstance* coaster);
void DisableCoasterCarDrawSafe(uint32_t meshInstance);
// Queues and loading.
void CreateWraparoundQueue(sWraparoundQueue* queue, uint32_t length);
void FreeWraparoundQueue(sWraparoundQueue* queue);
void SetTrainCapacity(tag_sCoasterInstance* coaster, uint32_t capacity, uint32_t cars, int flag);
void UnloadTrain(tag_sCoasterInstance* coaster, sTrainInstance* train, int end);
void KickPeepsFromEntranceQueue(tag_sCoasterInstance* coaster);
void HandleTrainLoading(tag_sCoasterInstance* coaster, sTrainInstance* train);
void SetEntranceLinearSamples(tag_sCoasterInstance* coaster);
// Sounds.
void TickTrainSounds(tag_sCoasterInstance* coaster, sTrainInstance* train);
void RestoreCoasterSounds(tag_sCoasterInstance* coaster);
// Replayed edits.
void SetLoftPylon(tag_sTrackBrace* brace, float loft);
void CoasterSetSpeed(tag_sCoasterInstance* coaster, uint32_t speed, int record);
// The coaster panel: the track was ended; the pylon-placing mouse mode becomes current.
void CoasterPanelEndTrack();
void CoasterPlaceMouseMode();

}  // namespace coaster_standin

using namespace coaster_standin;
