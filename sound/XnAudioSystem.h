// The one object through which the game reaches the sound library, the command objects it sends
// for volumes, switches, ticks, handles and the saved sound state, and the body-level save and load.
#pragma once

#include <cstdint>

#include "sound/XnAudioPlaceHolder.h"
#include "studio/FileSystem.h"
#include "studio/QdRect.h"

class CAudioComponent;
class XnSoundManager;
class XnAudioBody;

struct CAudioConfig {
  double mSetting = 0;  // the game's sound setting / 100; nothing reads it
  // Init passes this on as the number of buffers; the SetNumberOfChannels command can change it
  // later.
  uint32_t mChannels = 12;
};

namespace XnSysCommand {
class Command;
}

// The game holds this type only: CreateAudioObject makes the object and Release ends it. A handle
// of 0 means no sound throughout.
class XnAudioSystem {
 public:
  virtual int32_t Release() = 0;
  virtual int32_t SetListenerOrientation(const XnSoundPosition& position, const XnSoundPosition& front,
                                         const XnSoundPosition& top, const XnSoundPosition& velocity) = 0;
  virtual int32_t RegisterCatagory(const char* bankMap, const char* sfxMap, uint32_t& category) = 0;
  // Returns the handle to keep: the one passed in when nothing was started, otherwise that of the
  // new instance.
  virtual uint32_t SendEvent(uint32_t handle, const XnAudioEvent& event) = 0;
  virtual uint32_t UpdateHandle(uint32_t handle, const XnSoundPosition& position, const XnSoundPosition& velocity) = 0;
  virtual uint32_t UpdateParameter(uint32_t handle, uint8_t parameter, uint32_t value) = 0;
  virtual int32_t SystemCommand(XnSysCommand::Command& command) = 0;
  virtual int32_t Init(const char* basePath, const CAudioConfig& config) = 0;
  virtual uint32_t UpdateLowPass(uint32_t handle, uint32_t value) = 0;
  virtual uint32_t UpdateDistortion(uint32_t handle, uint32_t value) = 0;
  virtual ~XnAudioSystem() = default;
  virtual int32_t StopHandle(uint32_t handle) = 0;
  virtual int32_t DeregisterCatagoryBanks(uint32_t category) = 0;
  virtual int32_t CreateSystemChain(const CAudioConfig& config) = 0;
};

// Owns the place-holder list outright and holds the manager and the chain's head until its
// destructor releases them. Init publishes the manager through static pointers, so with two bodies
// alive the place holders would use the manager of the one started last.
class XnAudioBody : public XnAudioSystem {
 public:
  XnAudioBody();
  ~XnAudioBody() override;
  int32_t Release() override;
  int32_t SetListenerOrientation(const XnSoundPosition& position, const XnSoundPosition& front,
                                 const XnSoundPosition& top, const XnSoundPosition& velocity) override;
  int32_t RegisterCatagory(const char* bankMap, const char* sfxMap, uint32_t& category) override;
  uint32_t SendEvent(uint32_t handle, const XnAudioEvent& event) override;
  uint32_t UpdateHandle(uint32_t handle, const XnSoundPosition& position, const XnSoundPosition& velocity) override;
  uint32_t UpdateParameter(uint32_t handle, uint8_t parameter, uint32_t value) override;
  int32_t SystemCommand(XnSysCommand::Command& command) override;
  int32_t Init(const char* basePath, const CAudioConfig& config) override;
  // Has no effect: the value is multiplied by 0, so handle 7 with value 3 returns 7. The
  // distortion call below works alike, and unlike UpdateHandle neither reports that a sound has
  // ended.
  uint32_t UpdateLowPass(uint32_t handle, uint32_t value) override { return handle + 0 * value; }
  uint32_t UpdateDistortion(uint32_t handle, uint32_t value) override { return handle + 0 * value; }
  int32_t StopHandle(uint32_t handle) override;
  int32_t DeregisterCatagoryBanks(uint32_t category) override;
  int32_t CreateSystemChain(const CAudioConfig& config) override;

  XnSoundManager* GetSoundManager() const { return mManager; }
  CAudioPlaceHolderList* GetPlaceHolderList() const { return mList; }
  // The sound path before a name unless the name is already rooted.
  std::string QualifyPath(const char* name) const;
  // A colon counts as a separator too, so QualifyPath also leaves a name such as "::x" alone.
  static bool IsSlash(char c) { return c == '/' || c == ':' || c == '\\'; }
  // True only when bits 0x4 and 0x8 are both clear: flags 0x3 may be dropped, 0x4 and 0xB may not.
  static bool CanBeDroppedDueToVolControl(uint16_t flags) { return !(flags & 0xC); }
  const XnSoundPosition& ListenerPosition() const { return mListenerPosition; }
  // Counts the calls that got past the unchanged-values test, whether or not the manager accepted
  // them.
  uint32_t ListenerSends() const { return mListenerSends; }

 private:
  // The last values sent, kept with mListenerPosition so that a repeated call can be recognised.
  XnSoundPosition mFront, mTop, mVelocity;
  CAudioPlaceHolderList* mList = nullptr;
  // Null before Init and again when the manager failed to start, so the entry points test it
  // before use.
  XnSoundManager* mManager = nullptr;
  CAudioComponent* mHead = nullptr;
  // Its address is given to the manager in Init, and Save writes it out as the first 12 bytes of
  // the sound state.
  XnSoundPosition mListenerPosition;
  bool mListenerSet = false;
  uint32_t mListenerSends = 0;
};

// Makes the body and starts its chain; -1 and no object when the chain cannot start.
int32_t CreateAudioObject(const char* basePath, XnAudioSystem** out, const CAudioConfig& config);
// The seed of the sound library's random numbers: the fixed clock's milliseconds under a test
// run, otherwise the steady clock's.
uint32_t MslSeedGlue();
// Seeds the place holders' random numbers; replayed with the game's other start-up routines.
void __sinit_AudioPlaceHolder_cpp();

// Static entry points that work on a body passed to them; the save and load commands and the tick
// command end up here.
class KvBody {
 public:
  // Gives -1 without a list, but by then the position has already been written.
  static int32_t Save(XnAudioBody& body, wml::FileSystem::CFile& file);
  // Returns 0 for a file that ends early, leaving it positioned at its end.
  static int32_t Load(XnAudioBody& body, wml::FileSystem::CFile& file, bool load);
  static int32_t Tick();
  static int32_t DeregisterCatagoryBanks(XnAudioBody& body, uint32_t category) {
    return body.DeregisterCatagoryBanks(category);
  }
  // This and the next three do nothing and report success.
  static int32_t Init() { return 0; }
  static int32_t Close() { return 0; }
  static int32_t SetFades() { return 0; }
  static int32_t SetCatagoryReverb() { return 0; }
  static void Destruct(XnAudioBody* body, bool free);
};

namespace XnSysCommand {

// One request to the sound system. Execute's result is what SystemCommand returns; any other
// answer goes out through a pointer the command carries.
class Command {
 public:
  virtual ~Command() = default;
  virtual int32_t Execute(const XnAudioBody& body) = 0;
};

// Carries one 32-bit word that the command reads as a number, a switch, a handle or the bits of a
// float; the sender must know which.
class SetValue : public Command {
 public:
  explicit SetValue(uint32_t value = 0) : mValue(value) {}
  static uint32_t FromFloat(float value);
  uint32_t GetSysValue() const { return mValue; }
  float GetFloatSysValue() const;
  uint32_t GetXnHandleSysValue() const { return mValue; }
  uint32_t mValue;
};

// Does not own the result. Execute writes through the pointer without testing it, so it must be
// valid and not null.
class GetValue : public Command {
 public:
  explicit GetValue(uint32_t* result) : mResult(result) {}
  uint32_t* GetSysValue() const { return mResult; }
  uint32_t* mResult;
};

// Holds a reference, so the file must stay open and outlive the command.
class Serialise : public Command {
 public:
  explicit Serialise(wml::FileSystem::CFile& file) : mFile(file) {}
  wml::FileSystem::CFile& GetHandle() const { return mFile; }
  wml::FileSystem::CFile& mFile;
};

// Declares a command that inherits its base's constructors, so one built on SetValue takes a word
// and one built on Command takes nothing. A new entry also needs its Execute defined in the source
// file.
#define XN_COMMAND(Name, Base)                          \
  class Name : public Base {                            \
   public:                                              \
    using Base::Base;                                   \
    int32_t Execute(const XnAudioBody& body) override;  \
  };

XN_COMMAND(Process, Command)
XN_COMMAND(Tick, Command)
XN_COMMAND(StopAll, Command)
XN_COMMAND(PauseAll, Command)
XN_COMMAND(RestartAll, Command)
XN_COMMAND(StopHandle, SetValue)
XN_COMMAND(PauseHandle, SetValue)
XN_COMMAND(RestartHandle, SetValue)
XN_COMMAND(SetMasterVolume, SetValue)
XN_COMMAND(SetMusicVolume, SetValue)
XN_COMMAND(SetUser1Volume, SetValue)
XN_COMMAND(SetSpeechVolume, SetValue)
XN_COMMAND(SetUser2Volume, SetValue)
XN_COMMAND(SetSFXVolume, SetValue)
XN_COMMAND(ToggleMaster, SetValue)
XN_COMMAND(ToggleMusic, SetValue)
XN_COMMAND(ToggleUser1, SetValue)
XN_COMMAND(ToggleSpeech, SetValue)
XN_COMMAND(ToggleUser2, SetValue)
XN_COMMAND(ToggleSFX, SetValue)
XN_COMMAND(SetDistanceMapping, SetValue)
XN_COMMAND(SetNumberOfChannels, SetValue)
XN_COMMAND(SetDroppable, SetValue)
XN_COMMAND(FlushCatagory, SetValue)
XN_COMMAND(GetSFXVolume, GetValue)
XN_COMMAND(GetMusicVolume, GetValue)
XN_COMMAND(GetMaxNumberOfChannels, GetValue)
XN_COMMAND(GetNumberOfPlayingChannels, GetValue)
XN_COMMAND(GetDirectSoundObject, GetValue)
XN_COMMAND(Save, Serialise)
// No effect; -1. The first three carry the switch the game's quality gives them.
XN_COMMAND(SetEAX, SetValue)
XN_COMMAND(SetFades, SetValue)
XN_COMMAND(SetHalfRate, SetValue)
XN_COMMAND(SetGeometryInfo, Command)
XN_COMMAND(StopAllWithFade, Command)
XN_COMMAND(StopHandleWithFade, Command)
// No effect; 0. The reverb preset carries the preset a loaded game's sound settings hold.
XN_COMMAND(SetPresetReverb, SetValue)
XN_COMMAND(RegisterObject, Command)
XN_COMMAND(DeleteObject, Command)
XN_COMMAND(DeleteAllObjects, Command)
#undef XN_COMMAND

class SetHandleVolume : public Command {
 public:
  SetHandleVolume(uint32_t handle, uint32_t volume) : mHandle(handle), mVolume(volume) {}
  int32_t Execute(const XnAudioBody& body) override;
  // The volume is passed on as it is, not as a percentage to be divided by 100 like the group
  // volumes.
  uint32_t mHandle, mVolume;
};

// Sends both values in one sample command, so the sample never plays with the new volume and the
// old pitch between two commands.
class SetHandleVolumeAndPitch : public Command {
 public:
  SetHandleVolumeAndPitch(uint32_t handle, uint32_t volume, int32_t pitch)
      : mHandle(handle), mVolume(volume), mPitch(pitch) {}
  int32_t Execute(const XnAudioBody& body) override;
  uint32_t mHandle, mVolume;
  int32_t mPitch;
};

class SetBoundingRectangle : public Command {
 public:
  SetBoundingRectangle(uint32_t handle, const XnRect& rect) : mHandle(handle), mRect(rect) {}
  int32_t Execute(const XnAudioBody& body) override;
  uint32_t mHandle;
  // A copy, so the caller's rectangle may go once the command is built.
  XnRect mRect;
};

class GetSampleLength : public Command {
 public:
  // The result comes first here and the handle second. If no sample is chosen yet, Execute returns
  // -1 and leaves the result alone.
  GetSampleLength(uint32_t* result, uint32_t handle) : mResult(result), mHandle(handle) {}
  int32_t Execute(const XnAudioBody& body) override;
  uint32_t* mResult;
  uint32_t mHandle;
};

class SetSpeakerConfig : public Command {
 public:
  explicit SetSpeakerConfig(void* config) : mConfig(config) {}
  int32_t Execute(const XnAudioBody& body) override;
  // Not owned: it is handed on untouched and must stay valid until Execute returns.
  void* mConfig;
};

class SetQSoundInfo : public Command {
 public:
  SetQSoundInfo(uint32_t on, uint32_t second, uint32_t third) : mOn(on), mSecond(second), mThird(third) {}
  int32_t Execute(const XnAudioBody& body) override;
  // mOn counts only as zero or not zero; the other two are passed through unchanged.
  uint32_t mOn, mSecond, mThird;
};

// Written out by hand because it needs a switch besides the file. The switch goes to the list's
// Load; the saved listener position is read past either way.
class Load : public Serialise {
 public:
  Load(wml::FileSystem::CFile& file, bool load) : Serialise(file), mLoad(load) {}
  int32_t Execute(const XnAudioBody& body) override;
  bool mLoad;
};

}  // namespace XnSysCommand
