#include "game/coasters/coaster_standin.h"

#include <algorithm>

#include "game/coasters/coaster_types.h"

namespace coaster_standin {

Calls gCalls;

void CalculateTrackGForcesSpeedAndExcitement(tag_sCoasterInstance*) { ++gCalls.ratings; }
float GetBankAtBrace(const tag_sCoasterInstance*, const tag_sTrackBrace*, float) { return 0; }
float GetCarWantedSpeedAtHeight(const tag_sCoasterType*, float speed, float, float, float) { return speed; }
void ActivateCoasterTrain(tag_sCoasterInstance* coaster, sTrainInstance*) {
  ++gCalls.trainsActivated;
  coaster->uiFlags |= COASTER_RUNNING;
}
void DeactivateCoasterTrain(tag_sCoasterInstance*, sTrainInstance*) { ++gCalls.trainsDeactivated; }
void CoasterCarRideTrackTick(tag_sCoasterInstance*) { ++gCalls.motionTicks; }
void DoImmediatePhysicsFeedback(tag_sCoasterInstance*) { ++gCalls.physicsFeedback; }
void DisableCoasterCarDrawSafe(uint32_t) {}

void CreateWraparoundQueue(sWraparoundQueue* q, uint32_t length) {
  *q = sWraparoundQueue{};
  q->uiLength = length;
  q->puiEntries = length ? CoasterNew<uint32_t>(length) : nullptr;
}
void FreeWraparoundQueue(sWraparoundQueue* q) {
  CoasterFree(q->puiEntries);
  *q = sWraparoundQueue{};
}
void SetTrainCapacity(tag_sCoasterInstance* coaster, uint32_t capacity, uint32_t, int) {
  coaster->sTrack.uiTrainCapacity = capacity;
}
void UnloadTrain(tag_sCoasterInstance*, sTrainInstance*, int) { ++gCalls.trainsUnloaded; }
void KickPeepsFromEntranceQueue(tag_sCoasterInstance* coaster) {
  ++gCalls.queuesKicked;
  coaster->sTrack.sStationQueue.uiCount = 0;
  coaster->sTrack.sStationQueue.uiHead = 0;
}
void HandleTrainLoading(tag_sCoasterInstance*, sTrainInstance*) { ++gCalls.loadings; }
void SetEntranceLinearSamples(tag_sCoasterInstance*) {}
void TickTrainSounds(tag_sCoasterInstance*, sTrainInstance*) { ++gCalls.trainSounds; }
void RestoreCoasterSounds(tag_sCoasterInstance*) { ++gCalls.soundsRestored; }
void SetLoftPylon(tag_sTrackBrace* brace, float loft) { brace->fLoft = loft; }
void CoasterPanelEndTrack() { ++gCalls.panelEnds; }
void CoasterPlaceMouseMode() { ++gCalls.placeMouseModes; }
void CoasterSetSpeed(tag_sCoasterInstance* coaster, uint32_t speed, int) {
  coaster->uiSpeedSetting = std::min<uint32_t>(speed, 100);
  const tag_sCoasterType* t = coaster->psType;
  if (t)
    coaster->fMaxSpeed = t->fMaxSpeedAtMinSetting +
                         (t->fMaxSpeedAtMaxSetting - t->fMaxSpeedAtMinSetting) * static_cast<float>(coaster->uiSpeedSetting) / 100;
}

}  // namespace coaster_standin
