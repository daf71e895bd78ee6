#include "game/coasters/coaster_standin.h"

#include <algorithm>

#include "game/coasters/coaster_types.h"

namespace coaster_standin {

Calls gCalls;
uint32_t gCoasterEditorFlags = 0;
int32_t gCoasterLoopStage = 0;
float gCoasterPointerX = 0, gCoasterPointerZ = 0;
float gPreviewBraceCost = 0;

void CreateExtrudeFaceStorage(uint32_t, uint32_t) {}
void GenerateExtrusions(tag_sCoasterInstance*) { ++gCalls.extrusions; }
void GetNewTrackMeshSet(int) {}
void RecalcTrackBounds(tag_sCoasterInstance*) {}
void DoCollisionChecking(tag_sCoasterInstance*) { ++gCalls.collisionChecks; }
void RemoveBraceFromCollisionSystem(tag_sTrackBrace*) {}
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
int IsValidPylonPosition(tag_sCoasterInstance*, uint32_t, uint32_t) { return 1; }
void SetPotentialPylonArea(tag_sCoasterInstance*) { ++gCalls.placementAreas; }
void CorrectBraceNumbering(tag_sCoasterInstance* coaster) {
  uint32_t n = 0;
  for (tag_sTrackBrace* b = coaster->sTrack.psFirstBrace; b; b = b->psNext, ++n) {
    b->uiNumber = n;
    b->fNumber = static_cast<float>(n);
  }
}
void DeleteTrackBrace(tag_sCoasterInstance* coaster, tag_sTrackBrace* brace) {
  sCoasterTrackParams& t = coaster->sTrack;
  if (brace->psPrev) brace->psPrev->psNext = brace->psNext;
  if (brace->psNext) brace->psNext->psPrev = brace->psPrev;
  if (t.psFirstBrace == brace) t.psFirstBrace = brace->psNext;
  if (t.psLastBrace == brace) t.psLastBrace = brace->psPrev;
  if (t.psBuildBrace == brace) t.psBuildBrace = t.psLastBrace;
  if (sPylonRecord* p = brace->psPylon) {
    for (uint32_t i = 0; i < p->uiNumBraces; ++i)
      if (p->apsBraces[i] == brace) {
        std::copy(p->apsBraces + i + 1, p->apsBraces + p->uiNumBraces, p->apsBraces + i);
        p->apsBraces[--p->uiNumBraces] = nullptr;
        break;
      }
  }
  if (t.uiNextBraceNumber) --t.uiNextBraceNumber;
  CoasterFree(brace->sInfo.pasUpControls);
  CoasterFree(brace);
}
void SetLoftPylon(tag_sTrackBrace* brace, float loft) { brace->fLoft = loft; }
float CalculateBraceCost(tag_sCoasterInstance*, tag_sTrackBrace*, int) { return gPreviewBraceCost; }
void CoasterPanelEndTrack() { ++gCalls.panelEnds; }
void SetCoasterEditorButtonState(int32_t state) { gCalls.lastButtonState = state; }
void CoasterSetSpeed(tag_sCoasterInstance* coaster, uint32_t speed, int) {
  coaster->uiSpeedSetting = std::min<uint32_t>(speed, 100);
  const tag_sCoasterType* t = coaster->psType;
  if (t)
    coaster->fMaxSpeed = t->fMaxSpeedAtMinSetting +
                         (t->fMaxSpeedAtMaxSetting - t->fMaxSpeedAtMinSetting) * static_cast<float>(coaster->uiSpeedSetting) / 100;
}

}  // namespace coaster_standin
