// Trains and car motion, and the speed, G-force and excitement pass over a freshly sampled track.
#pragma once

#include <cstdint>

#include "game/coasters/coaster_records.h"

class CObject;

// ---- Trains ----
void CoasterCarRideTrackTick(tag_sCoasterInstance* coaster);
void ActivateCoasterTrain(tag_sCoasterInstance* coaster, sTrainInstance* train);
void DeactivateCoasterTrain(tag_sCoasterInstance* coaster, sTrainInstance* train);
void UpdateCoasterTrainsActive(tag_sCoasterInstance* coaster);
void SpreadTrainsOnTrack(tag_sCoasterInstance* coaster, uint32_t rideTime);
void UpdateCoasterTrainPosns(tag_sCoasterInstance* coaster);
void RecalcDistancesFromCentreCar(tag_sCoasterInstance* coaster, sTrainInstance* train);
void GetTrainFrontAndRearSamples(tag_sCoasterInstance* coaster, sTrainInstance* train);
void HandleCollisions(tag_sCoasterInstance* coaster, sTrainInstance* train);
// Orients a car model (and turns the offset with it); returns the forward axis's z.
float SetCarOrientation(sCarInstance* car, const sCoasterOrientation* orientation, s3DPoint* offset);
float GetLinearSamplePosn(const tag_sCoasterInstance* coaster, int32_t index, float fraction, s3DPoint* out);
float GetCarWantedSpeedAtHeight(const struct tag_sCoasterType* type, float speed, float floor, float from, float to);
float GetBankAtBrace(const tag_sCoasterInstance* coaster, const tag_sTrackBrace* brace, float speed);
void DisableCoasterCarDrawSafe(uint32_t meshInstance);
void BendCarToTrack(tag_sCoasterInstance* coaster, sCarInstance* car);
// The fraction of x; its whole part, saturated to 32 bits, goes to whole.
float ModF(float x, int32_t* whole = nullptr);
void NormaliseVectorXZ(s3DPoint* v);
void DoImmediatePhysicsFeedback(tag_sCoasterInstance* coaster);

// The bend arrays of one car: horizontal angle, vertical angle and elevation per covered sample.
inline constexpr uint32_t kBendSamples = 128;
struct sBendArrays {
  float afHorizontal[kBendSamples];
  float afVertical[kBendSamples];
  float afElevation[kBendSamples];
  uint32_t uiUsed;    // entries filled
  uint32_t uiCentre;  // the entry of the car's own sample
};
extern float gBendAngleClamps[8];
void AccumulateBendAngles(const tag_sCoasterInstance* coaster, const sCarInstance* car, sBendArrays* out);

// ---- Speeds and excitement ----
void CalculateTrackGForcesSpeedAndExcitement(tag_sCoasterInstance* coaster);
void UpdateExcitementAtSample(tag_sCoasterInstance* coaster, uint32_t sample, uint32_t brace, float speed, float bank,
                              const s3DPoint* g, float rideTime);
float CollateCoasterStats(tag_sCoasterInstance* coaster, float highest, float topSpeed, float rideTime);
void SetInitialExcitementValues(tag_sCoasterInstance* coaster);
float GetCoasterPeepStats(uint32_t instanceId, float* sickness, float* excitement);
float GetCoasterTrackStats(const CObject* object, float* length, float* highest, float* topSpeed, uint32_t* loops);

extern const float gTrackGravity, gExciteFloor, gExciteBankFloorA, gExciteBankFloorB, gRatingAMin, gRatingBMin,
    gRatingAMax, gRatingBMax, gBankFadeStartMin, gBankFadeMin, gBankFadeMax;
extern const uint32_t gCoasterMinTrains;
extern float gExciteA, gExciteB, gExciteMaxA, gExciteMaxB, gExcitePrevB, gExcitePrevBank;
extern s3DPoint gExcitePrevG;
extern uint32_t gExciteRiseA, gExciteRiseB;

// The type's excitement constants, by name.
enum CoasterExcite : int {
  EXC_INITIAL_SICKNESS = 0,
  EXC_INITIAL_EXCITEMENT,
  EXC_INITIAL_UNCOMFORTABLENESS,
  EXC_GFORCE_SICKNESS,
  EXC_UPSIDE_DOWN_SICKNESS,
  EXC_SPEED_EXCITEMENT,
  EXC_GFORCE_EXCITEMENT,
  EXC_UPSIDE_DOWN_EXCITEMENT,
  EXC_BANK_EXCITEMENT,
  EXC_X_UNCOMFORTABLE,
  EXC_INVERTED_UNCOMFORTABLE,
  EXC_NORMAL_SCREAM_DELTA,
  EXC_TERROR_SCREAM_DELTA,
  EXC_NORMAL_SCREAM_SUSTAIN,
  EXC_TERROR_SCREAM_SUSTAIN
};
