/*
 * Turns one quality number into rain or snow, lightning, thunder, sound and wind, using bands and
 * speeds from the balance tables. UpdateTurn posts forecasts and due changes as messages, and the
 * weather receives them itself through ReceiveMessage, which stores the forecast or calls
 * SetQuality. SetQuality picks the target number of drops, and UpdateTurn then moves the current
 * number toward it turn by turn. The key commands call SetQuality directly and set mOverridden,
 * which shuts out weather messages until WeatherReset. The engine's effect can be null, so it is
 * tested at each use.
 */
#include "game/world/weather.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/terrain/rain.h"
#include "game/media/sound_layer.h"
#include "game/save/save_vars.h"
#include "game/shell/shell_balance.h"
#include "game/world/height_field.h"
#include "game/world/park_sounds.h"
#include "game/world/world.h"

namespace {

constexpr int32_t kMaxQuality = 100;
constexpr int32_t kRainEvent = 33, kThunderEvent = 32;
constexpr int kSeasonRows = 4;

// Reads one number from the main balance; row -1 is for fields without rows. A missing table or
// field gives 0, so callers that divide by a result must guard for it. Row 2 with a stride of 5
// reads value[10].
int32_t Balance(const char* group, const char* field, int row = -1) {
  int entry = -1;
  if (!gMainBalance.Initialised() ||
      !gMainBalance.LocateBalanceTableRow(group, field, &entry, row >= 0, row < 0 ? 0 : row))
    return 0;
  const BalanceValueRef& ref = gMainBalance.Refs()[entry];
  return ref.value[row < 0 ? 0 : row * ref.stride].i;
}
int32_t Weather(const char* field) { return Balance("Weather", field); }
int32_t Effects(const char* field) { return Balance("WeatherEffects", field); }

uint32_t Rand() { return gWorld ? static_cast<uint32_t>(gWorld->GetRand()) : 0; }
// A balance value of 0 would trap as a divisor; the game's divisions answer 0 here.
uint32_t Mod(uint32_t value, int32_t divisor) { return divisor > 0 ? value % static_cast<uint32_t>(divisor) : 0; }

XnTimeStamp Now() { return gWorld ? gWorld->mMacroAI.mParkTime.GetFunnyTime() : XnTimeStamp(); }
XnTimeDiff Days(int32_t days) {
  XnTimeDiff span;
  span.Set(days, 0, 0, 0, 0);
  return span;
}

void FadeRainLoop(int32_t& handle) {
  if (handle) SOUND_FadeSoundEffect(handle);
  // Zero means no loop is playing, which is what lets the next rain start a new one.
  handle = 0;
}

// The engine's weather effect, when the engine runs.
CRain* Effect() { return gei_Rain; }

// A fresh fraction 0 <= f < 1 from the world's generator.
float Fraction() { return static_cast<float>(Rand() & 0x3FFFFFFFu) / 1073741824.0f; }

}  // namespace

void CWeatherForecast::Set(int32_t days, int32_t quality) {
  // The due time is stored as an absolute park time, so UpdateTurn only has to compare it with the
  // clock.
  mTime = Now() + Days(days);
  mQuality = quality;
  mValid = true;
}

int CWeatherForecast::Serialise(void* stream, int saving, int detail, int) {
  if (detail > 1) return 0;
  // The chain stops at the first failure and returns 1 for it. The order of the fields is the
  // order in the stream, so saving and loading must keep it.
  return MOVEVAR(stream, mTime.m_time, "mTime", saving) || MOVEVAR(stream, mQuality, "mQuality", saving) ||
                 MOVEVAR(stream, mValid, "mValid", saving)
             ? 1
             : 0;
}

CWeather::CWeather() : CThing(MapId{1}, MODEL_WEATHER) {
  CMessageCentre::Get()->Subscribe(GetThingId(), 1);
  CMessageCentre::Get()->Subscribe(GetThingId(), 2);
  // Only the number is chosen here; drops, lightning and wind are worked out when SetQuality first
  // runs.
  mQuality = FindNewQuality();
  if (CRain* rain = Effect()) rain->GameLoad();
}

// Picks a quality around the season's average, or now and then one from the whole range 0 to 99.
// The result is not clamped here; SetQuality does that.
int CWeather::FindNewQuality() {
  int season = gWorld ? gWorld->mMacroAI.mParkTime.GetSeason() : 0;
  if (season < 0 || season >= kSeasonRows) season = 0;
  const int32_t average = Balance("Seasons", "AvgWeatherQuality", season);
  const int32_t tolerance = Balance("Seasons", "NormalTolerance", season);
  const int32_t chance = Balance("Seasons", "ChanceForExceptionalWeather", season);
  // With a chance of 10, rolls 0 to 9 out of 0 to 99 count as exceptional.
  if (static_cast<int32_t>(Rand() % 100) < chance) return static_cast<int>(Rand() % 100);
  if (tolerance <= 0) return average;
  // An average of 60 with a tolerance of 15 gives 45 to 74, as the random part runs from 0 to 29.
  return static_cast<int>(Mod(Rand(), 2 * tolerance)) + average - tolerance;
}

void CWeather::UpdateTurn() {
  // The forecast cycle: a due forecast comes true, and without one a new one is made once the
  // last change is old enough.
  if (mForecast.mValid && Now() > mForecast.mTime) {
    CMsgWeather due(mForecast.mQuality);
    CMessageCentre::Get()->PostMessage(&due);
    mForecast.Invalidate();
  }
  if (!mForecast.mValid) {
    const int32_t warning = Weather("DaysOfWarning");
    // The warning time is taken off the gap so that both together fill the wanted interval: with
    // 10 days between changes and 3 of warning, the forecast is made after 7 days and comes true 3
    // days later.
    const int32_t gap = std::max(0, Weather("DaysBetweenChanges") - warning);
    if (Now() > mLastChanged + Days(gap)) {
      CMsgWeatherWarning forecast(warning, FindNewQuality());
      CMessageCentre::Get()->PostMessage(&forecast);
    }
  }

  const int32_t speed = Weather("SpeedOfChange");
  const int32_t maxDrops = Effects("MaxRaindrops");
  if (mTargetDrops >= 0) {
    // Moves by whole steps only, so the count may rest just short of a target: at 95 with a target
    // of 100 and a speed of 10 it stays at 95. A target of 0 is the exception and is reached
    // exactly below. A negative target leaves the drops alone.
    if (std::abs(mCurrentDrops - mTargetDrops) >= speed) {
      mCurrentDrops += mTargetDrops > mCurrentDrops ? speed : -speed;
      if (CRain* rain = Effect()) rain->SetRaindrops(std::clamp(mCurrentDrops, 0, std::max(0, maxDrops)));
      SND_SetRainLevel(maxDrops > 0 ? mCurrentDrops * 100 / maxDrops : 0);
    } else if (mTargetDrops == 0) {
      // Less than one step from dry, the rest is cleared at once and the rain loop ends with it.
      mCurrentDrops = 0;
      if (CRain* rain = Effect()) rain->SetRaindrops(0);
      FadeRainLoop(mRainSoundHandle);
      SND_SetRainLevel(0);
    }
  }

  if (!mLightning) {
    // The strike count belongs to one stormy spell, so it starts again when lightning stops.
    mLightningNumThisPeriod = 0;
  } else {
    mLightningCountdown -= Effects("LightningCountdownSpeed");
    if (mLightningCountdown < 0) {
      _D3DVECTOR start, end;
      FindLightningCoords(&start, &end);
      if (CRain* rain = Effect()) rain->AddLightning(start, end, Effects("LightningTime"), 1);
      // A strike while thunder is pending leaves that thunder alone.
      if (mThunderCountdown <= 0) {
        // Thunder follows sooner as the storm goes on: with a start of 20, the first strike waits
        // 20 turns plus a random part and the sixth 15 plus a random part.
        mThunderCountdown = std::max(0, Effects("ThunderStartsThisFarAway") - mLightningNumThisPeriod) +
                            static_cast<int32_t>(Mod(Rand(), Effects("ThunderRandomiser")));
        mLastLightningLocation = end;
      }
      ++mLightningNumThisPeriod;
      // The next wait is drawn from 0 up to one less than the balance value; a value of 0 always
      // gives 0.
      mLightningCountdown = static_cast<int32_t>(Mod(Rand(), Effects("LightningCountdownFrom")));
    }
  }
  // Keeps falling below 0 while no thunder is pending; held there so it never wraps.
  if (mThunderCountdown > INT32_MIN) --mThunderCountdown;
  // Only the turn that arrives at 0 plays the sound, at the place kept from the strike that
  // started the countdown.
  if (mThunderCountdown == 0)
    SOUND_SendEvent(0, gSoundBanks[0], kThunderEvent, static_cast<int32_t>(mLastLightningLocation.x),
                    static_cast<int32_t>(mLastLightningLocation.y), static_cast<int32_t>(mLastLightningLocation.z));
}

void CWeather::ReceiveMessage(CMsg* msg) {
  if (!msg) return;
  if (msg->GetType() == 2) {
    const auto* warning = static_cast<CMsgWeatherWarning*>(msg);
    // Forecasts are stored even while the weather is overridden; only the change itself is
    // ignored.
    mForecast.Set(warning->mDays, warning->mQuality);
    mLastForecasted = Now();
  } else if (msg->GetType() == 1 && !mOverridden) {
    SetQuality(static_cast<CMsgWeather*>(msg)->mQuality);
  }
}

void CWeather::SetQuality(int quality) {
  // Values from messages and key commands can lie outside the scale, so they are brought into 1 to
  // 100 first.
  const int32_t q = std::clamp(quality, 1, kMaxQuality);
  mQuality = q;
  // Restarts the wait before the next forecast, for changes by key as well.
  mLastChanged = Now();

  const int32_t snowLow = Effects("QualityForSnowLow"), snowHigh = Effects("QualityForSnowHigh");
  const int32_t rainLow = Effects("QualityForRainLow"), rainHigh = Effects("QualityForRainHigh");
  bool snow = snowLow <= q && q <= snowHigh;
  bool rain = rainLow <= q && q <= rainHigh;
  mLightning = Effects("QualityForLightningLow") <= q && q <= Effects("QualityForLightningHigh");
  if (snow && rain) {
    // Where the two bands overlap, a coin toss leaves exactly one of them.
    if (Rand() % 2 == 0)
      rain = false;
    else
      snow = false;
  }

  int32_t intensity = 0;
  if (rain) {
    // Rain is heaviest at the low end of its band: with a band of 10 to 50, quality 20 gives 100 -
    // 10 * 100 / 40 = 75. A band of one value gives 0, which also avoids dividing by zero.
    intensity = rainHigh == rainLow ? 0 : 100 - (q - rainLow) * 100 / (rainHigh - rainLow);
    // The pointer hides the bool of the same name only within this statement; the test for the
    // target below still reads the bool.
    if (CRain* rain = Effect()) rain->SetRainType(1);
    // A running loop is kept, so repeated rainy changes do not stack sounds.
    if (!mRainSoundHandle) mRainSoundHandle = SOUND_SendEvent(0, gSoundBanks[0], kRainEvent, 0, 0, 0);
    if (CRain* rain = Effect()) rain->SetVelocity(2.5f);
  } else if (snow) {
    intensity = snowHigh == snowLow ? 0 : 100 - (q - snowLow) * 100 / (snowHigh - snowLow);
    if (CRain* rain = Effect()) rain->SetRainType(2);
    FadeRainLoop(mRainSoundHandle);
    if (CRain* rain = Effect()) rain->SetVelocity(0.8f);
  }
  const int32_t maxDrops = Effects("MaxRaindrops");
  // An intensity of 75 with at most 2000 drops aims for 1500. In clear weather the target is 0,
  // and UpdateTurn thins the rain and ends its loop gradually.
  mTargetDrops = rain || snow ? std::min(maxDrops, intensity * maxDrops / 100) : 0;

  // Poorer weather blows harder: quality 30 gives 0.7 and quality 100 gives no wind.
  mWindForce = std::clamp(static_cast<float>(kMaxQuality - q) / 100.0f, 0.0f, 1.0f);
  // The wind swings by -45 to +44 degrees from where it was, and the setter wraps the result.
  SetWindDirection(mWindDir - 45 + static_cast<float>(Rand() % 90));
  // The setters only store their values, so the engine has to be told once both are in place.
  UpdateWindInfoToEngine();
}

void CWeather::FindLightningCoords(_D3DVECTOR* start, _D3DVECTOR* end) {
  const float width = 10.0f * static_cast<float>(gHeightfieldWidth);
  const float height = 10.0f * static_cast<float>(gHeightfieldHeight);
  _D3DVECTOR s{Fraction() * width, 0, 0};
  s.z = Fraction() * height;
  // The far end is 300 up and within 50 of the ground point on both axes. It is taken from the
  // point before clamping and may lie beyond the map edge.
  _D3DVECTOR e{s.x + Fraction() * 100 - 50, 300, 0};
  e.z = s.z + Fraction() * 100 - 50;
  // The upper bound is held at 1 or more because std::clamp requires that it not be below the
  // lower one, as it would be with an empty height field.
  s.x = std::clamp(s.x, 1.0f, std::max(1.0f, width));
  s.z = std::clamp(s.z, 1.0f, std::max(1.0f, height));
  if (start) *start = s;
  if (end) *end = e;
}

void CWeather::SetWindDirection(float degrees) {
  // One turn added or taken off is enough for small swings, so -30 becomes 330. Exactly 360 is
  // left as it is.
  if (degrees < 0) degrees += 360;
  if (degrees > 360) degrees -= 360;
  // A far-off value from elsewhere still lands inside the circle.
  if (degrees < 0 || degrees > 360) {
    degrees = std::fmod(degrees, 360.0f);
    if (degrees < 0) degrees += 360;
  }
  // NaN passes every comparison above, and fmod turns an infinity into NaN, so both end here as 0.
  if (!std::isfinite(degrees)) degrees = 0;
  mWindDir = degrees;
}

void CWeather::SetWindForce(float force) { mWindForce = std::clamp(force, 0.0f, 1.0f); }

void CWeather::UpdateWindInfoToEngine() {
  if (CRain* rain = Effect()) rain->SetWindParameters(mWindDir, mWindForce);
}

// Changes the kind of precipitation and its sound without touching the quality or the target
// drops. Choosing none empties the sky at once, but UpdateTurn still follows the target that
// SetQuality last chose.
void CWeather::SetPrecipitationType(int32_t kind) {
  switch (kind) {
    case PRECIP_RAIN:
      if (CRain* rain = Effect()) rain->SetRainType(1);
      if (!mRainSoundHandle) mRainSoundHandle = SOUND_SendEvent(0, gSoundBanks[0], kRainEvent, 0, 0, 0);
      break;
    case PRECIP_SNOW:
      if (CRain* rain = Effect()) rain->SetRainType(2);
      FadeRainLoop(mRainSoundHandle);
      break;
    case PRECIP_NONE:
      mCurrentDrops = 0;
      if (CRain* rain = Effect()) rain->SetRaindrops(0);
      FadeRainLoop(mRainSoundHandle);
      break;
    default: break;
  }
}

void CWeather::FinalDestroy() {
  // The park's rain and bolts end with it; the next level's weather starts dry.
  if (CRain* rain = Effect()) {
    rain->SetRaindrops(0);
    rain->md_LightningsUsed = 0;
    rain->Close();
  }
  CThing::FinalDestroy();
}

int CWeather::Serialise(void* stream, int saving, int detail, int version) {
  // The base part comes first in the stream, and its failure ends the call before any weather
  // field is read or written.
  if (CThing::Serialise(stream, saving, detail, version)) return 1;
  if (detail > 1) return 0;
  int failed = MOVEVAR(stream, mQuality, "mQuality", saving) ||
               MOVEVAR(stream, mLastChanged.m_time, "mLastChanged", saving) ||
               MOVEVAR(stream, mLastForecasted.m_time, "mLastForecasted", saving) ||
               mForecast.Serialise(stream, saving, detail, version) ||
               MOVEVAR(stream, mCurrentDrops, "mCurrentDrops", saving) ||
               MOVEVAR(stream, mTargetDrops, "mTargetDrops", saving) ||
               MOVEVAR(stream, mLightning, "mLightning", saving) ||
               MOVEVAR(stream, mLightningCountdown, "mLightningCountdown", saving) ||
               MOVEVAR(stream, mLightningNumThisPeriod, "mLightningNumThisPeriod", saving) ||
               MOVEVAR(stream, mThunderCountdown, "mThunderCountdown", saving) ||
               MOVEVAR(stream, mLastLightningLocation, "mLastLightningLocation", saving) ||
               MOVEVAR(stream, mRainSoundHandle, "mRainSoundHandle", saving) ||
               MOVEVAR(stream, mPType, "mPType", saving) || MOVEVAR(stream, mWindDir, "mWindDir", saving) ||
               MOVEVAR(stream, mWindForce, "mWindForce", saving) ||
               MOVEVAR(stream, mOverridden, "mOverridden", saving);
  // The saved handle names a sound of an earlier run: fading it could end an unrelated sound. The
  // next rain level or quality change starts a fresh loop.
  if (!saving) mRainSoundHandle = 0;
  // A loaded weather draws with the engine's weather textures, as a new one does.
  if (!saving && !failed)
    if (CRain* rain = Effect()) rain->GameLoad();
  // A loaded weather makes sure of its subscriptions; the bus ignores an id it already lists.
  if (!saving && !failed && GetThingId() != 0) {
    CMessageCentre::Get()->Subscribe(GetThingId(), 1);
    CMessageCentre::Get()->Subscribe(GetThingId(), 2);
  }
  return failed ? 1 : 0;
}

CWeather* CurrentWeather() {
  CThing* thing = gWorld ? gWorld->GetWeather() : nullptr;
  // The model is tested before the downcast, so callers get either a real weather or null.
  return thing && thing->mModel == CThing::MODEL_WEATHER ? static_cast<CWeather*>(thing) : nullptr;
}

int32_t WeatherCurrentDrops() {
  const CWeather* weather = CurrentWeather();
  return weather ? weather->mCurrentDrops : 0;
}

float WeatherWindDirection() {
  const CWeather* weather = CurrentWeather();
  return weather ? weather->mWindDir : 0.0f;
}

bool WeatherEngineSnows() {
  const CRain* rain = Effect();
  // Asks the engine what it is drawing instead of the weather's own state; 2 is the type
  // SetQuality sets for snow.
  return rain && rain->md_Kind == 2;
}

namespace {
void Override(int delta) {
  if (CWeather* weather = CurrentWeather()) {
    // The flag keeps later weather messages from undoing the player's choice. SetQuality clamps
    // the sum, so 95 plus 10 ends at 100.
    weather->mOverridden = true;
    weather->SetQuality(weather->mQuality + delta);
  }
}
}  // namespace

// The key commands answer 1: the key was used.
int32_t WeatherUp() { return Override(1), 1; }
int32_t WeatherDown() { return Override(-1), 1; }
int32_t WeatherUpLots() { return Override(10), 1; }
int32_t WeatherDownLots() { return Override(-10), 1; }
int32_t DeactivateWeather() {
  if (CWeather* weather = CurrentWeather()) {
    weather->mOverridden = true;
    // The top quality also brings the wind force down to 0.
    weather->SetQuality(kMaxQuality);
  }
  return 1;
}
int32_t WeatherReset() {
  // The current quality stays; weather messages simply count again, so the next due forecast can
  // change it.
  if (CWeather* weather = CurrentWeather()) weather->mOverridden = false;
  return 1;
}
