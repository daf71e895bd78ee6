// Until the later coaster parts land (building, running and presentation): what the track, pylons
// and instances call of track extrusion, collision, excitement, trains, queues, sounds,
// placement rules and the editor. Each is the smallest thing the callers need; calls
// are counted so tests can see them.
#pragma once

#include <cstdint>

#include "game/coasters/coaster_records.h"

struct tag_sRideAnimSet;

namespace coaster_standin {

struct Calls {
  int extrusions = 0, collisionChecks = 0, ratings = 0, trainsActivated = 0, trainsDeactivated = 0,
      trainsUnloaded = 0, queuesKicked = 0, loadings = 0, trainSounds = 0, soundsRestored = 0, panelEnds = 0,
      placementAreas = 0, motionTicks = 0, physicsFeedback = 0;
  int32_t lastButtonState = 0;
};
extern Calls gCalls;

// Extrusion.
void CreateExtrudeFaceStorage(uint32_t faces, uint32_t textures);
void GenerateExtrusions(tag_sCoasterInstance* coaster);
void GetNewTrackMeshSet(int finish);
// Collision.
void RecalcTrackBounds(tag_sCoasterInstance* coaster);
void DoCollisionChecking(tag_sCoasterInstance* coaster);
void RemoveBraceFromCollisionSystem(tag_sTrackBrace* brace);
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
// Placement rules and the editor.
int IsValidPylonPosition(tag_sCoasterInstance* coaster, uint32_t cellX, uint32_t cellY);
void SetPotentialPylonArea(tag_sCoasterInstance* coaster);
void CorrectBraceNumbering(tag_sCoasterInstance* coaster);
void DeleteTrackBrace(tag_sCoasterInstance* coaster, tag_sTrackBrace* brace);
void SetLoftPylon(tag_sTrackBrace* brace, float loft);
float CalculateBraceCost(tag_sCoasterInstance* coaster, tag_sTrackBrace* brace, int unitCost);
void CoasterPanelEndTrack();
void SetCoasterEditorButtonState(int32_t state);
void CoasterSetSpeed(tag_sCoasterInstance* coaster, uint32_t speed, int record);
// The editor's state: its flags (0x100 moving a pylon), its loop stage (2, 1 or 0) and the pointer.
extern uint32_t gCoasterEditorFlags;
extern int32_t gCoasterLoopStage;
extern float gCoasterPointerX, gCoasterPointerZ;
extern float gPreviewBraceCost;

}  // namespace coaster_standin

using namespace coaster_standin;
