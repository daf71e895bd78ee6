// The action recorder: a byte log of the player's park-editing actions (modes, rides, clicks on
// cells, coaster editor steps, sign names) that travels as the first module of every save, and the
// replay that rebuilds a park by driving the same editing operations from the log.
#pragma once

#include <cstdint>

#include "studio/FileSystem.h"

enum RecordedAction : int {
  ACTION_SET_MODE = 0,
  ACTION_SET_RIDE = 5,
  ACTION_SET_RIDE_ROTATION = 10,
  ACTION_LMB_DOWN = 15,
  ACTION_LMB_UP = 20,
  ACTION_SET_MODE_NR = 25,
  ACTION_SET_RIDE_TRACK = 30,
  ACTION_SET_RIDE_QUEUE = 35,
  ACTION_LMB_DOWN_MODIFIED = 40,
  ACTION_LMB_UP_MODIFIED = 45,
  ACTION_SET_SELECTED_OBJ = 50,
  ACTION_COASTER_PLACENORMAL = 55,
  ACTION_COASTER_PLACESPECIAL = 56,
  ACTION_COASTER_LOFT = 57,
  ACTION_COASTER_ROTATE = 58,
  ACTION_COASTER_WOBBLE = 59,
  ACTION_COASTER_MOVE = 60,
  ACTION_COASTER_STACKUP = 61,
  ACTION_COASTER_STACKDOWN = 62,
  ACTION_COASTER_DELETEMULTI = 63,
  ACTION_COASTER_GENERATETRACKOLD = 64,
  ACTION_COASTER_BACKTRACK = 65,
  ACTION_COASTER_SETEDITOLD = 66,
  ACTION_COASTER_GENERATETRACK = 67,
  ACTION_COASTER_SETEDIT = 68,
  ACTION_COASTER_SPEED = 69,
  ACTION_SET_RIDE_NAME_A = 70,
  ACTION_SET_RIDE_NAME_B = 75,
  ACTION_SET_RIDE_NAME_A_WITH_MAPID = 80,
  ACTION_SET_RIDE_NAME_B_WITH_MAPID = 85,
  ACTION_NULL_DUMMY_PLACEHOLDER_USELESS_ACTION = 999,  // stored as its low byte, 231
};

// The sign-name place that stands for the park gates.
constexpr uint16_t kRecordedGatesPlace = 60000;
// A fresh recording: the placeholder's code and its 128 zero bytes.
constexpr uint32_t kPlaceholderRecordSize = 129;

// The argument layout of every action code (256 entries; unlisted codes are layout 0).
extern const uint32_t* const gActionLayouts;

class CActionRecorder {
 public:
  enum RecordMode : int32_t { RECORD_ALL = 0, RECORD_ACTIONS_ONLY = 1 };
  enum ReplayType : int32_t { REPLAY_AT_ONCE = 0, REPLAY_MEDIUM = 1, REPLAY_REAL_TIME = 2 };

  CActionRecorder() { Construct(); }
  ~CActionRecorder() { Destruct(); }
  CActionRecorder(const CActionRecorder&) = delete;
  CActionRecorder& operator=(const CActionRecorder&) = delete;

  void Construct();
  void Destruct();

  void RecordAction(RecordedAction action);
  void RecordAction(RecordedAction action, unsigned char a, unsigned char b);
  void RecordAction(RecordedAction action, unsigned char a, unsigned char b, unsigned short c);
  void RecordAction(RecordedAction action, unsigned short a);
  void RecordAction(int action, unsigned short a);
  void RecordAction(RecordedAction action, unsigned short a, unsigned char b);
  void RecordAction(int action, unsigned short a, unsigned char b);
  void RecordAction(RecordedAction action, float a, unsigned short b);
  void RecordAction(int action, float a, unsigned short b);
  void RecordAction(RecordedAction action, float a, float b, unsigned short c);
  void RecordAction(RecordedAction action, unsigned short a, unsigned short b);
  void RecordAction(int action, unsigned short a, unsigned short b, unsigned short c);
  void RecordAction(RecordedAction action, unsigned char* block);
  void RecordAction(int action, unsigned char* block);
  void RecordAction(RecordedAction action, unsigned short place, unsigned char count, const char16_t* text);

  void ReplayRecording(ReplayType type);
  void DoTick();
  int ReadAndProcessNextAction();
  void ProcessAction(int action, uint8_t x, uint8_t y);
  void ProcessAction(int action, uint16_t value);
  void ProcessAction(int action, uint8_t x, uint8_t y, uint16_t modifier);
  void ProcessAction(int action, uint16_t id, uint8_t byte);
  void ProcessAction(int action, float value, uint16_t brace);
  void ProcessAction(int action, float first, float second, uint16_t brace);
  void ProcessAction(int action, uint16_t a, uint16_t b);
  void ProcessAction(int action, uint16_t a, uint16_t b, uint16_t c);
  void ProcessAction(int action);
  void ProcessAction(int action, uint16_t place, const char16_t* text);
  void EndReplay();

  void ResetActionRecording();
  void ActivateActionRecording(RecordMode mode);
  // The save module: 0 on success, 1 on failure; a version above 1 moves nothing.
  int Serialise(void* file, int saving, uint32_t version, uint32_t unused);

  void SaveRecordingToDisk() {}
  void GetNextTimingFileEntry() {}
  void GetNextCameraFileEntry() {}

  bool IsReplaying() const { return mReplaying != 0; }
  bool IsRecording() const { return mRecording != 0 && mReplaying == 0; }
  // The whole action file, for tests and the save module.
  uint32_t RecordingSize() { return static_cast<uint32_t>(mActionFile.GetSize()); }
  int32_t CopyRecording(uint8_t* out, uint32_t size);

  int32_t mRecording = 0;
  RecordMode mRecordMode = RECORD_ALL;
  int32_t mLoadedPublishedPark = 0;
  wml::FileSystem::CMemFile mActionFile;
  wml::FileSystem::CMemFile mTimingFile;
  wml::FileSystem::CMemFile mCameraFile;
  int32_t mReplaying = 0;
  ReplayType mReplayType = REPLAY_AT_ONCE;
  uint32_t mLayouts[256] = {};

 private:
  void Write(const void* bytes, uint32_t size);
  bool Read(void* bytes, uint32_t size);
  void OpenFiles();
  void CloseFiles();
  void WritePlaceholder();
};

extern CActionRecorder gActionRecorder;

// The cell-editing operations a replay drives. They are the tools' own; a test may put others in
// place to watch the calls a replay makes.
struct ReplayTools {
  void (*setMode)(uint16_t mode);
  void (*setModeNR)(uint16_t mode);
  bool (*isMode)(int32_t mode);
  void (*setRide)(uint16_t id, uint8_t byte);
  void (*setRotation)(uint16_t rotation);
  void (*setRideTrack)(uint16_t value);
  void (*setRideQueue)(uint16_t value);
  void (*leftDown)(uint8_t x, uint8_t y, uint16_t modifier);
  void (*leftUp)(uint8_t x, uint8_t y, uint16_t modifier);
  void (*setCurrentObject)();
  void (*setIllegalPlacement)(int32_t refused);
};
extern const ReplayTools kCellEditingTools;
extern ReplayTools gReplayTools;
// Set while a replay passes over clicks after a ride type the world has not got.
extern bool gReplayRideMissing;

// Rewrites the single zero bytes that older recordings stored for three coaster editor actions;
// answers the number of bytes rewritten.
uint32_t PortRepairOldPylonCodes(uint8_t* bytes, uint32_t length, const uint32_t* layouts);

// Puts the module's globals into their start state before a game starts.
void __sinit_ActionRecorder_cpp();
