// The game clocks: each link of the chain, the pausable real-time clock and the saveable link.
#include "game/shell/clocks.h"

#include <cmath>

#include "base/log.h"
#include "studio/QdFile.h"
#include "studio/QdTime.h"

// Turns the 32-bit count from QdTime_GetClock into game time by adding the ticks since the last
// reading to a running double. Each layer builds its reading on the one below, so the doubles
// advance only when a clock is read, and pauses and offsets use unsigned sums that survive a wrap.
// For the saveable links, CaptureTime comes before Save and AdjustTime after Load, since Save and
// Load move only the captured word.
CVanillaTime gVanillaTime;

namespace {
constexpr double kRateStep = 1.25;
constexpr double kSlowest = 0.25;
constexpr double kFastest = 2.0;
}  // namespace

uint32_t ClockToU32(double value) {
  // Written as a negated test so that a NaN also gives 0.
  if (!(value >= 0)) return 0;
  if (value >= 4294967296.0) return 0xFFFFFFFFu;
  // The upper half is converted by its excess over 2^31: 3000000000 becomes 852516352 plus
  // 0x80000000.
  if (value >= 2147483648.0) return static_cast<uint32_t>(static_cast<int64_t>(value - 2147483648.0)) + 0x80000000u;
  return static_cast<uint32_t>(value);
}

uint32_t CFixedTime::ReadFixedTime() {
  const uint32_t r = QdTime_GetClock();
  // Unsigned subtraction stays right across a wrap: from 0xFFFFFFF0 to 0x10 is 32 ticks. The last
  // reading starts at 0, so the first call adds the clock's whole value.
  mFixedAccumulated += static_cast<uint32_t>(r - mFixedLastReading);
  mFixedLastReading = r;
  return ClockToU32(mFixedAccumulated);
}

uint32_t CVariableTime::ReadVariableTime() {
  const uint32_t r = QdTime_GetClock();
  // The present rate applies to the whole stretch since the last reading, even if it changed
  // midway; time already added is not rescaled.
  mVariableAccumulated = std::fma(static_cast<double>(static_cast<uint32_t>(r - mVariableLastReading)), mRate,
                                  mVariableAccumulated);
  mVariableLastReading = r;
  return ClockToU32(mVariableAccumulated);
}

// From 1.0 the steps run 1.25, 1.5625, 1.953125 and then 2.0, the limit. Both limits are tested
// because SetTimeRate stores a rate unchecked.
void CVariableTime::IncreaseTimeRate() {
  mRate *= kRateStep;
  if (mRate < kSlowest) mRate = kSlowest;
  if (mRate > kFastest) mRate = kFastest;
}

void CVariableTime::DecreaseTimeRate() {
  mRate /= kRateStep;
  if (mRate < kSlowest) mRate = kSlowest;
  if (mRate > kFastest) mRate = kFastest;
}

void CPausableTime::Pause() {
  if (mPaused) return;
  mPauseTime = ReadVariableTime();
  mPaused = 1;
}

void CPausableTime::UnPause() {
  if (!mPaused) return;
  // Paused at 1000 and resumed at 1500 adds 500, so the reading goes on from where it stood.
  mPausedTotal += ReadVariableTime() - mPauseTime;
  mPaused = 0;
}

void CPausableTime::TogglePause() {
  if (mPaused)
    UnPause();
  else
    Pause();
}

uint32_t CPausableTime::ReadPausableTime() {
  if (mPaused) return mPauseTime - mPausedTotal;
  return ReadVariableTime() - mPausedTotal;
}

void CFixableTime::UseFixedTime(uint32_t framesPerSecond) {
  if (mFixed) return;
  mFixedTime = static_cast<uint32_t>(mOffset) + ReadPausableTime();
  // Whole milliseconds only: 30 frames per second gives 33, and anything above 1000 gives a step
  // of 0.
  mFixedStep = framesPerSecond == 0 ? 1000 : 1000 / framesPerSecond;
  mFixed = 1;
}

void CFixableTime::CancelFixedTime() {
  if (!mFixed) return;
  // Lets running time carry on from the stepped time: 2000 stepped against 2600 running gives an
  // offset of -600.
  mOffset = static_cast<int32_t>(mFixedTime - ReadPausableTime());
  mFixed = 0;
}

void CFixableTime::NextFrame() {
  if (!mPaused) mFixedTime += mFixedStep;
}

uint32_t CFixableTime::ReadFixableTime() {
  if (mFixed) return mFixedTime;
  return static_cast<uint32_t>(mOffset) + ReadPausableTime();
}

void CPausableFixedTime::Pause() {
  if (mPaused) return;
  mPauseTime = ReadFixedTime();
  mPaused = 1;
}

void CPausableFixedTime::UnPause() {
  if (!mPaused) return;
  mPausedTotal += ReadFixedTime() - mPauseTime;
  mPaused = 0;
}

void CPausableFixedTime::TogglePause() {
  if (mPaused)
    UnPause();
  else
    Pause();
}

uint32_t CPausableFixedTime::ReadPausableFixedTime() {
  if (mPaused) return mPauseTime - mPausedTotal;
  return ReadFixedTime() - mPausedTotal;
}

namespace {
// A captured reading that does not move whole is said in the log: it fails the whole save or load,
// and this line tells which module stopped it.
int WriteWord(void* file, int32_t value) {
  int32_t written = 0;
  if (QdFile_Write(file, &value, sizeof value, &written) && written == static_cast<int32_t>(sizeof value)) return 1;
  KellsUtilities::UDebug("write failed");
  return 0;
}
int ReadWord(void* file, int32_t& value) {
  // Read into a local so that a failed read leaves the caller's value alone.
  int32_t word = 0, read = 0;
  if (!QdFile_Read(file, &word, sizeof word, &read) || read != static_cast<int32_t>(sizeof word)) {
    KellsUtilities::UDebug("read failed");
    return 0;
  }
  value = word;
  return 1;
}
}  // namespace

int CSaveableTime::Save(void* file) { return WriteWord(file, mCapturedTime); }
int CSaveableTime::Load(void* file) { return ReadWord(file, mCapturedTime); }
int CSaveableFixedTime::Save(void* file) { return WriteWord(file, mCapturedTime); }
int CSaveableFixedTime::Load(void* file) { return ReadWord(file, mCapturedTime); }

uint32_t CVanillaTime::Read() const {
  return mHeld ? mHeldReading : QdTime_GetClock() + static_cast<uint32_t>(mOffset);
}

void CVanillaTime::Pause() {
  if (mHeld) return;
  // Must come before mHeld is set, or Read would return the previous held reading.
  mHeldReading = Read();
  mHeld = 1;
}

void CVanillaTime::UnPause() {
  if (!mHeld) return;
  mOffset = static_cast<int32_t>(mHeldReading - QdTime_GetClock());
  mHeld = 0;
}

bool CVanillaTime::Save(void* file) {
  const uint32_t now = Read();
  int32_t written = 0;
  QdFile_Write(file, &now, sizeof now, &written);
  if (written != static_cast<int32_t>(sizeof now)) {
    KellsUtilities::UDebug("write failed");
    return false;
  }
  return true;
}

int CVanillaTime::Load(void* file) {
  uint32_t saved = 0;
  int32_t read = 0;
  QdFile_Read(file, &saved, sizeof saved, &read);
  if (read != static_cast<int32_t>(sizeof saved)) {
    KellsUtilities::UDebug("read failed");
    return 0;
  }
  mOffset = static_cast<int32_t>(saved - QdTime_GetClock());
  // A park loaded under a pause stays at the saved reading until it runs again.
  if (mHeld) mHeldReading = saved;
  return 1;
}
