// The chain of game clocks, each adding one ability to the one before: real milliseconds, an
// adjustable rate, pausing, and a fixed amount per frame; beside it a pausable real-time clock and
// the clock link that keeps real time across a save and a load.
#pragma once

#include <cstdint>

// A double accumulator as a 32-bit reading: negative gives 0, past 32 bits 0xFFFFFFFF.
uint32_t ClockToU32(double value);

class CFixedTime {
 public:
  uint32_t ReadFixedTime();

  uint32_t mFixedLastReading = 0;
  double mFixedAccumulated = 0;
};

class CVariableTime : public CFixedTime {
 public:
  uint32_t ReadVariableTime();
  void SetTimeRate(double rate) { mRate = rate; }
  double GetTimeRate() const { return mRate; }
  void IncreaseTimeRate();
  void DecreaseTimeRate();

  uint32_t mVariableLastReading = 0;
  double mVariableAccumulated = 0;
  double mRate = 1.0;
};

class CPausableTime : public CVariableTime {
 public:
  void Pause();
  void UnPause();
  void TogglePause();
  int32_t GetPauseFlag() const { return mPaused; }
  uint32_t ReadPausableTime();

  uint32_t mPauseTime = 0;
  uint32_t mPausedTotal = 0;
  int32_t mPaused = 0;
};

class CFixableTime : public CPausableTime {
 public:
  void UseFixedTime(uint32_t framesPerSecond);
  void CancelFixedTime();
  void NextFrame();
  uint32_t ReadFixableTime();

  int32_t mFixed = 0;
  uint32_t mFixedTime = 0;
  uint32_t mFixedStep = 0;
  int32_t mOffset = 0;
};

class CPausableFixedTime : public CFixedTime {
 public:
  void Pause();
  void UnPause();
  void TogglePause();
  uint32_t ReadPausableFixedTime();

  uint32_t mPauseTime = 0;
  uint32_t mPausedTotal = 0;
  int32_t mPaused = 0;
};

// The links of the chain that survive a save: the reading captured before a save comes back after
// the load as an offset over the running clock.
class CSaveableTime : public CFixableTime {
 public:
  uint32_t ReadSaveableTime() { return ReadFixableTime() + static_cast<uint32_t>(mSaveOffset); }
  void CaptureTime() { mCapturedTime = static_cast<int32_t>(ReadSaveableTime()); }
  // 1 on success, 0 on failure; they move the captured reading.
  int Save(void* file);
  int Load(void* file);
  void AdjustTime() { mSaveOffset = static_cast<int32_t>(static_cast<uint32_t>(mCapturedTime) - ReadFixableTime()); }

  int32_t mSaveOffset = 0;
  int32_t mCapturedTime = 0;
};

class CSaveableFixedTime : public CPausableFixedTime {
 public:
  uint32_t ReadSaveableFixedTime() { return ReadPausableFixedTime() + static_cast<uint32_t>(mSaveOffset); }
  void CaptureTime() { mCapturedTime = static_cast<int32_t>(ReadSaveableFixedTime()); }
  int Save(void* file);
  int Load(void* file);
  void AdjustTime() {
    mSaveOffset = static_cast<int32_t>(static_cast<uint32_t>(mCapturedTime) - ReadPausableFixedTime());
  }

  int32_t mSaveOffset = 0;
  int32_t mCapturedTime = 0;
};

// The park's plain real-time clock: the real clock with no rate, carried across a save and a load
// (a loaded park's reading goes on from the one it was saved with) and held while the park is
// paused, so that a paused park saved, loaded and saved again writes the same reading. Nothing
// in play reads it; it is kept in the saved game.
class CVanillaTime {
 public:
  uint32_t Read() const;
  void Pause();
  void UnPause();
  // Save writes the reading; Load takes the saved reading as the one to go on from (1 on
  // success, 0 on failure).
  bool Save(void* file);
  int Load(void* file);

  int32_t mOffset = 0;        // the reading less the real clock, while it runs
  int32_t mHeld = 0;          // 1 while the park is paused
  uint32_t mHeldReading = 0;  // the reading the pause holds
};

extern CVanillaTime gVanillaTime;
