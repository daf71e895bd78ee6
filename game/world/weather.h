// The park's weather: one thing whose state is a quality from 1 (worst) to 100 (best). Every few
// game days a new quality is drawn from the season's balance values, announced ahead as a forecast
// and then applied; the quality makes rain or snow, lightning with its thunder, and the wind.
#pragma once

#include <cstdint>

#include "engine/core/maths.h"
#include "game/interface/MessageCentre.h"
#include "game/world/thing.h"
#include "studio/XnTimeStamp.h"

class CMsgWeather : public CMsg {
 public:
  explicit CMsgWeather(int32_t quality) : CMsg(1), mQuality(quality) {}
  int32_t mQuality;
  uint32_t mSpare = 0;
};

class CMsgWeatherWarning : public CMsg {
 public:
  CMsgWeatherWarning(int32_t days, int32_t quality) : CMsg(2), mDays(days), mQuality(quality) {}
  int32_t mDays;
  int32_t mQuality;
  uint32_t mSpare = 0;
};

class CWeatherForecast {
 public:
  // A forecast for now plus the days.
  void Set(int32_t days, int32_t quality);
  void Invalidate() { mValid = false; }
  int Serialise(void* stream, int saving, int detail, int version);

  XnTimeStamp mTime;
  int32_t mQuality = 0;
  bool mValid = false;
};

class CWeather : public CThing {
 public:
  enum PrecipitationType : int32_t { PRECIP_RAIN = 0, PRECIP_SNOW = 1, PRECIP_NONE = 2 };

  CWeather();
  explicit CWeather(const CSerialise* s) : CThing(s) {}

  void UpdateTurn();
  void ReceiveMessage(CMsg* msg);
  void SetQuality(int quality);
  int FindNewQuality();
  void FindLightningCoords(_D3DVECTOR* start, _D3DVECTOR* end);
  void SetWindDirection(float degrees);
  void SetWindForce(float force);
  void UpdateWindInfoToEngine();
  void SetPrecipitationType(int32_t kind);
  void FinalDestroy();
  int Serialise(void* stream, int saving, int detail, int version);

  int32_t GetQuality() const { return mQuality; }
  bool IsRaining() const { return mCurrentDrops > 0; }
  float GetWindDirection() const { return mWindDir; }

  int32_t mQuality = 0;
  XnTimeStamp mLastChanged;
  XnTimeStamp mLastForecasted;
  CWeatherForecast mForecast;
  int32_t mCurrentDrops = 0;
  int32_t mTargetDrops = 0;
  bool mLightning = false;
  int32_t mLightningCountdown = 0;
  int32_t mLightningNumThisPeriod = 0;
  int32_t mThunderCountdown = 0;
  _D3DVECTOR mLastLightningLocation = {0, 0, 0};
  int32_t mRainSoundHandle = 0;
  int32_t mPType = PRECIP_RAIN;
  float mWindDir = 90;
  float mWindForce = 0.5f;
  bool mOverridden = false;
};

// The world's weather, or null.
CWeather* CurrentWeather();
// The rain drops now falling (0 dry, and without weather); arrivals and visitors' choices read them.
int32_t WeatherCurrentDrops();
// The wind direction in degrees (0 without weather); the map's dynamic flags read it.
float WeatherWindDirection();
// The engine's precipitation is snow (false without the engine's weather effect).
bool WeatherEngineSnows();

// The player's weather keys: up or down by 1 or 10 (the weather then keeps that quality), fine
// weather for good, and back to the forecasts.
int32_t WeatherUp();
int32_t WeatherDown();
int32_t WeatherUpLots();
int32_t WeatherDownLots();
int32_t DeactivateWeather();
int32_t WeatherReset();
